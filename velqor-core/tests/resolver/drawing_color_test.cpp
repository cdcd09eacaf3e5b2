// Colour resolution: hex tests, DrawingML colour elements, theme lookup and VML colour texts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "drawing_color_fixture.h"
#include "resolver/drawing_color.h"

namespace velqor {
namespace {

using drawing_color_test::parse_element;

// The cases show colour is judged by the spread between the largest and smallest of the three
// components: E6E6FF has 0xFF - 0xE6 = 25 and counts as colour, while E7E7FF has 24 and counts as
// grey. Only bare six-digit hex text is tested, so '#', three-digit, seven-digit, padded or
// non-hex input is never coloured.
TEST(IsColoredHex, TellsColourFromGrey) {
  struct Case {
    std::string_view text;
    bool colored;
  };
  const Case cases[] = {
      {"808080", false},  {"FFFFFE", false}, {"E6E6FF", true},  // spread 25 is colour
      {"E7E7FF", false},                                        // spread 24 is grey
      {"000000", false},  {"ffffff", false}, {"ff0000", true},   {"1F497D", true},
      {"#FF0000", false}, {"auto", false},   {"F00", false},     {"", false},
      {"FF00001", false}, {"GG0000", false}, {" FF0000", false},
  };
  // The text is streamed on failure so the failing case is named in the output.
  for (const Case& c : cases) EXPECT_EQ(is_colored_hex(c.text), c.colored) << c.text;
}

// Either letter case is accepted, but the length must be exactly six and each byte must be an
// ASCII hex digit.
TEST(IsHex6, SixAsciiHexDigitsOnly) {
  EXPECT_TRUE(is_hex6("00aAfF"));
  EXPECT_FALSE(is_hex6("00aAf"));
  EXPECT_FALSE(is_hex6("00aAfG"));
  // Six bytes but not six hex characters.
  EXPECT_FALSE(
      is_hex6("\xEF\xBC\x91"
              "234"));
}

// Only seven slots are filled, so accent3 to accent6 are absent and any lookup of them comes back
// empty.
ThemeColors sample_theme() {
  ThemeColors theme;
  theme.colors = {{"dk1", "000000"},  {"lt1", "FFFFFF"},     {"dk2", "1F497D"},
                  {"lt2", "EEECE1"},  {"accent1", "4F81BD"}, {"accent2", "C0504D"},
                  {"hlink", "0000FF"}};
  return theme;
}

// Without a mapping, tx1, bg1, tx2 and bg2 read dk1, lt1, dk2 and lt2; other names are looked up
// as slot names directly.
TEST(ThemeColor, DefaultSlotsAndMapping) {
  ThemeColors theme = sample_theme();
  EXPECT_EQ(theme_color(theme, "tx1"), "000000");
  EXPECT_EQ(theme_color(theme, "bg1"), "FFFFFF");
  EXPECT_EQ(theme_color(theme, "tx2"), "1F497D");
  EXPECT_EQ(theme_color(theme, "bg2"), "EEECE1");
  EXPECT_EQ(theme_color(theme, "accent1"), "4F81BD");
  EXPECT_EQ(theme_color(theme, "dk2"), "1F497D");
  EXPECT_EQ(theme_color(theme, "accent6"), std::nullopt);
  EXPECT_EQ(theme_color(theme, "TX1"), std::nullopt);  // names are exact

  // Mapping values use the long names: light1 reads lt1, dark1 reads dk1, accent2 reads its own
  // slot, and an unknown target such as nowhere gives no colour rather than a fallback.
  theme.mapping = {{"tx1", "light1"}, {"bg1", "dark1"}, {"tx2", "accent2"}, {"bg2", "nowhere"}};
  EXPECT_EQ(theme_color(theme, "tx1"), "FFFFFF");
  EXPECT_EQ(theme_color(theme, "bg1"), "000000");
  EXPECT_EQ(theme_color(theme, "tx2"), "C0504D");
  EXPECT_EQ(theme_color(theme, "bg2"), std::nullopt);
  // The mapping only applies to the four mapped names.
  theme.mapping["accent1"] = "dark1";
  EXPECT_EQ(theme_color(theme, "accent1"), "4F81BD");

  // An empty theme, or a mapping with no colours behind it, resolves nothing.
  EXPECT_EQ(theme_color(ThemeColors{}, "tx1"), std::nullopt);
  ThemeColors mapping_only;
  mapping_only.mapping = {{"tx1", "light1"}};
  EXPECT_EQ(theme_color(mapping_only, "tx1"), std::nullopt);
}

// An empty hex means the element is expected to stay unresolved; source is the text the resolver
// reports for it either way.
struct ColorCase {
  std::string_view xml;  // one colour element; prefixes a and w are bound
  std::optional<std::string_view> hex;
  std::string_view source;
};

// The expected hex is turned into std::optional<std::string> so EXPECT_EQ compares the same type
// as DrawingColor::hex. The theme may be null.
void expect_resolves(const ColorCase& c, const ThemeColors* theme) {
  auto parsed = parse_element(c.xml);
  const DrawingColor color = resolve_drawing_color(parsed.element(), theme);
  const std::optional<std::string> expected =
      c.hex ? std::optional<std::string>(std::string(*c.hex)) : std::nullopt;
  EXPECT_EQ(color.hex, expected) << c.xml;
  EXPECT_EQ(color.source, c.source) << c.xml;
}

// Source is the trimmed val, upper-cased for srgbClr. It falls back to the element's local name
// when the attribute is missing or blank, and is the comma-joined components for scrgbClr. For the
// rounding case, 50000, 10000 and 30000 scale to 127.5, 25.5 and 76.5, and round to even as 128,
// 26 and 76, giving 80, 1A and 4C. Likewise 70000 and 90000 give 178.5 and 229.5, which round to
// B2 and E6.
TEST(ResolveDrawingColor, EachColourKind) {
  const ThemeColors theme = sample_theme();
  const ColorCase cases[] = {
      // System colours: lastClr wins, else the two names Word writes, exact case.
      {R"(<a:sysClr val="windowText" lastClr="000000"/>)", "000000", "windowText"},
      {R"(<a:sysClr val="windowText"/>)", "000000", "windowText"},
      {R"(<a:sysClr val=" window " lastClr=" ff0000 "/>)", "FF0000", "window"},
      {R"(<a:sysClr val="window" lastClr="zzz"/>)", "FFFFFF", "window"},
      {R"(<a:sysClr val="WindowText"/>)", std::nullopt, "WindowText"},
      {R"(<a:sysClr val="btnFace"/>)", std::nullopt, "btnFace"},
      // RGB: trimmed and upper-cased.
      {R"(<a:srgbClr val="1f497d"/>)", "1F497D", "1F497D"},
      {"<a:srgbClr val=\"\xE3\x80\x80"
       "ff0000\t\"/>",
       "FF0000", "FF0000"},  // ideographic space
      {R"(<a:srgbClr val="#ff0000"/>)", std::nullopt, "#FF0000"},
      {R"(<a:srgbClr val="abc"/>)", std::nullopt, "ABC"},
      {R"(<a:srgbClr val=" "/>)", std::nullopt, "srgbClr"},
      {R"(<a:srgbClr/>)", std::nullopt, "srgbClr"},
      // Full case mapping: the ligature U+FB00 upper-cases to "FF".
      {"<a:srgbClr val=\"\xEF\xAC\x80"
       "0000\"/>",
       "FF0000", "FF0000"},
      // Presets.
      {R"(<a:prstClr val="DarkGrey"/>)", "A9A9A9", "DarkGrey"},
      {R"(<a:prstClr val=" red "/>)", "FF0000", "red"},
      {R"(<a:prstClr val="lightGray"/>)", "D3D3D3", "lightGray"},
      {R"(<a:prstClr val="cyan"/>)", std::nullopt, "cyan"},
      {R"(<a:prstClr/>)", std::nullopt, ""},
      // scRGB: 100000 is 255, half-way rounds to even, out of range clamps.
      {R"(<a:scrgbClr r="100000" g="0" b="0"/>)", "FF0000", "100000,0,0"},
      {R"(<a:scrgbClr r="50000" g="10000" b="30000"/>)", "801A4C", "50000,10000,30000"},
      {R"(<a:scrgbClr r="70000" g="90000" b="1"/>)", "B2E600", "70000,90000,1"},
      {R"(<a:scrgbClr r="150000" g="-5" b="+100000"/>)", "FF00FF", "150000,-5,+100000"},
      {R"(<a:scrgbClr r=" 99999999999999999" g="0" b="0"/>)", "FF0000", "99999999999999999,0,0"},
      {R"(<a:scrgbClr r="100%" g="0" b="0"/>)", std::nullopt, "100%,0,0"},
      {R"(<a:scrgbClr r="99999999999999999999" g="0" b="0"/>)", std::nullopt,
       "99999999999999999999,0,0"},
      {R"(<a:scrgbClr r="+-1" g="0" b="0"/>)", std::nullopt, "+-1,0,0"},
      {R"(<a:scrgbClr r="1" g="0"/>)", std::nullopt, "1,0,"},
      {R"(<a:scrgbClr/>)", std::nullopt, "scrgbClr"},
      // Scheme colours go through the theme; transforms other than gray are ignored.
      {R"(<a:schemeClr val="accent1"><a:lumMod val="75000"/></a:schemeClr>)", "4F81BD", "accent1"},
      {R"(<a:schemeClr val=" tx1 "/>)", "000000", "tx1"},
      {R"(<a:schemeClr val="phClr"/>)", std::nullopt, "phClr"},
      // a:gray makes any element grey.
      {R"(<a:schemeClr val="accent2"><a:gray/></a:schemeClr>)", "808080", "schemeClr"},
      {R"(<a:hslClr hue="0" sat="100000" lum="50000"><a:gray/></a:hslClr>)", "808080", "hslClr"},
      {R"(<a:scrgbClr r="100000" g="0" b="0"><a:gray/></a:scrgbClr>)", "808080", "100000,0,0"},
      // Unsupported elements.
      {R"(<a:hslClr hue="0" sat="100000" lum="50000"/>)", std::nullopt, "hslClr"},
      {R"(<a:hslClr r="1"/>)", std::nullopt, "1,,"},
      {R"(<a:noFill/>)", std::nullopt, "noFill"},
      {R"(<w:srgbClr val="FF0000"/>)", std::nullopt, "srgbClr"},  // not DrawingML
  };
  // Every case here is given the sample theme, so only schemeClr results depend on it.
  for (const ColorCase& c : cases) expect_resolves(c, &theme);
}

// With no theme, or a theme with no colours, a scheme colour has no hex, yet its source still
// names the slot.
TEST(ResolveDrawingColor, SchemeColourWithoutThemeIsUnresolved) {
  expect_resolves({R"(<a:schemeClr val="accent1"/>)", std::nullopt, "accent1"}, nullptr);
  const ThemeColors empty;
  expect_resolves({R"(<a:schemeClr val="accent1"/>)", std::nullopt, "accent1"}, &empty);
}

// Each scrgbClr component is trimmed and a missing one is left empty between the commas. Only when
// all three are blank does the element's local name stand in. Other elements always report their
// local name.
TEST(DrawingColorSource, ComponentsElseName) {
  struct Case {
    std::string_view xml;
    std::string_view source;
  };
  const Case cases[] = {
      {R"(<a:scrgbClr r=" 1 " g="2" b="3"/>)", "1,2,3"},
      {R"(<a:scrgbClr b="3"/>)", ",,3"},
      {R"(<a:scrgbClr r=" " g="" b=" "/>)", "scrgbClr"},
      {R"(<a:srgbClr val="FF0000"/>)", "srgbClr"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_element(c.xml);
    EXPECT_EQ(drawing_color_source(parsed.element()), c.source) << c.xml;
  }
}

// The text is trimmed at both ends, including an ideographic space, and the trimmed text is kept
// as the source. Only the first token picks the colour, so a bracketed suffix or trailing word is
// ignored. Three-digit hex doubles each digit, turning #f0a into FF00AA. Names match in any case,
// while unlisted names and longer or shorter hex stay unresolved.
TEST(ParseVmlColor, HexNamesAndTokens) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> hex;
    std::string_view source;
  };
  const Case cases[] = {
      {"#f0a", "FF00AA", "#f0a"},
      {"#ff0000", "FF0000", "#ff0000"},
      {" #ff0000 [3213] ", "FF0000", "#ff0000 [3213]"},
      {"red [10]", "FF0000", "red [10]"},
      {"Red", "FF0000", "Red"},
      {"WindowText", "000000", "WindowText"},
      {"window", "FFFFFF", "window"},
      {"fuchsia", "FF00FF", "fuchsia"},
      {"grey", std::nullopt, "grey"},
      {"buttonFace", std::nullopt, "buttonFace"},
      {"fill darken(118)", std::nullopt, "fill darken(118)"},
      {"#ff00", std::nullopt, "#ff00"},
      {"#gg0000", std::nullopt, "#gg0000"},
      {"#", std::nullopt, "#"},
      {"#ff0000ff", std::nullopt, "#ff0000ff"},
      {"", std::nullopt, ""},
      {"\xE3\x80\x80"
       "blue\xE3\x80\x80"
       "x",
       "0000FF",
       "blue\xE3\x80\x80"
       "x"},
  };
  for (const Case& c : cases) {
    const DrawingColor color = parse_vml_color(c.text);
    // This is the same optional conversion as in expect_resolves, so the comparison is made
    // between like types.
    const std::optional<std::string> expected =
        c.hex ? std::optional<std::string>(std::string(*c.hex)) : std::nullopt;
    EXPECT_EQ(color.hex, expected) << c.text;
    EXPECT_EQ(color.source, c.source) << c.text;
  }
}

}  // namespace
}  // namespace velqor
