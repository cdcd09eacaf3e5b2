// Numbers read and written as Python does: edge cases whose exact text or value other modules
// rely on.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "text/numbers.h"

namespace velqor {
namespace {

// Six significant digits, then trailing zeros dropped. 999999.5 rounds to 1000000, whose exponent
// 6 reaches the precision, so it is written as 1e+06. 123456.5 is exact and ties to even, giving
// 123456. 0.0001 (exponent -4) stays fixed, while 1e-5 (exponent -5) switches to the exponent form
// with at least two exponent digits. A NaN prints without its sign.
TEST(PyFormatG, EdgeValues) {
  const std::pair<double, std::string_view> cases[] = {
      {0.1 + 0.2, "0.3"},
      {1e-5, "1e-05"},
      {123456789.0, "1.23457e+08"},
      {999999.5, "1e+06"},
      {-0.0, "-0"},
      {5.0, "5"},
      {999999.7, "1e+06"},
      {0.0001, "0.0001"},
      {100000.0, "100000"},
      {123456.5, "123456"},
      {2.675, "2.675"},
      {1e100, "1e+100"},
      {4.94066e-324, "4.94066e-324"},
      {-2.5e-7, "-2.5e-07"},
      {-std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {0.00001234, "1.234e-05"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(py_format_g(value), text) << value;
}

// Surrounding white space is stripped, an underscore may stand between digits, and full-width
// digits are read; a full-width point is not. A too-small value underflows to zero and a too-large
// one to infinity; neither is rejected.
TEST(PyFloat, EdgeTexts) {
  EXPECT_EQ(py_float(" 12 "), 12.0);
  EXPECT_EQ(py_float("1_000.5"), 1000.5);
  EXPECT_EQ(py_float("\uFF11\uFF12.\uFF15"), 12.5);
  EXPECT_FALSE(py_float("\uFF11\uFF12\uFF0E\uFF15"));
  EXPECT_EQ(py_float("-Infinity"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(py_float("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(py_float("-1e-400"), 0.0);
  // EXPECT_EQ finds -0.0 equal to 0.0, so the sign of the underflow is checked on its own.
  EXPECT_TRUE(std::signbit(*py_float("-1e-400")));
  EXPECT_EQ(py_float("5e-324"), 5e-324);
  EXPECT_EQ(py_float("5."), 5.0);
  EXPECT_EQ(py_float(".5"), 0.5);
  EXPECT_EQ(py_float("\U0001D7D9"), 1.0);
  // Partial words, separators other than single underscores between digits, hex prefixes and bare
  // exponents are all rejected.
  for (std::string_view bad : {"", ".", "e5", "1e", "1.5e+", "0x10", "1,5", "1 000", "--1", "_1",
                               "1_", "1__0", "1_.5", "1_e5", "infinit", "nana"}) {
    EXPECT_FALSE(py_float(bad)) << bad;
  }
}

TEST(PyFloatTest, PythonGrammar) {
  EXPECT_EQ(py_float(" 12 "), 12.0);
  EXPECT_EQ(py_float("1_000.5"), 1000.5);
  EXPECT_EQ(py_float("\uff11\uff12.\uff15"), 12.5);
  EXPECT_EQ(py_float("\uff11\uff12\uff0e\uff15"), std::nullopt);  // full-width point
  EXPECT_EQ(py_float("-Infinity"), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(*py_float("NaN")));
  EXPECT_EQ(py_float("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(py_float("\u0663"), 3.0);
  EXPECT_EQ(py_float("\U0001d7d9"), 1.0);
  // The control characters 0x1C to 0x1F count as white space for stripping, as str.isspace says.
  EXPECT_EQ(py_float("\x1c"
                     "2"
                     "\x1f"),
            2.0);  // stripped with the str.isspace() set
  // A zero width space is not stripped, and a non-digit letter or a full-width plus sign makes the
  // whole text fail.
  for (const char* bad : {"", ".", "e5", "1e", "1.5e+", "0x10", "1,5", "1 000", "--1", "_1", "1_",
                          "1__0", "1_.5", "1_e5", "1\u200b", "12\u00e9", "\uff0b1"}) {
    EXPECT_EQ(py_float(bad), std::nullopt) << bad;
  }
  const auto neg_zero = py_float("-1e-999");
  ASSERT_TRUE(neg_zero.has_value());
  EXPECT_EQ(*neg_zero, 0.0);
  EXPECT_TRUE(std::signbit(*neg_zero));
}

// The digits allowed by the option are rewritten to ASCII and underscores are dropped; nothing is
// stripped. For example, full-width 1, 2, underscore, 3 becomes "123". An underscore must stand
// between two digits, and any disallowed character, such as 七 or an invalid byte, rejects the
// text.
TEST(AsciiNumberText, DigitsAndUnderscoresByOption) {
  struct Case {
    std::string_view text;
    NumberDigits digits;
    std::optional<std::string> ascii;
  };
  const Case cases[] = {
      {"1_000.5", NumberDigits::ascii, "1000.5"},
      {" 1e3 ", NumberDigits::ascii, " 1e3 "},  // not stripped
      {"\uff11", NumberDigits::ascii, std::nullopt},
      {"\uff11\uff12_\uff13", NumberDigits::full_width, "123"},
      {"\u0661\u0662", NumberDigits::full_width, std::nullopt},
      {"\uff11\uff0e5", NumberDigits::full_width, std::nullopt},  // full-width point
      {"\u0661\u0662", NumberDigits::any_script, "12"},
      {"\u0661_\uff12", NumberDigits::any_script, "12"},  // neighbours are read as digits first
      {"\u4e03", NumberDigits::any_script, std::nullopt},
      {"a\xFF", NumberDigits::any_script, std::nullopt},
      {"_1", NumberDigits::ascii, std::nullopt},
      {"1_", NumberDigits::any_script, std::nullopt},
      {"1__0", NumberDigits::full_width, std::nullopt},
      {"1_.5", NumberDigits::ascii, std::nullopt},
      {"x_1", NumberDigits::ascii, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ascii_number_text(c.text, c.digits), c.ascii) << c.text;
}

// No stripping, no underscores and no digits other than ASCII. A sign, a bare leading point and
// inf or nan in any case are accepted, but a point before inf is not.
TEST(ReadFloatLiteral, ReadsTheTextAsItStands) {
  EXPECT_EQ(read_float_literal("+1.5e1"), 15.0);
  EXPECT_EQ(read_float_literal(".5"), 0.5);
  EXPECT_EQ(read_float_literal("-INF"), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(*read_float_literal("nan")));
  EXPECT_EQ(read_float_literal("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::signbit(*read_float_literal("-1e-400")));
  for (std::string_view bad : {" 1", "1 ", "1_0", "\uff11", "", "+", ".", "1e", "--1", ".inf"}) {
    EXPECT_EQ(read_float_literal(bad), std::nullopt) << bad;
  }
}

// With the full-width option, only ASCII and full-width digits count; other decimal digits such as
// Arabic-Indic or mathematical ones reject the text.
TEST(PyFloat, FullWidthDigitsOnly) {
  EXPECT_EQ(py_float(" \uff12\uff14.5 ", NumberDigits::full_width), 24.5);
  EXPECT_EQ(py_float("\uff11_\uff10", NumberDigits::full_width), 10.0);
  EXPECT_EQ(py_float("\u0663", NumberDigits::full_width), std::nullopt);
  EXPECT_EQ(py_float("\U0001d7d9", NumberDigits::full_width), std::nullopt);
}

TEST(PyFormatGTest, PercentG) {
  EXPECT_EQ(py_format_g(0.1 + 0.2), "0.3");
  EXPECT_EQ(py_format_g(1e-5), "1e-05");
  EXPECT_EQ(py_format_g(123456789.0), "1.23457e+08");
  EXPECT_EQ(py_format_g(999999.5), "1e+06");
  EXPECT_EQ(py_format_g(-0.0), "-0");
  EXPECT_EQ(py_format_g(5.0), "5");
  EXPECT_EQ(py_format_g(-std::numeric_limits<double>::quiet_NaN()), "nan");
  EXPECT_EQ(py_format_g(-std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(py_format_g(4.9406564584124654e-324), "4.94066e-324");
  // Zeros after a decimal point are removed, and the point goes too when nothing follows it; text
  // without a point is left whole.
  EXPECT_EQ(strip_trailing_zeros("1.50000"), "1.5");
  EXPECT_EQ(strip_trailing_zeros("-1.00000"), "-1");
  EXPECT_EQ(strip_trailing_zeros("100000"), "100000");
}

// Decimal digits are Unicode category Nd alone, so ideographic numerals and circled digits are not
// digits, and a non-digit has no value.
TEST(DecimalDigitTest, UnicodeNd) {
  EXPECT_TRUE(is_decimal_digit(U'7'));
  EXPECT_TRUE(is_decimal_digit(U'\uff17'));
  EXPECT_TRUE(is_decimal_digit(U'\u0663'));
  EXPECT_FALSE(is_decimal_digit(U'a'));
  EXPECT_FALSE(is_decimal_digit(U'.'));
  EXPECT_FALSE(is_decimal_digit(U'\u4e03'));  // 七
  EXPECT_FALSE(is_decimal_digit(U'\u2460'));  // circled one is No, not Nd
  EXPECT_EQ(decimal_digit_value(U'\uff15'), 5);
  EXPECT_EQ(decimal_digit_value(U'\U0001d7d9'), 1);
  EXPECT_EQ(decimal_digit_value(U'x'), std::nullopt);
}

}  // namespace
}  // namespace velqor
