// The JSON form of the catalog that the interface's check-item panel is built from.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "pyyaml/pyyaml.h"

namespace velqor {
namespace {

using nlohmann::ordered_json;

// Checks catalog_to_json, which turns a parsed Catalog into the ordered JSON the check-item panel
// reads, and py_value_to_json, which converts the values inside it. ordered_json keeps members in
// insertion order, so member_names returns the order the converter wrote them in, and the tests
// compare that order as a fixed list. parsed wraps parse_catalog and turns a parse error into a
// test failure and an empty catalog. The cases cover the stored catalog, a small catalog with odd
// values, an empty catalog, a repeated choice label, map keys of every value kind, and scalar
// limits.
std::vector<std::string> member_names(const ordered_json& object) {
  std::vector<std::string> names;
  // Iterating an ordered_json object visits members in insertion order, and it.key() gives each
  // name.
  for (auto it = object.begin(); it != object.end(); ++it) names.push_back(it.key());
  return names;
}

Catalog parsed(std::string_view text) {
  auto catalog = parse_catalog(text);
  if (!catalog.ok()) {
    ADD_FAILURE() << catalog.error().message;
    // On failure it returns an empty Catalog, so the test goes on and its later expectations
    // report what is missing.
    return {};
  }
  return std::move(catalog).value();
}

TEST(CatalogJson, StoredCatalogMembersCountsAndLabels) {
  auto catalog = load_embedded_catalog();
  ASSERT_TRUE(catalog.ok()) << catalog.error().message;
  const ordered_json json = catalog_to_json(*catalog);

  EXPECT_EQ(member_names(json),
            (std::vector<std::string>{"version", "stats", "verdict_labels", "categories"}));
  EXPECT_EQ(json["version"], 1);
  // Implemented counts only items with implemented true. The manual-review figure is the total
  // minus the items whose verdict is exactly certain (85 − 64 = 21), and the clause count matches
  // the 124 evidence entries.
  EXPECT_EQ(json["stats"].dump(),
            R"({"总数":85,"已实现":85,"待实现":0,"可确定判定":64,"须人工复核":21,"引用条款":124})");
  EXPECT_EQ(json["verdict_labels"].dump(),
            R"({"certain":"可确定判定","proxy":"只能代理判定","review":"须人工复核"})");

  ASSERT_EQ(json["categories"].size(), 12u);
  std::size_t items = 0, params = 0;
  for (const ordered_json& category : json["categories"]) {
    EXPECT_EQ(member_names(category), (std::vector<std::string>{"id", "name", "note", "items"}));
    // A category without a note still carries an empty string here, never null.
    EXPECT_TRUE(category["note"].is_string());
    for (const ordered_json& item : category["items"]) {
      ++items;
      EXPECT_EQ(member_names(item),
                (std::vector<std::string>{"id", "name", "modes", "severity", "implemented",
                                          "verdict", "verdict_label", "verdict_note", "scoped",
                                          "has_fixed_value", "params", "evidence"}));
      for (const ordered_json& param : item["params"]) {
        ++params;
        EXPECT_EQ(member_names(param),
                  (std::vector<std::string>{"key", "label", "type", "default", "choices",
                                            "choice_labels", "hint"}));
      }
      for (const ordered_json& clause : item["evidence"]) {
        EXPECT_EQ(member_names(clause), (std::vector<std::string>{"text", "source"}));
      }
    }
  }
  EXPECT_EQ(items, 85u);
  // 56 parameters, the same total the content test sums from the catalog itself.
  EXPECT_EQ(params, 56u);
}

TEST(CatalogJson, StoredItemsCarryWhatThePageShows) {
  auto catalog = load_embedded_catalog();
  ASSERT_TRUE(catalog.ok()) << catalog.error().message;
  const ordered_json json = catalog_to_json(*catalog);
  const ordered_json& fonts = json["categories"][1];
  EXPECT_EQ(fonts["id"], "B");
  EXPECT_EQ(fonts["name"], "字体");

  const ordered_json& bold = fonts["items"][4];
  EXPECT_EQ(bold["id"], "font.bold");
  // has_fixed_value reports that a fixed value is present, not what it is.
  EXPECT_TRUE(bold["has_fixed_value"].get<bool>());  // its fixed value is false
  EXPECT_TRUE(bold["scoped"].get<bool>());
  EXPECT_EQ(bold["verdict_label"], "可确定判定");
  // An item without parameters gets an empty array, not null.
  EXPECT_EQ(bold["params"], ordered_json::array());

  const ordered_json& gutter = json["categories"][0]["items"][6];
  EXPECT_EQ(gutter["id"], "page.gutter");
  // Choices stay an array, while choice_labels becomes an object keyed by choice value in catalog
  // order; a missing hint is an empty string.
  EXPECT_EQ(gutter["params"][2].dump(),
            R"({"key":"position","label":"位置","type":"choice","default":"left",)"
            R"("choices":["left","top","any"],"choice_labels":{"left":"靠左","top":"靠上",)"
            R"("any":"不限"},"hint":""})");

  const ordered_json& numbering = json["categories"][8]["items"][1];
  EXPECT_EQ(numbering["id"], "structure.numbering_style");
  EXPECT_EQ(numbering["verdict_label"], "可确定判定");
  // A default that is a list of maps converts element by element, and the format "1.1" stays a
  // JSON string.
  EXPECT_EQ(numbering["params"][0]["default"].dump(),
            R"([{"format":"一","separators":["dunhao"]},)"
            R"({"format":"1.1","separators":["none","space"]},)"
            R"({"format":"1.1.1","separators":["none","space"]}])");

  const ordered_json& spacing = json["categories"][2]["items"][0];
  EXPECT_EQ(spacing["id"], "paragraph.line_spacing");
  EXPECT_TRUE(spacing["params"][1]["default"].is_number_float());
  // The float default is dumped as 1.0, so the page can tell it apart from an integer.
  EXPECT_EQ(spacing["params"][1]["default"].dump(), "1.0");
  EXPECT_TRUE(json["categories"][2]["items"][2]["params"][0]["default"].is_number_integer());

  const ordered_json& seal = json["categories"][5]["items"][5];
  EXPECT_EQ(seal["id"], "identity.seal");
  EXPECT_EQ(seal["verdict_label"], "只能代理判定");
}

TEST(CatalogJson, UnknownVerdictsNullsAndMissingTexts) {
  // Each odd value tests one rule. Uppercase CERTAIN is not a known verdict. A null fixed_value
  // counts as absent. Items b and c omit implemented. The parameters cover a missing default, NaN,
  // negative infinity, a date-looking text and a negative integer.
  const Catalog catalog = parsed(R"(
version: 3
categories:
  - id: X
    name: 测试
    items:
      - {id: a, name: A, severity: major, verdict: CERTAIN, yaml: p, fixed_value: false,
         implemented: true}
      - {id: b, name: B, severity: minor, verdict: certain, yaml: q, fixed_value: null}
      - id: c
        name: C
        severity: review
        verdict: review
        yaml: r
        params:
          - {key: none, label: L, type: number}
          - {key: nan, label: L, type: number, default: .nan}
          - {key: inf, label: L, type: number, default: -.inf}
          - {key: day, label: L, type: text, default: 2024-01-02}
          - {key: neg, label: L, type: number, default: -7}
)");
  const ordered_json json = catalog_to_json(catalog);
  EXPECT_EQ(json["version"], 3);
  // Only item a has implemented true, so 2 are pending. Only b's verdict is exactly certain, so a
  // and c both land under review. No item has evidence.
  EXPECT_EQ(json["stats"].dump(),
            R"({"总数":3,"已实现":1,"待实现":2,"可确定判定":1,"须人工复核":2,"引用条款":0})");
  const ordered_json& items = json["categories"][0]["items"];
  EXPECT_EQ(json["categories"][0]["note"], "");
  // An unknown verdict gets an empty label rather than an error.
  EXPECT_EQ(items[0]["verdict_label"], "");
  EXPECT_TRUE(items[0]["has_fixed_value"].get<bool>());
  // A null fixed_value reads as no fixed value, the same as item c, which has no fixed_value key.
  EXPECT_FALSE(items[1]["has_fixed_value"].get<bool>());
  EXPECT_FALSE(items[2]["has_fixed_value"].get<bool>());
  EXPECT_EQ(items[2]["verdict_label"], "须人工复核");
  EXPECT_EQ(items[2]["verdict_note"], "");
  const ordered_json& params = items[2]["params"];
  EXPECT_TRUE(params[0]["default"].is_null());
  // NaN and infinities have no JSON number form, so they become null, like a missing default.
  EXPECT_TRUE(params[1]["default"].is_null());
  EXPECT_TRUE(params[2]["default"].is_null());
  // A date-looking default becomes its plain text.
  EXPECT_EQ(params[3]["default"], "2024-01-02");
  EXPECT_EQ(params[4]["default"], -7);
  EXPECT_EQ(params[0]["hint"], "");
  EXPECT_EQ(params[0]["choice_labels"], ordered_json::object());
}

TEST(CatalogJson, EmptyCatalogHasZeroStats) {
  // A default-constructed Catalog gives all-zero stats and an empty categories array, not null.
  const ordered_json json = catalog_to_json(Catalog{});
  EXPECT_EQ(json["stats"].dump(),
            R"({"总数":0,"已实现":0,"待实现":0,"可确定判定":0,"须人工复核":0,"引用条款":0})");
  EXPECT_EQ(json["categories"], ordered_json::array());
}

TEST(CatalogJson, RepeatedChoiceLabelKeepsFirstPositionAndLaterLabel) {
  Catalog catalog;
  catalog.version = 1;
  CatalogItem item;
  item.id = "i";
  CatalogParam param;
  // Value a appears twice. Writing into the JSON object overwrites the existing member in place,
  // so a keeps its first position and takes the later label.
  param.choice_labels = {{"a", "甲"}, {"b", "乙"}, {"a", "丙"}};
  item.params.push_back(param);
  // Braced in member order: id, name, note, items.
  catalog.categories.push_back(CatalogCategory{"X", "x", "", {item}});
  const ordered_json json = catalog_to_json(catalog);
  EXPECT_EQ(json["categories"][0]["items"][0]["params"][0]["choice_labels"].dump(),
            R"({"a":"丙","b":"乙"})");
}

TEST(PyValueToJson, MapKeysOfEveryKind) {
  // Int and float keys are named by their number text, true by true, and ~ by null. The list value
  // converts element by element, so .inf becomes null.
  auto loaded = load_single_document(
      "{1: int, true: bool, ~: none, 1.5: float, '1': text, x: [1, 2.0, .inf], 2024-01-02: d}");
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  // The Str key "1" lands on the name of the Int key 1: first position, later value. A Date
  // key is named by the JSON text of its string, quotes included.
  EXPECT_EQ(py_value_to_json(*loaded).dump(),
            R"({"1":"text","true":"bool","null":"none","1.5":"float","x":[1,2.0,null],)"
            R"("\"2024-01-02\"":"d"})");
}

TEST(PyValueToJson, Scalars) {
  EXPECT_TRUE(py_value_to_json(PyValue()).is_null());
  EXPECT_EQ(py_value_to_json(PyValue::boolean(false)), false);
  // The minimum 64-bit integer survives exactly, with no round trip through double.
  EXPECT_EQ(py_value_to_json(PyValue::integer(-9223372036854775807LL - 1)).dump(),
            "-9223372036854775808");
  EXPECT_EQ(py_value_to_json(PyValue::floating(0.5)).dump(), "0.5");
  EXPECT_TRUE(
      py_value_to_json(PyValue::floating(std::numeric_limits<double>::quiet_NaN())).is_null());
  EXPECT_TRUE(
      py_value_to_json(PyValue::floating(std::numeric_limits<double>::infinity())).is_null());
  // A Date value becomes its plain text, unlike a Date map key, whose name keeps the quotes.
  EXPECT_EQ(py_value_to_json(PyValue::date("2024-01-02")), "2024-01-02");
  // Empty containers stay an empty array and an empty object.
  EXPECT_EQ(py_value_to_json(PyValue::list()), ordered_json::array());
  EXPECT_EQ(py_value_to_json(PyValue::map()), ordered_json::object());
}

TEST(VerdictLabels, ComparedByteForByte) {
  EXPECT_EQ(verdict_label("certain"), "可确定判定");
  EXPECT_EQ(verdict_label("proxy"), "只能代理判定");
  EXPECT_EQ(verdict_label("review"), "须人工复核");
  // Labels match only exact lowercase verdicts; any other text, the empty string included, maps to
  // an empty label.
  EXPECT_EQ(verdict_label("Certain"), "");
  EXPECT_EQ(verdict_label(""), "");
}

}  // namespace
}  // namespace velqor
