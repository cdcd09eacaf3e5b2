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

// Python's float(text): stripped with py_strip, Unicode decimal digits read as ASCII digits,
// "_" only between two ASCII digits, sign, digits, point, exponent, inf/infinity/nan in any case.
// Correctly rounded; overflow gives ±inf, underflow ±0. None when the whole text does not read.
std::optional<double> py_float(std::string_view text);
// Python's "%g" % value (six significant digits): 0.3, 1e-05, 1.23457e+08, -0, nan, inf.
std::string py_format_g(double value);
// Removes trailing "0"s and then trailing "."s when the text holds a "."; 1.50000 → 1.5.
std::string strip_trailing_zeros(std::string_view text);
// Whether the code point is a Unicode decimal digit (general category Nd).
bool is_decimal_digit(char32_t cp);
// The value 0-9 of a decimal digit of any script; none for other code points.
std::optional<int> decimal_digit_value(char32_t cp);

}  // namespace velqor
