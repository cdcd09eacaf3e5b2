// Reading catalog texts: the error reported first, and the lenient reading of optional keys.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "pyyaml/pyyaml.h"

namespace velqor {
namespace {

// Checks how parse_catalog reports errors and how it reads optional keys. error_of flattens a
// result into either its error message or the marker (loaded), so a table of texts and expected
// messages can be checked in one loop. The table fixes the order of checks: the root keys first,
// then each category's id and items, each item's id, parameters, evidence and own fields, and the
// category's name last. Later tests cover loader messages, the display prefix, accepted edge
// values, lenient optional keys, repeated ids, copied defaults, and the field readers.
std::string error_of(std::string_view text) {
  auto catalog = parse_catalog(text);
  if (catalog.ok()) return "(loaded)";
  return catalog.error().message;
}

struct ErrorCase {
  std::string_view text;
  std::string_view message;
};

TEST(ParseCatalog, ReportsTheFirstErrorInReadingOrder) {
  // A missing key reads "ctx 缺少 key", and a wrong type reads "ctx.key 应为 …". A value that is not a
  // map, such as an empty document, a list root or a bare scalar, has no keys, so its first
  // required key is reported missing. Until an item's id is read, item errors name the category id
  // as context; after that they name the item id, and so do its parameter and evidence errors.
  // Integers are strict: 1.0, '1' and true are all rejected as a version.
  const ErrorCase cases[] = {
      // Root.
      {"", "目录 缺少 version"},
      {"# only a comment\n", "目录 缺少 version"},
      {"- version: 1\n", "目录 缺少 version"},
      {"version: 1.0\ncategories: []\n", "version 应为整数"},
      {"version: '1'\ncategories: []\n", "version 应为整数"},
      {"version: true\ncategories: []\n", "version 应为整数"},
      {"version: 1\n", "目录 缺少 categories"},
      {"version: 1\ncategories: {}\n", "categories 应为列表"},
      {"version: 1\ncategories: ~\n", "categories 应为列表"},
      // Categories.
      {"version: 1\ncategories: [A]\n", "类别 缺少 id"},
      {"version: 1\ncategories: [{name: 页面}]\n", "类别 缺少 id"},
      {"version: 1\ncategories: [{id: 7, name: 页面, items: []}]\n", "类别.id 应为字符串"},
      {"version: 1\ncategories: [{id: B, name: 字体}]\n", "B 缺少 items"},
      {"version: 1\ncategories: [{id: B, name: 字体, items: 3}]\n", "B.items 应为列表"},
      {"version: 1\ncategories: [{id: B, name: 字体, items: {a: 1}}]\n", "B.items 应为列表"},
      {"version: 1\ncategories: [{id: B, items: []}]\n", "B 缺少 name"},
      {"version: 1\ncategories: [{id: B, name: [x], items: []}]\n", "B.name 应为字符串"},
      // A missing category name comes after every error of its items.
      {"version: 1\ncategories: [{id: B, items: [{name: 字号}]}]\n", "B 缺少 id"},
      // The first category's errors come before the second's.
      {"version: 1\ncategories: [{id: A, items: []}, {id: 9}]\n", "A 缺少 name"},
      // Items.
      {"version: 1\ncategories: [{id: B, name: 字体, items: [{id: 3}]}]\n", "B.id 应为字符串"},
      {"version: 1\ncategories: [{id: B, name: 字体, items: [x]}]\n", "B 缺少 id"},
      {"version: 1\ncategories: [{id: B, name: 字体, items: [{id: font.size, severity: major, "
       "verdict: certain, yaml: x.y}]}]\n",
       "font.size 缺少 name"},
      {"version: 1\ncategories: [{id: B, name: 字体, items: [{id: font.size, name: 字号, "
       "verdict: certain, yaml: x.y}]}]\n",
       "font.size 缺少 severity"},
      {"version: 1\ncategories: [{id: B, name: 字体, items: [{id: font.size, name: 字号, "
       "severity: 2, verdict: certain, yaml: x.y}]}]\n",
       "font.size.severity 应为字符串"},
      {"version: 1\ncategories: [{id: B, name: 字体, items: [{id: font.size, name: 字号, "
       "severity: major, yaml: x.y}]}]\n",
       "font.size 缺少 verdict"},
      {"version: 1\ncategories: [{id: B, name: 字体, items: [{id: font.size, name: 字号, "
       "severity: major, verdict: certain}]}]\n",
       "font.size 缺少 yaml"},
      {"version: 1\ncategories: [{id: B, name: 字体, items: [{id: font.size, name: 字号, "
       "severity: major, verdict: certain, yaml: null}]}]\n",
       "font.size.yaml 应为字符串"},
      // Parameters: read before the item's name, in the order key, label, type.
      {"version: 1\ncategories: [{id: B, name: 字体, items: [{id: font.size, params: [{key: v, "
       "type: size}]}]}]\n",
       "font.size 缺少 label"},
      {"version: 1\ncategories: [{id: B, name: 字体, items: [{id: font.size, name: 字号, "
       "severity: major, verdict: certain, yaml: x.y, params: [A4]}]}]\n",
       "font.size 缺少 key"},
      {"version: 1\ncategories: [{id: B, name: 字体, items: [{id: font.size, name: 字号, "
       "severity: major, verdict: certain, yaml: x.y, params: [{key: v, label: 1, type: t}]}]}]\n",
       "font.size.label 应为字符串"},
      {"version: 1\ncategories: [{id: B, name: 字体, items: [{id: font.size, name: 字号, "
       "severity: major, verdict: certain, yaml: x.y, params: [{key: v, label: l}]}]}]\n",
       "font.size 缺少 type"},
      // The second parameter fails after the first was read.
      {"version: 1\ncategories: [{id: B, name: 字体, items: [{id: font.size, name: 字号, "
       "severity: major, verdict: certain, yaml: x.y, params: [{key: a, label: l, type: t}, "
       "{label: l}]}]}]\n",
       "font.size 缺少 key"},
      // Evidence: after the parameters, before the item's own texts.
      {"version: 1\ncategories: [{id: B, name: 字体, items: [{id: font.size, 依据: [x]}]}]\n",
       "font.size 缺少 text"},
      {"version: 1\ncategories: [{id: B, name: 字体, items: [{id: font.size, 依据: [{text: t, "
       "source: 5}]}]}]\n",
       "font.size.source 应为字符串"},
      {"version: 1\ncategories: [{id: B, name: 字体, items: [{id: font.size, params: [{key: k}], "
       "依据: [x]}]}]\n",
       "font.size 缺少 label"},
      // The loader's own messages pass through unchanged.
      {"a: 1\n---\nb: 2\n", "expected a single document in the stream, but found another document"},
      {"version: 99999999999999999999\n", "整数超出范围：99999999999999999999"},
  };
  // EXPECT, not ASSERT, so every case runs and a mismatch prints its input text.
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(error_of(c.text), c.message) << c.text;
  }
}

TEST(ParseCatalog, MalformedYamlFailsWithTheLoaderMessage) {
  // The flow mapping is never closed, so the loader fails and parse_catalog must return the
  // loader's own message unchanged.
  constexpr std::string_view text = "version: 1\ncategories: [{id: A\n";
  auto loaded = load_single_document(text);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(error_of(text), loaded.error());
}

TEST(ParseCatalog, DisplayFormPrefixesTheMessage) {
  auto catalog = parse_catalog("version: 1\n");
  ASSERT_FALSE(catalog.ok());
  // fmt_catalog_error adds a fixed prefix before the raw message.
  EXPECT_EQ(fmt_catalog_error(catalog.error()), "检查项目录有误：目录 缺少 categories");
}

TEST(ParseCatalog, EmptyListsAndNegativeVersionAreAccepted) {
  // Any integer version is accepted, negative included, as are empty category and item lists.
  auto empty = parse_catalog("version: -4\ncategories: []\n");
  ASSERT_TRUE(empty.ok()) << empty.error().message;
  EXPECT_EQ(empty->version, -4);
  EXPECT_TRUE(empty->categories.empty());

  auto no_items = parse_catalog("version: 1\ncategories: [{id: A, name: 页面, items: []}]\n");
  ASSERT_TRUE(no_items.ok()) << no_items.error().message;
  ASSERT_EQ(no_items->categories.size(), 1u);
  EXPECT_EQ(no_items->categories[0].id, "A");
  EXPECT_EQ(no_items->categories[0].name, "页面");
  // A missing category note reads as an empty string.
  EXPECT_EQ(no_items->categories[0].note, "");
  EXPECT_TRUE(no_items->categories[0].items.empty());
}

// Each odd value exercises one lenient rule. Unknown keys are ignored. Optional strings of another
// type read as empty. A scalar modes and a map params read as empty. Non-string list members are
// dropped. The id one is used twice.
constexpr std::string_view kLenientCatalog = R"(
version: 2
extra: ignored
categories:
  - id: A
    name: 页面
    note: 7
    unknown: [1, 2]
    items:
      - id: one
        name: 第一
        severity: major
        verdict: certain
        yaml: a.b
        modes: 暗标
        implemented: "true"
        scoped: yes
        params: {key: value}
        fixed_value: null
        verdict_note: 3
      - id: two
        name: 第二
        severity: minor
        verdict: proxy
        verdict_note: 说明
        yaml: "scopes.{scope}.x"
        modes: [暗标, 1, 明标]
        implemented: true
        scoped: "yes"
        fixed_value: false
        params:
          - key: size
            label: 纸张
            type: choice
            default: A4
            choices: [1, A3, null, A4]
            choice_labels: {yes: 是, left: 靠左, 3: 三, right: 4}
            hint: 5
            other: ignored
          - key: max
            label: 上限
            type: number
            hint: 0 表示不限
          - key: ratio
            label: 比例
            type: number
            default: 1.0
        依据:
          - text: 条款
            source: 招标文件
            page: 3
      - id: one
        name: 重复
        severity: review
        verdict: review
        yaml: c
)";

TEST(ParseCatalog, OptionalKeysAreReadLeniently) {
  auto catalog = parse_catalog(kLenientCatalog);
  ASSERT_TRUE(catalog.ok()) << catalog.error().message;
  EXPECT_EQ(catalog->version, 2);
  ASSERT_EQ(catalog->categories.size(), 1u);
  const CatalogCategory& category = catalog->categories[0];
  // The note 7 is an integer, so it reads as empty rather than being converted.
  EXPECT_EQ(category.note, "");
  ASSERT_EQ(category.items.size(), 3u);

  const CatalogItem& one = category.items[0];
  // A bare string for modes reads as no modes, not as a one-element list.
  EXPECT_TRUE(one.modes.empty());
  EXPECT_FALSE(one.implemented);  // quoted "true" is text
  EXPECT_TRUE(one.scoped);        // unquoted yes is a boolean
  // params given as a map rather than a list reads as no parameters.
  EXPECT_TRUE(one.params.empty());
  EXPECT_TRUE(one.fixed_value.is_none());
  EXPECT_EQ(one.verdict_note, "");
  EXPECT_TRUE(one.evidence.empty());

  const CatalogItem& two = category.items[1];
  // The integer 1 is dropped and the strings keep their order.
  EXPECT_EQ(two.modes, (std::vector<std::string>{"暗标", "明标"}));
  EXPECT_TRUE(two.implemented);
  // The quoted "yes" is text, so scoped falls back to false.
  EXPECT_FALSE(two.scoped);
  // The {scope} placeholder is kept literally, and it does not set scoped, which comes only from
  // the scoped key.
  EXPECT_EQ(two.yaml, "scopes.{scope}.x");
  EXPECT_EQ(two.verdict_note, "说明");
  ASSERT_TRUE(two.fixed_value.is_bool());
  EXPECT_FALSE(two.fixed_value.as_bool());
  ASSERT_EQ(two.params.size(), 3u);

  const CatalogParam& size = two.params[0];
  EXPECT_EQ(size.key, "size");
  EXPECT_EQ(size.label, "纸张");
  EXPECT_EQ(size.type, "choice");
  ASSERT_TRUE(size.default_value.is_str());
  EXPECT_EQ(size.default_value.as_str(), "A4");
  // The integer 1 and the null are dropped, leaving A3 and A4.
  EXPECT_EQ(size.choices, (std::vector<std::string>{"A3", "A4"}));
  // Only pairs with a string key and a string value survive. Unquoted yes is a boolean key, 3 is
  // an integer key, and right maps to an integer, so only left remains.
  EXPECT_EQ(size.choice_labels,
            (std::vector<std::pair<std::string, std::string>>{{"left", "靠左"}}));
  EXPECT_EQ(size.hint, "");

  // An absent default reads as none; a hint is read even without a default.
  EXPECT_TRUE(two.params[1].default_value.is_none());
  EXPECT_EQ(two.params[1].hint, "0 表示不限");
  ASSERT_TRUE(two.params[2].default_value.is_float());
  EXPECT_EQ(two.params[2].default_value.as_float(), 1.0);

  // The extra page key in the clause is ignored.
  ASSERT_EQ(two.evidence.size(), 1u);
  EXPECT_EQ(two.evidence[0].text, "条款");
  EXPECT_EQ(two.evidence[0].source, "招标文件");
}

TEST(ParseCatalog, RepeatedIdsAreKeptAndLookupFindsTheFirst) {
  auto catalog = parse_catalog(kLenientCatalog);
  ASSERT_TRUE(catalog.ok()) << catalog.error().message;
  // All three items are kept in order, and find_item returns the first item with a matching id.
  const CatalogItem* found = catalog->find_item("one");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->name, "第一");
  EXPECT_EQ(catalog->categories[0].items[2].name, "重复");
  EXPECT_EQ(catalog->find_item("absent"), nullptr);
}

TEST(ParseCatalog, DefaultsAreIndependentCopies) {
  // Anchor &d and alias *d point at one node in the text; the parsed values must still be separate
  // copies.
  auto catalog = parse_catalog(
      "version: 1\ncategories: [{id: A, name: n, items: [{id: i, name: n, severity: s, "
      "verdict: v, yaml: y, params: [{key: k, label: l, type: list, default: &d [a, b]}], "
      "fixed_value: *d}]}]\n");
  ASSERT_TRUE(catalog.ok()) << catalog.error().message;
  const CatalogItem& item = catalog->categories[0].items[0];
  ASSERT_TRUE(item.params[0].default_value.is_list());
  EXPECT_TRUE(pyvalue_eq(item.params[0].default_value, item.fixed_value));
  // The values are equal by pyvalue_eq, but their lists sit at different addresses, so changing
  // one leaves the other alone.
  EXPECT_NE(&item.params[0].default_value.as_list(), &item.fixed_value.as_list());
}

// The required reader reports a wrong type as ctx.key and a missing key, or a value that is not a
// map, as ctx 缺少 key. The optional reader returns an empty string in both cases. The list reader
// keeps only string members and treats a null pointer as an empty list.
TEST(CatalogFieldReaders, RequiredOptionalAndListReaders) {
  auto loaded = load_single_document("{a: text, b: 1, 1: one, c: [x, 2, y]}");
  ASSERT_TRUE(loaded.ok());
  const PyValue& map = *loaded;

  auto a = catalog_required_str(map, "a", "ctx");
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(*a, "text");
  EXPECT_EQ(catalog_required_str(map, "b", "ctx").error(), "ctx.b 应为字符串");
  // An Int key 1 never matches the text key "1".
  EXPECT_EQ(catalog_required_str(map, "1", "ctx").error(), "ctx 缺少 1");
  // A Str is not a map, so even the key a is reported missing.
  EXPECT_EQ(catalog_required_str(PyValue::str("a"), "a", "ctx").error(), "ctx 缺少 a");

  EXPECT_EQ(catalog_optional_str(map, "a"), "text");
  EXPECT_EQ(catalog_optional_str(map, "b"), "");
  EXPECT_EQ(catalog_optional_str(map, "zz"), "");

  EXPECT_EQ(catalog_str_list(map.get("c")), (std::vector<std::string>{"x", "y"}));
  // A scalar value, not a list, gives an empty list.
  EXPECT_TRUE(catalog_str_list(map.get("a")).empty());
  EXPECT_TRUE(catalog_str_list(nullptr).empty());
}

}  // namespace
}  // namespace velqor
