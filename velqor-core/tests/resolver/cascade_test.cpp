// The cascade over whole packages: layer lists and labels, table first-row formatting, the
// numbering layer, run layers, the toggle rule across sources, theme fonts and outline levels.
#include <gtest/gtest.h>

#include <functional>

#include "docx_builder.h"
#include "resolver/cascade.h"
#include "resolver_fixture.h"
#include "xml/xml_ns.h"

namespace velqor {
namespace {

using resolver_test::labels_of;
using resolver_test::Model;
using resolver_test::open_model;
using resolver_test::styles_xml;
using testdocx::DocxBuilder;
using Labels = std::vector<std::string>;

// Style part that model_with gives every package. The defaults carry an east-Asian theme reference
// and 120 after each paragraph. Normal is the default paragraph style, with both-justification.
// NoName has no w:name, so its id labels it. ListPara pulls in numId 7 at level 1 over its own
// left indent of 420. Grid, based on Base, lists its lastRow formatting before its firstRow
// formatting, so only the table look can decide which one applies.
constexpr const char* kStyles = R"(
  <w:docDefaults>
    <w:rPrDefault><w:rPr><w:rFonts w:eastAsiaTheme="minorEastAsia"/></w:rPr></w:rPrDefault>
    <w:pPrDefault><w:pPr><w:spacing w:after="120"/></w:pPr></w:pPrDefault>
  </w:docDefaults>
  <w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="正文"/>
    <w:pPr><w:jc w:val="both"/></w:pPr></w:style>
  <w:style w:type="paragraph" w:styleId="NoName"><w:basedOn w:val="Normal"/></w:style>
  <w:style w:type="paragraph" w:styleId="ListPara"><w:name w:val="List Paragraph"/>
    <w:basedOn w:val="Normal"/>
    <w:pPr><w:numPr><w:ilvl w:val="1"/><w:numId w:val="7"/></w:numPr><w:ind w:left="420"/></w:pPr>
  </w:style>
  <w:style w:type="paragraph" w:styleId="BoldPara"><w:name w:val="Bold Para"/>
    <w:rPr><w:b/><w:i/></w:rPr></w:style>
  <w:style w:type="character" w:styleId="BaseChar"><w:name w:val="Base Char"/>
    <w:rPr><w:rFonts w:ascii="Arial"/><w:b/></w:rPr></w:style>
  <w:style w:type="character" w:styleId="Emph"><w:name w:val="Emphasis"/><w:basedOn w:val="BaseChar"/>
    <w:rPr><w:color w:val="FF0000"/></w:rPr></w:style>
  <w:style w:type="table" w:styleId="Base"><w:name w:val="Base"/>
    <w:pPr><w:spacing w:before="60"/></w:pPr></w:style>
  <w:style w:type="table" w:styleId="Grid"><w:name w:val="Grid"/><w:basedOn w:val="Base"/>
    <w:rPr><w:sz w:val="18"/></w:rPr>
    <w:tblStylePr w:type="lastRow"><w:rPr><w:i/></w:rPr></w:tblStylePr>
    <w:tblStylePr w:type="firstRow"><w:rPr><w:b/></w:rPr><w:pPr><w:jc w:val="center"/></w:pPr></w:tblStylePr>
  </w:style>)";

// Numbering part: numId 7 maps to abstract 3. Level 0 gives a left indent of 300 and a bold w:rPr.
// Level 1 gives a left indent of 840 and outlineLvl 2, which outline_level reports as 3 because
// the reported levels count from 1.
constexpr const char* kNumbering = R"(
  <w:abstractNum w:abstractNumId="3">
    <w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/>
      <w:pPr><w:ind w:left="300"/></w:pPr><w:rPr><w:b/></w:rPr></w:lvl>
    <w:lvl w:ilvl="1"><w:numFmt w:val="decimal"/><w:lvlText w:val="%1.%2"/>
      <w:pPr><w:ind w:left="840"/><w:outlineLvl w:val="2"/></w:pPr></w:lvl>
  </w:abstractNum>
  <w:num w:numId="7"><w:abstractNumId w:val="3"/></w:num>)";

// Theme whose minor east-Asian typeface is empty; the only east-Asian face it names is in the Hans
// script entry, which theme_fonts.minor.ea is expected to pick up.
constexpr const char* kTheme =
    R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:themeElements><a:fontScheme>
  <a:majorFont><a:latin typeface="Calibri Light"/><a:ea typeface=""/></a:majorFont>
  <a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/>
    <a:font script="Hans" typeface="等线"/></a:minorFont>
  </a:fontScheme></a:themeElements></a:theme>)";

// Builds a one-column, two-row table so that m.para can find each cell's paragraph by its text.
// `look` is pasted in raw as the attributes of w:tblLook, for example w:firstRow="1".
std::string table(std::string_view style, std::string_view look, std::string_view first,
                  std::string_view second) {
  return "<w:tbl><w:tblPr><w:tblStyle w:val=\"" + std::string(style) + "\"/><w:tblLook " +
         std::string(look) + "/></w:tblPr><w:tr><w:tc><w:p><w:r><w:t>" + std::string(first) +
         "</w:t></w:r></w:p></w:tc></w:tr><w:tr><w:tc><w:p><w:r><w:t>" + std::string(second) +
         "</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
}

// Package with the shared styles, numbering and theme around `body`. Tests that need a different
// style part, or none, build their own DocxBuilder instead.
Model model_with(std::string body) {
  DocxBuilder b;
  b.styles(styles_xml(kStyles))
      .numbering(testdocx::wrap_w("w:numbering", kNumbering))
      .theme(kTheme)
      .body(std::move(body));
  return open_model(b);
}

// Twenty paragraphs, each parsed alone just before `check` sees it and freed right after, of
// the styles ListPara and BoldPara in turn (BoldPara for odd `i`).
void for_each_lone_paragraph(const std::function<void(const Paragraph&, int)>& check) {
  // Even i gets ListPara and odd i gets BoldPara; the callers check their expected bold against
  // that pattern.
  for (int i = 0; i < 20; ++i) {
    const char* style = i % 2 ? "BoldPara" : "ListPara";
    auto parsed = resolver_test::parse(
        "w:p", std::string("<w:pPr><w:pStyle w:val=\"") + style + "\"/></w:pPr>");
    // Only label and node are set. The record has no runs, text or table row, so it stands for a
    // body paragraph outside any table.
    Paragraph record;
    record.label = "document";
    record.node = parsed.root();
    check(record, i);
  }
}

// A paragraph without w:pPr still gets a direct layer, and the layer order is fixed: built-in,
// docDefaults, paragraph styles, then direct.
TEST(ParagraphLayers, DefaultStyleAndFold) {
  Model m = model_with(R"(<w:p><w:r><w:t>plain</w:t></w:r></w:p>
      <w:p><w:pPr><w:pStyle w:val="NoName"/><w:spacing w:after="0"/></w:pPr><w:r><w:t>noname</w:t></w:r></w:p>)");
  ASSERT_TRUE(m.sheet);
  const auto plain = resolve_paragraph_props(*m.sheet, m.para("plain"));
  EXPECT_EQ(labels_of(plain.layers),
            (Labels{"Word 内置默认", "文档默认 docDefaults", "样式 正文", "段落直接格式 w:pPr"}));
  EXPECT_EQ(plain.layers[0].kind, LayerKind::BuiltIn);
  EXPECT_EQ(plain.layers[1].kind, LayerKind::DocDefaults);
  EXPECT_EQ(plain.layers[2].kind, LayerKind::ParagraphStyle);
  EXPECT_EQ(plain.layers[3].kind, LayerKind::Direct);
  EXPECT_EQ(plain.paragraph_props.jc, "both");
  // Nothing in the package sets line spacing, so 240 and "auto" can only come from the built-in
  // layer.
  EXPECT_EQ(plain.paragraph_props.line, 240);
  EXPECT_EQ(plain.paragraph_props.line_rule, "auto");
  EXPECT_EQ(plain.paragraph_props.spacing_after, 120);

  // A style without a name is labelled by its id; a direct 0 replaces the default's 120.
  const auto noname = resolve_paragraph_props(*m.sheet, m.para("noname"));
  // The basedOn chain is listed base first: Normal comes before NoName. The later layer wins on a
  // conflict, which is why NoName's direct 0 beats the default 120.
  EXPECT_EQ(labels_of(noname.layers), (Labels{"Word 内置默认", "文档默认 docDefaults", "样式 正文",
                                              "样式 NoName", "段落直接格式 w:pPr"}));
  EXPECT_EQ(noname.paragraph_props.spacing_after, 0);
  EXPECT_EQ(noname.paragraph_props.p_style, "NoName");
}

// Table style layers sit between docDefaults and the paragraph style, with the base before the
// derived style. Grid's first-row layer is added only for a first-row paragraph whose table look
// turns firstRow on.
TEST(ParagraphLayers, TableStyleFirstRow) {
  Model m = model_with(table("Grid", R"(w:firstRow="1")", "r0", "r1") +
                       table("Grid", R"(w:firstRow="0")", "off0", "off1"));
  ASSERT_TRUE(m.sheet);
  EXPECT_EQ(labels_of(paragraph_layers(*m.sheet, m.para("r0"))),
            (Labels{"Word 内置默认", "文档默认 docDefaults", "表格样式 Base", "表格样式 Grid",
                    "表格样式 Grid(首行)", "样式 正文", "段落直接格式 w:pPr"}));
  const Labels without_first_row = {"Word 内置默认", "文档默认 docDefaults",
                                    "表格样式 Base", "表格样式 Grid",
                                    "样式 正文",     "段落直接格式 w:pPr"};
  // r1 is in the second row and off0 is in a table whose look has firstRow="0"; both lose only the
  // conditional layer.
  EXPECT_EQ(labels_of(paragraph_layers(*m.sheet, m.para("r1"))), without_first_row);
  EXPECT_EQ(labels_of(paragraph_layers(*m.sheet, m.para("off0"))), without_first_row);

  // The paragraph style's jc lies above the first-row jc; the run sees the first-row bold.
  const auto p = resolve_paragraph_props(*m.sheet, m.para("r0"));
  // The center from Grid's first row sits below Normal's "both", so "both" wins. Spacing before
  // (60) comes from Base through Grid's basedOn, and sz 18 comes from Grid's own w:rPr.
  EXPECT_EQ(p.paragraph_props.jc, "both");
  EXPECT_EQ(p.paragraph_props.spacing_before, 60);
  const auto r0 = first_run_props(*m.sheet, m.para("r0"));
  EXPECT_EQ(r0.run_props.bold, OnOff::on);
  EXPECT_EQ(r0.run_props.italic, OnOff::unset);  // last-row formatting is never applied
  EXPECT_EQ(r0.run_props.sz, 18);
  EXPECT_EQ(first_run_props(*m.sheet, m.para("r1")).run_props.bold, OnOff::unset);
}

// Where the numbering layer goes and when it is left out: numId 0, a numPr with no level, and a
// level the abstract does not define.
TEST(ParagraphLayers, NumberingLayer) {
  Model m = model_with(R"(
      <w:p><w:pPr><w:pStyle w:val="ListPara"/></w:pPr><w:r><w:t>from style</w:t></w:r></w:p>
      <w:p><w:pPr><w:pStyle w:val="ListPara"/><w:numPr><w:numId w:val="0"/></w:numPr></w:pPr>
        <w:r><w:t>switched off</w:t></w:r></w:p>
      <w:p><w:pPr><w:numPr><w:numId w:val="7"/></w:numPr></w:pPr><w:r><w:t>direct</w:t></w:r></w:p>
      <w:p><w:pPr><w:numPr><w:numId w:val="7"/><w:ilvl w:val="5"/></w:numPr></w:pPr>
        <w:r><w:t>no such level</w:t></w:r></w:p>)");
  ASSERT_TRUE(m.sheet);
  const auto styled = resolve_paragraph_props(*m.sheet, m.para("from style"));
  // The numbering layer goes after every paragraph style layer and before the direct layer. Its
  // label uses the numId and level that ListPara's numPr supplies.
  EXPECT_EQ(labels_of(styled.layers),
            (Labels{"Word 内置默认", "文档默认 docDefaults", "样式 正文", "样式 List Paragraph",
                    "编号 numId=7 级别=1", "段落直接格式 w:pPr"}));
  EXPECT_EQ(styled.layers[4].kind, LayerKind::Numbering);
  EXPECT_EQ(styled.paragraph_props.ind_left, 840);  // the list level over the style

  // A direct numId of 0 removes the style's numbering, leaving 5 layers. The indent falls back to
  // ListPara's 420.
  const auto off = resolve_paragraph_props(*m.sheet, m.para("switched off"));
  EXPECT_EQ(off.layers.size(), 5u);
  EXPECT_EQ(off.paragraph_props.ind_left, 420);

  // A numPr without w:ilvl resolves to level 0. The layer sits at index 3 because Normal is the
  // only paragraph style in play.
  const auto direct = resolve_paragraph_props(*m.sheet, m.para("direct"));
  EXPECT_EQ(direct.layers[3].label, "编号 numId=7 级别=0");
  EXPECT_EQ(direct.paragraph_props.ind_left, 300);
  // The level's w:rPr is not part of the numbering layer.
  EXPECT_EQ(first_run_props(*m.sheet, m.para("direct")).run_props.bold, OnOff::unset);

  // Abstract 3 has no level 5, so no numbering layer is added and only the four base layers
  // remain.
  EXPECT_EQ(resolve_paragraph_props(*m.sheet, m.para("no such level")).layers.size(), 4u);
}

// A run's layers are the paragraph's layers without its direct w:pPr, followed by the character
// style chain (base first) and then the run's direct w:rPr. The paragraph's jc never enters them.
TEST(RunLayers, CharacterStyleChainAndDirectLayer) {
  Model m = model_with(R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr>
      <w:r><w:rPr><w:rStyle w:val="Emph"/><w:sz w:val="28"/></w:rPr><w:t>styled</w:t></w:r>
      <w:r><w:rPr><w:rStyle w:val=""/></w:rPr><w:t>empty style</w:t></w:r></w:p>)");
  ASSERT_TRUE(m.sheet);
  const Paragraph& p = m.para("styledempty style");
  const auto& runs = paragraph_runs(p);
  ASSERT_EQ(runs.size(), 2u);
  const XmlNode rpr = runs[0].element.child(ns::w, "rPr");
  const auto layers = run_layers(*m.sheet, p, rpr, kRunDirectLabel);
  EXPECT_EQ(labels_of(layers),
            (Labels{"Word 内置默认", "文档默认 docDefaults", "样式 正文", "字符样式 Base Char",
                    "字符样式 Emphasis", "run 直接格式 w:rPr"}));
  EXPECT_EQ(layers[3].kind, LayerKind::CharacterStyle);
  EXPECT_EQ(layers.back().kind, LayerKind::Direct);
  EXPECT_EQ(layers.back().run_props.r_style, "Emph");
  EXPECT_EQ(layers.back().run_props.sz, 28);
  // The direct run layer carries run properties only; its paragraph part is left
  // default-constructed.
  EXPECT_EQ(layers.back().paragraph_props, ParagraphProps());

  // Building the paragraph part once gives the same list.
  const auto base = run_base_layers(*m.sheet, p);
  const auto over = run_layers_over(*m.sheet, base, rpr, kRunDirectLabel);
  ASSERT_EQ(labels_of(over), labels_of(layers));
  for (std::size_t i = 0; i < over.size(); ++i) {
    EXPECT_EQ(over[i].run_props, layers[i].run_props);
    EXPECT_EQ(over[i].paragraph_props, layers[i].paragraph_props);
    EXPECT_EQ(over[i].kind, layers[i].kind);
  }

  // The color comes from Emph and the ascii face from BaseChar. Because a style named the face, it
  // is not marked builtin-only.
  const auto resolved = resolve_run_props(m.sheet->theme_fonts, layers);
  EXPECT_EQ(resolved.run_props.color, "FF0000");
  EXPECT_EQ(resolved.fonts.ascii, "Arial");
  EXPECT_FALSE(resolved.fonts.ascii_builtin_only);

  // An empty w:rStyle value adds no character style layer, so only the paragraph part and the
  // direct layer remain.
  const auto empty_style =
      run_layers(*m.sheet, p, runs[1].element.child(ns::w, "rPr"), kRunDirectLabel);
  EXPECT_EQ(labels_of(empty_style),
            (Labels{"Word 内置默认", "文档默认 docDefaults", "样式 正文", "run 直接格式 w:rPr"}));
}

// Without a run, the paragraph mark's w:pPr/w:rPr is the top layer (sz 30). With runs, the first
// run's direct w:rPr is used (sz 32), and the paragraph's direct w:pPr layer is never among run
// layers.
TEST(FirstRunProps, RunOrParagraphMark) {
  Model m = model_with(R"(
      <w:p><w:pPr><w:rPr><w:sz w:val="30"/></w:rPr></w:pPr></w:p>
      <w:p><w:pPr><w:rPr><w:sz w:val="30"/></w:rPr></w:pPr>
        <w:r><w:rPr><w:sz w:val="32"/></w:rPr><w:t>first</w:t></w:r><w:r><w:t>second</w:t></w:r></w:p>)");
  ASSERT_TRUE(m.sheet);
  ASSERT_EQ(m.paragraphs.size(), 2u);
  const auto mark = first_run_props(*m.sheet, m.paragraphs[0]);
  EXPECT_EQ(mark.layers.back().label, "段落标记 w:pPr/w:rPr");
  EXPECT_EQ(mark.run_props.sz, 30);
  const auto first = first_run_props(*m.sheet, m.paragraphs[1]);
  EXPECT_EQ(first.layers.back().label, "run 直接格式 w:rPr");
  EXPECT_EQ(first.run_props.sz, 32);
  for (const auto& layer : first.layers) EXPECT_NE(layer.label, "段落直接格式 w:pPr");
}

// Toggle rule: bold that is on in both BoldPara and BaseChar resolves to off, while italic on in
// one style only stays on. A direct val="0" turns both off whatever the styles say.
TEST(ResolveRunProps, ToggleRuleAcrossSources) {
  Model m = model_with(R"(
      <w:p><w:pPr><w:pStyle w:val="BoldPara"/></w:pPr>
        <w:r><w:rPr><w:rStyle w:val="BaseChar"/></w:rPr><w:t>two styles</w:t></w:r></w:p>
      <w:p><w:pPr><w:pStyle w:val="BoldPara"/></w:pPr><w:r><w:t>one style</w:t></w:r></w:p>
      <w:p><w:pPr><w:pStyle w:val="BoldPara"/></w:pPr>
        <w:r><w:rPr><w:b w:val="0"/><w:i w:val="0"/></w:rPr><w:t>direct off</w:t></w:r></w:p>)");
  ASSERT_TRUE(m.sheet);
  const auto two = first_run_props(*m.sheet, m.para("two styles"));
  EXPECT_EQ(two.run_props.bold, OnOff::off);  // paragraph and character style both on
  EXPECT_EQ(two.run_props.italic, OnOff::on);
  EXPECT_EQ(first_run_props(*m.sheet, m.para("one style")).run_props.bold, OnOff::on);
  const auto off = first_run_props(*m.sheet, m.para("direct off"));
  EXPECT_EQ(off.run_props.bold, OnOff::off);
  EXPECT_EQ(off.run_props.italic, OnOff::off);
}

TEST(ResolveRunProps, ThemeFontsThroughTheCascade) {
  Model m = model_with(R"(<w:p><w:r><w:t>themed</w:t></w:r></w:p>)");
  ASSERT_TRUE(m.sheet);
  EXPECT_EQ(m.sheet->theme_fonts.minor.ea, "等线");
  const auto r = first_run_props(*m.sheet, m.para("themed"));
  // The document defaults' theme reference replaces the built-in 宋体 and names the face only
  // in a supplemental script entry of the theme.
  EXPECT_EQ(r.fonts.east_asia, "等线");
  EXPECT_FALSE(r.fonts.east_asia_builtin_only);
  EXPECT_EQ(r.fonts.ascii, "Times New Roman");
  EXPECT_TRUE(r.fonts.ascii_builtin_only);
  EXPECT_EQ(r.run_props.sz, 21);
}

// Without styles and theme parts, an explicit theme reference still replaces the built-in
// east-Asian face but resolves to an empty name, so the builtin-only flag is false. The
// docDefaults layer is listed even with no styles part, and no paragraph style layer appears.
TEST(ResolveRunProps, BuiltinOnlyWithoutStylesPart) {
  DocxBuilder b;
  b.body(
      R"(<w:p><w:r><w:rPr><w:rFonts w:eastAsiaTheme="minorEastAsia"/></w:rPr><w:t>x</w:t></w:r></w:p>
            <w:p><w:r><w:t>y</w:t></w:r></w:p>)");
  Model m = open_model(b);
  ASSERT_TRUE(m.sheet);
  const auto x = first_run_props(*m.sheet, m.para("x"));
  EXPECT_EQ(x.fonts.east_asia, "");  // no theme part: the reference names nothing
  EXPECT_FALSE(x.fonts.east_asia_builtin_only);
  const auto y = first_run_props(*m.sheet, m.para("y"));
  EXPECT_EQ(y.fonts.east_asia, "宋体");
  EXPECT_TRUE(y.fonts.east_asia_builtin_only);
  EXPECT_EQ(labels_of(y.layers),
            (Labels{"Word 内置默认", "文档默认 docDefaults", "run 直接格式 w:rPr"}));
}

// Outline sources in order of strength: a heading name on the paragraph's own style (H2's "Heading
// 2" beats both its outlineLvl 5 and the direct 0), then a direct outlineLvl, the style's
// outlineLvl, a heading name inherited through basedOn, and the numbering level. Levels are
// reported counting from 1.
TEST(OutlineLevel, Sources) {
  DocxBuilder b;
  b.styles(styles_xml(R"(
      <w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>
      <w:style w:type="paragraph" w:styleId="H1"><w:name w:val="heading 1"/></w:style>
      <w:style w:type="paragraph" w:styleId="H2"><w:name w:val="Heading 2"/>
        <w:pPr><w:outlineLvl w:val="5"/></w:pPr></w:style>
      <w:style w:type="paragraph" w:styleId="Sub"><w:name w:val="Sub"/><w:basedOn w:val="H1"/></w:style>
      <w:style w:type="paragraph" w:styleId="Sub3"><w:name w:val="Sub3"/><w:basedOn w:val="H1"/>
        <w:pPr><w:outlineLvl w:val="3"/></w:pPr></w:style>
      <w:style w:type="paragraph" w:styleId="Lvl0"><w:name w:val="Custom"/>
        <w:pPr><w:outlineLvl w:val="0"/></w:pPr></w:style>
      <w:style w:type="paragraph" w:styleId="Numbered"><w:name w:val="Numbered"/>
        <w:pPr><w:numPr><w:numId w:val="7"/><w:ilvl w:val="1"/></w:numPr></w:pPr></w:style>)"))
      .numbering(testdocx::wrap_w("w:numbering", kNumbering))
      .body(R"(
      <w:p><w:pPr><w:pStyle w:val="H2"/><w:outlineLvl w:val="0"/></w:pPr><w:r><w:t>h2</w:t></w:r></w:p>
      <w:p><w:pPr><w:pStyle w:val="Sub"/></w:pPr><w:r><w:t>sub</w:t></w:r></w:p>
      <w:p><w:pPr><w:pStyle w:val="Sub3"/></w:pPr><w:r><w:t>sub3</w:t></w:r></w:p>
      <w:p><w:pPr><w:pStyle w:val="Sub"/><w:outlineLvl w:val="9"/></w:pPr><w:r><w:t>sub9</w:t></w:r></w:p>
      <w:p><w:pPr><w:pStyle w:val="Lvl0"/><w:outlineLvl w:val="9"/></w:pPr><w:r><w:t>cancelled</w:t></w:r></w:p>
      <w:p><w:pPr><w:pStyle w:val="Lvl0"/><w:outlineLvl w:val="10"/></w:pPr><w:r><w:t>ten</w:t></w:r></w:p>
      <w:p><w:pPr><w:pStyle w:val="Numbered"/></w:pPr><w:r><w:t>numbered</w:t></w:r></w:p>
      <w:p><w:pPr><w:pStyle w:val="Numbered"/><w:outlineLvl w:val="1"/></w:pPr><w:r><w:t>numbered direct</w:t></w:r></w:p>
      <w:p><w:pPr><w:pStyle w:val="Unknown"/><w:outlineLvl w:val="1"/></w:pPr><w:r><w:t>unknown</w:t></w:r></w:p>
      <w:p><w:r><w:t>body</w:t></w:r></w:p>
      <w:p><w:pPr><w:pStyle w:val="heading 1"/></w:pPr><w:r><w:t>by name</w:t></w:r></w:p>)");
  Model m = open_model(b);
  ASSERT_TRUE(m.sheet);
  struct Case {
    const char* text;
    // nullopt means the paragraph has no outline level.
    std::optional<std::uint32_t> want;
  };
  // Traces: sub9's direct 9 cancels the heading 1 inherited from H1; ten's direct 10 is out of
  // range and ignored, so Lvl0's 0 gives 1; numbered takes level 1's outlineLvl 2, giving 3; by
  // name's w:pStyle holds a heading name rather than an id, and still gives 1.
  const Case cases[] = {
      {"h2", 2},  // a heading name of the paragraph's own style overrides everything
      {"sub", 1},
      {"sub3", 4},
      {"sub9", std::nullopt},
      {"cancelled", std::nullopt},
      {"ten", 1},
      {"numbered", 3},
      {"numbered direct", 2},
      {"unknown", 2},
      {"body", std::nullopt},
      {"by name", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outline_level(*m.sheet, m.para(c.text)), c.want) << c.text;
  }
  // An unknown w:pStyle has no style layer, while the outline level used the default style.
  EXPECT_EQ(labels_of(paragraph_layers(*m.sheet, m.para("unknown"))),
            (Labels{"Word 内置默认", "文档默认 docDefaults", "段落直接格式 w:pPr"}));
}

// The outline cache is keyed by the paragraph element. A second record for the same element is
// answered from the cache without reading its runs or text, and outline_level_closure shares that
// same cache.
TEST(OutlineLevel, ComputedOncePerElement) {
  DocxBuilder b;
  b
      .styles(styles_xml(
          R"(<w:style w:type="paragraph" w:styleId="H3"><w:name w:val="heading 3"/></w:style>)"))
      .body(R"(<w:p><w:pPr><w:pStyle w:val="H3"/></w:pPr><w:r><w:t>t</w:t></w:r></w:p>)");
  Model m = open_model(b);
  ASSERT_TRUE(m.sheet);
  // outline_cache is read through its read accessor, which passes the map to the lambda.
  auto cache_size = [&] {
    return m.sheet->outline_cache.read([](const auto& cache) { return cache.size(); });
  };
  const Paragraph& p = m.para("t");
  const std::size_t before = cache_size();
  EXPECT_EQ(outline_level(*m.sheet, p), 3u);
  const std::size_t after_first = cache_size();
  EXPECT_LE(after_first, before + 1);
  // A second record for the same element is answered from the cache, whatever it says.
  Paragraph other = p;
  other.runs.clear();
  other.runs_filled = false;
  other.text.reset();
  EXPECT_EQ(outline_level(*m.sheet, other), 3u);
  EXPECT_EQ(outline_level_closure(*m.sheet)(other), 3u);
  EXPECT_EQ(cache_size(), after_first);
  // Exactly one entry after three lookups: the first one computed the level, and the other two
  // were cache hits.
  EXPECT_EQ(after_first, 1u);
}

// Paragraphs of one w:pPr text share their level only where the table around them is alike: a
// table style's numbering gives its first row a level that the body and other rows do not have.
TEST(OutlineLevel, SharedByEqualPropertiesInAlikeTablesOnly) {
  // None of these paragraphs has a w:pPr, so an outline level can only come from the table
  // context. NumT's first row carries numId 7 at level 1, whose outlineLvl 2 gives 3, and that
  // applies only where the look turns firstRow on.
  DocxBuilder b;
  b.styles(styles_xml(R"(
      <w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>
      <w:style w:type="table" w:styleId="NumT"><w:name w:val="NumT"/>
        <w:tblStylePr w:type="firstRow">
          <w:pPr><w:numPr><w:numId w:val="7"/><w:ilvl w:val="1"/></w:numPr></w:pPr>
        </w:tblStylePr></w:style>)"))
      .numbering(testdocx::wrap_w("w:numbering", kNumbering))
      .body(R"(<w:p><w:r><w:t>before</w:t></w:r></w:p>)" +
            table("NumT", R"(w:firstRow="1")", "first", "second") +
            table("NumT", R"(w:firstRow="0")", "unlooked", "other") +
            R"(<w:p><w:r><w:t>after</w:t></w:r></w:p>)");
  Model m = open_model(b);
  ASSERT_TRUE(m.sheet);
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"before", std::nullopt},   {"first", 3u},           {"second", std::nullopt},
      {"unlooked", std::nullopt}, {"other", std::nullopt}, {"after", std::nullopt}};
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(outline_level(*m.sheet, m.para(text)), want) << text;
  }
}

// Hostile inputs: a default style with an empty id, an A/B basedOn loop, A defined twice, and C
// and T each based on themselves.
TEST(Cascade, HostileStylesNeitherHangNorCrash) {
  DocxBuilder b;
  b.styles(styles_xml(R"(
      <w:style w:type="paragraph" w:default="1" w:styleId=""><w:name w:val="Empty"/></w:style>
      <w:style w:type="paragraph" w:styleId="A"><w:name w:val="heading 1"/><w:basedOn w:val="B"/></w:style>
      <w:style w:type="paragraph" w:styleId="B"><w:basedOn w:val="A"/>
        <w:pPr><w:outlineLvl w:val="4"/></w:pPr></w:style>
      <w:style w:type="paragraph" w:styleId="A"><w:name w:val="Again"/><w:basedOn w:val="B"/></w:style>
      <w:style w:type="character" w:styleId="C"><w:basedOn w:val="C"/><w:rPr><w:b/></w:rPr></w:style>
      <w:style w:type="table" w:styleId="T"><w:basedOn w:val="T"/></w:style>)"))
      .body(R"(<w:p><w:pPr><w:pStyle w:val="A"/></w:pPr>
                 <w:r><w:rPr><w:rStyle w:val="C"/></w:rPr><w:t>cyc</w:t></w:r></w:p>)" +
            table("T", R"(w:firstRow="1")", "cell", "cell2"));
  Model m = open_model(b);
  ASSERT_TRUE(m.sheet);
  const Paragraph& p = m.para("cyc");
  // The second definition of A (named Again) is the one used. Its chain stops at B, where B's
  // basedOn A would close the loop. B has no name, so its id labels it, and the empty-id default
  // style adds no layer.
  EXPECT_EQ(labels_of(paragraph_layers(*m.sheet, p)),
            (Labels{"Word 内置默认", "文档默认 docDefaults", "样式 B", "样式 Again",
                    "段落直接格式 w:pPr"}));
  // B's outlineLvl 4 is reported as 5; the first A's "heading 1" name is no longer in the chain.
  EXPECT_EQ(outline_level(*m.sheet, p), 5u);  // "Again" is no heading name; B gives level 5
  // C's own bold still applies even though C is based on itself.
  EXPECT_EQ(first_run_props(*m.sheet, p).run_props.bold, OnOff::on);
  EXPECT_EQ(labels_of(paragraph_layers(*m.sheet, m.para("cell"))),
            (Labels{"Word 内置默认", "文档默认 docDefaults", "表格样式 T", "段落直接格式 w:pPr"}));
  // Three cycles are recorded, one for each loop built above: A with B, C, and T.
  EXPECT_EQ(recorded_based_on_cycles(m.sheet->styles).size(), 3u);
}

}  // namespace
}  // namespace velqor

namespace velqor {
namespace {

// Requests are interleaved, and one record is a copy of r0 with row 1. A reused paragraph part
// must follow each record's table row, not only its element, so it always equals a fresh
// run_base_layers.
TEST(RunLayers, SharedParagraphPartEqualsAFreshBuild) {
  Model m = model_with(table("Grid", R"(w:firstRow="1")", "r0", "r1") +
                       R"(<w:p><w:pPr><w:pStyle w:val="ListPara"/></w:pPr>
                            <w:r><w:t>a</w:t></w:r><w:r><w:t>b</w:t></w:r></w:p>)");
  ASSERT_TRUE(m.sheet);
  const Paragraph& r0 = m.para("r0");
  const Paragraph& list = m.para("ab");
  // Interleaved requests, and a record of the same element with other table context.
  Paragraph r0_other_row = r0;
  r0_other_row.row = 1;
  const Paragraph* order[] = {&r0, &list, &list, &r0_other_row, &r0, &r0, &list};
  for (const Paragraph* p : order) {
    const auto fresh = run_base_layers(*m.sheet, *p);
    // A null w:rPr still adds the direct layer, so removing the last layer must leave exactly the
    // base layers.
    auto layers = run_layers(*m.sheet, *p, XmlNode(), kRunDirectLabel);
    ASSERT_EQ(layers.size(), fresh.size() + 1);
    layers.pop_back();
    EXPECT_EQ(labels_of(layers), labels_of(fresh));
  }

  // Lone paragraphs parsed one after another may reuse a freed tree's address.
  for_each_lone_paragraph([&](const Paragraph& record, int i) {
    const auto layers = run_layers(*m.sheet, record, XmlNode(), kRunDirectLabel);
    EXPECT_EQ(labels_of(layers),
              labels_of(run_layers_over(*m.sheet, run_base_layers(*m.sheet, record), XmlNode(),
                                        kRunDirectLabel)))
        << i;
  });
}

}  // namespace
}  // namespace velqor

namespace velqor {
namespace {

// The folded values of a paragraph and of a run against folding their labelled layers.
void expect_folds_match_layers(const StyleSheet& sheet, const Paragraph& p, XmlNode rpr,
                               const std::string& what) {
  // folded_* compute the same values as resolving the labelled layers, but return no layers. This
  // helper compares the two for the paragraph and for one run, and `what` names the failing step.
  EXPECT_EQ(folded_paragraph_props(sheet, p), resolve_paragraph_props(sheet, p).paragraph_props)
      << what;
  const EffectiveRunProps folded = folded_run_props(sheet, p, rpr);
  const EffectiveRunProps layered =
      resolve_run_props(sheet, run_layers(sheet, p, rpr, kRunDirectLabel));
  EXPECT_EQ(folded.run_props, layered.run_props) << what;
  EXPECT_EQ(folded.fonts, layered.fonts) << what;
  EXPECT_TRUE(folded.layers.empty()) << what;
}

// Each run of each paragraph in `order` is checked for folded against layered results. The order
// repeats records between other requests, so a reused fold that ignored numbering or the table row
// would show up as a mismatch.
TEST(FoldedProps, SharedParagraphPartEqualsTheLayers) {
  Model m = model_with(table("Grid", R"(w:firstRow="1")", "r0", "r1") +
                       R"(<w:p><w:pPr><w:pStyle w:val="ListPara"/></w:pPr>
                            <w:r><w:rPr><w:rStyle w:val="Emph"/><w:b/></w:rPr><w:t>a</w:t></w:r>
                            <w:r><w:rPr><w:i/></w:rPr><w:t>b</w:t></w:r></w:p>
                          <w:p><w:pPr><w:pStyle w:val="BoldPara"/></w:pPr>
                            <w:r><w:rPr><w:rStyle w:val="BaseChar"/></w:rPr><w:t>c</w:t></w:r></w:p>
                          <w:p><w:pPr><w:pStyle w:val="ListPara"/><w:numPr><w:numId w:val="0"/>
                            </w:numPr></w:pPr><w:r><w:t>unnumbered</w:t></w:r></w:p>
                          <w:p><w:pPr><w:pStyle w:val="ListPara"/><w:numPr><w:ilvl w:val="0"/>
                            </w:numPr></w:pPr><w:r><w:t>level 0</w:t></w:r></w:p>)");
  ASSERT_TRUE(m.sheet);
  const Paragraph& r0 = m.para("r0");
  const Paragraph& list = m.para("ab");
  const Paragraph& bold = m.para("c");
  // Interleaved requests, and a record of the same element with other table context.
  Paragraph r0_other_row = r0;
  r0_other_row.row = 1;
  const Paragraph& unnumbered = m.para("unnumbered");
  const Paragraph& level0 = m.para("level 0");
  const Paragraph* order[] = {&r0, &list,       &list, &bold,   &r0_other_row,
                              &r0, &unnumbered, &list, &level0, &bold};
  int step = 0;
  for (const Paragraph* p : order) {
    for (const RunRef& run : paragraph_runs(*p)) {
      expect_folds_match_layers(*m.sheet, *p, run.element.child(ns::w, "rPr"),
                                "step " + std::to_string(step));
    }
    ++step;
  }
  // Paragraphs of one style keep their own numbering: the style's list, none, another level.
  EXPECT_EQ(folded_paragraph_props(*m.sheet, list).ind_left, 840);
  EXPECT_EQ(folded_paragraph_props(*m.sheet, unnumbered).ind_left, 420);
  EXPECT_EQ(folded_paragraph_props(*m.sheet, level0).ind_left, 300);
  // The table's first row is bold, its second is not.
  EXPECT_EQ(folded_first_run_props(*m.sheet, r0).run_props.bold, OnOff::on);
  EXPECT_EQ(folded_first_run_props(*m.sheet, r0_other_row).run_props.bold, OnOff::unset);

  // Lone paragraphs parsed one after another may reuse a freed tree's address.
  for_each_lone_paragraph([&](const Paragraph& record, int i) {
    expect_folds_match_layers(*m.sheet, record, XmlNode(), "lone " + std::to_string(i));
    // Odd i is BoldPara and so bold; even i is ListPara, where no layer sets bold.
    EXPECT_EQ(folded_run_props(*m.sheet, record, XmlNode()).run_props.bold,
              i % 2 ? OnOff::on : OnOff::unset);
  });
}

// Markup texts that are identical but bind their prefix differently must not share a fold. The
// paragraph's and run's formatting must be read through its namespace, not its spelling.
TEST(FoldedProps, EqualFormattingTextsShareOnlyWhatReadsAlike) {
  // The same w:pPr and w:rPr texts under a prefix bound on the paragraph: to the main namespace
  // in the first, to another in the second, then the first again.
  const std::string formatted =
      R"(<w:pPr><q:jc q:val="center"/></w:pPr><w:r><w:rPr><q:b/></w:rPr><w:t>)";
  Model m =
      model_with(R"(<w:p xmlns:q="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)" +
                 formatted + R"(main</w:t></w:r></w:p><w:p xmlns:q="urn:other">)" + formatted +
                 R"(other</w:t></w:r></w:p>
         <w:p><w:pPr><w:jc w:val="right"/></w:pPr><w:r><w:rPr><w:i/></w:rPr><w:t>x</w:t></w:r></w:p>
         <w:p><w:pPr><w:jc w:val="right"/></w:pPr><w:r><w:rPr><w:i/></w:rPr><w:t>y</w:t></w:r></w:p>)");
  ASSERT_TRUE(m.sheet);
  // other, main, other: whichever of the two is folded first, the next request for the other one
  // would pick up a wrongly shared result.
  for (const char* text : {"other", "main", "other", "x", "y", "x"}) {
    const Paragraph& p = m.para(text);
    expect_folds_match_layers(*m.sheet, p, paragraph_runs(p).front().element.child(ns::w, "rPr"),
                              text);
  }
  EXPECT_EQ(folded_paragraph_props(*m.sheet, m.para("main")).jc, "center");
  // q:jc in urn:other is not a w:jc, so Normal's "both" applies, and q:b is likewise not read as
  // bold.
  EXPECT_EQ(folded_paragraph_props(*m.sheet, m.para("other")).jc, "both");  // Normal's
  EXPECT_EQ(folded_first_run_props(*m.sheet, m.para("main")).run_props.bold, OnOff::on);
  EXPECT_EQ(folded_first_run_props(*m.sheet, m.para("other")).run_props.bold, OnOff::unset);
  // x and y really are alike, so sharing between them must still give italic on.
  EXPECT_EQ(folded_first_run_props(*m.sheet, m.para("y")).run_props.italic, OnOff::on);
}

// 1200 paragraphs, each with its own spacing and run size. Both passes must return i + 1, whether
// a fold is still kept, was dropped, or was never kept. ASSERT stops at the first mismatch.
TEST(FoldedProps, MoreFormatsThanTheSharedFoldsKeep) {
  // Each paragraph and run formatted its own way, past the bound of what is kept, asked twice.
  constexpr int kFormats = 1200;
  std::string body;
  for (int i = 0; i < kFormats; ++i) {
    const std::string n = std::to_string(i + 1);
    body += "<w:p><w:pPr><w:spacing w:after=\"" + n + "\"/></w:pPr><w:r><w:rPr><w:sz w:val=\"" + n +
            "\"/></w:rPr><w:t>p" + n + "</w:t></w:r></w:p>";
  }
  Model m = model_with(std::move(body));
  ASSERT_TRUE(m.sheet);
  ASSERT_EQ(m.paragraphs.size(), static_cast<std::size_t>(kFormats));
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < kFormats; ++i) {
      const Paragraph& p = m.paragraphs[i];
      ASSERT_EQ(folded_paragraph_props(*m.sheet, p).spacing_after, i + 1) << pass;
      ASSERT_EQ(folded_first_run_props(*m.sheet, p).run_props.sz, i + 1) << pass;
    }
  }
}

// A default-constructed StyleSheet has nothing but the built-in layer, so sz is 21. The parsed
// trees are declared first so they outlive every request on the sheet.
TEST(FoldedProps, DocumentDefaultsOfAHandBuiltSheet) {
  // Sheets built field by field, their defaults set or replaced between requests.
  auto first = resolver_test::parse("w:rPr", R"(<w:sz w:val="28"/><w:b/>)");
  auto second = resolver_test::parse("w:rPr", R"(<w:sz w:val="32"/>)");
  auto spacing = resolver_test::parse("w:pPr", R"(<w:spacing w:after="200"/>)");
  const Paragraph record;  // no element: nothing kept per paragraph
  StyleSheet sheet;
  EXPECT_EQ(folded_run_props(sheet, record, XmlNode()).run_props.sz, 21);
  sheet.styles.doc_defaults_rpr = first.root();
  sheet.styles.doc_defaults_ppr = spacing.root();
  const EffectiveRunProps run = folded_run_props(sheet, record, XmlNode());
  EXPECT_EQ(run.run_props.sz, 28);
  EXPECT_EQ(run.run_props.bold, OnOff::on);
  EXPECT_EQ(folded_paragraph_props(sheet, record).spacing_after, 200);
  // After the run defaults are replaced, the next folds must read the new tree: sz 32, and the
  // bold from the first defaults must be gone.
  sheet.styles.doc_defaults_rpr = second.root();
  EXPECT_EQ(folded_run_props(sheet, record, XmlNode()).run_props.sz, 32);
  EXPECT_EQ(folded_run_props(sheet, record, XmlNode()).run_props.bold, OnOff::unset);
  // Even a record with no element gets the docDefaults and direct layers, with no paragraph style
  // layer, because the hand-built sheet has no default style.
  EXPECT_EQ(labels_of(paragraph_layers(sheet, record)),
            (Labels{"Word 内置默认", "文档默认 docDefaults", "段落直接格式 w:pPr"}));
}

}  // namespace
}  // namespace velqor
