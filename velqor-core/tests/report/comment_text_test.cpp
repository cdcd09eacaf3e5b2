// Comment texts: display labels, finding texts, comment tags and the overview comment.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "report/comment_text.h"
#include "report_test_util.h"

namespace velqor {
namespace {

using reporttest::count_of;
using reporttest::make_finding;

// Matching is case-sensitive, and trailing digits are accepted only after the known story names.
// For example, "header12" and "footnotes3" map to their labels, while "headerA", "footnote2s" and
// "Document" come back unchanged.
TEST(StoryDisplayLabel, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"document", "正文"},     {"docProps", "文档属性"}, {"comments", "批注"},
      {"settings", "文档设置"}, {"header", "页眉"},       {"header12", "页眉"},
      {"headerA", "headerA"},   {"footer3", "页脚"},      {"footnotes", "脚注"},
      {"footnote2", "脚注"},    {"footnotes3", "脚注"},   {"footnote2s", "footnote2s"},
      {"endnote", "尾注"},      {"endnotes", "尾注"},     {"Document", "Document"},
      {"styles", "styles"},
  };
  // The streamed label shows which table row failed.
  for (const auto& [label, shown] : cases) EXPECT_EQ(story_display_label(label), shown) << label;
}

// The "应为 …，实为 …。" clause appears only when both expected and actual values are non-empty. If
// either one is empty, only the severity tag and the message remain.
TEST(FindingCommentText, ValuesOnlyWhenBothPresent) {
  EXPECT_EQ(finding_comment_text(
                make_finding("document", 0, "r", "字号不符", Severity::Major, "小四", "五号")),
            "[严重] 应为 小四，实为 五号。字号不符");
  EXPECT_EQ(
      finding_comment_text(make_finding("document", 0, "r", "m", Severity::Blocking, "", "五号")),
      "[废标风险] m");
  EXPECT_EQ(
      finding_comment_text(make_finding("document", 0, "r", "m", Severity::Review, "小四", "")),
      "[需人工复核] m");
}

// Only the paragraph flagged first gets the annotationRef run. The given prefix replaces "w" on
// every element, and the text is XML-escaped ("a<b" becomes "a&lt;b").
TEST(CommentParagraphXml, AnnotationReferenceOnlyOnFirst) {
  EXPECT_EQ(
      comment_paragraph_xml("w", "a<b", true),
      R"(<w:p><w:r><w:annotationRef/></w:r><w:r><w:t xml:space="preserve">a&lt;b</w:t></w:r></w:p>)");
  EXPECT_EQ(
      comment_paragraph_xml("velqorw", "x", false),
      R"(<velqorw:p><velqorw:r><velqorw:t xml:space="preserve">x</velqorw:t></velqorw:r></velqorw:p>)");
}

// Author and initials are escaped for use inside attributes, quotes included. The given date is
// copied verbatim, and a negative id passes through unchanged.
TEST(CommentHead, EscapesAuthorAndUsesFixedDate) {
  AnnotateSource source;
  source.author = "A&B \"x\"";
  source.initials = "<i>";
  source.date = "2024-05-06T07:08:09Z";
  EXPECT_EQ(
      comment_head("w", -12, source),
      R"(<w:comment w:id="-12" w:author="A&amp;B &quot;x&quot;" w:initials="&lt;i&gt;" w:date="2024-05-06T07:08:09Z">)");
}

// A default source has no date, so the head stamps the current UTC time to whole seconds with a
// trailing Z. The regex is anchored at the closing ">".
TEST(CommentHead, CurrentUtcDateWhenNoneGiven) {
  AnnotateSource source;
  const std::string head = comment_head("w", 0, source);
  EXPECT_TRUE(std::regex_search(head, std::regex(R"(w:date="20\d\d-\d\d-\d\dT\d\d:\d\d:\d\dZ">$)")))
      << head;
}

class OverviewCommentTest : public ::testing::Test {
 protected:
  // Judging by the expected head in CappedGroupsOnly, the fields here are date first, then author
  // "审" and initials "S".
  AnnotateSource source_{"2024-01-01T00:00:00Z", "in.docx", "审", "S"};
  std::vector<Finding> findings_;

  // The pointer list refers into the caller's vector, which outlives the call. The comment id is
  // fixed at 7 and the prefix at "w".
  std::string overview(const OverviewContext& context, const std::vector<Finding>& unanchorable,
                       std::size_t anchored) {
    std::vector<const Finding*> list;
    for (const Finding& f : unanchorable) list.push_back(&f);
    return overview_comment(source_, "w", 7, context, list, anchored);
  }
};

// Running 30 and then 31 findings shows that at most 30 are listed, and the "另有 1 处" line appears
// only for the overflow case. The counts in the summary come from context.total and the anchored
// argument, not from the list size.
TEST_F(OverviewCommentTest, ListsThirtyAndCountsTheRest) {
  OverviewContext context;
  context.total = 40;
  for (std::size_t n : {30u, 31u}) {
    std::vector<Finding> outside;
    for (std::size_t i = 0; i < n; ++i)
      outside.push_back(make_finding("docProps", 0, "identity.props", "属性含作者"));
    const std::string xml = overview(context, outside, 9);
    EXPECT_EQ(count_of(xml, "[文档属性] [严重] 属性含作者"), 30u);
    EXPECT_EQ(count_of(xml, "另有 1 处，请查看 Excel 问题清单。"), n == 31 ? 1u : 0u);
    EXPECT_THAT(xml, ::testing::HasSubstr(
                         "检查总览：本文共查出 40 处问题，其中 9 处已在所在段落逐条批注。"));
    EXPECT_EQ(count_of(xml, "<w:annotationRef/>"), 1u);
    EXPECT_THAT(xml, ::testing::StartsWith(R"(<w:comment w:id="7" )"));
    EXPECT_THAT(xml, ::testing::EndsWith("</w:comment>"));
  }
}

// When only docProps and settings findings are present, the heading calls them file-property
// issues. Adding a header finding switches to the wording about positions outside the body text.
TEST_F(OverviewCommentTest, HeadingDependsOnWhereTheFindingsAre) {
  OverviewContext context;
  std::vector<Finding> outside = {make_finding("docProps", 0, "a", "m"),
                                  make_finding("settings", 0, "b", "n")};
  EXPECT_THAT(overview(context, outside, 0),
              ::testing::HasSubstr("以下 2 处问题在文件属性里，没法直接加批注，统一列在这里："));
  outside.push_back(make_finding("header1", 3, "c", "o"));
  const std::string xml = overview(context, outside, 0);
  EXPECT_THAT(xml, ::testing::HasSubstr(
                       "以下 3 处问题不在正文，Word "
                       "不允许在页眉页脚等位置加批注，因此统一列在这里，请对照各自位置修改："));
  EXPECT_THAT(xml, ::testing::HasSubstr("[页眉] [严重] o"));
}

// The known group's message is taken from its example index 0 in the sorted findings. The stray
// group's index 5 finds no finding, so its line has an empty message. Each line's annotated count
// equals anchor_limit.
TEST_F(OverviewCommentTest, CappedGroupsOnly) {
  std::vector<Finding> sorted = {make_finding("document", 0, "font.size.body", "字号不符")};
  RuleGroup known{"font.size.body", {0}, 20, 19};
  RuleGroup stray{"page.size", {5}, 4, 3};  // example index past the sorted findings
  OverviewContext context;
  context.capped_groups = {&known, &stray};
  const std::vector<std::size_t> order = {0};
  context.sorted = SortedFindings(sorted, order);
  context.total = 24;
  context.anchor_limit = 1;
  const std::string xml = overview(context, {}, 2);
  const std::string expected =
      R"(<w:comment w:id="7" w:author="审" w:initials="S" w:date="2024-01-01T00:00:00Z">)" +
      comment_paragraph_xml("w", "检查总览：本文共查出 24 处问题，其中 2 处已在所在段落逐条批注。",
                            true) +
      comment_paragraph_xml(
          "w",
          "以下几类问题较多，每类只批注了前 1 处，其余请看 Excel 问题清单（按「规则」列筛选）：",
          false) +
      comment_paragraph_xml("w", "[font.size.body] 字号不符（共 20 处，已批注 1 处）", false) +
      comment_paragraph_xml("w", "[page.size] （共 4 处，已批注 1 处）", false) + "</w:comment>";
  // The exact match fixes the order: summary paragraph, capped-group heading, one line per group
  // in capped_groups order, then the closing tag. With no unanchorable findings, no location
  // heading is written.
  EXPECT_EQ(xml, expected);
}

}  // namespace
}  // namespace velqor
