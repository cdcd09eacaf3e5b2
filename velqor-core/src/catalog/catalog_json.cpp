// The catalog as the interface's check-item panel receives it. Rule-set paths and fixed values
// stay with the host, which applies them when it generates rules.
#include <cmath>
#include <cstdint>

#include "catalog/catalog.h"

namespace velqor {

using nlohmann::ordered_json;

// A linear scan of VERDICT_LABELS where the first exact match wins. An unknown verdict gives an
// empty view, which reaches the page as "".
std::string_view verdict_label(std::string_view verdict) {
  for (const VerdictLabel& row : VERDICT_LABELS) {
    if (row.verdict == verdict) return row.label;
  }
  return {};
}

// Lists and maps recurse element by element, so the output nests as deep as the value does.
ordered_json py_value_to_json(const PyValue& value) {
  switch (value.kind()) {
    case PyValue::Kind::None:
      return nullptr;
    case PyValue::Kind::Bool:
      return value.as_bool();
    case PyValue::Kind::Int:
      return value.as_int();
    case PyValue::Kind::Float:
      // JSON has no NaN or infinity; the page treats null as "no default".
      if (!std::isfinite(value.as_float())) return nullptr;
      return value.as_float();
    case PyValue::Kind::Str:
      return value.as_str();
    case PyValue::Kind::Date:
      return value.as_date();
    case PyValue::Kind::List: {
      ordered_json array = ordered_json::array();
      for (const PyValue& element : value.as_list()) array.push_back(py_value_to_json(element));
      return array;
    }
    case PyValue::Kind::Map: {
      ordered_json object = ordered_json::object();
      for (const PyMapEntry& entry : value.as_map()) {
        // A non-string key becomes its JSON text, so Int 1 and Str "1" both become "1" and
        // collide. Bool true becomes "true", and None becomes "null".
        std::string name =
            entry.key.is_str() ? entry.key.as_str() : py_value_to_json(entry.key).dump();
        // A repeated name keeps its first position and takes the later value.
        object[name] = py_value_to_json(entry.value);
      }
      return object;
    }
  }
  // Reached only when kind() holds a value outside the listed enumerators.
  return nullptr;
}

namespace {

// A choice repeated in choice_labels keeps its first position and takes its last label.
ordered_json param_to_json(const CatalogParam& param) {
  ordered_json labels = ordered_json::object();
  for (const auto& [choice, label] : param.choice_labels) labels[choice] = label;
  ordered_json object = ordered_json::object();
  object["key"] = param.key;
  object["label"] = param.label;
  object["type"] = param.type;
  object["default"] = py_value_to_json(param.default_value);
  object["choices"] = param.choices;
  object["choice_labels"] = std::move(labels);
  object["hint"] = param.hint;
  return object;
}

}  // namespace

// Appends one object per item, in item order, without clearing out. ordered_json keeps insertion
// order, so the keys reach the page in the order assigned below.
void catalog_item_to_json(const std::vector<CatalogItem>& items, ordered_json& out) {
  for (const CatalogItem& item : items) {
    ordered_json params = ordered_json::array();
    for (const CatalogParam& param : item.params) params.push_back(param_to_json(param));
    ordered_json evidence = ordered_json::array();
    for (const Evidence& clause : item.evidence) {
      evidence.push_back(ordered_json{{"text", clause.text}, {"source", clause.source}});
    }
    ordered_json object = ordered_json::object();
    object["id"] = item.id;
    object["name"] = item.name;
    object["modes"] = item.modes;
    object["severity"] = item.severity;
    object["implemented"] = item.implemented;
    object["verdict"] = item.verdict;
    object["verdict_label"] = std::string(verdict_label(item.verdict));
    object["verdict_note"] = item.verdict_note;
    object["scoped"] = item.scoped;
    // Only whether a fixed value exists is sent, and a None value counts as no fixed value.
    object["has_fixed_value"] = !item.fixed_value.is_none();
    object["params"] = std::move(params);
    object["evidence"] = std::move(evidence);
    out.push_back(std::move(object));
  }
}

// A first pass counts the statistics over every item of every category, and a second builds the
// category objects. The keys of stats are fixed Chinese labels.
ordered_json catalog_to_json(const Catalog& catalog) {
  std::int64_t total = 0;
  std::int64_t implemented = 0;
  std::int64_t certain = 0;
  std::int64_t clauses = 0;
  for (const CatalogCategory& category : catalog.categories) {
    for (const CatalogItem& item : category.items) {
      ++total;
      if (item.implemented) ++implemented;
      // An exact comparison: any other verdict, unknown or empty ones included, counts under
      // 须人工复核.
      if (item.verdict == "certain") ++certain;
      clauses += static_cast<std::int64_t>(item.evidence.size());
    }
  }

  ordered_json stats = ordered_json::object();
  stats["总数"] = total;
  stats["已实现"] = implemented;
  // Never negative, since implemented counts a subset of total: 10 items with 7 implemented give
  // 3.
  stats["待实现"] = total - implemented;
  stats["可确定判定"] = certain;
  // Proxy and review verdicts alike need a person, and so does any verdict the page cannot name.
  stats["须人工复核"] = total - certain;
  stats["引用条款"] = clauses;

  ordered_json labels = ordered_json::object();
  // A verdict repeated in the table keeps its first position and takes its last label.
  for (const VerdictLabel& row : VERDICT_LABELS) {
    labels[std::string(row.verdict)] = std::string(row.label);
  }

  ordered_json categories = ordered_json::array();
  for (const CatalogCategory& category : catalog.categories) {
    ordered_json items = ordered_json::array();
    catalog_item_to_json(category.items, items);
    ordered_json object = ordered_json::object();
    object["id"] = category.id;
    object["name"] = category.name;
    object["note"] = category.note;
    object["items"] = std::move(items);
    categories.push_back(std::move(object));
  }

  ordered_json root = ordered_json::object();
  root["version"] = catalog.version;
  root["stats"] = std::move(stats);
  root["verdict_labels"] = std::move(labels);
  root["categories"] = std::move(categories);
  return root;
}

}  // namespace velqor
