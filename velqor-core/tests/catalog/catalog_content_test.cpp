// The stored catalog: it loads, and its totals and notable entries are what the interface and
// rule generation rely on.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "stored_catalog.h"

namespace velqor {
namespace {

using catalog_test::stored;

// Checks the catalog returned by stored() against fixed expectations: category order and sizes,
// totals summed over every item, parameter consistency, which configuration paths items write, and
// a few entries read value by value. The helpers flatten all categories into one list of item
// pointers, count UTF-8 code points, and look items up by id. A missing id becomes a non-fatal
// failure plus an empty item, so the later checks in a test still run. The tests only read
// stored(), so their order does not matter, and any edit to the catalog text that shifts a count
// or moves an entry shows up here.
std::vector<const CatalogItem*> all_items() {
  std::vector<const CatalogItem*> items;
  for (const CatalogCategory& category : stored().categories) {
    for (const CatalogItem& item : category.items) items.push_back(&item);
  }
  return items;
}

std::size_t code_points(const std::string& text) {
  std::size_t count = 0;
  // Counts every byte that is not a UTF-8 continuation byte (bit pattern 10xxxxxx), so each
  // character is counted once: "条款" is 6 bytes but 2 code points.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// Looks the id up with find_item. On a miss it records the failure and returns a
// default-constructed static item, so callers can chain field reads without a null check.
const CatalogItem& item(std::string_view id) {
  const CatalogItem* found = stored().find_item(id);
  if (found == nullptr) {
    ADD_FAILURE() << "no item " << id;
    static const CatalogItem none;
    return none;
  }
  return *found;
}

TEST(StoredCatalog, LoadsWithItsCategoriesInOrder) {
  EXPECT_FALSE(embedded_catalog_text().empty());
  EXPECT_EQ(stored().version, 1);
  std::vector<std::string> ids;
  std::vector<std::size_t> sizes;
  for (const CatalogCategory& category : stored().categories) {
    ids.push_back(category.id);
    sizes.push_back(category.items.size());
    EXPECT_FALSE(category.name.empty());
  }
  // Ids must come out in file order A through L, because later tests index categories by position
  // (categories[5] is F).
  EXPECT_EQ(ids,
            (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"}));
  // The sizes sum to 85 (7+15+10+6+3+13+1+5+11+5+1+8), which is the item total asserted in the
  // next test.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{7, 15, 10, 6, 3, 13, 1, 5, 11, 5, 1, 8}));
}

TEST(StoredCatalog, TotalsOverAllItems) {
  const auto items = all_items();
  ASSERT_EQ(items.size(), 85u);

  std::set<std::string> ids;
  // modes is keyed by each item's whole ordered mode list joined with spaces, so an item with two
  // modes adds one count under a combined key rather than one count per mode.
  std::map<std::string, int> verdicts, severities, modes;
  std::set<std::string> sources;
  int params = 0, evidence = 0, notes = 0, fixed_true = 0, fixed_false = 0, with_params = 0;
  int scoped = 0;
  for (const CatalogItem* it : items) {
    ids.insert(it->id);
    ++verdicts[it->verdict];
    ++severities[it->severity];
    std::string joined;
    for (const std::string& mode : it->modes) joined += mode + " ";
    ++modes[joined];
    EXPECT_TRUE(it->implemented) << it->id;
    params += static_cast<int>(it->params.size());
    evidence += static_cast<int>(it->evidence.size());
    if (!it->verdict_note.empty()) ++notes;
    if (!it->params.empty()) ++with_params;
    // Only bool fixed values are tallied. 43 true plus 3 false is 46, and 39 items carry
    // parameters, which makes 85. With the rule below that no item has both or neither, this means
    // every fixed value in the catalog is a bool.
    if (it->fixed_value.is_bool()) (it->fixed_value.as_bool() ? fixed_true : fixed_false)++;
    // An item writes either a fixed value or its parameters, never both.
    EXPECT_NE(it->fixed_value.is_none(), it->params.empty()) << it->id;
    // An item is scoped exactly when its yaml path contains the literal placeholder {scope}; the
    // parser reads the scoped flag on its own, so this agreement is a property of the stored text.
    EXPECT_EQ(it->scoped, it->yaml.find("{scope}") != std::string::npos) << it->id;
    if (it->scoped) ++scoped;
    // Each item cites 1 to 4 clauses, 124 in all across the 85 items.
    EXPECT_GE(it->evidence.size(), 1u) << it->id;
    EXPECT_LE(it->evidence.size(), 4u) << it->id;
    for (const Evidence& clause : it->evidence) {
      // Lengths are measured in code points rather than bytes, so a Chinese clause is limited by
      // its character count.
      EXPECT_GE(code_points(clause.text), 3u) << it->id;
      EXPECT_LE(code_points(clause.text), 79u) << it->id;
      sources.insert(clause.source);
    }
  }
  // The set size matching the item count means no id repeats; with repeats, find_item would reach
  // only the first.
  EXPECT_EQ(ids.size(), 85u);
  // Only the exact verdict certain counts as determinable (64). The other 21 (proxy 12 plus review
  // 9) are the figure the JSON stats show as needing manual review.
  EXPECT_EQ(verdicts, (std::map<std::string, int>{{"certain", 64}, {"proxy", 12}, {"review", 9}}));
  EXPECT_EQ(severities, (std::map<std::string, int>{
                            {"major", 37}, {"minor", 25}, {"blocking", 13}, {"review", 10}}));
  // The keys are whole joined mode lists, and 39+39+7 accounts for all 85 items.
  EXPECT_EQ(modes, (std::map<std::string, int>{{"暗标 明标 ", 39}, {"暗标 ", 39}, {"明标 ", 7}}));
  EXPECT_EQ(params, 56);
  EXPECT_EQ(with_params, 39);
  EXPECT_EQ(fixed_true, 43);
  EXPECT_EQ(fixed_false, 3);
  EXPECT_EQ(notes, 22);
  EXPECT_EQ(evidence, 124);
  EXPECT_EQ(scoped, 23);
  EXPECT_EQ(sources.size(), 26u);
}

// Only choice parameters may list choices. For a choice, the default must be a string among the
// choices and every labelled value must be a choice. The types numbering, bool and text each occur
// exactly once, recorded as id/key.
TEST(StoredCatalog, ParametersAreConsistent) {
  std::map<std::string, std::vector<std::string>> by_type;
  for (const CatalogItem* it : all_items()) {
    for (const CatalogParam& param : it->params) {
      by_type[param.type].push_back(it->id + "/" + param.key);
      if (param.type != "choice") {
        EXPECT_TRUE(param.choices.empty()) << it->id;
        continue;
      }
      // ASSERT ends the test here, because as_str below needs a string default.
      ASSERT_TRUE(param.default_value.is_str()) << it->id;
      std::set<std::string> choices(param.choices.begin(), param.choices.end());
      EXPECT_TRUE(choices.count(param.default_value.as_str())) << it->id;
      for (const auto& [value, label] : param.choice_labels) {
        EXPECT_TRUE(choices.count(value)) << it->id << " " << value;
      }
    }
  }
  EXPECT_EQ(by_type["numbering"], (std::vector<std::string>{"structure.numbering_style/value"}));
  EXPECT_EQ(by_type["bool"], (std::vector<std::string>{"layout.table_font/require_black"}));
  EXPECT_EQ(by_type["text"], (std::vector<std::string>{"identity.cross_check/value"}));
}

TEST(StoredCatalog, PathsWrittenByItems) {
  std::vector<std::string> undotted;
  std::map<std::string, std::vector<std::string>> writers;
  for (const CatalogItem* it : all_items()) {
    // Only the blacklist item writes to a top-level key with no dot in its path.
    if (it->yaml.find('.') == std::string::npos) undotted.push_back(it->id);
    writers[it->yaml].push_back(it->id);
  }
  EXPECT_EQ(undotted, (std::vector<std::string>{"identity.blacklist"}));
  EXPECT_EQ(item("identity.blacklist").yaml, "blacklist");
  // Every path has a single writer except the scoped bold path. Two items share it, in catalog
  // order, with opposite fixed values as checked just below.
  for (const auto& [path, ids] : writers) {
    if (path == "scopes.{scope}.font.bold") {
      EXPECT_EQ(ids, (std::vector<std::string>{"font.bold", "font.require_bold"}));
    } else {
      EXPECT_EQ(ids.size(), 1u) << path;
    }
  }
  EXPECT_FALSE(item("font.bold").fixed_value.as_bool());
  EXPECT_TRUE(item("font.require_bold").fixed_value.as_bool());

  // This item writes a fixed scopes.table path, so it is not scoped even though the path starts
  // with scopes.
  EXPECT_EQ(item("layout.table_font").yaml, "scopes.table.font");
  EXPECT_FALSE(item("layout.table_font").scoped);
  // One item writes two parameters under a scoped font path, and they keep the order they have in
  // the catalog text.
  const CatalogItem& range = item("font.size_range");
  EXPECT_EQ(range.yaml, "scopes.{scope}.font");
  ASSERT_EQ(range.params.size(), 2u);
  EXPECT_EQ(range.params[0].key, "size_max");
  EXPECT_EQ(range.params[1].key, "size_min");
}

TEST(StoredCatalog, NotableEntriesLoadWithTheirKinds) {
  const CatalogItem& margin = item("page.margin");
  std::vector<std::string> keys;
  for (const CatalogParam& param : margin.params) keys.push_back(param.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"top", "bottom", "left", "right", "tolerance"}));
  // The tolerance default is a string with its unit, not a number.
  EXPECT_EQ(margin.params[4].default_value.as_str(), "0.05cm");

  const CatalogItem& spacing = item("paragraph.line_spacing");
  ASSERT_EQ(spacing.params.size(), 3u);
  ASSERT_TRUE(spacing.params[1].default_value.is_float());
  // 1.0 must stay a float rather than become the integer 1; the JSON test expects it printed as
  // 1.0.
  EXPECT_EQ(spacing.params[1].default_value.as_float(), 1.0);
  EXPECT_EQ(spacing.params[0].choice_labels,
            (std::vector<std::pair<std::string, std::string>>{
                {"auto", "倍数"}, {"exact", "固定值(磅)"}, {"atLeast", "最小值(磅)"}}));
  ASSERT_TRUE(item("paragraph.first_line_indent").params[0].default_value.is_int());
  EXPECT_EQ(item("table.header_repeat").params[0].default_value.as_int(), 15);
  EXPECT_TRUE(item("layout.table_font").params[2].default_value.as_bool());
  ASSERT_TRUE(item("identity.cross_check").params[0].default_value.is_str());
  // An empty-string default is a Str, unlike an absent default, which reads as none.
  EXPECT_EQ(item("identity.cross_check").params[0].default_value.as_str(), "");
  EXPECT_EQ(item("structure.max_pages").params[0].hint, "0 表示不限");
  EXPECT_EQ(item("punctuation.special_symbols").params[0].default_value.as_list().size(), 29u);

  // Numbering formats are quoted so that "1.1" stays text.
  const PyValue& levels = item("structure.numbering_style").params[0].default_value;
  ASSERT_TRUE(levels.is_list());
  ASSERT_EQ(levels.as_list().size(), 3u);
  const char* formats[] = {"一", "1.1", "1.1.1"};
  for (std::size_t i = 0; i < 3; ++i) {
    // get returns null when the level map has no format key, so the pointer is checked before it
    // is used.
    const PyValue* format = levels.as_list()[i].get("format");
    ASSERT_NE(format, nullptr);
    ASSERT_TRUE(format->is_str());
    EXPECT_EQ(format->as_str(), formats[i]);
  }
}

TEST(StoredCatalog, NotesKeepTheirLineBreaksAndQuotes) {
  // A multi-line note keeps each line break, the last one included, while a single-line note ends
  // without one. An item with no note reads as an empty string.
  EXPECT_EQ(
      item("cover.blank").verdict_note,
      "\"空白页\"是渲染概念，docx 里不存在。可判的代理是\"首个分页/分节之前没有任何文字与图片\"。\n"
      "界面与报告都会标明这是代理判定。\n");
  EXPECT_EQ(item("sealing.require_seal").verdict_note,
            "能判定的是\"存在数字签名部件或签名行\"，具体盖在哪一页要人工核。");
  EXPECT_EQ(item("page.size").verdict_note, "");
  // Index 5 is category F by the order test. Its note spans two lines, while category A has no
  // note and reads as empty.
  const CatalogCategory& identity = stored().categories[5];
  EXPECT_EQ(identity.note,
            "本类只做检测与报告。暗标的法定要求本就是技术标不得出现投标人身份标识，\n"
            "检测与提示清除属于合规自查。工具不提供任何\"使文档看起来不同源\"的功能。\n");
  EXPECT_EQ(stored().categories[0].note, "");
}

}  // namespace
}  // namespace velqor
