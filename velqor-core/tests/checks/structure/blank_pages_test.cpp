// Blank pages made by the document's own page and section breaks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "checks/structure/content.h"
#include "content_fixture.h"
#include "loader/parts.h"
#include "object_text.h"

namespace velqor::structure_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// In each fixture, the order of w:t and w:br inside the one run decides whether the page break
// closes the text, opens it or splits it.
const std::string kTextThenBreak = R"(<w:p><w:r><w:t>ab</w:t><w:br w:type="page"/></w:r></w:p>)";
const std::string kBreakThenText = R"(<w:p><w:r><w:br w:type="page"/><w:t>ab</w:t></w:r></w:p>)";
const std::string kBreakInside =
    R"(<w:p><w:r><w:t>ab</w:t><w:br w:type="page"/><w:t>cd</w:t></w:r></w:p>)";
// A sectPr with no w:type counts as a page break at the section end, while a continuous one does
// not, as the cases below check.
const std::string kNextPageSection = "<w:sectPr/>";
const std::string kContinuousSection = R"(<w:sectPr><w:type w:val="continuous"/></w:sectPr>)";

// Flattens one expected finding. For example, blank("文末分页后没有内容", 0) gives "document#0 |
// structure.blank_page | 无空白页 | 文末分页后没有内容".
std::string blank(std::string_view actual, int paragraph) {
  return "document#" + std::to_string(paragraph) + " | structure.blank_page | 无空白页 | " +
         std::string(actual);
}

// Runs check_blank_pages alone, with the rule switched on, over a body built from the given
// paragraphs.
std::vector<std::string> blanks(const std::string& body) {
  return check_body(body, check_blank_pages, "structure: {forbid_blank_pages: true}\n");
}

TEST(BlankPages, StartBetweenAndEnd) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> expected;
  };
  // The paragraph index counts from 0 and names the paragraph holding the second break. For 甲,
  // break, break, 乙 the breaks are paragraphs 1 and 2, so the finding is at 2. At the document's
  // start or end, it is the break paragraph next to the empty stretch: for "", break, 甲, break, ""
  // the findings are at 1 and 3.
  const std::vector<Case> cases = {
      {"text then a break, nothing after", kTextThenBreak, {blank("文末分页后没有内容", 0)}},
      {"a break before the first text", kBreakThenText, {blank("文首分页前没有内容", 0)}},
      {"two break-only paragraphs between texts",
       para("甲") + kBreakOnly + kBreakOnly + para("乙"),
       {blank("连续两次分页之间没有内容", 2)}},
      {"a table between two breaks is content",
       para("甲") + kBreakOnly + table_of(para("格")) + kBreakOnly + para("乙"),
       {}},
      {"a new-page section end, then a break-only paragraph",
       para("ab", kNextPageSection) + kBreakOnly + para("乙"),
       {blank("连续两次分页之间没有内容", 1)}},
      {"a continuous section is no break", para("ab", kContinuousSection) + para("乙"), {}},
      {"an empty paragraph ending a new-page section at the start",
       para("", kNextPageSection) + para("乙"),
       {blank("文首分页前没有内容", 0)}},
      {"page break before is no event",
       para("甲") + kBreakOnly + para("乙", "<w:pageBreakBefore/>"),
       {}},
      {"two breaks in one paragraph are one event",
       para("甲") + R"(<w:p><w:r><w:br w:type="page"/><w:br w:type="page"/></w:r></w:p>)" +
           para("乙"),
       {}},
      {"a break between two texts of one paragraph", kBreakInside, {}},
      {"no breaks at all", para("甲") + para("乙"), {}},
      {"a break type with a capital letter is no page break",
       para("甲") + R"(<w:p><w:r><w:br w:type="Page"/></w:r></w:p>)",
       {}},
      {"a break inside deleted text is ignored",
       para("甲") + R"(<w:p><w:del><w:r><w:br w:type="page"/></w:r></w:del></w:p>)",
       {}},
      // Former fault: a formula's text is no w:t, and its paragraph held nothing.
      {"a formula between two breaks is content",
       para("甲") + kBreakOnly + "<w:p>" + testdocx::office_math() + "</w:p>" + kBreakOnly +
           para("乙"),
       {}},
      {"white space only is no content",
       para("甲") + kBreakOnly + para(" 　 ") + kBreakOnly + para("乙"),
       {blank("连续两次分页之间没有内容", 3)}},
      {"empty paragraphs at both ends",
       para("") + kBreakOnly + para("甲") + kBreakOnly + para(""),
       {blank("文首分页前没有内容", 1), blank("文末分页后没有内容", 3)}},
  };
  // The case name is streamed so that a failing comparison shows which body produced it.
  for (const Case& c : cases) {
    EXPECT_EQ(blanks(c.body), c.expected) << c.name;
  }
}

// A body whose text ends with a page break gives exactly one finding. Its location names the
// paragraph only, so no run index is set.
TEST(BlankPages, MessageAndSeverity) {
  DocxBuilder doc;
  doc.body(kTextThenBreak + "<w:sectPr/>");
  const auto found =
      run_sub_check(doc, "structure: {forbid_blank_pages: true}\n", check_blank_pages);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].message, "这里会产生一张空白页，请删掉多余的分页符或分节符。");
  EXPECT_EQ(found[0].severity, Severity::Major);
  EXPECT_FALSE(found[0].location.run_index.has_value());
}

// The document element has no w:body. The check must fail with the same error that document_body
// returns for these parts, rather than report no blank pages.
TEST(BlankPages, MissingBodyIsAnError) {
  DocxBuilder doc;
  doc.document(testdocx::wrap_w("w:document", ""));
  testdocx::OpenedDocx opened = testdocx::open_built(doc);
  ASSERT_TRUE(opened.parts);
  RuleFileResult rules = rule_set_from_yaml("structure: {forbid_blank_pages: true}\n");
  ASSERT_TRUE(rules.ok());
  // Building the context succeeds even without a body, so the failure asserted below comes from
  // check_blank_pages itself.
  auto context = build_check_context(*opened.parts, *rules);
  ASSERT_TRUE(context.ok());
  std::vector<Finding> findings;
  const Status status = check_blank_pages(*context, findings);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), document_body(*opened.parts).error());
}

}  // namespace
}  // namespace velqor::structure_test
