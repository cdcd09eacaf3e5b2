/*
 * Tests the severity_overrides section, which turns a mapping from rule keys to one of four
 * severity names into a vector of pairs that keeps file order. Nothing checks whether a key names
 * a real rule. Error cases go through the shared helpers, which load the YAML and compare either
 * rendered location lines or structured ValidationError values with their kinds. The last test
 * checks that errors from all sections come out in one fixed section order, whatever order the
 * sections have in the file.
 */
#include "ruleset/pydantic/sections.h"
#include "sections_test_support.h"

namespace velqor::section_tests {
namespace {

// Suffix shared by every bad-severity message; each expected line puts the location and the
// full-width colon in front of it.
const std::string kSeverities = "应为 blocking / major / minor / review 之一";

TEST(SeverityOverrides, PairsInFileOrder) {
  EXPECT_TRUE(valid_rules("{}").severity_overrides.empty());
  EXPECT_TRUE(valid_rules("severity_overrides: {}").severity_overrides.empty());
  // Keys are never matched against known rules, so nonexistent.rule and even an empty key are
  // kept, and the pairs stay in file order rather than being sorted.
  EXPECT_EQ(valid_rules("severity_overrides: {identity.blacklist: blocking, page: major, "
                        "punctuation: minor, nonexistent.rule: review, '': major}")
                .severity_overrides,
            (std::vector<SeverityOverride>{{"identity.blacklist", "blocking"},
                                           {"page", "major"},
                                           {"punctuation", "minor"},
                                           {"nonexistent.rule", "review"},
                                           {"", "major"}}));
}

TEST(SeverityOverrides, Errors) {
  // Severity names are case sensitive, so Major fails while minor passes. Non-string keys are
  // written into the location with their YAML type, as Int(5), None and Bool(true). For {true: 7}
  // only the key error is listed, so the bad value 7 is not reported.
  expect_error_cases({
      {"severity_overrides: null", {"severity_overrides：应为映射"}},
      {"severity_overrides: [page]", {"severity_overrides：应为映射"}},
      {"severity_overrides: {page: Major, table: minor}",
       {"severity_overrides.page：" + kSeverities}},
      {"severity_overrides: {page: null}", {"severity_overrides.page：" + kSeverities}},
      {"severity_overrides: {page: 2}", {"severity_overrides.page：" + kSeverities}},
      // A dotted key is one segment and shows unchanged inside the location.
      {"severity_overrides: {identity.blacklist: fatal}",
       {"severity_overrides.identity.blacklist：" + kSeverities}},
      {"severity_overrides: {5: major}", {"severity_overrides.Int(5)：应为字符串"}},
      {"severity_overrides: {null: major}", {"severity_overrides.None：应为字符串"}},
      {"severity_overrides: {true: 7}", {"severity_overrides.Bool(true)：应为字符串"}},
  });
}

TEST(SeverityOverrides, KindsAndTheEntriesThatStillPass) {
  // Both bad entries are reported in file order, each with its kind: the non-string key as NotText
  // and the unknown severity as NotAChoice.
  const std::vector<ValidationError> errors =
      refused("severity_overrides: {1: major, page: Major, table: minor}\n");
  EXPECT_EQ(errors, (std::vector<ValidationError>{
                        {{"severity_overrides", "Int(1)"}, "应为字符串", K::NotText},
                        {{"severity_overrides", "page"}, kSeverities, K::NotAChoice}}));
  EXPECT_EQ(refused("severity_overrides: []"),
            (std::vector<ValidationError>{{{"severity_overrides"}, "应为映射", K::NotMapping}}));

  // Entries that pass are kept even when others fail.
  ValidationContext ctx;
  // Calls the section validator directly with its own context, so the test sees both the returned
  // vector and the errors recorded beside it.
  YamlResult value = load_single_document("{page: Major, table: minor}");
  ASSERT_TRUE(value.ok());
  // The failing page entry is dropped and only table survives, while exactly one error lands in
  // ctx.
  EXPECT_EQ(validate_severity_overrides_section(value.value(), ctx),
            (std::vector<SeverityOverride>{{"table", "minor"}}));
  EXPECT_EQ(ctx.error_count(), 1u);
}

// Errors of all sections come in the fixed order of the sections, not the file's.
TEST(SectionOrder, ErrorsFollowTheSectionOrder) {
  // The sections are written roughly in reverse of the expected order. The lines must run from
  // page through severity_overrides, and page.size: 1 fails because a number is not a string.
  EXPECT_EQ(error_lines("severity_overrides: {page: x}\n"
                        "table: {alignment: x}\n"
                        "punctuation: {chinese_only: x}\n"
                        "layout: {figures_at_end: x}\n"
                        "sealing: {forbid_seal: x}\n"
                        "cover: {forbid: x}\n"
                        "headerfooter: {toc: x}\n"
                        "structure: {forbid_tables: x}\n"
                        "identity: {check_revisions: x}\n"
                        "page: {size: 1}\n"),
            (Lines{"page.size：应为字符串", "identity.check_revisions：应为 true 或 false",
                   "structure.forbid_tables：应为 true 或 false",
                   "headerfooter.toc：应为 forbid / require / ignore 之一",
                   "cover.forbid：应为 true 或 false", "sealing.forbid_seal：应为 true 或 false",
                   "layout.figures_at_end：应为 true 或 false",
                   "punctuation.chinese_only：应为 true 或 false",
                   "table.alignment：应为 left / center / right 之一",
                   "severity_overrides.page：" + kSeverities}));
}

}  // namespace
}  // namespace velqor::section_tests
