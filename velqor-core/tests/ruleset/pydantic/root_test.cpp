/*
 * Tests validation of a whole rule file loaded from YAML. rule_set_from_value gives either a
 * RuleSet or the list of errors. validate_rule_set returns a RuleSet even when it has recorded
 * errors in the context, skipping only the entries that failed. validation_probe renders errors as
 * "location：message" lines. Sections are validated in a fixed order with unknown root keys last,
 * and the top-level blacklist is merged into identity.blacklist.
 */
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "pyyaml/pyyaml.h"
#include "ruleset/pydantic/rule_set.h"

namespace velqor {
namespace {

using Lines = std::vector<std::string>;
using K = ValidationErrorKind;

// Parses and validates the YAML, reporting each error as a test failure with its dotted location.
// On failure it returns a default RuleSet so the test can go on.
RuleSet valid(std::string_view yaml) {
  YamlResult value = load_single_document(yaml);
  EXPECT_TRUE(value.ok()) << value.error();
  RuleSetResult rules = rule_set_from_value(value.value());
  if (!rules.ok()) {
    for (const ValidationError& e : rules.error()) {
      ADD_FAILURE() << join_location(e.loc) << "：" << e.msg;
    }
    return {};
  }
  return std::move(rules.value());
}

// An empty mapping equals RuleSet{}. page and structure stay absent, and the other sections take
// their default records.
TEST(RuleSetRoot, EmptyMappingGivesEveryDefault) {
  const RuleSet rules = valid("{}");
  EXPECT_EQ(rules, RuleSet{});
  EXPECT_EQ(rules.meta, meta_default());
  EXPECT_EQ(rules.meta.reviewer_name, "格式检查");
  EXPECT_EQ(rules.meta.reviewer_initials, "FC");
  EXPECT_EQ(rules.meta.mode, "暗标");
  EXPECT_TRUE(rules.meta.project.empty() && rules.meta.source.empty() &&
              rules.meta.created.empty());
  EXPECT_TRUE(rules.blacklist.empty());
  EXPECT_FALSE(rules.page);
  EXPECT_TRUE(rules.scopes.empty());
  EXPECT_EQ(rules.identity, IdentityRules{});
  EXPECT_TRUE(rules.identity.check_doc_properties);
  EXPECT_FALSE(rules.identity.check_proprietary_codes);
  EXPECT_FALSE(rules.structure);
  EXPECT_EQ(rules.headerfooter, header_footer_default());
  EXPECT_EQ(rules.headerfooter.footer, "ignore");
  EXPECT_FALSE(rules.headerfooter.toc_must_be_field);
  EXPECT_EQ(rules.table.overflow_tolerance, 113.0);
  EXPECT_EQ(rules.layout.figures_placement, "ignore");
  EXPECT_TRUE(rules.severity_overrides.empty());
}

// None, an integer and a list all give exactly one NotRecord error at the empty root location.
TEST(RuleSetRoot, NonMappingRootIsOneErrorAtTheEmptyLocation) {
  for (const PyValue& root : {PyValue::none(), PyValue::integer(3), PyValue::list()}) {
    RuleSetResult r = rule_set_from_value(root);
    ASSERT_FALSE(r.ok());
    ASSERT_EQ(r.error().size(), 1u);
    EXPECT_EQ(r.error()[0], (ValidationError{{}, "应为映射", K::NotRecord}));
  }
}

TEST(RuleSetRoot, MetaFieldsAndTheirErrors) {
  const RuleSet rules = valid(
      "meta: {project: 某项目, source: 招标文件, created: 2024-05-01x, reviewer_name: 张三,"
      " reviewer_initials: ZS, mode: 明标}");
  EXPECT_EQ(rules.meta.project, "某项目");
  EXPECT_EQ(rules.meta.created, "2024-05-01x");
  EXPECT_EQ(rules.meta.reviewer_name, "张三");
  EXPECT_EQ(rules.meta.reviewer_initials, "ZS");
  EXPECT_EQ(rules.meta.mode, "明标");
  // Absent fields keep the defaults of meta_default.
  const RuleSet partial = valid("meta: {project: X}");
  EXPECT_EQ(partial.meta.reviewer_name, "格式检查");
  EXPECT_EQ(partial.meta.mode, "暗标");

  struct Case {
    const char* yaml;
    Lines errors;
  };
  const std::vector<Case> cases = {
      {"meta: null", {"meta：应为映射"}},
      {"meta:", {"meta：应为映射"}},
      {"meta: [a]", {"meta：应为映射"}},
      {"meta: {mode: \"明标 \"}", {"meta.mode：应为 暗标 / 明标 / 通用 之一"}},
      {"meta: {mode: null}", {"meta.mode：应为 暗标 / 明标 / 通用 之一"}},
      {"meta: {project: 123}", {"meta.project：应为字符串"}},
      {"meta: {created: 2024-05-01}", {"meta.created：应为字符串"}},  // a date, not text
      {"meta: {reviewer_name: null, author: x}",
       {"meta.reviewer_name：应为字符串", "meta.author：未知字段（字段名是否写错？）"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(validation_probe(c.yaml), c.errors);
  }
}

TEST(RuleSetRoot, BlacklistAndTheKeywordMerge) {
  EXPECT_EQ(validation_probe("blacklist: [甲, 3]"), Lines{"blacklist.1：应为字符串"});
  EXPECT_EQ(validation_probe("blacklist: 甲"), Lines{"blacklist：应为列表"});
  EXPECT_EQ(validation_probe("blacklist: null"), Lines{"blacklist：应为列表"});
  EXPECT_EQ(validation_probe("blacklist: []"), Lines{});

  // Top-level repeats stay in blacklist, but identity.blacklist receives each keyword only once.
  const RuleSet top_only = valid("blacklist: [甲公司, 甲公司, 乙]");
  EXPECT_EQ(top_only.blacklist, (std::vector<std::string>{"甲公司", "甲公司", "乙"}));
  EXPECT_EQ(top_only.identity.blacklist, (std::vector<std::string>{"甲公司", "乙"}));

  // With an identity list: that list first, repeats kept, then the new top-level keywords.
  const RuleSet both =
      valid("blacklist: [甲公司, 甲公司, 乙]\nidentity: {blacklist: [乙, 丙, 丙]}\n");
  // The identity list comes first with its own repeats kept. Each top-level keyword is then
  // appended only if it is not already present. Here, from [甲公司, 甲公司, 乙], only 甲公司 is added once,
  // since 乙 is already there.
  EXPECT_EQ(both.identity.blacklist, (std::vector<std::string>{"乙", "丙", "丙", "甲公司"}));
  EXPECT_EQ(both.blacklist, (std::vector<std::string>{"甲公司", "甲公司", "乙"}));

  // An empty top-level list leaves the identity list alone, repeats included.
  const RuleSet none = valid("blacklist: []\nidentity: {blacklist: [丙, 丙]}\n");
  EXPECT_EQ(none.identity.blacklist, (std::vector<std::string>{"丙", "丙"}));

  // The merge also runs when errors were recorded elsewhere.
  YamlResult value = load_single_document("blacklist: [甲]\nmeta: {mode: x}\n");
  ASSERT_TRUE(value.ok());
  ValidationContext ctx;
  std::optional<RuleSet> rules = validate_rule_set(value.value(), ctx);
  ASSERT_TRUE(rules);
  EXPECT_EQ(rules->identity.blacklist, std::vector<std::string>{"甲"});
  EXPECT_FALSE(ctx.errors.empty());
}

TEST(RuleSetRoot, ScopesKeepFileOrderAndSkipFailedEntries) {
  const RuleSet rules =
      valid("scopes: {table: {priority: 20}, body: {}, heading1: {priority: 30}}");
  ASSERT_EQ(rules.scopes.size(), 3u);
  EXPECT_EQ(rules.scopes[0].first, "table");
  EXPECT_EQ(rules.scopes[0].second.priority, 20);
  EXPECT_EQ(rules.scopes[1].first, "body");
  EXPECT_EQ(rules.scopes[2].first, "heading1");
  EXPECT_EQ(valid("scopes: {}").scopes.size(), 0u);

  EXPECT_EQ(validation_probe("scopes: []"), Lines{"scopes：应为映射"});
  EXPECT_EQ(validation_probe("scopes: null"), Lines{"scopes：应为映射"});

  // A non-text key is refused without looking at its value; the other entries still count.
  YamlResult value =
      load_single_document("scopes: {5: {font: {size: bad}}, body: {priority: 2}, x: {y: 1}}");
  ASSERT_TRUE(value.ok());
  ValidationContext ctx;
  std::optional<RuleSet> partial = validate_rule_set(value.value(), ctx);
  ASSERT_TRUE(partial);
  ASSERT_EQ(partial->scopes.size(), 1u);
  EXPECT_EQ(partial->scopes[0].first, "body");
  RuleSetResult r = rule_set_from_value(value.value());
  ASSERT_FALSE(r.ok());
  const std::vector<ValidationError> expected = {
      {{"scopes", "Int(5)"}, "应为字符串", K::NotText},
      {{"scopes", "x", "y"}, "未知字段（字段名是否写错？）", K::UnknownField},
  };
  EXPECT_EQ(r.error(), expected);
}

TEST(RuleSetRoot, SectionOrderIsFixedAndUnknownRootKeysComeLast) {
  // Keys in reverse order; the errors follow the section order, the unknown root keys last.
  const Lines errors = validation_probe(
      "Meta: {}\n"
      "scopes: {body: {priority: x}}\n"
      "blacklist: [1]\n"
      "7: x\n"
      "meta: {mode: 其他}\n");
  const Lines expected = {
      "meta.mode：应为 暗标 / 明标 / 通用 之一", "blacklist.0：应为字符串",
      "scopes.body.priority：应为整数",          "Meta：未知字段（字段名是否写错？）",
      "Int(7)：未知字段（字段名是否写错？）",
  };
  EXPECT_EQ(errors, expected);
}

TEST(RuleSetRoot, EverySectionKeyIsClaimed) {
  // Every section key is claimed, so none is reported as unknown. null is accepted for the
  // optional page and structure, and {} gives the other sections their defaults.
  const RuleSet rules = valid(
      "page: null\nstructure: null\nidentity: {}\nheaderfooter: {}\ncover: {}\nsealing: {}\n"
      "layout: {}\npunctuation: {}\ntable: {}\nseverity_overrides: {}\n");
  EXPECT_FALSE(rules.page);
  EXPECT_FALSE(rules.structure);
  EXPECT_EQ(rules.headerfooter, header_footer_default());
}

TEST(RuleSetRoot, ProbeReportsYamlFailures) {
  // A YAML syntax failure comes back from the probe as a single line that starts with "YAML：".
  const Lines lines = validation_probe("a: [1, 2");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("YAML：", 0), 0u);
}

}  // namespace
}  // namespace velqor
