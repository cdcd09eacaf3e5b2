// Python-compatible text helpers over UTF-8 views.
#include "text/pystr.h"
#include "text/numbers.h"
#include "text/text_case.h"

#include <unicode/uchar.h>

#include <climits>
#include <cstring>

namespace velqor {

namespace {

// A continuation byte has the form 10xxxxxx, so masking the top two bits and comparing with 0x80
// tests for it; for example, 0xB8 & 0xC0 is 0x80.
bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes the non-ASCII sequence at pos into cp and returns its length. When it is ill-formed,
// returns 0 and `prefix` holds the length of its maximal well-formed prefix (at least 1).
// The second byte's allowed range depends on the lead byte: this rejects overlong forms,
// surrogates and values above U+10FFFF.
inline std::size_t decode_sequence(std::string_view text, std::size_t pos, char32_t& cp,
                                   std::size_t& prefix) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const unsigned char b0 = s[pos];
  std::size_t len = 0;
  // Every byte after the lead may range over 80..BF, but the second byte is narrowed after four
  // lead bytes. After E0 it must be A0 or above, which rules out overlong forms. After ED it must
  // be 9F or below, which keeps the value under the surrogates at U+D800. After F0 it must be 90
  // or above, and after F4 it must be 8F or below, which keeps the value at or under U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  prefix = 1;
  // C0 and C1 are left out because they could only start overlong two-byte forms. Those two bytes,
  // F5..FF and a stray continuation byte all take the final branch, which returns 0 with prefix 1.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // prefix counts the bytes accepted so far, so a failure at byte k leaves prefix equal to k. For
  // E4 B8 41, B8 passes and 41 fails, giving 0 with prefix 2. A sequence cut off by the text's end
  // fails the same way, and the bound check comes before each read.
  for (std::size_t k = 1; k < len; ++k) {
    if (pos + k >= n) return 0;
    const unsigned char b = s[pos + k];
    if (k == 1 ? (b < lo || b > hi) : !is_continuation(b)) return 0;
    // Each continuation byte adds six bits. For E4 B8 AD, cp starts at 4, becomes 0x138 and then
    // 0x4E2D.
    cp = (cp << 6) | (b & 0x3F);
    ++prefix;
  }
  return len;
}

// One decoding step; an ill-formed sequence gives U+FFFD over one byte, or with `maximal` over its
// maximal well-formed prefix.
template <bool maximal>
inline char32_t next_code_point(std::string_view text, std::size_t& pos) {
  // ASCII bytes are returned directly and never reach decode_sequence, whose lead-byte ranges
  // start at 0xC2.
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  char32_t cp = 0;
  std::size_t prefix = 0;
  const std::size_t len = decode_sequence(text, pos, cp, prefix);
  if (len == 0) {
    // For E4 B8 41, the maximal form advances 2 bytes and the other form advances 1, so B8 then
    // gives its own U+FFFD. In both cases 41 is read afterwards as 'A'.
    pos += maximal ? prefix : 1;
    return kReplacementChar;
  }
  pos += len;
  return cp;
}

}  // namespace

// Uses the one-byte reading, so utf8_next keeps its rule that an invalid byte advances pos by
// exactly one.
char32_t utf8_detail::next_other(std::string_view text, std::size_t& pos) {
  return next_code_point<false>(text, pos);
}

char32_t utf8_next_maximal(std::string_view text, std::size_t& pos) {
  return next_code_point<true>(text, pos);
}

// Each pass of the outer loop runs an eight-byte ASCII scan, then a three-byte scan, then one
// general step. The result is the offset of the lead byte of the first ill-formed sequence, never
// a byte inside that sequence.
std::size_t utf8_valid_prefix(std::string_view text) {
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // Part bytes are mostly ASCII markup: skip eight of them at a time.
    while (i + 8 <= n) {
      std::uint64_t x;
      std::memcpy(&x, b + i, 8);
      // A set top bit in any of the eight bytes sends control on to the slower checks. The memcpy
      // reads the bytes without assuming the pointer is aligned.
      if (x & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    // Chinese text: three-byte sequences whose lead byte bounds the second byte no closer than
    // any continuation byte (all but E0 and ED), checked in a tight loop.
    while (i + 3 <= n && b[i] >= 0xE1 && b[i] <= 0xEF && b[i] != 0xED &&
           (b[i + 1] & 0xC0) == 0x80 && (b[i + 2] & 0xC0) == 0x80) {
      // Lead bytes E1..EC, EE and EF accept the whole 80..BF range for their second byte, so
      // checking only the top bits of both following bytes is enough. E0 and ED need the narrower
      // ranges checked below.
      i += 3;
    }
    if (i >= n) break;
    // Checked without decoding (the validator runs over whole parts, mostly Chinese text); the
    // ranges are decode_sequence's.
    const unsigned c = b[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      // Bytes 80..C1 and F5..FF cannot start a sequence, so the valid prefix ends before them.
      return i;
    }
    // A sequence cut short by the text's end ends the valid prefix at its lead byte; this check
    // comes before any byte past n is read.
    if (i + len > n) return i;
    if (b[i + 1] < lo || b[i + 1] > hi) return i;
    for (std::size_t k = 2; k < len; ++k)
      if ((b[i + k] & 0xC0) != 0x80) return i;
    i += len;
  }
  return n;
}

bool is_valid_utf8(std::string_view text) { return utf8_valid_prefix(text) == text.size(); }

std::string utf8_with_replacement(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (true) {
    const std::size_t good = utf8_valid_prefix(text);
    out.append(text.substr(0, good));
    if (good == text.size()) break;
    utf8_append(out, kReplacementChar);
    // Only one byte is skipped, then the rest is scanned again, matching utf8_next's reading. For
    // E4 B8 41, E4 becomes U+FFFD, B8 becomes a second U+FFFD, and 41 is copied as 'A'.
    text.remove_prefix(good + 1);
  }
  return out;
}

std::u32string utf8_decode(std::string_view text) {
  std::u32string out;
  // Each code point takes at least one byte, so the byte count bounds the number of code points.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(utf8_next(text, pos));
  return out;
}

void utf8_append(std::string& out, char32_t cp) {
  // For U+4E2D the three-byte branch writes 0xE4, 0xB8 and 0xAD, which are the bytes
  // decode_sequence reads back as U+4E2D.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacementChar;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string utf8_encode(char32_t cp) {
  std::string out;
  utf8_append(out, cp);
  return out;
}

std::size_t py_char_count(std::string_view text) {
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < n) {
    // Non-ASCII bytes go through utf8_next, so each invalid byte counts as one code point, as the
    // header promises.
    if (b[pos] >= 0x80) {
      utf8_next(text, pos);
      ++count;
      continue;
    }
    ++pos;
    ++count;
    // After an ASCII byte, more are likely: eight at a time.
    while (pos + 8 <= n) {
      std::uint64_t x;
      std::memcpy(&x, b + pos, 8);
      if (x & 0x8080808080808080ULL) break;
      pos += 8;
      count += 8;
    }
  }
  return count;
}

std::size_t utf8_count_well_formed(std::string_view text) {
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t continuing = 0;
  std::size_t pos = 0;
  // A continuation byte has its top bit set and the next one clear: eight bytes a step, their
  // flags summed by one multiply.
  for (; pos + 8 <= n; pos += 8) {
    std::uint64_t x;
    std::memcpy(&x, b + pos, 8);
    // Shifting left by one moves each byte's bit 6 into its bit-7 position, so the mask leaves a 1
    // only in bytes of the form 10xxxxxx. Multiplying by 0x0101010101010101 sums the eight 0/1
    // flags into the top byte, and the sum is at most 8. For example, E4 B8 AD 41 gives flags 0,
    // 1, 1, 0.
    const std::uint64_t ones = (x & ~(x << 1) & 0x8080808080808080ULL) >> 7;
    continuing += static_cast<std::size_t>((ones * 0x0101010101010101ULL) >> 56);
  }
  for (; pos < n; ++pos) continuing += (b[pos] & 0xC0) == 0x80 ? 1 : 0;
  // Code points are bytes minus continuation bytes; each lead or ASCII byte begins exactly one
  // character.
  return n - continuing;
}

std::size_t char_index_of_byte(std::string_view text, std::size_t byte) {
  // An offset inside a character counts that character. For byte 1 of E4 B8 AD, the cut prefix E4
  // reads as one U+FFFD, so the result is 1.
  return py_char_count(text.substr(0, std::min(byte, text.size())));
}

std::size_t byte_offset_of_char(std::string_view text, std::size_t index) {
  std::size_t pos = 0;
  // The loop stops at the text's end, so an index past the last code point gives text.size().
  for (std::size_t k = 0; k < index && pos < text.size(); ++k) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
    } else {
      utf8_next(text, pos);
    }
  }
  return pos;
}

// ---- White space ----

bool is_ascii_space(char32_t cp) { return cp == 0x20 || (cp >= 0x09 && cp <= 0x0D); }

namespace {

// The members of Unicode White_Space above U+007F; both wider sets share them.
bool is_non_ascii_white_space(char32_t cp) {
  switch (cp) {
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

}  // namespace

bool is_unicode_white_space(char32_t cp) {
  if (cp < 0x80) return is_ascii_space(cp);
  return is_non_ascii_white_space(cp);
}

bool is_py_space(char32_t cp) {
  if (cp < 0x80) return is_ascii_space(cp) || (cp >= 0x1C && cp <= 0x1F);
  return is_non_ascii_white_space(cp);
}

// ---- Strip ----

namespace {

// The two white-space sets differ only in ASCII: Python's adds U+001C..U+001F.
bool is_ascii_member(unsigned char b, bool python) {
  return python ? is_py_space(b) : is_ascii_space(b);
}

// Byte offset of the first code point that is not white space (Python's set or Unicode's).
std::size_t leading_space_end(std::string_view text, bool python = true) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      if (!is_ascii_member(b, python)) break;
      ++pos;
      continue;
    }
    std::size_t next = pos;
    // The decode goes into `next`, so pos stays at the first code point that is not white space.
    // An invalid byte decodes to U+FFFD, which is not white space, so it stops the scan.
    if (!is_non_ascii_white_space(utf8_next(text, next))) break;
    pos = next;
  }
  return pos;
}

// Byte offset just past the last code point that is not white space (at least `floor`).
std::size_t trailing_space_start(std::string_view text, std::size_t floor, bool python = true) {
  std::size_t end = text.size();
  // `floor` is the end of the leading white space when called from the strips, so the backward
  // scan never re-reads bytes already found to be space.
  while (end > floor) {
    const auto b = static_cast<unsigned char>(text[end - 1]);
    if (b < 0x80) {
      if (!is_ascii_member(b, python)) break;
      --end;
      continue;
    }
    // Back up to the lead byte of the last sequence; it counts only if it decodes exactly to end.
    std::size_t start = end - 1;
    // The loop backs up over at most three continuation bytes, since a sequence is at most four
    // bytes long. For a text ending in E3 80 80 (U+3000), start lands on E3.
    while (start > floor && end - start < 4 &&
           is_continuation(static_cast<unsigned char>(text[start])))
      --start;
    std::size_t next = start;
    const char32_t cp = utf8_next(text, next);
    // When the decode does not end exactly at `end`, the last bytes are not one complete sequence.
    // A stray continuation byte is an example, and it is kept as content.
    if (next != end || !is_non_ascii_white_space(cp)) break;
    end = start;
  }
  return end;
}

}  // namespace

std::string_view py_strip(std::string_view text) {
  const std::size_t begin = leading_space_end(text);
  // All white space: an empty view at the text's start.
  if (begin == text.size()) return text.substr(0, 0);
  const std::size_t end = trailing_space_start(text, begin);
  return text.substr(begin, end - begin);
}

std::string_view py_lstrip(std::string_view text) { return text.substr(leading_space_end(text)); }

std::string_view py_rstrip(std::string_view text) {
  return text.substr(0, trailing_space_start(text, 0));
}

bool py_is_blank(std::string_view text) { return leading_space_end(text) == text.size(); }

std::string_view trim_white_space(std::string_view text) {
  const std::size_t begin = leading_space_end(text, false);
  if (begin == text.size()) return text.substr(0, 0);
  const std::size_t end = trailing_space_start(text, begin, false);
  return text.substr(begin, end - begin);
}

std::string_view trim_leading_white_space(std::string_view text) {
  return text.substr(leading_space_end(text, false));
}

std::string_view trim_trailing_white_space(std::string_view text) {
  return text.substr(0, trailing_space_start(text, 0, false));
}

bool is_white_space_blank(std::string_view text) {
  return leading_space_end(text, false) == text.size();
}

// ---- Prefix and slice ----

std::string_view py_prefix_chars(std::string_view text, std::size_t n) {
  return text.substr(0, byte_offset_of_char(text, n));
}

std::string_view py_char_slice(std::string_view text, std::size_t start, std::size_t end) {
  // Like Python, start at or past end gives an empty result.
  if (start >= end) return text.substr(0, 0);
  const std::size_t b = byte_offset_of_char(text, start);
  if (b >= text.size()) return text.substr(text.size(), 0);
  // The end is counted from b rather than from the text's start, so the bytes before start are not
  // walked twice. For "aé b" with a slice of 1..3, b is 1 and the two code points "é " span 3
  // bytes.
  const std::size_t e = b + byte_offset_of_char(text.substr(b), end - start);
  return text.substr(b, e - b);
}

// ---- Words ----

bool is_word_char(char32_t cp) {
  if (cp < 0x80) {
    return cp == '_' || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') ||
           (cp >= '0' && cp <= '9');
  }
  // Values above U+10FFFF are not code points, so they are rejected before the cast to UChar32.
  if (cp > 0x10FFFF) return false;
  return (U_GET_GC_MASK(static_cast<UChar32>(cp)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

bool is_letter(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  if (cp > 0x10FFFF) return false;
  return (U_GET_GC_MASK(static_cast<UChar32>(cp)) & U_GC_L_MASK) != 0;
}

bool word_match_at(std::span<const char32_t> text, std::span<const char32_t> needle,
                   std::size_t p) {
  // The check is written as a subtraction so that p + needle.size() cannot overflow.
  if (p > text.size() || needle.size() > text.size() - p) return false;
  for (std::size_t k = 0; k < needle.size(); ++k) {
    const char32_t n = ascii_lower(needle[k]);
    const char32_t t = ascii_lower(text[p + k]);
    if (n == t) continue;
    // The non-ASCII code points that case-insensitive matching folds onto ASCII letters.
    if (n == 's' && t == 0x017F) continue;
    if (n == 'k' && t == 0x212A) continue;
    if (n == 'i' && (t == 0x0130 || t == 0x0131)) continue;
    return false;
  }
  // A whole word needs a non-word code point, or the text's edge, on both sides.
  if (p > 0 && is_word_char(text[p - 1])) return false;
  const std::size_t after = p + needle.size();
  return after == text.size() || !is_word_char(text[after]);
}

bool contains_word_ci(std::string_view text, std::string_view needle) {
  // Both texts are decoded so that each position is a code point, and every position is then
  // tried. The cost grows with the text length times the needle length.
  const std::u32string t = utf8_decode(text);
  const std::u32string n = utf8_decode(needle);
  if (t.size() < n.size()) return false;
  for (std::size_t p = 0; p + n.size() <= t.size(); ++p) {
    if (word_match_at(t, n, p)) return true;
  }
  return false;
}

// ---- repr ----

std::string py_repr_str(std::string_view text) {
  const bool has_apostrophe = text.find('\'') != std::string_view::npos;
  const bool has_quote = text.find('"') != std::string_view::npos;
  std::string out;
  // Python picks double quotes when the text holds an apostrophe and no double quote, so "it's"
  // needs no escaping.
  if (has_apostrophe && !has_quote) {
    out.reserve(text.size() + 2);
    out.push_back('"');
    out.append(text);
    out.push_back('"');
    return out;
  }
  out.reserve(text.size() + 2);
  out.push_back('\'');
  for (char c : text) {
    // Inside single quotes, backslash and apostrophe are escaped, so a\b becomes 'a\\b'.
    if (c == '\\' || c == '\'') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

std::string escape_controls(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t cp = utf8_next(text, pos);
    // A U+FFFD decoded from exactly one byte marks an invalid byte. A real U+FFFD in the text
    // spans three bytes and is kept as it is.
    const bool invalid = cp == kReplacementChar && pos - at == 1;
    if (!invalid && cp >= 0x20 && (cp < 0x7F || cp > 0x9F)) {
      out.append(text.substr(at, pos - at));
      continue;
    }
    // The value always fits two hex digits, since a control code point is below 0x20 or in
    // 0x7F..0x9F, and a byte is at most 0xFF. ESC gives \x1b and a stray byte C0 gives \xc0.
    const unsigned value = invalid ? static_cast<unsigned char>(text[at]) : cp;
    out += "\\x";
    out += kHex[value >> 4];
    out += kHex[value & 0xF];
  }
  return out;
}

// ---- Hexadecimal colour channels ----

std::optional<std::int64_t> py_int_base16(std::string_view piece) {
  std::u32string s = utf8_decode(py_strip(piece));
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    i += 2;
    // Python accepts one "_" right after the prefix, as in "0x_ff".
    if (i < s.size() && s[i] == '_') ++i;
  }
  // This rejects an empty digit part, such as "0x" or "-", and a leading or trailing underscore.
  if (i >= s.size() || s[i] == '_' || s.back() == '_') return std::nullopt;
  std::int64_t value = 0;
  for (; i < s.size(); ++i) {
    const char32_t c = s[i];
    int digit = 0;
    if (c == '_') {
      // This index is never the first digit, because the check above excludes a leading "_", so
      // s[i - 1] exists. A doubled "__" is rejected.
      if (s[i - 1] == '_') return std::nullopt;
      continue;
    }
    if (c >= '0' && c <= '9') {
      digit = static_cast<int>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<int>(c - 'a') + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<int>(c - 'A') + 10;
    } else if (auto d = decimal_digit_value(c)) {
      digit = *d;
    } else {
      return std::nullopt;
    }
    // Overflow gives none instead of a wrapped value. "1F" reads as 1*16+15 = 31.
    if (__builtin_mul_overflow(value, std::int64_t{16}, &value) ||
        __builtin_add_overflow(value, std::int64_t{digit}, &value))
      return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<std::int64_t> rgb_hex_pairs_next(RgbHexPairs& state) {
  static constexpr std::size_t kOffsets[] = {0, 2, 4};
  if (state.next >= std::size(kOffsets)) return std::nullopt;
  // A failure already recorded through the shared flag ends the iteration.
  if (state.failed != nullptr && *state.failed) return std::nullopt;
  const std::size_t o = kOffsets[state.next++];
  // The slice is in code points, so a non-ASCII digit counts as one character. "ff8000" gives 255,
  // 128 and 0.
  auto value = py_int_base16(py_strip(py_char_slice(state.text, o, o + 2)));
  if (!value) {
    if (state.failed != nullptr) *state.failed = true;
    // Moving `next` to the end makes later calls return none even when `failed` is null.
    state.next = std::size(kOffsets);
    return std::nullopt;
  }
  return value;
}

std::optional<std::array<std::int64_t, 3>> rgb_hex_channels(std::string_view text) {
  // Exactly six code points are required, as counted by py_char_count; each piece may still hold
  // spaces, since py_int_base16 strips them, so " f00ff" gives 15, 0 and 255.
  if (py_char_count(text) != 6) return std::nullopt;
  bool failed = false;
  RgbHexPairs it{text, &failed};
  std::array<std::int64_t, 3> out{};
  for (auto& channel : out) {
    auto v = rgb_hex_pairs_next(it);
    if (!v) return std::nullopt;
    channel = *v;
  }
  return out;
}

}  // namespace velqor
