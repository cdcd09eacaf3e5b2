// Edge cases of values, numbers and units whose exact text or number other modules rely on.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "text/pystr.h"
#include "pyyaml/pyvalue.h"
#include "pyyaml/units.h"

namespace velqor {
namespace {

TEST(ReviewEdge, FormatG) {
  const std::pair<double, std::string_view> cases[] = {
      {0.1 + 0.2, "0.3"}, {1e-5, "1e-05"}, {123456789.0, "1.23457e+08"}, {999999.5, "1e+06"},
      {-0.0, "-0"}, {5.0, "5"}, {999999.7, "1e+06"}, {0.0001, "0.0001"}, {100000.0, "100000"},
      {123456.5, "123456"}, {2.675, "2.675"}, {1e100, "1e+100"}, {4.94066e-324, "4.94066e-324"},
      {-2.5e-7, "-2.5e-07"}, {-std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::infinity(), "-inf"}, {0.00001234, "1.234e-05"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(py_format_g(value), text) << value;
}

TEST(ReviewEdge, PyFloat) {
  EXPECT_EQ(py_float(" 12 "), 12.0);
  EXPECT_EQ(py_float("1_000.5"), 1000.5);
  EXPECT_EQ(py_float("\uFF11\uFF12.\uFF15"), 12.5);
  EXPECT_FALSE(py_float("\uFF11\uFF12\uFF0E\uFF15"));
  EXPECT_EQ(py_float("-Infinity"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(py_float("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(py_float("-1e-400"), 0.0);
  // EXPECT_EQ cannot tell -0.0 from 0.0, so signbit confirms that the underflowed value keeps its
  // minus sign.
  EXPECT_TRUE(std::signbit(*py_float("-1e-400")));
  EXPECT_EQ(py_float("5e-324"), 5e-324);
  EXPECT_EQ(py_float("5."), 5.0);
  EXPECT_EQ(py_float(".5"), 0.5);
  EXPECT_EQ(py_float("\U0001D7D9"), 1.0);
  for (std::string_view bad : {"", ".", "e5", "1e", "1.5e+", "0x10", "1,5", "1 000", "--1", "_1",
                               "1_", "1__0", "1_.5", "1_e5", "infinit", "nana"}) {
    // An underscore is accepted only between two digits, and a partial infinity or nan word is
    // rejected rather than read in part.
    EXPECT_FALSE(py_float(bad)) << bad;
  }
}

TEST(ReviewEdge, Lengths) {
  // One centimetre in twips: 72 × 20 / 2.54 = 1440 / 2.54.
  const double cm = 566.9291338582677;
  EXPECT_EQ(length_to_twips("2.5cm"), 2.5 * cm);
  EXPECT_EQ(length_to_twips(" 2.5CM "), 2.5 * cm);
  EXPECT_EQ(length_to_twips("2.5 厘米"), 2.5 * cm);
  // A number with no unit is read as centimetres: 2.5 / 2.54 inches × 72 points × 20 twips.
  EXPECT_EQ(length_to_twips("2.5"), 2.5 / 2.54 * 72 * 20);
  EXPECT_EQ(length_to_twips("25mm"), 25 * 56.69291338582677);
  EXPECT_EQ(length_to_twips("1 inch"), 1440.0);
  EXPECT_EQ(length_to_twips("1英寸"), 1440.0);
  EXPECT_EQ(length_to_twips("12磅"), 240.0);
  EXPECT_EQ(length_to_twips("100Twip"), 100.0);
  EXPECT_EQ(length_to_twips("-1cm"), -cm);
  EXPECT_EQ(length_to_twips("\u30002cm\u3000"), 2 * cm);
  EXPECT_EQ(length_to_twips("\uFF12cm"), 2 * cm);
  for (std::string_view bad : {"1twips", "2 cms", "1 point", "3号", "+2cm", ".5cm", "2.cm",
                               "1e3cm", "2.5 c m", "2,5cm", "", "\x1c" "2cm"}) {
    // Unlike py_float, lengths take no plus sign, bare or trailing decimal point, exponent, comma
    // or split unit.
    EXPECT_FALSE(length_to_twips(bad)) << bad;
  }
}

TEST(ReviewEdge, FontSizes) {
  EXPECT_EQ(parse_font_size(" 小四 "), 12.0);
  EXPECT_EQ(parse_font_size("八号"), 5.0);
  EXPECT_EQ(parse_font_size("12 磅"), 12.0);
  EXPECT_EQ(parse_font_size("12 pt"), 12.0);
  // "pt" may come before 磅 but not after it, and "pt" must be lower case.
  EXPECT_EQ(parse_font_size("12pt磅"), 12.0);
  EXPECT_FALSE(parse_font_size("12磅pt"));
  EXPECT_FALSE(parse_font_size("12Pt"));
  EXPECT_FALSE(parse_font_size("  "));
  EXPECT_EQ(format_font_size(12.0), "小四(12pt)");
  // The named size is kept while the value lies within a small tolerance: 12.01 and 12.005 still
  // print 小四, but 12.02 does not.
  EXPECT_EQ(format_font_size(12.01), "小四(12.01pt)");
  EXPECT_EQ(format_font_size(12.02), "12.02pt");
  EXPECT_EQ(format_font_size(12.005), "小四(12.005pt)");
  EXPECT_EQ(format_font_size(10.5), "五号(10.5pt)");
  EXPECT_EQ(format_font_size(11.0), "11pt");
  // The second argument widens the match, so 7.0 reaches a name that format_font_size would not
  // give it.
  EXPECT_EQ(chinese_size_name(7.0, 0.5), "六号");
}

TEST(ReviewEdge, ValueTexts) {
  // value_repr writes floats positionally and never with an exponent, even for 1e20 or 1e-7.
  EXPECT_EQ(value_repr(PyValue::floating(1e20)), "100000000000000000000");
  EXPECT_EQ(value_repr(PyValue::floating(1e-7)), "0.0000001");
  EXPECT_EQ(value_repr(PyValue::floating(-0.0)), "-0");
  EXPECT_EQ(value_repr(PyValue::floating(2.54)), "2.54");
  EXPECT_EQ(value_repr(PyValue::date("2024-01-02")), "datetime.date(2024-01-02)");
  // The inner quote is not escaped.
  EXPECT_EQ(value_repr(PyValue::str("it's")), "'it's'");
  EXPECT_EQ(pyvalue_debug(PyValue::floating(1e16)), "Float(1e16)");
  EXPECT_EQ(pyvalue_debug(PyValue::floating(1.5e-5)), "Float(1.5e-5)");
  EXPECT_EQ(pyvalue_debug(PyValue::floating(-2.5e20)), "Float(-2.5e20)");
  // pyvalue_debug stays positional with a trailing ".0" at 1e15 but switches to an exponent at
  // 1e16.
  EXPECT_EQ(pyvalue_debug(PyValue::floating(1e15)), "Float(1000000000000000.0)");
  EXPECT_EQ(pyvalue_debug(PyValue::floating(-0.0)), "Float(-0.0)");
  // The explicit length 10 keeps the inner NUL: a, NUL, quote, U+0001 and apostrophe take one byte
  // each, U+0301 takes two and 中 takes three.
  EXPECT_EQ(pyvalue_debug(PyValue::str(std::string("a\0\"\x01\u0301'中", 10))),
            "Str(\"a\\0\\\"\\u{1}\\u{301}'中\")");
}

}  // namespace
}  // namespace velqor
