// The font group's helpers: font name aliases and the character classes of a text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "checks/font.h"

namespace {

using velqor::CharClass;
using velqor::CharSegment;
using velqor::font_names_equivalent;
using velqor::split_char_classes;

// Each row pairs a rule's expected font name with a document's actual name and states whether the
// two count as the same font.
TEST(FontNamesEquivalent, Table) {
  struct Case {
    std::string_view expected;
    std::string_view actual;
    bool same;
  };
  // The rows show several rules. Normalisation trims the ends, drops ideographic spaces anywhere
  // and lower-cases non-ASCII letters, yet keeps runs of inner ASCII spaces. 宋体 and 新宋体 belong to
  // different groups.
  const Case cases[] = {
      // Empty or blank expected names accept anything.
      {"", "Arial", true},
      {" \u3000 ", "", true},
      // Normalisation: strip, ideographic spaces anywhere, full lower-casing.
      {"宋　体", "宋体", true},
      {" SimSun ", "simsun", true},
      {"Microsoft YaHei", "microsoft  yahei", false},  // inner spaces stay
      {"ÀRIAL", "àrial", true},
      // Groups.
      {"宋体", "NSimSun", true},
      {"NSimSun", "宋体-简", true},
      {"宋体", "新宋体", false},
      {"新宋体", "新宋体", true},
      {"新宋体", "NSimSun", false},
      {"仿宋", "FangSong", true},
      {"仿宋", "仿宋_GB2312", false},
      {"楷体_GB2312", "KaiTi_GB2312", true},
      {"黑体", "SimHei", true},
      {"等线", "DengXian", true},
      {"华文中宋", "STZhongsong", true},
      {"华文细黑", "STXihei", true},
      {"微软雅黑", "Microsoft YaHei", true},
      {"Arial", "Helvetica", false},
      // An empty actual name matches no group's unused slot.
      {"黑体", "", false},
  };
  // The failure message prints both names, so a failing row is easy to find.
  for (const Case& c : cases) {
    EXPECT_EQ(font_names_equivalent(c.expected, c.actual), c.same)
        << c.expected << " / " << c.actual;
  }
}

// Segments are (start, class, end) with offsets in code points, not UTF-8 bytes. In "中文 AB12，x",
// 中文 spans 0–2 although it takes six bytes, the space 2–3, AB 3–5, 12 5–7, the full-width comma
// 7–8 and x 8–9.
TEST(SplitCharClasses, SegmentsInCodePoints) {
  // Empty text gives no segments at all, not one empty segment.
  EXPECT_TRUE(split_char_classes("").empty());
  EXPECT_EQ(split_char_classes("中文 AB12，x"),
            (std::vector<CharSegment>{{0, CharClass::Cjk, 2},
                                      {2, CharClass::Space, 3},
                                      {3, CharClass::Latin, 5},
                                      {5, CharClass::Digit, 7},
                                      {7, CharClass::Other, 8},
                                      {8, CharClass::Latin, 9}}));
}

// The rows probe the edges of the ranges. The full-width digit 0xFF10 is Other, not Digit. Latin
// ends at 0x24F, so 0xBF, Greek 0x3A9 and Cyrillic 0x416 are Other. 0x2FA20, one past 0x2FA1F,
// leaves Cjk. Control codes such as 0x01 and 0x7F count as Latin, while 0x1C, 0x85 and 0xA0 count
// as Space.
TEST(SplitCharClasses, ClassOfEachRange) {
  struct Case {
    char32_t cp;
    CharClass expected;
  };
  const Case cases[] = {
      {U'0', CharClass::Digit},   {U'9', CharClass::Digit},   {0xFF10, CharClass::Other},
      {0x4E00, CharClass::Cjk},   {0x9FFF, CharClass::Cjk},   {0x3400, CharClass::Cjk},
      {0x20000, CharClass::Cjk},  {0x2FA1F, CharClass::Cjk},  {0xF900, CharClass::Cjk},
      {0x3042, CharClass::Cjk},   {0x30FF, CharClass::Cjk},   {0xAC00, CharClass::Cjk},
      {0xD7AF, CharClass::Cjk},   {0x2000, CharClass::Other}, {0x3000, CharClass::Other},
      {0x303F, CharClass::Other}, {0xFF0C, CharClass::Other}, {U'\t', CharClass::Space},
      {U'\r', CharClass::Space},  {U' ', CharClass::Space},   {0x1C, CharClass::Space},
      {0x85, CharClass::Space},   {0xA0, CharClass::Space},   {0x1680, CharClass::Space},
      {U'.', CharClass::Latin},   {0x01, CharClass::Latin},   {0x7F, CharClass::Latin},
      {0xC0, CharClass::Latin},   {0x24F, CharClass::Latin},  {0xBF, CharClass::Other},
      {0x3A9, CharClass::Other},  {0x416, CharClass::Other},  {0x2FA20, CharClass::Other},
  };
  for (const Case& c : cases) {
    // The code point is printed in hex, so a failing row can be matched to the table.
    EXPECT_EQ(velqor::char_class_of(c.cp), c.expected) << std::hex << static_cast<unsigned>(c.cp);
  }
}

}  // namespace
