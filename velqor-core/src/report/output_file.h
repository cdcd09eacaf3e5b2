// Putting a finished output file in place without ever replacing what stands at its name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "result.h"
#include "system/system_error.h"  // IWYU pragma: export

namespace velqor {

// How far the numbering of output names goes: far beyond any folder a person keeps, small enough
// that a folder filled on purpose cannot keep a run busy for long.
inline constexpr unsigned long kMaxOutputNumber = 100'000;

// Name `number` of the numbering of output names from `wanted`: `wanted` itself for 1, else the
// same folder and extension with " (number)" after the stem, the stem taken as it is:
// "甲-带批注.docx" gives "甲-带批注 (2).docx", "报告 (2).xlsx" gives "报告 (2) (2).xlsx".
std::filesystem::path numbered_output_name(const std::filesystem::path& wanted,
                                           unsigned long number);

// True when something (a file, a folder, a dangling link) already stands at the path. A path that
// cannot be tested (a name too long, a folder that cannot be read) is not "taken": writing there
// reports the real error.
bool path_taken(const std::filesystem::path& path);

// `wanted`, or the first name after it in the numbering of output names that is not taken; past
// kMaxOutputNumber the last name is handed out as it is. Only a first guess, made by looking: the
// writers take a name atomically when they move the finished file into place
// (move_to_free_name) and go on counting when it was taken meanwhile.
std::filesystem::path first_free_path(const std::filesystem::path& wanted);

// True when both paths exist and name the same file (device and inode), however spelled: another
// link to it, "." or ".." on the way.
bool same_existing_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Moves the finished file `temp` to `wanted`, or, when something (a file, a folder, a link)
// already stands there, to the first free name after it in the numbering of output names. The move
// itself tests the name, atomically, so two runs writing into one folder at once each keep their
// own file and neither ever replaces the other's, whatever they saw when they chose the name.
// Result: the path written; or the system's error text (a name that is too long is that, not a
// taken name), with `temp` left for the caller to remove.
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
