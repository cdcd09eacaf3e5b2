// Services on a validated rule set: loading it from YAML text, the severity a finding receives
// after the rule set's overrides, and the order in which its scopes are tried.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "result.h"
#include "ruleset/pydantic/validation.h"
#include "ruleset/records/severity.h"
#include "ruleset/records/types.h"

namespace velqor {

// Why a rule text does not become a rule set; its text is fmt_rule_file_error.
struct RuleFileError {
  enum class Kind : std::uint8_t {
    Yaml = 0,        // the text is not one YAML document; `yaml_error` holds the loader's text
    NotMapping = 1,  // the top-level value is no mapping; `type_name` holds its type's name
    Invalid = 2,     // validation refused the mapping; `errors` holds every error found
  };
  Kind kind = Kind::Yaml;
  std::string yaml_error;
  std::string type_name;  // "bool", "int", "float", "str", "date" or "list"
  std::vector<ValidationError> errors;
  friend bool operator==(const RuleFileError&, const RuleFileError&) = default;
};

using RuleFileResult = Result<RuleSet, RuleFileError>;

// Loads and validates a rule text. Never a partial rule set: any error fails the whole load.
RuleFileResult rule_set_from_yaml(std::string_view text);

// "规则文件不是合法 YAML：…", "规则文件顶层必须是映射，实际是 …" or fmt_validation_errors.
std::string fmt_rule_file_error(const RuleFileError& error);
// "规则有 N 处错误：loc：msg；loc：msg".
std::string fmt_validation_errors(const std::vector<ValidationError>& errors);

// meta_default() and header_footer_default() are declared with the records in ruleset/types.h.

// The override text that applies to a rule id (the most specific key of whole segments present
// wins wherever it stands), or `fallback`.
std::string_view lookup_severity_override(const RuleSet& rules, std::string_view rule_id,
                                          std::string_view fallback);

// The severity of a finding of `rule_id` whose check default is `default_severity`. A default
// of review is final; an override text that names no grade leaves the default.
Severity effective_severity(const RuleSet& rules, std::string_view rule_id,
                            Severity default_severity);

// The same, through a check context: anything with a `rules` member that is the run's rule set
// (a reference, a pointer or a reference wrapper). It reads only the rule set.
template <class Context>
requires requires(const Context& context) { context.rules; }
Severity effective_severity(const Context& context, std::string_view rule_id,
                            Severity default_severity) {
  const auto& held = context.rules;
  using Held = std::remove_cvref_t<decltype(held)>;
  if constexpr (std::is_pointer_v<Held>) {
    return effective_severity(static_cast<const RuleSet&>(*held), rule_id, default_severity);
  } else {
    return effective_severity(static_cast<const RuleSet&>(held), rule_id, default_severity);
  }
}

// One scope in matching order: its name and its rule, both borrowed from the rule set.
struct ScopeRef {
  std::string_view name;
  const StyleRule* rule;
};

// The rule set's scopes by priority, highest first; equal priorities by name as bytes, then in
// file order. The views point into `rules`, which must outlive them.
std::vector<ScopeRef> scopes_by_priority(const RuleSet& rules);

}  // namespace velqor
