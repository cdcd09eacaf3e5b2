// Opening and revealing the output files of the latest check. Files still in the cache are
// first moved into the user's output folder; without one, the page is asked to choose it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "bridge/command.h"

namespace velqor::desktop {

// The prefix the page tests for before it asks for an output folder and tries again.
inline constexpr std::string_view kNeedOutputDirError =
    "NEED_OUTPUT_DIR: 请先选择检查结果的存放位置";

// Which file of a row the page asks for.
enum class ResultKind { Docx, Xlsx };

// Why a result file cannot be opened or shown: it is no longer where the check wrote it (moved,
// renamed or deleted since); names the file and what to do.
std::string gone_result_message(const std::filesystem::path& path);

// The file of row `index`, moved out of the cache first (both files of the row, under one number
// in the output folder); gone_result_message when the file asked for is gone.
Result<std::filesystem::path> resolve_result_file(AppState& state, std::uint64_t index,
                                                  ResultKind which);

// Moves `source` into `folder` under its own name, or the first free numbered one after it;
// never replaces anything. Across file systems the file is copied and the source removed. The new
// path, or the system's error text.
Result<std::filesystem::path> move_into_folder(const std::filesystem::path& source,
                                               const std::filesystem::path& folder);

// Whether `path` lies inside `folder` (component by component).
bool path_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

CommandOutcome command_open_path(AppState& state, const nlohmann::ordered_json& payload,
                                 const ProgressCallback& progress);
CommandOutcome command_reveal(AppState& state, const nlohmann::ordered_json& payload,
                              const ProgressCallback& progress);

}  // namespace velqor::desktop
