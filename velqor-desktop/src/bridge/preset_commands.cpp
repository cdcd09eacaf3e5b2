/*
 * Four preset commands, each taking its parameters from the request payload and passing the
 * presets folder held in state to the matching preset function. Load, save and delete stop with
 * required_string_param's error before any preset call when the name cannot be read. List replies
 * with an array of names, load with what load_preset returns, and save and delete with null. None
 * of them reports progress.
 */
#include "bridge/preset_commands.h"

#include "app/presets.h"
#include "bridge/payload.h"

namespace velqor::desktop {

using nlohmann::ordered_json;

CommandOutcome command_presets_list(AppState& state, const ordered_json&, const ProgressCallback&) {
  ordered_json names = ordered_json::array();
  // Names keep the order list_presets gives and are moved, not copied, into the array.
  for (std::string& name : list_presets(state.presets_dir)) names.push_back(std::move(name));
  return names;
}

CommandOutcome command_preset_load(AppState& state, const ordered_json& payload,
                                   const ProgressCallback&) {
  auto name = required_string_param(payload, "name");
  if (!name) return fail(name.error());
  return load_preset(state.presets_dir, *name);
}

CommandOutcome command_preset_save(AppState& state, const ordered_json& payload,
                                   const ProgressCallback&) {
  auto name = required_string_param(payload, "name");
  if (!name) return fail(name.error());
  // The selection to store sits under its own "payload" member, and a request without one saves a
  // null selection.
  const ordered_json* selection = payload_member(payload, "payload");
  if (auto saved = save_preset(state.presets_dir, *name,
                               selection != nullptr ? *selection : ordered_json(nullptr));
      !saved) {
    return fail(saved.error());
  }
  return ordered_json(nullptr);
}

CommandOutcome command_preset_delete(AppState& state, const ordered_json& payload,
                                     const ProgressCallback&) {
  auto name = required_string_param(payload, "name");
  if (!name) return fail(name.error());
  if (auto deleted = delete_preset(state.presets_dir, *name); !deleted) {
    return fail(deleted.error());
  }
  return ordered_json(nullptr);
}

}  // namespace velqor::desktop
