// Reading of a border setting (line width, line style, width tolerance) inside a section.
#pragma once

#include <optional>
#include <string_view>

#include "ruleset/pydantic/validation.h"
#include "ruleset/records/types.h"

namespace velqor {

// The border held by the field `name` of an open section record. Absent or null gives none; a
// border in which any error was recorded is none as well (its errors stay recorded).
std::optional<BorderSpec> border_spec(ModelView& section, ValidationContext& ctx,
                                      std::string_view name);

}  // namespace velqor
