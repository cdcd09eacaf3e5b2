// Heading continuity, required phrases, and chapters and attachments on a new page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "checks/structure/content.h"
#include "content_fixture.h"

namespace velqor::structure_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string headings_at(const std::vector<int>& levels) {
  std::string body;
  for (int level : levels) body += heading(level, "标题") + para("正文");
  return body;
}

std::vector<std::string> continuity(const std::vector<int>& levels) {
  return check_body(headings_at(levels), check_heading_continuity,
                    "structure: {heading_continuity: true}\n");
}

TEST(HeadingContinuity, OnlyASkippedLevelGoingDown) {
  EXPECT_THAT(continuity({1, 3}),
              ElementsAre("document#2 | structure.heading_continuity | 2 级标题 | 3 级标题"));
  EXPECT_THAT(continuity({1, 3, 5}),
              ElementsAre("document#2 | structure.heading_continuity | 2 级标题 | 3 级标题",
                          "document#4 | structure.heading_continuity | 4 级标题 | 5 级标题"));
  EXPECT_THAT(continuity({2, 3, 1, 2}), IsEmpty());
  EXPECT_THAT(continuity({3, 1, 2}), IsEmpty());  // any first level, any step up
}

// Former fault: an empty paragraph with a heading style is no heading a reader sees, yet it was
// judged as one.
TEST(HeadingContinuity, EmptyHeadingParagraphsAreNoHeadings) {
  const std::string body = heading(1, "第一章") + heading(3, " ") + heading(2, "1.1") +
                           "<w:p><w:pPr><w:pStyle w:val=\"Heading4\"/></w:pPr></w:p>";
  EXPECT_THAT(check_body(body, check_heading_continuity, "structure: {heading_continuity: true}\n"),
              IsEmpty());
}

TEST(HeadingContinuity, Message) {
  DocxBuilder doc;
  doc.body(headings_at({1, 4}) + "<w:sectPr/>").styles(heading_styles());
  const auto found =
      run_sub_check(doc, "structure: {heading_continuity: true}\n", check_heading_continuity);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].message, "标题从 1 级直接跳到 4 级，中间缺了一级，自动生成的目录会错行。");
  EXPECT_EQ(found[0].severity, Severity::Minor);
}

std::vector<Finding> phrases(const std::string& body, std::string_view list) {
  DocxBuilder doc;
  doc.body(body + "<w:sectPr/>");
  return run_sub_check(doc, "structure: {required_phrases: " + std::string(list) + "}\n",
                       check_required_phrases);
}

TEST(RequiredPhrases, WhiteSpaceAndQuotingMarksIgnoredOnBothSides) {
  const std::string body = para("本工程包括危大工程清单 及安全管理") +
                           para("措施表，详见“附件”。") + table_of(para("表内的 质量 承诺"));
  EXPECT_TRUE(phrases(body, R"([" 《危大工程清单及安全管理措施表》 ", "\"附件\"", "质量承诺", ""])")
                  .empty());
  const auto missing = phrases(body, "[施工组织设计, 危大工程清单]");
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(flat(missing[0], kContentFindingText),
            "document#0 | structure.required_phrase | "
            "包含「施工组织设计」 | 全文未找到");
  EXPECT_EQ(missing[0].message, "招标文件要求技术标必须包含「施工组织设计」，文中未找到，请补充。");
  EXPECT_EQ(missing[0].location.location, "必含内容缺失");
  EXPECT_EQ(missing[0].severity, Severity::Major);
}

TEST(RequiredPhrases, PhraseAsWrittenInTheMessageAndCaseSensitive) {
  const auto missing = phrases(para("bim 应用"), R"(["《BIM 应用》"])");
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].expected, "包含「《BIM 应用》」");
}

TEST(RequiredPhrases, HeadersDoNotCount) {
  DocxBuilder doc;
  doc.body(para("正文") + "<w:sectPr/>");
  doc.header(testdocx::wrap_w("w:hdr", para("施工方案")));
  EXPECT_EQ(
      run_sub_check(doc, "structure: {required_phrases: [施工方案]}\n", check_required_phrases)
          .size(),
      1u);
}

std::vector<std::string> chapters(const std::string& body) {
  return check_body(body, check_chapter_new_page, "structure: {chapter_new_page: true}\n");
}

const std::string kPageBreakBefore = R"(<w:pStyle w:val="Heading1"/><w:pageBreakBefore/>)";

TEST(ChapterNewPage, DecidedByThePageModel) {
  // Two chapters on one page: one finding, at the second.
  EXPECT_THAT(chapters(heading(1, "第一章") + para("甲") + heading(1, "第二章") + para("乙")),
              ElementsAre("document#2 | structure.chapter_new_page | 另起一页 | 与上一章接排"));
  // Page break before on the heading; a break-only paragraph before it; a page break ending the
  // text before it; a new-page section break before it.
  EXPECT_THAT(chapters(heading(1, "一") + para("甲") + para("二", kPageBreakBefore)), IsEmpty());
  EXPECT_THAT(chapters(heading(1, "一") + para("甲") + kBreakOnly + heading(1, "二")), IsEmpty());
  EXPECT_THAT(
      chapters(heading(1, "一") + R"(<w:p><w:r><w:t>甲</w:t><w:br w:type="page"/></w:r></w:p>)" +
               heading(1, "二")),
      IsEmpty());
  EXPECT_THAT(chapters(heading(1, "一") + para("甲", "<w:sectPr/>") + heading(1, "二")), IsEmpty());
  // A section's own type says how it begins: the section that 乙 closes starts continuous, so the
  // break after 甲 starts no page; the break after 乙 goes into the final section, which does.
  EXPECT_THAT(chapters(heading(1, "一") + para("甲", "<w:sectPr/>") + heading(1, "二") +
                       para("乙", R"(<w:sectPr><w:type w:val="continuous"/></w:sectPr>)") +
                       heading(1, "三")),
              ElementsAre("document#2 | structure.chapter_new_page | 另起一页 | 与上一章接排"));
  // Level-2 headings are no chapters.
  EXPECT_THAT(chapters(heading(1, "一") + heading(2, "1.1") + heading(2, "1.2")), IsEmpty());
  // Former fault: empty paragraphs with the level-1 style were chapters on the same page.
  EXPECT_THAT(chapters(heading(1, "") + heading(1, "一") + para("甲") + heading(1, "\u3000") +
                       kBreakOnly + heading(1, "二")),
              IsEmpty());
}

TEST(ChapterNewPage, Message) {
  DocxBuilder doc;
  doc.body(heading(1, "一") + heading(1, "二") + "<w:sectPr/>").styles(heading_styles());
  const auto found =
      run_sub_check(doc, "structure: {chapter_new_page: true}\n", check_chapter_new_page);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].message,
            "招标文件要求每章另起一页。请在上一章末尾插入分页"
            "符，或给本章标题设置「段前分页」。");
  EXPECT_EQ(found[0].severity, Severity::Major);
}

constexpr std::string_view kDottedRightTab =
    R"(<w:tabs><w:tab w:val="right" w:leader="dot" w:pos="8296"/></w:tabs>)";

std::vector<std::string> attachments(const std::string& body,
                                     std::string_view prefixes = "[附表, 附件]") {
  return check_body(body, check_attachment_new_page,
                    "structure: {attachment_new_page: " + std::string(prefixes) + "}\n");
}

TEST(AttachmentNewPage, HeadingsListsAndBreaks) {
  const std::string judged = "document#1 | structure.attachment_new_page | 另起一页 | 与上文同页";
  EXPECT_THAT(attachments(para("正文") + para("附件1 投标函") + para("致招标人")),
              ElementsAre(judged));
  // A list of attachments is no heading.
  EXPECT_THAT(
      attachments(para("正文") + para("附件1 投标函") + para("附件2 报价单") + para("附表3 人员")),
      IsEmpty());
  // A table between two such lines breaks the list; it is content, and begins a page itself.
  EXPECT_THAT(attachments(para("正文") + para("附件1 投标函") + table_of(para("格")) +
                          para("附件2 报价单") + para("致")),
              ElementsAre(judged,
                          "document#3 | structure.attachment_new_page "
                          "| 另起一页 | 与上文同页"));
  // Empty paragraphs between list lines do not break the list.
  EXPECT_THAT(attachments(para("正文") + para("附件1") + para("") + para("附件2")), IsEmpty());
  // Already on a new page.
  EXPECT_THAT(attachments(para("正文") + kBreakOnly + para("附件1 投标函") + para("致")),
              IsEmpty());
  EXPECT_THAT(attachments(para("正文") + para("附件1", "<w:pageBreakBefore/>") + para("致")),
              IsEmpty());
  // The first block of the body is never judged.
  EXPECT_THAT(attachments(para("附件1 投标函") + para("致")), IsEmpty());
  // Longer than 40 characters after stripping: a sentence, not a heading.
  EXPECT_THAT(attachments(para("正文") + para("附件" + std::string(39, 'x')) + para("致")),
              IsEmpty());
  EXPECT_THAT(attachments(para("正文") + para("  附件" + std::string(38, 'x') + "  ") + para("致")),
              ElementsAre(judged));
  // Prefixes compared as written, in any order of the list.
  EXPECT_THAT(attachments(para("正文") + para("附图1") + para("致"), "[附图]"),
              ElementsAre(judged));
}

// A line of a typed table of contents: its text, a tab, and its page number.
std::string contents_line(std::string_view text, std::string_view page,
                          std::string_view ppr = kDottedRightTab) {
  return "<w:p><w:pPr>" + std::string(ppr) + "</w:pPr>" + "<w:r><w:t>" + std::string(text) +
         "</w:t></w:r><w:r><w:tab/><w:t>" + std::string(page) + "</w:t></w:r></w:p>";
}

// Former fault: the last line of a typed table of contents, set off from the others by an empty
// paragraph, was judged an attachment heading that does not begin a page.
TEST(AttachmentNewPage, TypedContentsLinesAreNoHeadings) {
  const std::string judged = "document#4 | structure.attachment_new_page | 另起一页 | 与上文同页";
  const std::string list = para("目录") + contents_line("第一章 概述", "1") +
                           contents_line("第二章 施工方案", "5") + para("");
  const std::string after = para("第一章 概述");
  struct Case {
    const char* name;
    std::string line;
    std::string styles;  // empty: the heading styles
    bool judged;
  };
  const std::string toc_style = testdocx::styles_xml(
      R"(<w:style w:type="paragraph" w:styleId="TOC1"><w:name w:val="toc 1"/><w:pPr><w:tabs>)"
      R"(<w:tab w:val="right" w:leader="dot" w:pos="8296"/></w:tabs></w:pPr></w:style>)");
  const std::vector<Case> cases = {
      {"a dotted right tab stop of its own", contents_line("Annex", "67"), "", false},
      {"the tab stop of its style", contents_line("Annex", "67", R"(<w:pStyle w:val="TOC1"/>)"),
       toc_style, false},
      {"a page number after typed dots", para("Annex 投标函……………67"), "", false},
      {"a tab stop without a leader",
       contents_line("Annex", "67",
                     R"(<w:tabs><w:tab w:val="right" w:leader="none" w:pos="8296"/></w:tabs>)"),
       "", true},
      {"the style's leader tab stop cleared",
       contents_line(
           "Annex", "67",
           R"(<w:pStyle w:val="TOC1"/><w:tabs><w:tab w:val="clear" w:pos="8296"/></w:tabs>)"),
       toc_style, true},
      {"no page number after the tab", contents_line("Annex", "投标函"), "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocxBuilder doc;
    doc.body(list + c.line + after + "<w:sectPr/>");
    doc.styles(c.styles.empty() ? heading_styles() : c.styles);
    const std::vector<std::string> found =
        flat_all(run_sub_check(doc, "structure: {attachment_new_page: [附件, Annex]}\n",
                               check_attachment_new_page),
                 kContentFindingText);
    if (c.judged) {
      EXPECT_THAT(found, ElementsAre(judged));
    } else {
      EXPECT_THAT(found, IsEmpty());
    }
  }
}

TEST(AttachmentNewPage, Message) {
  DocxBuilder doc;
  doc.body(para("正文") + para("附表一 清单") + "<w:sectPr/>");
  const auto found =
      run_sub_check(doc, "structure: {attachment_new_page: [附表]}\n", check_attachment_new_page);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].message,
            "招标文件要求附件表格另起一页编制，请在该标题前插"
            "入分页符或设置「段前分页」。");
  EXPECT_EQ(found[0].severity, Severity::Major);
}

}  // namespace
}  // namespace velqor::structure_test
