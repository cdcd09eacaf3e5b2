// The rule set as one in-memory JSON value whose keys are the rule-file keys, every field written.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "ruleset/records/types.h"

namespace velqor {

// One named scope: (its name, its style-rule object).
std::pair<std::string, nlohmann::ordered_json> style_rule_to_json(std::string_view name,
                                                                  const StyleRule& rule);

// The whole rule set; absent optional values and records are null, never left out.
nlohmann::ordered_json rule_set_to_json(const RuleSet& rules);

}  // namespace velqor
