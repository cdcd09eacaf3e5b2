// Loading rule texts, the error texts, severity overrides and the scope order.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "pyyaml/pyyaml.h"
#include "ruleset/services.h"

namespace velqor {
namespace {

// Builds a rule set that bypasses YAML validation, so tests can hold override texts that a
// validated rule set would refuse.
RuleSet with_overrides(std::vector<SeverityOverride> overrides) {
  RuleSet rules;
  rules.severity_overrides = std::move(overrides);
  return rules;
}

StyleRule with_priority(std::int64_t priority) {
  StyleRule rule;
  rule.priority = priority;
  return rule;
}

// Scope names in the order scopes_by_priority yields, so a whole ordering can be compared at once.
std::vector<std::string> names_in_order(const RuleSet& rules) {
  std::vector<std::string> names;
  for (const ScopeRef& scope : scopes_by_priority(rules)) names.emplace_back(scope.name);
  return names;
}

// Every falsy or empty top value loads as the default rule set. These are an empty or comment-only
// text, null, ~, false, the zeros including -0.0, an empty list, an empty string and an empty
// mapping. Their truthy counterparts in the next test ("true", "7", "[0]", "'0'") are errors
// instead.
TEST(RuleSetFromYaml, FalsyOrEmptyTopValueGivesTheDefaultRuleSet) {
  for (std::string_view text :
       {"", "# only a comment\n", "null", "~", "false", "0", "0.0", "-0.0", "[]", "''", "{}"}) {
    SCOPED_TRACE(text);
    RuleFileResult result = rule_set_from_yaml(text);
    ASSERT_TRUE(result.ok()) << fmt_rule_file_error(result.error());
    EXPECT_EQ(*result, RuleSet{});
  }
}

// The error names the YAML type in the words int, float, bool, str, date and list. "yes" counts as
// bool, and a quoted '0' stays a str.
TEST(RuleSetFromYaml, NonMappingTopValueNamesItsType) {
  struct Case {
    std::string_view text;
    std::string_view type_name;
  };
  for (const Case& c :
       {Case{"true", "bool"}, Case{"yes", "bool"}, Case{"7", "int"}, Case{"-1", "int"},
        Case{"1.5", "float"}, Case{".nan", "float"}, Case{".inf", "float"}, Case{"abc", "str"},
        Case{"'0'", "str"}, Case{"2024-01-01", "date"}, Case{"- a", "list"}, Case{"[0]", "list"}}) {
    SCOPED_TRACE(c.text);
    RuleFileResult result = rule_set_from_yaml(c.text);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, RuleFileError::Kind::NotMapping);
    EXPECT_EQ(result.error().type_name, c.type_name);
    EXPECT_EQ(fmt_rule_file_error(result.error()),
              "规则文件顶层必须是映射，实际是 " + std::string(c.type_name));
  }
}

// The cases are an unclosed flow list, two documents and an undefined alias. The ASSERT makes sure
// the loader itself refuses each text, so the comparison cannot pass on a loader message that does
// not exist. The rule-file error must then repeat that message word for word after its prefix.
TEST(RuleSetFromYaml, YamlFailureCarriesTheLoaderText) {
  for (std::string_view text : {"a: [1, 2\n", "a: 1\n---\nb: 2\n", "a: *missing\n"}) {
    SCOPED_TRACE(text);
    YamlResult loaded = load_single_document(text);
    ASSERT_FALSE(loaded.ok());
    RuleFileResult result = rule_set_from_yaml(text);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, RuleFileError::Kind::Yaml);
    EXPECT_EQ(fmt_rule_file_error(result.error()), "规则文件不是合法 YAML：" + loaded.error());
  }
}

// Validation reports every error, not just the first. They come in document order, each with its
// location as path segments. The formatter joins the segments with dots, puts "：" before each
// message, separates the errors with "；" and starts with the count.
TEST(RuleSetFromYaml, EveryValidationErrorIsListedInOrder) {
  RuleFileResult result = rule_set_from_yaml("meta:\n  mode: 投标\npage:\n  size: [A4]\n");
  ASSERT_FALSE(result.ok());
  const RuleFileError& error = result.error();
  ASSERT_EQ(error.kind, RuleFileError::Kind::Invalid);
  ASSERT_EQ(error.errors.size(), 2u);
  EXPECT_EQ(error.errors[0].loc, (std::vector<std::string>{"meta", "mode"}));
  EXPECT_EQ(error.errors[1].loc, (std::vector<std::string>{"page", "size"}));
  EXPECT_FALSE(error.errors[0].msg.empty());
  EXPECT_EQ(error.errors[1].msg, "应为字符串");
  EXPECT_EQ(fmt_rule_file_error(error),
            "规则有 2 处错误：meta.mode：" + error.errors[0].msg + "；page.size：应为字符串");
}

// An empty location prints as nothing, which leaves two colons in a row. A list index shows as its
// decimal segment, as in blacklist.0.
TEST(FmtValidationErrors, EmptyLocationAndSingleError) {
  EXPECT_EQ(fmt_validation_errors({ValidationError{{}, "应为映射"}}),
            "规则有 1 处错误：：应为映射");
  EXPECT_EQ(fmt_validation_errors({ValidationError{{"scopes", "body", "priority"}, "应为整数"},
                                   ValidationError{{"blacklist", "0"}, "应为字符串"}}),
            "规则有 2 处错误：scopes.body.priority：应为整数；blacklist.0：应为字符串");
}

// Names must match exactly: no other capitalisation and no surrounding spaces.
TEST(SeverityNames, RoundTripAndRefuseOtherSpellings) {
  for (Severity s : {Severity::Blocking, Severity::Major, Severity::Minor, Severity::Review}) {
    EXPECT_EQ(severity_from_name(severity_name(s)), s);
  }
  EXPECT_EQ(severity_name(Severity::Blocking), "blocking");
  EXPECT_EQ(severity_name(Severity::Review), "review");
  EXPECT_EQ(severity_from_name("Blocking"), std::nullopt);
  EXPECT_EQ(severity_from_name(" major"), std::nullopt);
  EXPECT_EQ(severity_from_name(""), std::nullopt);
}

// Each rule id is matched against the override keys by whole dot-separated prefixes, and the
// longest matching key wins. For example, page.margin.top tries page.margin.top, then page.margin,
// then page, and gets major. "pages.count" does not match "page", because the match must end at a
// dot. An empty rule id matches nothing and keeps its default.
TEST(EffectiveSeverity, MostSpecificWholeSegmentKeyWins) {
  const RuleSet rules = with_overrides({{"page", "major"},
                                        {"page.size", "minor"},
                                        {"font", "minor"},
                                        {"identity.pattern", "review"},
                                        {"font.eastasia.body", "blocking"},
                                        {"structure", "minor"},
                                        {"structure.header", "blocking"}});
  struct Case {
    std::string_view rule_id;
    Severity default_severity;
    Severity expected;
  };
  for (const Case& c : {
           Case{"page.size", Severity::Blocking, Severity::Minor},
           Case{"page.margin.top", Severity::Blocking, Severity::Major},
           Case{"page", Severity::Minor, Severity::Major},
           Case{"pages.count", Severity::Blocking, Severity::Blocking},  // letters, not a segment
           Case{"font.size.body", Severity::Major, Severity::Minor},
           Case{"fontx.size", Severity::Major, Severity::Major},
           Case{"font.eastasia.body", Severity::Minor, Severity::Blocking},  // listed later, wins
           Case{"font.eastasia.table", Severity::Major, Severity::Minor},
           Case{"identity.pattern.phone", Severity::Major, Severity::Review},
           Case{"identity.patterns", Severity::Major, Severity::Major},
           Case{"structure.header.forbidden", Severity::Minor, Severity::Blocking},
           Case{"structure.pages.max", Severity::Major, Severity::Minor},
           Case{"table.shading", Severity::Major, Severity::Major},
           Case{"", Severity::Minor, Severity::Minor},
       }) {
    SCOPED_TRACE(c.rule_id);
    EXPECT_EQ(effective_severity(rules, c.rule_id, c.default_severity), c.expected);
  }
}

// A Review default is never overridden. An override text that names no severity, such as "fatal"
// or "Major", leaves the default in place.
TEST(EffectiveSeverity, ReviewDefaultIsFinalAndUnknownTextsKeepTheDefault) {
  const RuleSet rules = with_overrides(
      {{"identity.exif", "blocking"}, {"font.size", "fatal"}, {"page.size", "Major"}});
  EXPECT_EQ(effective_severity(rules, "identity.exif", Severity::Review), Severity::Review);
  // Values a validated rule set cannot hold, as a hand-built one can.
  EXPECT_EQ(effective_severity(rules, "font.size.body", Severity::Minor), Severity::Minor);
  EXPECT_EQ(effective_severity(rules, "page.size", Severity::Blocking), Severity::Blocking);
  EXPECT_EQ(effective_severity(RuleSet{}, "page.size", Severity::Major), Severity::Major);
}

// Returns the override text itself. With duplicate keys the first one listed wins. When no key
// matches, the given fallback comes back unchanged.
TEST(LookupSeverityOverride, FirstEqualKeyAndTheFallback) {
  const RuleSet rules =
      with_overrides({{"page", "major"}, {"page", "minor"}, {"a..b", "minor"}, {"a.", "review"}});
  EXPECT_EQ(lookup_severity_override(rules, "page.size", "blocking"), "major");
  EXPECT_EQ(lookup_severity_override(rules, "layout.empty", "blocking"), "blocking");
  // Empty segments are segments too: a..b.c tries a..b before a. and a.
  EXPECT_EQ(lookup_severity_override(rules, "a..b.c", "x"), "minor");
  // a..c tries a..c, then "a." (the segment a followed by an empty segment), which gives review.
  EXPECT_EQ(lookup_severity_override(rules, "a..c", "x"), "review");
}

// effective_severity accepts a context that holds its rules either by reference or by pointer.
// These two shapes test both forms.
struct ContextByReference {
  const RuleSet& rules;
};
struct ContextByPointer {
  const RuleSet* rules;
};

// Through a context, the Review default still stays final.
TEST(EffectiveSeverity, ThroughACheckContext) {
  const RuleSet rules = with_overrides({{"page", "minor"}});
  EXPECT_EQ(effective_severity(ContextByReference{rules}, "page.size", Severity::Blocking),
            Severity::Minor);
  EXPECT_EQ(effective_severity(ContextByPointer{&rules}, "page.size", Severity::Review),
            Severity::Review);
}

// Scopes are ordered by priority, highest first. Ties go to the name compared byte by byte, which
// is why custom comes before table at 20.
TEST(ScopesByPriority, PriorityDescendingThenNameBytes) {
  RuleSet rules;
  rules.scopes = {{"heading1", with_priority(30)},
                  {"table", with_priority(20)},
                  {"body", with_priority(0)},
                  {"custom", with_priority(20)},
                  {"notes", with_priority(-5)}};
  EXPECT_EQ(names_in_order(rules),
            (std::vector<std::string>{"heading1", "custom", "table", "body", "notes"}));

  // Bytes as unsigned values, a prefix before its extensions.
  rules.scopes = {{"正文", with_priority(1)},
                  {"ab", with_priority(1)},
                  {"b", with_priority(1)},
                  {"a", with_priority(1)},
                  {"Z", with_priority(1)}};
  // Bytes compare as unsigned values, so Z (0x5A) comes before a, and the UTF-8 bytes of 正文 (0x80
  // and above) come after all ASCII. A prefix sorts before its extensions: a, then ab, then b.
  EXPECT_EQ(names_in_order(rules), (std::vector<std::string>{"Z", "a", "ab", "b", "正文"}));

  // The views lead back to the rule set's own rules.
  const std::vector<ScopeRef> order = scopes_by_priority(rules);
  // The first view is Z, and its rule pointer is the address of the element in rules.scopes. The
  // views therefore must not be used after rules.scopes changes or after the rule set is gone.
  EXPECT_EQ(order.front().rule, &rules.scopes[4].second);
  EXPECT_TRUE(scopes_by_priority(RuleSet{}).empty());
}

}  // namespace
}  // namespace velqor
