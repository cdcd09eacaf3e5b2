// Letter case: ASCII-only mapping and comparison, and Python's full Unicode case mapping.
#pragma once

#include <string>
#include <string_view>

namespace velqor {

// Whether the byte is an ASCII letter, or an ASCII letter or digit.
constexpr bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_ascii_alnum(char c) { return is_ascii_letter(c) || (c >= '0' && c <= '9'); }

// A..Z to a..z (and back); every other byte unchanged, so UTF-8 sequences pass through whole.
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char32_t ascii_lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

// True when the texts are equal with ASCII letters compared without case (other bytes exactly).
bool equals_ascii_ci(std::string_view a, std::string_view b);

// Python's str.lower(): full Unicode case mapping, not locale-dependent.
std::string py_lower(std::string_view text);
// Python's str.upper(), likewise.
std::string py_upper(std::string_view text);

}  // namespace velqor
