// Python-style float reading and %g writing, and Unicode decimal digits.
#include "text/numbers.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>

#include "text/pattern.h"
#include "text/pystr.h"

namespace velqor {

// ---- Decimal digits ----

bool is_decimal_digit(char32_t cp) {
  // ASCII is answered without ICU; code points above U+10FFFF are refused before the cast to
  // UChar32 reaches u_charType.
  if (cp < 0x80) return cp >= '0' && cp <= '9';
  if (cp > 0x10FFFF) return false;
  return u_charType(static_cast<UChar32>(cp)) == U_DECIMAL_DIGIT_NUMBER;
}

std::optional<int> decimal_digit_value(char32_t cp) {
  if (cp < 0x80) {
    if (cp >= '0' && cp <= '9') return static_cast<int>(cp - '0');
    return std::nullopt;
  }
  if (!is_decimal_digit(cp)) return std::nullopt;
  // Unicode assigns decimal digits in contiguous runs that start with zero, so the number of
  // digits directly below this one gives its value, for every script.
  int below = 0;
  // Counts the run of digits directly below cp. For U+FF19 the nine code points U+FF10..U+FF18 are
  // digits, so below is 9 and the value is 9. The modulo keeps 0-9 when two runs of ten sit back
  // to back.
  for (char32_t c = cp - 1; c > 0 && is_decimal_digit(c); --c) ++below;
  return below % 10;
}

// ---- py_float ----

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

// Clamped addition so that absurd exponents cannot overflow the magnitude estimate.
long long saturating_add(long long a, long long b) {
  long long r = 0;
  // Overflow needs both operands of the same sign, so the sign of b alone tells which end to clamp
  // to.
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? LLONG_MAX : LLONG_MIN;
  return r;
}

// Parses an unsigned decimal literal (digits, point, exponent; already checked against the
// grammar). Out-of-range magnitudes become inf or 0, as Python's float() does.
double parse_unsigned_decimal(std::string_view s) {
  double value = 0;
  const auto [ptr, ec] =
      std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  (void)ptr;
  // Any other error cannot occur, because the caller has already checked the grammar. On
  // out-of-range, `value` is not written, so the magnitude is estimated from the text instead.
  if (ec != std::errc::result_out_of_range) return value;
  // Decide overflow or underflow from the decimal exponent of the first non-zero digit.
  long long lead_exp = 0;  // position of the first non-zero digit relative to the point
  bool seen_nonzero = false, after_point = false;
  long long int_digits = 0, frac_zeros = 0;
  std::size_t i = 0;
  // Finds where the first non-zero digit stands relative to the point. With "123.4", int_digits is
  // 3 and lead_exp is 3. With "0.00012", frac_zeros is 3 and lead_exp is -3. Leading integer zeros
  // are skipped.
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
    if (s[i] == '.') {
      after_point = true;
      continue;
    }
    if (!after_point) {
      if (seen_nonzero || s[i] != '0') {
        seen_nonzero = true;
        ++int_digits;
      }
    } else if (!seen_nonzero) {
      if (s[i] == '0') {
        ++frac_zeros;
      } else {
        seen_nonzero = true;
      }
    }
  }
  // With no non-zero digit, the value is zero whatever the exponent.
  if (!seen_nonzero) return 0.0;
  lead_exp = int_digits > 0 ? int_digits : -frac_zeros;
  long long exp = 0;
  if (i < s.size()) {
    ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    for (; i < s.size(); ++i) {
      // Growth stops past 10^12, so an exponent of any length cannot overflow long long. That
      // bound is far beyond the reach of any double, so the outcome stays the same.
      exp = exp > 1'000'000'000'000LL ? exp : exp * 10 + (s[i] - '0');
    }
    if (neg) exp = -exp;
  }
  // "1e400" gives 1 + 400 > 0, which is inf. "1e-400" gives 1 - 400, which is 0. The caller
  // applies the sign.
  return saturating_add(lead_exp, exp) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// Whether s is digits with an optional point and fraction (or a point and at least one digit),
// then an optional exponent, and nothing else.
bool is_decimal_literal(std::string_view s) {
  std::size_t i = 0;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < s.size() && is_ascii_digit(s[i])) ++i, ++int_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_ascii_digit(s[i])) ++i, ++frac_digits;
  }
  // Refuses "." and an empty text. "1." and ".5" pass. A sign is never accepted here;
  // read_float_literal removes it first.
  if (int_digits == 0 && frac_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && is_ascii_digit(s[i])) ++i, ++exp_digits;
    // "1e" and "1e+" are refused; "e5" already failed at the digit check.
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

}  // namespace

std::optional<std::string> ascii_number_text(std::string_view text, NumberDigits digits) {
  std::string ascii;
  ascii.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      // ASCII bytes are copied as they are, even non-digits; read_float_literal refuses them
      // later.
      ascii.push_back(text[pos++]);
      continue;
    }
    if (digits == NumberDigits::ascii) return std::nullopt;
    // utf8_next moves pos past the whole sequence.
    const char32_t cp = utf8_next(text, pos);
    std::optional<int> value;
    if (digits == NumberDigits::any_script) {
      value = decimal_digit_value(cp);
    } else if (cp >= 0xFF10 && cp <= 0xFF19) {
      value = static_cast<int>(cp - 0xFF10);
    }
    if (!value) return std::nullopt;
    ascii.push_back(static_cast<char>('0' + *value));
  }
  // Digits are already ASCII here, so "_" between two full-width digits counts too. "1_000" gives
  // "1000"; "_1", "1_", "1__0" and "1_.5" are refused.
  if (ascii.find('_') == std::string::npos) return ascii;
  std::string kept;
  kept.reserve(ascii.size());
  for (std::size_t i = 0; i < ascii.size(); ++i) {
    if (ascii[i] != '_') {
      kept.push_back(ascii[i]);
    } else if (i == 0 || i + 1 == ascii.size() || !is_ascii_digit(ascii[i - 1]) ||
               !is_ascii_digit(ascii[i + 1])) {
      return std::nullopt;
    }
  }
  return kept;
}

std::optional<double> read_float_literal(std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  // Only one sign is taken. For "+-1" the rest is "-1", which no branch reads.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  double magnitude = 0;
  // iequals_ascii lowercases only its first argument, so the literals it is compared with must be
  // lowercase.
  if (iequals_ascii(s, "inf") || iequals_ascii(s, "infinity")) {
    magnitude = std::numeric_limits<double>::infinity();
  } else if (iequals_ascii(s, "nan")) {
    magnitude = std::numeric_limits<double>::quiet_NaN();
  } else if (is_decimal_literal(s)) {
    magnitude = parse_unsigned_decimal(s);
  } else {
    return std::nullopt;
  }
  // Negation comes after parsing, so "-1e400" gives -inf and "-1e-400" gives -0.
  return negative ? -magnitude : magnitude;
}

std::optional<double> py_float(std::string_view text, NumberDigits digits) {
  const std::string_view stripped = py_strip(text);
  // Most texts are plain ASCII numbers already: read them where they stand.
  if (std::all_of(stripped.begin(), stripped.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '_'; })) {
    return read_float_literal(stripped);
  }
  const std::optional<std::string> ascii = ascii_number_text(stripped, digits);
  if (!ascii) return std::nullopt;
  return read_float_literal(*ascii);
}

// ---- py_format_g ----

std::string strip_trailing_zeros(std::string_view text) {
  std::string out(text);
  // Without a ".", zeros are significant: "100" stays "100", while "1.000" becomes "1".
  if (out.find('.') == std::string::npos) return out;
  while (!out.empty() && out.back() == '0') out.pop_back();
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

std::string py_format_g(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Zero is answered here, keeping its sign as %g does.
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  constexpr int kPrecision = 6;  // %g's default number of significant digits
  char buf[400];
  // Rounds to six significant digits first; the exponent is read from this rounded text. So
  // 999999.5 gives "1.00000e+06", exponent 6, and is written in scientific form as %g writes it.
  auto sci =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, kPrecision - 1);
  const std::string_view sci_text(buf, static_cast<std::size_t>(sci.ptr - buf));
  const std::size_t e_pos = sci_text.find('e');
  int exponent = 0;
  {
    std::string_view exp_text = sci_text.substr(e_pos + 1);
    // from_chars does not accept a leading "+".
    if (!exp_text.empty() && exp_text[0] == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  }
  // Follows %g's rule: 0.00001 has exponent -5, so it is written "1e-05". The exponent is padded
  // to at least two digits.
  if (exponent < -4 || exponent >= kPrecision) {
    std::string out = strip_trailing_zeros(sci_text.substr(0, e_pos));
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out.push_back('0');
    char digits[8];
    auto r = std::to_chars(digits, digits + sizeof digits, magnitude);
    out.append(digits, r.ptr);
    return out;
  }
  // Keeps 5 - exponent decimals, which is six significant digits. 0.3 gives "0.300000", then
  // "0.3"; 123.456 keeps three decimals.
  auto fixed = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                             kPrecision - 1 - exponent);
  return strip_trailing_zeros(std::string_view(buf, static_cast<std::size_t>(fixed.ptr - buf)));
}

}  // namespace velqor
