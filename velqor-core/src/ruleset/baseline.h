// The rule text the program carries for a check with no ticked item: an anonymous-bid baseline.
#pragma once

#include <optional>
#include <string_view>

#include "ruleset/services.h"

namespace velqor {

// A file of velqor-core/data/, embedded at build time; none when no such file was embedded.
std::optional<std::string_view> embedded_data(std::string_view name);

// Name of the baseline among the embedded files.
inline constexpr std::string_view BASELINE_DATA_NAME = "baseline.yaml";

// The baseline rule text (YAML).
std::string_view baseline_rule_text();

// The baseline loaded afresh with rule_set_from_yaml; nothing caches the result.
RuleFileResult load_baseline_rule_set();

}  // namespace velqor
