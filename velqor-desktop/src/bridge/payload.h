// Reading the members of a command's payload, by the rules every command shares.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "result.h"

namespace velqor::desktop {

// The member of that name when the payload is an object holding it; else null.
const nlohmann::ordered_json* payload_member(const nlohmann::ordered_json& payload,
                                             std::string_view name);

// A JSON number that is a non-negative integer.
std::optional<std::uint64_t> non_negative_integer(const nlohmann::ordered_json* value);

// A member that must be a string whose text is not blank (Unicode White_Space); returned as
// sent, untrimmed. Otherwise "缺少参数 {name}".
Result<std::string> required_string_param(const nlohmann::ordered_json& payload,
                                          std::string_view name);

// A member that is a non-negative integer number, else 0 (`index` of the result commands).
std::uint64_t index_param(const nlohmann::ordered_json& payload, std::string_view name);

// The message of a missing or malformed `value`.
inline constexpr std::string_view kMissingValueError = "缺少参数 value";
std::string missing_value_error();

}  // namespace velqor::desktop
