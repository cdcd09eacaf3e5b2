// The entry of rule-data validation: a rule value to the rule set, or every error found.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"
#include "ruleset/pydantic/validation.h"
#include "ruleset/records/types.h"

namespace velqor {

// The rule set, or the complete (never empty) list of errors in the order they were found.
using RuleSetResult = Result<RuleSet, std::vector<ValidationError>>;

// Validates a rule value (a rule file's top-level mapping, or a generated one).
RuleSetResult rule_set_from_value(const PyValue& value);

// The body behind rule_set_from_value: all sections in their fixed order, then the root's
// unknown keys, then the keyword merge. None only when the root is not a mapping.
std::optional<RuleSet> validate_rule_set(const PyValue& root, ValidationContext& ctx);

// For tests and diagnostics: loads a YAML text and validates it; one line "location：message"
// per error ("YAML：…" when the text does not load), no lines when the rule set is valid.
std::vector<std::string> validation_probe(std::string_view yaml_text);

}  // namespace velqor
