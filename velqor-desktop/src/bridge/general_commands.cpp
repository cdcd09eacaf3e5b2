/*
 * Implements the small commands. Each reads at most one payload member through the shared payload
 * helpers, acts on the app state (cancel flag, batch removals, settings file, platform dialogs),
 * and replies with null, a {"value": n} object, the catalog or app info, or the output folder's
 * state. Failures from saving settings or from the platform become the command's own error
 * message.
 */
#include "bridge/general_commands.h"

#include "app/settings.h"
#include "bridge/payload.h"
#include "catalog/catalog.h"
#include "platform/os_info.h"

namespace velqor::desktop {

using nlohmann::ordered_json;

namespace {

// Both anchor-limit commands reply with this shape, so get and set answer alike.
ordered_json value_object(std::uint64_t value) {
  ordered_json object = ordered_json::object();
  object["value"] = value;
  return object;
}

}  // namespace

CommandOutcome command_cancel(AppState& state, const ordered_json& payload,
                              const ProgressCallback&) {
  // No `path`, including a payload that is not an object, means cancel the whole check. A `path`
  // that is present but not a string, or is blank, fails instead of cancelling.
  if (payload_member(payload, "path") == nullptr) {
    // Only raises the flag; the running check's progress sinks read it and stop.
    state.cancel_requested->store(true);
    return ordered_json(nullptr);
  }
  auto path = required_string_param(payload, "path");
  if (!path) return fail(path.error());
  // The path is stored as sent, untrimmed, and the batch's documents are matched against it.
  state.batch_removals.add(std::move(*path));
  return ordered_json(nullptr);
}

CommandOutcome command_catalog(AppState& state, const ordered_json&, const ProgressCallback&) {
  return catalog_to_json(state.catalog);
}

CommandOutcome command_app_info(AppState&, const ordered_json&, const ProgressCallback&) {
  ordered_json info = ordered_json::object();
  info["version"] = std::string(kAppVersion);
  info["os"] = os_description();
  return info;
}

CommandOutcome command_anchor_limit_get(AppState& state, const ordered_json&,
                                        const ProgressCallback&) {
  return value_object(read_anchor_limit(state.settings.settings_file));
}

CommandOutcome command_anchor_limit_set(AppState& state, const ordered_json& payload,
                                        const ProgressCallback&) {
  // A missing, negative, fractional or non-number value is rejected before the settings file is
  // touched.
  const auto value = non_negative_integer(payload_member(payload, "value"));
  if (!value) return fail(missing_value_error());
  auto stored = save_anchor_limit(state.settings.settings_file, *value);
  if (!stored) return fail(stored.error());
  // Replies with the value save_anchor_limit returns, not the number sent.
  return value_object(*stored);
}

CommandOutcome command_output_dir_status(AppState& state, const ordered_json&,
                                         const ProgressCallback&) {
  return output_dir_state(state.settings);
}

CommandOutcome command_output_dir_choose(AppState& state, const ordered_json&,
                                         const ProgressCallback&) {
  // The dialog opens at the saved folder, or at the default folder when none is saved.
  const auto start =
      read_output_dir(state.settings.settings_file).value_or(state.settings.default_output_dir);
  const auto chosen = state.platform->choose_output_dir_dialog(start);
  // A dismissed dialog replies null and leaves the settings as they were.
  if (!chosen) return ordered_json(nullptr);
  if (auto saved = save_output_dir(state.settings.settings_file, *chosen); !saved) {
    return fail(saved.error());
  }
  return output_dir_state(state.settings);
}

CommandOutcome command_output_dir_use_default(AppState& state, const ordered_json&,
                                              const ProgressCallback&) {
  if (auto saved = save_output_dir(state.settings.settings_file, state.settings.default_output_dir);
      !saved) {
    return fail(saved.error());
  }
  return output_dir_state(state.settings);
}

CommandOutcome command_open_link(AppState& state, const ordered_json& payload,
                                 const ProgressCallback&) {
  auto key = required_string_param(payload, "key");
  if (!key) return fail(key.error());
  // "email" is the only key accepted; any other key fails before the platform is called.
  if (*key != "email") return fail("不支持的链接");
  if (auto opened = state.platform->open_email_link(); !opened) return fail(opened.error());
  return ordered_json(nullptr);
}

}  // namespace velqor::desktop
