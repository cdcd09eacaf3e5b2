// Scalar validators: one rule value to a bool, integer, number, length, font size or choice.
// They never touch a context: the caller records a failure at the field's location.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pyyaml/pyvalue.h"
#include "ruleset/pydantic/validation.h"

namespace velqor {

// BadBoolValue "应为 true 或 false".
ScalarFailure bool_parsing_error();

// Bools also come as 0/1 (integers or integral floats) and as words such as yes/off.
ScalarResult<bool> validate_bool(const PyValue& value);
// Integers also come as bools, integral floats and integer texts (12, 12.000, 1_000).
ScalarResult<std::int64_t> validate_int(const PyValue& value);
// Numbers also come as bools, integers and numeric texts; NaN and infinities pass.
ScalarResult<double> validate_float(const PyValue& value);

// The common front end of the integer and number texts: trims Unicode White_Space, drops "_"
// between two ASCII digits, and gives none for any other "_" or any non-ASCII character.
std::optional<std::string> normalize_number_text(std::string_view text);

// "应为 {0} 之一" with the choices joined by " / ".
std::string choice_message(std::span<const std::string_view> allowed);
// A text equal byte for byte to one of `allowed`.
ScalarResult<std::string> validate_choice(const PyValue& value,
                                          std::span<const std::string_view> allowed);

// A length in twips: a number is centimetres, true one centimetre, a text goes through the
// length units.
ScalarResult<double> validate_length(const PyValue& value);
// A font size in points: a number, a size name (小四) or a text with pt/磅.
ScalarResult<double> validate_font_size(const PyValue& value);

}  // namespace velqor
