// The embedded baseline rule set: it loads, and it says what the anonymous-bid baseline asks.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ruleset/baseline.h"

namespace velqor {
namespace {

// Loaded once per test binary. A load failure is recorded and an empty RuleSet is kept, so the
// section checks fail instead of crashing.
const RuleSet& baseline() {
  static const RuleSet rules = [] {
    RuleFileResult result = load_baseline_rule_set();
    if (!result.ok()) ADD_FAILURE() << fmt_rule_file_error(result.error());
    return result.ok() ? *result : RuleSet{};
  }();
  return rules;
}

// A missing scope records a failure and returns a static empty StyleRule. Callers can keep reading
// its fields, and the reference stays valid after the call.
const StyleRule& scope(const RuleSet& rules, std::string_view name) {
  for (const NamedStyleRule& entry : rules.scopes) {
    if (entry.first == name) return entry.second;
  }
  static const StyleRule none;
  ADD_FAILURE() << "no scope " << name;
  return none;
}

// The file is read in binary so that line endings are compared byte for byte with the embedded
// text. VELQOR_SOURCE_DIR must be defined when building. A missing file yields empty bytes and a
// mismatch.
TEST(Baseline, IsEmbeddedAsTheDataFile) {
  std::ifstream file(std::string(VELQOR_SOURCE_DIR) + "/velqor-core/data/baseline.yaml",
                     std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  ASSERT_TRUE(embedded_data("baseline.yaml").has_value());
  EXPECT_EQ(baseline_rule_text(), bytes.str());
}

TEST(Baseline, LoadsWithScopesInMatchingOrder) {
  // The YAML is parsed afresh here rather than taken from baseline(), so the comparison at the end
  // checks that two separate loads agree.
  RuleFileResult result = rule_set_from_yaml(baseline_rule_text());
  ASSERT_TRUE(result.ok()) << fmt_rule_file_error(result.error());
  std::vector<std::string> names;
  // scopes_by_priority decides the order scopes are tried in. The expected list puts the headings
  // first and body last.
  for (const ScopeRef& s : scopes_by_priority(*result)) names.emplace_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"heading1", "heading2", "heading3", "table", "body"}));
  // Loading again gives the same rule set; nothing is cached between loads.
  EXPECT_EQ(*result, baseline());
}

TEST(Baseline, SectionsHoldTheAnonymousBidRules) {
  const RuleSet& rules = baseline();
  EXPECT_EQ(rules.meta.project, "（通用基线·暗标）");
  EXPECT_FALSE(rules.meta.source.empty());
  EXPECT_EQ(rules.meta.created, "");
  EXPECT_EQ(rules.meta.reviewer_name, "格式检查");
  EXPECT_EQ(rules.meta.reviewer_initials, "FC");
  EXPECT_EQ(rules.meta.mode, "暗标");
  EXPECT_TRUE(rules.blacklist.empty());
  EXPECT_TRUE(rules.identity.blacklist.empty());

  ASSERT_TRUE(rules.page.has_value());
  EXPECT_EQ(rules.page->size, "A4");
  EXPECT_EQ(rules.page->orientation, "portrait");
  ASSERT_TRUE(rules.page->margin.has_value());
  const MarginRule& margin = *rules.page->margin;
  // The margins are held in twips, as the kTwipsPerCm checks in rule generation show. 1417.3 is
  // about 2.5 × 1440 / 2.54, and 28.3 is about 0.05 cm.
  for (const std::optional<double>& side : {margin.top, margin.bottom, margin.left, margin.right}) {
    ASSERT_TRUE(side.has_value());
    EXPECT_NEAR(*side, 1417.3, 0.05);
  }
  EXPECT_NEAR(margin.tolerance, 28.3, 0.05);

  // value_or lets a missing font compare as all-default instead of dereferencing an empty
  // optional. heading2 and heading3 are then compared whole against heading1's font.
  const FontRule heading_font = scope(rules, "heading1").font.value_or(FontRule{});
  EXPECT_EQ(heading_font.eastasia, "宋体");
  EXPECT_EQ(heading_font.size, 10.5);
  EXPECT_EQ(heading_font.bold, false);
  EXPECT_EQ(heading_font.italic, false);
  EXPECT_EQ(heading_font.underline, false);
  EXPECT_FALSE(heading_font.require_black);
  EXPECT_EQ(scope(rules, "heading2").font, heading_font);
  EXPECT_EQ(scope(rules, "heading3").font, heading_font);
  EXPECT_EQ(scope(rules, "heading3").match.outline_level, 3);

  const StyleRule& table = scope(rules, "table");
  EXPECT_EQ(table.match.in_table, true);
  ASSERT_TRUE(table.font.has_value());
  EXPECT_TRUE(table.font->require_black);
  // A nullopt field means the table scope leaves italics unchecked.
  EXPECT_EQ(table.font->italic, std::nullopt);

  const StyleRule& body = scope(rules, "body");
  // An empty match, like the body preset in rule generation.
  EXPECT_EQ(body.match, ScopeMatch{});
  ASSERT_TRUE(body.font.has_value());
  EXPECT_TRUE(body.font->forbid_highlight && body.font->standard_char_scale &&
              body.font->forbid_decorations && body.font->require_black);
  ASSERT_TRUE(body.paragraph.has_value() && body.paragraph->line_spacing.has_value());
  EXPECT_EQ(body.paragraph->line_spacing->rule, "auto");
  EXPECT_EQ(body.paragraph->line_spacing->value, 1.0);
  ASSERT_TRUE(body.paragraph->spacing.has_value());
  EXPECT_EQ(body.paragraph->spacing->before, 0.0);
  EXPECT_EQ(body.paragraph->spacing->after, 0.0);
  // No baseline scope reaches header and footer paragraphs.
  for (const NamedStyleRule& s : rules.scopes) EXPECT_EQ(s.second.match.in_header, std::nullopt);

  EXPECT_EQ(rules.headerfooter.header, "forbid");
  EXPECT_EQ(rules.headerfooter.footer, "forbid");
  EXPECT_EQ(rules.headerfooter.page_number, "forbid");
  EXPECT_EQ(rules.headerfooter.toc, "forbid");
  EXPECT_FALSE(rules.structure.has_value());
  EXPECT_TRUE(rules.cover.must_be_blank);
  EXPECT_FALSE(rules.cover.forbid);
  EXPECT_TRUE(rules.sealing.forbid_seal && rules.sealing.report_rsid);
  EXPECT_FALSE(rules.sealing.require_seal);
  EXPECT_TRUE(rules.layout.require_grayscale_images);
  EXPECT_TRUE(rules.punctuation.chinese_only && rules.punctuation.forbid_multiple_spaces &&
              rules.punctuation.forbid_leading_space);
  EXPECT_FALSE(rules.punctuation.forbid_spaces);
  EXPECT_FALSE(rules.identity.check_proprietary_codes);
  EXPECT_EQ(rules.table, TableRules{});
}

TEST(Baseline, SeveritiesOfFindings) {
  const RuleSet& rules = baseline();
  struct Case {
    std::string_view rule_id;
    Severity default_severity;
    Severity expected;
  };
  // Each rule id is passed a default severity and must come back as the listed one. The last case
  // checks that a Review default is not raised, although the same id turns Major into Blocking.
  for (const Case& c : {
           Case{"font.eastasia.body", Severity::Minor, Severity::Major},
           Case{"font.hidden", Severity::Major, Severity::Blocking},
           Case{"page.size", Severity::Blocking, Severity::Major},
           Case{"page.margin.top", Severity::Minor, Severity::Major},
           Case{"identity.pattern.phone", Severity::Blocking, Severity::Review},
           Case{"identity.blacklist", Severity::Major, Severity::Blocking},
           Case{"sealing.seal", Severity::Major, Severity::Blocking},
           Case{"punctuation.multiple_spaces", Severity::Major, Severity::Minor},
           Case{"table.shading", Severity::Major, Severity::Major},
           Case{"layout.image_grayscale", Severity::Minor, Severity::Minor},
           Case{"font.size.body", Severity::Major, Severity::Major},
           // A check's own review stays review even under a "blocking" key.
           Case{"identity.blacklist", Severity::Review, Severity::Review},
       }) {
    SCOPED_TRACE(c.rule_id);
    EXPECT_EQ(effective_severity(rules, c.rule_id, c.default_severity), c.expected);
  }
}

// A rule set built from ticked items carries no severity overrides, so a rule keeps its check's
// own severity there; the baseline must give it the same. Former fault: structure.cover.not_blank
// was minor in the default run and blocking when ticked, the paragraph spacing rules major and
// minor.
TEST(Baseline, EveryRuleKeepsItsChecksSeverity) {
  // Each rule is passed its check's own default and must come back unchanged. For every id listed,
  // the baseline's severity must therefore equal what a rule set built from ticked items, which
  // has no overrides, would give.
  const RuleSet& rules = baseline();
  struct Case {
    std::string_view rule_id;
    Severity severity;  // the check's default
  };
  // Every rule the baseline's sections can give, with the severity its check gives it.
  for (const Case& c : {
           Case{"font.eastasia.body", Severity::Major},
           Case{"font.size.heading1", Severity::Major},
           Case{"font.bold.heading2", Severity::Major},
           Case{"font.italic.body", Severity::Major},
           Case{"font.color.table", Severity::Major},
           Case{"font.char_spacing.body", Severity::Minor},
           Case{"font.char_scale.body", Severity::Minor},
           Case{"font.highlight.body", Severity::Major},
           Case{"font.hidden", Severity::Blocking},
           Case{"paragraph.line_spacing.body", Severity::Major},
           Case{"paragraph.spacing_before.body", Severity::Minor},
           Case{"paragraph.spacing_after.body", Severity::Minor},
           Case{"page.size", Severity::Major},
           Case{"page.orientation", Severity::Major},
           Case{"page.margin.bottom", Severity::Major},
           Case{"structure.header.forbidden", Severity::Blocking},
           Case{"structure.footer.forbidden", Severity::Blocking},
           Case{"structure.page_number.forbidden", Severity::Blocking},
           Case{"structure.toc.forbidden", Severity::Blocking},
           Case{"structure.cover.not_blank", Severity::Blocking},
           Case{"layout.image_color", Severity::Major},
           Case{"layout.shape_color", Severity::Major},
           Case{"punctuation.halfwidth", Severity::Minor},
           Case{"punctuation.multiple_spaces", Severity::Minor},
           Case{"punctuation.leading_space", Severity::Minor},
           Case{"identity.blacklist", Severity::Blocking},
           Case{"identity.property.creator", Severity::Blocking},
           Case{"identity.revisions", Severity::Blocking},
           Case{"identity.comments", Severity::Blocking},
           Case{"identity.field_path", Severity::Blocking},
           Case{"identity.image_exif", Severity::Major},
           Case{"sealing.digital_signature", Severity::Blocking},
           Case{"sealing.signature_line", Severity::Blocking},
       }) {
    SCOPED_TRACE(c.rule_id);
    EXPECT_EQ(effective_severity(rules, c.rule_id, c.severity), c.severity);
  }
}

}  // namespace
}  // namespace velqor
