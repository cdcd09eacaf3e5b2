/*
 * Tests each scalar validator behind the rule set: booleans, integers, floats, number-text
 * normalisation, fixed choices, lengths and font sizes. Most tests walk a table of cases. Each
 * case holds an input value and either the expected result or, when that is empty, the error kind
 * that must come back, and each refusal carries a fixed message. SCOPED_TRACE labels every failing
 * case with the debug form of its input, so one table failure names the value at fault.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ruleset/pydantic/scalars.h"
#include "ruleset/records/types.h"
#include "values_test_support.h"

namespace velqor {
namespace {

using K = ValidationErrorKind;

PyValue F(double f) { return PyValue::floating(f); }
PyValue B(bool b) { return PyValue::boolean(b); }

// NaN needs special handling when compared; see the float test.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// An empty expected marks a refusal. kind defaults to BadBoolValue and is set to NotBool only for
// the cases refused with that kind.
struct BoolCase {
  PyValue value;
  std::optional<bool> expected;
  K kind = K::BadBoolValue;
};

// Integers are accepted only as 0 or 1, and floats only when equal to 0 or 1. Other whole floats
// give BadBoolValue, while fractional, infinite or NaN ones give NotBool. Strings match a fixed
// set of words and digits without regard to case and with no trimming, so " true", "" and
// full-width letters are refused.
TEST(ValidateBool, AcceptsAndRefusesWithItsKind) {
  const std::vector<BoolCase> cases = {
      {B(true), true},
      {B(false), false},
      {I(0), false},
      {I(1), true},
      {I(2), std::nullopt},
      {I(-1), std::nullopt},
      {F(0.0), false},
      {F(-0.0), false},
      {F(1.0), true},
      {F(2.0), std::nullopt},
      {F(0.5), std::nullopt, K::NotBool},
      {F(kInf), std::nullopt, K::NotBool},
      {F(kNaN), std::nullopt, K::NotBool},
      {S("TRUE"), true},
      {S("Yes"), true},
      {S("OFF"), false},
      {S("t"), true},
      {S("y"), true},
      {S("on"), true},
      {S("1"), true},
      {S("0"), false},
      {S("f"), false},
      {S("n"), false},
      {S("no"), false},
      {S(" true"), std::nullopt},
      {S(""), std::nullopt},
      {S("2"), std::nullopt},
      {S("ｔｒｕｅ"), std::nullopt},
      {PyValue::none(), std::nullopt, K::NotBool},
      {PyValue::date("2024-01-02"), std::nullopt, K::NotBool},
      {PyValue::list(), std::nullopt, K::NotBool},
      {PyValue::map(), std::nullopt, K::NotBool},
  };
  for (const BoolCase& c : cases) {
    SCOPED_TRACE(pyvalue_debug(c.value));
    ScalarResult<bool> r = validate_bool(c.value);
    if (c.expected) {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(*r, *c.expected);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().kind, c.kind);
      // Every refusal carries the same message, whatever its kind.
      EXPECT_EQ(r.error().msg, "应为 true 或 false");
    }
  }
  // bool_parsing_error yields the same kind and message as a refused string.
  EXPECT_EQ(bool_parsing_error(), (ScalarFailure{K::BadBoolValue, "应为 true 或 false"}));
}

// kind and msg default to the plain text refusal, so only the special cases set them.
struct IntCase {
  PyValue value;
  std::optional<std::int64_t> expected;
  K kind = K::BadIntText;
  const char* msg = "应为整数";
};

// Floats must be whole, finite and inside int64. -2^63 as a double is refused with IntOutOfRange,
// although the same value as text is accepted, and 2^53 passes exactly. Text may have one sign,
// single underscores between digits, a trailing dot or a zero fraction ("12.000" gives 12), and
// Unicode spaces are trimmed at both ends. Exponents, a leading dot and full-width digits are
// refused.
TEST(ValidateInt, AcceptsAndRefusesWithItsKind) {
  const std::int64_t min64 = std::numeric_limits<std::int64_t>::min();
  const std::vector<IntCase> cases = {
      {B(true), 1},
      {B(false), 0},
      {I(-42), -42},
      {F(3.0), 3},
      {F(-0.0), 0},
      {F(3.5), std::nullopt, K::IntWithFraction, "应为整数，不能带小数"},
      {F(kNaN), std::nullopt, K::NotFinite, "应为有限数值"},
      {F(-kInf), std::nullopt, K::NotFinite, "应为有限数值"},
      {F(1e19), std::nullopt, K::IntOutOfRange},
      {F(-9223372036854775808.0), std::nullopt, K::IntOutOfRange},
      {F(9007199254740992.0), 9007199254740992},
      {S("-9223372036854775808"), min64},
      {S("9223372036854775807"), std::numeric_limits<std::int64_t>::max()},
      {S("9223372036854775808"), std::nullopt, K::IntOutOfRange},
      {S("-9223372036854775809"), std::nullopt, K::IntOutOfRange},
      {S("1_000"), 1000},
      {S("1__000"), std::nullopt},
      {S("_1"), std::nullopt},
      {S("1_"), std::nullopt},
      {S("+7"), 7},
      {S("-"), std::nullopt},
      {S("+"), std::nullopt},
      {S(".5"), std::nullopt},
      {S("12."), 12},
      {S("12.000"), 12},
      {S("12.5"), std::nullopt},
      {S("12.0.0"), std::nullopt},
      {S(" 12 "), 12},
      {S("\u300012\u00a0"), 12},
      {S("\x1c"
         "12"),
       std::nullopt},  // py_strip would remove it; the number trim does not
      {S("１２"), std::nullopt},
      {S("+-1"), std::nullopt},
      {S("1e3"), std::nullopt},
      {S(""), std::nullopt},
      {PyValue::none(), std::nullopt, K::NotInt},
      {PyValue::date("2024-01-02"), std::nullopt, K::NotInt},
      {PyValue::list(), std::nullopt, K::NotInt},
      {PyValue::map(), std::nullopt, K::NotInt},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(pyvalue_debug(c.value));
    ScalarResult<std::int64_t> r = validate_int(c.value);
    if (c.expected) {
      // The streamed text shows the error message when a case fails unexpectedly.
      ASSERT_TRUE(r.ok()) << r.error().msg;
      EXPECT_EQ(*r, *c.expected);
    } else {
      // Prints the parsed value when a case succeeds unexpectedly.
      ASSERT_FALSE(r.ok()) << *r;
      EXPECT_EQ(r.error().kind, c.kind);
      EXPECT_EQ(r.error().msg, c.msg);
    }
  }
}

struct FloatCase {
  PyValue value;
  std::optional<double> expected;  // NaN: expect NaN
  K kind = K::BadNumberText;
};

// Text follows a float grammar with exponents, leading or trailing dots, inf, infinity and nan in
// any case, and underscores between digits. Out-of-range exponents give infinity or zero rather
// than an error. Hex, commas, a lone dot, a bare exponent and an underscore beside e are refused.
TEST(ValidateFloat, AcceptsAndRefusesWithItsKind) {
  const std::vector<FloatCase> cases = {
      {B(true), 1.0},
      {B(false), 0.0},
      {I(7), 7.0},
      {F(kInf), kInf},
      {F(kNaN), kNaN},
      {S("1e3"), 1000.0},
      {S("1E3"), 1000.0},
      {S(".5"), 0.5},
      {S("5."), 5.0},
      {S("-Infinity"), -kInf},
      {S("iNf"), kInf},
      {S("NaN"), kNaN},
      {S("1_000.5"), 1000.5},
      {S("1e400"), kInf},
      {S("1e-400"), 0.0},
      {S("0.1"), 0.1},
      {S(" +2.5e-1 "), 0.25},
      {S("."), std::nullopt},
      {S("1,5"), std::nullopt},
      {S(""), std::nullopt},
      {S("-"), std::nullopt},
      {S("--1"), std::nullopt},
      {S("0x10"), std::nullopt},
      {S("1e"), std::nullopt},
      {S("e5"), std::nullopt},
      {S("1_e5"), std::nullopt},
      {S("infinit"), std::nullopt},
      {S("１.５"), std::nullopt},
      {S("\x1f"
         "1"),
       std::nullopt},
      {PyValue::none(), std::nullopt, K::NotNumber},
      {PyValue::date("2024-01-02"), std::nullopt, K::NotNumber},
      {PyValue::list(), std::nullopt, K::NotNumber},
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(pyvalue_debug(c.value));
    ScalarResult<double> r = validate_float(c.value);
    if (c.expected) {
      ASSERT_TRUE(r.ok()) << r.error().msg;
      // NaN compares unequal to itself, so an expected NaN is checked with isnan.
      if (std::isnan(*c.expected)) {
        EXPECT_TRUE(std::isnan(*r));
      } else {
        EXPECT_EQ(*r, *c.expected);
      }
    } else {
      ASSERT_FALSE(r.ok()) << *r;
      EXPECT_EQ(r.error().kind, c.kind);
      // BadNumberText for refused text and NotNumber for other types share one message.
      EXPECT_EQ(r.error().msg, "应为数值");
    }
  }
}

// Characters with the Unicode White_Space property are trimmed from both ends, and underscores are
// dropped when they sit between digits; an input made only of spaces becomes empty. A misplaced
// underscore, or any non-ASCII character left after trimming, yields nullopt.
TEST(NormalizeNumberText, TrimsUnicodeWhiteSpaceAndKeepsAsciiOnly) {
  EXPECT_EQ(normalize_number_text(" \t1_000\u2028"), "1000");
  EXPECT_EQ(normalize_number_text("\u3000\u00a0"), "");
  EXPECT_EQ(normalize_number_text("\x1e"
                                  "5"),
            "\x1e"
            "5");  // not White_Space: kept
  EXPECT_EQ(normalize_number_text("a_b"), std::nullopt);
  EXPECT_EQ(normalize_number_text("1_.5"), std::nullopt);
  EXPECT_EQ(normalize_number_text("1 2"), "1 2");  // inner ASCII space stays for the grammar
  EXPECT_EQ(normalize_number_text("1\u200b"), std::nullopt);  // zero width space is not trimmed
  EXPECT_EQ(normalize_number_text("٣"), std::nullopt);        // digits are not mapped
}

// Matching is by exact bytes, so a change of case or a leading space fails. None or a number is
// refused with the same NotAChoice message, which lists the allowed values joined by " / ".
TEST(ValidateChoice, ExactBytesAndTheChoiceMessage) {
  const std::vector<std::string_view> allowed = {"auto", "exact", "atLeast"};
  ScalarResult<std::string> ok = validate_choice(S("atLeast"), allowed);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, "atLeast");
  for (const PyValue& bad : {S("atleast"), S(" auto"), PyValue::none(), I(1)}) {
    ScalarResult<std::string> r = validate_choice(bad, allowed);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, K::NotAChoice);
    EXPECT_EQ(r.error().msg, "应为 auto / exact / atLeast 之一");
  }
  EXPECT_EQ(validate_choice(S("x"), ORIENTATION_CHOICES).error().msg,
            "应为 portrait / landscape 之一");
}

// A bare number, a bool or a unitless text is taken as centimetres and turned into twips by cm /
// 2.54 * 72 * 20, so 2.54 gives 1440 and true gives 566.93. Texts with a unit convert by that
// unit: 12磅 is 12 points, or 240 twips.
TEST(ValidateLength, NumbersAreCentimetresTextsHaveUnits) {
  struct Case {
    PyValue value;
    double twips;
  };
  const std::vector<Case> cases = {
      {I(1), 566.9291338582677}, {B(true), 566.9291338582677},     {B(false), 0.0},
      {F(2.54), 1440.0},         {I(3), 1700.787401574803},        {F(-1.0), -566.9291338582677},
      {S("12磅"), 240.0},        {S("2.5cm"), 1417.3228346456694}, {S("2.5"), 2.5 / 2.54 * 72 * 20},
      {S("1in"), 1440.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(pyvalue_debug(c.value));
    ScalarResult<double> r = validate_length(c.value);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, c.twips);
  }
  // NaN is passed through rather than refused.
  ScalarResult<double> nan = validate_length(F(kNaN));
  ASSERT_TRUE(nan.ok());
  EXPECT_TRUE(std::isnan(*nan));

  struct Bad {
    PyValue value;
    const char* msg;
  };
  // Each refusal is BadValue and quotes the value: strings in single quotes, None, lists as […],
  // mappings as {…} and dates as datetime.date(…). "2 cms" fails because its unit is not
  // recognised.
  const std::vector<Bad> bad = {
      {S("abc"), "无法解析的长度：'abc'（可写 2.54cm / 25.4mm / 1in / 72pt）"},
      {PyValue::none(), "无法解析的长度：None（可写 2.54cm / 25.4mm / 1in / 72pt）"},
      {PyValue::list({I(1)}), "无法解析的长度：[…]（可写 2.54cm / 25.4mm / 1in / 72pt）"},
      {PyValue::map(), "无法解析的长度：{…}（可写 2.54cm / 25.4mm / 1in / 72pt）"},
      {PyValue::date("2024-01-02"),
       "无法解析的长度：datetime.date(2024-01-02)（可写 2.54cm / 25.4mm / 1in / 72pt）"},
      {S("2 cms"), "无法解析的长度：'2 cms'（可写 2.54cm / 25.4mm / 1in / 72pt）"},
  };
  for (const Bad& b : bad) {
    ScalarResult<double> r = validate_length(b.value);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, K::BadValue);
    EXPECT_EQ(r.error().msg, b.msg);
  }
}

// Named sizes map to points (小四 to 12, 五号 to 10.5), and numbers and bools count as points
// directly. A point text may have surrounding and inner spaces. An unknown name such as 十二 is
// refused with BadValue and the value quoted.
TEST(ValidateFontSize, NamesNumbersAndPointTexts) {
  struct Case {
    PyValue value;
    double points;
  };
  const std::vector<Case> cases = {
      {S("小四"), 12.0}, {S("12pt"), 12.0}, {F(10.5), 10.5},   {I(14), 14.0},
      {B(true), 1.0},    {B(false), 0.0},   {S("五号"), 10.5}, {S(" 12 磅 "), 12.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(pyvalue_debug(c.value));
    ScalarResult<double> r = validate_font_size(c.value);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, c.points);
  }
  ScalarResult<double> r = validate_font_size(S("十二"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, K::BadValue);
  EXPECT_EQ(r.error().msg, "无法解析的字号：'十二'（可写 小四 / 12 / 12pt）");
  EXPECT_EQ(validate_font_size(PyValue::none()).error().msg,
            "无法解析的字号：None（可写 小四 / 12 / 12pt）");
}

}  // namespace
}  // namespace velqor
