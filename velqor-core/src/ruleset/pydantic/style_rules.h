// Validation of one named scope of the rule file: match conditions, font, paragraph, priority.
#pragma once

#include <optional>

#include "ruleset/pydantic/validation.h"
#include "ruleset/records/types.h"

namespace velqor {

// With the scope name already pushed. None only when the value is not a mapping; otherwise a
// rule even when errors were recorded inside it (the caller compares the error count).
std::optional<StyleRule> validate_style_rule(const PyValue& value, ValidationContext& ctx);

}  // namespace velqor
