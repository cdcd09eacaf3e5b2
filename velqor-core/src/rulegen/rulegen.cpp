// Rule generation: builds the rule mapping a rule file would hold from the ticked catalog items,
// then hands it to the same validation a rule file goes through.
#include "rulegen/rulegen.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruleset/json.h"
#include "ruleset/pydantic/rule_set.h"

namespace velqor {

namespace {

using Json = nlohmann::ordered_json;

// The mode the interface ticks in; also the mode of a payload that names none.
constexpr std::string_view DEFAULT_MODE = "暗标";
// The scope of an item ticked without a scope word or a `scope` member.
constexpr std::string_view DEFAULT_SCOPE = "body";
// The placeholder of a scoped item's path.
constexpr std::string_view SCOPE_PLACEHOLDER = "{scope}";
// The `yaml` of the keyword item: its keywords arrive through the payload's blacklist.
constexpr std::string_view BLACKLIST_PATH = "blacklist";

PyValue str_value(std::string_view text) { return PyValue::str(std::string(text)); }

void append_entry(PyValue& map, std::string_view key, PyValue value) {
  // Appends at the end of the mapping's entries without checking for an existing key, so callers
  // use it only where the key is known to be absent or where entry order matters and duplicates
  // cannot arise.
  map.as_map().push_back(PyMapEntry{str_value(key), std::move(value)});
}

// A member of a JSON object, or nullptr when `value` is no object or lacks it.
const Json* json_member(const Json& value, std::string_view name) {
  // Any non-object, arrays included, yields nullptr, so callers can probe malformed payload parts
  // without checking the type first.
  if (!value.is_object()) return nullptr;
  auto it = value.find(std::string(name));
  return it == value.end() ? nullptr : &*it;
}

// A non-empty text member, else none.
std::optional<std::string> nonempty_text_member(const Json& value, std::string_view name) {
  const Json* member = json_member(value, name);
  if (member == nullptr || !member->is_string()) return std::nullopt;
  const auto& text = member->get_ref<const std::string&>();
  // An empty string counts as absent, so `"mode": ""` falls back to the default mode just as a
  // missing member does.
  if (text.empty()) return std::nullopt;
  return text;
}

// The members of an object member with at least one member, converted in order.
MetaPairs object_member_pairs(const Json& value, std::string_view name) {
  MetaPairs pairs;
  const Json* member = json_member(value, name);
  // A missing member or one of another type gives an empty list rather than an error, so malformed
  // `params` or `meta` are silently ignored.
  if (member == nullptr || !member->is_object()) return pairs;
  pairs.reserve(member->size());
  for (const auto& [key, element] : member->items()) {
    pairs.emplace_back(key, json_to_py_value(element));
  }
  return pairs;
}

bool contains_text(const std::vector<std::string>& texts, std::string_view wanted) {
  return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

// Used with the scope placeholder: "a.{scope}.b" with "heading1" becomes "a.heading1.b"; every
// occurrence is replaced, left to right.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(from, start);
    if (at == std::string_view::npos) break;
    out.append(text.substr(start, at - start));
    out.append(to);
    // The search resumes after the replaced text, so text brought in by `to` is never searched
    // again.
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

// Always returns at least one segment: "a.b" gives ["a","b"], "" gives [""], and "a..b" keeps an
// empty middle segment.
std::vector<std::string_view> split_dots(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = path.find('.', start);
    if (dot == std::string_view::npos) {
      // The text after the last dot, possibly empty, is the final segment.
      segments.push_back(path.substr(start));
      return segments;
    }
    segments.push_back(path.substr(start, dot - start));
    start = dot + 1;
  }
}

// The value at a dotted path of the rule set's JSON form; null once the walk leaves the objects.
const Json* json_at_path(const Json& root, std::string_view path) {
  // A shared null lets callers dereference the result unconditionally; its type checks then fail,
  // so a path missing from the defaults is treated as not switched on.
  static const Json null_value;
  const Json* current = &root;
  for (std::string_view segment : split_dots(path)) {
    const Json* next = json_member(*current, segment);
    if (next == nullptr) return &null_value;
    current = next;
  }
  return current;
}

// The payload's value for a parameter key; nullptr when the payload does not set it.
const PyValue* payload_param(const RuleSelection& selection, std::string_view key) {
  // Linear scan in payload order; the first pair with a matching name wins.
  for (const auto& [name, value] : selection.params) {
    if (name == key) return &value;
  }
  return nullptr;
}

PyValue param_value(const RuleSelection& selection, const CatalogParam& param) {
  // The payload's value takes precedence over the catalog default, including an explicit null from
  // the payload.
  if (const PyValue* given = payload_param(selection, param.key)) return pyvalue_clone(*given);
  return pyvalue_clone(param.default_value);
}

// Forbidding a cover outright wins over asking for a blank one; validation refuses the pair.
void settle_cover_conflict(PyValue& root) {
  // Runs after all selections are written, so it sees the merged `cover` mapping from every ticked
  // item.
  PyValue* cover = root.get("cover");
  if (cover == nullptr || !cover->is_map()) return;
  const PyValue on = PyValue::boolean(true);
  const PyValue* forbid = cover->get("forbid");
  const PyValue* blank = cover->get("must_be_blank");
  if (forbid == nullptr || blank == nullptr) return;
  // Only the boolean true counts; any other truthy value leaves both keys in place.
  if (!pyvalue_eq(*forbid, on) || !pyvalue_eq(*blank, on)) return;
  auto& entries = cover->as_map();
  // Removes every `must_be_blank` entry, so with forbid and blank both true only forbid reaches
  // validation.
  std::erase_if(entries, [](const PyMapEntry& entry) {
    return entry.key.is_str() && entry.key.as_str() == "must_be_blank";
  });
}

// Fills in only what the payload left out: a scope that already has `match` or `priority` keeps
// it, and scope names without a preset are left untouched.
void complete_scope_presets(PyValue& root) {
  PyValue* scopes = root.get("scopes");
  if (scopes == nullptr || !scopes->is_map()) return;
  for (auto& entry : scopes->as_map()) {
    // Non-string keys and non-mapping scope values are skipped rather than rejected, leaving them
    // for validation to judge.
    if (!entry.key.is_str() || !entry.value.is_map()) continue;
    const ScopePreset* preset = find_scope_preset(entry.key.as_str());
    if (preset == nullptr) continue;
    // Each call of `match()` builds a fresh mapping, so scopes never share a match value.
    if (entry.value.get("match") == nullptr) append_entry(entry.value, "match", preset->match());
    if (entry.value.get("priority") == nullptr) {
      append_entry(entry.value, "priority", PyValue::integer(preset->priority));
    }
  }
}

// Writes false for each unscoped switch that is on in the default rule set, applies to the mode
// and was not ticked, so that leaving an item unticked turns its check off.
Result<void, RulegenError> switch_off_unticked_defaults(
    PyValue& root, std::string_view mode, const std::vector<RuleSelection>& selections,
    const Catalog& catalog) {
  // The default rule set's JSON form is the reference for which switches are on when nothing is
  // written; it is rebuilt on every call.
  const Json defaults = rule_set_to_json(RuleSet{});
  const PyValue on = PyValue::boolean(true);
  for (const CatalogCategory& category : catalog.categories) {
    for (const CatalogItem& item : category.items) {
      // An item counts as ticked if any selection names its id, even a selection skipped earlier
      // for a different mode.
      const bool ticked =
          std::any_of(selections.begin(), selections.end(), [&](const RuleSelection& selection) {
            return selection.item != nullptr && selection.item->id == item.id;
          });
      if (ticked) continue;
      // Only items whose fixed value is literally true are on/off switches; items written from
      // parameters are never switched off here.
      if (!pyvalue_eq(item.fixed_value, on)) continue;
      // A path that still holds the placeholder has no single location, so scoped items are never
      // switched off.
      if (item.yaml.find(SCOPE_PLACEHOLDER) != std::string::npos) continue;
      if (!contains_text(item.modes, mode)) continue;
      const Json* current = json_at_path(defaults, item.yaml);
      // Writes false only where the default is boolean true; a default that is false, non-boolean,
      // or missing needs nothing written.
      if (!current->is_boolean() || !current->get<bool>()) continue;
      // Can fail with a path conflict when a ticked item has already put a non-mapping on the way
      // to this path.
      auto written = set_dotted_path(root, item.yaml, PyValue::boolean(false));
      if (!written.ok()) return unexpected(std::move(written.error()));
    }
  }
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Errors

RulegenError RulegenError::unsupported_scope(std::string word) {
  // Each factory sets only the fields its kind uses; the others stay default-constructed, which
  // the defaulted equality then compares.
  RulegenError error;
  error.kind = Kind::UnsupportedScope;
  error.subject = std::move(word);
  return error;
}

RulegenError RulegenError::unknown_item(std::string id) {
  RulegenError error;
  error.kind = Kind::UnknownItem;
  error.subject = std::move(id);
  return error;
}

RulegenError RulegenError::path_conflict(std::string path, std::string segment) {
  RulegenError error;
  error.kind = Kind::PathConflict;
  error.subject = std::move(path);
  error.segment = std::move(segment);
  return error;
}

RulegenError RulegenError::invalid_rules(RuleFileError inner) {
  RulegenError error;
  error.kind = Kind::Rules;
  error.rules = std::move(inner);
  return error;
}

std::string fmt_rulegen_error(const RulegenError& error) {
  switch (error.kind) {
    case RulegenError::Kind::UnsupportedScope:
      return "不支持的作用域：" + error.subject;
    case RulegenError::Kind::UnknownItem:
      return "目录里没有这一项：" + error.subject;
    case RulegenError::Kind::PathConflict:
      return "路径冲突：" + error.subject + " 的中间节点 " + error.segment + " 已被非字典占用";
    case RulegenError::Kind::Rules:
      return fmt_rule_file_error(error.rules);
  }
  // Reached only for a kind value outside the enumerators, which then formats as an empty string.
  return std::string();
}

// ---------------------------------------------------------------------------------------------
// Scope presets

const std::array<std::string, 27> TOC_STYLE_NAMES = [] {
  // Word's English and Chinese built-in names, plus the spelling without a space some
  // templates use.
  constexpr std::array<std::string_view, 3> prefixes = {"toc ", "TOC", "目录 "};
  // Three prefixes times nine digits fill exactly the 27 slots, grouped by prefix: index 0 is "toc
  // 1", index 9 is "TOC1", index 18 is "目录 1".
  std::array<std::string, 27> names;
  std::size_t at = 0;
  for (std::string_view prefix : prefixes) {
    for (char digit = '1'; digit <= '9'; ++digit) {
      names[at++] = std::string(prefix) + digit;
    }
  }
  return names;
}();

PyValue outline_level_match(PyValue level) {
  PyValue match = PyValue::map();
  append_entry(match, "outline_level", std::move(level));
  return match;
}

namespace scope_match {

PyValue attachment() {
  PyValue match = PyValue::map();
  // Matches paragraphs whose text begins, after optional whitespace, with the attachment marker,
  // restricted to paragraphs outside tables and text boxes.
  append_entry(match, "regex", str_value(R"(^\s*附\s*[表图件])"));
  append_entry(match, "in_table", PyValue::boolean(false));
  append_entry(match, "in_textbox", PyValue::boolean(false));
  return match;
}
PyValue heading1() { return outline_level_match(PyValue::integer(1)); }
PyValue heading2() { return outline_level_match(PyValue::integer(2)); }
PyValue heading3() { return outline_level_match(PyValue::integer(3)); }
PyValue heading4() { return outline_level_match(PyValue::integer(4)); }
PyValue heading5() { return outline_level_match(PyValue::integer(5)); }
PyValue heading6() { return outline_level_match(PyValue::integer(6)); }
PyValue heading7() { return outline_level_match(PyValue::integer(7)); }
// A list of all 27 table-of-contents style names under `style_in`, rebuilt on each call.
PyValue toc() {
  PyList names;
  names.reserve(TOC_STYLE_NAMES.size());
  for (const std::string& name : TOC_STYLE_NAMES) names.push_back(str_value(name));
  PyValue match = PyValue::map();
  append_entry(match, "style_in", PyValue::list(std::move(names)));
  return match;
}
PyValue textbox() {
  PyValue match = PyValue::map();
  append_entry(match, "in_textbox", PyValue::boolean(true));
  return match;
}
PyValue table() {
  PyValue match = PyValue::map();
  append_entry(match, "in_table", PyValue::boolean(true));
  return match;
}
// The empty match of the lowest-priority scope, 0 in the preset table.
PyValue body() { return PyValue::map(); }

}  // namespace scope_match

const ScopePreset* find_scope_preset(std::string_view name) {
  // A linear scan over the 12 presets; the first exact name match is returned.
  for (const ScopePreset& preset : SCOPE_PRESETS) {
    if (preset.name == name) return &preset;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Values

PyValue json_to_py_value(const Json& value) {
  // Object members are converted in their stored order, since the ordered JSON type keeps
  // insertion order, so generated mappings follow payload order.
  switch (value.type()) {
    case Json::value_t::boolean:
      return PyValue::boolean(value.get<bool>());
    case Json::value_t::number_integer:
      return PyValue::integer(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      const auto number = value.get<std::uint64_t>();
      // Values up to the signed 64-bit maximum stay integers; for example 2^63 does not fit and
      // becomes the double 9223372036854775808.0, which may lose precision for larger values.
      if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return PyValue::integer(static_cast<std::int64_t>(number));
      }
      return PyValue::floating(static_cast<double>(number));
    }
    case Json::value_t::number_float:
      return PyValue::floating(value.get<double>());
    case Json::value_t::string:
      return PyValue::str(value.get<std::string>());
    case Json::value_t::array: {
      PyList items;
      items.reserve(value.size());
      for (const Json& element : value) items.push_back(json_to_py_value(element));
      return PyValue::list(std::move(items));
    }
    case Json::value_t::object: {
      PyValue map = PyValue::map();
      map.as_map().reserve(value.size());
      for (const auto& [key, element] : value.items()) {
        append_entry(map, key, json_to_py_value(element));
      }
      return map;
    }
    // JSON null and the non-text kinds all become none.
    case Json::value_t::null:
    case Json::value_t::binary:
    case Json::value_t::discarded:
      break;
  }
  return PyValue::none();
}

std::optional<std::pair<std::string_view, PyValue>> next_param_pair(const RuleSelection& selection,
                                                                    std::size_t& index) {
  // Requires `selection.item` to be non-null; the caller checks this before calling.
  const auto& params = selection.item->params;
  if (index >= params.size()) return std::nullopt;
  const CatalogParam& param = params[index++];
  return std::pair<std::string_view, PyValue>(param.key, param_value(selection, param));
}

PyValue selection_rule_value(const RuleSelection& selection) {
  const CatalogItem& item = *selection.item;
  // A fixed value means the item ignores its parameters and the payload's params entirely.
  if (!item.fixed_value.is_none()) return pyvalue_clone(item.fixed_value);
  // A parameterless item without a fixed value is a plain switch that ticking turns on.
  if (item.params.empty()) return PyValue::boolean(true);
  // A single parameter is the value itself; an explicit null is kept so validation sees it.
  if (item.params.size() == 1) return param_value(selection, item.params.front());
  // Two or more parameters form a mapping keyed by parameter key in catalog order, regardless of
  // the payload's order.
  PyValue map = PyValue::map();
  std::size_t index = 0;
  while (auto pair = next_param_pair(selection, index)) {
    // With several parameters, a null value drops that key so validation applies its own default;
    // a single parameter keeps the null instead.
    if (pair->second.is_none()) continue;
    append_entry(map, pair->first, std::move(pair->second));
  }
  return map;
}

Result<void, RulegenError> set_dotted_path(PyValue& root, std::string_view path, PyValue value) {
  // `segments` is never empty, so `segments.back()` below is always valid.
  const std::vector<std::string_view> segments = split_dots(path);
  PyValue* current = &root;
  // Walks every segment but the last, creating or descending into mappings; "a.b.c" on an empty
  // root creates `a` and `a.b`, then writes `c`.
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    const std::string_view segment = segments[i];
    if (!current->is_map()) {
      return unexpected(RulegenError::path_conflict(std::string(path), std::string(segment)));
    }
    PyValue* next = current->get(segment);
    // A missing intermediate is created as an empty mapping.
    if (next == nullptr) {
      append_entry(*current, segment, PyValue::map());
      // The pointer is taken only after appending, because the append may reallocate the entries
      // and move earlier elements.
      next = &current->as_map().back().value;
    } else if (!next->is_map()) {
      return unexpected(RulegenError::path_conflict(std::string(path), std::string(segment)));
    }
    current = next;
  }
  const std::string_view last = segments.back();
  // The last node must be a mapping too; this holds for a root that is no mapping and a
  // single-segment path.
  if (!current->is_map()) {
    return unexpected(RulegenError::path_conflict(std::string(path), std::string(last)));
  }
  PyValue* present = current->get(last);
  if (present == nullptr) {
    append_entry(*current, last, std::move(value));
  } else if (present->is_map() && value.is_map()) {
    for (PyMapEntry& entry : value.as_map()) {
      present->set(std::move(entry.key), std::move(entry.value));
    }
  } else {
    *present = std::move(value);
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Generation

Result<PyValue, RulegenError> build_generated_rules(std::string_view mode,
                                                    const std::vector<RuleSelection>& selections,
                                                    const Catalog& catalog,
                                                    const MetaPairs& meta_pairs,
                                                    const std::vector<std::string>& blacklist) {
  // Project and source start empty, while the reviewer fields come from the meta defaults; the
  // payload's meta may override any of them.
  const RuleMeta defaults = meta_default();
  PyValue meta = PyValue::map();
  append_entry(meta, "project", str_value(""));
  append_entry(meta, "source", str_value(""));
  append_entry(meta, "reviewer_name", str_value(defaults.reviewer_name));
  append_entry(meta, "reviewer_initials", str_value(defaults.reviewer_initials));
  append_entry(meta, "mode", str_value(mode));
  // `set` lets payload meta replace a default key in place or add a new key at the end.
  for (const auto& [key, value] : meta_pairs) meta.set(key, pyvalue_clone(value));

  PyList keywords;
  keywords.reserve(blacklist.size());
  for (const std::string& keyword : blacklist) keywords.push_back(str_value(keyword));

  PyValue root = PyValue::map();
  append_entry(root, "meta", std::move(meta));
  append_entry(root, "blacklist", PyValue::list(std::move(keywords)));

  // Selections are written in payload order, so when two items hit the same path the later one
  // wins or merges over the earlier.
  for (const RuleSelection& selection : selections) {
    if (selection.item == nullptr) continue;
    const CatalogItem& item = *selection.item;
    // An item outside the mode is skipped silently rather than rejected.
    if (!contains_text(item.modes, mode)) continue;
    // The keyword item writes nothing itself; its keywords have already gone into `blacklist`
    // above.
    if (item.yaml == BLACKLIST_PATH) continue;
    // Unscoped paths contain no placeholder and are unchanged.
    const std::string path = replace_all(item.yaml, SCOPE_PLACEHOLDER, selection.scope);
    auto written = set_dotted_path(root, path, selection_rule_value(selection));
    if (!written.ok()) return unexpected(std::move(written.error()));
  }

  // The order matters: the cover conflict and presets act on the selections already written, and
  // switching off then touches only paths ticked items did not reach.
  settle_cover_conflict(root);
  complete_scope_presets(root);
  auto switched = switch_off_unticked_defaults(root, mode, selections, catalog);
  if (!switched.ok()) return unexpected(std::move(switched.error()));
  return root;
}

Result<PyValue, RulegenError> generate_rule_mapping(const Json& payload, const Catalog& catalog) {
  // Mode defaults when `mode` is missing, not a string, or empty.
  const std::string mode =
      nonempty_text_member(payload, "mode").value_or(std::string(DEFAULT_MODE));

  std::vector<RuleSelection> selections;
  const Json* items = json_member(payload, "items");
  if (items != nullptr && items->is_object()) {
    selections.reserve(items->size());
    for (const auto& [key, member] : items->items()) {
      const std::string_view whole = key;
      // "id@word" splits at the first '@', so "size@heading1" gives id "size" and scope
      // "heading1"; without '@', substr with npos takes the whole key as the id.
      const std::size_t at = whole.find('@');
      const std::string_view id = whole.substr(0, at);
      std::optional<std::string_view> word;
      if (at != std::string_view::npos) word = whole.substr(at + 1);
      // The scope word is checked before the id; "size@" gives an empty word, which matches no
      // preset and fails as an unsupported scope.
      if (word && find_scope_preset(*word) == nullptr) {
        return unexpected(RulegenError::unsupported_scope(std::string(*word)));
      }
      // An unknown id ends generation at once; no later items are read.
      const CatalogItem* item = catalog.find_item(id);
      if (item == nullptr) return unexpected(RulegenError::unknown_item(std::string(id)));

      RuleSelection selection;
      selection.item = item;
      // A scope word in the key takes precedence over a `scope` member in the item's value.
      if (word) {
        selection.scope = std::string(*word);
      } else {
        selection.scope =
            nonempty_text_member(member, "scope").value_or(std::string(DEFAULT_SCOPE));
      }
      // The params' order here does not decide output order; `next_param_pair` walks the catalog's
      // parameters.
      selection.params = object_member_pairs(member, "params");
      selections.push_back(std::move(selection));
    }
  }

  const MetaPairs meta_pairs = object_member_pairs(payload, "meta");

  std::vector<std::string> blacklist;
  const Json* keywords = json_member(payload, "blacklist");
  // Non-string keywords are dropped silently; a missing or non-array `blacklist` gives an empty
  // list.
  if (keywords != nullptr && keywords->is_array()) {
    for (const Json& keyword : *keywords) {
      if (keyword.is_string()) blacklist.push_back(keyword.get<std::string>());
    }
  }

  return build_generated_rules(mode, selections, catalog, meta_pairs, blacklist);
}

// Builds the mapping first and validates it only if building succeeded, so the caller sees exactly
// one error: generation's or validation's.
RulegenResult generate_rules(const Json& payload, const Catalog& catalog) {
  auto mapping = generate_rule_mapping(payload, catalog);
  if (!mapping.ok()) return unexpected(std::move(mapping.error()));

  // The same validation a loaded rule file goes through; its errors are wrapped as an invalid
  // rule-file error of kind `Rules`.
  RuleSetResult validated = rule_set_from_value(*mapping);
  if (!validated.ok()) {
    RuleFileError invalid;
    invalid.kind = RuleFileError::Kind::Invalid;
    invalid.errors = std::move(validated.error());
    return unexpected(RulegenError::invalid_rules(std::move(invalid)));
  }
  return std::move(validated.value());
}

}  // namespace velqor
