// Keywords in every story, with the locations and character ranges the reports show.
#include "identity_fixture.h"

namespace velqor::identity_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Message carried by every blacklist finding for the keyword 自测关键词 in paragraph text; hit() places
// it in the message field.
constexpr std::string_view kMessage = "此处出现身份关键词“自测关键词”，必须删除或替换为中性表述。";

// Builds the flat text that one blacklist finding for 自测关键词 should give, in kIdentityFindingText's
// field order. Only the part, the where text, the run index and the character range vary; the
// rule, severity, certainty, message, expected and actual are fixed.
std::string hit(std::string_view part, std::string_view where, std::string_view run,
                std::string_view range) {
  return fmt::format(
      "identity.blacklist | blocking | certain | {} | {} | {} | {} | {} | 不出现投标人身份信息 | "
      "出现“自测关键词”",
      part, where, run, range, kMessage);
}

// Two separator footnotes come before the real one. The expected '脚注 第3段' counts the separators'
// paragraphs, and the range 4-9 counts characters: '脚注里的' is four characters and the keyword is
// five.
constexpr std::string_view kFootnotes =
    R"(<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>)"
    R"(<w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>)"
    R"(<w:footnote w:id="1"><w:p><w:r><w:t>脚注里的自测关键词</w:t></w:r></w:p></w:footnote>)";

// Each visible occurrence gives one finding: the body's come first in document order, then the
// header's, then the footnotes'. The table cell is the fourth body paragraph, and '表内' puts the
// keyword at 2-7. The text box paragraph is counted as the seventh. The deleted run and the REF
// instruction give nothing.
TEST(IdentityKeywords, FoundInEveryStoryWithItsLocation) {
  DocxBuilder doc;
  doc.body(
      R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>1 总则</w:t></w:r></w:p>)"
      R"(<w:p><w:r><w:t>正文一</w:t></w:r></w:p>)"
      R"(<w:p><w:r><w:t>正文二</w:t></w:r></w:p>)"
      R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>表内自测关键词</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)"
      // Deleted text and field instructions are not what the reader sees.
      R"(<w:p><w:del w:id="1" w:author="x"><w:r><w:delText>自测关键词</w:delText></w:r></w:del>)"
      R"(<w:r><w:instrText> REF 自测关键词 </w:instrText></w:r><w:r><w:t>留下的字</w:t></w:r></w:p>)"
      R"(<w:p><w:r><w:t>框外</w:t></w:r><w:r><w:pict><v:shape><v:textbox><w:txbxContent>)"
      R"(<w:p><w:r><w:t>自测关键词在框内</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>)");
  // The expected where texts of the body findings start with '1 总则 >', the text of the paragraph
  // that uses this outline-level-0 style.
  doc.styles(testdocx::wrap_w(
      "w:styles", R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/>)"
                  R"(<w:pPr><w:outlineLvl w:val="0"/></w:pPr></w:style>)"));
  // The header is reported as part header1, and its paragraphs are counted from 1 on their own.
  doc.header(testdocx::wrap_w("w:hdr", para("自测关键词")));
  doc.footnotes(testdocx::wrap_w("w:footnotes", kFootnotes));

  // Ranges are end-exclusive character offsets within the paragraph's visible text.
  EXPECT_THAT(run_identity(doc, only("  blacklist: [自测关键词]\n")),
              ElementsAre(hit("document", "1 总则 > 表格内 第4段", "0", "2-7"),
                          hit("document", "1 总则 > 文本框内 第7段", "0", "0-5"),
                          hit("header1", "页眉 第1段", "0", "0-5"),
                          hit("footnotes", "脚注 第3段", "0", "4-9")));
}

// Entries are trimmed before searching, and the empty entry matches nothing. ABC from the
// top-level list finds nothing in 'abc', so matching keeps case.
TEST(IdentityKeywords, ListIsStrippedAndSearchedExactly) {
  DocxBuilder doc;
  doc.body(para("甲方：某某公司，乙方：某某公司") + para("abc 张三") + para("　 \t") +
           // The keyword spans two runs: the finding names the first.
           R"(<w:p><w:r><w:t>甲方：某某</w:t></w:r><w:r><w:t>公司</w:t></w:r></w:p>)");
  // Top-level entries join the group's own list.
  const std::string yaml = only("  blacklist: [' 某某公司 ', '', 张三]\n") + "blacklist: [ABC]\n";
  // Four paragraphs give three findings. The first paragraph holds 某某公司 twice yet gives one
  // finding, and the third, only spaces and a tab, gives none.
  EXPECT_THAT(actual_texts(doc, yaml),
              ElementsAre("出现“某某公司”", "出现“张三”", "出现“某某公司”"));
  // Runs the group again on the same document to read the ranges and locations of the findings.
  BuiltContext built = build_context(doc, yaml);
  ASSERT_TRUE(built.context);
  FindingsResult findings = check_identity(*built.context);
  ASSERT_TRUE(findings.ok());
  ASSERT_EQ(findings->size(), 3u);
  // Ranges count characters, not bytes: '甲方：' is three characters, so the four-character keyword
  // sits at 3-7.
  EXPECT_EQ((*findings)[0].char_range, (CharRange{3, 7}));  // the first of two occurrences
  // 'abc ' is four characters, which puts 张三 at 4-6.
  EXPECT_EQ((*findings)[1].char_range, (CharRange{4, 6}));
  EXPECT_EQ((*findings)[2].char_range, (CharRange{3, 7}));
  EXPECT_EQ((*findings)[2].location.run_index, 0u);
  // paragraph_index is zero-based, so the fourth paragraph is 3.
  EXPECT_EQ((*findings)[2].location.paragraph_index, 3u);
  // The preview joins the paragraph's runs, so it shows the keyword whole even though the keyword
  // is split across two runs.
  EXPECT_EQ((*findings)[2].location.preview, "甲方：某某公司");
}

// Every place outside the paragraph text where a reader can see a typed keyword, each finding
// saying where it is.
TEST(IdentityKeywords, FoundOutsideTheParagraphText) {
  const std::string kImage =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
  // Every place set up below holds 某某公司 or moumou. The REF field's bookmark, the VML fallback and
  // the 投标人 property are the ones expected to give nothing.
  DocxBuilder doc;
  doc.body(
      // A picture's alt text, SmartArt text and a chart's text.
      R"(<w:p><w:r><w:drawing><wp:inline><wp:docPr id="1" name="图片 1" descr="某某公司 logo"/>)"
      R"(<a:graphic><a:graphicData><dgm:relIds xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" )"
      R"(r:dm="rIdDm"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>)"
      R"(<w:p><w:r><w:drawing><wp:inline><wp:docPr id="2" name="图表 1"/><a:graphic><a:graphicData>)"
      R"(<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" r:id="rIdChart"/>)"
      R"(</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>)"
      // A hyperlink's target, and a HYPERLINK field's; a REF field's bookmark is not shown.
      R"(<w:p><w:hyperlink r:id="rIdLink"><w:r><w:t>官网</w:t></w:r></w:hyperlink></w:p>)"
      R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> HYPERLINK )"
      R"("https://moumou.com/about" </w:instrText></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)"
      R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> REF moumou </w:instrText>)"
      R"(</w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>)"
      // The VML copy Word keeps as a fallback is not shown.
      R"(<w:p><w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:t>图</w:t></mc:Choice>)"
      R"(<mc:Fallback><w:pict><v:shape alt="某某公司"/></w:pict></mc:Fallback></mc:AlternateContent>)"
      R"(</w:r></w:p>)");
  // Ties the SmartArt reference r:dm="rIdDm" to its data part. That part splits 某某公司 over two
  // runs, and the expected graphic-text finding for it shows that the runs are joined before the
  // search.
  doc.relationship(
      "word/document.xml", "rIdDm",
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/diagramData",
      "diagrams/data1.xml");
  doc.part("word/diagrams/data1.xml",
           R"(<dgm:dataModel xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" )"
           R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><dgm:ptLst><dgm:pt>)"
           R"(<dgm:t><a:p><a:r><a:t>某某</a:t></a:r><a:r><a:t>公司</a:t></a:r></a:p></dgm:t>)"
           R"(</dgm:pt></dgm:ptLst></dgm:dataModel>)");
  // The chart's cached category value 'moumou 2023' gives the second graphic-text finding, this
  // one for moumou.
  doc.relationship("word/document.xml", "rIdChart",
                   "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart",
                   "charts/chart1.xml");
  doc.part("word/charts/chart1.xml",
           R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart">)"
           R"(<c:chart><c:plotArea><c:barChart><c:ser><c:cat><c:strRef><c:strCache><c:pt idx="0">)"
           R"(<c:v>moumou 2023</c:v></c:pt></c:strCache></c:strRef></c:cat></c:ser></c:barChart>)"
           R"(</c:plotArea></c:chart></c:chartSpace>)");
  // The hyperlink's target holds moumou. Together with the HYPERLINK field's address, it makes the
  // two hyperlink-address findings.
  doc.relationship("word/document.xml", "rIdLink",
                   "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink",
                   "https://www.moumou.com/", true);
  // A WordArt watermark in the header; the text of a DrawingML shape there is paragraph text.
  doc.header(testdocx::wrap_w(
      "w:hdr", R"(<w:p><w:r><w:pict><v:shape id="PowerPlusWaterMarkObject1" type="#_x0000_t136">)"
               R"(<v:textpath style="font-family:&quot;宋体&quot;" string="某某公司"/></v:shape>)"
               R"(</w:pict></w:r></w:p>)"
               R"(<w:p><w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wp:anchor>)"
               R"(<a:graphic><a:graphicData><wps:wsp><wps:txbx><w:txbxContent><w:p><w:r>)"
               R"(<w:t>某某公司</w:t></w:r></w:p></w:txbxContent></wps:txbx></wps:wsp>)"
               R"(</a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>)"
               R"(</mc:AlternateContent></w:r></w:p>)"));
  // Revision and comment authors, and the people part that lists them.
  doc.footnotes(testdocx::wrap_w(
      "w:footnotes", R"(<w:footnote w:id="1"><w:p><w:ins w:id="1" w:author="某某公司 张三">)"
                     R"(<w:r><w:t>注</w:t></w:r></w:ins></w:p></w:footnote>)"));
  // The comment's author gives a finding even though the comment itself has no text.
  doc.comments(testdocx::wrap_w("w:comments",
                                R"(<w:comment w:id="0" w:author="某某公司"><w:p/></w:comment>)"));
  // people.xml is reached through this relationship. Its author 张三 is not in the list, but its
  // userId holds moumou.
  doc.relationship("word/document.xml", "rIdPeople",
                   "http://schemas.microsoft.com/office/2011/relationships/people", "people.xml");
  doc.part("word/people.xml",
           R"(<w15:people xmlns:w15="http://schemas.microsoft.com/office/word/2012/wordml">)"
           R"(<w15:person w15:author="张三"><w15:presenceInfo w15:providerId="AD" )"
           R"(w15:userId="S::zhangsan@moumou.com::1"/></w15:person></w15:people>)");
  // The template's path on the author's computer.
  doc.settings(testdocx::wrap_w("w:settings", R"(<w:attachedTemplate r:id="rIdTpl"/>)"));
  // The attached template's target is a local file path whose user folder holds moumou.
  doc.relationship(
      "word/settings.xml", "rIdTpl",
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/attachedTemplate",
      R"(file:///C:\Users\moumou\AppData\Roaming\Microsoft\Templates\Normal.dotm)", true);
  // A custom property and a content control's data store.
  doc.part(
      "docProps/custom.xml",
      R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" )"
      R"(xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)"
      R"(<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="2" name="投标人">)"
      R"(<vt:lpwstr>某某_x000d__x000a_公司</vt:lpwstr></property>)"
      R"(<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="3" name="Client">)"
      R"(<vt:lpwstr>某某公司</vt:lpwstr></property></Properties>)");
  // Links custom.xml with an empty source part. Of its two properties, only Client's value gives a
  // finding; in 投标人, the escaped characters _x000d__x000a_ stand between 某某 and 公司.
  doc.relationship(
      "", "rIdCustom",
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties",
      "docProps/custom.xml");
  // The finding for this custom XML item names its part, customXml/item1.xml.
  doc.part("customXml/item1.xml",
           R"(<bid xmlns="urn:example:bid"><bidder>某某公司</bidder></bid>)");
  doc.part("customXml/itemProps1.xml",
           R"(<ds:datastoreItem ds:itemID="{1}" )"
           R"(xmlns:ds="http://schemas.openxmlformats.org/officeDocument/2006/customXml"/>)");

  // Findings in paragraph text come first, even the header's. The other places follow in this
  // order: alt text, graphic text, hyperlink addresses, watermark, custom properties, revision and
  // comment authors, people, template path and custom XML.
  EXPECT_THAT(actual_texts(doc, only("  blacklist: [某某公司, moumou]\n")),
              ElementsAre("出现“某某公司”",  // the header's text box
                          "图片的替代文字中出现“某某公司”", "图形里的文字中出现“某某公司”",
                          "图形里的文字中出现“moumou”", "超链接地址中出现“moumou”",
                          "超链接地址中出现“moumou”", "水印或艺术字中出现“某某公司”",
                          "自定义文档属性「Client」中出现“某某公司”",
                          "修订的作者名中出现“某某公司”", "批注的作者名中出现“某某公司”",
                          "审阅者名单（people.xml）中出现“moumou”", "附加模板路径中出现“moumou”",
                          "自定义 XML 数据（customXml/item1.xml）中出现“某某公司”"));
  // A second run with only 某某公司, to check whole finding texts. findings[0] is the header text
  // box's, so [1] is the alt text's.
  const std::vector<std::string> findings = run_identity(doc, only("  blacklist: [某某公司]\n"));
  ASSERT_GT(findings.size(), 1u);
  // Outside paragraph text, the run and the range are '-', and the where text names the paragraph
  // that holds the picture. The message and the actual both name the place first.
  EXPECT_EQ(findings[1],
            "identity.blacklist | blocking | certain | document | 正文 第1段 | - | - | "
            "图片的替代文字中出现身份关键词“某某公司”，必须删除或替换为中性表述。 | "
            "不出现投标人身份信息 | 图片的替代文字中出现“某某公司”");
  // The watermark is reported in header1 and placed at the paragraph that holds its shape.
  EXPECT_THAT(findings, ::testing::Contains(
                            "identity.blacklist | blocking | certain | header1 | 页眉 第1段 | - "
                            "| - | 水印或艺术字中出现身份关键词“某某公司”，必须删除或替换为中性表述"
                            "。 | 不出现投标人身份信息 | 水印或艺术字中出现“某某公司”"));
  // Custom-property findings name the part docProps and the where text 自定义文档属性, with no paragraph
  // number.
  EXPECT_THAT(findings,
              ::testing::Contains(::testing::StartsWith(
                  "identity.blacklist | blocking | certain | docProps | 自定义文档属性 | ")));
}

// A bid far larger than one search's share of text: every keyword and number is found once in
// its own paragraph, and the findings come in document order, each paragraph's keywords before
// its numbers, wherever the text is cut for searching.
TEST(IdentityKeywords, LargeBidSearchedInOrder) {
  const std::string filler =
      "本工程施工组织设计依据招标文件及现行规范编制，确保质量与安全。";  // 93 bytes
  std::string body;
  std::vector<std::string> expected;
  constexpr int kParagraphs = 9000;  // about 850 KB of text
  for (int i = 0; i < kParagraphs; ++i) {
    // For i = 999, 1999, … 8999, paragraphs 1000, 2000, … 9000 hold the phone number before the
    // keyword, yet the keyword's finding is expected first.
    if (i % 1000 == 999) {
      body += para(filler + "联系电话13812345678，自测关键词");
      // Each expected entry pairs the one-based paragraph number with the actual text, the same
      // way found is built below.
      expected.push_back(fmt::format("{} 出现“自测关键词”", i + 1));
      expected.push_back(fmt::format("{} 手机号：13812345678", i + 1));
    } else if (i % 1000 == 500) {
      body += para("自测关键词" + filler);
      expected.push_back(fmt::format("{} 出现“自测关键词”", i + 1));
    } else {
      body += para(filler);
    }
  }
  DocxBuilder doc;
  doc.body(body);
  // Both the patterns and the blacklist are on, so each thousandth paragraph gives a keyword
  // finding and a mobile finding.
  BuiltContext built =
      build_context(doc, only("  check_generic_patterns: true\n  blacklist: [自测关键词]\n"));
  ASSERT_TRUE(built.context);
  FindingsResult findings = check_identity(*built.context);
  ASSERT_TRUE(findings.ok());
  std::vector<std::string> found;
  for (const Finding& finding : *findings) {
    // paragraph_index is zero-based, hence + 1. The vectors are compared whole, so a missed,
    // doubled or reordered finding fails.
    found.push_back(
        fmt::format("{} {}", finding.location.paragraph_index + 1, finding.actual.view()));
  }
  EXPECT_EQ(found, expected);
}

// The same document is run without and then with severity_overrides. The override keyed identity
// turns the blacklist finding, blocking by default, into Minor.
TEST(IdentityKeywords, SeverityFollowsOverrides) {
  DocxBuilder doc;
  doc.body(para("某某公司"));
  EXPECT_THAT(actual_texts(doc, only("  blacklist: [某某公司]\n")), ElementsAre("出现“某某公司”"));
  BuiltContext built = build_context(
      doc, only("  blacklist: [某某公司]\n") + "severity_overrides: {identity: minor}\n");
  ASSERT_TRUE(built.context);
  FindingsResult findings = check_identity(*built.context);
  ASSERT_TRUE(findings.ok());
  ASSERT_EQ(findings->size(), 1u);
  EXPECT_EQ((*findings)[0].severity, Severity::Minor);
}

// With every switch off and no blacklist, the group returns neither findings nor an error.
TEST(IdentityKeywords, EveryGateOffReadsNothing) {
  DocxBuilder doc;
  doc.body(para("某某公司 13812345678"));
  // A broken core-properties part would fail the group if it were read.
  doc.core_props("<broken");
  // A group error would show up as one 'ERROR: ...' text, so an empty result also shows that the
  // broken part was never read.
  EXPECT_THAT(run_identity(doc, kAllOff), IsEmpty());
}

}  // namespace
}  // namespace velqor::identity_test
