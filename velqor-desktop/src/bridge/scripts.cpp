#include "bridge/scripts.h"

#include <cmath>

#include <fmt/format.h>

#include "app/settings.h"

namespace velqor::desktop {

using nlohmann::ordered_json;

std::string reply_script(std::int64_t id, const ordered_json& value) {
  return fmt::format("window.__velqorReply({}, true, {});", id, compact_json(value));
}

std::string error_reply_script(std::int64_t id, std::string_view message) {
  return fmt::format("window.__velqorReply({}, false, {});", id,
                     compact_json(ordered_json(std::string(message))));
}

std::string event_script(std::string_view name, const ordered_json& detail) {
  return fmt::format("window.__velqorEvent('{}', {});", name, compact_json(detail));
}

ordered_json progress_detail(double fraction, std::string_view text,
                             std::optional<std::uint32_t> file_index,
                             std::optional<std::uint32_t> file_total) {
  ordered_json detail = ordered_json::object();
  detail["fraction"] = std::isfinite(fraction) ? ordered_json(fraction) : ordered_json(nullptr);
  detail["text"] = std::string(text);
  if (file_index && file_total) {
    detail["file_index"] = *file_index;
    detail["file_total"] = *file_total;
  }
  return detail;
}

}  // namespace velqor::desktop
