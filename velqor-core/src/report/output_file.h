// Putting a finished output file in place without ever replacing what stands at its name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "result.h"
#include "system/system_error.h"  // IWYU pragma: export

namespace velqor {

// The name after `path` in the numbering of output names: "甲-带批注.docx" → "甲-带批注 (2).docx",
// "甲-带批注 (2).docx" → "甲-带批注 (3).docx"; same folder, same extension.
std::filesystem::path next_numbered_name(const std::filesystem::path& path);

// Moves the finished file `temp` to `wanted`, or, when something (a file, a folder, a link)
// already stands there, to the next free numbered name after it. The move itself tests the name,
// atomically, so two runs writing into one folder at once each keep their own file and neither
// ever replaces the other's, whatever they saw when they chose the name. Result: the path
// written; or the system's error text (a name that is too long is that, not a taken name), with
// `temp` left for the caller to remove.
Result<std::filesystem::path> move_to_free_name(const std::filesystem::path& temp,
                                                const std::filesystem::path& wanted);

// A new, empty file with a short random name beside `target`, created exclusively and never
// through a link: the place to write an output before moving it into place. The error is the
// system's error text.
Result<std::filesystem::path> create_temp_sibling(const std::filesystem::path& target,
                                                  std::string_view kind);

// Copies the file `source` to `target` through a temporary sibling, then renames it onto
// `target`, replacing a file (or a link, never its target) there: a reader of `target` sees the
// old file or the whole new one, never a half-written one. The error is the system's error text.
Status copy_file_replacing(const std::filesystem::path& source,
                           const std::filesystem::path& target);

}  // namespace velqor
