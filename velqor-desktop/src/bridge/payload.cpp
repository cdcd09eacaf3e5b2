/*
 * Reads payload members without throwing: a payload that is not an object, or an absent member,
 * gives null, and each type check runs before the value is read.
 */
#include "bridge/payload.h"

#include <fmt/format.h>

#include "text/pystr.h"

namespace velqor::desktop {

using nlohmann::ordered_json;

const ordered_json* payload_member(const ordered_json& payload, std::string_view name) {
  if (!payload.is_object()) return nullptr;
  const auto found = payload.find(name);
  return found == payload.end() ? nullptr : &*found;
}

std::optional<std::uint64_t> non_negative_integer(const ordered_json* value) {
  if (value == nullptr) return std::nullopt;
  // A parsed non-negative integer is stored unsigned. The signed branch keeps a signed value only
  // when it is not negative, so -1 and 2.0 both give nothing.
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  }
  return std::nullopt;
}

Result<std::string> required_string_param(const ordered_json& payload, std::string_view name) {
  const ordered_json* member = payload_member(payload, name);
  // The string check comes first, so get_ref only ever reads a string.
  if (member == nullptr || !member->is_string() ||
      is_white_space_blank(member->get_ref<const std::string&>())) {
    return fail(fmt::format("缺少参数 {}", name));
  }
  return member->get<std::string>();
}

std::uint64_t index_param(const ordered_json& payload, std::string_view name) {
  // A missing or invalid index reads as 0, not as an error.
  return non_negative_integer(payload_member(payload, name)).value_or(0);
}

std::string missing_value_error() { return std::string(kMissingValueError); }

}  // namespace velqor::desktop
