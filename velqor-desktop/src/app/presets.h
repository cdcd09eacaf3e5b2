// Presets: named selections of check items, one small JSON file each in the per-user presets
// folder, {"name": …, "payload": …} written with a two-space indent.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "result.h"

namespace velqor::desktop {

// The file of a preset: the name made safe for a file name ("方案" when nothing is left) + ".json".
std::filesystem::path preset_path(const std::filesystem::path& folder, std::string_view name);

// The text of a preset file: two-space indent, no final line feed, non-ASCII as it is.
Result<std::string> preset_file_text(std::string_view name, const nlohmann::ordered_json& payload);

// Saves the preset, creating the folder. The file is replaced whole or not at all: a save that
// fails part of the way (a full disk) leaves the earlier preset of that name as it was. A file of
// that name holding a preset of another name (two names that differ only in characters a file
// name cannot hold) is not replaced: "方案名「{0}」与已有方案「{1}」冲突：…", which names the
// shared file and says what to do. A preset whose file would be larger than the 16 MB that are
// read back is refused unwritten.
Status save_preset(const std::filesystem::path& folder, std::string_view name,
                   const nlohmann::ordered_json& payload);

// The payload of a preset: the file's `payload` member, or the whole value of a file without one;
// it must hold `items`. Only a regular file of at most 16 MB is read.
Result<nlohmann::ordered_json> load_preset(const std::filesystem::path& folder,
                                           std::string_view name);

Status delete_preset(const std::filesystem::path& folder, std::string_view name);

// The name a preset file is listed under: its `name`, else its file stem; none for a file that
// is not a readable JSON file with the extension "json".
std::optional<std::string> preset_entry_name(const std::filesystem::path& file);

// The names of the presets in the folder, in code point order; empty when it cannot be listed.
std::vector<std::string> list_presets(const std::filesystem::path& folder);

// The text of a JSON file, parsed. A byte-order mark counts as broken JSON. The error is the
// parser's message ending " at line L column C".
Result<nlohmann::ordered_json> parse_json_text(std::string_view text);

}  // namespace velqor::desktop
