// Python-compatible text helpers: strip, code-point prefixes and slices, whole-word search, repr.
//
// Texts are UTF-8. Every count, position and slice here is in code points, never bytes; a byte
// that does not begin a valid UTF-8 sequence counts as one code point (decoded as U+FFFD), so no
// helper ever splits a valid character. The float reader and writer live in text/numbers.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velqor {

// ---- UTF-8 ----

// Replacement for bytes that do not start a valid UTF-8 sequence.
inline constexpr char32_t kReplacementChar = 0xFFFD;

namespace utf8_detail {
// utf8_next past its inline cases.
char32_t next_other(std::string_view text, std::size_t& pos);
}  // namespace utf8_detail

// Decodes the code point at byte offset pos and advances pos past it (one byte when invalid).
// Precondition: pos < text.size(). Always inlined: the callers are loops over whole texts.
[[gnu::always_inline]] inline char32_t utf8_next(std::string_view text, std::size_t& pos) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const char32_t b0 = s[pos];
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  // Most of a bid's text is CJK: three-byte sequences whose lead byte (E1-EC, EE, EF) allows
  // any continuation byte after it.
  if (b0 >= 0xE1 && b0 <= 0xEF && b0 != 0xED && pos + 2 < text.size()) {
    const char32_t b1 = s[pos + 1];
    const char32_t b2 = s[pos + 2];
    if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
      pos += 3;
      return ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
    }
  }
  return utf8_detail::next_other(text, pos);
}
// As utf8_next, but an ill-formed sequence's one U+FFFD stands for its maximal well-formed prefix
// (at least the lead byte), as Unicode recommends for display.
char32_t utf8_next_maximal(std::string_view text, std::size_t& pos);
// Length of the longest prefix that is well-formed UTF-8 (no overlongs, surrogates, values above
// U+10FFFF or cut-short sequences); text.size() when all of it is. Runs of ASCII go 8 bytes a step.
std::size_t utf8_valid_prefix(std::string_view text);
// True when the whole text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);
// The text with every byte that does not begin a well-formed sequence replaced by U+FFFD (the
// reading of utf8_next); well-formed text comes back unchanged.
std::string utf8_with_replacement(std::string_view text);
// Decodes the whole text into code points.
std::u32string utf8_decode(std::string_view text);
// Appends the UTF-8 form of one code point (U+FFFD for surrogates and values above U+10FFFF).
void utf8_append(std::string& out, char32_t cp);
std::string utf8_encode(char32_t cp);
// Number of code points in the text.
std::size_t py_char_count(std::string_view text);
// The same count for a text known to be well-formed UTF-8, such as any text of a parsed XML
// tree: its bytes that do not continue a sequence, counted many at a time.
std::size_t utf8_count_well_formed(std::string_view text);
// Code points that stand before byte offset `byte` (clamped to the text's size).
std::size_t char_index_of_byte(std::string_view text, std::size_t byte);
// Byte offset of code point `index`; text.size() when the text has index code points or fewer.
std::size_t byte_offset_of_char(std::string_view text, std::size_t index);

// ---- White-space sets (kept apart on purpose) ----

// Python's str.isspace(): 29 code points (Unicode White_Space plus U+001C..U+001F).
// This is the set of py_strip and of every blank test.
bool is_py_space(char32_t cp);
// Unicode White_Space: 25 code points (no U+001C..U+001F). Used where a pattern's \s applies.
bool is_unicode_white_space(char32_t cp);
// ASCII white space: tab, line feed, vertical tab, form feed, carriage return, space.
bool is_ascii_space(char32_t cp);

// ---- Strip, prefix, slice (views into the argument, no allocation) ----

// Python's text.strip(): without leading and trailing is_py_space code points.
std::string_view py_strip(std::string_view text);
// Python's text.lstrip(): without leading is_py_space code points.
std::string_view py_lstrip(std::string_view text);
// Python's text.rstrip(): without trailing is_py_space code points.
std::string_view py_rstrip(std::string_view text);
// True when py_strip leaves nothing.
bool py_is_blank(std::string_view text);
// The same with the Unicode White_Space set (is_unicode_white_space), where a command's or a
// value's text is tested for being blank: U+001C..U+001F are kept.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_leading_white_space(std::string_view text);
std::string_view trim_trailing_white_space(std::string_view text);
bool is_white_space_blank(std::string_view text);
// Python's text[:n].
std::string_view py_prefix_chars(std::string_view text, std::size_t n);
// Python's text[start:end] for non-negative indexes.
std::string_view py_char_slice(std::string_view text, std::size_t start, std::size_t end);

// ---- Words ----

// "_" and code points of general category L* or N*.
bool is_word_char(char32_t cp);
// Code points of general category L*: letters of any script, no digit, mark or punctuation.
bool is_letter(char32_t cp);
// Whole-word search ignoring ASCII case (re.search(r"\b" + needle + r"\b", text, re.I) for a
// needle of word characters); the needles are short field words such as "PAGE" and "TOC".
bool contains_word_ci(std::string_view text, std::string_view needle);
// Whether needle occurs at code point p of text as a whole word (helper of contains_word_ci).
bool word_match_at(std::span<const char32_t> text, std::span<const char32_t> needle, std::size_t p);

// ---- repr ----

// Simplified Python repr() of a text: 'abc', 'a\\b', "it's".
std::string py_repr_str(std::string_view text);

// A text from a document as a message quotes it: every control character (C0, DEL and C1) and
// every byte that begins no valid UTF-8 sequence written as \xHH (the code point, or the byte),
// everything else as it is. A message may end up on a terminal, where such characters would
// act (retitle the window, change colours) rather than show.
std::string escape_controls(std::string_view text);

// ---- Hexadecimal colour channels ----

// Python's int(text, 16) on a short piece: optional sign, optional 0x/0X then optional "_",
// single "_" between digits, Unicode decimal digits accepted. None when it does not read.
std::optional<std::int64_t> py_int_base16(std::string_view text);

// Iterator state over the three two-character pieces (code points 0, 2, 4) of a six-character
// colour text RRGGBB. The caller owns `failed`, clear at the start; a piece that does not read
// sets it and ends the iteration, and the colour as a whole is then unreadable.
struct RgbHexPairs {
  std::string_view text;
  bool* failed = nullptr;
  std::size_t next = 0;  // index into the offsets 0, 2, 4 still to visit
};
// One step: the next channel, or none when the iteration has ended (or failed).
std::optional<std::int64_t> rgb_hex_pairs_next(RgbHexPairs& state);
// The three channels of a text of exactly six code points, or none when it is not readable.
std::optional<std::array<std::int64_t, 3>> rgb_hex_channels(std::string_view text);

}  // namespace velqor
