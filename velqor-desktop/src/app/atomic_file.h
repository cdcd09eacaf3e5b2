// Replacing a small file whole: the new text goes to a sibling file of its own, which is then
// renamed over the old one, so a reader sees the old text or the new one, never a mix, and a
// write that fails (a full disk) leaves the old file as it was.
#pragma once

#include <filesystem>
#include <string_view>

#include "result.h"

namespace velqor::desktop {

// Writes the text to a new sibling "<stem>.<pid>-<n>.tmp", flushes it to the disk and renames
// it over `path`. Where the file system allows it the sibling is written before it has a name,
// and it is locked for as long as it has one: first every such sibling of the running user's
// that no save holds (left by a save killed before its rename) is removed. The folder must
// exist. The error is the system's text; the sibling is then removed.
Status replace_file_atomically(const std::filesystem::path& path, std::string_view text);

}  // namespace velqor::desktop
