/*
 * Turns a single rule value into a bool, integer, number, length in twips, font size in points or
 * choice text, and returns either the value or a ScalarFailure carrying an error kind and a
 * message. Each public validator switches on the value's kind. Integer and number texts first go
 * through normalize_number_text; length and font-size texts go to the unit and size-name readers.
 * No validator records anything: the caller pushes the field's location and records the failure
 * there.
 */
#include "ruleset/pydantic/scalars.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "ruleset/records/units.h"
#include "text/numbers.h"
#include "text/pystr.h"
#include "text/text_case.h"

namespace velqor {
namespace {

// 2^63: the first magnitude a float may not have to become a signed 64-bit integer.
constexpr double kInt64Bound = 9223372036854775808.0;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Copies the message into the failure, so the failure owns its own text apart from the constant it
// came from.
ScalarFailure failure(ValidationErrorKind kind, std::string_view msg) {
  return ScalarFailure{kind, std::string(msg)};
}

// Reads an integer text. After normalization, a fractional part is allowed only when all its
// digits are zero, and the remaining sign and digits go to from_chars. Example: "12.000" splits at
// the point into "12" and "000"; the zeros pass and 12 comes back. "12.5" fails as BadIntText.
ScalarResult<std::int64_t> int_from_text(std::string_view text) {
  const ScalarFailure bad = failure(ValidationErrorKind::BadIntText, MSG_NOT_INT);
  std::optional<std::string> normalized = normalize_number_text(text);
  if (!normalized) return unexpected(bad);
  std::string_view whole = *normalized;
  std::string_view integer = whole;
  const std::size_t point = whole.find('.');
  if (point != std::string_view::npos) {
    integer = whole.substr(0, point);
    for (char c : whole.substr(point + 1)) {
      if (c != '0') return unexpected(bad);
    }
  }
  std::string_view digits = integer;
  // This emptiness check runs before the use of integer.front() below, so "+", "-" and ".0" fail
  // here and never reach it.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return unexpected(bad);
  for (char c : digits) {
    if (!is_ascii_digit(c)) return unexpected(bad);
  }
  // from_chars takes a minus sign but no plus sign.
  std::string_view signed_digits = integer.front() == '+' ? digits : integer;
  std::int64_t out = 0;
  const auto [end, ec] =
      std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), out);
  // Digits past the int64 range, such as "9223372036854775808", get their own kind but share the
  // message used for any bad integer.
  if (ec == std::errc::result_out_of_range) {
    return unexpected(failure(ValidationErrorKind::IntOutOfRange, MSG_NOT_INT));
  }
  if (ec != std::errc() || end != signed_digits.data() + signed_digits.size()) {
    return unexpected(bad);
  }
  return out;
}

// Number texts share the normalization with integer texts and then go to read_float_literal; a
// failure in either step is BadNumberText.
ScalarResult<double> float_from_text(std::string_view text) {
  const ScalarFailure bad = failure(ValidationErrorKind::BadNumberText, MSG_NOT_NUMBER);
  std::optional<std::string> normalized = normalize_number_text(text);
  if (!normalized) return unexpected(bad);
  std::optional<double> value = read_float_literal(*normalized);
  if (!value) return unexpected(bad);
  return *value;
}

double centimetres_to_twips(double cm) { return cm / 2.54 * 72 * 20; }

}  // namespace

// Used when a value has an acceptable kind but lies outside the accepted set. NotBool is kept for
// values of no acceptable kind.
ScalarFailure bool_parsing_error() {
  return failure(ValidationErrorKind::BadBoolValue, MSG_NOT_BOOL);
}

ScalarResult<bool> validate_bool(const PyValue& value) {
  const ScalarFailure not_bool = failure(ValidationErrorKind::NotBool, MSG_NOT_BOOL);
  switch (value.kind()) {
    case PyValue::Kind::Bool:
      return value.as_bool();
    // Only 0 and 1 pass; another integer such as 2 fails as BadBoolValue rather than NotBool.
    case PyValue::Kind::Int:
      if (value.as_int() == 0) return false;
      if (value.as_int() == 1) return true;
      return unexpected(bool_parsing_error());
    case PyValue::Kind::Float: {
      const double f = value.as_float();
      // A NaN, an infinity or a fraction such as 0.5 is NotBool. An integral float other than 0 or
      // 1, such as 2.0, is BadBoolValue.
      if (!std::isfinite(f) || f != std::trunc(f)) return unexpected(not_bool);
      if (f == 0.0) return false;
      if (f == 1.0) return true;
      return unexpected(bool_parsing_error());
    }
    case PyValue::Kind::Str: {
      // Matching ignores case, so "Yes" and "OFF" lower to listed words, while "" or "maybe" fail
      // as BadBoolValue.
      const std::string word = py_lower(value.as_str());
      for (std::string_view no : {"0", "f", "n", "no", "off", "false"}) {
        if (word == no) return false;
      }
      for (std::string_view yes : {"1", "t", "y", "yes", "on", "true"}) {
        if (word == yes) return true;
      }
      return unexpected(bool_parsing_error());
    }
    default:
      return unexpected(not_bool);
  }
}

ScalarResult<std::int64_t> validate_int(const PyValue& value) {
  switch (value.kind()) {
    case PyValue::Kind::Bool:
      // true becomes 1 and false 0.
      return static_cast<std::int64_t>(value.as_bool() ? 1 : 0);
    case PyValue::Kind::Int:
      return value.as_int();
    case PyValue::Kind::Float: {
      const double f = value.as_float();
      if (!std::isfinite(f))
        return unexpected(failure(ValidationErrorKind::NotFinite, MSG_NOT_FINITE));
      if (f != std::trunc(f)) {
        return unexpected(failure(ValidationErrorKind::IntWithFraction, MSG_INT_WITH_FRACTION));
      }
      // This check keeps the cast below inside the int64 range, where a float-to-integer
      // conversion is defined; 1e19 is refused here.
      if (std::fabs(f) >= kInt64Bound) {
        return unexpected(failure(ValidationErrorKind::IntOutOfRange, MSG_NOT_INT));
      }
      return static_cast<std::int64_t>(f);
    }
    case PyValue::Kind::Str:
      return int_from_text(value.as_str());
    default:
      return unexpected(failure(ValidationErrorKind::NotInt, MSG_NOT_INT));
  }
}

ScalarResult<double> validate_float(const PyValue& value) {
  switch (value.kind()) {
    case PyValue::Kind::Bool:
      return value.as_bool() ? 1.0 : 0.0;
    case PyValue::Kind::Int:
      return static_cast<double>(value.as_int());
    // There is no finiteness check, so NaN and infinities come back as numbers.
    case PyValue::Kind::Float:
      return value.as_float();
    case PyValue::Kind::Str:
      return float_from_text(value.as_str());
    default:
      return unexpected(failure(ValidationErrorKind::NotNumber, MSG_NOT_NUMBER));
  }
}

std::optional<std::string> normalize_number_text(std::string_view text) {
  return ascii_number_text(trim_white_space(text), NumberDigits::ascii);
}

std::string choice_message(std::span<const std::string_view> allowed) {
  // With allowed {"a", "b"}, the message reads "应为 a / b 之一".
  std::string msg = "应为 ";
  for (std::size_t i = 0; i < allowed.size(); ++i) {
    if (i > 0) msg += " / ";
    msg += allowed[i];
  }
  msg += " 之一";
  return msg;
}

ScalarResult<std::string> validate_choice(const PyValue& value,
                                          std::span<const std::string_view> allowed) {
  // Only texts can match: the integer 1 never equals the choice "1". A non-text gets the same
  // NotAChoice message as a text that matches nothing.
  if (value.is_str()) {
    for (std::string_view choice : allowed) {
      // The result is copied from the allowed entry, which equals the input byte for byte.
      if (value.as_str() == choice) return std::string(choice);
    }
  }
  return unexpected(ScalarFailure{ValidationErrorKind::NotAChoice, choice_message(allowed)});
}

ScalarResult<double> validate_length(const PyValue& value) {
  switch (value.kind()) {
    case PyValue::Kind::Bool:
      // true stands for one centimetre (about 566.93 twips) and false for zero.
      return value.as_bool() ? centimetres_to_twips(1.0) : 0.0;
    case PyValue::Kind::Int:
      // An integer is centimetres, so 2 becomes about 1133.86 twips.
      return centimetres_to_twips(static_cast<double>(value.as_int()));
    case PyValue::Kind::Float:
      return centimetres_to_twips(value.as_float());
    case PyValue::Kind::Str:
      // A text that length_to_twips cannot read falls through to the error below, as do null,
      // lists and mappings.
      if (std::optional<double> twips = length_to_twips(value.as_str())) return *twips;
      break;
    default:
      break;
  }
  // The message quotes the value through value_repr, so the user sees what was written.
  return unexpected(ScalarFailure{
      ValidationErrorKind::BadValue,
      "无法解析的长度：" + value_repr(value) + "（可写 2.54cm / 25.4mm / 1in / 72pt）"});
}

ScalarResult<double> validate_font_size(const PyValue& value) {
  switch (value.kind()) {
    // Unlike lengths, numbers are already points and pass unconverted; true gives 1 point.
    case PyValue::Kind::Bool:
      return value.as_bool() ? 1.0 : 0.0;
    case PyValue::Kind::Int:
      return static_cast<double>(value.as_int());
    case PyValue::Kind::Float:
      return value.as_float();
    case PyValue::Kind::Str:
      // A text that parse_font_size rejects falls through to the error below, together with every
      // non-scalar kind.
      if (std::optional<double> points = parse_font_size(value.as_str())) return *points;
      break;
    default:
      break;
  }
  return unexpected(
      ScalarFailure{ValidationErrorKind::BadValue,
                    "无法解析的字号：" + value_repr(value) + "（可写 小四 / 12 / 12pt）"});
}

}  // namespace velqor
