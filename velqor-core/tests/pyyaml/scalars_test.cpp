// Scalar resolution and construction: the golden table from Python's YAML safe loader, then the
// cases where this loader's rules are its own (64-bit integers, its integer message, tags).
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "pyyaml/pyyaml.h"

namespace velqor {
namespace {

struct ScalarCase {
  std::string_view node;  // written after "- " in a block sequence
  char kind;              // N None, B bool, I int, F float, S str, D date
  std::string_view want;
};

// Checks one loaded value against the kind and text of a table row.
::testing::AssertionResult holds(const PyValue& v, char kind, std::string_view want) {
  auto wrong = [&] {
    return ::testing::AssertionFailure()
           << "got " << pyvalue_debug(v) << ", want " << kind << " " << want;
  };
  switch (kind) {
    case 'N':
      return v.is_none() ? ::testing::AssertionSuccess() : wrong();
    case 'B':
      return v.is_bool() && v.as_bool() == (want == "True") ? ::testing::AssertionSuccess()
                                                            : wrong();
    case 'I':
      return v.is_int() && std::to_string(v.as_int()) == want ? ::testing::AssertionSuccess()
                                                              : wrong();
    case 'F': {
      if (!v.is_float()) return wrong();
      double expected = 0.0;
      std::string_view digits = want;
      bool negative = !digits.empty() && digits[0] == '-';
      if (negative) digits.remove_prefix(1);
      std::from_chars(digits.data(), digits.data() + digits.size(), expected);
      if (negative) expected = -expected;
      if (std::isnan(expected))
        return std::isnan(v.as_float()) ? ::testing::AssertionSuccess() : wrong();
      return v.as_float() == expected && std::signbit(v.as_float()) == std::signbit(expected)
                 ? ::testing::AssertionSuccess()
                 : wrong();
    }
    case 'S':
      return v.is_str() && v.as_str() == want ? ::testing::AssertionSuccess() : wrong();
    case 'D':
      return v.is_date() && v.as_date() == want ? ::testing::AssertionSuccess() : wrong();
  }
  return wrong();
}

void check_table(const ScalarCase* begin, const ScalarCase* end) {
  for (const ScalarCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(std::string(c->node));
    YamlResult r = load_single_document("- " + std::string(c->node) + "\n");
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_TRUE(r->is_list());
    ASSERT_EQ(r->as_list().size(), 1u);
    EXPECT_TRUE(holds(r->as_list()[0], c->kind, c->want));
  }
}

const ScalarCase kGolden[] = {
#include "golden/scalar_table.inc"
};

TEST(PyYamlScalars, AgreesWithPythonSafeLoader) {
  check_table(std::begin(kGolden), std::end(kGolden));
}

const ScalarCase kOwnRules[] = {
    // The integer range is signed 64 bits.
    {"9223372036854775807", 'I', "9223372036854775807"},
    {"-9223372036854775807", 'I', "-9223372036854775807"},
    {"0x7fffffffffffffff", 'I', "9223372036854775807"},
    {"-0b1", 'I', "-1"},
    {"-0", 'I', "0"},
    // "<<" and "=" outside a key are plain texts.
    {"<<", 'S', "<<"},
    {"=", 'S', "="},
    {"<", 'S', "<"},
    // Unreadable texts under !!float and !!bool are not errors.
    {"!!float abc", 'F', "0.0"},
    {"!!float -abc", 'F', "-0.0"},
    {"!!float ' 1.5'", 'F', "0.0"},
    {"!!float 1e5", 'F', "100000.0"},
    {"!!float INF", 'F', "inf"},
    {"!!float -Infinity", 'F', "-inf"},
    {"!!float 1:x:30", 'F', "3630.0"},
    {"!!bool maybe", 'B', "False"},
    {"!!bool ''", 'B', "False"},
    // A timestamp stays exactly as written, even when it is no real date.
    {"2024-02-30", 'D', "2024-02-30"},
    {"!!timestamp '2024-13-45'", 'D', "2024-13-45"},
    {"!!timestamp abc", 'D', "abc"},
    // Quoted, literal and folded scalars are texts.
    {"'123'", 'S', "123"},
    {"\"yes\"", 'S', "yes"},
    {"'~'", 'S', "~"},
    {"''", 'S', ""},
    {"|\n  017\n", 'S', "017\n"},
    {">-\n  1.5\n", 'S', "1.5"},
    // Both spellings of the standard handle.
    {"!<tag:yaml.org,2002:str> 5", 'S', "5"},
    {"!!null", 'N', ""},
    {"!!str \"\\0a\"", 'S', std::string_view("\0a", 2)},
};

TEST(PyYamlScalars, OwnRules) { check_table(std::begin(kOwnRules), std::end(kOwnRules)); }

TEST(PyYamlScalars, IntegerFailuresQuoteTheTextAsWritten) {
  struct Case {
    std::string_view node;
    std::string_view message;
  };
  const Case cases[] = {
      {"0b_", "整数超出范围：0b_"},
      {"9223372036854775808", "整数超出范围：9223372036854775808"},
      {"-9223372036854775808", "整数超出范围：-9223372036854775808"},
      {"99999999999999999999_9", "整数超出范围：99999999999999999999_9"},
      {"0x1_0000_0000_0000_0000", "整数超出范围：0x1_0000_0000_0000_0000"},
      {"153722867280912930:8", "整数超出范围：153722867280912930:8"},
      {"!!int abc", "整数超出范围：abc"},
      {"!!int ''", "整数超出范围："},
      {"!!int '-'", "整数超出范围：-"},
      {"!!int '09'", "整数超出范围：09"},
      {"!!int '0X1F'", "整数超出范围：0X1F"},
      {"!!int '1::2'", "整数超出范围：1::2"},
      {"!!int '1.5'", "整数超出范围：1.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.node));
    YamlResult r = load_single_document("- " + std::string(c.node) + "\n");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.message);
  }
}

TEST(PyYamlScalars, SexagesimalOverflowIsCaughtInEitherStep) {
  // 153722867280912931 * 60 overflows in the multiplication; 153722867280912930 * 60 + 8
  // overflows when the last piece is added, while + 7 is the largest integer.
  YamlResult mul = construct_scalar("153722867280912931:0", YamlScalarStyle::Plain, std::nullopt);
  ASSERT_FALSE(mul.ok());
  YamlResult fits =
      construct_scalar("153722867280912930:8", YamlScalarStyle::SingleQuoted, YamlTag{"!!", "int"});
  ASSERT_FALSE(fits.ok());
  YamlResult ok = construct_scalar("153722867280912930:7", YamlScalarStyle::Plain, std::nullopt);
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->as_int(), INT64_C(9223372036854775807));
}

TEST(PyYamlScalars, UnknownTagsFail) {
  struct Case {
    std::string_view node;
    std::string_view message;
  };
  const Case cases[] = {
      {"!!binary aGk=", "could not determine a constructor for the tag 'tag:yaml.org,2002:binary'"},
      {"!!map x", "could not determine a constructor for the tag 'tag:yaml.org,2002:map'"},
      {"!!seq x", "could not determine a constructor for the tag 'tag:yaml.org,2002:seq'"},
      {"!!merge x", "could not determine a constructor for the tag 'tag:yaml.org,2002:merge'"},
      {"!!value =", "could not determine a constructor for the tag 'tag:yaml.org,2002:value'"},
      {"!foo x", "could not determine a constructor for the tag '!foo'"},
      {"!point '1'", "could not determine a constructor for the tag '!point'"},
      {"! x", "could not determine a constructor for the tag '!'"},
      {"!<tag:example.com,2000:x> 1",
       "could not determine a constructor for the tag 'tag:example.com,2000:x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.node));
    YamlResult r = load_single_document("- " + std::string(c.node) + "\n");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.message);
  }
}

TEST(PyYamlScalars, TagsOnCollectionsAreIgnored) {
  YamlResult r = load_single_document("a: !!set {x: 1}\nb: !!str [1]\nc: !foo {}\n");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(pyvalue_debug(*r),
            "Map([(Str(\"a\"), Map([(Str(\"x\"), Int(1))])), (Str(\"b\"), List([Int(1)])), "
            "(Str(\"c\"), Map([]))])");
}

TEST(PyYamlScalars, FloatReadingIsCorrectlyRounded) {
  struct Case {
    std::string_view text;
    double want;
  };
  const Case cases[] = {
      {"0.1", 0.1},
      {"2.5e-320", 2.5e-320},  // subnormal
      {"1.0e+309", HUGE_VAL},  // beyond the range
      {"-1.0e+309", -HUGE_VAL},
      {"0.000001e+300", 1e294},
      {"0.001e+312", HUGE_VAL},
      {"1000000.0e-330", 0.0},
      {"1000000.0e-400", 0.0},  // below the smallest subnormal
      {"1.7976931348623157e+308", 1.7976931348623157e308},
      {"9007199254740993.0", 9007199254740992.0},  // tie to even
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    YamlResult r = construct_scalar(c.text, YamlScalarStyle::Plain, std::nullopt);
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(r->is_float());
    EXPECT_EQ(r->as_float(), c.want);
  }
}

}  // namespace
}  // namespace velqor
