// Check-item catalog: the one list of everything the checker can check, read from its YAML
// text, and the JSON form in which the interface receives it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "pyyaml/pyvalue.h"
#include "result.h"

namespace velqor {

// One clause that backs an item: a quotation from a tender document or a stated convention.
struct Evidence {
  std::string text;
  std::string source;
};

// One input of an item in the interface; its value lands under `key` in the rule value.
struct CatalogParam {
  std::string key;
  std::string label;
  std::string type;       // choice, number, length, list, size, font, text, numbering, bool
  PyValue default_value;  // YAML key `default`; None when absent
  std::vector<std::string> choices;
  std::vector<std::pair<std::string, std::string>> choice_labels;  // (value, label), file order
  std::string hint;
};

struct CatalogItem {
  std::string id;
  std::string name;
  std::vector<std::string> modes;  // tender modes in which the item applies (暗标, 明标)
  std::string severity;
  bool implemented = false;
  std::string verdict;  // certain, proxy or review
  std::string verdict_note;
  std::string yaml;  // rule-set path written when ticked; may hold "{scope}"
  bool scoped = false;
  std::vector<CatalogParam> params;
  PyValue fixed_value;             // written in place of parameter values; None when absent or null
  std::vector<Evidence> evidence;  // YAML key `依据`
};

struct CatalogCategory {
  std::string id;
  std::string name;
  std::string note;
  std::vector<CatalogItem> items;
};

struct Catalog {
  std::int64_t version = 0;
  std::vector<CatalogCategory> categories;

  // First item with this id, categories in order and items in order; nullptr when none.
  const CatalogItem* find_item(std::string_view id) const;
};

// Why a catalog text did not load: one finished message.
struct CatalogError {
  std::string message;
};

// Reads a whole catalog text; the first error met ends the parse and nothing partial is kept.
Result<Catalog, CatalogError> parse_catalog(std::string_view text);

// "检查项目录有误：{message}", the form shown to the user.
std::string fmt_catalog_error(const CatalogError& error);

// The catalog text stored inside the program ("catalog.yaml" of the embedded data).
std::string_view embedded_catalog_text();

// parse_catalog of the stored catalog text.
Result<Catalog, CatalogError> load_embedded_catalog();

// Field readers, each over a value that should be a mapping. Only Str keys match.
Result<std::string> catalog_required_str(const PyValue& value, std::string_view key,
                                         std::string_view context);
std::string catalog_optional_str(const PyValue& value, std::string_view key);
// Text elements of a list, others left out; an absent value (nullptr) or a non-list gives none.
std::vector<std::string> catalog_str_list(const PyValue* value);

// The display label of each verdict, in the order the interface lists them.
struct VerdictLabel {
  std::string_view verdict;
  std::string_view label;
};
inline constexpr std::array<VerdictLabel, 3> VERDICT_LABELS{{
    {"certain", "可确定判定"},
    {"proxy", "只能代理判定"},
    {"review", "须人工复核"},
}};

// Label of a verdict text compared byte for byte; empty for an unknown verdict.
std::string_view verdict_label(std::string_view verdict);

// The catalog as the interface's `catalog` command receives it: version, stats, verdict labels
// and the categories with their items, members in a fixed order.
nlohmann::ordered_json catalog_to_json(const Catalog& catalog);

// Appends one item object per item to `out` (a JSON array), in order.
void catalog_item_to_json(const std::vector<CatalogItem>& items, nlohmann::ordered_json& out);

// A rule value as JSON: NaN and infinities become null, non-text map keys become their compact
// JSON text, and a repeated member name keeps its first position and takes the later value.
nlohmann::ordered_json py_value_to_json(const PyValue& value);

}  // namespace velqor
