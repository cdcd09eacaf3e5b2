/*
 * Tests the sealing, layout, punctuation and table sections: their defaults, the fields each one
 * reads and the exact errors for bad input. Each test builds rules from short YAML text through
 * valid_rules, expect_error_cases or refused. BorderSpec checks apply to both layout.shape_border
 * and table.border_format.
 */
#include "sections_test_support.h"

namespace velqor::section_tests {
namespace {

// The style message shared by both border specifications.
const std::string kStyles = "应为 single / double / dotted / dashed / thick 之一";

// ---- sealing ----

TEST(SealingSection, DefaultsFlagsAndErrors) {
  // All three flags default to false. SealingRules compares its fields in the order forbid_seal,
  // require_seal, report_rsid.
  EXPECT_EQ(valid_rules("{}").sealing, (SealingRules{false, false, false}));
  // Forbidding and requiring a seal at once is not refused here.
  EXPECT_EQ(valid_rules("sealing: {forbid_seal: true, require_seal: true}").sealing,
            (SealingRules{true, true, false}));
  EXPECT_EQ(valid_rules("sealing: {report_rsid: on}").sealing, (SealingRules{false, false, true}));
  expect_error_cases({
      {"sealing: null", {"sealing：应为映射"}},
      {"sealing: {forbid_seal: null}", {"sealing.forbid_seal：应为 true 或 false"}},
      {"sealing: {seal: true}", {"sealing.seal：未知字段（字段名是否写错？）"}},
  });
}

// ---- layout ----

TEST(LayoutSection, DefaultsAndFields) {
  // An empty layout mapping equals the defaults.
  EXPECT_EQ(valid_rules("layout: {}").layout, LayoutRules{});
  const RuleSet rules = valid_rules(
      "layout:\n"
      "  max_consecutive_empty: 2\n"
      "  figures_placement: in_chapter\n"
      "  require_grayscale_images: true\n"
      "  drawing_regions: [平面布置图, 网络拓扑图]\n"
      "  forbid_page_background: true\n"
      "  require_centered_figures: true\n"
      "  shape_border: {width: 0.5, style: single}\n");
  const LayoutRules& layout = rules.layout;
  EXPECT_EQ(layout.max_consecutive_empty, 2);
  EXPECT_EQ(layout.figures_placement, "in_chapter");
  EXPECT_FALSE(layout.figures_at_end);
  EXPECT_TRUE(layout.require_grayscale_images && layout.forbid_page_background &&
              layout.require_centered_figures);
  EXPECT_EQ(layout.drawing_regions, (std::vector<std::string>{"平面布置图", "网络拓扑图"}));
  // The border width is a plain number, and the tolerance that is not written defaults to 0.1.
  EXPECT_EQ(layout.shape_border, (BorderSpec{0.5, "single", 0.1}));
  // A null max_consecutive_empty leaves the limit absent.
  EXPECT_FALSE(valid_rules("layout: {max_consecutive_empty: null}").layout.max_consecutive_empty);
}

// figures_at_end forces the placement to "at_end" when it is unset or "ignore", but an explicit
// "in_chapter" is kept. The flag itself stays true either way.
TEST(LayoutSection, FiguresAtEndSetsThePlacementOnlyWhenNoneWasChosen) {
  const RuleSet at_end = valid_rules("layout: {figures_at_end: true}");
  EXPECT_EQ(at_end.layout.figures_placement, "at_end");
  EXPECT_TRUE(at_end.layout.figures_at_end);
  EXPECT_EQ(valid_rules("layout: {figures_at_end: true, figures_placement: ignore}")
                .layout.figures_placement,
            "at_end");
  const RuleSet kept = valid_rules("layout: {figures_at_end: true, figures_placement: in_chapter}");
  EXPECT_EQ(kept.layout.figures_placement, "in_chapter");
  EXPECT_TRUE(kept.layout.figures_at_end);
}

// An empty border keeps width and style absent with tolerance 0.1, and a null border leaves none
// at all. A quoted width is read as a number, a null style stays absent, and an explicit tolerance
// 0 overrides the default.
TEST(LayoutSection, BorderSpecification) {
  EXPECT_EQ(valid_rules("layout: {shape_border: {}}").layout.shape_border,
            (BorderSpec{std::nullopt, std::nullopt, 0.1}));
  EXPECT_EQ(valid_rules("layout: {shape_border: null}").layout.shape_border, std::nullopt);
  EXPECT_EQ(valid_rules("layout: {shape_border: {width: '1.5', style: null, tolerance: 0}}")
                .layout.shape_border,
            (BorderSpec{1.5, std::nullopt, 0.0}));
}

// figures_placement is a required choice, so null is refused. Unknown keys are reported after the
// field errors of the same mapping.
TEST(LayoutSection, Errors) {
  expect_error_cases({
      {"layout: null", {"layout：应为映射"}},
      {"layout: {figures_placement: end}",
       {"layout.figures_placement：应为 at_end / in_chapter / ignore 之一"}},
      {"layout: {figures_placement: null}",
       {"layout.figures_placement：应为 at_end / in_chapter / ignore 之一"}},
      {"layout: {max_consecutive_empty: 1.5}",
       {"layout.max_consecutive_empty：应为整数，不能带小数"}},
      {"layout: {drawing_regions: null}", {"layout.drawing_regions：应为列表"}},
      // Border widths are plain numbers of points: no unit words.
      {"layout: {shape_border: {width: 0.5pt}}", {"layout.shape_border.width：应为数值"}},
      {"layout: {shape_border: {tolerance: null}}", {"layout.shape_border.tolerance：应为数值"}},
      {"layout: {shape_border: {color: black}}",
       {"layout.shape_border.color：未知字段（字段名是否写错？）"}},
      {"layout: {shape_border: solid}", {"layout.shape_border：应为映射"}},
      {"layout: {shape_border: {style: wavy}, shape_borders: {}}",
       {"layout.shape_border.style：" + kStyles,
        "layout.shape_borders：未知字段（字段名是否写错？）"}},
  });
}

// ---- punctuation ----

TEST(PunctuationSection, FlagsAndSymbols) {
  EXPECT_EQ(valid_rules("punctuation: {}").punctuation, PunctuationRules{});
  const RuleSet rules = valid_rules(
      "punctuation: {chinese_only: true, english_context: true, forbid_multiple_spaces: true,\n"
      "  forbid_leading_space: true, forbid_spaces: true,\n"
      "  special_symbols: ['★', '☆', '★', '\U0001F600', \"\\t\"]}");
  // special_symbols keeps duplicates and accepts any single code point, including a character
  // outside the basic plane and a tab.
  EXPECT_EQ(rules.punctuation,
            (PunctuationRules{true, true, true, true, true, {"★", "☆", "★", "\U0001F600", "\t"}}));
}

// Each bad element is reported at its own index, so one list can yield several errors. Length is
// counted in code points.
TEST(PunctuationSection, Errors) {
  const std::string one_char = "special_symbols 的元素必须是单个字符";
  expect_error_cases({
      {"punctuation: null", {"punctuation：应为映射"}},
      {"punctuation: {special_symbols: ★}", {"punctuation.special_symbols：应为列表"}},
      {"punctuation: {special_symbols: null}", {"punctuation.special_symbols：应为列表"}},
      // e followed by a combining acute accent is two code points.
      {"punctuation: {special_symbols: ['★☆', '', 5, '★', \"e\\u0301\"]}",
       {"punctuation.special_symbols.0：" + one_char, "punctuation.special_symbols.1：" + one_char,
        "punctuation.special_symbols.2：应为字符串", "punctuation.special_symbols.4：" + one_char}},
      {"punctuation: {forbid_spaces: 2}", {"punctuation.forbid_spaces：应为 true 或 false"}},
  });
  // refused returns the structured errors: location segments, message and kind, here BadValue for
  // a symbol of the wrong length.
  EXPECT_EQ(refused("punctuation: {special_symbols: ['★', '★☆']}"),
            (std::vector<ValidationError>{
                {{"punctuation", "special_symbols", "1"}, one_char, K::BadValue}}));
}

// ---- table ----

TEST(TableSection, DefaultsAndFields) {
  // Optional fields stay absent, and the overflow tolerance defaults to 113.0.
  const TableRules defaults = valid_rules("table: {}").table;
  EXPECT_EQ(defaults, TableRules{});
  EXPECT_FALSE(defaults.repeat_header_min_rows);
  EXPECT_FALSE(defaults.forbid_overflow);
  EXPECT_EQ(defaults.overflow_tolerance, 113.0);
  EXPECT_FALSE(defaults.vertical_alignment || defaults.alignment || defaults.border_format);

  const RuleSet rules = valid_rules(
      "table: {repeat_header_min_rows: 10, forbid_overflow: true, overflow_tolerance: 2mm,\n"
      "  vertical_alignment: center, forbid_shading: true, alignment: right, border_black: true,\n"
      "  border_format: {width: 0.75, style: thick, tolerance: 0.25}}");
  const TableRules& t = rules.table;
  EXPECT_EQ(t.repeat_header_min_rows, 10);
  EXPECT_TRUE(t.forbid_overflow && t.forbid_shading && t.border_black);
  // 2mm is twice the twips of one millimetre, 56.69 each.
  EXPECT_EQ(t.overflow_tolerance, 2 * 56.69291338582677);
  EXPECT_EQ(t.vertical_alignment, "center");
  EXPECT_EQ(t.alignment, "right");
  EXPECT_EQ(t.border_format, (BorderSpec{0.75, "thick", 0.25}));

  // A bare number is taken as centimetres, as for every length.
  EXPECT_EQ(valid_rules("table: {overflow_tolerance: 0.2}").table.overflow_tolerance,
            0.2 / 2.54 * 72 * 20);
  // Null alignments stay absent, so the section equals the defaults.
  EXPECT_EQ(valid_rules("table: {alignment: null, vertical_alignment: null}").table, TableRules{});
}

TEST(TableSection, Errors) {
  // overflow_tolerance is always parsed as a length, so null is quoted as None. A border_format
  // given as a list is refused as not a mapping.
  expect_error_cases({
      {"table: null", {"table：应为映射"}},
      {"table: {overflow_tolerance: null}",
       {"table.overflow_tolerance：无法解析的长度：None（可写 2.54cm / 25.4mm / 1in / 72pt）"}},
      {"table: {overflow_tolerance: 2毫米x}",
       {"table.overflow_tolerance：无法解析的长度：'2毫米x'（可写 2.54cm / 25.4mm / 1in / 72pt）"}},
      {"table: {vertical_alignment: middle}",
       {"table.vertical_alignment：应为 top / center / bottom 之一"}},
      {"table: {alignment: both}", {"table.alignment：应为 left / center / right 之一"}},
      {"table: {repeat_header_min_rows: abc}", {"table.repeat_header_min_rows：应为整数"}},
      {"table: {border_format: {style: wavy}}", {"table.border_format.style：" + kStyles}},
      {"table: {border_format: [single]}", {"table.border_format：应为映射"}},
  });
}

}  // namespace
}  // namespace velqor::section_tests
