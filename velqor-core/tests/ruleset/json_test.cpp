// The rule set's JSON form: keys, order, nulls, and a round trip back through validation.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ruleset/baseline.h"
#include "ruleset/json.h"
#include "ruleset/pydantic/rule_set.h"

namespace velqor {
namespace {

using Json = nlohmann::ordered_json;

// Collects the keys in iteration order; with ordered_json that is insertion order, so comparing
// the result with a vector checks the order in which the serializer wrote the keys.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// The value a dotted rule-file path leads to; null when the path runs into a null or a gap.
Json at_path(const Json& root, std::string_view path) {
  const Json* node = &root;
  while (!path.empty()) {
    const std::size_t dot = path.find('.');
    const std::string key(path.substr(0, dot));
    // A node that is not an object, such as a section written as null, ends the walk with null.
    // This is why "structure.heading_continuity" reads as null in the default form.
    if (!node->is_object() || !node->contains(key)) return nullptr;
    node = &(*node)[key];
    // With no dot left, substr(0, npos) took the whole rest as the key and the path becomes empty,
    // so the loop ends. For example, "cover.forbid" takes "cover" and then "forbid".
    path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  }
  // An empty path returns the root itself.
  return *node;
}

// Lengths are held in twips but a bare number in a rule file is centimetres, so the way back
// writes them with the twips unit.
bool is_length_path(const std::vector<std::string>& path) {
  // Matches the path element by element, with "*" standing for any single key. The sizes must be
  // equal, so "page.margin.top" and "page.margin.tolerance" are lengths but "page.margin" is not.
  const auto is = [&](std::initializer_list<std::string_view> expected) {
    if (path.size() != expected.size()) return false;
    auto it = path.begin();
    for (std::string_view part : expected) {
      if (part != "*" && *it != part) return false;
      ++it;
    }
    return true;
  };
  return is({"page", "header_distance"}) || is({"page", "footer_distance"}) ||
         is({"page", "gutter"}) || is({"page", "distance_tolerance"}) ||
         is({"page", "margin", "*"}) || is({"page", "gutter_range", "min"}) ||
         is({"page", "gutter_range", "max"}) || is({"page", "gutter_range", "tolerance"}) ||
         is({"scopes", "*", "paragraph", "spacing", "*"}) || is({"table", "overflow_tolerance"});
}

// Turns the serialized JSON back into the PyValue tree that rule_set_from_value reads. The path
// holds only the object keys above the current value; array elements push nothing, so an array's
// items see their parent's path.
PyValue to_rule_value(const Json& json, std::vector<std::string>& path) {
  switch (json.type()) {
    case Json::value_t::null:
      return PyValue::none();
    case Json::value_t::boolean:
      return PyValue::boolean(json.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return PyValue::integer(json.get<std::int64_t>());
    case Json::value_t::number_float: {
      const double value = json.get<double>();
      // Only floats are checked against the length paths. Integers always pass through as plain
      // integers.
      if (!is_length_path(path)) return PyValue::floating(value);
      char buffer[64];
      // to_chars writes the shortest form that reads back to the same double. For example, 1417.0
      // becomes "1417", and then "1417dxa" is read as twips rather than as 1417 centimetres.
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
      return PyValue::str(std::string(buffer, end) + "dxa");
    }
    case Json::value_t::string:
      return PyValue::str(json.get<std::string>());
    case Json::value_t::array: {
      PyList items;
      for (const Json& item : json) items.push_back(to_rule_value(item, path));
      return PyValue::list(std::move(items));
    }
    case Json::value_t::object: {
      PyMap entries;
      for (auto it = json.begin(); it != json.end(); ++it) {
        // The key is pushed before recursing and popped after, so the path always names the value
        // being converted and lengths deeper in the tree are recognised.
        path.push_back(it.key());
        // Keys become text PyValues and keep their JSON order, so validation sees the entries in
        // the order they were written.
        entries.push_back({PyValue::str(it.key()), to_rule_value(it.value(), path)});
        path.pop_back();
      }
      return PyValue::map(std::move(entries));
    }
    default:
      // A JSON type the serializer is not expected to produce, for example binary, records a test
      // failure and converts to null, so the conversion still finishes.
      ADD_FAILURE() << "unexpected JSON type";
      return PyValue::none();
  }
}

// Serializes the rules, converts them back and validates them. On failure it reports every
// validation error with its dotted location and returns a default RuleSet, so the caller's
// equality check also fails unless the input was the default.
RuleSet round_trip(const RuleSet& rules) {
  std::vector<std::string> path;
  RuleSetResult back = rule_set_from_value(to_rule_value(rule_set_to_json(rules), path));
  if (!back.ok()) {
    for (const ValidationError& e : back.error()) {
      ADD_FAILURE() << join_location(e.loc) << "：" << e.msg;
    }
    return RuleSet{};
  }
  return *back;
}

// The default form keeps all thirteen top-level keys in a fixed order. Sections with no default
// (page, structure) are written as null rather than left out, and lengths such as
// overflow_tolerance are written as floats (113.0).
TEST(RuleSetJson, DefaultRuleSetForm) {
  const Json json = rule_set_to_json(RuleSet{});
  EXPECT_EQ(keys_of(json),
            (std::vector<std::string>{"meta", "blacklist", "page", "scopes", "identity",
                                      "structure", "headerfooter", "cover", "sealing", "layout",
                                      "punctuation", "table", "severity_overrides"}));
  EXPECT_EQ(json["meta"].dump(),
            R"({"project":"","source":"","created":"","reviewer_name":"格式检查",)"
            R"("reviewer_initials":"FC","mode":"暗标"})");
  EXPECT_EQ(json["blacklist"], Json::array());
  EXPECT_TRUE(json["page"].is_null());
  EXPECT_EQ(json["scopes"], Json::object());
  EXPECT_EQ(json["identity"].dump(),
            R"({"blacklist":[],"check_doc_properties":true,"check_generic_patterns":true,)"
            R"("check_revisions":true,"check_comments":true,"check_field_codes":true,)"
            R"("check_image_exif":true,"review_all_images":true,"cross_check_with":"",)"
            R"("check_proprietary_codes":false,"place_names":null})");
  EXPECT_TRUE(json["structure"].is_null());
  EXPECT_EQ(json["headerfooter"].dump(),
            R"({"header":"ignore","footer":"ignore","page_number":"ignore","toc":"ignore",)"
            R"("page_number_must_be_field":false,"toc_must_be_field":false})");
  EXPECT_EQ(json["cover"].dump(),
            R"({"must_be_blank":false,"required_keywords":[],"forbid":false})");
  EXPECT_EQ(json["sealing"].dump(),
            R"({"forbid_seal":false,"require_seal":false,"report_rsid":false})");
  EXPECT_EQ(json["layout"].dump(),
            R"({"max_consecutive_empty":null,"figures_placement":"ignore","figures_at_end":false,)"
            R"("require_grayscale_images":false,"drawing_regions":[],)"
            R"("forbid_page_background":false,"require_centered_figures":false,)"
            R"("shape_border":null})");
  EXPECT_EQ(json["punctuation"].dump(),
            R"({"chinese_only":false,"english_context":false,"forbid_multiple_spaces":false,)"
            R"("forbid_leading_space":false,"forbid_spaces":false,"special_symbols":[]})");
  EXPECT_EQ(json["table"].dump(),
            R"({"repeat_header_min_rows":null,"forbid_overflow":false,)"
            R"("overflow_tolerance":113.0,"vertical_alignment":null,"forbid_shading":false,)"
            R"("alignment":null,"border_black":false,"border_format":null})");
  EXPECT_EQ(json["severity_overrides"], Json::object());

  // at_path reads single values through dotted paths, the same form used for locations in rule
  // files.
  EXPECT_EQ(at_path(json, "identity.check_doc_properties"), true);
  EXPECT_EQ(at_path(json, "cover.forbid"), false);
  EXPECT_TRUE(at_path(json, "structure.heading_continuity").is_null());
}

// Setting only margin.top shows that the other fields of a present section are written as null,
// while fields with a default, such as tolerance 28.0, keep it. An explicit false in a match is
// written as false, not null.
TEST(RuleSetJson, AbsentPartsAreNullAndKeepTheirKeys) {
  RuleSet rules;
  rules.page = PageRules{};
  rules.page->margin = MarginRule{};
  rules.page->margin->top = 1417.0;
  StyleRule plain;
  plain.match.in_table = false;
  rules.scopes.push_back({"plain", plain});
  const Json json = rule_set_to_json(rules);

  EXPECT_EQ(json["page"].dump(),
            R"({"size":null,"allowed_sizes":[],"orientation":null,)"
            R"("margin":{"top":1417.0,"bottom":null,"left":null,"right":null,"tolerance":28.0},)"
            R"("header_distance":null,"footer_distance":null,"gutter":null,"gutter_range":null,)"
            R"("distance_tolerance":28.0})");
  EXPECT_EQ(json["scopes"]["plain"].dump(),
            R"({"match":{"style_in":[],"style_not_in":[],"outline_level":null,"in_table":false,)"
            R"("in_textbox":null,"in_header":null,"regex":null},"font":null,"paragraph":null,)"
            R"("priority":0})");
}

// Enumerations are written as lowercase text. A non-finite length or size is written as null:
// infinity for gutter, NaN for the font size. A numbering level is either plain text or an object
// with a format and separators.
TEST(RuleSetJson, EnumerationsNonFiniteNumbersAndRepeatedKeys) {
  RuleSet rules;
  rules.page = PageRules{};
  rules.page->gutter_range = GutterRange{};
  rules.page->gutter_range->position = GutterPosition::Top;
  rules.page->gutter = std::numeric_limits<double>::infinity();
  rules.structure = StructureRules{};
  rules.structure->numbering_levels = {
      std::string("第一章"),
      NumberingLevelSpec{NumberingForm::ParenChineseNumeral,
                         {NumberingSeparator::None, NumberingSeparator::Dunhao}}};
  // PageCountRule is built as {max, min}, and the JSON keeps that order: "max" before "min".
  rules.structure->pages = PageCountRule{50, 1};
  StyleRule nan_size;
  nan_size.font = FontRule{};
  nan_size.font->size = std::nan("");
  rules.scopes = {{"a", nan_size}, {"b", StyleRule{}}, {"a", StyleRule{}}};
  // The three overrides repeat "page". Only its last value, "review", survives, at the position
  // where "page" first appeared.
  rules.severity_overrides = {{"page", "major"}, {"font", "minor"}, {"page", "review"}};
  const Json json = rule_set_to_json(rules);

  EXPECT_EQ(json["page"]["gutter_range"].dump(),
            R"({"min":null,"max":null,"position":"top","tolerance":28.0})");
  EXPECT_TRUE(json["page"]["gutter"].is_null());
  EXPECT_EQ(json["structure"]["numbering_levels"].dump(),
            R"json(["第一章",{"format":"(一)","separators":["none","dunhao"]}])json");
  EXPECT_EQ(json["structure"]["pages"].dump(), R"({"max":50,"min":1})");
  EXPECT_EQ(keys_of(json["structure"]),
            (std::vector<std::string>{"pages", "numbering_levels", "heading_continuity",
                                      "required_phrases", "chapter_new_page", "forbid_blank_pages",
                                      "forbid_tables", "forbid_figures", "manual_numbering",
                                      "duplicate_paragraphs", "attachment_new_page"}));
  // A repeated name replaces the value in its first position.
  EXPECT_EQ(keys_of(json["scopes"]), (std::vector<std::string>{"a", "b"}));
  // The font is null because the second "a" entry, a default StyleRule, replaced the first entry
  // that had the NaN size.
  EXPECT_TRUE(json["scopes"]["a"]["font"].is_null());
  EXPECT_EQ(json["severity_overrides"].dump(), R"({"page":"review","font":"minor"})");

  StyleRule with_nan = nan_size;
  // style_rule_to_json returns the scope name with its object, the same pair that fills the
  // "scopes" mapping.
  const auto [name, scope] = style_rule_to_json("x", with_nan);
  EXPECT_EQ(name, "x");
  EXPECT_TRUE(scope["font"]["size"].is_null());
  // Every one of the fifteen font keys is written even when its value is null, so the key set does
  // not depend on which fields are set.
  EXPECT_EQ(keys_of(scope["font"]).size(), 15u);
}

// The built-in baseline must come back unchanged after serialization and validation, so every
// value it holds has to survive the length tagging and the enum text.
TEST(RuleSetJson, BaselineRoundTripsThroughValidation) {
  RuleFileResult baseline = load_baseline_rule_set();
  ASSERT_TRUE(baseline.ok()) << fmt_rule_file_error(baseline.error());
  EXPECT_EQ(round_trip(*baseline), *baseline);
}

// Sets every field to a value other than its default. Lengths given in cm, mm and pt are loaded as
// twips, written as floats and tagged "dxa" on the way back, so any loss in a conversion shows up
// as an inequality.
TEST(RuleSetJson, EveryFieldRoundTripsThroughValidation) {
  RuleFileResult full = rule_set_from_yaml(R"(
meta: {project: 项目, source: 来源, created: "2024-05-01", reviewer_name: 张三,
       reviewer_initials: ZS, mode: 明标}
blacklist: [甲公司]
page:
  size: A3
  allowed_sizes: [A4, B5]
  orientation: landscape
  margin: {top: 3cm, left: 28mm, tolerance: 1pt}
  header_distance: 1.5cm
  footer_distance: 1.75cm
  gutter: 0.5cm
  gutter_range: {min: 0cm, max: 1cm, position: left, tolerance: 2mm}
  distance_tolerance: 10pt
scopes:
  body:
    priority: -3
    match: {style_in: [Normal], style_not_in: [Title], outline_level: 9, in_table: false,
            in_textbox: true, in_header: false, regex: '^\d+'}
    font: {eastasia: 黑体, ascii: Arial, size: 小四, size_min: 9, size_max: 16pt, bold: true,
           italic: false, underline: true, require_black: true, forbid_hidden: false,
           standard_char_spacing: true, standard_char_position: true,
           standard_char_scale: true, forbid_decorations: true, forbid_highlight: true}
    paragraph:
      line_spacing: {rule: exact, value: 22, tolerance: 0.5}
      first_line_indent: {chars: 2, tolerance: 0.25}
      alignment: both
      spacing: {before: 6pt, after: 0.3cm, tolerance: 3pt}
      outline_level: 2
      indent: {left: 1.5, right: 0, tolerance: 0.1}
      forbid_shading: true
      require_ltr: true
identity:
  blacklist: [乙公司]
  check_doc_properties: false
  check_generic_patterns: false
  check_revisions: false
  check_comments: false
  check_field_codes: false
  check_image_exif: false
  review_all_images: false
  cross_check_with: other.docx
  check_proprietary_codes: true
  place_names: [北京]
structure:
  pages: {max: 120, min: 3}
  numbering_levels: [一, {format: "1.1", separators: [dot, space]}]
  heading_continuity: true
  required_phrases: [技术方案]
  chapter_new_page: true
  forbid_blank_pages: true
  forbid_tables: true
  forbid_figures: true
  manual_numbering: true
  duplicate_paragraphs: true
  attachment_new_page: [附件]
headerfooter: {header: require, footer: page_number_only, page_number: require, toc: ignore,
               page_number_must_be_field: true, toc_must_be_field: true}
cover: {must_be_blank: false, required_keywords: [投标], forbid: true}
sealing: {forbid_seal: false, require_seal: true, report_rsid: true}
layout: {max_consecutive_empty: 2, figures_placement: at_end, figures_at_end: true,
         require_grayscale_images: true, drawing_regions: [封面], forbid_page_background: true,
         require_centered_figures: true, shape_border: {width: 0.75, style: single}}
punctuation: {chinese_only: true, english_context: true, forbid_multiple_spaces: true,
              forbid_leading_space: true, forbid_spaces: true, special_symbols: ["※"]}
table: {repeat_header_min_rows: 2, forbid_overflow: true, overflow_tolerance: 50,
        vertical_alignment: center, forbid_shading: true, alignment: center,
        border_black: true, border_format: {width: 0.5, style: double, tolerance: 0.2}}
severity_overrides: {page: minor, font.size: review}
)");
  ASSERT_TRUE(full.ok()) << fmt_rule_file_error(full.error());
  EXPECT_EQ(round_trip(*full), *full);
  // The default rule set, with its null sections, must also survive the round trip.
  EXPECT_EQ(round_trip(RuleSet{}), RuleSet{});
}

}  // namespace
}  // namespace velqor
