// The documents a user hands over by picking files, picking a folder or dropping: only .docx
// files, without Word's lock files and the program's own commented copies, in natural order
// (第2章 before 第10章, 第二章 before 第十章), each once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace velqor::desktop {

// Whether the path names a document worth collecting: extension docx in any case, not a lock
// file ("~$…"), not a commented copy ("…-带批注", "…-带批注 (n)").
bool is_candidate_docx(const std::filesystem::path& path);

// The candidate documents among the paths and, at every depth, inside the folders among them;
// links to files count, links to folders are not followed. Sorted by natural_path_less, equal
// paths once.
std::vector<std::filesystem::path> collect_sources(const std::vector<std::filesystem::path>& paths);

// One element of a natural key: a number or a piece of text.
using NaturalKeyElement = std::variant<std::uint64_t, std::u32string>;
using NaturalKey = std::vector<NaturalKeyElement>;

// The text cut into runs of ASCII digits (a number, saturating at 2^64 − 1), of Chinese numeral
// characters (a number when they spell one, else text) and of anything else (text).
NaturalKey natural_sort_key(std::string_view text);

// Whether a sorts before b: component by component, each by natural key, then by text.
bool natural_path_less(const std::filesystem::path& a, const std::filesystem::path& b);

// {"path", "name", "size", "display_path"} of a file: `path` the text the page sends back
// (page_path_text), `name` and `display_path` the file name and the path as the owner wrote them
// (name_display_text, for showing only); size 0 when it cannot be read.
nlohmann::ordered_json file_entry_json(const std::filesystem::path& path);
nlohmann::ordered_json file_entries_json(const std::vector<std::filesystem::path>& paths);

}  // namespace velqor::desktop
