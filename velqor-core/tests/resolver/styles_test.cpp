// Style sheet: reading the styles part, lookups, basedOn chains with cycles, heading names, and
// building the sheet from a package.
#include <gtest/gtest.h>

#include "docx_builder.h"
#include "resolver/styles.h"
#include "resolver_fixture.h"

namespace velqor {
namespace {

using resolver_test::parse;
using testdocx::DocxBuilder;

// Keeps the chain's order. Every pointer is dereferenced, so the chain must hold no null.
std::vector<std::string> ids_of(const std::vector<const Style*>& chain) {
  std::vector<std::string> out;
  for (const Style* s : chain) out.push_back(s->id);
  return out;
}

using Ids = std::vector<std::string>;

TEST(ReadStylesXml, EntriesDefaultsAndDuplicates) {
  auto root = parse("w:styles", R"(
      <w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="24"/></w:rPr></w:rPrDefault>
        <w:pPrDefault/></w:docDefaults>
      <w:style w:styleId="Body" w:default="True"><w:name w:val="正文"/></w:style>
      <w:style w:type="paragraph" w:styleId="Body" w:default="on"><w:name w:val="Text"/>
        <w:basedOn w:val=""/></w:style>
      <w:style w:type="character" w:styleId="" w:default="1"><w:name w:val="Empty"/></w:style>
      <w:style w:type="character" w:default="1"><w:name w:val="NoId"/></w:style>
      <w:style w:type="character" w:styleId="Strong" w:default="yes"><w:name w:val="Strong"/></w:style>
      <w:style w:type="table" w:styleId="Grid" w:default="1"><w:name/><w:basedOn/></w:style>
      <w:style w:type="table" w:styleId="Grid2" w:default="1"/>
      <x:style w:styleId="Other"/>)");
  // Four entries survive: Body (once, despite two definitions), Strong, Grid and Grid2. The empty
  // and absent w:styleId and the x:style element make none.
  const StyleTable t = read_styles_xml(root.root());
  // The rPrDefault holds a w:rPr, so it is recorded. The pPrDefault has no w:pPr child, so none is
  // recorded.
  EXPECT_TRUE(t.doc_defaults_rpr);
  EXPECT_FALSE(t.doc_defaults_ppr);
  EXPECT_EQ(t.by_id.size(), 4u);

  const Style* body = style_by_id(t, "Body");
  ASSERT_NE(body, nullptr);
  // The later Body definition supplies the fields. Its basedOn with an empty w:val is kept as an
  // empty string.
  EXPECT_EQ(body->name, "Text");
  EXPECT_EQ(body->based_on, "");
  EXPECT_EQ(style_by_id(t, "正文"), body);  // the first definition's name leads to the last
  EXPECT_EQ(style_by_id(t, "Text"), body);
  EXPECT_EQ(default_style_of_type(t, "paragraph"), body);     // True did not mark; on does
  EXPECT_EQ(default_style_of_type(t, "character"), nullptr);  // empty and absent ids, "yes"
  // Grid and Grid2 both carry w:default 1, and the first in the part is returned.
  const Style* grid = default_style_of_type(t, "table");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->id, "Grid");
  // An empty w:name reads as an empty name. A w:basedOn without w:val gives no value at all,
  // unlike Body's empty string.
  EXPECT_EQ(grid->name, "");
  EXPECT_EQ(grid->based_on, std::nullopt);
  EXPECT_EQ(style_by_id(t, ""), nullptr);
  EXPECT_EQ(style_by_id(t, std::nullopt), nullptr);
  EXPECT_EQ(style_by_id(t, "Other"), nullptr);
  EXPECT_EQ(style_by_id(t, "body"), nullptr);  // case-sensitive

  // A null node gives an empty table, and chains over it are empty.
  const StyleTable empty = read_styles_xml(XmlNode());
  EXPECT_TRUE(empty.by_id.empty());
  EXPECT_TRUE(based_on_chain(empty, "Body").empty());
}

TEST(BasedOnChain, ChainsAndCycles) {
  auto root = parse("w:styles", R"(
      <w:style w:styleId="A"><w:basedOn w:val="B"/></w:style>
      <w:style w:styleId="B"><w:basedOn w:val="A"/></w:style>
      <w:style w:styleId="Self"><w:basedOn w:val="Self"/></w:style>
      <w:style w:styleId="P"><w:basedOn w:val="Q"/></w:style>
      <w:style w:styleId="Q"><w:basedOn w:val="R"/></w:style>
      <w:style w:styleId="R"><w:basedOn w:val="Q"/></w:style>
      <w:style w:styleId="Child"><w:name w:val="Child"/><w:basedOn w:val="Base name"/></w:style>
      <w:style w:styleId="Base"><w:name w:val="Base name"/><w:basedOn w:val="Missing"/></w:style>)");
  const StyleTable t = read_styles_xml(root.root());

  // Chains run from the farthest ancestor to the style itself. basedOn may give a style's name
  // instead of its id, and Base's basedOn names no style, so the walk stops there.
  EXPECT_EQ(ids_of(based_on_chain(t, "Child")), (Ids{"Base", "Child"}));  // basedOn by name
  EXPECT_EQ(ids_of(based_on_chain(t, "Missing")), Ids{});
  // Cycles are recorded as based_on_chain walks them, so the list stays empty until a chain meets
  // one.
  EXPECT_TRUE(recorded_based_on_cycles(t).empty());

  // A and B point at each other. The walk stops before repeating a style, and the cycle is
  // recorded as A, B.
  EXPECT_EQ(ids_of(based_on_chain(t, "A")), (Ids{"B", "A"}));
  EXPECT_EQ(recorded_based_on_cycles(t), (std::vector<Ids>{{"A", "B"}}));
  EXPECT_EQ(ids_of(based_on_chain(t, "B")), (Ids{"A", "B"}));
  EXPECT_EQ(recorded_based_on_cycles(t).size(), 1u);  // the same rotated cycle is not repeated

  // A self-reference gives just the style, and asking twice still leaves one Self entry below.
  EXPECT_EQ(ids_of(based_on_chain(t, "Self")), (Ids{"Self"}));
  EXPECT_EQ(ids_of(based_on_chain(t, "Self")), (Ids{"Self"}));
  // P leads into the loop between Q and R. The chain keeps P last, and the entry recorded for it
  // reads P, R, Q.
  EXPECT_EQ(ids_of(based_on_chain(t, "P")), (Ids{"R", "Q", "P"}));
  EXPECT_EQ(recorded_based_on_cycles(t), (std::vector<Ids>{{"A", "B"}, {"Self"}, {"P", "R", "Q"}}));
}

TEST(BasedOnChain, LongChainEndsInCycle) {
  // A chain far longer than usual, closing on its root: the walk stops once around.
  std::string styles;
  // Each of S0 to S1999 points at the next, and S1999 points back at S0, so the only cycle covers
  // all 2000 styles.
  constexpr int kStyles = 2000;
  for (int i = 0; i < kStyles; ++i) {
    styles += "<w:style w:styleId=\"S" + std::to_string(i) + "\"><w:basedOn w:val=\"S" +
              std::to_string((i + 1) % kStyles) + "\"/></w:style>";
  }
  auto root = parse("w:styles", styles);
  const StyleTable t = read_styles_xml(root.root());
  const auto chain = based_on_chain(t, "S0");
  // The chain holds every style once, with S1999 first (the farthest from S0) and S0 last. The
  // cycle is recorded starting from S0.
  ASSERT_EQ(chain.size(), static_cast<std::size_t>(kStyles));
  EXPECT_EQ(chain.front()->id, "S1999");
  EXPECT_EQ(chain.back()->id, "S0");
  ASSERT_EQ(recorded_based_on_cycles(t).size(), 1u);
  EXPECT_EQ(recorded_based_on_cycles(t)[0].front(), "S0");
}

TEST(StyleHeadingLevel, Names) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> want;
  };
  // A name matches when, after surrounding spaces are trimmed, it is heading in any letter case or
  // 标题, then one space, then one digit 1 to 9. Two spaces, a tab, no space, a prefix, a suffix, a
  // fullwidth digit, 0 or 10 give no level.
  const Case cases[] = {
      {"Heading 1", 1},
      {"  heading 3 ", 3},
      {"HEADING 9", 9},
      {"标题 2", 2},
      {"hEaDiNg 4", 4},
      {"Heading1", std::nullopt},
      {"标题1", std::nullopt},
      {"Heading  1", std::nullopt},
      {"Heading 10", std::nullopt},
      {"Heading 0", std::nullopt},
      {"Heading 1x", std::nullopt},
      {"My Heading 1", std::nullopt},
      {"Heading\t1", std::nullopt},
      {"", std::nullopt},
      {"Heading １", std::nullopt},
  };
  for (const Case& c : cases) {
    Style s;
    s.id = "X";
    s.name = c.name;
    EXPECT_EQ(style_heading_level(s), c.want) << c.name;
  }
}

TEST(BuildStyleSheet, PartsPresentMissingAndBroken) {
  const std::string theme = testdocx::wrap_w(
      "a:theme", R"(<a:themeElements><a:fontScheme><a:minorFont><a:latin typeface="Calibri"/>
                    </a:minorFont></a:fontScheme></a:themeElements>)");
  const std::string numbering = testdocx::wrap_w(
      "w:numbering", R"(<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"/></w:abstractNum>
                        <w:num w:numId="1"><w:abstractNumId w:val="1"/></w:num>)");

  // No styles part: the style table is empty, theme fonts and numbering are still read.
  {
    DocxBuilder b;
    b.theme(theme).numbering(numbering);
    auto m = resolver_test::open_model(b);
    ASSERT_TRUE(m.sheet);
    EXPECT_TRUE(m.sheet->styles.by_id.empty());
    EXPECT_EQ(m.sheet->theme_fonts.minor.latin, "Calibri");
    EXPECT_TRUE(numbering_level(m.sheet->numbering, 1, 0).has_value());
  }
  // A styles part that is not well-formed fails with the part reader's message.
  {
    DocxBuilder b;
    b.theme(theme).numbering(numbering).styles("<w:styles><w:style>");
    const testdocx::OpenedDocx opened = testdocx::open_built(b);
    ASSERT_TRUE(opened.parts);
    auto sheet = build_style_sheet(*opened.parts);
    ASSERT_FALSE(sheet.ok());
    // The styles part is read as word/styles.xml, and asking part_xml for it directly gives the
    // same message.
    auto direct = part_xml(*opened.parts, PartName("word/styles.xml"));
    ASSERT_FALSE(direct.ok());
    EXPECT_EQ(sheet.error(), direct.error());
  }
  // The styles part is read before the theme: its failure decides the message.
  {
    DocxBuilder b;
    b.theme("<a:theme").styles("<w:styles");
    const testdocx::OpenedDocx opened = testdocx::open_built(b);
    ASSERT_TRUE(opened.parts);
    auto sheet = build_style_sheet(*opened.parts);
    ASSERT_FALSE(sheet.ok());
    // With the theme also broken, the message only has to mention styles.
    EXPECT_NE(sheet.error().find("styles"), std::string::npos) << sheet.error();
  }
}

}  // namespace
}  // namespace velqor
