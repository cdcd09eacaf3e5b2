// Lengths and font sizes of rule data.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruleset/records/units.h"

namespace velqor {
namespace {

TEST(LengthTest, UnitsAndRefusals) {
  struct Case {
    const char* text;
    std::optional<double> twips;
  };
  // One centimetre is 1440/2.54 twips, about 566.93, so 2.5cm is about 1417.32. EXPECT_EQ compares
  // these doubles exactly, so each expected value is written as the same product rather than as a
  // rounded figure. A bare number counts as centimetres: 2.5 / 2.54 inches × 72 points × 20 twips.
  const double cm25 = 2.5 * 566.9291338582677;
  const std::vector<Case> cases = {
      {"2.5cm", cm25},
      {"2.5 cm", cm25},
      {" 2.5CM ", cm25},
      {"2.5厘米", cm25},
      {"2.5", 2.5 / 2.54 * 72 * 20},
      {"25mm", 25 * 56.69291338582677},
      {"25 毫米", 25 * 56.69291338582677},
      {"1in", 1440},
      {"1 inch", 1440},
      {"1英寸", 1440},
      {"12pt", 240},
      {"12磅", 240},
      {"100dxa", 100},
      {"100twip", 100},
      {"1 TWIP", 1},
      {"-1cm", -566.9291338582677},
      {"\u3000\uff12cm\u3000", 2 * 566.9291338582677},  // Unicode digits and spaces
      {"1twips", std::nullopt},
      {"2 cms", std::nullopt},
      {"1 point", std::nullopt},
      {"3号", std::nullopt},
      {"+2cm", std::nullopt},
      {".5cm", std::nullopt},
      {"2.cm", std::nullopt},
      {"1e3cm", std::nullopt},
      {"2.5 c m", std::nullopt},
      {"2,5cm", std::nullopt},
      {"", std::nullopt},
      {"2cm\x1c", std::nullopt},  // not Unicode white space
      {"2cm\n", 2 * 566.9291338582677},
  };
  // Streaming the text after the check names the failing case when several cases fail.
  for (const auto& c : cases) {
    EXPECT_EQ(length_to_twips(c.text), c.twips) << c.text;
  }
  // Pins the exact double for 2.5cm, the single rounded product 2.5 × 566.9291338582677.
  EXPECT_EQ(*length_to_twips("2.5cm"), 1417.3228346456694);
}

// A bare number and the suffixes pt, PT and 磅 are accepted, with or without a space before them.
// The mixed cases Pt and pT are refused. 磅 may follow pt, but pt may not follow 磅. A size name
// with an inner space, or with 號 in place of 号, is refused. Zero and negative numbers are
// accepted.
TEST(FontSizeTest, ParseNamesAndSuffixes) {
  struct Case {
    const char* text;
    std::optional<double> points;
  };
  const std::vector<Case> cases = {
      {"小四", 12},
      {" 小四 ", 12},
      {"五号", 10.5},
      {"初号", 42},
      {"八号", 5},
      {"12", 12},
      {"12pt", 12},
      {"12PT", 12},
      {"12磅", 12},
      {"12 磅", 12},
      {"12 pt", 12},
      {"12Pt", std::nullopt},
      {"12pT", std::nullopt},
      {"12pt磅", 12},
      {"12磅pt", std::nullopt},
      {"", std::nullopt},
      {" \u3000", std::nullopt},
      {"小 四", std::nullopt},
      {"五號", std::nullopt},
      {"-3", -3},
      {"0", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_font_size(c.text), c.points) << c.text;
  }
  // A bare "inf" parses to infinity, so no upper bound is applied to plain numbers.
  EXPECT_TRUE(std::isinf(*parse_font_size("inf")));
}

TEST(FontSizeTest, NamesAndLabels) {
  // 7.0 still gets the name 六号 within a tolerance of 0.5. A NaN size or a NaN tolerance gives no
  // name.
  EXPECT_EQ(chinese_size_name(7.0, 0.5), "六号");
  EXPECT_EQ(chinese_size_name(12.0, 0), "小四");
  EXPECT_EQ(chinese_size_name(std::nan(""), 100), std::nullopt);
  EXPECT_EQ(chinese_size_name(12.0, std::nan("")), std::nullopt);
  // Only the exact name is looked up, so "5号" with an Arabic digit has no size.
  EXPECT_EQ(chinese_size_pt("小初"), 36);
  EXPECT_EQ(chinese_size_pt("5号"), std::nullopt);

  // A name is added when the size is close to a named size. 12.005 and 12.01 keep 小四, but 12.02
  // and 11 get none, so the tolerance is at least 0.01 and below 0.02. Trailing zeros are dropped,
  // so 12 prints as "12pt".
  EXPECT_EQ(format_font_size(12), "小四(12pt)");
  EXPECT_EQ(format_font_size(10.5), "五号(10.5pt)");
  EXPECT_EQ(format_font_size(12.01), "小四(12.01pt)");
  EXPECT_EQ(format_font_size(12.005), "小四(12.005pt)");
  EXPECT_EQ(format_font_size(12.02), "12.02pt");
  EXPECT_EQ(format_font_size(42), "初号(42pt)");
  EXPECT_EQ(format_font_size(5), "八号(5pt)");
  EXPECT_EQ(format_font_size(11), "11pt");
  // The table runs from 初号 first to the 5-point 八号 last.
  EXPECT_EQ(FONT_SIZE_NAMES.front().name, "初号");
  EXPECT_EQ(FONT_SIZE_NAMES.back().points, 5);
}

TEST(LengthTest, EdgeTexts) {
  const double cm = 566.9291338582677;
  EXPECT_EQ(length_to_twips("2.5cm"), 2.5 * cm);
  EXPECT_EQ(length_to_twips(" 2.5CM "), 2.5 * cm);
  EXPECT_EQ(length_to_twips("2.5 厘米"), 2.5 * cm);
  EXPECT_EQ(length_to_twips("2.5"), 2.5 / 2.54 * 72 * 20);
  EXPECT_EQ(length_to_twips("25mm"), 25 * 56.69291338582677);
  EXPECT_EQ(length_to_twips("1 inch"), 1440.0);
  EXPECT_EQ(length_to_twips("1英寸"), 1440.0);
  EXPECT_EQ(length_to_twips("12磅"), 240.0);
  // Unit words ignore case ("Twip" is accepted), unlike the font-size suffix Pt.
  EXPECT_EQ(length_to_twips("100Twip"), 100.0);
  EXPECT_EQ(length_to_twips("-1cm"), -cm);
  EXPECT_EQ(length_to_twips("\u30002cm\u3000"), 2 * cm);
  EXPECT_EQ(length_to_twips("\uFF12cm"), 2 * cm);
  // The last bad text is split into two literals because "\x1c2cm" would read 2 and c as more hex
  // digits. The split keeps the escape to the single byte 0x1c, which leads the text here; in the
  // table above it trails the text instead.
  for (std::string_view bad : {"1twips", "2 cms", "1 point", "3号", "+2cm", ".5cm", "2.cm", "1e3cm",
                               "2.5 c m", "2,5cm", "",
                               "\x1c"
                               "2cm"}) {
    EXPECT_FALSE(length_to_twips(bad)) << bad;
  }
}

TEST(FontSizeTest, EdgeTexts) {
  EXPECT_EQ(parse_font_size(" 小四 "), 12.0);
  EXPECT_EQ(parse_font_size("八号"), 5.0);
  EXPECT_EQ(parse_font_size("12 磅"), 12.0);
  EXPECT_EQ(parse_font_size("12 pt"), 12.0);
  EXPECT_EQ(parse_font_size("12pt磅"), 12.0);
  EXPECT_FALSE(parse_font_size("12磅pt"));
  EXPECT_FALSE(parse_font_size("12Pt"));
  // A text of spaces only is refused, like the empty text.
  EXPECT_FALSE(parse_font_size("  "));
  EXPECT_EQ(format_font_size(12.0), "小四(12pt)");
  EXPECT_EQ(format_font_size(12.01), "小四(12.01pt)");
  EXPECT_EQ(format_font_size(12.02), "12.02pt");
  EXPECT_EQ(format_font_size(12.005), "小四(12.005pt)");
  EXPECT_EQ(format_font_size(10.5), "五号(10.5pt)");
  EXPECT_EQ(format_font_size(11.0), "11pt");
  EXPECT_EQ(chinese_size_name(7.0, 0.5), "六号");
}

}  // namespace
}  // namespace velqor
