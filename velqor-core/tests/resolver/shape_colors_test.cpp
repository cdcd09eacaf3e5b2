// Theme colours read from a package, and the shape colours listed under a paragraph.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "docx_builder.h"
#include "drawing_color_fixture.h"
#include "loader/parts.h"
#include "resolver/drawing_color.h"

namespace velqor {
namespace {

using drawing_color_test::open_built;
using drawing_color_test::parse_element;
using ColorMap = std::map<std::string, std::string, std::less<>>;

// DrawingML main namespace, bound to the a prefix of each theme part these tests build.
constexpr std::string_view kA = "http://schemas.openxmlformats.org/drawingml/2006/main";

// Wraps the given slots, unescaped, in a:theme/a:themeElements/a:clrScheme, which is where
// read_theme_colors looks for colour slots.
std::string theme_xml(std::string_view scheme) {
  return "<a:theme xmlns:a=\"" + std::string(kA) +
         "\" name=\"Office\"><a:themeElements><a:clrScheme name=\"Office\">" + std::string(scheme) +
         "</a:clrScheme></a:themeElements></a:theme>";
}

// The settings part carries w:clrSchemeMapping, and `content` goes unescaped inside the w:settings
// root that wrap_w builds.
std::string settings_xml(std::string_view content) {
  return testdocx::wrap_w("w:settings", content);
}

TEST(ReadThemeColors, SchemeSlotsAndMapping) {
  testdocx::DocxBuilder builder;
  // These slots also show that a sysClr takes its lastClr, a window sysClr without one still gives
  // FFFFFF, and srgbClr hex comes back upper-case (1f497d becomes 1F497D). A prstClr name resolves
  // (red becomes FF0000), and a slot outside the usual names, custom, is kept.
  builder.theme(theme_xml(R"(<a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1>)"
                          R"(<a:lt1><a:sysClr val="window"/></a:lt1>)"
                          R"(<a:dk2><a:srgbClr val="1f497d"/></a:dk2>)"
                          R"(<a:lt2/>)"
                          R"(<a:accent1><a:srgbClr val="111111"/></a:accent1>)"
                          R"(<a:accent2><a:hslClr hue="0"/></a:accent2>)"
                          R"(<a:accent3><a:schemeClr val="dk1"/></a:accent3>)"
                          R"(<a:custom><a:prstClr val="red"/></a:custom>)"
                          R"(<a:accent1><a:srgbClr val="4F81BD"/></a:accent1>)"));
  builder.settings(
      settings_xml(R"(<w:clrSchemeMapping w:bg1="light1" w:t1="dark1" w:tx1="light1" w:bg2="")"
                   R"( w:tx2="accent1" bg2="dark2"/>)"));
  auto opened = open_built(builder);
  ASSERT_TRUE(opened.parts);
  Result<ThemeColors> theme = read_theme_colors(*opened.parts);
  ASSERT_TRUE(theme.ok()) << theme.error();
  // An empty slot, an hslClr and a scheme reference (no theme while the theme is read) are left
  // out; a later slot of one name replaces the earlier.
  EXPECT_EQ(theme->colors, (ColorMap{{"dk1", "000000"},
                                     {"lt1", "FFFFFF"},
                                     {"dk2", "1F497D"},
                                     {"accent1", "4F81BD"},
                                     {"custom", "FF0000"}}));
  // t1 is not read; an empty or unqualified attribute makes no entry.
  EXPECT_EQ(theme->mapping, (ColorMap{{"bg1", "light1"}, {"tx1", "light1"}, {"tx2", "accent1"}}));
  // theme_color goes through the mapping first. tx1 maps to light1, which is read as the lt1 slot,
  // FFFFFF. tx2 maps to accent1, whose later definition 4F81BD won.
  EXPECT_EQ(theme_color(*theme, "tx1"), "FFFFFF");
  EXPECT_EQ(theme_color(*theme, "tx2"), "4F81BD");
}

// A package without theme and settings parts is not an error. Neither are parts that lack a
// clrScheme and a clrSchemeMapping. Both give a default-constructed ThemeColors.
TEST(ReadThemeColors, MissingPartsAndElementsGiveEmptyMaps) {
  {
    auto opened = open_built(testdocx::DocxBuilder{});
    ASSERT_TRUE(opened.parts);
    Result<ThemeColors> theme = read_theme_colors(*opened.parts);
    ASSERT_TRUE(theme.ok()) << theme.error();
    EXPECT_EQ(*theme, ThemeColors{});
  }
  {
    testdocx::DocxBuilder builder;
    builder.theme("<a:theme xmlns:a=\"" + std::string(kA) + "\"><a:themeElements/></a:theme>");
    builder.settings(settings_xml("<w:zoom w:percent=\"100\"/>"));
    auto opened = open_built(builder);
    ASSERT_TRUE(opened.parts);
    Result<ThemeColors> theme = read_theme_colors(*opened.parts);
    ASSERT_TRUE(theme.ok()) << theme.error();
    EXPECT_EQ(*theme, ThemeColors{});
  }
}

// A part that is not well-formed makes the whole read fail. The failure carries exactly the
// message part_xml gives for that part, not a message of its own.
TEST(ReadThemeColors, UnreadablePartGivesItsError) {
  {
    testdocx::DocxBuilder builder;
    builder.theme("<a:theme xmlns:a=\"x\"><broken></a:theme>");
    builder.settings("<w:settings");
    auto opened = open_built(builder);
    ASSERT_TRUE(opened.parts);
    Result<ThemeColors> theme = read_theme_colors(*opened.parts);
    ASSERT_FALSE(theme.ok());
    // With both parts broken, the reported error is the theme part's.
    Result<const XmlDocument*> direct = part_xml(*opened.parts, *opened.parts->theme);
    ASSERT_FALSE(direct.ok());
    EXPECT_EQ(theme.error(), direct.error());
  }
  {
    testdocx::DocxBuilder builder;
    builder.theme(theme_xml(R"(<a:dk1><a:srgbClr val="000000"/></a:dk1>)"));
    builder.settings("<w:settings");
    auto opened = open_built(builder);
    ASSERT_TRUE(opened.parts);
    Result<ThemeColors> theme = read_theme_colors(*opened.parts);
    ASSERT_FALSE(theme.ok());
    Result<const XmlDocument*> direct = part_xml(*opened.parts, *opened.parts->settings);
    ASSERT_FALSE(direct.ok());
    EXPECT_EQ(theme.error(), direct.error());
  }
}

// ---- shape_colors ----

// One record as "index line|fill hex source", hex "-" when unresolved.
std::string describe(const ShapeColor& c) {
  // Any kind other than line prints as fill. Source prints as recorded: for an srgbClr that is its
  // upper-cased hex, and for a scheme or preset colour it is the name.
  return std::to_string(c.shape_index) + (c.kind == ShapeColorKind::line ? " line " : " fill ") +
         (c.hex ? *c.hex : std::string("-")) + " " + c.source;
}

struct Walked {
  std::vector<std::string> records;
  std::uint64_t counter = 0;
};

// This theme has three slots and no mapping. The tx1 case below still resolves to dk1's 000000, so
// tx1 reaches dk1 without any mapping entry.
ThemeColors shape_theme() {
  ThemeColors theme;
  theme.colors = {{"dk1", "000000"}, {"lt1", "FFFFFF"}, {"accent1", "4F81BD"}};
  return theme;
}

// Wraps the content in one w:p and seeds the counter from `start`. shape_colors appends to `out`
// and advances the counter through the reference, once per shape.
Walked walk(std::string_view paragraph_content, std::uint64_t start = 0) {
  auto parsed = parse_element("<w:p>" + std::string(paragraph_content) + "</w:p>");
  std::vector<ShapeColor> out;
  Walked walked;
  walked.counter = start;
  shape_colors(parsed.element(), shape_theme(), out, walked.counter);
  for (const ShapeColor& c : out) walked.records.push_back(describe(c));
  return walked;
}

// A Word shape inside a floating drawing; `sp_pr` and `style` are the contents of wps:spPr and
// wps:style (no element when the text is "none").
std::string wsp(std::string_view sp_pr, std::string_view style, std::string_view extra = "") {
  // Children come in a fixed order: spPr, then style, then `extra`. The tests use `extra` to put
  // shapes or a text box inside this shape.
  std::string xml = "<wps:wsp>";
  if (sp_pr != "none") xml += "<wps:spPr>" + std::string(sp_pr) + "</wps:spPr>";
  if (style != "none") xml += "<wps:style>" + std::string(style) + "</wps:style>";
  return xml + std::string(extra) + "</wps:wsp>";
}

std::string drawing(std::string_view shapes) {
  return "<w:r><w:drawing><wp:anchor><a:graphic><a:graphicData>" + std::string(shapes) +
         "</a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>";
}

// This is the style fallback most cases use: a line of accent1 (4F81BD) and a fill of lt1
// (FFFFFF). The effectRef never appears in any record, so it is read as neither kind.
constexpr std::string_view kStyle =
    R"(<a:lnRef idx="2"><a:schemeClr val="accent1"/></a:lnRef>)"
    R"(<a:fillRef idx="1"><a:schemeClr val="lt1"/></a:fillRef>)"
    R"(<a:effectRef idx="0"><a:schemeClr val="accent1"/></a:effectRef>)";

using Records = std::vector<std::string>;

TEST(ShapeColors, WordShapeLineAndFill) {
  struct Case {
    std::string_view name;
    std::string sp_pr;
    std::string style;
    Records expected;
  };
  // Line records come before fill records. The source is the colour element's value, or the
  // holder's name (fillRef, solidFill) when the holder has no colour element and the hex is "-".
  // idx=" 0" with a space is not taken as zero. pattFill, blipFill and noFill stop the fill
  // fallback, and straightConnector1 and bentConnector3 drop the fill while bentConnector6 keeps
  // it.
  const Case cases[] = {
      {"explicit line and fill",
       R"(<a:prstGeom prst="rect"/><a:solidFill><a:srgbClr val="ff0000"/></a:solidFill>)"
       R"(<a:ln w="9525"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill></a:ln>)",
       std::string(kStyle),
       {"0 line 000000 tx1", "0 fill FF0000 FF0000"}},
      {"no a:ln and no fill fall back to the style",
       R"(<a:prstGeom prst="rect"/>)",
       std::string(kStyle),
       {"0 line 4F81BD accent1", "0 fill FFFFFF lt1"}},
      {"no spPr at all falls back to the style",
       "none",
       std::string(kStyle),
       {"0 line 4F81BD accent1", "0 fill FFFFFF lt1"}},
      {"a:ln noFill draws no line, even with a style lnRef",
       R"(<a:noFill/><a:ln><a:noFill/></a:ln>)",
       std::string(kStyle),
       {}},
      {"a:ln without a fill of its own falls back",
       R"(<a:ln w="12700"><a:prstDash val="dash"/></a:ln><a:blipFill/>)",
       std::string(kStyle),
       {"0 line 4F81BD accent1"}},
      {"style references with idx 0 draw nothing",
       "",
       R"(<a:lnRef idx="0"><a:srgbClr val="FF0000"/></a:lnRef>)"
       R"(<a:fillRef idx="0"><a:srgbClr val="FF0000"/></a:fillRef>)",
       {}},
      {"an absent idx draws",
       "",
       R"(<a:lnRef><a:srgbClr val="FF0000"/></a:lnRef><a:fillRef idx=" 0"/>)",
       {"0 line FF0000 FF0000", "0 fill - fillRef"}},
      {"pattern fill stops the fill fallback",
       R"(<a:pattFill prst="pct5"><a:fgClr><a:srgbClr val="FF0000"/></a:fgClr></a:pattFill>)",
       std::string(kStyle),
       {"0 line 4F81BD accent1"}},
      {"noFill wins over a solidFill beside it",
       R"(<a:solidFill><a:srgbClr val="FF0000"/></a:solidFill><a:noFill/>)",
       std::string(kStyle),
       {"0 line 4F81BD accent1"}},
      {"a connector has no fill",
       R"(<a:prstGeom prst="straightConnector1"/><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>)",
       std::string(kStyle),
       {"0 line 4F81BD accent1"}},
      {"bent and curved connectors are lines",
       R"(<a:prstGeom prst="bentConnector3"/>)",
       std::string(kStyle),
       {"0 line 4F81BD accent1"}},
      {"bentConnector6 is not a connector preset",
       R"(<a:prstGeom prst="bentConnector6"/>)",
       std::string(kStyle),
       {"0 line 4F81BD accent1", "0 fill FFFFFF lt1"}},
      {"a holder without a colour element is recorded unresolved",
       R"(<a:solidFill/><a:ln><a:solidFill><a:prstClr val="cyan"/></a:solidFill></a:ln>)",
       "none",
       {"0 line - cyan", "0 fill - solidFill"}},
      {"gradient stops each give a record",
       R"(<a:gradFill><a:gsLst><a:gs pos="0"><a:srgbClr val="FF0000"/></a:gs>)"
       R"(<a:gs pos="50000"><a:schemeClr val="accent1"/></a:gs>)"
       R"(<a:gs pos="100000"><a:srgbClr val="FFFFFF"/></a:gs></a:gsLst></a:gradFill>)"
       R"(<a:ln><a:gradFill><a:gsLst><a:gs pos="0"><a:srgbClr val="000000"/></a:gs>)"
       R"(<a:gs pos="100000"><a:srgbClr val="808080"/></a:gs></a:gsLst></a:gradFill></a:ln>)",
       std::string(kStyle),
       {"0 line 000000 000000", "0 line 808080 808080", "0 fill FF0000 FF0000",
        "0 fill 4F81BD accent1", "0 fill FFFFFF FFFFFF"}},
  };
  // Every case is one shape, so the counter ends at 1 even where nothing is recorded.
  for (const Case& c : cases) {
    const Walked walked = walk(drawing(wsp(c.sp_pr, c.style)));
    EXPECT_EQ(walked.records, c.expected) << c.name;
    EXPECT_EQ(walked.counter, 1u) << c.name;
  }
}

// A missing or blank strokecolor gives 000000, and a missing or blank fillcolor gives FFFFFF, with
// the default hex as source. #f0a widens each digit to give FF00AA. A trailing [10] is dropped
// from the value but kept in the source.
TEST(ShapeColors, VmlShapes) {
  struct Case {
    std::string_view name;
    std::string_view shape;
    Records expected;
  };
  // In "other line kinds" the three elements are shapes 0, 1 and 2. The arc is counted, but
  // stroked f leaves it no record, and grey stays unresolved at index 2.
  const Case cases[] = {
      {"defaults",
       R"(<v:rect style="width:10pt"/>)",
       {"0 line 000000 000000", "0 fill FFFFFF FFFFFF"}},
      {"short hex and a trailing index",
       R"(<v:oval strokecolor="#f0a" fillcolor="red [10]"/>)",
       {"0 line FF00AA #f0a", "0 fill FF0000 red [10]"}},
      {"blank colours take the defaults",
       R"(<v:roundrect strokecolor=" " fillcolor=""/>)",
       {"0 line 000000 000000", "0 fill FFFFFF FFFFFF"}},
      {"switched off", R"(<v:shape stroked="false" filled="f" fillcolor="red"/>)", {}},
      {"only exact f/false switch off",
       R"(<v:shape stroked="False" filled="0"/>)",
       {"0 line 000000 000000", "0 fill FFFFFF FFFFFF"}},
      {"lines have no fill",
       R"(<v:line strokecolor="blue" fillcolor="red"/>)",
       {"0 line 0000FF blue"}},
      {"other line kinds",
       R"(<v:polyline/><v:arc stroked="f"/><v:curve strokecolor="grey"/>)",
       {"0 line 000000 000000", "2 line - grey"}},
      {"unknown VML elements are not shapes", R"(<v:image/><v:textpath/>)", {}},
  };
  for (const Case& c : cases) {
    const Walked walked = walk("<w:r><w:pict>" + std::string(c.shape) + "</w:pict></w:r>");
    EXPECT_EQ(walked.records, c.expected) << c.name;
  }
}

// Counter trace from 7: the colourless Word shape is 7, the switched-off VML rect is 8, and the
// red shape is 9, the only one recorded. Three shapes leave the counter at 10.
TEST(ShapeColors, CounterAdvancesForEveryShapeFromTheCallersValue) {
  const std::string no_colour = wsp(R"(<a:noFill/><a:ln><a:noFill/></a:ln>)", "none");
  const std::string red = wsp(R"(<a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>)"
                              R"(<a:ln><a:noFill/></a:ln>)",
                              "none");
  const Walked walked =
      walk(drawing(no_colour) + "<w:r><w:pict><v:rect stroked=\"f\" filled=\"f\"/></w:pict></w:r>" +
               drawing(red),
           7);
  EXPECT_EQ(walked.records, (Records{"9 fill FF0000 FF0000"}));
  EXPECT_EQ(walked.counter, 10u);
}

TEST(ShapeColors, GroupsAndNestingComeAfterTheirHolder) {
  // A VML group holds shapes; a Word shape holding another is recorded before it.
  const std::string inner = wsp("", "none");  // no colour at all but still counted
  const std::string outer =
      wsp(R"(<a:ln><a:solidFill><a:srgbClr val="0000FF"/></a:solidFill></a:ln><a:noFill/>)", "none",
          inner + wsp(R"(<a:solidFill><a:srgbClr val="00FF00"/></a:solidFill>)", "none"));
  const Walked walked = walk(
      drawing(outer) +
      R"(<w:r><w:pict><v:group><v:rect strokecolor="red"/><v:line/></v:group></w:pict></w:r>)");
  // Indices: the outer shape is 0 (blue line, and its noFill leaves no fill), the empty inner
  // shape is 1 and the green one is 2. The v:group itself is not counted: its rect and line take 3
  // and 4, so the counter ends at 5.
  EXPECT_EQ(walked.records,
            (Records{"0 line 0000FF 0000FF", "2 fill 00FF00 00FF00", "3 line FF0000 red",
                     "3 fill FFFFFF FFFFFF", "4 line 000000 000000"}));
  EXPECT_EQ(walked.counter, 5u);
}

// Shapes inside w:txbxContent, under wps:txbx or v:textbox, are neither counted nor recorded. The
// counter's 2 is the two holding shapes, both without colour.
TEST(ShapeColors, TextBoxContentsAreNotEntered) {
  const std::string textbox_paragraph =
      R"(<w:p><w:r><w:pict><v:rect strokecolor="red"/></w:pict></w:r></w:p>)";
  const std::string wps_box =
      wsp(R"(<a:ln><a:noFill/></a:ln><a:noFill/>)", "none",
          "<wps:txbx><w:txbxContent>" + textbox_paragraph + "</w:txbxContent></wps:txbx>");
  const std::string vml_box =
      "<w:r><w:pict><v:shape stroked=\"f\" filled=\"f\"><v:textbox>"
      "<w:txbxContent>" +
      textbox_paragraph + "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>";
  const Walked walked = walk(drawing(wps_box) + vml_box);
  EXPECT_TRUE(walked.records.empty());
  EXPECT_EQ(walked.counter, 2u);
}

// Shapes nested inside a gradient fill: each shape lists the stops of its own fill, up to the
// next shape, so stops are never listed once per enclosing shape.
std::string shape_in_fill(std::string_view own_stops, std::string_view nested) {
  // `nested` goes inside this shape's gradFill after its own stops, so an inner shape sits within
  // the outer fill.
  return wsp("<a:gradFill>" + std::string(own_stops) + std::string(nested) + "</a:gradFill>",
             "none");
}

TEST(ShapeColors, NestedShapesInAFillKeepTheirOwnStops) {
  const std::string stops = R"(<a:gs pos="0"><a:srgbClr val="FF0000"/></a:gs>)"
                            R"(<a:gs pos="100000"><a:srgbClr val="0000FF"/></a:gs>)";
  const std::string vml = R"(<v:rect stroked="f" fillcolor="green"/>)";
  const std::string outer =
      shape_in_fill(R"(<a:gsLst><a:gs pos="0"><a:srgbClr val="00FF00"/></a:gs></a:gsLst>)",
                    shape_in_fill("", shape_in_fill(stops, vml)));
  // Indices: the outer shape is 0 with its one 00FF00 stop, the empty middle shape is 1 and the
  // two-stop shape is 2. The VML rect is 3, and its fillcolor green gives 008000.
  const Walked walked = walk(drawing(outer));
  EXPECT_EQ(walked.records, (Records{"0 fill 00FF00 00FF00", "2 fill FF0000 FF0000",
                                     "2 fill 0000FF 0000FF", "3 fill 008000 green"}));
  EXPECT_EQ(walked.counter, 4u);

  // Forty shapes deep around four stops: four records, not four per enclosing shape.
  std::string deep = shape_in_fill(stops + stops, "");
  for (int level = 1; level < 40; ++level) deep = shape_in_fill("", deep);
  const Walked deep_walk = walk(drawing(deep));
  EXPECT_EQ(deep_walk.records.size(), 4u);
  EXPECT_EQ(deep_walk.counter, 40u);
}

// Here only mc:Choice is walked: its shape is 0, and the red v:rect in mc:Fallback is neither
// recorded nor counted.
TEST(ShapeColors, AlternateContentCountsOnlyItsChoice) {
  const std::string content =
      "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">" +
      drawing(wsp(R"(<a:solidFill><a:srgbClr val="FF0000"/></a:solidFill><a:ln><a:noFill/></a:ln>)",
                  "none")) +
      "</mc:Choice><mc:Fallback><w:pict><v:rect fillcolor=\"red\"/></w:pict></mc:Fallback>"
      "</mc:AlternateContent></w:r>";
  const Walked walked = walk(content);
  EXPECT_EQ(walked.records, (Records{"0 fill FF0000 FF0000"}));
  EXPECT_EQ(walked.counter, 1u);

  // With no Choice, the Fallback is walked, even though it sits directly in the paragraph rather
  // than in a run. filled f leaves only the line record.
  const Walked fallback_only = walk(
      "<mc:AlternateContent><mc:Fallback><w:r><w:pict><v:oval strokecolor=\"blue\" filled=\"f\"/>"
      "</w:pict></w:r></mc:Fallback></mc:AlternateContent>");
  EXPECT_EQ(fallback_only.records, (Records{"0 line 0000FF blue"}));
}

// A default XmlNode counts as no holder and appends nothing. A holder appends one record from its
// colour child: source, resolved hex, the given shape index and the kind, in ShapeColor's member
// order.
TEST(PushHolderColor, NoHolderAppendsNothing) {
  std::vector<ShapeColor> out;
  push_holder_color(XmlNode{}, shape_theme(), ShapeColorKind::fill, 3, out);
  EXPECT_TRUE(out.empty());
  auto parsed = parse_element(R"(<a:fillRef idx="1"><a:schemeClr val="accent1"/></a:fillRef>)");
  push_holder_color(parsed.element(), shape_theme(), ShapeColorKind::fill, 3, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], (ShapeColor{"accent1", std::string("4F81BD"), 3, ShapeColorKind::fill}));
}

}  // namespace
}  // namespace velqor
