// Rule generation from the interface's payload: errors, the written mapping, scope presets,
// modes, the default-off pass, and whole-catalog payloads that must validate.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalog/catalog.h"
#include "rulegen/rulegen.h"
#include "ruleset/records/units.h"

namespace velqor {
namespace {

using Json = nlohmann::ordered_json;

// Loads the embedded catalog once, on first call, through a function-local static. If loading
// fails, the failure is recorded without aborting and an empty Catalog is returned. Every later
// test then fails on its own assertions instead of crashing, but the load error itself is reported
// only in the first test that calls this.
const Catalog& embedded() {
  static const Catalog catalog = [] {
    auto loaded = load_embedded_catalog();
    if (!loaded.ok()) {
      ADD_FAILURE() << fmt_catalog_error(loaded.error());
      return Catalog{};
    }
    return std::move(*loaded);
  }();
  return catalog;
}

// Throws nlohmann's parse_error on malformed text, which fails the current test. Json is
// ordered_json, so member order survives parsing. That order matters here because the first
// failing member wins and a later member writes over an earlier one on the same path.
Json parse(std::string_view text) { return Json::parse(text); }

// The rule mapping as JSON, so whole shapes (with member order) compare in one assertion.
Json mapping_json(const Json& payload, const Catalog& catalog = embedded()) {
  // Returns a null Json on failure after recording it. Any comparison against an expected shape
  // then fails visibly, and the test keeps running.
  auto mapping = generate_rule_mapping(payload, catalog);
  if (!mapping.ok()) {
    ADD_FAILURE() << fmt_rulegen_error(mapping.error());
    return Json();
  }
  return py_value_to_json(*mapping);
}

// The validated counterpart of mapping_json: it goes through generate_rules and hands back a
// default RuleSet when generation fails.
RuleSet generated(const Json& payload, const Catalog& catalog = embedded()) {
  RulegenResult result = generate_rules(payload, catalog);
  if (!result.ok()) {
    ADD_FAILURE() << fmt_rulegen_error(result.error());
    return RuleSet{};
  }
  return std::move(*result);
}

// The text "(no error)" stands in for an unexpected success. A case that should have been refused
// then shows up as a string mismatch next to the expected error text.
std::string failure_text(const Json& payload, const Catalog& catalog = embedded()) {
  RulegenResult result = generate_rules(payload, catalog);
  if (result.ok()) return "(no error)";
  return fmt_rulegen_error(result.error());
}

// Linear search over the ordered scope pairs, returning the first scope with that name. The
// pointer points into `rules`, so it is valid only while that RuleSet lives.
const StyleRule* scope_named(const RuleSet& rules, std::string_view name) {
  for (const auto& [scope, rule] : rules.scopes) {
    if (scope == name) return &rule;
  }
  return nullptr;
}

// Builds a catalog from inline YAML, for cases that need items whose paths collide or whose params
// have no default.
Catalog small_catalog(std::string_view text) {
  auto parsed = parse_catalog(text);
  if (!parsed.ok()) {
    ADD_FAILURE() << fmt_catalog_error(parsed.error());
    return Catalog{};
  }
  return std::move(*parsed);
}

// Default meta as the generated mapping writes it for mode 暗标.
const char* const kMeta =
    R"("meta":{"project":"","source":"","reviewer_name":"格式检查","reviewer_initials":"FC","mode":"暗标"})";

// ---------------------------------------------------------------------------------------------
// Error texts, in the order failures are looked for.

TEST(GenerateRules, ErrorTexts) {
  // Each case pairs a payload with the exact formatted error. Validation failures carry the "规则有 1
  // 处错误：" prefix and a dotted location; scope and lookup failures do not.
  struct Case {
    const char* payload;
    const char* text;
  };
  // Only the first '@' splits the key: "font.size@body@x" yields the scope word "body@x". Scope
  // words are matched case-sensitively, so "Body" is refused. "@body" looks up the empty id.
  const Case cases[] = {
      // Scope words.
      {R"({"items":{"font.size@heading8":{}}})", "不支持的作用域：heading8"},
      {R"({"items":{"font.size@":{}}})", "不支持的作用域："},
      {R"({"items":{"font.size@body@x":{}}})", "不支持的作用域：body@x"},
      {R"({"items":{"font.size@Body":{}}})", "不支持的作用域：Body"},
      // The scope word is checked before the id is looked up.
      {R"({"items":{"nope@bad":{}}})", "不支持的作用域：bad"},
      {R"({"items":{"nope@body":{}}})", "目录里没有这一项：nope"},
      {R"({"items":{"nope":{}}})", "目录里没有这一项：nope"},
      {R"({"items":{"@body":{}}})", "目录里没有这一项："},
      // Members are examined in order; the first failure wins.
      {R"({"items":{"page.size":{},"nope@body":{},"font.size@heading9":{}}})",
       "目录里没有这一项：nope"},
      // A value that validation refuses.
      {R"({"items":{"font.size@body":{"params":{"value":"大号"}}}})",
       "规则有 1 处错误：scopes.body.font.size：无法解析的字号：'大号'（可写 小四 / 12 / 12pt）"},
      {R"({"items":{"page.margin":{"params":{"top":"abc"}}}})",
       "规则有 1 处错误：page.margin.top：无法解析的长度：'abc'（可写 2.54cm / 25.4mm / 1in / "
       "72pt）"},
      {R"({"items":{"page.orientation":{"params":{"value":"sideways"}}}})",
       "规则有 1 处错误：page.orientation：应为 portrait / landscape 之一"},
      {R"({"meta":{"foo":"x"}})", "规则有 1 处错误：meta.foo：未知字段（字段名是否写错？）"},
      // An unknown mode applies no item and is refused where it is written.
      {R"({"mode":"乙标","items":{"page.size":{}}})",
       "规则有 1 处错误：meta.mode：应为 暗标 / 明标 / 通用 之一"},
  };
  // SCOPED_TRACE attaches the payload to any failure message, so a mismatch names its case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    EXPECT_EQ(failure_text(parse(c.payload)), c.text);
  }
}

// A validation failure is wrapped as Kind::Rules around the inner RuleFileError, and its list is
// kept intact. The location splits the item's dotted path into separate segments under the scope:
// "font.size" at body becomes scopes, body, font, size.
TEST(GenerateRules, ValidationErrorKeepsTheInnerErrorList) {
  RulegenResult result = generate_rules(
      parse(R"({"items":{"font.size@body":{"params":{"value":"大号"}}}})"), embedded());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, RulegenError::Kind::Rules);
  EXPECT_EQ(result.error().rules.kind, RuleFileError::Kind::Invalid);
  ASSERT_EQ(result.error().rules.errors.size(), 1u);
  EXPECT_EQ(result.error().rules.errors[0].loc,
            (std::vector<std::string>{"scopes", "body", "font", "size"}));
}

// Item a.text writes a text value at `layout`, and a.deep writes below `layout`; b.ident does the
// same with `identity` against the default-off pass. Whether generation fails at path writing or
// only in validation depends on which write comes first.
TEST(GenerateRules, PathConflicts) {
  const Catalog catalog = small_catalog(R"(
version: 1
categories:
  - id: X
    name: x
    items:
      - {id: a.text, name: a, modes: [暗标], severity: minor, verdict: certain, yaml: layout,
         params: [{key: value, label: v, type: text, default: plain}]}
      - {id: a.deep, name: b, modes: [暗标], severity: minor, verdict: certain,
         yaml: layout.shape_border.width, fixed_value: 1}
      - {id: b.ident, name: c, modes: [暗标], severity: minor, verdict: certain, yaml: identity,
         params: [{key: value, label: v, type: text, default: none}]}
      - {id: b.props, name: d, modes: [暗标], severity: minor, verdict: certain,
         yaml: identity.check_doc_properties, fixed_value: true}
)");
  // A text written at `layout`, then a path through it.
  EXPECT_EQ(failure_text(parse(R"({"items":{"a.text":{},"a.deep":{}}})"), catalog),
            "路径冲突：layout.shape_border.width 的中间节点 layout 已被非字典占用");
  // The other order replaces the mapping with the text and fails only in validation.
  EXPECT_EQ(failure_text(parse(R"({"items":{"a.deep":{},"a.text":{}}})"), catalog),
            "规则有 1 处错误：layout：应为映射");
  // The default-off pass runs into the text that a ticked item wrote.
  EXPECT_EQ(failure_text(parse(R"({"items":{"b.ident":{}}})"), catalog),
            "路径冲突：identity.check_doc_properties 的中间节点 identity 已被非字典占用");
}

// ---------------------------------------------------------------------------------------------
// The written mapping.

TEST(GenerateRuleMapping, UnscopedKeyWritesBodyWithItsPreset) {
  // An unscoped font.size lands in the body scope together with the body preset (empty match,
  // priority 0). The blacklist is written as an empty array even though the payload has none. Mode
  // 暗标's default-off pass adds seven identity switches set to false.
  const Json expected = parse(std::string("{") + kMeta + R"(,"blacklist":[],
      "scopes":{"body":{"font":{"size":"四号"},"match":{},"priority":0}},
      "identity":{"check_doc_properties":false,"check_generic_patterns":false,
                  "review_all_images":false,"check_field_codes":false,"check_image_exif":false,
                  "check_revisions":false,"check_comments":false}})");
  EXPECT_EQ(mapping_json(parse(R"({"items":{"font.size":{}}})")), expected);
}

TEST(GenerateRuleMapping, ScopePresets) {
  // Builds the 27 expected TOC style names in prefix-major order: "toc 1" … "toc 9", then "TOC1" …
  // "TOC9" with no space, then "目录 1" … "目录 9".
  Json toc_names = Json::array();
  for (const char* prefix : {"toc ", "TOC", "目录 "}) {
    for (int digit = 1; digit <= 9; ++digit) toc_names.push_back(prefix + std::to_string(digit));
  }
  // Asserting the size first keeps the loop from indexing past toc_names.
  ASSERT_EQ(TOC_STYLE_NAMES.size(), 27u);
  for (std::size_t i = 0; i < TOC_STYLE_NAMES.size(); ++i)
    EXPECT_EQ(TOC_STYLE_NAMES[i], toc_names[i]);

  struct Case {
    const char* scope;
    Json match;
    std::int64_t priority;
  };
  // Priorities fall from attachment at 31 through heading1 to heading7 (30 down to 24), then toc
  // 22, textbox 21 and table 20, down to body at 0. Body's match is empty.
  const Case cases[] = {
      {"attachment",
       parse(R"({"regex":"^\\s*附\\s*[表图件]","in_table":false,"in_textbox":false})"), 31},
      {"heading1", parse(R"({"outline_level":1})"), 30},
      {"heading2", parse(R"({"outline_level":2})"), 29},
      {"heading3", parse(R"({"outline_level":3})"), 28},
      {"heading4", parse(R"({"outline_level":4})"), 27},
      {"heading5", parse(R"({"outline_level":5})"), 26},
      {"heading6", parse(R"({"outline_level":6})"), 25},
      {"heading7", parse(R"({"outline_level":7})"), 24},
      {"toc", Json{{"style_in", toc_names}}, 22},
      {"textbox", parse(R"({"in_textbox":true})"), 21},
      {"table", parse(R"({"in_table":true})"), 20},
      {"body", Json::object(), 0},
  };
  // Fails when a preset is added without a matching case here.
  ASSERT_EQ(std::size(cases), SCOPE_PRESETS.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scope);
    Json payload;
    // operator[] creates the nested objects, giving {"items":{"font.eastasia@heading1":{}}}. The
    // item's default value 宋体 is what the expected font holds.
    payload["items"][std::string("font.eastasia@") + c.scope] = Json::object();
    const Json mapping = mapping_json(payload);
    Json expected = Json::object();
    expected["font"] = parse(R"({"eastasia":"宋体"})");
    expected["match"] = c.match;
    expected["priority"] = c.priority;
    // The whole scope object is compared, so a preset may write exactly font, match and priority
    // and nothing more.
    EXPECT_EQ(mapping["scopes"][c.scope], expected);
    // Outline levels and priorities are integers, flags booleans.
    EXPECT_TRUE(mapping["scopes"][c.scope]["priority"].is_number_integer());
    // And the validated rule set agrees.
    const RuleSet rules = generated(payload);
    // Generating again through validation checks that the priority written in the mapping survives
    // into the typed StyleRule.
    const StyleRule* rule = scope_named(rules, c.scope);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->priority, c.priority);
  }
}

// "custom" is not a preset name, so that scope gets only its font and no match or priority. An
// empty `scope` falls back to body, preset included. font.bold is written as false whatever is
// asked, because its catalog value is fixed.
TEST(GenerateRuleMapping, CustomScopeGetsNoPreset) {
  const Json mapping =
      mapping_json(parse(R"({"items":{"font.size":{"scope":"custom"},"font.bold":{"scope":""}}})"));
  EXPECT_EQ(mapping["scopes"], parse(R"({"custom":{"font":{"size":"四号"}},
                                         "body":{"font":{"bold":false},"match":{},"priority":0}})"));
  // A scope word outranks the member's own `scope`.
  EXPECT_EQ(
      mapping_json(parse(R"({"items":{"font.size@table":{"scope":"custom"}}})"))["scopes"].contains(
          "custom"),
      false);
}

TEST(GenerateRuleMapping, ParameterValues) {
  struct Case {
    const char* payload;
    const char* path;  // JSON pointer into the mapping
    const char* value;
  };
  // Each path is a JSON pointer. The structure.numbering_style case shows that an item's id and
  // the path it writes (structure.numbering_levels) need not agree.
  const Case cases[] = {
      // A fixed value, with the payload's params ignored.
      {R"({"items":{"font.bold@heading1":{"params":{"value":true}}}})",
       "/scopes/heading1/font/bold", "false"},
      {R"({"items":{"cover.forbid":{}}})", "/cover/forbid", "true"},
      // One parameter: the payload's value, else the default.
      {R"({"items":{"page.size":{}}})", "/page/size", R"("A4")"},
      {R"({"items":{"page.size":{"params":{"value":"A3","other":1}}}})", "/page/size", R"("A3")"},
      {R"({"items":{"page.size":{"params":{"value":null}}}})", "/page/size", "null"},
      {R"({"items":{"page.allowed_sizes":{}}})", "/page/allowed_sizes", R"(["A3"])"},
      // Several parameters: a mapping in catalog order, nulls left out.
      {R"({"items":{"page.margin":{"params":{"top":"3cm"}}}})", "/page/margin",
       R"({"top":"3cm","bottom":"2.5cm","left":"2.5cm","right":"2.5cm","tolerance":"0.05cm"})"},
      {R"({"items":{"page.margin":{"params":{"tolerance":"0.1cm","top":null}}}})", "/page/margin",
       R"({"bottom":"2.5cm","left":"2.5cm","right":"2.5cm","tolerance":"0.1cm"})"},
      {R"({"items":{"layout.shape_border":{"params":{"width":null,"style":null}}}})",
       "/layout/shape_border", "{}"},
      // A multi-parameter item merges into the scope's font mapping.
      {R"({"items":{"font.size@table":{},"font.size_range@table":{}}})", "/scopes/table/font",
       R"({"size":"四号","size_max":"三号","size_min":"八号"})"},
      // Numbering levels travel as an array of objects.
      {R"({"items":{"structure.numbering_style":{"params":{"value":[{"format":"1","separators":["dot"]}]}}}})",
       "/structure/numbering_levels", R"([{"format":"1","separators":["dot"]}])"},
  };
  // contains() is asserted first because at() throws on a missing pointer, which would abort the
  // loop instead of naming the case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    const Json mapping = mapping_json(parse(c.payload));
    const Json::json_pointer pointer(c.path);
    ASSERT_TRUE(mapping.contains(pointer));
    EXPECT_EQ(mapping.at(pointer), parse(c.value));
  }
}

TEST(GenerateRules, ParametersWithUnits) {
  const RuleSet rules = generated(parse(R"({"items":{
      "page.margin":{"params":{"top":"2.5cm","left":"25mm"}},
      "font.size@body":{"params":{"value":"小四"}},
      "font.size@heading1":{"params":{"value":"12磅"}},
      "font.size@heading2":{"params":{"value":10.5}},
      "font.size_range@table":{},
      "paragraph.spacing@body":{"params":{"before":"12pt"}}}})"));
  // Asserted before the optionals below are dereferenced.
  ASSERT_TRUE(rules.page && rules.page->margin);
  EXPECT_NEAR(*rules.page->margin->top, 2.5 * kTwipsPerCm, 1e-9);
  EXPECT_NEAR(*rules.page->margin->left, 25 * kTwipsPerMm, 1e-9);
  EXPECT_NEAR(rules.page->margin->tolerance, 0.05 * kTwipsPerCm, 1e-9);
  const StyleRule* body = scope_named(rules, "body");
  const StyleRule* heading1 = scope_named(rules, "heading1");
  const StyleRule* heading2 = scope_named(rules, "heading2");
  const StyleRule* table = scope_named(rules, "table");
  ASSERT_TRUE(body && heading1 && heading2 && table);
  ASSERT_TRUE(body->font && heading1->font && heading2->font && table->font);
  EXPECT_EQ(body->font->size, 12.0);
  EXPECT_EQ(heading1->font->size, 12.0);
  EXPECT_EQ(heading2->font->size, 10.5);
  EXPECT_EQ(table->font->size_max, 16.0);  // 三号
  EXPECT_EQ(table->font->size_min, 5.0);   // 八号
  ASSERT_TRUE(body->paragraph && body->paragraph->spacing);
  // EXPECT_DOUBLE_EQ allows a few ulps; the margins above use an explicit 1e-9 instead.
  EXPECT_DOUBLE_EQ(*body->paragraph->spacing->before, 240.0);
  EXPECT_DOUBLE_EQ(*body->paragraph->spacing->after, 0.0);
}

// Both members write scopes.body.font.size, and the later one, 五号, stays.
TEST(GenerateRuleMapping, LaterMemberWinsTheSamePath) {
  EXPECT_EQ(mapping_json(parse(R"({"items":{"font.size":{"params":{"value":"小四"}},
                                             "font.size@body":{"params":{"value":"五号"}}}})"))
                .at(Json::json_pointer("/scopes/body/font/size")),
            "五号");
  // The table-font item and a font size for tables: the later one decides the size, the
  // table item's other keys stay.
  EXPECT_EQ(mapping_json(parse(R"({"items":{"layout.table_font":{},
                                             "font.size@table":{"params":{"value":"小五"}}}})"))
                .at(Json::json_pointer("/scopes/table/font")),
            parse(R"({"eastasia":"仿宋","size":"小五","require_black":true})"));
  // Reversed, table_font's own size 五号 overwrites 小五. "size" still comes first in the result
  // because it was inserted first, and merging keeps an existing key's position.
  EXPECT_EQ(mapping_json(parse(R"({"items":{"font.size@table":{"params":{"value":"小五"}},
                                             "layout.table_font":{}}})"))
                .at(Json::json_pointer("/scopes/table/font")),
            parse(R"({"size":"五号","eastasia":"仿宋","require_black":true})"));
}

// Unlike the later-member rule, forbid wins in both orders: the mapping keeps only forbid:true,
// and the typed rule set has must_be_blank false.
TEST(GenerateRuleMapping, CoverBlankGivesWayToForbiddenCover) {
  const Json mapping = mapping_json(parse(R"({"items":{"cover.blank":{},"cover.forbid":{}}})"));
  EXPECT_EQ(mapping["cover"], parse(R"({"forbid":true})"));
  const RuleSet rules = generated(parse(R"({"items":{"cover.forbid":{},"cover.blank":{}}})"));
  EXPECT_TRUE(rules.cover.forbid);
  EXPECT_FALSE(rules.cover.must_be_blank);
}

// The payload's meta is kept whole, extra "created" included, and the default reviewer fields are
// added. Its meta.mode 暗标 is written as given, while the top-level 明标 chooses the items.
// Non-string blacklist entries (1, null) are dropped; strings stay untrimmed and repeated.
TEST(GenerateRuleMapping, MetaAndKeywords) {
  const Json mapping = mapping_json(parse(R"({"mode":"明标",
      "meta":{"project":"标书.docx","source":"客户端设定","mode":"暗标","created":"今天"},
      "blacklist":[" 甲公司 ",1,"甲公司",null,"乙"],
      "items":{"identity.blacklist":{"params":{"value":["丙"]}},"page.header_distance":{}}})"));
  EXPECT_EQ(mapping["meta"], parse(R"({"project":"标书.docx","source":"客户端设定",
      "reviewer_name":"格式检查","reviewer_initials":"FC","mode":"暗标","created":"今天"})"));
  // Texts as they are, repeats kept; the keyword item writes nothing of its own.
  EXPECT_EQ(mapping["blacklist"], parse(R"([" 甲公司 ","甲公司","乙"])"));
  // Items are filtered by the payload's mode, not the one written into meta.
  EXPECT_EQ(mapping["page"], parse(R"({"header_distance":"1.5cm"})"));

  // The keyword item writes nothing: its keywords come through the payload's blacklist.
  EXPECT_EQ(mapping_json(parse(R"({"items":{"identity.blacklist":{"params":{"value":["丙"]}}}})"))
                .at("blacklist"),
            Json::array());

  // The validated rule set copies the top-level blacklist into identity.blacklist as well.
  const RuleSet rules = generated(parse(R"({"blacklist":["甲公司","乙"]})"));
  EXPECT_EQ(rules.blacklist, (std::vector<std::string>{"甲公司", "乙"}));
  EXPECT_EQ(rules.identity.blacklist, (std::vector<std::string>{"甲公司", "乙"}));
}

// ---------------------------------------------------------------------------------------------
// Modes and the default-off pass.

TEST(GenerateRules, ModeFallsBackToAnonymousBid) {
  // A payload that is not an object, and a mode that is missing, empty, non-string or null, all
  // fall back to 暗标. Only an unknown string mode is refused, as in the error cases.
  for (const char* payload : {R"({})", R"({"mode":""})", R"({"mode":7})", R"({"mode":null})",
                              R"([1,2])", R"("暗标")", "null"}) {
    SCOPED_TRACE(payload);
    EXPECT_EQ(generated(parse(payload)).meta.mode, "暗标");
  }
}

TEST(GenerateRules, ItemsOutsideTheModeAreSkipped) {
  // page.header_distance lists only 明标; font.bold only 暗标.
  const Json anonymous = mapping_json(parse(R"({"items":{"page.header_distance":{}}})"));
  EXPECT_FALSE(anonymous.contains("page"));
  const Json named = mapping_json(parse(R"({"mode":"明标","items":{"font.bold@body":{}}})"));
  EXPECT_FALSE(named.contains("scopes"));
}

// The expected identity sections show the pass's key order. Ticked items are written first with
// their switch true, and the mode's default-off switches that remain are appended as false. Mode
// 通用 writes no identity section at all.
TEST(GenerateRules, DefaultOffPass) {
  struct Case {
    const char* payload;
    const char* identity;  // the identity section of the mapping; null when absent
  };
  const Case cases[] = {
      {R"({})",
       R"({"check_doc_properties":false,"check_generic_patterns":false,"review_all_images":false,
           "check_field_codes":false,"check_image_exif":false,"check_revisions":false,
           "check_comments":false})"},
      {R"({"mode":"明标"})",
       R"({"check_doc_properties":false,"check_revisions":false,"check_comments":false})"},
      {R"({"mode":"通用"})", "null"},
      // A ticked item keeps its switch on, whatever its scope or mode; an off-by-default
      // switch is never written.
      {R"({"items":{"identity.revisions":{},"identity.comments@body":{},"identity.patterns":{}},
           "mode":"明标"})",
       R"({"check_revisions":true,"check_comments":true,"check_doc_properties":false})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    const Json mapping = mapping_json(parse(c.payload));
    EXPECT_EQ(mapping.contains("identity") ? mapping["identity"] : Json(), parse(c.identity));
    // The default-off pass never reaches the structure section.
    EXPECT_FALSE(mapping.contains("structure"));
  }

  // Under 明标, switches the pass leaves unwritten keep the RuleSet's own defaults. Four of them are
  // on, and check_proprietary_codes is off.
  const RuleSet named = generated(parse(R"({"mode":"明标"})"));
  EXPECT_FALSE(named.identity.check_doc_properties);
  EXPECT_FALSE(named.identity.check_revisions);
  EXPECT_FALSE(named.identity.check_comments);
  EXPECT_TRUE(named.identity.check_generic_patterns);
  EXPECT_TRUE(named.identity.check_field_codes);
  EXPECT_TRUE(named.identity.check_image_exif);
  EXPECT_TRUE(named.identity.review_all_images);
  EXPECT_FALSE(named.identity.check_proprietary_codes);
}

// The items here are skipped under 通用 and nothing is switched off, so the result equals a default
// RuleSet apart from meta and both blacklists.
TEST(GenerateRules, GeneralModeGivesTheDefaultRuleSet) {
  const RuleSet rules = generated(parse(R"({"mode":"通用",
      "meta":{"project":"p.docx","source":"客户端设定"},"blacklist":["甲"],
      "items":{"page.size":{},"font.size@body":{},"identity.properties":{}}})"));
  RuleSet expected;
  expected.meta.mode = "通用";
  expected.meta.project = "p.docx";
  expected.meta.source = "客户端设定";
  expected.blacklist = {"甲"};
  expected.identity.blacklist = {"甲"};
  EXPECT_EQ(rules, expected);
}

// ---------------------------------------------------------------------------------------------
// Whole-catalog payloads.

Json every_item(const char* mode, std::string_view scope_word) {
  // Ticks every catalog item with empty params, so each takes its defaults. The scope word is
  // appended only to scoped items, and only when it is non-empty.
  Json payload;
  payload["mode"] = mode;
  payload["meta"] = parse(R"({"project":"全部检查项.docx","source":"客户端设定"})");
  payload["items"] = Json::object();
  for (const CatalogCategory& category : embedded().categories) {
    for (const CatalogItem& item : category.items) {
      std::string key = item.id;
      if (item.scoped && !scope_word.empty()) key += "@" + std::string(scope_word);
      payload["items"][key] = Json::object();
    }
  }
  return payload;
}

// Each mode skips a different subset of items, so every mode is tried, with and without a scope
// word.
TEST(GenerateRules, EveryCatalogItemWithDefaultsValidatesInEveryMode) {
  ASSERT_FALSE(embedded().categories.empty());
  for (const char* mode : {"暗标", "明标", "通用"}) {
    for (std::string_view scope : {std::string_view(), std::string_view("heading1")}) {
      SCOPED_TRACE(std::string(mode) + " " + std::string(scope));
      RulegenResult result = generate_rules(every_item(mode, scope), embedded());
      ASSERT_TRUE(result.ok()) << fmt_rulegen_error(result.error());
      EXPECT_EQ(result->meta.mode, mode);
      EXPECT_EQ(result->meta.project, "全部检查项.docx");
    }
  }
}

// Every scoped item is ticked under every preset. The result must hold exactly one scope per
// preset, so no item creates a scope of its own.
TEST(GenerateRules, EveryScopedItemForEveryScopeValidates) {
  Json payload = Json::object();
  payload["items"] = Json::object();
  for (const CatalogCategory& category : embedded().categories) {
    for (const CatalogItem& item : category.items) {
      if (!item.scoped) continue;
      for (const ScopePreset& preset : SCOPE_PRESETS) {
        payload["items"][item.id + "@" + std::string(preset.name)] = Json::object();
      }
    }
  }
  RulegenResult result = generate_rules(payload, embedded());
  ASSERT_TRUE(result.ok()) << fmt_rulegen_error(result.error());
  EXPECT_EQ(result->scopes.size(), SCOPE_PRESETS.size());
}

TEST(GenerateRules, AnonymousBidWithEveryItem) {
  const RuleSet rules = generated(every_item("暗标", ""));
  // Forbidding a cover wins over a blank one; later items on one path win (require_bold).
  EXPECT_TRUE(rules.cover.forbid);
  EXPECT_FALSE(rules.cover.must_be_blank);
  const StyleRule* body = scope_named(rules, "body");
  ASSERT_TRUE(body && body->font);
  // Ticked after font.bold's fixed false, the require_bold item leaves body bold true.
  EXPECT_EQ(body->font->bold, true);
  EXPECT_TRUE(rules.identity.check_doc_properties);
  EXPECT_TRUE(rules.identity.check_proprietary_codes);
  ASSERT_TRUE(rules.structure.has_value());
  EXPECT_EQ(rules.structure->numbering_levels.size(), 3u);
  ASSERT_TRUE(rules.page && rules.page->gutter_range);
  EXPECT_EQ(rules.page->gutter_range->position, GutterPosition::Left);
}

// ---------------------------------------------------------------------------------------------
// Building blocks.

TEST(JsonToPyValue, Conversions) {
  // 9223372036854775807 (INT64_MAX) still fits an integer. 18446744073709551615 does not fit int64
  // and becomes a float. Map entries keep member order, so index 0 is "n" and index 8, the ninth
  // and last, is "o".
  const PyValue value = json_to_py_value(parse(
      R"({"n":null,"t":true,"i":-3,"u":9223372036854775807,"big":18446744073709551615,
          "f":1.0,"s":"字","a":[1,"x"],"o":{"k":false}})"));
  ASSERT_TRUE(value.is_map());
  EXPECT_TRUE(value.get("n")->is_none());
  EXPECT_EQ(*value.get("t"), PyValue::boolean(true));
  EXPECT_EQ(*value.get("i"), PyValue::integer(-3));
  EXPECT_EQ(*value.get("u"), PyValue::integer(INT64_MAX));
  EXPECT_EQ(*value.get("big"), PyValue::floating(18446744073709551615.0));
  EXPECT_EQ(*value.get("f"), PyValue::floating(1.0));
  EXPECT_EQ(*value.get("s"), PyValue::str("字"));
  EXPECT_EQ(*value.get("a"), PyValue::list({PyValue::integer(1), PyValue::str("x")}));
  EXPECT_EQ(pyvalue_debug(*value.get("o")), R"(Map([(Str("k"), Bool(false))]))");
  EXPECT_EQ(value.as_map()[0].key, PyValue::str("n"));
  EXPECT_EQ(value.as_map()[8].key, PyValue::str("o"));
}

// Writing a map onto a map merges only one level deep: x is replaced in place, y is appended, and
// n is replaced whole, losing p. "a..c" creates an empty-named key. A map replaces the integer at
// "top".
TEST(SetDottedPath, CreatesMergesAndReplaces) {
  PyValue root = PyValue::map();
  ASSERT_TRUE(set_dotted_path(root, "a.b", json_to_py_value(parse(R"({"x":1,"n":{"p":1}})"))).ok());
  ASSERT_TRUE(
      set_dotted_path(root, "a.b", json_to_py_value(parse(R"({"y":2,"n":{"q":2},"x":3})"))).ok());
  ASSERT_TRUE(set_dotted_path(root, "a..c", PyValue::str("v")).ok());
  ASSERT_TRUE(set_dotted_path(root, "top", PyValue::integer(1)).ok());
  ASSERT_TRUE(set_dotted_path(root, "top", PyValue::map()).ok());
  EXPECT_EQ(py_value_to_json(root),
            parse(R"({"a":{"b":{"x":3,"n":{"q":2},"y":2},"":{"c":"v"}},"top":{}})"));
  // x holds the integer 3, so it cannot be descended into. The error names both the full path and
  // the blocking segment.
  auto conflict = set_dotted_path(root, "a.b.x.z", PyValue::none());
  ASSERT_FALSE(conflict.ok());
  EXPECT_EQ(conflict.error(), RulegenError::path_conflict("a.b.x.z", "x"));
}

// An item without params yields true. One param with no value and no default yields none. Several
// params yield a map in catalog order that leaves out nulls, so "two" alone gives only q=2.
TEST(SelectionRuleValue, FallsBackToDefaultsAndTrue) {
  const Catalog catalog = small_catalog(R"(
version: 1
categories:
  - id: X
    name: x
    items:
      - {id: bare, name: a, modes: [暗标], severity: minor, verdict: certain, yaml: a}
      - {id: one, name: b, modes: [暗标], severity: minor, verdict: certain, yaml: b,
         params: [{key: v, label: v, type: text}]}
      - {id: two, name: c, modes: [暗标], severity: minor, verdict: certain, yaml: c,
         params: [{key: p, label: p, type: text}, {key: q, label: q, type: text, default: 2}]}
)");
  auto select = [&](std::string_view id, std::vector<std::pair<std::string, PyValue>> params) {
    RuleSelection selection;
    selection.item = catalog.find_item(id);
    selection.scope = "body";
    selection.params = std::move(params);
    return selection;
  };
  EXPECT_EQ(selection_rule_value(select("bare", {})), PyValue::boolean(true));
  EXPECT_TRUE(selection_rule_value(select("one", {})).is_none());
  EXPECT_EQ(pyvalue_debug(selection_rule_value(select("two", {}))), R"(Map([(Str("q"), Int(2))]))");
  EXPECT_EQ(pyvalue_debug(selection_rule_value(select("two", {{"p", PyValue::str("x")}}))),
            R"(Map([(Str("p"), Str("x")), (Str("q"), Int(2))]))");
  std::size_t index = 0;
  const RuleSelection two = select("two", {{"q", PyValue::integer(5)}});
  // next_param_pair walks the catalog's params in order and advances `index`. It yields the given
  // value or none, so p comes back as none, and it returns empty once the params run out.
  auto first = next_param_pair(two, index);
  auto second = next_param_pair(two, index);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->first, "p");
  EXPECT_TRUE(first->second.is_none());
  EXPECT_EQ(second->second, PyValue::integer(5));
  EXPECT_FALSE(next_param_pair(two, index));
}

}  // namespace
}  // namespace velqor
