// The one way from a command name and its payload to a reply: the command table.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "bridge/command.h"

namespace velqor::desktop {

// Runs one command synchronously on the calling thread. Unknown names fail with "未知命令：{0}",
// quoting at most the name's first 64 characters (then "…").
CommandOutcome dispatch_command(AppState& state, std::string_view command,
                                const nlohmann::ordered_json& payload,
                                const ProgressCallback& progress);

}  // namespace velqor::desktop
