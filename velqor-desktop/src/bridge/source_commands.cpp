/*
 * Turns the platform's pick dialogs and dropped paths into JSON file entries or page event
 * scripts. A pick command replies null when its dialog returns nothing. The many-file and folder
 * picks pass their paths through collect_sources. on_file_drop builds the script and returns it
 * without posting it.
 */
#include "bridge/source_commands.h"

#include <sys/stat.h>

#include "app/sources.h"
#include "bridge/check.h"
#include "bridge/scripts.h"

namespace velqor::desktop {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// stat follows symbolic links, so a link to a folder counts as a folder; a path stat cannot read
// counts as none.
bool is_folder_followed(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

CommandOutcome command_pick_docx(AppState& state, const ordered_json&, const ProgressCallback&) {
  const auto chosen = state.platform->pick_docx_dialog();
  if (!chosen) return ordered_json(nullptr);
  return file_entry_json(*chosen);
}

CommandOutcome command_pick_docx_many(AppState& state, const ordered_json&,
                                      const ProgressCallback&) {
  const auto chosen = state.platform->pick_docx_many_dialog();
  if (!chosen) return ordered_json(nullptr);
  return file_entries_json(collect_sources(*chosen));
}

CommandOutcome command_pick_folder(AppState& state, const ordered_json&, const ProgressCallback&) {
  const auto chosen = state.platform->pick_folder_dialog();
  if (!chosen) return ordered_json(nullptr);
  return file_entries_json(collect_sources({*chosen}));
}

std::string on_file_drop(const std::vector<fs::path>& dropped) {
  // A lone path that is not a folder is validated itself rather than collected, so its own
  // validation error reaches the page.
  if (dropped.size() == 1 && !is_folder_followed(dropped.front())) {
    if (auto valid = validate_document_path(dropped.front()); !valid) {
      return event_script("velqor-error", ordered_json(valid.error()));
    }
    return event_script("velqor-drop", file_entry_json(dropped.front()));
  }
  const std::vector<fs::path> documents = collect_sources(dropped);
  if (!documents.empty()) return event_script("velqor-drop-many", file_entries_json(documents));
  // Reached only when collection found no documents; any dropped folder picks the folder message
  // over the general one.
  for (const fs::path& path : dropped) {
    if (is_folder_followed(path)) {
      return event_script("velqor-error", ordered_json("文件夹里没有找到 .docx 文件。"));
    }
  }
  return event_script("velqor-error", ordered_json("只支持 .docx 文件。"));
}

}  // namespace velqor::desktop
