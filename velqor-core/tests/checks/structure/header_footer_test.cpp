// Header and footer policies, page-number presence and the stored page count.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/common/patterns.h"
#include "group_fixture.h"
#include "opened_docx.h"
#include "peak_memory.h"
#include "sanitizer.h"
#include "text_boxes.h"

namespace velqor::structure_group_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The relationship type and content type of a header part. HeaderHeaderStoredUnderAnotherName uses
// them to declare a header under a name that no naming rule would match.
constexpr const char* kHeaderRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";
constexpr const char* kHeaderType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml";

// Only the footer policy is set. Every other header and footer field is left at its default.
constexpr const char* kPageNumberOnly = "headerfooter: {footer: page_number_only}\n";

// Wraps runs in a centred paragraph, so that tests about page-number content do not also draw an
// alignment finding.
std::string centred(std::string_view runs) {
  return R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr>)" + std::string(runs) + "</w:p>";
}

// ---- forbid / require ----

TEST(HeaderFooter, ForbiddenHeaderWithText) {
  DocxBuilder doc;
  doc.body(para("正文"));
  // The leading and trailing spaces are trimmed in both the preview and the actual text of the
  // expected finding.
  doc.header(header_xml(para(" 某某公司 投标文件 ")));
  GroupOutcome out = run_structure(doc, "headerfooter: {header: forbid}\n");
  ASSERT_EQ(out.error, "");
  EXPECT_THAT(flat_all(out.findings, kGroupFindingText),
              ElementsAre("structure.header.forbidden | blocking | 页眉 (某某公司 投标文件) "
                          "@header1 | 不得出现页眉 | 页眉有内容：某某公司 投标文件"));
  EXPECT_THAT(
      messages(out.findings),
      ElementsAre(
          "招标文件要求技术标不得出现页眉。请在「插入 → 页眉」中删除内容，并确认所有节都已清空。"));
  // The finding points at the header's first paragraph as a whole, with no run index.
  EXPECT_EQ(out.findings[0].location.paragraph_index, 0u);
  EXPECT_EQ(out.findings[0].location.run_index, std::nullopt);
}

TEST(HeaderFooter, ForbiddenHeaderWithLogoOnlyAndLongFooter) {
  DocxBuilder doc;
  doc.body(para("正文"));
  // A header holding only a picture still has content. Its preview reads "（含图片）" and its actual
  // text reads "含图片".
  doc.header(header_xml(std::string("<w:p>") + kPicture + "</w:p>"));
  // This footer text is 42 characters long. The preview and the actual text both keep the first
  // 40, dropping the last two.
  doc.footer(footer_xml(para(
      "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十超出")));
  GroupOutcome out = run_structure(doc, "headerfooter: {header: forbid, footer: forbid}\n");
  ASSERT_EQ(out.error, "");
  EXPECT_THAT(
      flat_all(out.findings, kGroupFindingText),
      ElementsAre(
          "structure.header.forbidden | blocking | 页眉 (（含图片）) @header1 | "
          "不得出现页眉 | 页眉有内容：含图片",
          "structure.footer.forbidden | blocking | 页脚 "
          "(一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十) "
          "@footer1 | 不得出现页脚 | 页脚有内容："
          "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十"));
}

// Former fault: an old-style (VML) logo or a WordArt text watermark alone was no content.
TEST(HeaderFooter, OldStylePictureAndWordArtAreContent) {
  DocxBuilder doc;
  doc.body(para("正文"));
  // An old-style image shape with no text counts as content under forbid.
  doc.header(header_xml(
      R"(<w:p><w:r><w:pict><v:shape style="width:60pt;height:20pt"><v:imagedata r:id="rId5" o:title="logo"/></v:shape></w:pict></w:r></w:p>)"));
  // A WordArt shape's text comes from its textpath string attribute. That is why header2's finding
  // shows the phrase.
  doc.header(header_xml(
      R"(<w:p><w:r><w:pict><v:shape id="PowerPlusWaterMarkObject1" type="#_x0000_t136"><v:textpath style="font-family:&quot;宋体&quot;" string="某某公司 专用"/></v:shape></w:pict></w:r></w:p>)"));
  GroupOutcome forbidden = run_structure(doc, "headerfooter: {header: forbid}\n");
  ASSERT_EQ(forbidden.error, "");
  EXPECT_THAT(flat_all(forbidden.findings, kGroupFindingText),
              ElementsAre("structure.header.forbidden | blocking | 页眉 (（含图片）) @header1 | "
                          "不得出现页眉 | 页眉有内容：含图片",
                          "structure.header.forbidden | blocking | 页眉 (某某公司 专用) @header2 | "
                          "不得出现页眉 | 页眉有内容：某某公司 专用"));
  // Both headers count as content, so require finds nothing missing.
  EXPECT_THAT(run_structure(doc, "headerfooter: {header: require}\n").findings, IsEmpty());

  // This footer has a picture beside a centred PAGE field. Only the picture is reported; the field
  // is the page number, and centring rules out an alignment finding.
  DocxBuilder footer_doc;
  footer_doc.body(para("正文") + "<w:sectPr/>");
  footer_doc.footer(footer_xml(
      centred(R"(<w:r><w:pict><v:shape><v:imagedata r:id="rId5"/></v:shape></w:pict></w:r>)" +
              complex_field(" PAGE "))));
  EXPECT_THAT(flat_all(run_structure(footer_doc, kPageNumberOnly).findings, kGroupFindingText),
              ElementsAre("structure.footer.extra_content | major | 页脚 (页脚) @footer1 | "
                          "页脚只准出现页码 | 页脚含图片"));
}

// WordArt deep in a header's text boxes: its text is read once, by the paragraph it stands in,
// and the finding keeps the 40 characters it shows. Each paragraph around the boxes took a copy
// of the whole text, and the text joined for the excerpt held them all again: 430 and 790 MiB
// more here.
TEST(HeaderFooter, WordArtDeepInTextBoxesTakenOnce) {
  // Under AddressSanitizer freed blocks are held in quarantine, so the peak would grow for reasons
  // that have nothing to do with the check.
  if (testdocx::kAddressSanitizer) {
    GTEST_SKIP() << "the sanitizer holds freed memory back: the peak would measure its quarantine";
  }
  // About 4 MB of text. The expected excerpt drops the leading space and keeps 40 characters: the
  // four name characters followed by 36 x.
  const std::string wordart =
      R"(<w:r><w:pict><v:shape type="#_x0000_t136"><v:textpath string=" 某某公司)" +
      std::string(4'000'000, 'x') + R"( "/></v:shape></w:pict></w:r>)";
  // Two box nestings, 36 levels of VML and 70 bare, each wrapped around the same WordArt run.
  for (const auto& [kind, depth] :
       {std::pair{testdocx::TextBoxKind::vml, 36}, std::pair{testdocx::TextBoxKind::bare, 70}}) {
    DocxBuilder doc;
    doc.body(para("正文"));
    doc.header(header_xml(testdocx::nested_text_boxes(kind, depth, wordart)));
    const BuiltContext built = build_context(doc, "headerfooter: {header: forbid}\n");
    ASSERT_TRUE(built.context);
    const FindingsResult findings = check_structure(*built.context);
    // FindingsResult converts to bool for success. The ASSERT stops before the findings are
    // dereferenced.
    ASSERT_TRUE(findings);
    EXPECT_THAT(
        flat_all(*findings, kGroupFindingText),
        ElementsAre("structure.header.forbidden | blocking | 页眉 "
                    "(某某公司xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx) @header1 | 不得出现页眉 "
                    "| 页眉有内容：某某公司xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"))
        << static_cast<int>(kind);
    // Measures one more run over the same context. Copying the 4 MB text once per nesting level
    // would cost about 144 or 280 MB, well above the 100 MiB bound.
    const long growth = testdocx::peak_growth_kib([&] { (void)check_structure(*built.context); });
    // A measured peak can only grow, so a negative value would mean the measurement itself failed.
    EXPECT_GE(growth, 0);
    EXPECT_LT(growth, 100 * 1024) << static_cast<int>(kind);
  }
}

// One empty header and one holding only an ASCII space and an ideographic space both count as
// blank. With no footer part at all, each side gets a single document-level missing finding.
TEST(HeaderFooter, RequiredHeaderBlankInEverySection) {
  DocxBuilder doc;
  doc.body(para("正文"));
  doc.header(header_xml("<w:p/>"));
  doc.header(header_xml(para(" \u3000")));
  GroupOutcome out = run_structure(doc, "headerfooter: {header: require, footer: require}\n");
  ASSERT_EQ(out.error, "");
  EXPECT_THAT(
      flat_all(out.findings, kGroupFindingText),
      ElementsAre(
          "structure.header.missing | major | 页眉缺失 (页眉缺失) @document | 必须设置页眉 | "
          "全文没有页眉内容",
          "structure.footer.missing | major | 页脚缺失 (页脚缺失) @document | 必须设置页脚 | "
          "全文没有页脚内容"));
  // The message speaks of every section's header being empty, since blankness is judged over all
  // header parts together.
  EXPECT_EQ(out.findings[0].message, "招标文件要求设置页眉，当前文档各节页眉均为空。");
}

TEST(HeaderFooter, HeaderStoredUnderAnotherNameIsStillTheDocumentsHeader) {
  // Declared by its relationship type, named like no header; referenced by two sections.
  DocxBuilder doc;
  doc.body(para("正文"));
  // The part is found through its relationship type, not its file name. Its story is labelled by
  // the part's base name, "top".
  doc.part("word/top.xml", header_xml(para("投标人：某某公司")), kHeaderType);
  doc.relationship("word/document.xml", "rIdTop1", kHeaderRel, "top.xml");
  // Two relationships lead to the same part, and the expected single finding shows that the part
  // is checked once.
  doc.relationship("word/document.xml", "rIdTop2", kHeaderRel, "top.xml");
  GroupOutcome forbidden = run_structure(doc, "headerfooter: {header: forbid}\n");
  ASSERT_EQ(forbidden.error, "");
  EXPECT_THAT(flat_all(forbidden.findings, kGroupFindingText),
              ElementsAre("structure.header.forbidden | blocking | 页眉 (投标人：某某公司) @top | "
                          "不得出现页眉 | 页眉有内容：投标人：某某公司"));
  // The header has text, so require is satisfied.
  GroupOutcome required = run_structure(doc, "headerfooter: {header: require}\n");
  EXPECT_THAT(required.findings, IsEmpty());
}

TEST(HeaderFooter, UnreadableHeaderEndsTheGroup) {
  // The run's context would refuse the package first; the group is asked directly here.
  DocxBuilder doc;
  doc.body(para("正文"));
  doc.footer(footer_xml(para("页脚")));
  // The header XML is cut off mid-tag, so it cannot be parsed.
  doc.header("<w:hdr");
  testdocx::OpenedDocx opened = testdocx::open_built(doc);
  ASSERT_TRUE(opened.parts);
  RuleFileResult rules = rule_set_from_yaml("headerfooter: {footer: forbid, header: forbid}\n");
  ASSERT_TRUE(rules.ok());
  // The context is assembled by hand from the opened parts and the rules, with its other members
  // empty. This reaches the group without the check that build_context would make first.
  const CheckContext context{StyleSheet{}, {}, {}, *opened.parts, *rules, std::nullopt};
  FindingsResult result = check_structure(context);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, RunError::Kind::Message);
  // The group's error must name the part it could not read.
  EXPECT_NE(result.error().text.find("header1"), std::string::npos) << result.error().text;
}

// Each header part is walked as a story of its own, named as a reader calls it; the records of
// all the parts view one text store, not one store (of at least a block) per part.
TEST(HeaderFooter, StoriesOfManyPartsShareOneTextStore) {
  // Three header parts with four paragraphs in all. Stories come in part order and number their
  // paragraphs from 1 within each story.
  DocxBuilder doc;
  doc.body(para("正文"));
  doc.header(header_xml(para("页眉一")));
  doc.header(header_xml(para("页眉二") + para("页眉三")));
  doc.header(header_xml(para("页眉四")));
  doc.footer(footer_xml(para("页脚")));
  // Built with the fixture's default rules. Only the stories are read here; no rule runs.
  BuiltContext built = build_context(doc);
  ASSERT_TRUE(built.context);
  Result<std::vector<HeaderFooterStory>> stories =
      header_footer_stories(*built.context, HeaderFooterSide::header);
  ASSERT_TRUE(stories.ok()) << stories.error();
  std::vector<std::string> seen;
  for (const HeaderFooterStory& story : *stories) {
    for (const Paragraph& paragraph : story.paragraphs) {
      seen.push_back(story.label + " " + story.part + " " + paragraph_location(paragraph) + " " +
                     std::string(paragraph_text(paragraph).text));
      // Each paragraph's text handle must equal the very first paragraph's, across all parts. This
      // is how the test sees that they share one store.
      EXPECT_EQ(paragraph.texts, stories->front().paragraphs.front().texts) << seen.back();
    }
  }
  EXPECT_THAT(seen, ElementsAre("header1 word/header1.xml 页眉 第1段 页眉一",
                                "header2 word/header2.xml 页眉 第1段 页眉二",
                                "header2 word/header2.xml 页眉 第2段 页眉三",
                                "header3 word/header3.xml 页眉 第1段 页眉四"));
}

// ---- footer: page number only ----

TEST(FooterPageNumberOnly, NoFooterAtAll) {
  DocxBuilder doc;
  // The section asks for upper-case Roman page numbers, and there is no footer part.
  doc.body(para("正文") + R"(<w:sectPr><w:pgNumType w:fmt="upperRoman"/></w:sectPr>)");
  GroupOutcome out = run_structure(doc, kPageNumberOnly);
  ASSERT_EQ(out.error, "");
  // Two findings, both at document level: the section's page-number format is reported first, then
  // the missing page-number field.
  EXPECT_THAT(
      flat_all(out.findings, kGroupFindingText),
      ElementsAre("structure.footer.page_number_format | minor | 页码格式 (页码格式) @document | "
                  "阿拉伯数字页码 | 节的页码格式为 大写罗马数字（I, II, III…）",
                  "structure.footer.page_number_missing | major | 页脚页码缺失 (页脚页码缺失) "
                  "@document | 页脚设阿拉伯数字页码并居中 | 页脚没有页码域"));
  EXPECT_THAT(messages(out.findings),
              ElementsAre("请在「页码格式」中改为阿拉伯数字（1, 2, 3…）。",
                          "招标文件要求页脚出现页码，请「插入 → 页码 → 页面底端居中」。"));
}

TEST(FooterPageNumberOnly, ParagraphFindingsInOrder) {
  DocxBuilder doc;
  doc.body(para("正文") + "<w:sectPr/>");
  // Roman switch, not centred, with a picture and a word after the number.
  doc.footer(footer_xml("<w:p>" + std::string(kPicture) + run_of("第 ") +
                        complex_field(R"( PAGE \* ROMAN )", "IV") + run_of(" 页 注") + "</w:p>"));
  GroupOutcome out = run_structure(doc, kPageNumberOnly);
  ASSERT_EQ(out.error, "");
  // Content findings come first, in paragraph order: the picture, then the other text. Only "注" is
  // reported, because 第 and 页 are page-number words. The format and alignment findings follow.
  EXPECT_THAT(flat_all(out.findings, kGroupFindingText),
              ElementsAre("structure.footer.extra_content | major | 页脚 (页脚) @footer1 | "
                          "页脚只准出现页码 | 页脚含图片",
                          "structure.footer.extra_content | major | 页脚 (页脚) @footer1 | "
                          "页脚只准出现页码 | 页脚含其他内容：注",
                          "structure.footer.page_number_format | minor | 页脚 (页脚) "
                          "@footer1 | 阿拉伯数字页码 | 页码域设为罗马数字/字母/中文数字",
                          "structure.footer.page_number_alignment | minor | 页脚 (页脚) "
                          "@footer1 | 页码居中 | 页码所在段落未居中"));
  EXPECT_THAT(messages(out.findings),
              ElementsAre("招标文件规定页脚只准出现页码，请删除页脚里的图片。",
                          "招标文件规定页脚只准出现页码，请删除页码以外的文字。",
                          "请在「页码格式」中改为阿拉伯数字（1, 2, 3…）。",
                          "招标文件要求页码设在页脚对中位置。请把页码所在段落设为居中。"));
}

TEST(FooterPageNumberOnly, NonArabicFormatSwitches) {
  struct Case {
    const char* instruction;
    bool non_arabic;
  };
  // Switch names match whatever their case, including the dotless ı and dotted İ spellings, and
  // with or without a space after \*. A MERGEFORMAT after a format switch does not hide it. \#
  // "roman" is a numeric picture, not a format, so it draws no finding.
  const std::vector<Case> cases = {
      {R"( PAGE \* roman )", true},
      {R"(PAGE \*ALPHABETIC)", true},
      {R"( PAGE \*  alphabetıc )", true},
      {R"( PAGE \* ChİneseNum3 )", true},
      {R"( PAGE \* DBNum1 )", true},
      {R"( PAGE \* CardText )", true},
      {R"( PAGE \* OrdText \* MERGEFORMAT)", true},
      {R"( PAGE \* Arabic )", false},
      {R"( PAGE \* MERGEFORMAT )", false},
      {R"( PAGE \# "roman" )", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instruction);
    DocxBuilder doc;
    doc.body(para("正文") + "<w:sectPr/>");
    // Each field sits in a centred paragraph, so the only possible finding is the format one.
    doc.footer(footer_xml(centred(complex_field(c.instruction))));
    GroupOutcome out = run_structure(doc, kPageNumberOnly);
    ASSERT_EQ(out.error, "");
    if (c.non_arabic) {
      EXPECT_THAT(rule_ids(out.findings), ElementsAre("structure.footer.page_number_format"));
    } else {
      EXPECT_THAT(out.findings, IsEmpty());
    }
  }
}

// Former fault: the 第 and 页 around a page number were reported as other content ("第页"),
// and other text lost its spaces.
TEST(FooterPageNumberOnly, TypedWordsOfThePageNumberAreNoOtherContent) {
  struct Case {
    const char* name;
    std::string paragraph;
    const char* other;  // empty: no extra_content finding
  };
  // The words 第, 页 and 共 around page fields and the slash between PAGE and NUMPAGES are all
  // page-number pieces. In other text, runs of spaces collapse to one: "某某公司  投标文件 " is shown as
  // "某某公司 投标文件". A field between words leaves one space: "共 册 第二部分".
  const std::vector<Case> cases = {
      {"第 {PAGE} 页",
       centred(run_of("第 ") + complex_field(" PAGE \\* Arabic ", "1") + run_of(" 页")), ""},
      {"第 {PAGE} 页，共 {NUMPAGES} 页",
       centred(run_of("第") + complex_field(" PAGE ", "3") + run_of("页，共 ") +
               complex_field(" NUMPAGES ", "12") + run_of(" 页")),
       ""},
      {"{PAGE}/{NUMPAGES}",
       centred(complex_field(" PAGE ", "3") + run_of(" / ") + complex_field(" NUMPAGES ", "12")),
       ""},
      {"words beside the number keep their spaces",
       centred(run_of("某某公司  投标文件 ") + complex_field(" PAGE ", "2")),
       "页脚含其他内容：某某公司 投标文件"},
      {"a number between words",
       centred(run_of("共") + complex_field(" PAGE ", "2") + run_of("册 第二部分")),
       "页脚含其他内容：共 册 第二部分"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocxBuilder doc;
    doc.body(para("正文") + "<w:sectPr/>");
    doc.footer(footer_xml(c.paragraph));
    GroupOutcome out = run_structure(doc, kPageNumberOnly);
    ASSERT_EQ(out.error, "");
    // An empty expected text means no findings at all, including no alignment finding, since every
    // case is centred.
    if (std::string_view(c.other).empty()) {
      EXPECT_THAT(out.findings, IsEmpty());
      continue;
    }
    EXPECT_THAT(flat_all(out.findings, kGroupFindingText),
                ElementsAre("structure.footer.extra_content | major | 页脚 (页脚) @footer1 | "
                            "页脚只准出现页码 | " +
                            std::string(c.other)));
  }
}

// The extra_content findings of a footer holding these paragraphs, as their actual texts.
std::vector<std::string> other_content(const std::string& paragraphs) {
  // Only the actual texts of extra_content findings are collected. Format, alignment or missing
  // findings in the same run are ignored.
  DocxBuilder doc;
  doc.body(para("正文") + "<w:sectPr/>");
  doc.footer(footer_xml(paragraphs));
  GroupOutcome out = run_structure(doc, kPageNumberOnly);
  EXPECT_EQ(out.error, "");
  std::vector<std::string> actual;
  for (const Finding& finding : out.findings) {
    if (finding.rule_id == "structure.footer.extra_content") actual.push_back(finding.actual);
  }
  return actual;
}

// Former fault: the result of a page field in Roman numerals or letters was reported as other
// content ("页脚含其他内容：v"). Whatever its format, a page field shows the page number.
TEST(FooterPageNumberOnly, PageFieldResultInAnyFormatIsThePageNumber) {
  struct Case {
    const char* name;
    std::string paragraph;
  };
  // A field's result is the page number whatever its format. This covers Roman numerals, letters
  // and Chinese numerals, a result split over two runs, field characters sharing one run with the
  // result, a formula field wrapping a nested PAGE field, and letters on both sides of a slash.
  const std::vector<Case> cases = {
      {"lower-case Roman", centred(complex_field(R"( PAGE \* roman )", "v"))},
      {"upper-case letter", centred(complex_field(R"( PAGE \* ALPHABETIC )", "B"))},
      {"Chinese numeral", centred(complex_field(R"( PAGE \* ChineseNum3 )", "十二"))},
      {"a section's Roman format, no switch", centred(complex_field(" PAGE ", "xiv"))},
      {"a simple field", centred(simple_field(R"( PAGE \* roman )", "iv"))},
      {"a result in two runs between words",
       centred(
           run_of("第 ") +
           R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>x</w:t></w:r><w:r><w:t>ii</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)" +
           run_of(" 页"))},
      {"field characters and result in one run",
       centred(
           R"(<w:r><w:fldChar w:fldCharType="begin"/><w:instrText> PAGE </w:instrText><w:fldChar w:fldCharType="separate"/><w:t>iii</w:t><w:fldChar w:fldCharType="end"/></w:r>)")},
      {"a page number computed from the page field",
       centred(
           R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> = </w:instrText></w:r>)" +
           complex_field(" PAGE ", "2") +
           R"(<w:r><w:instrText> + 10 </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>xii</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)")},
      {"page of pages, letters",
       centred(complex_field(R"( PAGE \* alphabetic )", "c") + run_of(" / ") +
               complex_field(R"( NUMPAGES \* alphabetic )", "k"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(other_content(c.paragraph), IsEmpty());
  }
}

// Former fault: every digit of the other content was taken out ("tel.: + , fax: + ,"), so the
// number the writer had to find was the part not shown. Only page-number field results and the
// typed page-number pieces are taken out.
TEST(FooterPageNumberOnly, OtherContentShownAsItStands) {
  struct Case {
    const char* name;
    std::string paragraph;
    const char* other;  // empty: no extra_content finding
  };
  // Only typed page-number pieces drop out. In the telephone case the digit groups directly before
  // the field go, while the earlier number stays as typed. "2024 年版 第 3 页" keeps the year and
  // loses "第 3 页". A lone typed number or a dashed number draws no finding.
  const std::vector<Case> cases = {
      {"a telephone number beside the page field",
       centred(run_of("tel.: +48 85 748 18 00, fax: +48 85 748 18 01 ") +
               complex_field(" PAGE ", "3")),
       "页脚含其他内容：tel.: +48 85 748 18 00, fax: +"},
      {"a document number", centred(run_of("GE.16-21563")), "页脚含其他内容：GE.16-21563"},
      {"a date", centred(run_of("2019/12/01")), "页脚含其他内容：2019/12/01"},
      {"a year before a typed page number", centred(run_of("2024 年版 第 3 页")),
       "页脚含其他内容：2024 年版"},
      {"a number inside words", centred(run_of("第二标段") + complex_field(" PAGE ", "vi")),
       "页脚含其他内容：第二标段"},
      {"a typed number alone", centred(run_of(" -2")), ""},
      {"a typed dashed number", centred(run_of("— 7 —")), ""},
      {"typed page of pages", centred(run_of("第 3 页 / 共 12 页")), ""},
      {"dashes around a Roman page field",
       centred(run_of("- ") + complex_field(R"( PAGE \* roman )", "ix") + run_of(" -")), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string_view(c.other).empty()) {
      EXPECT_THAT(other_content(c.paragraph), IsEmpty());
    } else {
      EXPECT_THAT(other_content(c.paragraph), ElementsAre(c.other));
    }
  }
}

// Former fault: the format was shown as its XML value ("节的页码格式为 lowerRoman").
TEST(FooterPageNumberOnly, SectionFormatNamedAsWordShowsIt) {
  struct Case {
    const char* format;
    const char* shown;
  };
  // Each known page-number format is shown as words with examples. An unknown value falls back to
  // a generic label that carries the raw value.
  const std::vector<Case> cases = {
      {"lowerRoman", "小写罗马数字（i, ii, iii…）"},
      {"upperLetter", "大写字母（A, B, C…）"},
      {"chineseCounting", "中文数字（一, 二, 三…）"},
      {"chineseLegalSimplified", "中文大写数字（壹, 贰, 叁…）"},
      {"decimalFullWidth", "全角数字（１, ２, ３…）"},
      {"ideographTraditional", "天干（甲, 乙, 丙…）"},
      {"someNewFormat", "其他编号格式（someNewFormat）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    DocxBuilder doc;
    // The format is set only on the final section. The footer holds a centred PAGE field, so the
    // format finding is the single finding expected.
    doc.body(para("正文") + R"(<w:sectPr><w:pgNumType w:fmt=")" + c.format + R"("/></w:sectPr>)");
    doc.footer(footer_xml(centred(complex_field(" PAGE "))));
    GroupOutcome out = run_structure(doc, kPageNumberOnly);
    ASSERT_EQ(out.findings.size(), 1u);
    EXPECT_EQ(out.findings[0].actual, std::string("节的页码格式为 ") + c.shown);
  }
}

// Former fault: a page number centred by its frame (as Word's own page numbers are) was reported
// as not centred.
TEST(FooterPageNumberOnly, PageNumberCentredByItsFrame) {
  constexpr const char* kCentredFrame =
      R"(<w:framePr w:wrap="around" w:vAnchor="text" w:hAnchor="margin" w:xAlign="center" w:y="1"/>)";
  struct Case {
    const char* name;
    std::string ppr;
    std::string styles;  // empty: no styles part
    bool centred;
  };
  // An xAlign="center" frame counts as centred, even over a left jc, and even when the frame comes
  // through the basedOn chain of the paragraph style. A right frame, a frame of set width, and a
  // frame placed by offset all count as not centred.
  const std::vector<Case> cases = {
      {"a centred frame", kCentredFrame, "", true},
      {"a centred frame, the paragraph aligned left",
       std::string(kCentredFrame) + R"(<w:jc w:val="left"/>)", "", true},
      {"a centred frame from the paragraph style", R"(<w:pStyle w:val="PageNo"/>)",
       testdocx::styles_xml(
           R"(<w:style w:type="paragraph" w:styleId="Frame"><w:name w:val="Frame"/><w:pPr>)" +
           std::string(kCentredFrame) +
           R"(</w:pPr></w:style><w:style w:type="paragraph" w:styleId="PageNo"><w:name w:val="PageNo"/><w:basedOn w:val="Frame"/></w:style>)"),
       true},
      {"a frame at the right",
       R"(<w:framePr w:wrap="around" w:vAnchor="text" w:hAnchor="margin" w:xAlign="right" w:y="1"/>)",
       "", false},
      {"a centred frame of a set width, the text at its left",
       R"(<w:framePr w:w="7920" w:wrap="around" w:hAnchor="margin" w:xAlign="center"/>)", "",
       false},
      {"a frame placed by offset", R"(<w:framePr w:wrap="around" w:hAnchor="page" w:x="5000"/>)",
       "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocxBuilder doc;
    doc.body(para("正文") + "<w:sectPr/>");
    // The styles part is added only when a case supplies one.
    if (!c.styles.empty()) doc.styles(c.styles);
    doc.footer(
        footer_xml("<w:p><w:pPr>" + c.ppr + "</w:pPr>" + complex_field(" PAGE ") + "</w:p>"));
    GroupOutcome out = run_structure(doc, kPageNumberOnly);
    ASSERT_EQ(out.error, "");
    if (c.centred) {
      EXPECT_THAT(out.findings, IsEmpty());
    } else {
      EXPECT_THAT(flat_all(out.findings, kGroupFindingText),
                  ElementsAre("structure.footer.page_number_alignment | minor | 页脚 (页脚) "
                              "@footer1 | 页码居中 | 页码所在段落未居中"));
    }
  }
}

TEST(FooterPageNumberOnly, CleanFooterAndDashedNumber) {
  DocxBuilder doc;
  // numberInDash counts as an Arabic format, and the dashes typed around the field are page-number
  // pieces.
  doc.body(para("正文") + R"(<w:sectPr><w:pgNumType w:fmt="numberInDash"/></w:sectPr>)");
  doc.footer(footer_xml(centred(run_of("- ") + complex_field(" PAGE ", "3") + run_of(" —"))));
  EXPECT_THAT(run_structure(doc, kPageNumberOnly).findings, IsEmpty());
}

TEST(FooterPageNumberOnly, SimpleFieldIsAPageNumber) {
  DocxBuilder doc;
  doc.body(para("正文") + "<w:sectPr/>");
  // A simple field with extra spaces and a MERGEFORMAT switch is still a PAGE field.
  doc.footer(footer_xml(centred(simple_field(" PAGE   \\* MERGEFORMAT ", "2"))));
  EXPECT_THAT(run_structure(doc, kPageNumberOnly).findings, IsEmpty());
}

TEST(FooterPageNumberOnly, NumPagesAloneIsNoPageNumber) {
  DocxBuilder doc;
  doc.body(para("正文") + "<w:sectPr/>");
  // NUMPAGES shows the total, not the current page. Alone it leaves the footer without a page
  // number.
  doc.footer(footer_xml(centred(complex_field(" NUMPAGES ", "9"))));
  GroupOutcome out = run_structure(doc, kPageNumberOnly);
  EXPECT_THAT(rule_ids(out.findings), ElementsAre("structure.footer.page_number_missing"));
}

TEST(FooterPageNumberOnly, TabPlacedNumberNeedsAPersonWhateverTheOverrides) {
  DocxBuilder doc;
  doc.body(para("正文") + "<w:sectPr/>");
  // A tab before the field in a left-aligned paragraph cannot be judged as centred or not.
  doc.footer(footer_xml(R"(<w:p><w:pPr><w:jc w:val="left"/></w:pPr><w:r><w:tab/></w:r>)" +
                        complex_field(" PAGE ") + "</w:p>"));
  GroupOutcome out = run_structure(
      doc, std::string(kPageNumberOnly) + "severity_overrides: {structure.footer: blocking}\n");
  // The override asks for blocking, but the tab case stays at review severity and is marked
  // uncertain.
  ASSERT_EQ(out.findings.size(), 1u);
  EXPECT_EQ(flat(out.findings[0], kGroupFindingText),
            "structure.footer.page_number_alignment | review | 页脚 (页脚) @footer1 | "
            "页码居中 | 段落非居中，页码前有制表符（可能靠中间制表位对中）");
  EXPECT_EQ(
      out.findings[0].message,
      "招标文件要求页码设在页脚对中位置。该段靠制表位定位，程序判不了是否对中，请人工看一眼。");
  EXPECT_FALSE(out.findings[0].certain);
}

TEST(FooterPageNumberOnly, OverridesApplyToTheOtherFindings) {
  DocxBuilder doc;
  doc.body(para("正文") + "<w:sectPr/>");
  // The first paragraph's plain text is other content. The second paragraph holds the field, but
  // it is not centred.
  doc.footer(footer_xml(para("页脚") + "<w:p>" + complex_field(" PAGE ") + "</w:p>"));
  GroupOutcome out = run_structure(
      doc, std::string(kPageNumberOnly) + "severity_overrides: {structure.footer: blocking}\n");
  // The override raises both findings to blocking.
  EXPECT_THAT(flat_all(out.findings, kGroupFindingText),
              ElementsAre("structure.footer.extra_content | blocking | 页脚 (页脚) @footer1 | "
                          "页脚只准出现页码 | 页脚含其他内容：页脚",
                          "structure.footer.page_number_alignment | blocking | 页脚 (页脚) "
                          "@footer1 | 页码居中 | 页码所在段落未居中"));
}

TEST(FooterPageNumberOnly, FirstNonArabicSectionOnlyAndNoFormerSettings) {
  DocxBuilder doc;
  // The first section is decimal, and its tracked former setting (chineseCounting) is ignored. The
  // second section, lowerRoman, is the one reported. The final section, upperLetter, is not
  // reported, because only the first non-Arabic section is named.
  doc.body(
      R"(<w:p><w:pPr><w:sectPr><w:pgNumType w:fmt="decimal"/><w:sectPrChange w:id="1" w:author="x"><w:sectPr><w:pgNumType w:fmt="chineseCounting"/></w:sectPr></w:sectPrChange></w:sectPr></w:pPr></w:p>)" +
      std::string(
          R"(<w:p><w:pPr><w:sectPr><w:pgNumType w:fmt="lowerRoman"/></w:sectPr></w:pPr></w:p>)") +
      R"(<w:sectPr><w:pgNumType w:fmt="upperLetter"/></w:sectPr>)");
  doc.footer(footer_xml(centred(complex_field(" PAGE "))));
  GroupOutcome out = run_structure(doc, kPageNumberOnly);
  EXPECT_THAT(
      flat_all(out.findings, kGroupFindingText),
      ElementsAre("structure.footer.page_number_format | minor | 页码格式 (页码格式) @document | "
                  "阿拉伯数字页码 | 节的页码格式为 小写罗马数字（i, ii, iii…）"));
}

// ---- page-number presence ----

TEST(PageNumberPresence, ForbiddenEverywhereItStands) {
  struct Case {
    const char* name;
    std::string footer;  // empty: no footer part
    std::string body;
    const char* location;  // empty: no finding
  };
  // A location of "页码（X）" expects one document-level finding whose actual text is "X存在页码". An
  // empty location expects none.
  const std::vector<Case> cases = {
      // Former fault: a story holding a field and a typed number was named twice.
      {"field and typed number in one footer",
       footer_xml(centred(complex_field(" PAGE ")) + para("第 1 页")), para("正文"),
       "页码（页脚）"},
      {"typed in the body only", "", para("共 12 页"), "页码（正文）"},
      {"a typed page line in the body", "", para(" 第 3 页，共 12 页 "), "页码（正文）"},
      {"a dashed number in the body", "", para("- 3 -"), "页码（正文）"},
      {"simple field in the footer", footer_xml(centred(simple_field("PAGE"))), para("正文"),
       "页码（页脚）"},
      {"dashed number alone", footer_xml(para(" — 7 — ")), para("正文"), "页码（页脚）"},
      {"NUMPAGES and PAGEREF are no page numbers",
       footer_xml("<w:p>" + complex_field(" NUMPAGES ") + complex_field(" PAGEREF _Toc1 ") +
                  "</w:p>"),
       para("第一章"), ""},
      {"dashes around words are no number", footer_xml(para("- 附 -")), para("正文"), ""},
      // Former faults: a page of another document quoted in the body, and a citation whose data
      // names a page.
      {"a page quoted in a sentence", "", para("根据招标文件第 25 页第 3.2 条的要求，共 3 页。"),
       ""},
      {"a citation field naming a page", "",
       "<w:p>" +
           complex_field(R"( ADDIN ZOTERO_ITEM CSL_CITATION {"locator":"25","label":"page"} )",
                         "[1]") +
           "</w:p>",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocxBuilder doc;
    doc.body(c.body);
    if (!c.footer.empty()) doc.footer(c.footer);
    GroupOutcome out = run_structure(doc, "headerfooter: {page_number: forbid}\n");
    ASSERT_EQ(out.error, "");
    if (std::string_view(c.location).empty()) {
      EXPECT_THAT(out.findings, IsEmpty());
      continue;
    }
    ASSERT_EQ(out.findings.size(), 1u);
    // Byte counts of UTF-8 text: "页码（" is 9 bytes and "）" is 3. So "页码（页脚）" becomes "页脚）" here,
    // and then "页脚" below.
    const std::string where = std::string(c.location).substr(std::string("页码（").size());
    EXPECT_EQ(flat(out.findings[0], kGroupFindingText),
              "structure.page_number.forbidden | blocking | " + std::string(c.location) + " (" +
                  c.location + ") @document | 不得出现页码标示 | " +
                  where.substr(0, where.size() - std::string("）").size()) + "存在页码");
    EXPECT_EQ(out.findings[0].message,
              "招标文件要求技术标不得出现页码标示。请删除页眉页脚中的页码域，并检查正文有无手打的「"
              "第X页」。");
  }
}

// A header or footer is named as Word shows it: by its section (when there are several) and
// its kind, never by its part's file name.
TEST(PageNumberPresence, StoriesNamedByTheirSections) {
  DocxBuilder doc;
  // The first section uses rIdFooter1 as its first-page footer and rIdFooter2 as its default. The
  // final section uses rIdFooter3 for even pages and shares rIdFooter2. The expected names rely on
  // these ids resolving to the footers added below, in order.
  doc.body(para("正文") +
           R"(<w:p><w:pPr><w:sectPr><w:footerReference w:type="first" r:id="rIdFooter1"/>)"
           R"(<w:footerReference w:type="default" r:id="rIdFooter2"/><w:titlePg/></w:sectPr>)"
           R"(</w:pPr></w:p>)" +
           para("第二节") +
           R"(<w:sectPr><w:footerReference w:type="even" r:id="rIdFooter3"/>)"
           R"(<w:footerReference w:type="default" r:id="rIdFooter2"/></w:sectPr>)");
  doc.footer(footer_xml(centred(complex_field(" PAGE "))));
  doc.footer(footer_xml(centred(complex_field(" PAGE "))));
  doc.footer(footer_xml(para("- 3 -")));
  // No section references footer4, so it is named only by its kind.
  doc.footer(footer_xml(para("第 9 页")));  // no section shows it
  GroupOutcome out = run_structure(doc, "headerfooter: {page_number: forbid}\n");
  ASSERT_EQ(out.error, "");
  // A single finding names every story that holds a page number. footer2 is referenced by both
  // sections and is named after the first.
  EXPECT_THAT(flat_all(out.findings, kGroupFindingText),
              ElementsAre("structure.page_number.forbidden | blocking | "
                          "页码（第 1 节首页页脚、第 1 节页脚、第 2 节偶数页页脚、页脚） "
                          "(页码（第 1 节首页页脚、第 1 节页脚、第 2 节偶数页页脚、页脚）) "
                          "@document | 不得出现页码标示 | "
                          "第 1 节首页页脚、第 1 节页脚、第 2 节偶数页页脚、页脚存在页码"));
  GroupOutcome forbidden = run_structure(doc, "headerfooter: {footer: forbid}\n");
  // Under footer forbid each part gets its own finding, previewed with its text.
  EXPECT_THAT(flat_all(forbidden.findings, kGroupFindingText),
              ElementsAre("structure.footer.forbidden | blocking | 第 1 节首页页脚 (1) @footer1 | "
                          "不得出现页脚 | 第 1 节首页页脚有内容：1",
                          "structure.footer.forbidden | blocking | 第 1 节页脚 (1) @footer2 | "
                          "不得出现页脚 | 第 1 节页脚有内容：1",
                          "structure.footer.forbidden | blocking | 第 2 节偶数页页脚 (- 3 -) "
                          "@footer3 | 不得出现页脚 | 第 2 节偶数页页脚有内容：- 3 -",
                          "structure.footer.forbidden | blocking | 页脚 (第 9 页) @footer4 | "
                          "不得出现页脚 | 页脚有内容：第 9 页"));
}

TEST(PageNumberPresence, RequiredAndMustBeField) {
  const std::string yaml =
      "headerfooter: {page_number: require, page_number_must_be_field: true}\n";
  {
    DocxBuilder doc;  // typed in the footer, a field in the body
    // A field anywhere satisfies must_be_field, even in the body and even when the footer's number
    // is typed.
    doc.body("<w:p>" + complex_field("PAGE") + "</w:p>");
    doc.footer(footer_xml(para("- 2 -")));
    EXPECT_THAT(run_structure(doc, yaml).findings, IsEmpty());
  }
  {
    DocxBuilder doc;  // typed only
    doc.body(para("正文"));
    doc.footer(footer_xml(para("- 2 -")));
    GroupOutcome out = run_structure(doc, yaml);
    // A number exists but none is a field, so the finding is not_field and not missing.
    EXPECT_THAT(
        flat_all(out.findings, kGroupFindingText),
        ElementsAre("structure.page_number.not_field | minor | 页码为手打 (页码为手打) @document | "
                    "页码应为自动域 | 页码是手工输入的文字"));
    EXPECT_THAT(messages(out.findings), ElementsAre("页码是手打的，增删内容后不会自动更新，容易出现"
                                                    "不连续。请改用「插入 → 页码」生成的域。"));
  }
  {
    DocxBuilder doc;  // none at all
    doc.body(para("正文"));
    // No number anywhere gives missing. This differs from the typed-only case above, which gives
    // not_field.
    GroupOutcome out = run_structure(doc, yaml);
    EXPECT_THAT(
        flat_all(out.findings, kGroupFindingText),
        ElementsAre("structure.page_number.missing | major | 页码缺失 (页码缺失) @document | "
                    "必须连续编制页码 | 全文未发现页码"));
    EXPECT_THAT(messages(out.findings),
                ElementsAre("招标文件要求逐页连续标记页码，请在页脚插入页码域。"));
  }
  {
    DocxBuilder doc;  // typed only, but a field is not demanded
    doc.body(para("第 3 页"));
    // Without must_be_field, a number typed in the body is enough.
    EXPECT_THAT(run_structure(doc, "headerfooter: {page_number: require}\n").findings, IsEmpty());
  }
}

// ---- stored page count ----

std::string app_xml(std::string_view pages_elements) {
  // The extended-properties part, with the given Pages elements placed after Application.
  return R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"><Application>Microsoft Office Word</Application>)" +
         std::string(pages_elements) + "</Properties>";
}

TEST(PageCount, StoredCountAgainstLimits) {
  struct Case {
    const char* name;
    const char* limits;
    std::string app;  // empty: no extended properties
    const char* expected;
    const char* actual;  // empty: no finding
  };
  // Full-width digits, spaces and leading zeros parse: " ０３１ " reads as 31. Fractions, underscores
  // and empty elements are skipped, and the first usable value is 7. A count too long for any
  // integer is kept as written and is over the limit. A negative maximum is always exceeded and a
  // negative minimum never undercut. max 0 with min 0 sets no limit, so there is no finding.
  const std::vector<Case> cases = {
      {"over the maximum", "{max: 30}", app_xml("<Pages>31</Pages>"), "不超过 30 页",
       "文档自报 31 页（超出）"},
      {"within both", "{max: 30, min: 5}", app_xml("<Pages>30</Pages>"),
       "不少于 5 页、不超过 30 页", "文档自报 30 页（符合）"},
      {"under the minimum", "{min: 5}", app_xml("<Pages>4</Pages>"), "不少于 5 页",
       "文档自报 4 页（不足）"},
      {"full-width digits with leading zeros", "{max: 30}", app_xml("<Pages> ０３１ </Pages>"),
       "不超过 30 页", "文档自报 31 页（超出）"},
      {"all zeros", "{min: 1}", app_xml("<Pages>000</Pages>"), "不少于 1 页",
       "文档自报 0 页（不足）"},
      {"fraction and underscore skipped, a later value used", "{max: 30}",
       app_xml("<Pages>12.5</Pages><Pages>1_000</Pages><Pages></Pages><x:Pages "
               "xmlns:x=\"urn:x\">7</x:Pages>"),
       "不超过 30 页", "文档自报 7 页（符合）"},
      {"a count longer than any integer", "{max: 30}",
       app_xml("<Pages>123456789012345678901234567890</Pages>"), "不超过 30 页",
       "文档自报 123456789012345678901234567890 页（超出）"},
      {"negative maximum is always exceeded", "{max: -1}", app_xml("<Pages>0</Pages>"),
       "不超过 -1 页", "文档自报 0 页（超出）"},
      {"negative minimum is never undercut", "{min: -3}", app_xml("<Pages>0</Pages>"),
       "不少于 -3 页", "文档自报 0 页（符合）"},
      {"no limits", "{max: 0, min: 0}", app_xml("<Pages>31</Pages>"), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocxBuilder doc;
    doc.body(para("正文"));
    if (!c.app.empty()) doc.app_props(c.app);
    GroupOutcome out = run_structure(doc, std::string("structure: {pages: ") + c.limits + "}\n");
    ASSERT_EQ(out.error, "");
    if (std::string_view(c.actual).empty()) {
      EXPECT_THAT(out.findings, IsEmpty());
      continue;
    }
    // Even a count within the limits is reported, as review with status 符合. The expected text
    // lists the minimum before the maximum.
    ASSERT_EQ(out.findings.size(), 1u);
    EXPECT_EQ(flat(out.findings[0], kGroupFindingText),
              std::string("structure.pages.review | review | 总页数 (总页数) @document | ") +
                  c.expected + " | " + c.actual);
    EXPECT_EQ(out.findings[0].message,
              "该页数取自文档属性，是上次保存时的值，改过内容就不准。请在 Word "
              "中打开文档核对状态栏的实际页数。");
    // The count is the one saved in the properties, so the finding is marked uncertain.
    EXPECT_FALSE(out.findings[0].certain);
  }
}

TEST(PageCount, UnknownWithoutUsableCount) {
  // Two inputs: no extended-properties part, and a part holding only a fraction and a negative
  // value. Both give pages.unknown, which stays at review severity despite the blocking override.
  for (const std::string& app : {std::string(), app_xml("<Pages>12.5</Pages><Pages>-3</Pages>")}) {
    DocxBuilder doc;
    doc.body(para("正文"));
    if (!app.empty()) doc.app_props(app);
    GroupOutcome out = run_structure(
        doc, "structure: {pages: {max: 30, min: 5}}\nseverity_overrides: {structure: blocking}\n");
    ASSERT_EQ(out.findings.size(), 1u);
    EXPECT_EQ(flat(out.findings[0], kGroupFindingText),
              "structure.pages.unknown | review | 总页数 (总页数) @document | 不少于 5 页、不超过 "
              "30 页 | "
              "文档未记录页数");
    EXPECT_EQ(out.findings[0].message,
              "docx 不存储分页信息，程序判不了实际页数。请在 Word "
              "中打开文档，看状态栏的总页数是否满足要求。");
    EXPECT_FALSE(out.findings[0].certain);
  }
}

TEST(PageCount, UnreadablePropertiesEndTheGroup) {
  DocxBuilder doc;
  doc.body(para("正文"));
  // The Properties element is never closed, so the part cannot be parsed.
  doc.app_props("<Properties><Pages>3</Pages>");
  doc.header(header_xml(para("页眉")));
  GroupOutcome out =
      run_structure(doc, "headerfooter: {header: forbid}\nstructure: {pages: {max: 30}}\n");
  // The group returns its error with no findings, dropping the header finding that would otherwise
  // appear. The error must name the properties part.
  EXPECT_THAT(out.findings, IsEmpty());
  EXPECT_NE(out.error.find("docProps/app.xml"), std::string::npos) << out.error;
}

TEST(StructureGroup, EveryFixedPatternCompiles) {
  EXPECT_TRUE(header_footer_patterns_ready().ok());
  EXPECT_TRUE(table_of_contents_patterns_ready().ok());
  const std::vector<const BuiltinPatternBase*> all = builtin_patterns();
  // The fixed patterns of the whole program, this group's twenty or more among them. Each must
  // compile without an error.
  EXPECT_GE(all.size(), 20u);  // this group's own, at least
  for (const BuiltinPatternBase* pattern : all) {
    SCOPED_TRACE(std::string(pattern->pattern_template()));
    EXPECT_EQ(pattern->compile_error(), std::nullopt);
  }
}

TEST(StructureGroup, WithoutStructureSectionOnlyTheFirstSteps) {
  DocxBuilder doc;
  doc.body(para("正文"));
  // The stored count of 99 draws neither a review nor an unknown finding, because no page limits
  // are set without a structure section. Only the header policy yields a finding.
  doc.app_props(app_xml("<Pages>99</Pages>"));
  doc.header(header_xml(para("页眉")));
  GroupOutcome out = run_structure(doc, "headerfooter: {header: forbid}\n");
  EXPECT_THAT(rule_ids(out.findings), ElementsAre("structure.header.forbidden"));
}

}  // namespace
}  // namespace velqor::structure_group_test
