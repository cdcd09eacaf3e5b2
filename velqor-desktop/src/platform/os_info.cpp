/*
 * Builds short operating-system texts, "Linux a.b.c" from the kernel release and "Windows a.b.c"
 * from the text that ver prints. Both keep only three dot-separated runs of ASCII digits through
 * three_numeric_parts, and give the bare name when those cannot be found.
 */
#include "platform/os_info.h"

#include <sys/utsname.h>

#include <optional>
#include <vector>

#include "loader/entry_name.h"
#include "text/pystr.h"

namespace velqor::desktop {

namespace {

// An empty piece fails, so "1..2" does not pass as numeric.
bool all_ascii_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool has_ascii_digit(std::string_view text) {
  for (char c : text) {
    if (c >= '0' && c <= '9') return true;
  }
  return false;
}

// Pieces of the text between runs of Unicode White_Space.
std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t pos = 0;
  std::size_t start = std::string_view::npos;
  while (pos < text.size()) {
    const std::size_t here = pos;
    const char32_t cp = utf8_next(text, pos);
    if (is_unicode_white_space(cp)) {
      if (start != std::string_view::npos) pieces.push_back(text.substr(start, here - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = here;
    }
  }
  if (start != std::string_view::npos) pieces.push_back(text.substr(start));
  return pieces;
}

// The first three dot-separated parts, each of ASCII digits only; none otherwise.
std::optional<std::string> three_numeric_parts(std::string_view text) {
  std::string out;
  for (int part = 0; part < 3; ++part) {
    const auto dot = text.find('.');
    const std::string_view piece = text.substr(0, dot);
    if (!all_ascii_digits(piece)) return std::nullopt;
    if (part > 0) out += '.';
    out += piece;
    if (part < 2) {
      if (dot == std::string_view::npos) return std::nullopt;
      text = text.substr(dot + 1);
    }
  }
  return out;
}

}  // namespace

std::string windows_version_from_ver(std::string_view output) {
  constexpr std::string_view kUnknown = "Windows";
  const std::string text = utf8_with_replacement(output);
  const auto open = text.find('[');
  if (open == std::string::npos) return std::string(kUnknown);
  const auto close = text.find(']', open);
  if (close == std::string::npos) return std::string(kUnknown);
  // For example, "[Version 10.0.19045.3803]" gives the pieces "Version" and "10.0.19045.3803"; the
  // first has no digit and is skipped, and the second gives "Windows 10.0.19045".
  const std::string_view inside = std::string_view(text).substr(open + 1, close - open - 1);
  for (std::string_view piece : split_white_space(inside)) {
    if (!has_ascii_digit(piece)) continue;
    while (!piece.empty() && piece.back() == ']') piece.remove_suffix(1);
    // Only the first piece with a digit is tried.
    if (auto version = three_numeric_parts(piece)) return "Windows " + *version;
    return std::string(kUnknown);
  }
  return std::string(kUnknown);
}

std::string linux_version_text(std::string_view release) {
  // A release such as "6.1.0-18-amd64": the third part ends where its digits end.
  std::string numeric;
  int dots = 0;
  for (char c : release) {
    if (c >= '0' && c <= '9') {
      numeric += c;
    } else if (c == '.' && dots < 2) {
      ++dots;
      numeric += c;
    } else {
      break;
    }
  }
  if (auto version = three_numeric_parts(numeric)) return "Linux " + *version;
  return "Linux";
}

std::string os_description() {
  struct utsname names {};
  // When uname fails, the bare "Linux" is returned.
  if (uname(&names) != 0) return "Linux";
  return linux_version_text(names.release);
}

}  // namespace velqor::desktop
