// The shape every command of the page shares: its progress callback, its outcome and its handler.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "result.h"

namespace velqor::desktop {

// How a command reports progress: fraction (0..1), text, file index and total of a batch.
using ProgressCallback = std::function<void(double fraction, std::string_view text,
                                            std::optional<std::uint32_t> file_index,
                                            std::optional<std::uint32_t> file_total)>;

// A command's reply: a JSON value (null for commands that report nothing) or a message.
using CommandOutcome = Result<nlohmann::ordered_json>;

// One command: runs synchronously on the calling thread, dialogs included.
using CommandHandler = CommandOutcome (*)(AppState& state, const nlohmann::ordered_json& payload,
                                          const ProgressCallback& progress);

}  // namespace velqor::desktop
