// The per-user settings file (comment limit per rule, output folder) and the choice of the
// folder each check run writes into.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "result.h"

namespace velqor::desktop {

// Comments per rule when the settings name no valid limit.
inline constexpr std::uint64_t DEFAULT_ANCHOR_LIMIT = 15;

// Where the settings, the run folders of the cache and the default output folder are.
struct SettingsPaths {
  std::filesystem::path settings_file;       // <config>/velqor-check/settings.json
  std::filesystem::path cache_dir;           // <cache>/velqor-check/cache
  std::filesystem::path default_output_dir;  // <Documents>/技术标检查结果
};

// The comment limit stored in the settings file: 0, 15 or 50; 15 for anything else.
std::uint64_t read_anchor_limit(const std::filesystem::path& settings_file);

// Stores a comment limit of 0, 15 or 50 and returns it; other values are refused unwritten.
Result<std::uint64_t> save_anchor_limit(const std::filesystem::path& settings_file,
                                        std::uint64_t value);

// Creates the folder (with parents) and stores it as the output folder.
Status save_output_dir(const std::filesystem::path& settings_file,
                       const std::filesystem::path& folder);

// The configured output folder; none when unset, blank or unreadable.
std::optional<std::filesystem::path> read_output_dir(const std::filesystem::path& settings_file);

// {"dir": configured folder or null, "default": default output folder}, paths as their owner
// wrote their names (path_display_text), for showing only.
nlohmann::ordered_json output_dir_state(const SettingsPaths& paths);

// The folder of one check run: the configured output folder (created when missing), else a new
// run folder "<ms since 1970>-<counter>" in the cache.
Result<std::filesystem::path> prepare_run_output(const SettingsPaths& paths);

// The settings file's object; an empty object when the file is missing, unreadable, not JSON,
// not an object, or starts with a byte-order mark.
nlohmann::ordered_json load_settings_object(const std::filesystem::path& settings_file);

// Writes the object as compact JSON through a uniquely named sibling ".tmp" file renamed over
// the settings file, so a reader sees the old or the new text, never a mix.
Status store_settings_object(const std::filesystem::path& settings_file,
                             const nlohmann::ordered_json& object);

}  // namespace velqor::desktop
