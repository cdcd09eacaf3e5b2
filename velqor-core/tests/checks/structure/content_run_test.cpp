// The content sub-checks inside the structure group: their order and gates in a whole check run,
// and every structure rule switched on over the real-world corpus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "check_run.h"
#include "checks/common/scoping.h"
#include "checks/groups.h"
#include "content_fixture.h"
#include "files.h"
#include "loader/package.h"
#include "loader/parts.h"

namespace velqor::structure_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Switches on each content sub-check that every_fault() is built to trip, one field per check. The
// required phrase never appears in that body, so required_phrase fires by absence.
constexpr const char* kContentRules = R"(
structure:
  heading_continuity: true
  required_phrases: [施工组织设计]
  chapter_new_page: true
  attachment_new_page: [附件]
  forbid_blank_pages: true
  forbid_tables: true
  forbid_figures: true
  manual_numbering: true
  duplicate_paragraphs: true
)";

// Runs the whole check and returns the rule ids of its structure findings, sorted, so callers
// compare a set and not an order. A failed run gives an empty list, and the loop in
// NothingWithoutTheirFields passes on an empty list, so the EXPECT here is what catches a failing
// run.
std::vector<std::string> structure_ids(const DocxBuilder& doc, std::string_view rules) {
  auto run = testdocx::run_check(doc, rules);
  EXPECT_TRUE(run.ok()) << (run.ok() ? "" : run.error());
  if (!run.ok()) return {};
  std::vector<std::string> ids;
  // The summary's findings are sorted for the report; the check order is what the group made, so
  // compare the set of ids here and the order through the group function below.
  for (const Finding& f : testdocx::findings_of(run->summary.findings, "structure")) {
    ids.push_back(f.rule_id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// One document with a piece laid out for each content rule: a level-1 heading followed by a
// level-3 one, two identical 60-character paragraphs, a second chapter heading with no break
// before it, an attachment title, a table, an inline picture, a numbered paragraph whose text also
// starts with a typed number, and a last paragraph holding only a page break.
DocxBuilder every_fault() {
  const std::string long_text(60, 'x');
  // Numbering instance 1 points at abstract numbering 0, whose level 0 is decimal with text "%1.".
  // The numbered paragraph below uses this instance.
  const std::string numbering =
      R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)";
  DocxBuilder doc;
  doc.body(
      heading(1, "第一章") + heading(3, "跳级") + para(long_text) + para(long_text) +
      heading(1, "第二章") + para("正文") + para("附件1 投标函") + para("致") +
      table_of(para("表")) +
      R"(<w:p><w:r><w:drawing><wp:inline><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:blipFill><a:blip r:embed="rId9"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>)" +
      para("1.1 概况", R"(<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>)") +
      para("末") + kBreakOnly + "<w:sectPr/>");
  // Without the heading styles, heading() paragraphs carry no level and heading_continuity would
  // see no headings.
  doc.styles(heading_styles());
  doc.numbering(testdocx::wrap_w("w:numbering", numbering));
  return doc;
}

// Calls check_structure directly instead of going through the run, because the run's summary sorts
// its findings. Here the ids stay in the order the group appended them.
TEST(ContentInTheGroup, EveryRuleInTheGroupsOrder) {
  const DocxBuilder doc = every_fault();
  testdocx::OpenedDocx opened = testdocx::open_built(doc);
  ASSERT_TRUE(opened.parts);
  // Every header and footer policy is set to ignore, so only the nine content ids can appear.
  // ElementsAre then proves that each appears exactly once and that they come in the group's
  // order.
  RuleFileResult rules = rule_set_from_yaml(std::string(kContentRules) +
                                            "headerfooter: {header: ignore, footer: ignore, "
                                            "page_number: ignore, toc: ignore}\n");
  ASSERT_TRUE(rules.ok()) << fmt_rule_file_error(rules.error());
  auto context = build_check_context(*opened.parts, *rules);
  ASSERT_TRUE(context.ok());
  FindingsResult findings = check_structure(*context);
  ASSERT_TRUE(findings.ok()) << fmt_run_error(findings.error());
  std::vector<std::string> ids;
  for (const Finding& f : *findings) ids.push_back(f.rule_id);
  EXPECT_THAT(ids, ElementsAre("structure.heading_continuity", "structure.required_phrase",
                               "structure.chapter_new_page", "structure.attachment_new_page",
                               "structure.blank_page", "structure.table_forbidden",
                               "structure.figure_forbidden", "structure.manual_numbering",
                               "structure.duplicate_paragraph"));
}

TEST(ContentInTheGroup, NothingWithoutTheirFields) {
  // The same faults under a structure section that asks for nothing of these checks.
  const std::vector<std::string> ids = structure_ids(every_fault(), "structure: {}\n");
  // Only the ids that did appear are checked. Other structure findings may still show up and pass.
  for (const std::string& id : ids) {
    EXPECT_THAT(
        id, ::testing::Not(::testing::AnyOf(
                "structure.heading_continuity", "structure.required_phrase",
                "structure.chapter_new_page", "structure.attachment_new_page",
                "structure.blank_page", "structure.table_forbidden", "structure.figure_forbidden",
                "structure.manual_numbering", "structure.duplicate_paragraph")));
  }
}

// Every structure rule on, twice: structured and plain numbering levels, require and forbid
// policies. A document either gets its findings or the group's error message; nothing crashes.
TEST(ContentInTheGroup, EveryStructureRuleOverTheCorpus) {
  // The corpus is optional. Without it the test is skipped rather than failed.
  const auto corpus = testdocx::corpus_docx_files();
  if (!corpus) GTEST_SKIP() << "no corpus";
  const std::vector<std::filesystem::path>& files = *corpus;
  // Adds page limits and lists required_phrases and attachment_new_page a second time on top of
  // kContentRules. The ASSERT on rule loading below requires this text to load.
  const std::string every = std::string(kContentRules) + R"(  pages: {max: 30, min: 2}
  required_phrases: [施工组织设计, "《危大工程清单》"]
  attachment_new_page: [附表, 附件]
)";
  // The first text requires headers, footers, page numbers, a TOC and a blank cover, with a
  // structured numbering level whose separators are listed. The second forbids all of these, with
  // plain level strings.
  const std::vector<std::string> rule_texts = {
      "headerfooter: {header: require, footer: page_number_only, page_number: require, "
      "page_number_must_be_field: true, toc: require, toc_must_be_field: true}\n"
      "cover: {must_be_blank: true, required_keywords: [技术标]}\n" +
          every + "  numbering_levels: [\"一、\", {format: \"1.1\", separators: [none, space]}]\n",
      "headerfooter: {header: forbid, footer: forbid, page_number: forbid, toc: forbid}\n"
      "cover: {forbid: true}\n" +
          every + "  numbering_levels: [\"一、\", \"1.1\", \"1.1.1\"]\n",
  };
  std::vector<RuleSet> rule_sets;
  for (const std::string& text : rule_texts) {
    RuleFileResult rules = rule_set_from_yaml(text);
    ASSERT_TRUE(rules.ok()) << fmt_rule_file_error(rules.error());
    rule_sets.push_back(std::move(*rules));
  }
  // Counts document × rule-set pairs whose group run succeeded. Files that fail to open or to
  // split into parts, and contexts that fail to build, are skipped without being counted.
  std::size_t checked = 0;
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    Result<DocxPackage> package = open_docx_package(file.string());
    if (!package.ok()) continue;
    Result<DocumentParts> parts = collect_standard_parts(*package);
    if (!parts.ok()) continue;
    for (const RuleSet& rules : rule_sets) {
      auto context = build_check_context(*parts, rules);
      if (!context.ok()) continue;
      FindingsResult findings = check_structure(*context);
      // A failing group run passes as long as its formatted error is not empty.
      if (!findings.ok()) {
        EXPECT_FALSE(fmt_run_error(findings.error()).empty());
        continue;
      }
      ++checked;
      // The ASSERT ends the test at the first finding that does not belong to the structure group.
      for (const Finding& f : *findings) ASSERT_TRUE(f.rule_id.starts_with("structure."));
    }
  }
  // At least one pair must have run, or the corpus gave nothing usable.
  EXPECT_GT(checked, 0u);
  // The denominator counts all pairs, including those whose file or context was skipped.
  std::printf("structure group ran on %zu of %zu documents x rule sets\n", checked,
              files.size() * rule_sets.size());
}

}  // namespace
}  // namespace velqor::structure_test
