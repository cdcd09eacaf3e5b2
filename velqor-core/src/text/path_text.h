// File system paths and file names as text: for messages, for what the page shows, and for the
// names of the files the program makes from a document's name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "text/pystr.h"

namespace velqor {

// The path's bytes as text for reading, each invalid UTF-8 sequence replaced by U+FFFD (file names
// on Linux are bytes, not always UTF-8). Several paths can read alike: never hand this back as a
// path.
inline std::string path_text(const std::filesystem::path& path) {
  return utf8_with_replacement(path.native());
}

// The bytes read as GB18030, as UTF-8 text; none when a single sequence is invalid or unmapped.
std::optional<std::string> read_gb18030(std::string_view bytes);

// A file name's bytes as its owner wrote them: valid UTF-8 as it is; a name that is not UTF-8 but
// reads as GB18030 from end to end (names unpacked from an archive made on Chinese Windows) in
// that reading; anything else with each invalid UTF-8 sequence as U+FFFD. For display: two names
// can read alike, so the text never goes back to the file system as a name.
std::string name_display_text(std::string_view name);

// The same reading for a name the program makes from a document's name (its output files): a
// name that is neither UTF-8 nor GB18030 keeps its ASCII characters and has every other byte as
// U+FFFD, so that no byte of an unknown encoding passes for a character beside the replacements.
std::string name_output_text(std::string_view name);

// The path with every component read by name_display_text (each on its own: a folder named in
// UTF-8 may hold a file named in GB18030).
std::string path_display_text(const std::filesystem::path& path);

// The last component of the path read by name_display_text; empty when the path has none.
std::string file_name_display_text(const std::filesystem::path& path);

// ---- As a message quotes them ----
// A message may end up on a terminal (the self-test, check_harness, the window program's start),
// where a control character of a name would act (retitle the window, clear the screen) rather
// than show: these are the texts above with every control character written as an escape
// (escape_controls). For showing only, as the texts above.

// name_display_text of a file name, escaped.
std::string name_message_text(std::string_view name);

// file_name_display_text of a path, escaped.
std::string file_name_message_text(const std::filesystem::path& path);

// path_text of a path, escaped.
std::string path_message_text(const std::filesystem::path& path);

// The stem of a file name given as text: the part before its last "."; the whole name when it
// has no ".", when nothing precedes its last "." (".docx") and for "..".
std::string_view name_stem(std::string_view name);

}  // namespace velqor
