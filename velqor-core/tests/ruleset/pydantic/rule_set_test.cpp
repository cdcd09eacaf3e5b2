// Rule validation across sections: exact messages, locations and the order errors are reported in.
#include <cmath>

#include <gtest/gtest.h>

#include "ruleset/pydantic/scalars.h"
#include "sections_test_support.h"

namespace velqor::section_tests {
namespace {

// Errors come out grouped by section in a fixed order, not in input order: the first case writes
// severity_overrides, page, meta but expects meta, page, severity_overrides. Unknown keys such as
// "Meta" follow the field errors of the same mapping. A null value is refused for meta and
// identity but accepted for page and structure. Non-string keys appear in the location as Int(5),
// Bool(true) or None.
TEST(RuleSetValidation, ErrorOrderAndLocations) {
  // Each case pairs YAML text with the exact "location：message" lines it must produce, in order;
  // an empty list means the text must validate. Within scopes.body the font.size error comes
  // before priority although priority is written first. The rule "multiple" also triggers a
  // missing value. indent.left refuses "2cm" because indent fields take plain numbers, and bold
  // may be null while require_black may not.
  expect_error_cases({
      {"severity_overrides: {page: x}\npage: {orientation: up}\nmeta: {mode: y}\n",
       {"meta.mode：应为 暗标 / 明标 / 通用 之一",
        "page.orientation：应为 portrait / landscape 之一",
        "severity_overrides.page：应为 blocking / major / minor / review 之一"}},
      {"Meta: 1\nmeta: {project: 123}\n",
       {"meta.project：应为字符串", "Meta：未知字段（字段名是否写错？）"}},
      {"meta: null\n", {"meta：应为映射"}},
      {"meta:\n", {"meta：应为映射"}},
      {"page: null\nstructure: null\n", {}},
      {"identity: null\n", {"identity：应为映射"}},
      {"scopes: []\n", {"scopes：应为映射"}},
      {"scopes: {5: {}, body: {priority: x}}\n",
       {"scopes.Int(5)：应为字符串", "scopes.body.priority：应为整数"}},
      {"scopes:\n  body:\n    priority: bad\n    font: {size: abc}\n",
       {"scopes.body.font.size：无法解析的字号：'abc'（可写 小四 / 12 / 12pt）",
        "scopes.body.priority：应为整数"}},
      {"scopes:\n  body:\n    zz: 1\n    yy: 2\n    priority: 1.5\n",
       {"scopes.body.priority：应为整数，不能带小数",
        "scopes.body.zz：未知字段（字段名是否写错？）",
        "scopes.body.yy：未知字段（字段名是否写错？）"}},
      {"scopes: {body: {match: null}}\n", {"scopes.body.match：应为映射"}},
      {"scopes: {body: {paragraph: {line_spacing: {rule: multiple}}}}\n",
       {"scopes.body.paragraph.line_spacing.rule：应为 auto / exact / atLeast 之一",
        "scopes.body.paragraph.line_spacing.value：缺少必填字段"}},
      {"scopes: {body: {paragraph: {alignment: justify, indent: {left: 2cm, tolerance: null}}}}\n",
       {"scopes.body.paragraph.alignment：应为 left / center / right / both / distribute 之一",
        "scopes.body.paragraph.indent.left：应为数值",
        "scopes.body.paragraph.indent.tolerance：应为数值"}},
      {"scopes: {body: {font: {colour: red, bold: null, require_black: null}}}\n",
       {"scopes.body.font.require_black：应为 true 或 false",
        "scopes.body.font.colour：未知字段（字段名是否写错？）"}},
      {"scopes: {body: {paragraph: {spacing: {tolerance: null, before: x}}}}\n",
       {"scopes.body.paragraph.spacing.before：无法解析的长度：'x'（可写 2.54cm / 25.4mm / 1in / "
        "72pt）",
        "scopes.body.paragraph.spacing.tolerance：应为数值"}},
      {"blacklist: [a, 3, b]\n", {"blacklist.1：应为字符串"}},
      {"blacklist: null\n", {"blacklist：应为列表"}},
      {"blacklist: 甲\n", {"blacklist：应为列表"}},
      {"{1: a, true: b}\n",
       {"Int(1)：未知字段（字段名是否写错？）", "Bool(true)：未知字段（字段名是否写错？）"}},
  });
}

// A root that is not a mapping gives a single error whose location is empty, so the message has no
// "location：" prefix.
TEST(RuleSetValidation, TopLevelNotMapping) {
  // Turns the result into its error list, empty on success, so an unexpected success fails the
  // size assertion instead of reading an absent error.
  const std::vector<ValidationError> errors = [] {
    RuleSetResult r = rule_set_from_value(PyValue::integer(3));
    return r.ok() ? std::vector<ValidationError>{} : r.error();
  }();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].loc.empty());
  EXPECT_EQ(errors[0].msg, "应为映射");
}

// The misspelt "margins" is reported as unknown after the field errors, and list elements are
// located by index (allowed_sizes.1). A null margin or gutter_range is accepted, while a null
// tolerance or position inside them is not. A list given as a length is shown as […] in the
// message.
TEST(RuleSetValidation, PageSection) {
  expect_error_cases({
      {"page: {margins: {}, size: 5, allowed_sizes: [A4, 3]}\n",
       {"page.size：应为字符串", "page.allowed_sizes.1：应为字符串",
        "page.margins：未知字段（字段名是否写错？）"}},
      {"page: {margin: {tolerance: null}, distance_tolerance: null}\n",
       {"page.margin.tolerance：应为数值", "page.distance_tolerance：应为数值"}},
      {"page: {gutter_range: {position: null}}\n",
       {"page.gutter_range.position：应为 left / top / any 之一"}},
      {"page: {gutter_range: {position: right}}\n",
       {"page.gutter_range.position：应为 left / top / any 之一"}},
      {"page: [1]\n", {"page：应为映射"}},
      {"page: {margin: null, orientation: null, gutter_range: null}\n", {}},
      {"page: {margin: {top: [1]}}\n",
       {"page.margin.top：无法解析的长度：[…]（可写 2.54cm / 25.4mm / 1in / 72pt）"}},
  });
  // A bare number for a margin is read as centimetres and stored in twips: 2.5 / 2.54 * 72 * 20
  // gives 1417.32. A gutter_range with min above max is accepted, since no check ties the two
  // together.
  const RuleSet rules = valid_rules("page: {margin: {top: 2.5}, gutter_range: {min: 3, max: 1}}\n");
  ASSERT_TRUE(rules.page && rules.page->margin && rules.page->gutter_range);
  EXPECT_DOUBLE_EQ(*rules.page->margin->top, 1417.3228346456694);
  // Fields not written fall back to their defaults: 28.0 for both tolerances and Any for the
  // gutter position.
  EXPECT_EQ(rules.page->margin->tolerance, 28.0);
  EXPECT_EQ(rules.page->gutter_range->position, GutterPosition::Any);
  EXPECT_EQ(rules.page->distance_tolerance, 28.0);
}

// check_exif is unknown here, because the identity switch is named check_image_exif. Each
// numbering_levels element is tried both as a NumberingLevel mapping and as a plain string, and
// when both fail the errors of both readings are listed, under ".NumberingLevel" and ".str". An
// empty separators list, a missing format and a YAML float 1.1 as format are all refused.
TEST(RuleSetValidation, IdentityStructureCover) {
  // page_number takes fewer choices than footer, so page_number_only is refused for it. Setting
  // both must_be_blank and forbid is a section-level error at "cover", listed after unknown
  // fields, and it fires for any true spelling such as yes or 1.
  expect_error_cases({
      {"identity: {check_exif: true, check_comments: 2, cross_check_with: null, place_names: "
       "北京}\n",
       {"identity.check_comments：应为 true 或 false", "identity.cross_check_with：应为字符串",
        "identity.place_names：应为列表", "identity.check_exif：未知字段（字段名是否写错？）"}},
      {"structure: {pages: {max: null}}\n", {"structure.pages.max：应为整数"}},
      {"structure: {pages: 3}\n", {"structure.pages：应为映射"}},
      {"structure: {numbering_levels: null}\n", {"structure.numbering_levels：应为列表"}},
      {"structure: {numbering_levels: [{format: '1.1', separators: []}]}\n",
       {"structure.numbering_levels.0.NumberingLevel.separators：列表至少需要一项",
        "structure.numbering_levels.0.str：应为字符串"}},
      {"structure: {numbering_levels: [{form: '一', separators: [dunhao]}]}\n",
       {"structure.numbering_levels.0.NumberingLevel.format：缺少必填字段",
        "structure.numbering_levels.0.NumberingLevel.form：未知字段（字段名是否写错？）",
        "structure.numbering_levels.0.str：应为字符串"}},
      {"structure: {numbering_levels: [{format: '(一)', separators: [dunhao, comma]}]}\n",
       {"structure.numbering_levels.0.NumberingLevel.separators.1：应为 dunhao / dot / space / "
        "none 之一",
        "structure.numbering_levels.0.str：应为字符串"}},
      {"structure: {numbering_levels: [5]}\n",
       {"structure.numbering_levels.0.str：应为字符串",
        "structure.numbering_levels.0.NumberingLevel：应为映射"}},
      {"structure: {numbering_levels: [{format: 1.1, separators: [dot]}]}\n",
       {"structure.numbering_levels.0.NumberingLevel.format：应为 一 / (一) / 1 / 1.1 / 1.1.1 / "
        "1.1.1.1 / (1) / 1) / ① 之一",
        "structure.numbering_levels.0.str：应为字符串"}},
      {"headerfooter: {page_number: page_number_only, footer: x}\n",
       {"headerfooter.footer：应为 forbid / require / page_number_only / ignore 之一",
        "headerfooter.page_number：应为 forbid / require / ignore 之一"}},
      {"headerfooter: null\n", {"headerfooter：应为映射"}},
      {"cover: {must_be_blank: true, forbid: true, color: x}\n",
       {"cover.color：未知字段（字段名是否写错？）",
        "cover：「封面须空白」与「不得有封面」不能同时设"}},
      {"cover: {must_be_blank: yes, forbid: 1}\n",
       {"cover：「封面须空白」与「不得有封面」不能同时设"}},
  });
}

TEST(RuleSetValidation, LayoutPunctuationTableOverrides) {
  // Each special_symbols element must be exactly one character: '★☆' and '' fail the same way, 5
  // fails as a non-string and '★' passes. overflow_tolerance null goes to the length parser and is
  // quoted as None. Severity levels are case-sensitive, so "Major" is refused. A dotted key like
  // identity.blacklist stays one location segment, and "ok: minor" is accepted because keys are
  // not checked against known names.
  expect_error_cases({
      {"sealing: null\n", {"sealing：应为映射"}},
      {"layout: {max_consecutive_empty: 1.5, figures_placement: end}\n",
       {"layout.max_consecutive_empty：应为整数，不能带小数",
        "layout.figures_placement：应为 at_end / in_chapter / ignore 之一"}},
      {"layout: {shape_border: {width: 0.5pt, tolerance: null, color: black}}\n",
       {"layout.shape_border.width：应为数值", "layout.shape_border.tolerance：应为数值",
        "layout.shape_border.color：未知字段（字段名是否写错？）"}},
      {"layout: {shape_border: solid}\n", {"layout.shape_border：应为映射"}},
      {"punctuation: {special_symbols: ['★☆', '', 5, '★']}\n",
       {"punctuation.special_symbols.0：special_symbols 的元素必须是单个字符",
        "punctuation.special_symbols.1：special_symbols 的元素必须是单个字符",
        "punctuation.special_symbols.2：应为字符串"}},
      {"punctuation: {special_symbols: ★}\n", {"punctuation.special_symbols：应为列表"}},
      {"table: {overflow_tolerance: null}\n",
       {"table.overflow_tolerance：无法解析的长度：None（可写 2.54cm / 25.4mm / 1in / 72pt）"}},
      {"table: {vertical_alignment: middle, alignment: both}\n",
       {"table.vertical_alignment：应为 top / center / bottom 之一",
        "table.alignment：应为 left / center / right 之一"}},
      {"table: {border_format: {style: wavy}}\n",
       {"table.border_format.style：应为 single / double / dotted / dashed / thick 之一"}},
      {"severity_overrides: null\n", {"severity_overrides：应为映射"}},
      {"severity_overrides: [page]\n", {"severity_overrides：应为映射"}},
      {"severity_overrides: {page: Major, identity.blacklist: 2, 5: major, null: major, ok: "
       "minor}\n",
       {"severity_overrides.page：应为 blocking / major / minor / review 之一",
        "severity_overrides.identity.blacklist：应为 blocking / major / minor / review 之一",
        "severity_overrides.Int(5)：应为字符串", "severity_overrides.None：应为字符串"}},
  });
  // 0.2 is read as centimetres, giving 0.2 / 2.54 * 72 * 20 twips. figures_at_end: true with no
  // placement written sets placement to "at_end".
  const RuleSet rules = valid_rules(
      "table: {overflow_tolerance: 0.2, alignment: null}\nlayout: {figures_at_end: true}\n");
  EXPECT_DOUBLE_EQ(rules.table.overflow_tolerance, 0.2 / 2.54 * 72 * 20);
  EXPECT_EQ(rules.layout.figures_placement, "at_end");
}

// An empty mapping validates. Sections without optional wrappers take their default values, page
// and structure stay absent, and the table overflow tolerance defaults to 113.0.
TEST(RuleSetValidation, EmptyRootDefaults) {
  const RuleSet rules = valid_rules("{}\n");
  EXPECT_EQ(rules.meta, meta_default());
  EXPECT_EQ(rules.headerfooter, header_footer_default());
  EXPECT_FALSE(rules.page.has_value());
  EXPECT_FALSE(rules.structure.has_value());
  EXPECT_TRUE(rules.identity.check_doc_properties);
  EXPECT_FALSE(rules.identity.check_proprietary_codes);
  EXPECT_FALSE(rules.identity.place_names.has_value());
  EXPECT_EQ(rules.table.overflow_tolerance, 113.0);
  EXPECT_FALSE(rules.table.border_format.has_value());
  EXPECT_TRUE(rules.severity_overrides.empty());
}

// The identity blacklist keeps its own entries as written, duplicates included, then appends each
// top-level entry not already present, once. 乙 is already there, so only 甲公司 is added, a single
// time. The top-level list itself stays unchanged.
TEST(RuleSetValidation, KeywordMerge) {
  const RuleSet rules =
      valid_rules("blacklist: [甲公司, 甲公司, 乙]\nidentity: {blacklist: [乙, 丙, 丙]}\n");
  EXPECT_EQ(rules.identity.blacklist, (Lines{"乙", "丙", "丙", "甲公司"}));
  EXPECT_EQ(rules.blacklist, (Lines{"甲公司", "甲公司", "乙"}));
}

// A null scope is refused while an empty one is accepted. Mode values are compared exactly, so a
// trailing space fails. Within match, only style_in refuses null.
TEST(RuleSetValidation, StyleRuleValues) {
  expect_error_cases({
      {"scopes: {body: null, title: {}}\n", {"scopes.body：应为映射"}},
      {"scopes: {body: {paragraph: {line_spacing: {value: abc}}}}\n",
       {"scopes.body.paragraph.line_spacing.value：应为数值"}},
      {"meta: {mode: '明标 '}\n", {"meta.mode：应为 暗标 / 明标 / 通用 之一"}},
      {"scopes: {body: {match: {style_in: null, outline_level: null, in_table: null}}}\n",
       {"scopes.body.match.style_in：应为列表"}},
  });
  // A mix of quoted numbers, named font sizes and unit texts that must all validate together.
  const RuleSet rules = valid_rules(
      "identity: {place_names: []}\n"
      "scopes:\n"
      "  body:\n"
      "    priority: '10'\n"
      "    font: {size: 小四, size_min: 12pt, size_max: 10.5}\n"
      "    paragraph:\n"
      "      first_line_indent: {chars: '2'}\n"
      "      spacing: {before: 0.5cm, after: 0, tolerance: 1}\n"
      "      indent: {tolerance: 1}\n");
  ASSERT_TRUE(rules.identity.place_names.has_value());
  EXPECT_TRUE(rules.identity.place_names->empty());
  ASSERT_EQ(rules.scopes.size(), 1u);
  // scopes holds name and rule pairs in input order, so index 0 is body.
  const StyleRule& body = rules.scopes[0].second;
  EXPECT_EQ(body.priority, 10);
  ASSERT_TRUE(body.font && body.paragraph);
  // 小四 maps to 12 points and 12pt to 12. size_max below size_min is accepted, and forbid_hidden
  // defaults to true.
  EXPECT_EQ(body.font->size, 12.0);
  EXPECT_EQ(body.font->size_min, 12.0);
  EXPECT_EQ(body.font->size_max, 10.5);
  EXPECT_TRUE(body.font->forbid_hidden);
  ASSERT_TRUE(body.paragraph->first_line_indent && body.paragraph->spacing &&
              body.paragraph->indent);
  EXPECT_EQ(body.paragraph->first_line_indent->chars, 2.0);
  // The quoted '2' for chars becomes 2.0, and the tolerance that is not written defaults to 0.5.
  EXPECT_EQ(body.paragraph->first_line_indent->tolerance, 0.5);
  // Spacing fields are lengths in twips: 0.5cm gives 283.46, and the bare tolerance 1 is read as 1
  // cm, or 566.93. indent.tolerance 1, by contrast, stays the plain number 1.0.
  EXPECT_DOUBLE_EQ(*body.paragraph->spacing->before, 283.46456692913387);
  EXPECT_EQ(body.paragraph->spacing->after, 0.0);
  EXPECT_DOUBLE_EQ(body.paragraph->spacing->tolerance, 566.9291338582677);
  EXPECT_EQ(body.paragraph->indent->tolerance, 1.0);
}

}  // namespace
}  // namespace velqor::section_tests
