/*
 * Finds candidate .docx files under given paths and orders them for display. collect_sources walks
 * the paths with an explicit stack, enters real folders but follows a link only to a regular file,
 * keeps files that pass is_candidate_docx, then sorts with natural_path_less and drops repeated
 * paths. natural_path_less compares paths component by component: natural_sort_key splits each
 * name into runs of ASCII digits, Chinese numerals and other text; a number sorts by its value and
 * before text at the same place, and names with equal keys fall back to byte order.
 * file_entries_json turns the sorted list into the JSON entries shown for each file.
 */
#include "app/sources.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <system_error>

#include "pipeline/pipeline.h"
#include "pipeline/result_json.h"
#include "platform/folders.h"
#include "text/path_text.h"
#include "text/pystr.h"
#include "text/text_case.h"

namespace velqor::desktop {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// The value of a Chinese numeral character: 0-9 for digits, 10/100/1000 for units; -1 otherwise.
int chinese_numeral_value(char32_t c) {
  switch (c) {
    case U'〇':
    case U'零':
      return 0;
    case U'一':
      return 1;
    case U'二':
      return 2;
    case U'三':
      return 3;
    case U'四':
      return 4;
    case U'五':
      return 5;
    case U'六':
      return 6;
    case U'七':
      return 7;
    case U'八':
      return 8;
    case U'九':
      return 9;
    case U'十':
      return 10;
    case U'百':
      return 100;
    case U'千':
      return 1000;
    default:
      return -1;
  }
}

bool is_chinese_numeral(char32_t c) { return chinese_numeral_value(c) >= 0; }

// The value a run of Chinese numeral characters spells, or none when it spells no number.
std::optional<std::uint64_t> chinese_number(std::u32string_view run) {
  // A lone 十 is 10 and a lone digit (〇 and 零 included) is its value; a lone 百 or 千 spells nothing
  // and stays text.
  if (run.size() == 1) {
    const int value = chinese_numeral_value(run[0]);
    if (value == 100 || value == 1000) return std::nullopt;
    return static_cast<std::uint64_t>(value);
  }
  // Trace of "三百二十五": 三 is held as 3, 百 adds 300, 二 is held, 十 adds 20, 五 is held and added at the
  // end, giving 325; "十二" gives 10 + 2 = 12.
  constexpr int kNone = -1;  // no pending digit
  std::uint64_t total = 0;
  int pending = kNone;
  int last_unit = std::numeric_limits<int>::max();
  for (char32_t c : run) {
    const int value = chinese_numeral_value(c);
    if (value < 10) {
      // A digit after a held nonzero digit spells nothing, as in "二三"; a held 零 is simply
      // replaced, so "零五" is 5.
      if (pending > 0) return std::nullopt;
      pending = value;
      continue;
    }
    // Units must fall strictly from left to right, so "十百" and "百百" spell nothing.
    if (value >= last_unit) return std::nullopt;
    if (value == 10) {
      // "零十" spells nothing, while a 十 with no digit before it counts as 10.
      if (pending == 0) return std::nullopt;
      total += pending == kNone ? 10 : static_cast<std::uint64_t>(pending) * 10;
    } else {
      // 百 and 千 need a nonzero digit before them, so "百五" spells nothing.
      if (pending <= 0) return std::nullopt;
      total += static_cast<std::uint64_t>(pending) * static_cast<std::uint64_t>(value);
    }
    pending = kNone;
    last_unit = value;
  }
  return total + (pending == kNone ? 0 : static_cast<std::uint64_t>(pending));
}

std::uint64_t ascii_number(std::u32string_view run) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (char32_t c : run) {
    const std::uint64_t digit = c - U'0';
    // Digit runs too large for 64 bits all clamp to the maximum and tie on the key, leaving their
    // order to byte order.
    if (value > (kMax - digit) / 10) return kMax;
    value = value * 10 + digit;
  }
  return value;
}

// -1, 0 or 1 as a sorts before, with, or after b by their natural keys alone.
int compare_keys(const NaturalKey& a, const NaturalKey& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const bool a_number = std::holds_alternative<std::uint64_t>(a[i]);
    const bool b_number = std::holds_alternative<std::uint64_t>(b[i]);
    // At the same position, a number part sorts before a text part.
    if (a_number != b_number) return a_number ? -1 : 1;
    // Both parts hold the same alternative here; text parts compare code point by code point.
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  // When one key is a prefix of the other, the shorter key sorts first.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

// Code point order of two UTF-8 texts (their byte order).
int compare_texts(std::string_view a, std::string_view b) {
  const int order = a.compare(b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int compare_components(const std::string& a, const std::string& b) {
  if (a == b) return 0;
  // Different names can share a key, as "1" and "01" both give [1]; byte order then puts "01"
  // first.
  if (const int by_key = compare_keys(natural_sort_key(a), natural_sort_key(b)); by_key != 0) {
    return by_key;
  }
  return compare_texts(a, b);
}

bool is_regular_file_followed(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

bool is_candidate_docx(const fs::path& path) {
  const auto extension = file_extension_text(path);
  if (!extension) return false;
  if (ascii_lower(*extension) != "docx") return false;
  if (file_name_text(path).starts_with("~$")) return false;
  return !is_output_file_name(path);
}

std::vector<fs::path> collect_sources(const std::vector<fs::path>& paths) {
  std::vector<fs::path> stack(paths.begin(), paths.end());
  std::vector<fs::path> kept;
  while (!stack.empty()) {
    fs::path path = std::move(stack.back());
    stack.pop_back();
    struct stat info {};
    // lstat does not follow links, so a link to a folder is never entered and a link loop cannot
    // make the walk endless.
    if (::lstat(path.c_str(), &info) != 0) continue;
    if (S_ISLNK(info.st_mode)) {
      // A link to a regular file is kept under the link's own path, not its target's.
      if (is_regular_file_followed(path) && is_candidate_docx(path)) kept.push_back(path);
    } else if (S_ISDIR(info.st_mode)) {
      std::error_code ec;
      fs::directory_iterator entries(path, ec);
      if (ec) continue;
      // increment reports errors through ec; an error ends the listing of that folder but keeps
      // the entries already pushed.
      for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(ec)) {
        if (ec) break;
        stack.push_back(it->path());
      }
    } else if (is_candidate_docx(path)) {
      kept.push_back(path);
    }
  }
  // The stack gives the files in no useful order, so this sort alone fixes the order the caller
  // sees.
  std::stable_sort(kept.begin(), kept.end(), natural_path_less);
  // unique removes only neighbours; equal paths end up next to each other after the sort, but
  // different spellings of one file ("a/./b" and "a/b") both stay.
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  return kept;
}

NaturalKey natural_sort_key(std::string_view text) {
  const std::u32string chars = utf8_decode(text);
  NaturalKey key;
  std::size_t i = 0;
  while (i < chars.size()) {
    std::size_t end = i + 1;
    const std::u32string_view all(chars);
    // "第12章" and "第十二章" both give the key ["第", 12, "章"].
    if (is_ascii_digit(chars[i])) {
      while (end < chars.size() && is_ascii_digit(chars[end])) ++end;
      key.emplace_back(ascii_number(all.substr(i, end - i)));
    } else if (is_chinese_numeral(chars[i])) {
      while (end < chars.size() && is_chinese_numeral(chars[end])) ++end;
      const std::u32string_view run = all.substr(i, end - i);
      if (auto value = chinese_number(run)) {
        key.emplace_back(*value);
      } else {
        // A numeral run that spells nothing, such as "百百", is kept as text.
        key.emplace_back(std::u32string(run));
      }
    } else {
      while (end < chars.size() && !is_ascii_digit(chars[end]) && !is_chinese_numeral(chars[end])) {
        ++end;
      }
      key.emplace_back(std::u32string(all.substr(i, end - i)));
    }
    i = end;
  }
  return key;
}

bool natural_path_less(const fs::path& a, const fs::path& b) {
  auto ia = a.begin();
  auto ib = b.begin();
  for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
    const int order =
        compare_components(name_display_text(ia->native()), name_display_text(ib->native()));
    if (order != 0) return order < 0;
  }
  // A path whose components are a prefix of the other's sorts first; equal paths are not less.
  return ia == a.end() && ib != b.end();
}

ordered_json file_entry_json(const fs::path& path) {
  ordered_json entry = ordered_json::object();
  entry["path"] = page_path_text(path);
  entry["name"] = file_name_display_text(path);
  struct stat info {};
  // A file that cannot be stat'ed reports size 0, the same as an empty file.
  entry["size"] = ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  entry["display_path"] = path_display_text(path);
  return entry;
}

ordered_json file_entries_json(const std::vector<fs::path>& paths) {
  ordered_json entries = ordered_json::array();
  for (const fs::path& path : paths) entries.push_back(file_entry_json(path));
  return entries;
}

}  // namespace velqor::desktop
