/*
 * Turns YAML rule text into a validated RuleSet or a RuleFileError, formats those errors as
 * Chinese messages, and answers two questions about a loaded rule set. Loading parses the YAML,
 * turns an empty value into a mapping, checks that the top level is a mapping, then validates it,
 * and stops at the first step that fails. Severity lookup tries the exact rule id and then its
 * dotted prefixes through find_override. Scopes are ordered by priority, then by name.
 */
#include "ruleset/services.h"

#include <algorithm>
#include <string>
#include <utility>

#include "pyyaml/pyyaml.h"
#include "ruleset/pydantic/rule_set.h"

namespace velqor {
namespace {

// Python's truth value of a loaded YAML value: what `data or {}` treats as an empty mapping.
bool is_falsy(const PyValue& value) {
  // Mirrors Python truthiness per kind, so an empty document (None), 0, false, "" or [] all count
  // as no rules.
  switch (value.kind()) {
    case PyValue::Kind::None:
      return true;
    case PyValue::Kind::Bool:
      return !value.as_bool();
    case PyValue::Kind::Int:
      return value.as_int() == 0;
    case PyValue::Kind::Float:
      return value.as_float() == 0.0;  // NaN is truthy, and so never equal here
    case PyValue::Kind::Str:
      return value.as_str().empty();
    case PyValue::Kind::Date:
      return false;
    case PyValue::Kind::List:
      return value.as_list().empty();
    case PyValue::Kind::Map:
      return value.as_map().empty();
  }
  return false;
}

RuleFileError yaml_error(std::string text) {
  RuleFileError error;
  error.kind = RuleFileError::Kind::Yaml;
  error.yaml_error = std::move(text);
  return error;
}

RuleFileError not_mapping(std::string_view type_name) {
  RuleFileError error;
  error.kind = RuleFileError::Kind::NotMapping;
  error.type_name = std::string(type_name);
  return error;
}

RuleFileError invalid(std::vector<ValidationError> errors) {
  RuleFileError error;
  error.kind = RuleFileError::Kind::Invalid;
  error.errors = std::move(errors);
  return error;
}

// The value of the first override whose key is exactly `key`.
const std::string* find_override(const RuleSet& rules, std::string_view key) {
  for (const SeverityOverride& entry : rules.severity_overrides) {
    // On a duplicate key, the earlier entry in file order wins.
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

}  // namespace

RuleFileResult rule_set_from_yaml(std::string_view text) {
  YamlResult loaded = load_single_document(text);
  if (!loaded.ok()) return unexpected(yaml_error(std::move(loaded).error()));
  PyValue root = std::move(loaded).value();
  // A falsy root becomes an empty mapping, so "[]" or an empty text validates as an empty rule set
  // instead of failing as not a mapping; a non-empty list still fails.
  if (is_falsy(root)) {
    root = PyValue::map();
  } else if (!root.is_map()) {
    return unexpected(not_mapping(py_type_name(root)));
  }
  RuleSetResult validated = rule_set_from_value(root);
  if (!validated.ok()) return unexpected(invalid(std::move(validated).error()));
  return std::move(validated).value();
}

std::string fmt_validation_errors(const std::vector<ValidationError>& errors) {
  std::string joined;
  for (std::size_t i = 0; i < errors.size(); ++i) {
    // Errors are joined with the full-width "；", so two errors give "规则有 2
    // 处错误：locA：msgA；locB：msgB", and no errors give the heading alone with 0.
    if (i > 0) joined += "；";
    joined += join_location(errors[i].loc);
    joined += "：";
    joined += errors[i].msg;
  }
  return "规则有 " + std::to_string(errors.size()) + " 处错误：" + joined;
}

std::string fmt_rule_file_error(const RuleFileError& error) {
  switch (error.kind) {
    case RuleFileError::Kind::Yaml:
      return "规则文件不是合法 YAML：" + error.yaml_error;
    case RuleFileError::Kind::NotMapping:
      return "规则文件顶层必须是映射，实际是 " + error.type_name;
    case RuleFileError::Kind::Invalid:
      return fmt_validation_errors(error.errors);
  }
  // Reached only for a kind value outside the enumerators.
  return fmt_validation_errors(error.errors);
}

std::string_view lookup_severity_override(const RuleSet& rules, std::string_view rule_id,
                                          std::string_view fallback) {
  if (const std::string* exact = find_override(rules, rule_id)) return *exact;
  // Shorter and shorter prefixes of whole segments: cut at each "." from the right.
  std::string_view prefix = rule_id;
  // For "a.b.c", the keys tried after the exact id are "a.b", then "a"; an id without a dot tries
  // only itself.
  for (std::size_t dot = prefix.rfind('.'); dot != std::string_view::npos;
       dot = prefix.rfind('.')) {
    prefix = prefix.substr(0, dot);
    if (const std::string* hit = find_override(rules, prefix)) return *hit;
  }
  return fallback;
}

Severity effective_severity(const RuleSet& rules, std::string_view rule_id,
                            Severity default_severity) {
  // A finding the check itself left to a person is never settled by an override.
  if (default_severity == Severity::Review) return Severity::Review;
  // With no override, the fallback is the default's own name, which parses back to the default.
  const std::string_view text =
      lookup_severity_override(rules, rule_id, severity_name(default_severity));
  return severity_from_name(text).value_or(default_severity);
}

std::vector<ScopeRef> scopes_by_priority(const RuleSet& rules) {
  std::vector<ScopeRef> order;
  order.reserve(rules.scopes.size());
  for (const NamedStyleRule& scope : rules.scopes) order.push_back({scope.first, &scope.second});
  // string_view compares bytes as unsigned char (char_traits<char>), shorter first on a tie.
  std::stable_sort(order.begin(), order.end(), [](const ScopeRef& a, const ScopeRef& b) {
    // Example: (5, "b"), (5, "a"), (9, "c") sorts as c, a, b; stable_sort keeps file order for
    // entries with equal priority and name.
    if (a.rule->priority != b.rule->priority) return a.rule->priority > b.rule->priority;
    return a.name < b.name;
  });
  return order;
}

}  // namespace velqor
