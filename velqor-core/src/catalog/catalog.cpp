// Reading the check-item catalog from its YAML text. The reader checks only the keys it needs,
// stops at the first error, and ignores keys it does not know.
#include "catalog/catalog.h"

#include <optional>

#include <fmt/format.h>

#include "pyyaml/pyyaml.h"

namespace velqor {

std::optional<std::string_view> embedded_data(std::string_view name);

namespace {

// Context of the root's keys in messages.
constexpr std::string_view kRootContext = "目录";
// Context of a category's own id in messages.
constexpr std::string_view kCategoryContext = "类别";
// Name of the stored catalog among the embedded data files.
constexpr std::string_view kEmbeddedCatalogName = "catalog.yaml";

template <class T>
using Read = Result<T, std::string>;

std::string missing_key(std::string_view context, std::string_view key) {
  return fmt::format("{} 缺少 {}", context, key);
}

// Only a Str key matches, compared byte for byte; anything that is not a mapping has no keys.
const PyValue* lookup(const PyValue& value, std::string_view key) {
  if (!value.is_map()) return nullptr;
  for (const PyMapEntry& entry : value.as_map()) {
    if (entry.key.is_str() && entry.key.as_str() == key) return &entry.value;
  }
  return nullptr;
}

bool read_flag(const PyValue& value, std::string_view key) {
  const PyValue* found = lookup(value, key);
  return found != nullptr && found->is_bool() && found->as_bool();
}

// A present value is copied whatever its kind; null loads as None, the same as an absent key.
PyValue read_value(const PyValue& value, std::string_view key) {
  const PyValue* found = lookup(value, key);
  return found != nullptr ? pyvalue_clone(*found) : PyValue();
}

// The elements of an entry list; absent or any other kind holds no entries.
const PyList* entry_list(const PyValue& value, std::string_view key) {
  const PyValue* found = lookup(value, key);
  return found != nullptr && found->is_list() ? &found->as_list() : nullptr;
}

// Advances `index` past entries whose key or value is not text; the pair found, if any.
std::optional<std::pair<std::string, std::string>> next_choice_label(const PyMap& labels,
                                                                     std::size_t& index) {
  while (index < labels.size()) {
    const PyMapEntry& entry = labels[index++];
    if (entry.key.is_str() && entry.value.is_str()) {
      return std::pair{entry.key.as_str(), entry.value.as_str()};
    }
  }
  return std::nullopt;
}

Read<CatalogParam> next_catalog_param(const PyValue& entry, const std::string& item_id) {
  CatalogParam param;
  auto key = catalog_required_str(entry, "key", item_id);
  if (!key) return fail(std::move(key).error());
  param.key = std::move(*key);
  auto label = catalog_required_str(entry, "label", item_id);
  if (!label) return fail(std::move(label).error());
  param.label = std::move(*label);
  auto type = catalog_required_str(entry, "type", item_id);
  if (!type) return fail(std::move(type).error());
  param.type = std::move(*type);
  param.default_value = read_value(entry, "default");
  param.choices = catalog_str_list(lookup(entry, "choices"));
  if (const PyValue* labels = lookup(entry, "choice_labels");
      labels != nullptr && labels->is_map()) {
    std::size_t index = 0;
    while (auto pair = next_choice_label(labels->as_map(), index)) {
      param.choice_labels.push_back(std::move(*pair));
    }
  }
  param.hint = catalog_optional_str(entry, "hint");
  return param;
}

Read<Evidence> next_evidence_entry(const PyValue& entry, const std::string& item_id) {
  auto text = catalog_required_str(entry, "text", item_id);
  if (!text) return fail(std::move(text).error());
  auto source = catalog_required_str(entry, "source", item_id);
  if (!source) return fail(std::move(source).error());
  return Evidence{std::move(*text), std::move(*source)};
}

Read<CatalogItem> read_item(const PyValue& entry, const std::string& category_id) {
  CatalogItem item;
  auto id = catalog_required_str(entry, "id", category_id);
  if (!id) return fail(std::move(id).error());
  item.id = std::move(*id);

  // Parameters and evidence come before the item's own texts, so that a broken parameter is
  // the error reported even when the item also lacks its name.
  if (const PyList* params = entry_list(entry, "params")) {
    for (const PyValue& element : *params) {
      auto param = next_catalog_param(element, item.id);
      if (!param) return fail(std::move(param).error());
      item.params.push_back(std::move(*param));
    }
  }
  if (const PyList* evidence = entry_list(entry, "依据")) {
    for (const PyValue& element : *evidence) {
      auto clause = next_evidence_entry(element, item.id);
      if (!clause) return fail(std::move(clause).error());
      item.evidence.push_back(std::move(*clause));
    }
  }

  auto name = catalog_required_str(entry, "name", item.id);
  if (!name) return fail(std::move(name).error());
  item.name = std::move(*name);
  item.modes = catalog_str_list(lookup(entry, "modes"));
  auto severity = catalog_required_str(entry, "severity", item.id);
  if (!severity) return fail(std::move(severity).error());
  item.severity = std::move(*severity);
  item.implemented = read_flag(entry, "implemented");
  auto verdict = catalog_required_str(entry, "verdict", item.id);
  if (!verdict) return fail(std::move(verdict).error());
  item.verdict = std::move(*verdict);
  item.verdict_note = catalog_optional_str(entry, "verdict_note");
  auto yaml = catalog_required_str(entry, "yaml", item.id);
  if (!yaml) return fail(std::move(yaml).error());
  item.yaml = std::move(*yaml);
  item.scoped = read_flag(entry, "scoped");
  item.fixed_value = read_value(entry, "fixed_value");
  return item;
}

Read<CatalogCategory> read_category(const PyValue& entry) {
  CatalogCategory category;
  auto id = catalog_required_str(entry, "id", kCategoryContext);
  if (!id) return fail(std::move(id).error());
  category.id = std::move(*id);

  const PyValue* items = lookup(entry, "items");
  if (items == nullptr) return fail(missing_key(category.id, "items"));
  if (!items->is_list()) return fail(fmt::format("{}.items 应为列表", category.id));
  for (const PyValue& element : items->as_list()) {
    auto item = read_item(element, category.id);
    if (!item) return fail(std::move(item).error());
    category.items.push_back(std::move(*item));
  }

  // The name is read after the items: a category's missing name is reported only once all of
  // its items have been read.
  auto name = catalog_required_str(entry, "name", category.id);
  if (!name) return fail(std::move(name).error());
  category.name = std::move(*name);
  category.note = catalog_optional_str(entry, "note");
  return category;
}

Read<Catalog> read_catalog(const PyValue& root) {
  Catalog catalog;
  const PyValue* version = lookup(root, "version");
  if (version == nullptr) return fail(missing_key(kRootContext, "version"));
  if (!version->is_int()) return fail("version 应为整数");
  catalog.version = version->as_int();

  const PyValue* categories = lookup(root, "categories");
  if (categories == nullptr) return fail(missing_key(kRootContext, "categories"));
  if (!categories->is_list()) return fail("categories 应为列表");
  for (const PyValue& element : categories->as_list()) {
    auto category = read_category(element);
    if (!category) return fail(std::move(category).error());
    catalog.categories.push_back(std::move(*category));
  }
  return catalog;
}

}  // namespace

const CatalogItem* Catalog::find_item(std::string_view id) const {
  for (const CatalogCategory& category : categories) {
    for (const CatalogItem& item : category.items) {
      if (item.id == id) return &item;
    }
  }
  return nullptr;
}

Result<std::string> catalog_required_str(const PyValue& value, std::string_view key,
                                         std::string_view context) {
  const PyValue* found = lookup(value, key);
  if (found == nullptr) return fail(missing_key(context, key));
  if (!found->is_str()) return fail(fmt::format("{}.{} 应为字符串", context, key));
  return found->as_str();
}

std::string catalog_optional_str(const PyValue& value, std::string_view key) {
  const PyValue* found = lookup(value, key);
  return found != nullptr && found->is_str() ? found->as_str() : std::string();
}

std::vector<std::string> catalog_str_list(const PyValue* value) {
  std::vector<std::string> texts;
  if (value == nullptr || !value->is_list()) return texts;
  for (const PyValue& element : value->as_list()) {
    if (element.is_str()) texts.push_back(element.as_str());
  }
  return texts;
}

Result<Catalog, CatalogError> parse_catalog(std::string_view text) {
  YamlResult root = load_single_document(text);
  if (!root) return unexpected(CatalogError{std::move(root).error()});
  Read<Catalog> catalog = read_catalog(*root);
  if (!catalog) return unexpected(CatalogError{std::move(catalog).error()});
  return std::move(catalog).value();
}

std::string fmt_catalog_error(const CatalogError& error) {
  return fmt::format("检查项目录有误：{}", error.message);
}

std::string_view embedded_catalog_text() {
  return embedded_data(kEmbeddedCatalogName).value_or(std::string_view());
}

Result<Catalog, CatalogError> load_embedded_catalog() {
  return parse_catalog(embedded_catalog_text());
}

}  // namespace velqor
