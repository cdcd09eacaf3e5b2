// Property records: number and on/off readers, the w:pPr and w:rPr readers, the overlays, and
// the fold of a run's layers with the toggle rule.
#include <gtest/gtest.h>

#include "resolver/props.h"
#include "resolver_fixture.h"

namespace velqor {
namespace {

using resolver_test::parse;

// The table pins parse_int_fullwidth. Plain and full-width digits may mix, and surrounding
// whitespace, including U+3000, is trimmed. A fraction is cut toward zero, so -3.7 gives -3, and
// an exponent is applied first, so 1e3 gives 1000 and 1e-400 gives 0. Non-finite text, malformed
// underscores and values at or past the int64 maximum give nullopt, while 9223372036854774784 is
// still accepted.
TEST(ParseIntFullwidth, DecisionTable) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> want;
  };
  const Case cases[] = {
      // Plain and full-width digits, signs, fractions, exponents.
      {"24", 24},
      {"２４", 24},
      {"２1", 21},
      {" 24\t", 24},
      {"\u300024", 24},
      {"24.9", 24},
      {"21.5", 21},
      {"-3.7", -3},
      {"+5", 5},
      {"1e3", 1000},
      {"1E3", 1000},
      {".5", 0},
      {"7.", 7},
      {"-0", 0},
      {"1e-400", 0},
      {"9223372036854774784", 9223372036854774784LL},
      // Underscores only between digits.
      {"1_000", 1000},
      {"1_0", 10},
      {"１_０", 10},
      {"_10", std::nullopt},
      {"10_", std::nullopt},
      {"1__0", std::nullopt},
      {"1_.5", std::nullopt},
      // Not finite, too large, or not a number at all.
      {"inf", std::nullopt},
      {"-Infinity", std::nullopt},
      {"nan", std::nullopt},
      {"1e19", std::nullopt},
      {"9223372036854775807", std::nullopt},
      {"1e400", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"abc", std::nullopt},
      {"1 0", std::nullopt},
      {"1,0", std::nullopt},
      {"0x10", std::nullopt},
      {"12pt", std::nullopt},
      {"e3", std::nullopt},
      {"1e", std::nullopt},
      {".", std::nullopt},
      {"--1", std::nullopt},
      {"nan(1)", std::nullopt},
  };
  for (const Case& c : cases) {
    // The string_view overload is called for each case, and the streamed text names the case that
    // failed.
    EXPECT_EQ(parse_int_fullwidth(std::string_view(c.text)), c.want) << "text " << c.text;
  }
  // An absent attribute, passed as nullopt, stays nullopt rather than turning into zero.
  EXPECT_EQ(parse_int_fullwidth(std::nullopt), std::nullopt);
}

// read_toggle_child reads the named child's w:val. A bare element counts as on. Values are trimmed
// and matched without case against 1/true/on and 0/false/off, so " TRUE " gives on and "OFF" gives
// off. Any other value, including empty or full-width text, gives unset, and only the first
// matching child is read.
TEST(ReadToggleChild, Values) {
  struct Case {
    const char* child;
    OnOff want;
  };
  const Case cases[] = {
      {"<w:b/>", OnOff::on},
      {R"(<w:b w:val="0"/>)", OnOff::off},
      {R"(<w:b w:val=" TRUE "/>)", OnOff::on},
      {R"(<w:b w:val="On"/>)", OnOff::on},
      {R"(<w:b w:val="1"/>)", OnOff::on},
      {R"(<w:b w:val="OFF"/>)", OnOff::off},
      {R"(<w:b w:val="false"/>)", OnOff::off},
      {R"(<w:b w:val="yes"/>)", OnOff::unset},
      {R"(<w:b w:val=""/>)", OnOff::unset},
      {R"(<w:b w:val="ＴＲＵＥ"/>)", OnOff::unset},
      {R"(<x:b/>)", OnOff::unset},       // another namespace
      {R"(<w:b val="0"/>)", OnOff::on},  // an unqualified val is no w:val
      {R"(<w:bCs/>)", OnOff::unset},
      {R"(<w:b w:val="0"/><w:b/>)", OnOff::off},  // the first child counts
  };
  for (const Case& c : cases) {
    // Each child is wrapped in a w:rPr root that carries the fixture's namespace declarations, so
    // w: binds to the main namespace and x: to an unrelated URI.
    auto rpr = parse("w:rPr", c.child);
    EXPECT_EQ(read_toggle_child(rpr.root(), "b"), c.want) << c.child;
  }
  // A null node reads as unset, so a missing w:rPr can be passed without a check.
  EXPECT_EQ(read_toggle_child(XmlNode(), "b"), OnOff::unset);
}

// read_outline_lvl accepts only plain ASCII digits with no sign or padding, and only values 0
// through 9. Leading zeros are fine, so "01" gives 1. "10", an empty or missing w:val, and a
// twenty-digit overflow all give nullopt.
TEST(ReadOutlineLvl, StrictDigits) {
  struct Case {
    const char* child;
    std::optional<std::uint32_t> want;
  };
  const Case cases[] = {
      {R"(<w:outlineLvl w:val="9"/>)", 9},
      {R"(<w:outlineLvl w:val="01"/>)", 1},
      {R"(<w:outlineLvl w:val="0"/>)", 0},
      {R"(<w:outlineLvl w:val="10"/>)", std::nullopt},
      {R"(<w:outlineLvl w:val="+1"/>)", std::nullopt},
      {R"(<w:outlineLvl w:val=" 1"/>)", std::nullopt},
      {R"(<w:outlineLvl w:val="１"/>)", std::nullopt},
      {R"(<w:outlineLvl w:val=""/>)", std::nullopt},
      {R"(<w:outlineLvl/>)", std::nullopt},
      {R"(<w:outlineLvl w:val="99999999999999999999"/>)", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    auto ppr = parse("w:pPr", c.child);
    EXPECT_EQ(read_outline_lvl(ppr.root()), c.want) << c.child;
  }
  EXPECT_EQ(read_outline_lvl(XmlNode()), std::nullopt);
}

// One w:pPr sets every field at once. Full-width digits reach the numeric fields, so
// w:afterLines="１00" gives 100 and w:numId="７" gives 7.
TEST(ReadParagraphProps, AllFields) {
  auto ppr = parse("w:pPr", R"(
      <w:pStyle w:val="Body"/><w:keepNext/><w:keepLines w:val="0"/><w:pageBreakBefore/>
      <w:widowControl w:val="off"/><w:numPr><w:ilvl w:val="1"/><w:numId w:val="７"/></w:numPr>
      <w:shd w:val="clear" w:color="auto" w:fill="FFFF00"/>
      <w:spacing w:before="120" w:after="0" w:beforeLines="50" w:afterLines="１00"
                 w:line="360" w:lineRule="exact"/>
      <w:ind w:firstLine="420" w:firstLineChars="200" w:hanging="210" w:hangingChars="100"/>
      <w:bidi/><w:jc w:val="both"/><w:outlineLvl w:val="2.5"/>)");
  const ParagraphProps p = read_paragraph_props(ppr.root());
  EXPECT_EQ(p.p_style, "Body");
  EXPECT_EQ(p.jc, "both");
  // The record's outline level comes from "2.5" cut to 2.
  EXPECT_EQ(p.outline_lvl, 2);
  EXPECT_EQ(p.spacing_before, 120);
  // An explicit zero is kept as 0, not treated as missing.
  EXPECT_EQ(p.spacing_after, 0);
  EXPECT_EQ(p.spacing_before_lines, 50);
  EXPECT_EQ(p.spacing_after_lines, 100);
  EXPECT_EQ(p.line, 360);
  EXPECT_EQ(p.line_rule, "exact");
  EXPECT_EQ(p.ind_first_line, 420);
  EXPECT_EQ(p.ind_first_line_chars, 200);
  EXPECT_EQ(p.ind_hanging, 210);  // both written: the record keeps both
  EXPECT_EQ(p.ind_hanging_chars, 100);
  EXPECT_EQ(p.num_id, 7);
  EXPECT_EQ(p.ilvl, 1);
  EXPECT_EQ(p.keep_next, OnOff::on);
  // w:val="0" gives off, which is distinct from unset, so the record can carry an explicit off
  // into later merges.
  EXPECT_EQ(p.keep_lines, OnOff::off);
  EXPECT_EQ(p.page_break_before, OnOff::on);
  EXPECT_EQ(p.widow_control, OnOff::off);
  EXPECT_EQ(p.shd_fill, "FFFF00");
  EXPECT_EQ(p.bidi, OnOff::on);
  // No w:left or w:start is written, so firstLine and hanging leave ind_left unset.
  EXPECT_EQ(p.ind_left, std::nullopt);

  // A null node and a w:pPr whose only child is in a foreign namespace both give a default-built
  // record, so children from other namespaces are ignored.
  EXPECT_EQ(read_paragraph_props(XmlNode()), ParagraphProps());
  EXPECT_EQ(read_paragraph_props(parse("w:pPr", R"(<x:jc w:val="center"/>)").root()),
            ParagraphProps());
}

// The cases show that a w:left of 0, or one that does not parse, counts as not given. w:start is
// then used if present, even when it is 0, and otherwise ind_left stays nullopt. A non-zero
// w:left, negative ones included, wins over w:start: left=360 with start=210 gives 360, and left=0
// with start=210 gives 210.
TEST(ReadParagraphProps, IndentPairRule) {
  struct Case {
    const char* attrs;
    std::optional<std::int64_t> left;
  };
  const Case cases[] = {
      {R"(w:left="0" w:firstLine="420")", std::nullopt},
      {R"(w:left="0" w:start="210")", 210},
      {R"(w:left="360" w:start="210")", 360},
      {R"(w:start="0")", 0},
      {R"(w:left="abc" w:start="210")", 210},
      {R"(w:left="abc")", std::nullopt},
      {R"(w:left="-120")", -120},
  };
  for (const Case& c : cases) {
    // Each case's attributes are spliced into a single w:ind element inside w:pPr.
    auto ppr = parse("w:pPr", std::string("<w:ind ") + c.attrs + "/>");
    EXPECT_EQ(read_paragraph_props(ppr.root()).ind_left, c.left) << c.attrs;
  }
  // The same pair rule holds on the right side and for character units. right=0 yields to end=50
  // and leftChars=0 yields to startChars=200, while the non-zero rightChars=300 beats
  // endChars=100.
  auto ppr = parse("w:pPr", R"(<w:ind w:right="0" w:end="50" w:leftChars="0" w:startChars="200"
                                 w:rightChars="300" w:endChars="100" w:firstLine="420"/>)");
  const ParagraphProps p = read_paragraph_props(ppr.root());
  EXPECT_EQ(p.ind_right, 50);
  EXPECT_EQ(p.ind_left_chars, 200);
  EXPECT_EQ(p.ind_right_chars, 300);
  EXPECT_EQ(p.ind_first_line, 420);
}

TEST(ReadRunProps, AllFields) {
  auto rpr = parse("w:rPr", R"(
      <w:rStyle w:val="Strong"/>
      <w:rFonts w:ascii="Arial" w:hAnsi="Arial " w:eastAsia="黑体" w:cs="" w:hint="eastAsia"
                w:asciiTheme="minorHAnsi" w:hAnsiTheme="minorHAnsi" w:eastAsiaTheme="minorEastAsia"
                w:cstheme="minorBidi"/>
      <w:b/><w:bCs w:val="0"/><w:i w:val="true"/><w:caps/><w:smallCaps/><w:strike/>
      <w:dstrike/><w:emboss/><w:imprint/><w:outline/><w:shadow/><w:vanish/>
      <w:color w:val="FF0000" w:themeColor="accent1"/><w:spacing w:val="-10"/><w:w w:val="90"/>
      <w:position w:val="6"/><w:sz w:val="２１"/><w:szCs w:val="21.5"/><w:highlight w:val="yellow"/>
      <w:u w:val="single" w:color="00FF00"/><w:shd w:fill="auto"/><w:em w:val="dot"/>)");
  // One w:rPr covering every field of RunProps.
  const RunProps r = read_run_props(rpr.root());
  EXPECT_EQ(r.r_style, "Strong");
  EXPECT_EQ(r.ascii, "Arial");
  EXPECT_EQ(r.h_ansi, "Arial ");  // as written
  EXPECT_EQ(r.east_asia, "黑体");
  EXPECT_EQ(r.cs, "");  // an empty attribute is set
  EXPECT_EQ(r.hint, "eastAsia");
  EXPECT_EQ(r.ascii_theme, "minorHAnsi");
  EXPECT_EQ(r.h_ansi_theme, "minorHAnsi");
  EXPECT_EQ(r.east_asia_theme, "minorEastAsia");
  EXPECT_EQ(r.cs_theme, "minorBidi");
  // sz was written as full-width "２１" and szCs as "21.5", and both come out as 21.
  EXPECT_EQ(r.sz, 21);
  EXPECT_EQ(r.sz_cs, 21);
  EXPECT_EQ(r.color, "FF0000");
  EXPECT_EQ(r.highlight, "yellow");
  EXPECT_EQ(r.em, "dot");
  EXPECT_EQ(r.shd_fill, "auto");
  EXPECT_EQ(r.u, "single");
  EXPECT_EQ(r.spacing, -10);
  EXPECT_EQ(r.w, 90);
  EXPECT_EQ(r.position, 6);
  EXPECT_EQ(r.bold, OnOff::on);
  EXPECT_EQ(r.bold_cs, OnOff::off);
  EXPECT_EQ(r.italic, OnOff::on);
  // No w:iCs was written, so italic_cs stays unset rather than following italic.
  EXPECT_EQ(r.italic_cs, OnOff::unset);
  // From index 4 onward RUN_TOGGLES holds caps through vanish, in the order pinned by
  // RunToggles.NamesAndOrder. Each of these was written bare above, so each must read on; the
  // first four are checked by name just before.
  for (std::size_t t = 4; t < kRunToggleCount; ++t) {
    EXPECT_EQ(RUN_TOGGLES[t].get(r), OnOff::on) << RUN_TOGGLES[t].name;
  }

  // Boundary inputs: w:w="0" counts as not given, a bare w:u without w:val is not read, a doubled
  // underscore makes sz invalid, and the camel-case w:csTheme is not recognised.
  const RunProps edge = read_run_props(
      parse("w:rPr", R"(<w:w w:val="0"/><w:u/><w:sz w:val="1__0"/><w:rFonts w:csTheme="x"/>)")
          .root());
  EXPECT_EQ(edge.w, std::nullopt);
  EXPECT_EQ(edge.u, std::nullopt);
  EXPECT_EQ(edge.sz, std::nullopt);
  EXPECT_EQ(edge.cs_theme, std::nullopt);  // only w:cstheme, lower-case t
  EXPECT_EQ(read_run_props(XmlNode()), RunProps());
}

TEST(RunToggles, NamesAndOrder) {
  const char* names[] = {"bold",       "bold_cs", "italic",        "italic_cs", "caps",
                         "small_caps", "strike",  "double_strike", "emboss",    "imprint",
                         "outline",    "shadow",  "vanish"};
  // The ASSERT stops the test before the loop can index past the names array if the toggle count
  // changes.
  ASSERT_EQ(RUN_TOGGLES.size(), 13u);
  for (std::size_t i = 0; i < RUN_TOGGLES.size(); ++i) EXPECT_EQ(RUN_TOGGLES[i].name, names[i]);
}

// merge_run_props lets every set field of the upper record win and lets unset fields fall through.
// A font name and its theme name act as one pair per script, so an upper ascii clears the lower
// ascii_theme and an upper east_asia_theme clears the lower east_asia. A hint alone leaves both
// pairs alone, and an explicit off or 0 overrides the lower on and 24.
TEST(MergeProps, OverlayRules) {
  RunProps lower;
  lower.ascii_theme = "minorHAnsi";
  lower.east_asia = "宋体";
  lower.sz = 24;
  lower.bold = OnOff::on;
  RunProps upper;
  upper.ascii = "Arial";
  RunProps merged = merge_run_props(lower, upper);
  EXPECT_EQ(merged.ascii, "Arial");
  EXPECT_EQ(merged.ascii_theme, std::nullopt);
  EXPECT_EQ(merged.east_asia, "宋体");
  EXPECT_EQ(merged.sz, 24);
  EXPECT_EQ(merged.bold, OnOff::on);

  RunProps theme_only;
  theme_only.east_asia_theme = "majorEastAsia";
  merged = merge_run_props(lower, theme_only);
  EXPECT_EQ(merged.east_asia, std::nullopt);
  EXPECT_EQ(merged.east_asia_theme, "majorEastAsia");

  RunProps hint_only;
  hint_only.hint = "eastAsia";
  hint_only.bold = OnOff::off;
  hint_only.sz = 0;
  merged = merge_run_props(lower, hint_only);
  EXPECT_EQ(merged.ascii_theme, "minorHAnsi");
  EXPECT_EQ(merged.east_asia, "宋体");
  EXPECT_EQ(merged.hint, "eastAsia");
  EXPECT_EQ(merged.bold, OnOff::off);
  EXPECT_EQ(merged.sz, 0);

  // Paragraph merging follows the same rule. A set 0 or a set empty string overrides the lower
  // value, and merging with an empty record returns the lower one unchanged.
  ParagraphProps plower;
  plower.spacing_before = 240;
  plower.jc = "center";
  ParagraphProps pupper;
  pupper.spacing_before = 0;
  pupper.jc = "";
  const ParagraphProps pm = merge_paragraph_props(plower, pupper);
  EXPECT_EQ(pm.spacing_before, 0);
  EXPECT_EQ(pm.jc, "");
  EXPECT_EQ(merge_paragraph_props(plower, ParagraphProps()), plower);
}

// Builds a layer whose only set property is bold, so the folded bold shows the toggle rule and
// nothing else.
PropertyLayer toggle_layer(LayerKind kind, OnOff bold) {
  PropertyLayer l;
  l.kind = kind;
  l.run_props.bold = bold;
  return l;
}

// The table style, paragraph style and character style are the groups counted for the toggle rule.
// An odd number of groups on gives on, and an even, non-zero number gives on only when the
// document defaults say on. With none on, any off gives off, and otherwise the defaults decide. A
// set direct value overrides everything. Example: t=on, p=on, d=unset gives two on with defaults
// not on, so the result is off.
TEST(ResolveRunProps, ToggleRuleTable) {
  using K = LayerKind;
  constexpr OnOff on = OnOff::on, off = OnOff::off, un = OnOff::unset;
  struct Case {
    // Each case holds the table, paragraph and character style values, the document defaults, the
    // direct value and the expected bold.
    OnOff t, p, c, d, direct, want;
  };
  const Case cases[] = {
      // All style groups unset: the document defaults decide.
      {un, un, un, on, un, on},
      {un, un, un, off, un, off},
      {un, un, un, un, un, un},
      // None on, at least one off.
      {off, un, un, on, un, off},
      {un, off, off, un, un, off},
      // One on.
      {on, un, un, off, un, on},
      {un, un, on, un, un, on},
      {off, on, un, on, un, on},
      // Two on: on only when the document defaults switch it on.
      {un, on, on, on, un, on},
      {un, on, on, off, un, off},
      {on, on, un, un, un, off},
      // Three on.
      {on, on, on, off, un, on},
      {on, on, on, un, un, on},
      // Direct formatting wins.
      {on, on, on, on, off, off},
      {un, un, un, off, on, on},
  };
  for (const Case& c : cases) {
    std::vector<PropertyLayer> layers;
    layers.push_back(toggle_layer(K::BuiltIn, OnOff::on));  // never part of the rule
    layers.push_back(toggle_layer(K::DocDefaults, c.d));
    layers.push_back(toggle_layer(K::TableStyle, c.t));
    layers.push_back(toggle_layer(K::ParagraphStyle, c.p));
    layers.push_back(toggle_layer(K::Numbering, OnOff::on));  // never part of the rule
    layers.push_back(toggle_layer(K::CharacterStyle, c.c));
    layers.push_back(toggle_layer(K::Direct, c.direct));
    // The layers are passed in cascade order and moved into the fold; the failure message prints
    // each OnOff as its integer value.
    EXPECT_EQ(resolve_run_props(ThemeFonts(), std::move(layers)).run_props.bold, c.want)
        << int(c.t) << int(c.p) << int(c.c) << " d=" << int(c.d) << " direct=" << int(c.direct);
  }
}

TEST(ResolveRunProps, LastValueOfAGroupCounts) {
  // Two paragraph styles of one chain: the derived one's off replaces the base's on, so no
  // style group is on and the rule gives off even though the document defaults say on.
  std::vector<PropertyLayer> layers = {toggle_layer(LayerKind::DocDefaults, OnOff::on),
                                       toggle_layer(LayerKind::ParagraphStyle, OnOff::on),
                                       toggle_layer(LayerKind::ParagraphStyle, OnOff::off)};
  EXPECT_EQ(resolve_run_props(ThemeFonts(), std::move(layers)).run_props.bold, OnOff::off);
}

// The builtin_only flags stay true until a non-built-in layer names a font for that script, either
// by name or by theme.
TEST(ResolveRunProps, BuiltinOnlyFlagsAndFolding) {
  ThemeFonts theme;
  theme.minor.ea = "等线";
  PropertyLayer builtin;
  builtin.kind = LayerKind::BuiltIn;
  builtin.run_props.east_asia = "宋体";
  builtin.run_props.ascii = "Times New Roman";
  builtin.run_props.sz = 21;
  // The label is carried unchanged into the result's layer list.
  builtin.label = "Word 内置默认";

  EffectiveRunProps only = resolve_run_props(theme, {builtin});
  EXPECT_TRUE(only.fonts.east_asia_builtin_only);
  EXPECT_TRUE(only.fonts.ascii_builtin_only);
  EXPECT_EQ(only.fonts.east_asia, "宋体");
  EXPECT_EQ(only.run_props.sz, 21);
  ASSERT_EQ(only.layers.size(), 1u);
  EXPECT_EQ(only.layers[0].label, "Word 内置默认");

  PropertyLayer defaults;
  defaults.kind = LayerKind::DocDefaults;
  defaults.run_props.east_asia_theme = "minorEastAsia";
  defaults.run_props.ascii = "";  // empty names do not count as naming a font
  // The theme name minorEastAsia resolves through theme.minor.ea and clears the east-asian flag.
  // The empty ascii leaves ascii_builtin_only true but still replaces the built-in value.
  EffectiveRunProps themed = resolve_run_props(theme, {builtin, defaults});
  EXPECT_FALSE(themed.fonts.east_asia_builtin_only);
  EXPECT_TRUE(themed.fonts.ascii_builtin_only);
  EXPECT_EQ(themed.fonts.east_asia, "等线");
  EXPECT_EQ(themed.fonts.ascii, "");  // the empty explicit name replaced the built-in pair

  // With no layers at all both flags still read true and the font is empty, so a true flag means
  // no other layer named a font, not that a built-in font was applied.
  EffectiveRunProps empty = resolve_run_props(theme, {});
  EXPECT_EQ(empty.run_props, RunProps());
  EXPECT_TRUE(empty.fonts.east_asia_builtin_only);
  EXPECT_TRUE(empty.fonts.ascii_builtin_only);
  EXPECT_EQ(empty.fonts.east_asia, "");
}

}  // namespace
}  // namespace velqor
