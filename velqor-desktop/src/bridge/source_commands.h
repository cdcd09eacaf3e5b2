// The commands that pick documents (one file, several files, a folder) and the handling of files
// dropped on the window.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "bridge/command.h"

namespace velqor::desktop {

CommandOutcome command_pick_docx(AppState& state, const nlohmann::ordered_json& payload,
                                 const ProgressCallback& progress);
CommandOutcome command_pick_docx_many(AppState& state, const nlohmann::ordered_json& payload,
                                      const ProgressCallback& progress);
CommandOutcome command_pick_folder(AppState& state, const nlohmann::ordered_json& payload,
                                   const ProgressCallback& progress);

// The page event for what was dropped: `velqor-drop` with one document, `velqor-drop-many` with
// the documents collected from several paths or a folder, or `velqor-error` with why nothing
// could be taken. The script, ready to post.
std::string on_file_drop(const std::vector<std::filesystem::path>& dropped);

}  // namespace velqor::desktop
