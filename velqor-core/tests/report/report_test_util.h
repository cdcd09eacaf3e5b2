// Shared helpers of the commented-copy tests: findings, reading a written archive back.
#pragma once

#include <minizip/unzip.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "findings/finding.h"

namespace velqor::reporttest {

// Fills only the fields the tests vary. Each string argument is taken by value and moved into the
// Finding; severity defaults to Major, and expected and actual default to empty strings.
inline Finding make_finding(std::string part, std::uint32_t paragraph, std::string rule,
                            std::string message, Severity severity = Severity::Major,
                            std::string expected = "", std::string actual = "") {
  Finding f;
  f.location.part = std::move(part);
  f.location.paragraph_index = paragraph;
  f.rule_id = std::move(rule);
  f.message = std::move(message);
  f.severity = severity;
  f.expected = std::move(expected);
  f.actual = std::move(actual);
  return f;
}

// One entry of a written archive, with the header fields the copy fixes.
struct ReadEntry {
  std::string name;
  std::string data;
  unsigned long method = 0;
  // General-purpose bit flag from the entry's central-directory header, as minizip reports it.
  unsigned long flag = 0;
  // Modification time in the packed DOS date-and-time form that minizip reports as dosDate.
  unsigned long dos_date = 0;
  unsigned long external_fa = 0;
  unsigned long version_made_by = 0;
  // Length of the entry's extra field as the central directory records it; zero when the entry has
  // none.
  unsigned long extra_size = 0;
  unsigned long crc = 0;
  std::string stored;  // the data as the archive holds it (compressed for DEFLATE)
};

// Every entry of the archive at `path`, in central-directory order (read with minizip's unzip,
// not with the project's own reader).
inline std::vector<ReadEntry> read_archive(const std::string& path) {
  unzFile zip = unzOpen64(path.c_str());
  if (zip == nullptr) throw std::runtime_error("cannot open archive " + path);
  std::vector<ReadEntry> out;
  // The loop stops at the first result other than UNZ_OK, which is how minizip signals the end of
  // the entry list.
  for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    char name[4096];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
      throw std::runtime_error("bad entry");
    }
    ReadEntry entry;
    entry.name = name;
    entry.method = info.compression_method;
    entry.flag = info.flag;
    entry.dos_date = info.dosDate;
    entry.external_fa = info.external_fa;
    entry.version_made_by = info.version;
    entry.extra_size = info.size_file_extra;
    // First pass decompresses the data. Reading to the end before unzCloseCurrentFile lets the
    // close compare the CRC-32, so a mismatch reaches the throw below.
    if (unzOpenCurrentFile(zip) != UNZ_OK)
      throw std::runtime_error("cannot open entry " + entry.name);
    char buf[65536];
    int got = 0;
    while ((got = unzReadCurrentFile(zip, buf, sizeof buf)) > 0)
      entry.data.append(buf, static_cast<std::size_t>(got));
    if (got < 0 || unzCloseCurrentFile(zip) != UNZ_OK)
      throw std::runtime_error("bad data in " + entry.name);
    entry.crc = info.crc;
    int method = 0;
    int level = 0;
    // Second pass over the same entry. The last argument 1 asks for the raw bytes without
    // decompression, so `stored` differs from `data` for DEFLATE entries and equals it for stored
    // ones.
    if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK)
      throw std::runtime_error("cannot open entry " + entry.name);
    while ((got = unzReadCurrentFile(zip, buf, sizeof buf)) > 0)
      entry.stored.append(buf, static_cast<std::size_t>(got));
    if (got < 0 || unzCloseCurrentFile(zip) != UNZ_OK)
      throw std::runtime_error("bad data in " + entry.name);
    out.push_back(std::move(entry));
  }
  unzClose(zip);
  return out;
}

// Linear search that returns the first entry with that name, or nullptr. The pointer points into
// `entries` and is good only while that vector stays unchanged.
inline const ReadEntry* find_entry(const std::vector<ReadEntry>& entries, std::string_view name) {
  for (const ReadEntry& e : entries) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

inline std::vector<std::string> entry_names(const std::vector<ReadEntry>& entries) {
  std::vector<std::string> names;
  for (const ReadEntry& e : entries) names.push_back(e.name);
  return names;
}

// Number of non-overlapping occurrences of `needle`.
inline std::size_t count_of(std::string_view haystack, std::string_view needle) {
  // Each search resumes past the previous match. For example, "aaaa" with needle "aa" matches at 0
  // and 2 and counts 2, not 3.
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

}  // namespace velqor::reporttest
