/*
 * Maps a command name to its handler through a fixed table, searched in order with an exact,
 * case-sensitive comparison, and runs the first match with the same state, payload and progress
 * callback, returning its outcome unchanged. A name matching no entry fails with a message that
 * quotes the name, cut short when long so the reply stays small.
 */
#include "bridge/dispatch.h"

#include <array>

#include <fmt/format.h>

#include "bridge/check.h"
#include "bridge/general_commands.h"
#include "bridge/preset_commands.h"
#include "bridge/result_files.h"
#include "bridge/source_commands.h"
#include "text/pystr.h"

namespace velqor::desktop {

namespace {

// Forwards unchanged to the check command, giving the table a handler address defined beside the
// others.
CommandOutcome command_check(AppState& state, const nlohmann::ordered_json& payload,
                             const ProgressCallback& progress) {
  return run_check_command(state, payload, progress);
}

CommandOutcome command_check_many(AppState& state, const nlohmann::ordered_json& payload,
                                  const ProgressCallback& progress) {
  return run_check_many(state, payload, progress);
}

struct CommandEntry {
  std::string_view name;
  CommandHandler handler;
};

// The array size must grow with each entry added; more initialisers than the size fail to compile.
// A name listed twice would only ever reach its first entry.
constexpr std::array<CommandEntry, 20> kCommands{{
    {"check", &command_check},
    {"check_many", &command_check_many},
    {"cancel", &command_cancel},
    {"reveal", &command_reveal},
    {"open_path", &command_open_path},
    {"open_link", &command_open_link},
    {"pick_docx", &command_pick_docx},
    {"pick_docx_many", &command_pick_docx_many},
    {"pick_folder", &command_pick_folder},
    {"catalog", &command_catalog},
    {"app_info", &command_app_info},
    {"presets_list", &command_presets_list},
    {"preset_load", &command_preset_load},
    {"preset_save", &command_preset_save},
    {"preset_delete", &command_preset_delete},
    {"anchor_limit_get", &command_anchor_limit_get},
    {"anchor_limit_set", &command_anchor_limit_set},
    {"output_dir_status", &command_output_dir_status},
    {"output_dir_choose", &command_output_dir_choose},
    {"output_dir_use_default", &command_output_dir_use_default},
}};

// Characters of an unknown name that its error quotes: enough to recognise a misspelt command,
// and a name of any length costs the reply no more.
constexpr std::size_t kQuotedNameChars = 64;

// The name as the error quotes it: whole, or its first kQuotedNameChars characters and "…".
std::string quoted_name(std::string_view name) {
  // The byte offset where character kQuotedNameChars begins, so a cut never splits a multibyte
  // UTF-8 character.
  const std::size_t end = byte_offset_of_char(name, kQuotedNameChars);
  // A name of 64 characters or fewer ends before that offset. Example: a 70-character name is cut
  // after 64 characters and gets "…", while a 64-character name is quoted whole.
  if (end == name.size()) return std::string(name);
  return fmt::format("{}…", name.substr(0, end));
}

}  // namespace

CommandOutcome dispatch_command(AppState& state, std::string_view command,
                                const nlohmann::ordered_json& payload,
                                const ProgressCallback& progress) {
  // A linear scan is enough for twenty entries, and the first match wins.
  for (const CommandEntry& entry : kCommands) {
    if (entry.name == command) return entry.handler(state, payload, progress);
  }
  return fail(fmt::format("未知命令：{}", quoted_name(command)));
}

}  // namespace velqor::desktop
