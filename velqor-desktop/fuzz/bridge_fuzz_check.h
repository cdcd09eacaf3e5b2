// Properties every posted message must keep, whatever its bytes: shared by the bridge's fuzz
// target and the test that replays its corpus. The message goes the whole way from the page's
// text through the request reader and the dispatcher to the scripts sent back, on the calling
// thread, against a state whose folders lie where nothing can be created (under /dev/null) and a
// platform whose dialogs are cancelled and whose actions fail: nothing is shown, run or written.
// Returns a description of the first broken property, or an empty text.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "bridge/request.h"
#include "bridge/transport.h"
#include "platform/platform.h"
#include "text/pystr.h"

namespace velqor::desktop::bridge_fuzz {

class InertPlatform final : public Platform {
 public:
  std::optional<std::filesystem::path> choose_output_dir_dialog(
      const std::filesystem::path&) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> pick_docx_dialog() override { return std::nullopt; }
  std::optional<std::vector<std::filesystem::path>> pick_docx_many_dialog() override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> pick_folder_dialog() override { return std::nullopt; }
  Status open_with_default_app(const std::filesystem::path&) override { return fail("打开失败"); }
  Status reveal_in_explorer(const std::filesystem::path&) override { return fail("打开失败"); }
  Status open_email_link() override { return fail("打开失败"); }
};

struct Host {
  Host() {
    auto catalog = load_embedded_catalog();
    state->catalog = catalog ? std::move(*catalog) : Catalog{};
    // A character device is no folder: every folder below it fails to be made.
    const std::filesystem::path nowhere = "/dev/null/velqor-fuzz";
    state->presets_dir = nowhere / "presets";
    state->settings.settings_file = nowhere / "settings.json";
    state->settings.cache_dir = nowhere / "cache";
    state->settings.default_output_dir = nowhere / "out";
    state->platform = std::make_shared<InertPlatform>();
    context.proxy = proxy;
    context.state = state;
    context.run_in_place = [](CommandJob job) { run_command(std::move(job)); };
  }
  std::shared_ptr<FifoEventProxy> proxy = std::make_shared<FifoEventProxy>();
  std::shared_ptr<AppState> state = std::make_shared<AppState>();
  IpcHandlerContext context;
};

inline constexpr std::string_view kReplyStart = "window.__velqorReply(";
inline constexpr std::string_view kEventStart = "window.__velqorEvent('";
// The start of a long reply and a piece of one: "<start>{id}, …);" with JSON arguments.
inline constexpr std::string_view kLongReplyStarts[] = {"window.__velqorReplyStart(",
                                                        "window.__velqorReplyPiece("};

// Whether the script is the start of a long reply, or a piece of one, for request `id`, with
// arguments that are all JSON.
inline bool is_long_reply_script(std::string_view script, std::int64_t id) {
  for (std::string_view start : kLongReplyStarts) {
    if (!script.starts_with(start) || !script.ends_with(");")) continue;
    const std::string_view rest = script.substr(start.size(), script.size() - start.size() - 2);
    if (!rest.starts_with(std::to_string(id) + ", ")) return false;
    const auto arguments = nlohmann::ordered_json::parse("[" + std::string(rest) + "]", nullptr,
                                                         /*allow_exceptions=*/false);
    return !arguments.is_discarded();
  }
  return false;
}

// The JSON text of a script "<start>…, <json>);" after its last fixed piece; none when the script
// has another shape.
inline std::optional<nlohmann::ordered_json> script_json(std::string_view script,
                                                         std::string_view start) {
  if (!script.starts_with(start) || !script.ends_with(");")) return std::nullopt;
  std::string_view rest = script.substr(start.size(), script.size() - start.size() - 2);
  if (start == kReplyStart) {
    // "{id}, true|false, {json}"
    for (int commas = 0; commas < 2; ++commas) {
      const std::size_t comma = rest.find(", ");
      if (comma == std::string_view::npos) return std::nullopt;
      rest.remove_prefix(comma + 2);
    }
  } else {
    const std::size_t comma = rest.find("', ");
    if (comma == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(comma + 3);
  }
  auto value = nlohmann::ordered_json::parse(rest, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

inline std::string check_input(std::string_view bytes) {
  static Host host;
  const PostedMessage expected = read_posted_message(bytes);
  const bool answered = handle_ipc_message(host.context, bytes);
  host.state->cancel_requested->store(false);
  if (answered != expected.answered) return "answered differs from the reader";
  if (host.context.checks->busy()) return "check left busy";

  std::size_t replies = 0;
  for (UserEvent& event : host.proxy->drain()) {
    const auto* eval = std::get_if<UserEvent::Eval>(&event.value);
    if (eval == nullptr) return "an exit without the --self-test-ui mode";
    const std::string& script = eval->script;
    if (!is_valid_utf8(script)) return "script not UTF-8";
    if (script.find('\n') != std::string::npos || script.find("\u2028") != std::string::npos ||
        script.find("\u2029") != std::string::npos) {
      return "script of more than one line";
    }
    if (script.starts_with(kReplyStart)) {
      ++replies;
      const std::string prefix =
          std::string(kReplyStart) + std::to_string(expected.request.id) + ", ";
      if (!script.starts_with(prefix)) return "reply under another id";
      const auto value = script_json(script, kReplyStart);
      if (!value) return "reply value not JSON";
      if (value->is_string()) {
        const auto& message = value->get_ref<const std::string&>();
        // "未知命令：" and at most 64 characters and "…".
        if (message.starts_with("未知命令：") && py_char_count(message) > 5 + 64 + 1) {
          return "unknown name quoted beyond its bound";
        }
      }
    } else if (script.starts_with(kLongReplyStarts[0]) || script.starts_with(kLongReplyStarts[1])) {
      ++replies;
      if (!is_long_reply_script(script, expected.request.id)) return "long reply under another id";
    } else if (script.starts_with(kEventStart)) {
      const auto detail = script_json(script, kEventStart);
      if (!detail || !detail->is_object()) return "event detail not a JSON object";
      const auto fraction = detail->find("fraction");
      if (fraction != detail->end() && fraction->is_number()) {
        const double value = fraction->get<double>();
        if (!(value >= 0.0 && value <= 1.0)) return "progress fraction outside 0..1";
      }
    } else {
      return "script of an unknown shape";
    }
  }
  if (replies != (answered ? 1u : 0u)) return "not exactly one reply";
  return "";
}

}  // namespace velqor::desktop::bridge_fuzz
