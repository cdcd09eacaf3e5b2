/*
 * Tests the style rule read under scopes: its match conditions, its optional font and paragraph
 * parts and its priority, with the coercions, defaults and error locations each field gets.
 * body_rule wraps a YAML mapping as the single scope body and returns its StyleRule, while
 * body_errors returns the rendered error lines for the same wrapping. The last two tests call
 * validate_rule_set and validate_style_rule directly with a ValidationContext. They show the
 * empty-message markers each failed record leaves, and that a direct call still returns the
 * partial rule.
 */
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "pyyaml/pyyaml.h"
#include "ruleset/pydantic/rule_set.h"
#include "ruleset/pydantic/style_rules.h"

namespace velqor {
namespace {

using Lines = std::vector<std::string>;

// The one scope "body" of a rule text whose only key is scopes.
StyleRule body_rule(std::string_view body_yaml) {
  // The text is placed after "body: " so each test writes only the rule's own YAML; a multi-line
  // flow mapping continues on the following lines.
  YamlResult value = load_single_document("scopes:\n  body: " + std::string(body_yaml) + "\n");
  EXPECT_TRUE(value.ok()) << value.error();
  RuleSetResult rules = rule_set_from_value(value.value());
  if (!rules.ok()) {
    // Only the first error is printed, which is enough to fail the test and show where.
    ADD_FAILURE() << join_location(rules.error()[0].loc) << " " << rules.error()[0].msg;
    return {};
  }
  EXPECT_EQ(rules->scopes.size(), 1u);
  // scopes holds name and rule pairs, and .at(0) throws rather than reading an empty vector if the
  // size check above failed.
  return rules->scopes.at(0).second;
}

Lines body_errors(std::string_view body_yaml) {
  return validation_probe("scopes:\n  body: " + std::string(body_yaml) + "\n");
}

TEST(StyleRule, EmptyMappingHasEveryDefault) {
  const StyleRule rule = body_rule("{}");
  EXPECT_EQ(rule, StyleRule{});
  EXPECT_EQ(rule.match, ScopeMatch{});
  EXPECT_FALSE(rule.font);
  EXPECT_FALSE(rule.paragraph);
  EXPECT_EQ(rule.priority, 0);
}

TEST(StyleRule, FullRuleReadsEveryField) {
  const StyleRule rule = body_rule(R"({
    match: {style_in: [Normal, 正文], style_not_in: [Title], outline_level: 2, in_table: no,
            in_textbox: 1, in_header: false, regex: '^第.章'},
    font: {eastasia: 宋体, ascii: Times New Roman, size: 小四, size_min: 12pt, size_max: 14,
           bold: yes, italic: false, underline: 0, require_black: true, forbid_hidden: false,
           standard_char_spacing: on, standard_char_position: 1, standard_char_scale: true,
           forbid_decorations: true, forbid_highlight: 'TRUE'},
    paragraph: {line_spacing: {rule: exact, value: 28, tolerance: 0.5},
                first_line_indent: {chars: '2'}, alignment: both,
                spacing: {before: 0.5cm, after: 0, tolerance: 1}, outline_level: '3',
                indent: {left: 0, right: 1.5, tolerance: 1}, forbid_shading: true,
                require_ltr: yes},
    priority: '10'})");
  // Expected coercions: 小四 reads as 12 points, a bare 14 as 14, and 12pt as 12. no, 0 and false
  // read as false, while 1, on, yes and 'TRUE' read as true. The quoted '2', '3' and '10' become
  // numbers.
  ScopeMatch match;
  match.style_in = {"Normal", "正文"};
  match.style_not_in = {"Title"};
  match.outline_level = 2;
  match.in_table = false;
  match.in_textbox = true;
  match.in_header = false;
  match.regex = "^第.章";
  EXPECT_EQ(rule.match, match);

  FontRule font;
  font.eastasia = "宋体";
  font.ascii = "Times New Roman";
  font.size = 12.0;
  font.size_min = 12.0;
  font.size_max = 14.0;
  font.bold = true;
  font.italic = false;
  font.underline = false;
  font.require_black = true;
  font.forbid_hidden = false;
  font.standard_char_spacing = true;
  font.standard_char_position = true;
  font.standard_char_scale = true;
  font.forbid_decorations = true;
  font.forbid_highlight = true;
  ASSERT_TRUE(rule.font);
  EXPECT_EQ(*rule.font, font);

  ASSERT_TRUE(rule.paragraph);
  const ParagraphRule& p = *rule.paragraph;
  EXPECT_EQ(p.line_spacing, (LineSpacingRule{"exact", 28.0, 0.5}));
  // first_line_indent given only chars gets the default tolerance of 0.5.
  EXPECT_EQ(p.first_line_indent, (FirstLineIndentRule{2.0, 0.5}));
  EXPECT_EQ(p.alignment, "both");
  ASSERT_TRUE(p.spacing);
  // 0.5cm is half of 566.93 twips, so spacing lengths are in twips, unlike indents.
  EXPECT_EQ(p.spacing->before, 283.46456692913387);
  EXPECT_EQ(p.spacing->after, 0.0);
  EXPECT_EQ(p.spacing->tolerance, 566.9291338582677);  // a bare number is centimetres
  EXPECT_EQ(p.outline_level, 3);
  EXPECT_EQ(p.indent, (IndentRule{0.0, 1.5, 1.0}));  // indents are plain characters
  EXPECT_TRUE(p.forbid_shading);
  EXPECT_TRUE(p.require_ltr);
  EXPECT_EQ(rule.priority, 10);
}

TEST(StyleRule, NullPartsAndDefaultsOfNestedRecords) {
  const StyleRule rule = body_rule("{font: null, paragraph: null}");
  EXPECT_FALSE(rule.font);
  EXPECT_FALSE(rule.paragraph);

  const StyleRule defaults = body_rule(
      "{font: {}, paragraph: {line_spacing: {value: 1.5}, first_line_indent: {chars: 2},"
      " spacing: {}, indent: {}, alignment: null, outline_level: null}}");
  ASSERT_TRUE(defaults.font);
  EXPECT_EQ(*defaults.font, FontRule{});
  // The default FontRule has forbid_hidden set to true, so an empty font mapping turns that check
  // on.
  EXPECT_TRUE(defaults.font->forbid_hidden);
  ASSERT_TRUE(defaults.paragraph);
  // line_spacing given only a value defaults its rule to auto and its tolerance to 0.01.
  EXPECT_EQ(defaults.paragraph->line_spacing, (LineSpacingRule{"auto", 1.5, 0.01}));
  EXPECT_EQ(defaults.paragraph->first_line_indent, (FirstLineIndentRule{2.0, 0.5}));
  EXPECT_EQ(defaults.paragraph->spacing, SpacingRule{});
  // Spacing tolerance defaults to 20 twips, one point, while a null alignment or outline_level
  // stays unset.
  EXPECT_EQ(defaults.paragraph->spacing->tolerance, 20.0);
  EXPECT_EQ(defaults.paragraph->indent, IndentRule{});
  EXPECT_FALSE(defaults.paragraph->alignment);
  EXPECT_FALSE(defaults.paragraph->outline_level);
}

TEST(StyleRule, ErrorsWithTheirLocations) {
  struct Case {
    const char* body;
    Lines errors;
  };
  // line_spacing.value is required, indent fields take plain numbers so 2cm is refused, and
  // priority 1.5 gets the no-decimals message while null gets only the integer message.
  const std::vector<Case> cases = {
      {"{match: null}", {"scopes.body.match：应为映射"}},
      {"{match: {style_in: null}}", {"scopes.body.match.style_in：应为列表"}},
      {"{font: {size: abc}}",
       {"scopes.body.font.size：无法解析的字号：'abc'（可写 小四 / 12 / 12pt）"}},
      {"{paragraph: {line_spacing: {rule: exact}}}",
       {"scopes.body.paragraph.line_spacing.value：缺少必填字段"}},
      {"{paragraph: {line_spacing: {rule: multiple, value: 1}}}",
       {"scopes.body.paragraph.line_spacing.rule：应为 auto / exact / atLeast 之一"}},
      {"{paragraph: {alignment: justify}}",
       {"scopes.body.paragraph.alignment：应为 left / center / right / both / distribute 之一"}},
      {"{paragraph: {indent: {left: 2cm}}}", {"scopes.body.paragraph.indent.left：应为数值"}},
      {"{paragraph: {indent: {tolerance: null}}}",
       {"scopes.body.paragraph.indent.tolerance：应为数值"}},
      {"{paragraph: {spacing: {tolerance: null}}}",
       {"scopes.body.paragraph.spacing.tolerance：应为数值"}},
      {"{paragraph: {first_line_indent: {chars: null}}}",
       {"scopes.body.paragraph.first_line_indent.chars：应为数值"}},
      {"{paragraph: {forbid_shading: null}}",
       {"scopes.body.paragraph.forbid_shading：应为 true 或 false"}},
      {"{font: {require_black: null}}", {"scopes.body.font.require_black：应为 true 或 false"}},
      {"{priority: 1.5}", {"scopes.body.priority：应为整数，不能带小数"}},
      {"{priority: null}", {"scopes.body.priority：应为整数"}},
      {"{font: {colour: red}}", {"scopes.body.font.colour：未知字段（字段名是否写错？）"}},
      {"[a]", {"scopes.body：应为映射"}},
      {"null", {"scopes.body：应为映射"}},
      // Declared order, not file order: the font size before the priority, the rule's own
      // unknown keys last.
      {"{extra: 1, priority: x, font: {size: 十二, bold: maybe}, match: {in_table: 2}}",
       {"scopes.body.match.in_table：应为 true 或 false",
        "scopes.body.font.size：无法解析的字号：'十二'（可写 小四 / 12 / 12pt）",
        "scopes.body.font.bold：应为 true 或 false", "scopes.body.priority：应为整数",
        "scopes.body.extra：未知字段（字段名是否写错？）"}},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE attaches the body text to any failure in this iteration.
    SCOPED_TRACE(c.body);
    EXPECT_EQ(body_errors(c.body), c.errors);
  }
}

TEST(StyleRule, FailedPartsLeaveMarkersAtEveryLevel) {
  YamlResult value =
      load_single_document("scopes: {body: {paragraph: {line_spacing: {value: x}}}}\n");
  ASSERT_TRUE(value.ok());
  ValidationContext ctx;
  // validate_rule_set still returns a set, with the failed body dropped from scopes and its errors
  // left in ctx.
  std::optional<RuleSet> rules = validate_rule_set(value.value(), ctx);
  ASSERT_TRUE(rules);
  EXPECT_TRUE(rules->scopes.empty());
  std::vector<std::string> seen;
  for (const ValidationError& e : ctx.errors) seen.push_back(join_location(e.loc) + "|" + e.msg);
  // After the leaf error, each enclosing record that failed adds a marker with an empty message,
  // innermost first. These markers are absent from what rule_set_from_value returns.
  const Lines expected = {
      "scopes.body.paragraph.line_spacing.value|应为数值",
      "scopes.body.paragraph.line_spacing|",
      "scopes.body.paragraph|",
      "scopes.body|",
  };
  EXPECT_EQ(seen, expected);
}

TEST(StyleRule, DirectCallReturnsTheRuleDespiteErrors) {
  YamlResult value = load_single_document("{priority: 3, font: {size: abc}}");
  ASSERT_TRUE(value.ok());
  ValidationContext ctx;
  // Called directly, the style rule validator returns the rule, keeping the good priority and
  // dropping the failed font.
  std::optional<StyleRule> rule = validate_style_rule(value.value(), ctx);
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->priority, 3);
  EXPECT_FALSE(rule->font);
  EXPECT_EQ(ctx.errors.size(), 2u);  // the size error and the font's marker
}

}  // namespace
}  // namespace velqor
