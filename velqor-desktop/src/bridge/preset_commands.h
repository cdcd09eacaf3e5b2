// The preset commands: list, load, save and delete named selections of check items.
#pragma once

#include "bridge/command.h"

namespace velqor::desktop {

CommandOutcome command_presets_list(AppState& state, const nlohmann::ordered_json& payload,
                                    const ProgressCallback& progress);
CommandOutcome command_preset_load(AppState& state, const nlohmann::ordered_json& payload,
                                   const ProgressCallback& progress);
CommandOutcome command_preset_save(AppState& state, const nlohmann::ordered_json& payload,
                                   const ProgressCallback& progress);
CommandOutcome command_preset_delete(AppState& state, const nlohmann::ordered_json& payload,
                                     const ProgressCallback& progress);

}  // namespace velqor::desktop
