// Python-compatible numbers: the float reader and %g writer, and Unicode decimal digits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velqor {

// The value of an ASCII hexadecimal digit (0-9, a-f, A-F), or -1 for any other byte.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
constexpr bool is_hex_digit(char c) { return hex_digit_value(c) >= 0; }

// Which digits beyond ASCII a number text may be written in.
enum class NumberDigits {
  ascii,       // none: any character above U+007F refuses the text
  full_width,  // U+FF10..U+FF19, as the document attributes that Word users type by hand
  any_script,  // every Unicode decimal digit (general category Nd), as Python's float() reads
};

// The text with its digits in ASCII and each "_" between two ASCII digits dropped (steps 2 and 3
// of Python's float()). None for any other "_" or any other character above U+007F. The text is
// not stripped.
std::optional<std::string> ascii_number_text(std::string_view text, NumberDigits digits);
// A decimal float literal, read whole and unchanged: an optional sign, then inf, infinity or nan
// in any case, or digits with an optional point and fraction (or a point and at least one digit)
// and an optional exponent. Correctly rounded; overflow gives ±inf, underflow ±0. None when the
// whole text does not read; nothing is stripped, mapped or dropped.
std::optional<double> read_float_literal(std::string_view text);
// Python's float(text): stripped with py_strip, then ascii_number_text, then read_float_literal.
// `digits` narrows the digits that read beyond ASCII.
std::optional<double> py_float(std::string_view text,
                               NumberDigits digits = NumberDigits::any_script);
// Python's "%g" % value (six significant digits): 0.3, 1e-05, 1.23457e+08, -0, nan, inf.
std::string py_format_g(double value);
// Removes trailing "0"s and then trailing "."s when the text holds a "."; 1.50000 → 1.5.
std::string strip_trailing_zeros(std::string_view text);
// Whether the code point is a Unicode decimal digit (general category Nd).
bool is_decimal_digit(char32_t cp);
// The value 0-9 of a decimal digit of any script; none for other code points.
std::optional<int> decimal_digit_value(char32_t cp);

}  // namespace velqor
