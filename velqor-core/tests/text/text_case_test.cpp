// Letter case: ASCII-only mapping and comparison, full Unicode mapping; Unicode White_Space trim.
#include "text/text_case.h"

#include <gtest/gtest.h>

#include <string>

#include "text/pystr.h"

namespace velqor {
namespace {

TEST(TextCase, AsciiMappingLeavesEveryOtherByteAlone) {
  EXPECT_EQ(ascii_lower("Image.PNG"), "image.png");
  EXPECT_EQ(ascii_upper("ffffff"), "FFFFFF");
  // Non-ASCII letters stay as they are, byte for byte (also invalid UTF-8).
  EXPECT_EQ(ascii_lower("ÄB标\xff"), "Äb标\xff");
  EXPECT_EQ(ascii_upper("straße"), "STRAßE");
  EXPECT_EQ(ascii_lower('@'), '@');
  EXPECT_EQ(ascii_lower('['), '[');
  EXPECT_EQ(ascii_upper('`'), '`');
  EXPECT_EQ(ascii_upper('{'), '{');
  EXPECT_EQ(ascii_lower(U'Q'), U'q');
  EXPECT_EQ(ascii_lower(U'Ω'), U'Ω');
}

TEST(TextCase, AsciiComparisonWithoutCase) {
  EXPECT_TRUE(equals_ascii_ci("Heading", "hEADING"));
  EXPECT_TRUE(equals_ascii_ci("", ""));
  EXPECT_FALSE(equals_ascii_ci("Heading", "Heading1"));
  EXPECT_FALSE(equals_ascii_ci("Ä", "ä"));  // only ASCII letters fold
  EXPECT_FALSE(equals_ascii_ci("[", "{"));  // 0x5B and 0x7B differ by the case bit alone
}

TEST(TextCase, FullCaseMappingBeyondAscii) {
  EXPECT_EQ(py_lower("Image.PNG"), "image.png");
  EXPECT_EQ(py_upper("ffffff"), "FFFFFF");
  EXPECT_EQ(py_upper("a4"), "A4");
  // Final sigma and one-to-many mappings need the full mapping, not a per-character table.
  EXPECT_EQ(py_lower("ΟΔΟΣ"), "οδος");
  EXPECT_EQ(py_upper("straße"), "STRASSE");
  EXPECT_EQ(py_upper("ß"), "SS");
}

TEST(WhiteSpaceTrim, UnicodeWhiteSpaceButNotTheSeparatorControls) {
  EXPECT_EQ(trim_white_space(" \u3000甲公司\u00a0\t"), "甲公司");
  EXPECT_EQ(trim_white_space("\u2028a b\u205f"), "a b");
  // U+001C..U+001F are Python white space, not Unicode White_Space.
  EXPECT_EQ(trim_white_space("\x1c"
                             "a"
                             "\x1f"),
            "\x1c"
            "a"
            "\x1f");
  EXPECT_EQ(trim_white_space("\u200b a \ufeff"), "\u200b a \ufeff");
  EXPECT_EQ(trim_white_space("\u3000\u00a0"), "");
  EXPECT_EQ(trim_leading_white_space("  a  "), "a  ");
  EXPECT_EQ(trim_trailing_white_space("  a  "), "  a");
  EXPECT_EQ(trim_white_space(" \x80 "), "\x80");
  EXPECT_TRUE(is_white_space_blank(" \u3000\n"));
  EXPECT_FALSE(is_white_space_blank("\x1c"));
  EXPECT_TRUE(is_white_space_blank(""));
}

}  // namespace
}  // namespace velqor
