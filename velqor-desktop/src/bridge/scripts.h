// The scripts the host sends to the page: replies to requests and events, each a line of
// JavaScript around compact JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velqor::desktop {

// "window.__velqorReply({id}, true, {compact value});"
std::string reply_script(std::int64_t id, const nlohmann::ordered_json& value);
// "window.__velqorReply({id}, false, {message as a JSON string});"
std::string error_reply_script(std::int64_t id, std::string_view message);
// "window.__velqorEvent('{name}', {compact detail});"
std::string event_script(std::string_view name, const nlohmann::ordered_json& detail);

// The detail of a progress event: fraction (null when not finite), text, and file_index and
// file_total only when both are given.
nlohmann::ordered_json progress_detail(double fraction, std::string_view text,
                                       std::optional<std::uint32_t> file_index,
                                       std::optional<std::uint32_t> file_total);

}  // namespace velqor::desktop
