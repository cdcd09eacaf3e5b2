// Rule generation: turns the catalog items ticked in the interface into a validated rule set.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalog/catalog.h"
#include "pyyaml/pyvalue.h"
#include "result.h"
#include "ruleset/records/types.h"
#include "ruleset/services.h"

namespace velqor {

// One ticked item of the payload, in payload order.
struct RuleSelection {
  std::string scope;                                    // the scope name written for {scope}
  std::vector<std::pair<std::string, PyValue>> params;  // the payload's params, in order
  const CatalogItem* item = nullptr;                    // borrowed from the catalog
};

// Why the ticked items did not become a rule set; its text is fmt_rulegen_error.
struct RulegenError {
  enum class Kind : std::uint8_t {
    UnsupportedScope = 0,  // `subject`: the scope word after "@"
    UnknownItem = 1,       // `subject`: the item id
    PathConflict = 2,      // `subject`: the full path; `segment`: the node that is no mapping
    Rules = 3,             // `rules`: the validation variant of a rule-file error
  };
  Kind kind = Kind::UnsupportedScope;
  std::string subject;
  std::string segment;
  RuleFileError rules;

  static RulegenError unsupported_scope(std::string word);
  static RulegenError unknown_item(std::string id);
  static RulegenError path_conflict(std::string path, std::string segment);
  static RulegenError invalid_rules(RuleFileError error);
  friend bool operator==(const RulegenError&, const RulegenError&) = default;
};

using RulegenResult = Result<RuleSet, RulegenError>;

// "不支持的作用域：…", "目录里没有这一项：…", "路径冲突：… 的中间节点 … 已被非字典占用", or the
// rule-file error's own text.
std::string fmt_rulegen_error(const RulegenError& error);

// ---------------------------------------------------------------------------------------------
// Scope presets: the scope names rule generation knows, each with the match conditions and
// priority it completes a generated scope with.

// The style names of table-of-contents paragraphs: "toc 1".."toc 9", "TOC1".."TOC9",
// "目录 1".."目录 9", in that order.
extern const std::array<std::string, 27> TOC_STYLE_NAMES;

// {`outline_level`: level}, the match of a heading scope.
PyValue outline_level_match(PyValue level);

struct ScopePreset {
  std::string_view name;
  PyValue (*match)();  // builds a fresh match mapping
  std::int64_t priority;
};

namespace scope_match {
PyValue attachment();
PyValue heading1();
PyValue heading2();
PyValue heading3();
PyValue heading4();
PyValue heading5();
PyValue heading6();
PyValue heading7();
PyValue toc();
PyValue textbox();
PyValue table();
PyValue body();
}  // namespace scope_match

inline constexpr std::array<ScopePreset, 12> SCOPE_PRESETS{{
    {"attachment", scope_match::attachment, 31},
    {"heading1", scope_match::heading1, 30},
    {"heading2", scope_match::heading2, 29},
    {"heading3", scope_match::heading3, 28},
    {"heading4", scope_match::heading4, 27},
    {"heading5", scope_match::heading5, 26},
    {"heading6", scope_match::heading6, 25},
    {"heading7", scope_match::heading7, 24},
    {"toc", scope_match::toc, 22},
    {"textbox", scope_match::textbox, 21},
    {"table", scope_match::table, 20},
    {"body", scope_match::body, 0},
}};

// The preset of a scope name compared byte for byte; nullptr for any other name.
const ScopePreset* find_scope_preset(std::string_view name);

// ---------------------------------------------------------------------------------------------
// Generation.

// The payload (`mode`, `items`, `meta`, `blacklist`; anything else ignored) to a validated rule
// set. The first failure ends it; nothing partial is returned.
RulegenResult generate_rules(const nlohmann::ordered_json& payload, const Catalog& catalog);
// The same with the arguments in the order the desktop's command handlers hold them.
inline RulegenResult generate_rules(const Catalog& catalog, const nlohmann::ordered_json& payload) {
  return generate_rules(payload, catalog);
}

using MetaPairs = std::vector<std::pair<std::string, PyValue>>;

// Everything generate_rules does before validation: the payload read into selections, meta and
// keywords, and the rule mapping built from them.
Result<PyValue, RulegenError> generate_rule_mapping(const nlohmann::ordered_json& payload,
                                                    const Catalog& catalog);

// The unvalidated rule mapping: meta, blacklist, every applicable selection at its path, the
// scope presets, and false for each default-on switch whose item was left unticked.
Result<PyValue, RulegenError> build_generated_rules(std::string_view mode,
                                                    const std::vector<RuleSelection>& selections,
                                                    const Catalog& catalog,
                                                    const MetaPairs& meta_pairs,
                                                    const std::vector<std::string>& blacklist);

// The value one ticked item writes: its fixed value, else true for an item without parameters,
// else its one parameter's value, else a mapping of its parameters' values.
PyValue selection_rule_value(const RuleSelection& selection);

// One step over the item's parameters in catalog order, from `index` (advanced): the
// parameter's key and the payload's value under it, else the parameter's default. None at the end.
std::optional<std::pair<std::string_view, PyValue>> next_param_pair(const RuleSelection& selection,
                                                                    std::size_t& index);

// Writes `value` at a dotted path below `root` (a mapping), creating mappings on the way; a
// mapping written over a mapping is merged one level deep. Fails when a node on the way holds
// something other than a mapping.
Result<void, RulegenError> set_dotted_path(PyValue& root, std::string_view path, PyValue value);

// A JSON value as a rule value; integers beyond the signed 64-bit range become floats.
PyValue json_to_py_value(const nlohmann::ordered_json& value);

}  // namespace velqor
