// The commands that need little of their own: cancel, the catalog, the program's version, the
// comment limit, the output folder and the contact link.
#pragma once

#include "bridge/command.h"

namespace velqor::desktop {

// The program's version as `app_info` reports it: the project version of the top-level
// CMakeLists.txt, its one source.
inline constexpr std::string_view kAppVersion = VELQOR_APP_VERSION;

// Without a `path`, cancels the running check. With one (a non-blank text, else "缺少参数 path"),
// takes the document the page sent under that path out of the running batch, and the batch goes
// on for the others.
CommandOutcome command_cancel(AppState& state, const nlohmann::ordered_json& payload,
                              const ProgressCallback& progress);
CommandOutcome command_catalog(AppState& state, const nlohmann::ordered_json& payload,
                               const ProgressCallback& progress);
CommandOutcome command_app_info(AppState& state, const nlohmann::ordered_json& payload,
                                const ProgressCallback& progress);
CommandOutcome command_anchor_limit_get(AppState& state, const nlohmann::ordered_json& payload,
                                        const ProgressCallback& progress);
CommandOutcome command_anchor_limit_set(AppState& state, const nlohmann::ordered_json& payload,
                                        const ProgressCallback& progress);
CommandOutcome command_output_dir_status(AppState& state, const nlohmann::ordered_json& payload,
                                         const ProgressCallback& progress);
CommandOutcome command_output_dir_choose(AppState& state, const nlohmann::ordered_json& payload,
                                         const ProgressCallback& progress);
CommandOutcome command_output_dir_use_default(AppState& state,
                                              const nlohmann::ordered_json& payload,
                                              const ProgressCallback& progress);
CommandOutcome command_open_link(AppState& state, const nlohmann::ordered_json& payload,
                                 const ProgressCallback& progress);

}  // namespace velqor::desktop
