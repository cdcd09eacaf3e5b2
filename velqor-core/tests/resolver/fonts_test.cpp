// Theme fonts: reading the font scheme, theme references, and a run's four font slots.
#include <gtest/gtest.h>

#include "resolver/fonts.h"
#include "resolver/props.h"
#include "resolver_fixture.h"

namespace velqor {
namespace {

using resolver_test::parse;

std::string theme_with(std::string_view major, std::string_view minor) {
  return std::string(
             "<a:themeElements><a:clrScheme name=\"Office\"/><a:fontScheme name=\"Office\">") +
         "<a:majorFont>" + std::string(major) + "</a:majorFont><a:minorFont>" + std::string(minor) +
         "</a:minorFont></a:fontScheme></a:themeElements>";
}

TEST(ReadThemeFonts, CollectionsAndScriptFallback) {
  auto theme = parse(
      "a:theme",
      theme_with(
          R"(<a:latin typeface="Calibri Light"/><a:ea typeface="黑体"/><a:cs typeface="Times New Roman"/>)",
          R"(<a:latin typeface=" Calibri "/><a:ea typeface=""/><a:cs typeface=""/>
         <a:font script="Jpan" typeface="游明朝"/><a:font script="Hant" typeface="新細明體"/>
         <a:font script="Hans" typeface="宋体"/>)"));
  const ThemeFonts fonts = read_theme_fonts(theme.root());
  EXPECT_EQ(fonts.major, (FontCollection{"Calibri Light", "黑体", "Times New Roman"}));
  EXPECT_EQ(fonts.minor, (FontCollection{" Calibri ", "新細明體", ""}));
}

TEST(ReadThemeFonts, ScriptEntriesOnly) {
  struct Case {
    const char* minor;
    const char* want_ea;
  };
  const Case cases[] = {
      // Only a supplemental script entry names the Chinese face.
      {R"(<a:latin typeface="Calibri"/><a:font script="Hans" typeface="等线"/>)", "等线"},
      // An empty matching entry is passed over.
      {R"(<a:font script="Hans" typeface=""/><a:font script="Hant" typeface="細明體"/>)", "細明體"},
      {R"(<a:font script="Hans"/><a:font script="Hans" typeface="仿宋"/>)", "仿宋"},
      // Script names are case-sensitive; other scripts never count.
      {R"(<a:font script="hans" typeface="宋体"/><a:font script="Jpan" typeface="MS Mincho"/>)",
       ""},
      // A script attribute in a namespace is not the DrawingML attribute.
      {R"(<a:font x:script="Hans" typeface="宋体"/>)", ""},
      // a:ea wins when it is not empty.
      {R"(<a:ea typeface="楷体"/><a:font script="Hans" typeface="宋体"/>)", "楷体"},
  };
  for (const Case& c : cases) {
    auto theme = parse("a:theme", theme_with("", c.minor));
    EXPECT_EQ(read_theme_fonts(theme.root()).minor.ea, c.want_ea) << c.minor;
  }
}

TEST(ReadThemeFonts, MissingPiecesGiveEmptyTexts) {
  EXPECT_EQ(read_theme_fonts(XmlNode()), ThemeFonts());
  EXPECT_EQ(read_theme_fonts(parse("a:theme", "<a:themeElements/>").root()), ThemeFonts());
  // The root's name does not matter; a font scheme outside a:themeElements is not found.
  EXPECT_EQ(read_theme_fonts(parse("x:other", theme_with(R"(<a:latin typeface="A"/>)", "")).root())
                .major.latin,
            "A");
  EXPECT_EQ(read_theme_fonts(parse("a:theme", R"(<a:fontScheme><a:majorFont>
      <a:latin typeface="A"/></a:majorFont></a:fontScheme>)")
                                 .root()),
            ThemeFonts());
  auto scheme = parse("a:fontScheme", R"(<a:minorFont><a:latin/></a:minorFont>)");
  EXPECT_EQ(read_font_collection(scheme.root(), "minorFont"), FontCollection());
  EXPECT_EQ(read_font_collection(scheme.root(), "majorFont"), FontCollection());
}

ThemeFonts sample_font_theme() {
  ThemeFonts t;
  t.major = {"MajorLatin", "MajorEa", "MajorCs"};
  t.minor = {"MinorLatin", "MinorEa", "MinorCs"};
  return t;
}

TEST(ThemeFontLookup, Values) {
  const ThemeFonts t = sample_font_theme();
  struct Case {
    std::optional<std::string_view> value;
    const char* want;
  };
  const Case cases[] = {
      {"majorAscii", "MajorLatin"},
      {"majorHAnsi", "MajorLatin"},
      {"majorEastAsia", "MajorEa"},
      {"majorBidi", "MajorCs"},
      {"minorAscii", "MinorLatin"},
      {"minorHAnsi", "MinorLatin"},
      {"minorEastAsia", "MinorEa"},
      {"minorBidi", "MinorCs"},
      {" minorEastAsia\t", "MinorEa"},
      {"MinorEastAsia", "MinorLatin"},
      {"EastAsia", "MinorEa"},
      {"major", "MajorLatin"},
      {"majorEastAsia2", "MajorLatin"},
      {"", ""},
      {std::nullopt, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(theme_font_lookup(t, c.value), c.want) << c.value.value_or("<none>");
  }
}

TEST(ResolveFontSlots, ExplicitNamesThemeReferencesAndHint) {
  const ThemeFonts t = sample_font_theme();
  RunProps r;
  r.east_asia = "";
  r.east_asia_theme = "minorEastAsia";
  r.ascii_theme = "majorHAnsi";
  r.cs_theme = "majorBidi";
  r.h_ansi = "Arial";
  r.h_ansi_theme = "minorHAnsi";
  FontSlots s = resolve_font_slots(r, t, true, false);
  EXPECT_EQ(s.east_asia, "MinorEa");  // empty explicit name: the theme font
  EXPECT_EQ(s.ascii, "MajorLatin");
  EXPECT_EQ(s.h_ansi, "Arial");  // a non-empty explicit name wins
  EXPECT_EQ(s.cs, "MajorCs");
  EXPECT_EQ(s.hint, std::nullopt);
  EXPECT_TRUE(s.east_asia_builtin_only);
  EXPECT_FALSE(s.ascii_builtin_only);

  // Each slot stands alone; the hint chooses nothing.
  RunProps only_ascii;
  only_ascii.hint = "eastAsia";
  only_ascii.ascii = " Times ";
  s = resolve_font_slots(only_ascii, t, false, true);
  EXPECT_EQ(s.east_asia, "");
  EXPECT_EQ(s.ascii, " Times ");
  EXPECT_EQ(s.h_ansi, "");
  EXPECT_EQ(s.cs, "");
  EXPECT_EQ(s.hint, "eastAsia");

  // Without a theme, theme references give nothing.
  s = resolve_font_slots(r, ThemeFonts(), false, false);
  EXPECT_EQ(s.east_asia, "");
  EXPECT_EQ(s.ascii, "");
  EXPECT_EQ(s.h_ansi, "Arial");
}

}  // namespace
}  // namespace velqor
