/*
 * Tests the page section: which fields stay absent or take defaults, how lengths written in cm,
 * mm, pt, dxa or with no unit become twips, and the error lines for bad types, unknown choices,
 * unparseable lengths and unknown keys. Each case loads YAML through the shared helpers
 * valid_rules, refused and expect_error_cases. Records that fail add no errors of their own beyond
 * their fields' errors.
 */
#include <optional>

#include "sections_test_support.h"

namespace velqor::section_tests {
namespace {

// 566.929… twips per centimetre follows from 1440 twips per inch divided by 2.54 cm per inch.
constexpr double kTwips25cm = 1417.3228346456694;  // 2.5 × 566.9291338582677

TEST(PageSection, SizeAloneLeavesEveryOtherFieldAtItsDefault) {
  const RuleSet rules = valid_rules("page: {size: A4}");
  ASSERT_TRUE(rules.page);
  PageRules expected;
  expected.size = "A4";
  EXPECT_EQ(*rules.page, expected);
  // distance_tolerance defaults to 28 twips even when only size is given.
  EXPECT_EQ(rules.page->distance_tolerance, 28.0);
  EXPECT_FALSE(rules.page->margin);
  EXPECT_FALSE(rules.page->gutter_range);
}

TEST(PageSection, NullPageAndNullSubRecordsAreAbsent) {
  // An explicit null and an empty value both leave page unset.
  EXPECT_FALSE(valid_rules("page: null").page);
  EXPECT_FALSE(valid_rules("page:").page);
  // Null sub-records are treated as absent, so the result compares equal to a default-built
  // PageRules.
  const RuleSet rules = valid_rules("page: {margin: null, orientation: null, gutter_range: null}");
  ASSERT_TRUE(rules.page);
  EXPECT_EQ(*rules.page, PageRules{});
}

TEST(PageSection, MarginLengthsInTwips) {
  const RuleSet unit = valid_rules("page: {margin: {top: 2.5cm}}");
  ASSERT_TRUE(unit.page && unit.page->margin);
  EXPECT_EQ(unit.page->margin->top, kTwips25cm);
  // Margin sides that are not given stay unset rather than zero, while the margin tolerance still
  // defaults to 28 twips.
  EXPECT_FALSE(unit.page->margin->bottom);
  EXPECT_FALSE(unit.page->margin->left);
  EXPECT_FALSE(unit.page->margin->right);
  EXPECT_EQ(unit.page->margin->tolerance, 28.0);

  // A bare number is centimetres.
  const RuleSet bare = valid_rules("page: {margin: {top: 2.5, bottom: '25mm', tolerance: 0.05cm}}");
  ASSERT_TRUE(bare.page && bare.page->margin);
  EXPECT_DOUBLE_EQ(*bare.page->margin->top, kTwips25cm);
  // A quoted '25mm' parses like an unquoted length: 25 × 56.69 twips per millimetre. A tolerance
  // of 0.05cm becomes 0.05 × 566.93.
  EXPECT_EQ(bare.page->margin->bottom, 25 * 56.69291338582677);
  EXPECT_EQ(bare.page->margin->tolerance, 0.05 * 566.9291338582677);
}

TEST(PageSection, EveryFieldTogether) {
  const RuleSet rules = valid_rules(
      "page:\n"
      "  size: A4\n"
      "  allowed_sizes: [A4, A3]\n"
      "  orientation: landscape\n"
      "  header_distance: 1.5cm\n"
      "  footer_distance: 72pt\n"
      "  gutter: 0\n"
      "  gutter_range: {min: 2cm, max: 1cm, position: top, tolerance: 1pt}\n"
      "  distance_tolerance: 10dxa\n");
  ASSERT_TRUE(rules.page);
  const PageRules& page = *rules.page;
  EXPECT_EQ(page.size, "A4");
  EXPECT_EQ(page.allowed_sizes, (std::vector<std::string>{"A4", "A3"}));
  EXPECT_EQ(page.orientation, "landscape");
  EXPECT_EQ(page.header_distance, 1.5 * 566.9291338582677);
  // 72pt is one inch, so at 20 twips per point it becomes 1440 twips.
  EXPECT_EQ(page.footer_distance, 1440.0);
  // A bare 0 is accepted as a length of zero.
  EXPECT_EQ(page.gutter, 0.0);
  // min above max is not this layer's business.
  ASSERT_TRUE(page.gutter_range);
  EXPECT_EQ(page.gutter_range->min, 2 * 566.9291338582677);
  EXPECT_EQ(page.gutter_range->max, 566.9291338582677);
  EXPECT_EQ(page.gutter_range->position, GutterPosition::Top);
  // A tolerance of 1pt becomes 20 twips.
  EXPECT_EQ(page.gutter_range->tolerance, 20.0);
  // dxa is already twips, so 10dxa stays 10.
  EXPECT_EQ(page.distance_tolerance, 10.0);
}

TEST(PageSection, GutterRangeWithoutPositionIsAny) {
  const RuleSet rules = valid_rules("page: {gutter_range: {}}");
  ASSERT_TRUE(rules.page && rules.page->gutter_range);
  EXPECT_EQ(*rules.page->gutter_range, GutterRange{});
  // An empty gutter_range gives position Any and the 28-twip default tolerance.
  EXPECT_EQ(rules.page->gutter_range->position, GutterPosition::Any);
  EXPECT_EQ(rules.page->gutter_range->tolerance, 28.0);
}

TEST(PageSection, Errors) {
  // Choices are case sensitive, so Portrait fails. Both 'abc' and '2 cms' fail length parsing, and
  // the message quotes the raw text. In the last case the misspelled margins key is reported after
  // the size and list-item errors, even though it comes first in the file.
  expect_error_cases({
      {"page: [A4]", {"page：应为映射"}},
      {"page: {margin: {tolerance: null}}", {"page.margin.tolerance：应为数值"}},
      {"page: {gutter_range: {tolerance: null}}", {"page.gutter_range.tolerance：应为数值"}},
      {"page: {distance_tolerance: null}", {"page.distance_tolerance：应为数值"}},
      {"page: {orientation: Portrait}", {"page.orientation：应为 portrait / landscape 之一"}},
      {"page: {gutter_range: {position: right}}",
       {"page.gutter_range.position：应为 left / top / any 之一"}},
      {"page: {gutter_range: {position: null}}",
       {"page.gutter_range.position：应为 left / top / any 之一"}},
      {"page: {margin: {top: abc}}",
       {"page.margin.top：无法解析的长度：'abc'（可写 2.54cm / 25.4mm / 1in / 72pt）"}},
      {"page: {gutter: 2 cms}",
       {"page.gutter：无法解析的长度：'2 cms'（可写 2.54cm / 25.4mm / 1in / 72pt）"}},
      {"page: {margin: 3}", {"page.margin：应为映射"}},
      {"page: {gutter_range: [1]}", {"page.gutter_range：应为映射"}},
      {"page: {allowed_sizes: null}", {"page.allowed_sizes：应为列表"}},
      {"page: {margin: {top: 1, color: red}}", {"page.margin.color：未知字段（字段名是否写错？）"}},
      // Unknown keys come after the errors of every field, whatever their place in the file.
      {"page: {margins: {top: 1}, size: 4, allowed_sizes: [A4, 3]}",
       {"page.size：应为字符串", "page.allowed_sizes.1：应为字符串",
        "page.margins：未知字段（字段名是否写错？）"}},
  });
}

TEST(PageSection, FailedRecordsLeaveOnlyTheirOwnErrors) {
  // The markers of the failed margin and page never reach the caller.
  const std::vector<ValidationError> errors = refused("page: {margin: {top: x}}");
  ASSERT_EQ(errors.size(), 1u);
  // The location is kept as separate segments; it is joined with dots only when rendered.
  EXPECT_EQ(errors[0].loc, (std::vector<std::string>{"page", "margin", "top"}));
  EXPECT_EQ(errors[0].kind, K::BadValue);
}

}  // namespace
}  // namespace velqor::section_tests
