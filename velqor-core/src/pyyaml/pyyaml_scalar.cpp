// Scalar construction: explicit standard tags and YAML 1.1 implicit resolution of plain scalars.
//
// The five resolution patterns are matched by hand: each is a short fixed grammar, and a
// hand-written matcher needs no pattern engine, no one-time compilation and no shared state.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pyyaml/pyyaml.h"
#include "text/numbers.h"
#include "text/text_case.h"

namespace velqor {
namespace {

// The short form of the standard tag handle; construct_tagged treats it and the full prefix alike,
// so "!!int" and "tag:yaml.org,2002:int" pick the same constructor.
constexpr std::string_view kShortStandardHandle = "!!";
// Prefix of the message construct_int returns when a text cannot be read as a 64-bit integer; the
// original scalar text, underscores included, is appended after it.
constexpr std::string_view kIntegerError = "整数超出范围：";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_digit_or_underscore(char c) { return is_digit(c) || c == '_'; }
bool is_sign(char c) { return c == '+' || c == '-'; }

// Scalar words are compared after ASCII lower-casing. Python lower-cases with Unicode data, but
// no non-ASCII character lower-cases to a letter that could complete "yes", "true", "on", "inf"
// or "nan" (the Kelvin sign gives "k", and U+0130 gives "i" plus a combining dot), so every
// answer comes out the same.

std::string without_underscores(std::string_view text) {
  // The patterns allow "_" as a digit separator, and the number constructors drop every one before
  // reading, so "1_000" reads as "1000".
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '_') out.push_back(c);
  }
  return out;
}

// ---- The resolution patterns, each matched against the whole text ----

bool matches_bool(std::string_view s) {
  // Only these exact spellings match (all lower, capitalised or all upper), so "yEs" stays a
  // string, while construct_bool later compares lower-cased text.
  static constexpr std::string_view kWords[] = {"yes",  "Yes",  "YES",  "no",    "No",    "NO",
                                                "true", "True", "TRUE", "false", "False", "FALSE",
                                                "on",   "On",   "ON",   "off",   "Off",   "OFF"};
  for (std::string_view w : kWords) {
    if (s == w) return true;
  }
  return false;
}

bool matches_null(std::string_view s) {
  // Empty text counts as null, and resolve_plain routes it here directly; only plain untagged
  // scalars reach this, so a quoted empty string stays a string.
  return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

// Matches ":" [0-5]?[0-9] repeated one or more times from pos, stopping at `stop` (a character
// that ends the last group, or '\0' for the end of the text). Advances pos past the groups.
bool match_sexagesimal_groups(std::string_view s, std::size_t& pos, char stop) {
  // Each group is one digit, or two digits with the first at most '5': ":30" passes, while ":60",
  // ":100" and an empty group as in "1:" fail. In "1:30" from pos 1, one group is read and pos
  // ends at 4, the end.
  int groups = 0;
  while (pos < s.size() && s[pos] == ':') {
    std::size_t start = ++pos;
    while (pos < s.size() && is_digit(s[pos])) ++pos;
    std::size_t len = pos - start;
    if (len == 1) {
      // one digit: [0-9]
    } else if (len == 2) {
      if (s[start] > '5') return false;
    } else {
      return false;
    }
    ++groups;
  }
  if (groups == 0) return false;
  // With a stop character, pos is left on it rather than past it, so the caller can go on from
  // there; the float matcher passes '.' and then reads the fraction after it.
  return stop == '\0' ? pos == s.size() : (pos < s.size() && s[pos] == stop);
}

// Lambdas without captures convert to this function pointer, which is how the digit sets of the
// forms below are passed.
bool all_of(std::string_view s, bool (*pred)(char)) {
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

bool matches_int(std::string_view text) {
  std::string_view s = text;
  // A sign is allowed before every integer form, so "-0x1F" and "+0b11" match.
  if (!s.empty() && is_sign(s[0])) s.remove_prefix(1);
  if (s.empty()) return false;
  // 0b[0-1_]+
  if (s.size() > 2 && s.substr(0, 2) == "0b" &&
      all_of(s.substr(2), [](char c) { return c == '0' || c == '1' || c == '_'; })) {
    return true;
  }
  // 0x[0-9a-fA-F_]+
  if (s.size() > 2 && s.substr(0, 2) == "0x" && all_of(s.substr(2), [](char c) {
        return is_digit_or_underscore(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      })) {
    return true;
  }
  // 0[0-7_]+
  if (s.size() > 1 && s[0] == '0' &&
      all_of(s.substr(1), [](char c) { return (c >= '0' && c <= '7') || c == '_'; })) {
    return true;
  }
  // 0 | [1-9][0-9_]*
  if (s == "0") return true;
  // A leading zero that does not start a valid octal run, such as "08", fails here and stays a
  // string unless the timestamp form matches.
  if (s[0] < '1' || s[0] > '9') return false;
  std::size_t pos = 1;
  while (pos < s.size() && is_digit_or_underscore(s[pos])) ++pos;
  // Plain decimal such as "1_000" ends here; anything left must be base-60 groups, so "1:30"
  // matches and later reads as 90.
  if (pos == s.size()) return true;
  // [1-9][0-9_]*(:[0-5]?[0-9])+
  return match_sexagesimal_groups(s, pos, '\0');
}

// [eE][-+][0-9]+ at pos, through to the end of the text.
bool matches_exponent_to_end(std::string_view s, std::size_t pos) {
  // The exponent is optional, but when present it needs a sign: "1.5e+3" matches, while "1.5e3"
  // does not and stays a string.
  if (pos == s.size()) return true;
  if (s[pos] != 'e' && s[pos] != 'E') return false;
  ++pos;
  if (pos == s.size() || !is_sign(s[pos])) return false;
  ++pos;
  if (pos == s.size()) return false;
  return all_of(s.substr(pos), is_digit);
}

bool matches_float(std::string_view text) {
  // Forms without a sign: \.[0-9][0-9_]*(exp)? and \.(nan|NaN|NAN).
  if (text == ".nan" || text == ".NaN" || text == ".NAN") return true;
  if (text.size() >= 2 && text[0] == '.' && is_digit(text[1])) {
    std::size_t pos = 2;
    while (pos < text.size() && is_digit_or_underscore(text[pos])) ++pos;
    return matches_exponent_to_end(text, pos);
  }
  std::string_view s = text;
  if (!s.empty() && is_sign(s[0])) s.remove_prefix(1);
  if (s == ".inf" || s == ".Inf" || s == ".INF") return true;
  if (s.empty() || !is_digit(s[0])) return false;
  std::size_t pos = 1;
  while (pos < s.size() && is_digit_or_underscore(s[pos])) ++pos;
  // Digits alone are not a float, so "12" falls through to Int; a float needs a '.' or base-60
  // groups that end in one.
  if (pos == s.size()) return false;
  // A trailing dot is enough: "1." and "1.e+2" both match.
  if (s[pos] == '.') {
    // [0-9][0-9_]*\.[0-9_]*(exp)?
    ++pos;
    while (pos < s.size() && is_digit_or_underscore(s[pos])) ++pos;
    return matches_exponent_to_end(s, pos);
  }
  // [0-9][0-9_]*(:[0-5]?[0-9])+\.[0-9_]*
  if (!match_sexagesimal_groups(s, pos, '.')) return false;
  // pos sits on the '.', so the fraction starts at pos + 1; it may be empty, as in "1:30.".
  return all_of(s.substr(pos + 1), is_digit_or_underscore);
}

// Matches [0-9]{min,max} at pos; advances pos.
bool match_digits(std::string_view s, std::size_t& pos, std::size_t min, std::size_t max) {
  // Takes digits greedily up to max, then succeeds if at least min were taken; pos stays past them
  // even on failure, where the callers give up anyway.
  std::size_t start = pos;
  while (pos < s.size() && pos - start < max && is_digit(s[pos])) ++pos;
  return pos - start >= min;
}

bool match_char(std::string_view s, std::size_t& pos, char c) {
  if (pos < s.size() && s[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool matches_timestamp(std::string_view s) {
  // The date alone needs exactly ten characters, so "2001-1-1" is only accepted when a time
  // follows it.
  std::size_t pos = 0;
  // The date alone: [0-9]{4}-[0-9]{2}-[0-9]{2}.
  if (s.size() == 10 && match_digits(s, pos, 4, 4) && match_char(s, pos, '-') &&
      match_digits(s, pos, 2, 2) && match_char(s, pos, '-') && match_digits(s, pos, 2, 2)) {
    return true;
  }
  // Date and time: a digit run is always followed by a non-digit delimiter, so each {1,2} can
  // take as many digits as it finds without any need to backtrack.
  pos = 0;
  if (!(match_digits(s, pos, 4, 4) && match_char(s, pos, '-') && match_digits(s, pos, 1, 2) &&
        match_char(s, pos, '-') && match_digits(s, pos, 1, 2))) {
    return false;
  }
  // Date and time are split by 'T', 't', or one or more spaces or tabs, as in "2001-12-14
  // 21:59:43".
  if (pos < s.size() && (s[pos] == 'T' || s[pos] == 't')) {
    ++pos;
  } else {
    std::size_t start = pos;
    while (pos < s.size() && is_blank(s[pos])) ++pos;
    if (pos == start) return false;
  }
  // The hour may have one digit, while minutes and seconds need two; a fraction after '.' may have
  // any number of digits, even none.
  if (!(match_digits(s, pos, 1, 2) && match_char(s, pos, ':') && match_digits(s, pos, 2, 2) &&
        match_char(s, pos, ':') && match_digits(s, pos, 2, 2))) {
    return false;
  }
  if (match_char(s, pos, '.')) {
    while (pos < s.size() && is_digit(s[pos])) ++pos;
  }
  // Without a zone the text may end right after the time; otherwise blanks may come before "Z" or
  // a signed offset of one or two hour digits with an optional ":MM", so "-5", "+05:30" and " Z"
  // all pass.
  if (pos == s.size()) return true;
  while (pos < s.size() && is_blank(s[pos])) ++pos;
  if (match_char(s, pos, 'Z')) return pos == s.size();
  if (pos == s.size() || !is_sign(s[pos])) return false;
  ++pos;
  if (!match_digits(s, pos, 1, 2)) return false;
  if (match_char(s, pos, ':') && !match_digits(s, pos, 2, 2)) return false;
  return pos == s.size();
}

// ---- Numbers ----

// An integer in `base`: an optional sign and one or more digits; the magnitude must fit in a
// signed 64-bit integer (so the most negative value is refused too).
std::optional<std::int64_t> read_int(std::string_view s, int base) {
  bool negative = false;
  if (!s.empty() && is_sign(s[0])) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  // Each step checks that magnitude*base+digit stays at or below the int64 maximum before
  // computing it, so "9223372036854775807" is read and "9223372036854775808" refused; the most
  // negative value is refused too, since the magnitude never exceeds the positive limit.
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  for (char c : s) {
    // A digit below 0 or at or above the base rejects the whole text, for example '8' in octal or
    // a stray '_'.
    const int digit = hex_digit_value(c);
    if (digit < 0 || digit >= base) return std::nullopt;
    if (magnitude > (kMax - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base)) {
      return std::nullopt;
    }
    magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
  }
  auto value = static_cast<std::int64_t>(magnitude);
  return negative ? -value : value;
}

std::optional<std::int64_t> read_int_body(std::string_view r) {
  // The sign is already gone. A leading "0" chooses octal, so "012" reads as 10; "0b" and "0x" are
  // checked first so that their '0' is not taken as octal.
  if (r == "0") return 0;
  if (r.substr(0, 2) == "0b") return read_int(r.substr(2), 2);
  if (r.substr(0, 2) == "0x") return read_int(r.substr(2), 16);
  if (r.substr(0, 1) == "0") return read_int(r, 8);
  // Base-60: each piece is read in decimal, and the running value is multiplied by 60 before the
  // piece is added, so "1:2:3" gives (1*60+2)*60+3 = 3723; overflow at either step refuses the
  // whole text.
  if (r.find(':') != std::string_view::npos) {
    std::int64_t value = 0;
    std::size_t start = 0;
    while (true) {
      std::size_t colon = r.find(':', start);
      std::string_view piece =
          r.substr(start, colon == std::string_view::npos ? colon : colon - start);
      std::optional<std::int64_t> digit = read_int(piece, 10);
      if (!digit) return std::nullopt;
      if (__builtin_mul_overflow(value, std::int64_t{60}, &value)) return std::nullopt;
      if (__builtin_add_overflow(value, *digit, &value)) return std::nullopt;
      if (colon == std::string_view::npos) break;
      start = colon + 1;
    }
    return value;
  }
  return read_int(r, 10);
}

Result<PyValue, std::string> construct_int(std::string_view text) {
  // Tagged ints arrive here without having matched the pattern, so any text read_int_body cannot
  // read becomes the failure message instead of a value.
  std::string cleaned = without_underscores(text);
  std::string_view r = cleaned;
  std::int64_t sign = 1;
  if (!r.empty() && is_sign(r[0])) {
    if (r[0] == '-') sign = -1;
    r.remove_prefix(1);
  }
  std::optional<std::int64_t> number = read_int_body(r);
  if (!number) return fail(std::string(kIntegerError) + std::string(text));
  // The magnitude was checked against the 64-bit maximum, so the product cannot overflow.
  return PyValue::integer(*number * sign);
}

PyValue construct_float(std::string_view text) {
  // Lower-casing lets ".INF" and ".NaN" compare as ".inf" and ".nan", and also lowers an exponent
  // 'E' before read_float_literal sees it.
  std::string cleaned = ascii_lower(without_underscores(text));
  std::string_view r = cleaned;
  double sign = 1.0;
  if (!r.empty() && is_sign(r[0])) {
    if (r[0] == '-') sign = -1.0;
    r.remove_prefix(1);
  }
  double magnitude;
  if (r == ".inf") {
    magnitude = std::numeric_limits<double>::infinity();
  } else if (r == ".nan") {
    magnitude = std::numeric_limits<double>::quiet_NaN();
  } else if (r.find(':') != std::string_view::npos) {
    magnitude = 0.0;
    std::size_t start = 0;
    while (true) {
      std::size_t colon = r.find(':', start);
      std::string_view piece =
          r.substr(start, colon == std::string_view::npos ? colon : colon - start);
      magnitude = magnitude * 60.0 + read_float_literal(piece).value_or(0.0);
      if (colon == std::string_view::npos) break;
      start = colon + 1;
    }
  } else {
    magnitude = read_float_literal(r).value_or(0.0);
  }
  // The sign is applied last, so "-.inf" becomes negative infinity.
  return PyValue::floating(sign * magnitude);
}

PyValue construct_bool(std::string_view text) {
  std::string lower = ascii_lower(text);
  // Any text other than the three true words gives False, which matters for "!!bool" tags, whose
  // text was never matched.
  return PyValue::boolean(lower == "yes" || lower == "true" || lower == "on");
}

Result<PyValue, std::string> construct_tagged(std::string_view text, const YamlTag& tag) {
  // Both spellings of the standard handle are accepted; the error for an unknown suffix always
  // names the full prefix, even when "!!" was written.
  if (tag.handle == kShortStandardHandle || tag.handle == kYamlStandardTagPrefix) {
    std::string_view suffix = tag.suffix;
    if (suffix == "str") return PyValue::str(std::string(text));
    if (suffix == "int") return construct_int(text);
    if (suffix == "float") return construct_float(text);
    if (suffix == "bool") return construct_bool(text);
    if (suffix == "null") return PyValue::none();
    // Timestamp text is handed to the date value as written, both here and in implicit resolution.
    if (suffix == "timestamp") return PyValue::date(std::string(text));
    return fail("could not determine a constructor for the tag '" +
                std::string(kYamlStandardTagPrefix) + std::string(suffix) + "'");
  }
  // Any other handle, such as "!", is refused, and the message joins the handle and suffix as
  // given.
  return fail("could not determine a constructor for the tag '" + std::string(tag.handle) +
              std::string(tag.suffix) + "'");
}

// The kinds a plain scalar may be tried as; each one has a matcher in passes and a constructor in
// construct_kind.
enum class Kind { Bool, Float, Int, Null, Timestamp, Merge, Value };

Result<PyValue, std::string> construct_kind(Kind kind, std::string_view text) {
  switch (kind) {
    case Kind::Bool:
      return construct_bool(text);
    case Kind::Float:
      return construct_float(text);
    case Kind::Int:
      return construct_int(text);
    case Kind::Null:
      return PyValue::none();
    case Kind::Timestamp:
      return PyValue::date(std::string(text));
    case Kind::Merge:
    case Kind::Value:
      // "<<" is merged when it is placed as a key; "=" has no meaning of its own here.
      return PyValue::str(std::string(text));
  }
  // Reached only for a value outside the enumerators; it keeps every path returning.
  return PyValue::str(std::string(text));
}

bool passes(Kind kind, std::string_view text) {
  switch (kind) {
    case Kind::Bool:
      return matches_bool(text);
    case Kind::Float:
      return matches_float(text);
    case Kind::Int:
      return matches_int(text);
    case Kind::Null:
      return matches_null(text);
    case Kind::Timestamp:
      return matches_timestamp(text);
    case Kind::Merge:
      return text == "<<";
    case Kind::Value:
      return text == "=";
  }
  return false;
}

Result<PyValue, std::string> resolve_plain(std::string_view text) {
  // Each list names the kinds tried for one first character, in order; the first whose pattern
  // matches the whole text wins, and if none matches the text stays a string.
  static constexpr Kind kNull[] = {Kind::Null};
  static constexpr Kind kBool[] = {Kind::Bool};
  static constexpr Kind kBoolNull[] = {Kind::Bool, Kind::Null};
  static constexpr Kind kFloatInt[] = {Kind::Float, Kind::Int};
  static constexpr Kind kNumberTime[] = {Kind::Float, Kind::Int, Kind::Timestamp};
  static constexpr Kind kFloat[] = {Kind::Float};
  static constexpr Kind kMerge[] = {Kind::Merge};
  static constexpr Kind kValue[] = {Kind::Value};

  std::span<const Kind> kinds;
  if (text.empty()) {
    kinds = kNull;
  } else {
    switch (text[0]) {
      case '~':
        kinds = kNull;
        break;
      case 'y':
      case 'Y':
      case 't':
      case 'T':
      case 'f':
      case 'F':
      case 'o':
      case 'O':
        kinds = kBool;
        break;
      case 'n':
      case 'N':
        // 'n' and 'N' begin both "no" and "null", so both kinds are tried; "nan" without a leading
        // dot matches neither and stays a string.
        kinds = kBoolNull;
        break;
      case '+':
      case '-':
        // A sign only leads numbers, so "-5" becomes an int and "-.inf" a float; timestamps are
        // not tried here.
        kinds = kFloatInt;
        break;
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        // Float is tried before Int and Timestamp: "1" fails Float (no dot) and becomes an int,
        // "2001-12-14" fails both number kinds and becomes a date, and "1.5" is a float.
        kinds = kNumberTime;
        break;
      case '.':
        kinds = kFloat;
        break;
      case '<':
        kinds = kMerge;
        break;
      case '=':
        kinds = kValue;
        break;
      // Any other first character leaves kinds empty, so the text becomes a string without any
      // matching.
      default:
        break;
    }
  }
  for (Kind kind : kinds) {
    if (passes(kind, text)) return construct_kind(kind, text);
  }
  return PyValue::str(std::string(text));
}

}  // namespace

Result<PyValue, std::string> construct_scalar(std::string_view text, YamlScalarStyle style,
                                              const std::optional<YamlTag>& tag) {
  // An explicit tag decides alone, whatever the style, so '!!int "12"' gives 12.
  if (tag) return construct_tagged(text, *tag);
  // Quoted and block scalars are never resolved: '"123"' stays a string, and '' gives an empty
  // string rather than None.
  if (style != YamlScalarStyle::Plain) return PyValue::str(std::string(text));
  return resolve_plain(text);
}

}  // namespace velqor
