// A file system path as text for messages: its bytes as UTF-8, invalid sequences as U+FFFD.
#pragma once

#include <filesystem>
#include <string>

#include "text/pystr.h"

namespace velqor {

// The path's bytes as text for reading, each invalid UTF-8 sequence replaced by U+FFFD (file names
// on Linux are bytes, not always UTF-8). Several paths can read alike: never hand this back as a
// path.
inline std::string path_text(const std::filesystem::path& path) {
  return utf8_with_replacement(path.native());
}

}  // namespace velqor
