// Golden tests of the font group through the whole check run: a builder-made document, a YAML
// rule text, and the exact findings of the font rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "check_run.h"
#include "checks/common/scoping.h"
#include "checks/font.h"
#include "context_fixture.h"
#include "resolver/cascade.h"
#include "xml/xml_ns.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using velqor::Finding;
using velqor::Severity;
using namespace velqor::testdocx;

// A full font part on the body scope; every sub-check is switched on.
constexpr std::string_view kBodyRules = R"(
scopes:
  body:
    match: {}
    font:
      eastasia: 宋体
      ascii: Times New Roman
      size: 五号
      bold: false
      italic: false
      underline: false
      require_black: true
      standard_char_spacing: true
      standard_char_position: true
      standard_char_scale: true
      forbid_decorations: true
      forbid_highlight: true
)";

// Document defaults that name the fonts the body rule asks for, plus extra styles.
std::string styles_xml(std::string_view default_rpr, std::string_view extra_styles = "") {
  // Document defaults are written as a w:docDefaults/w:rPrDefault/w:rPr wrapper around the given
  // properties. Any extra styles follow it inside w:styles.
  std::string content = "<w:docDefaults><w:rPrDefault><w:rPr>";
  content.append(default_rpr).append("</w:rPr></w:rPrDefault></w:docDefaults>");
  content.append(extra_styles);
  return wrap_w("w:styles", content);
}

// Names the fonts of kBodyRules and sets sz 21 half-points, which is 10.5pt or 五号. A clean run
// therefore passes every check, and the east-asian check does not fall back to its review variant.
constexpr std::string_view kNamedDefaults =
    R"(<w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman" w:eastAsia="宋体"/>)"
    R"(<w:sz w:val="21"/>)";

// xml:space="preserve" keeps leading and trailing spaces in the run text. This matters for the
// blank-run cases, whose text is only whitespace.
std::string run(std::string_view rpr, std::string_view text) {
  std::string xml = "<w:r>";
  if (!rpr.empty()) xml.append("<w:rPr>").append(rpr).append("</w:rPr>");
  xml.append(R"(<w:t xml:space="preserve">)").append(text).append("</w:t></w:r>");
  return xml;
}

// ppr goes in a w:pPr ahead of the runs. An empty ppr leaves the element out.
std::string paragraph(std::string_view runs, std::string_view ppr = "") {
  std::string xml = "<w:p>";
  if (!ppr.empty()) xml.append("<w:pPr>").append(ppr).append("</w:pPr>");
  xml.append(runs).append("</w:p>");
  return xml;
}

// Every document built here gets the named defaults, and extra_styles is appended after them.
DocxBuilder named_document(std::string body, std::string_view extra_styles = "") {
  DocxBuilder doc;
  doc.styles(styles_xml(kNamedDefaults, extra_styles)).body(std::move(body));
  return doc;
}

// The findings of the font group, in check order.
std::vector<Finding> font_findings(const DocxBuilder& doc, std::string_view rules) {
  // On a failed run the expectation records the error and an empty list is returned. The size
  // assertions that follow then fail instead of reading a missing value. error() is only called
  // when the result is not ok.
  auto result = run_check(doc, rules);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
  if (!result.ok()) return {};
  return findings_of(result->summary.findings, "font");
}

// ---- One mutation per sub-check over a clean document ----------------------------------------

struct Mutation {
  // name becomes the gtest parameter suffix, so it may hold only letters, digits and underscores.
  const char* name;
  const char* rpr;
  const char* rule_id;
  Severity severity;
  const char* message;
  const char* expected;
  const char* actual;
};

// Each row adds one fault to an otherwise clean run and gives the exact finding texts. sz "２２"
// with full-width digits still reads as 22 half-points, which is 11pt. w:spacing 20 twentieths
// gives "1 磅" and -10 gives "-0.5 磅". w:position 6 half-points gives "3 磅". The colour name "red"
// is shown as "#red". The decoration list follows a fixed order, not the XML order.
const Mutation kMutations[] = {
    {"east_asia_other_font", R"(<w:rFonts w:eastAsia="黑体"/>)", "font.eastasia.body",
     Severity::Major, "请将该段中文字体改为宋体。", "宋体", "黑体"},
    {"east_asia_xinsongti_not_an_alias", R"(<w:rFonts w:eastAsia="新宋体"/>)", "font.eastasia.body",
     Severity::Major, "请将该段中文字体改为宋体。", "宋体", "新宋体"},
    {"ascii_font", R"(<w:rFonts w:ascii="Arial" w:hAnsi="Arial"/>)", "font.ascii.body",
     Severity::Minor, "请将该段西文与数字字体改为Times New Roman。", "Times New Roman", "Arial"},
    {"size", R"(<w:sz w:val="24"/>)", "font.size.body", Severity::Major,
     "请将该段字号改为五号(10.5pt)。", "五号(10.5pt)", "小四(12pt)"},
    {"size_full_width_digits", R"(<w:sz w:val="２２"/>)", "font.size.body", Severity::Major,
     "请将该段字号改为五号(10.5pt)。", "五号(10.5pt)", "11pt"},
    {"bold", "<w:b/>", "font.bold.body", Severity::Major, "请取消该段的加粗。", "不应加粗",
     "已加粗"},
    {"italic", R"(<w:i w:val=" TRUE "/>)", "font.italic.body", Severity::Major,
     "请取消该段的倾斜。", "不应倾斜", "已倾斜"},
    {"underline", R"(<w:u w:val="single"/>)", "font.underline.body", Severity::Major,
     "请取消该段的下划线。", "不应下划线", "已下划线"},
    {"colour_red", R"(<w:color w:val="FF0000"/>)", "font.color.body", Severity::Major,
     "正文出现彩色文字，是明显的标记手段，请改回黑色。", "黑色/自动", "#ff0000"},
    {"colour_dark_grey", R"(<w:color w:val="333333"/>)", "font.color.body", Severity::Major,
     "正文出现彩色文字，是明显的标记手段，请改回黑色。", "黑色/自动", "#333333"},
    {"colour_named", R"(<w:color w:val="red"/>)", "font.color.body", Severity::Major,
     "正文出现彩色文字，是明显的标记手段，请改回黑色。", "黑色/自动", "#red"},
    {"char_spacing", R"(<w:spacing w:val="20"/>)", "font.char_spacing.body", Severity::Minor,
     "招标文件要求字符间距为标准，请在「字体 → 高级」中改回默认值。", "字符间距为标准",
     "加宽/紧缩 1 磅"},
    {"char_spacing_condensed", R"(<w:spacing w:val="-10"/>)", "font.char_spacing.body",
     Severity::Minor, "招标文件要求字符间距为标准，请在「字体 → 高级」中改回默认值。",
     "字符间距为标准", "加宽/紧缩 -0.5 磅"},
    {"char_position", R"(<w:position w:val="6"/>)", "font.char_position.body", Severity::Minor,
     "招标文件要求字符位置为标准，请在「字体 → 高级」中改回默认值。", "字符位置为标准",
     "上下移 3 磅"},
    {"char_scale", R"(<w:w w:val="90"/>)", "font.char_scale.body", Severity::Minor,
     "招标文件要求字符缩放为标准，请在「字体 → 高级」中改回默认值。", "字符缩放为标准", "缩放 90%"},
    {"decorations_with_emphasis", R"(<w:strike/><w:dstrike/><w:em w:val="Dot"/>)",
     "font.decorations.body", Severity::Major,
     "招标文件要求常规字形、不得有任何修饰，请取消删除线、双删除线、着重号（dot）。",
     "常规字形，无任何修饰", "删除线、双删除线、着重号（dot）"},
    {"decorations_in_table_order",
     R"(<w:caps/><w:smallCaps/><w:shadow/><w:outline/>)"
     R"(<w:imprint/><w:emboss/>)",
     "font.decorations.body", Severity::Major,
     "招标文件要求常规字形、不得有任何修饰，请取消阳文、阴文、空心、阴影、小型大写、全部大写。",
     "常规字形，无任何修饰", "阳文、阴文、空心、阴影、小型大写、全部大写"},
    {"highlight", R"(<w:highlight w:val="Yellow"/>)", "font.highlight.body", Severity::Major,
     "招标文件要求全文白底黑字，请取消文字突出显示。", "白底黑字", "文字高亮：yellow"},
    {"shading", R"(<w:shd w:val="clear" w:color="auto" w:fill="D9D9D9"/>)", "font.shading.body",
     Severity::Major, "招标文件要求全文白底黑字，请取消字符底纹。", "白底黑字",
     "字符底纹：#D9D9D9"},
    {"hidden", "<w:vanish/>", "font.hidden", Severity::Blocking,
     "该处文字被设为隐藏，屏幕和打印都看不到，但内容仍在文件里，是极隐蔽的泄密点。"
     "请删除该内容或取消隐藏属性后确认。",
     "不含隐藏文字", "含隐藏文字"},
};

// The fixture carries no state; each Mutation row becomes one test instance.
class FontMutation : public ::testing::TestWithParam<Mutation> {};

// The first paragraph is clean, so the single finding must sit at paragraph 1, run 0. The text
// mixes CJK and digits, so both the east-asian and the Western font checks see their script.
TEST_P(FontMutation, GivesExactlyItsFinding) {
  const Mutation& m = GetParam();
  const DocxBuilder doc =
      named_document(paragraph(run("", "投标文件")) + paragraph(run(m.rpr, "技术方案2024")));
  const std::vector<Finding> findings = font_findings(doc, kBodyRules);
  ASSERT_EQ(findings.size(), 1u) << ::testing::PrintToString(rule_ids(findings));
  const Finding& f = findings[0];
  EXPECT_EQ(f.rule_id, m.rule_id);
  EXPECT_EQ(f.severity, m.severity);
  EXPECT_EQ(f.message, m.message);
  EXPECT_EQ(f.expected, m.expected);
  EXPECT_EQ(f.actual, m.actual);
  EXPECT_TRUE(f.certain);
  EXPECT_EQ(f.location.part, "document");
  EXPECT_EQ(f.location.paragraph_index, 1u);
  EXPECT_EQ(f.location.run_index, 0u);
  EXPECT_EQ(f.location.preview, "技术方案2024");
}

// The test names come from Mutation::name, for example
// Golden/FontMutation.GivesExactlyItsFinding/bold.
INSTANTIATE_TEST_SUITE_P(Golden, FontMutation, ::testing::ValuesIn(kMutations),
                         [](const auto& info) { return std::string(info.param.name); });

// Values that look like faults but are not.
TEST(FontRules, AcceptedValuesGiveNoFinding) {
  // Each value looks like a fault but falls within what is accepted: font aliases, case and
  // whitespace, 000 or Auto or empty colours, a zero scale, white or auto or empty shading, and
  // explicit false or none toggles.
  const char* const accepted[] = {
      R"(<w:rFonts w:eastAsia="SimSun"/>)",
      R"(<w:rFonts w:eastAsia="NSimSun"/>)",
      R"(<w:rFonts w:eastAsia="宋体-简"/>)",
      R"(<w:rFonts w:eastAsia=" 宋　体 "/>)",
      R"(<w:rFonts w:ascii="times new roman"/>)",
      R"(<w:sz w:val="21"/>)",
      R"(<w:color w:val="000000"/>)",
      R"(<w:color w:val="Auto"/>)",
      R"(<w:color w:val=" BLACK "/>)",
      R"(<w:color w:val="WindowText"/>)",
      R"(<w:color w:val="000"/>)",
      R"(<w:color w:val=""/>)",
      R"(<w:b w:val="0"/>)",
      R"(<w:u w:val="none"/>)",
      R"(<w:u w:val=""/>)",
      R"(<w:spacing w:val="0"/><w:position w:val="0"/>)",
      R"(<w:w w:val="100"/>)",
      R"(<w:w w:val="0"/>)",
      R"(<w:em w:val="none"/><w:highlight w:val="none"/>)",
      R"(<w:shd w:val="clear" w:fill="FFFFFF"/>)",
      R"(<w:shd w:val="clear" w:fill="auto"/>)",
      R"(<w:shd w:val="clear" w:fill="none"/>)",
      R"(<w:shd w:val="clear" w:fill=""/>)",
      R"(<w:vanish w:val="false"/>)",
  };
  std::string body;
  // Each value gets its own paragraph. The text 中文Text1 holds both scripts, so the east-asian and
  // Western font checks both run on it.
  for (const char* rpr : accepted) body += paragraph(run(rpr, "中文Text1"));
  EXPECT_THAT(rule_ids(font_findings(named_document(body), kBodyRules)), IsEmpty());
}

// bold: true and underline: true turn the checks around, so a plain run is reported for missing
// formatting. Bold comes before underline, following the sub-check order.
TEST(FontRules, RuleAskingForFormattingReportsItsAbsence) {
  const DocxBuilder doc = named_document(paragraph(run("", "标题文字")));
  const auto findings = font_findings(doc, R"(
scopes:
  body: {match: {}, font: {bold: true, underline: true}}
)");
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].rule_id, "font.bold.body");
  EXPECT_EQ(findings[0].message, "请添加该段的加粗。");
  EXPECT_EQ(findings[0].expected, "应加粗");
  EXPECT_EQ(findings[0].actual, "未加粗");
  EXPECT_EQ(findings[1].rule_id, "font.underline.body");
  EXPECT_EQ(findings[1].message, "请添加该段的下划线。");
}

// ---- Sizes ------------------------------------------------------------------------------------

TEST(FontRules, SizeToleranceIsOneHundredthOfAPoint) {
  // sz 21 is exactly 10.5pt and passes. sz 22 is 11pt, 0.5pt off, far beyond the 0.01pt tolerance,
  // and is reported at paragraph 1.
  const DocxBuilder doc = named_document(paragraph(run(R"(<w:sz w:val="21"/>)", "合格")) +
                                         paragraph(run(R"(<w:sz w:val="22"/>)", "不合格")));
  const auto findings = font_findings(doc, "scopes: {body: {match: {}, font: {size: 10.5}}}");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].location.paragraph_index, 1u);
  EXPECT_EQ(findings[0].actual, "11pt");
}

TEST(FontRules, SizeRangeTexts) {
  struct Case {
    const char* font;
    const char* sz;
    const char* message;  // empty: no finding
    const char* expected;
    const char* actual;
  };
  // Sizes are in half-points. 33 is 16.5pt, above 三号 (16pt). 8 is 4pt, below 八号 (5pt). 32 is
  // exactly 16pt, so the bounds are inclusive. 28 is 14pt and is shown by its name 四号. The range
  // text puts the larger bound first.
  const Case cases[] = {
      {"{size_min: 八号, size_max: 三号}", "33", "请将该段字号调整到三号(16pt)至八号(5pt)之间。",
       "三号(16pt)至八号(5pt)", "16.5pt"},
      {"{size_min: 八号, size_max: 三号}", "8", "请将该段字号调整到三号(16pt)至八号(5pt)之间。",
       "三号(16pt)至八号(5pt)", "4pt"},
      {"{size_min: 八号, size_max: 三号}", "32", "", "", ""},
      {"{size_min: 五号}", "20", "请将该段字号调整为不小于 五号(10.5pt)。", "不小于 五号(10.5pt)",
       "10pt"},
      {"{size_min: 五号}", "60", "", "", ""},
      {"{size_max: 小四}", "28", "请将该段字号调整为不大于 小四(12pt)。", "不大于 小四(12pt)",
       "四号(14pt)"},
      // Independent of the exact size check: both report.
      {"{size: 五号, size_max: 五号}", "24", "请将该段字号调整为不大于 五号(10.5pt)。",
       "不大于 五号(10.5pt)", "小四(12pt)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.font) + " sz " + c.sz);
    const DocxBuilder doc =
        named_document(paragraph(run(std::string(R"(<w:sz w:val=")") + c.sz + R"("/>)", "字号")));
    const auto findings =
        font_findings(doc, std::string("scopes: {body: {match: {}, font: ") + c.font + "}}");
    // Only size-range findings are compared, so in the last case the exact-size finding that also
    // appears is ignored.
    const auto range = findings_of(findings, "font.size_range");
    if (std::string_view(c.message).empty()) {
      EXPECT_THAT(range, IsEmpty());
      continue;
    }
    ASSERT_EQ(range.size(), 1u);
    EXPECT_EQ(range[0].rule_id, "font.size_range.body");
    EXPECT_EQ(range[0].severity, Severity::Major);
    EXPECT_EQ(range[0].message, c.message);
    EXPECT_EQ(range[0].expected, c.expected);
    EXPECT_EQ(range[0].actual, c.actual);
  }
}

// ---- Chinese font: review variant, theme fonts, aliases ---------------------------------------

constexpr std::string_view kReviewText =
    "该段的中文字体在文档里从未设置过，显示值是 Word 内置默认，不是文档的意思。"
    "需人工在 Word 中确认实际字体。";

// Without a styles part nothing in the document names an east-asian font. Each paragraph gets the
// uncertain review finding, and the blocking override does not raise it. Only east-asian findings
// appear; no finding comes from the ascii: Arial part.
TEST(FontRules, DocumentNamingNoEastAsianFontGetsTheReviewVariant) {
  DocxBuilder doc;  // no styles part: only the built-in 宋体 and Times New Roman apply
  doc.body(paragraph(run("", "中文与English 2024")) + paragraph(run("", "第二段")));
  // An override of the review default must not make it graver.
  const auto findings = font_findings(doc, R"(
scopes:
  body: {match: {}, font: {eastasia: 宋体, ascii: Arial}}
severity_overrides: {font.eastasia: blocking}
)");
  ASSERT_EQ(findings.size(), 2u) << ::testing::PrintToString(rule_ids(findings));
  for (const Finding& f : findings) {
    EXPECT_EQ(f.rule_id, "font.eastasia.body");
    EXPECT_EQ(f.severity, Severity::Review);
    EXPECT_FALSE(f.certain);
    EXPECT_EQ(f.message, kReviewText);
    EXPECT_EQ(f.expected, "宋体");
    EXPECT_EQ(f.actual, "宋体（文档未指定）");
  }
}

// The defaults name only theme fonts, and the document has no theme part. The shown fallback is
// Times New Roman while w:ascii is unset and becomes unknown once asciiTheme is also given.
TEST(FontRules, ReviewVariantNamesTheFallbackOrUnknown) {
  // Theme references without a theme resolve to nothing.
  struct Case {
    const char* defaults;
    const char* actual;
  };
  const Case cases[] = {
      {R"(<w:rFonts w:eastAsiaTheme="minorEastAsia"/>)", "Times New Roman（文档未指定）"},
      {R"(<w:rFonts w:asciiTheme="minorHAnsi" w:eastAsiaTheme="minorEastAsia"/>)",
       "未知（文档未指定）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defaults);
    DocxBuilder doc;
    doc.styles(styles_xml(c.defaults)).body(paragraph(run("", "中文")));
    const auto findings = font_findings(doc, "scopes: {body: {match: {}, font: {eastasia: 黑体}}}");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].severity, Severity::Review);
    EXPECT_EQ(findings[0].actual, c.actual);
  }
}

// The minor font scheme's ea typeface is empty. The Chinese face is given only in the Hans script
// entry, next to a Jpan entry.
std::string theme_with_hans_font(std::string_view typeface) {
  std::string xml =
      R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="T">)"
      R"(<a:themeElements><a:fontScheme name="F">)"
      R"(<a:majorFont><a:latin typeface="Calibri Light"/><a:ea typeface=""/><a:cs typeface=""/>)"
      R"(</a:majorFont><a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/>)"
      R"(<a:cs typeface=""/><a:font script="Jpan" typeface="游明朝"/>)"
      R"(<a:font script="Hans" typeface=")";
  xml.append(typeface).append(R"("/></a:minorFont></a:fontScheme></a:themeElements></a:theme>)");
  return xml;
}

TEST(FontRules, ThemeFontNamedOnlyInAScriptEntry) {
  // minorEastAsia resolves through the Hans script entry. 黑体 there gives a certain major finding
  // against 宋体, while 宋体 gives none.
  for (const auto& [typeface, count] : {std::pair{"黑体", 1u}, std::pair{"宋体", 0u}}) {
    SCOPED_TRACE(typeface);
    DocxBuilder doc;
    doc.styles(
           styles_xml(R"(<w:rFonts w:ascii="Times New Roman" w:eastAsiaTheme="minorEastAsia"/>)"))
        .theme(theme_with_hans_font(typeface))
        .body(paragraph(run("", "中文")));
    const auto findings = font_findings(doc, "scopes: {body: {match: {}, font: {eastasia: 宋体}}}");
    ASSERT_EQ(findings.size(), count);
    if (count == 1) {
      EXPECT_EQ(findings[0].severity, Severity::Major);
      EXPECT_TRUE(findings[0].certain);
      EXPECT_EQ(findings[0].actual, "黑体");
    }
  }
}

// Aliases are checked in both directions, between the rule's font and the run's font. The _GB2312
// variants and 新宋体 do not alias plain 仿宋 and 宋体.
TEST(FontRules, AliasesOfTheRuleFont) {
  struct Case {
    const char* rule;
    const char* run_font;
    bool reported;
  };
  const Case cases[] = {
      {"仿宋", "FangSong", false},
      {"FangSong", "仿宋", false},
      {"仿宋", "STFangsong", false},
      {"仿宋", "仿宋_GB2312", true},
      {"仿宋_GB2312", "FangSong_GB2312", false},
      {"微软雅黑", " Microsoft YaHei ", false},
      {"宋体", "新宋体", true},
      {"新宋体", "新宋体", false},
      {"新宋体", "宋体", true},
      {"方正小标宋简体", "方正小标宋简体", false},
  };
  // One scope per paragraph, chosen by its paragraph style, so each case has its own rule.
  std::string rules = "scopes:\n";
  // Builds one scope per case. For case 0 it adds "  s0:\n    match: {style_in: [S0]}\n    font:
  // {eastasia: "仿宋"}\n". The quotes keep names with underscores or spaces intact in YAML.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    rules += "  s" + std::to_string(i) + ":\n    match: {style_in: [S" + std::to_string(i) +
             "]}\n    font: {eastasia: \"" + cases[i].rule + "\"}\n";
  }
  std::string styles;
  std::string styled_body;
  // Paragraph i uses style S<i>, so it falls only under scope s<i>, and the run carries that
  // case's font.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    styles += R"(<w:style w:type="paragraph" w:styleId="S)" + std::to_string(i) +
              R"("><w:name w:val="s)" + std::to_string(i) + R"("/></w:style>)";
    styled_body += paragraph(
        run(std::string(R"(<w:rFonts w:eastAsia=")") + cases[i].run_font + R"("/>)", "中文"),
        R"(<w:pStyle w:val="S)" + std::to_string(i) + R"("/>)");
  }
  // Rule ids end in the scope name, so a reported case shows up as font.eastasia.s<i>. The ids
  // come in paragraph order.
  const auto findings = font_findings(named_document(styled_body, styles), rules);
  std::vector<std::string> reported;
  for (const Finding& f : findings) reported.push_back(f.rule_id);
  std::vector<std::string> wanted;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].reported) wanted.push_back("font.eastasia.s" + std::to_string(i));
  }
  EXPECT_EQ(reported, wanted);
}

// ---- Which text takes part ---------------------------------------------------------------------

TEST(FontRules, CharacterClassesDecideWhichFontIsChecked) {
  // "2024." and "é" are Latin or Digit and bring in only the Western font. Kana, Hangul and 中
  // count as Cjk. "，。" and the Greek word are Other, so neither font is checked for them. That
  // gives findings at paragraphs 0, 2, 3, 5 and 6.
  const char* const texts[] = {"2024.", "，。", "カナ", "한글", "Ωμέγα", "é", "中"};
  std::string body;
  for (const char* text : texts) body += paragraph(run("", text));
  const auto findings = font_findings(
      named_document(body), "scopes: {body: {match: {}, font: {eastasia: 黑体, ascii: Arial}}}");
  std::vector<std::pair<std::uint32_t, std::string>> seen;
  for (const Finding& f : findings) seen.emplace_back(f.location.paragraph_index, f.rule_id);
  EXPECT_THAT(seen, ElementsAre(std::pair{0u, std::string("font.ascii.body")},
                                std::pair{2u, std::string("font.eastasia.body")},
                                std::pair{3u, std::string("font.eastasia.body")},
                                std::pair{5u, std::string("font.ascii.body")},
                                std::pair{6u, std::string("font.eastasia.body")}));
}

// Run 0 holds only a full-width comma, which is Other, so neither font applies there. The digits
// in run 1 bring the Western font and 年 in run 2 the Chinese one. The later runs repeat rules
// already reported in this paragraph.
TEST(FontRules, EachRunsOwnCharactersDecideWhichOfItsFontsIsChecked) {
  // Both fonts are wrong in every run; each is reported on the first run holding its script.
  const std::string body =
      paragraph(run("", "，") + run("", "2024") + run("", "年") + run("", "Q") + run("", "中"));
  const auto findings = font_findings(
      named_document(body), "scopes: {body: {match: {}, font: {eastasia: 黑体, ascii: Arial}}}");
  std::vector<std::pair<std::string, std::uint32_t>> seen;
  for (const Finding& f : findings) seen.emplace_back(f.rule_id, *f.location.run_index);
  EXPECT_THAT(seen, ElementsAre(std::pair{std::string("font.ascii.body"), 1u},
                                std::pair{std::string("font.eastasia.body"), 2u}));
}

// Run 0 is blank, so its bold is ignored. Run 1 gives bold, run 2 adds only hidden and run 3 only
// italic. Findings follow the run order, which puts hidden before italic. The second paragraph
// starts afresh and reports bold again at run 0.
TEST(FontRules, EachRuleOncePerParagraphOnItsFirstOffendingRun) {
  const std::string body =
      paragraph(run("<w:b/>", "  ") + run("<w:b/>", "一") + run("<w:b/><w:vanish/>", "二") +
                run("<w:b/><w:i/><w:vanish/>", "三")) +
      paragraph(run("<w:b/>", "四"));
  const auto findings = font_findings(named_document(body), kBodyRules);
  std::vector<std::pair<std::string, std::uint32_t>> seen;
  for (const Finding& f : findings) seen.emplace_back(f.rule_id, *f.location.run_index);
  EXPECT_THAT(seen, ElementsAre(std::pair{std::string("font.bold.body"), 1u},
                                std::pair{std::string("font.hidden"), 2u},
                                std::pair{std::string("font.italic.body"), 3u},
                                std::pair{std::string("font.bold.body"), 0u}));
}

// The first paragraph is blank and so is the bold ideographic-space run. The only finding is the
// body paragraph whose bold text sits next to a footnote reference, at index 2.
TEST(FontRules, UnscopedBlankAndNoteParagraphsAreSkipped) {
  DocxBuilder doc = named_document(
      paragraph(run("<w:b/>", " \t ")) +                      // blank paragraph
      paragraph(run("", "正文") + run("<w:b/>", "\u3000")) +  // blank run (ideographic space)
      R"(<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>脚注</w:t></w:r><w:r><w:footnoteReference w:id="1"/></w:r></w:p>)");
  // Neither the header part nor the footnotes part is in the body scope, so their bold runs give
  // nothing.
  doc.header(wrap_w("w:hdr", paragraph(run("<w:b/>", "页眉"))));
  doc.footnotes(wrap_w("w:footnotes", R"(<w:footnote w:id="1">)" +
                                          paragraph(run("<w:b/>", "脚注文字")) + "</w:footnote>"));
  const auto findings = font_findings(doc, "scopes: {body: {match: {}, font: {bold: false}}}");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].location.part, "document");
  EXPECT_EQ(findings[0].location.paragraph_index, 2u);
}

TEST(FontRules, HiddenTextIsCheckedUnlessTurnedOff) {
  const DocxBuilder doc = named_document(paragraph(run("<w:vanish/>", "隐藏")));
  // An empty font part still checks hidden text. forbid_hidden: false turns that check off.
  const auto on = font_findings(doc, "scopes: {body: {match: {}, font: {}}}");
  ASSERT_EQ(on.size(), 1u);
  EXPECT_EQ(on[0].rule_id, "font.hidden");
  EXPECT_EQ(on[0].severity, Severity::Blocking);
  EXPECT_THAT(font_findings(doc, "scopes: {body: {match: {}, font: {forbid_hidden: false}}}"),
              IsEmpty());
  // A scope without a font part checks nothing of this group.
  EXPECT_THAT(font_findings(doc, "scopes: {body: {match: {}, paragraph: {forbid_shading: true}}}"),
              IsEmpty());
}

// ---- Toggles across styles --------------------------------------------------------------------

TEST(FontRules, BoldFollowsTheToggleRuleAcrossStyles) {
  // Bold is a toggle. Bold in both the paragraph style and the character style cancels out, and
  // direct w:b="0" also turns it off. Only paragraphs 0 and 3 end up bold.
  const std::string styles =
      R"(<w:style w:type="paragraph" w:styleId="BoldPara"><w:name w:val="Bold Para"/>)"
      R"(<w:rPr><w:b/></w:rPr></w:style>)"
      R"(<w:style w:type="character" w:styleId="BoldChar"><w:name w:val="Bold Char"/>)"
      R"(<w:rPr><w:b/></w:rPr></w:style>)";
  const std::string in_bold_para = R"(<w:pStyle w:val="BoldPara"/>)";
  const std::string body =
      paragraph(run("", "段落样式加粗"), in_bold_para) +                                 // on
      paragraph(run(R"(<w:rStyle w:val="BoldChar"/>)", "两层加粗抵消"), in_bold_para) +  // off
      paragraph(run(R"(<w:b w:val="0"/>)", "直接取消"), in_bold_para) +                  // off
      paragraph(run(R"(<w:rStyle w:val="BoldChar"/>)", "字符样式加粗"));                 // on
  const auto findings = font_findings(named_document(body, styles),
                                      "scopes: {body: {match: {}, font: {bold: false}}}");
  std::vector<std::uint32_t> paragraphs;
  for (const Finding& f : findings) paragraphs.push_back(f.location.paragraph_index);
  EXPECT_THAT(paragraphs, ElementsAre(0u, 3u));
}

// ---- Severities -------------------------------------------------------------------------------

TEST(FontRules, OverridesSettleTheSeverity) {
  // The narrower override font.size: minor wins over the group-wide font: blocking. The findings
  // keep the sub-check order size, bold, colour.
  const DocxBuilder doc = named_document(
      paragraph(run(R"(<w:b/><w:sz w:val="24"/><w:color w:val="FF0000"/>)", "正文")));
  const auto findings = font_findings(doc, R"(
scopes:
  body: {match: {}, font: {size: 五号, bold: false, require_black: true}}
severity_overrides: {font: blocking, font.size: minor}
)");
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(findings[0].rule_id, "font.size.body");
  EXPECT_EQ(findings[0].severity, Severity::Minor);
  EXPECT_EQ(findings[1].rule_id, "font.bold.body");
  EXPECT_EQ(findings[1].severity, Severity::Blocking);
  EXPECT_EQ(findings[2].rule_id, "font.color.body");
  EXPECT_EQ(findings[2].severity, Severity::Blocking);
}

// ---- One run, every sub-check ------------------------------------------------------------------

constexpr std::string_view kEveryFault =
    R"(<w:rFonts w:ascii="Arial" w:hAnsi="Arial" w:eastAsia="黑体"/><w:b/><w:i/>)"
    R"(<w:u w:val="double"/><w:color w:val="00B050"/><w:spacing w:val="-20"/>)"
    R"(<w:position w:val="-4"/><w:w w:val="150"/><w:sz w:val="30"/><w:shadow/>)"
    R"(<w:highlight w:val="green"/><w:shd w:val="clear" w:fill="FFFF00"/><w:vanish/>)";

// Same as kBodyRules with size_max: 小四 added, so sz 30 (15pt) also gives a size-range finding.
constexpr std::string_view kEveryRule = R"(
scopes:
  body:
    match: {}
    font:
      eastasia: 宋体
      ascii: Times New Roman
      size: 五号
      size_max: 小四
      bold: false
      italic: false
      underline: false
      require_black: true
      standard_char_spacing: true
      standard_char_position: true
      standard_char_scale: true
      forbid_decorations: true
      forbid_highlight: true
)";

// One id per sub-check, in the order the sub-checks run.
const std::vector<std::string> kEveryFaultIds = {
    "font.eastasia.body",      "font.ascii.body",      "font.size.body",
    "font.size_range.body",    "font.bold.body",       "font.italic.body",
    "font.underline.body",     "font.color.body",      "font.char_spacing.body",
    "font.char_position.body", "font.char_scale.body", "font.decorations.body",
    "font.highlight.body",     "font.shading.body",    "font.hidden"};

// One run holding every fault gives each rule once, in sub-check order.
TEST(FontRules, SubChecksRunInTheirOrder) {
  const DocxBuilder doc = named_document(paragraph(run(kEveryFault, "全部错误ABC")));
  EXPECT_EQ(rule_ids(font_findings(doc, kEveryRule)), kEveryFaultIds);
}

// check_run_fonts on its own reports every finding of the run; only the group keeps each rule
// once per paragraph.
TEST(FontRules, CheckRunFontsReportsEveryFindingOfTheRun) {
  // Both runs hold every fault. Only the second run's ABC holds Latin letters.
  const DocxBuilder doc =
      named_document(paragraph(run(kEveryFault, "第一") + run(kEveryFault, "第二ABC")));
  // Builds the check context directly, so a single run can be checked without the per-paragraph
  // grouping.
  const velqor::testdocx::BuiltContext built = velqor::testdocx::build_context(doc, kEveryRule);
  ASSERT_TRUE(built.context);
  const velqor::CheckContext* context = built.context.get();
  const velqor::Paragraph& para = context->paragraphs.at(0);
  // This is the font part of the first scope, body.
  const velqor::FontRule& font = *built.rules->scopes.at(0).second.font;
  const auto& runs = velqor::paragraph_runs(para);
  ASSERT_EQ(runs.size(), 2u);
  // Resolves run 1's properties from the style layers plus its direct rPr, the same input the
  // group check uses.
  const velqor::EffectiveRunProps props = velqor::resolve_run_props(
      context->style_sheet.theme_fonts,
      velqor::run_layers(context->style_sheet, para, runs[1].element.child(velqor::ns::w, "rPr"),
                         velqor::kRunDirectLabel));
  // Passing run 1's text and index gives every finding of that run, all located at run 1.
  const auto findings =
      velqor::check_run_fonts(*context, para, "body", font, props, "第二ABC", runs[1].index);
  EXPECT_EQ(rule_ids(findings), kEveryFaultIds);
  for (const Finding& f : findings) EXPECT_EQ(f.location.run_index, 1u);
  // In the group each rule keeps its first offending run: the first run for all but the
  // Western font, which only the second run's "ABC" brings in.
  const auto grouped = velqor::check_fonts(*context);
  ASSERT_TRUE(grouped.ok());
  ASSERT_EQ(grouped->size(), kEveryFaultIds.size());
  for (const Finding& f : *grouped) {
    EXPECT_EQ(f.location.run_index, f.rule_id == "font.ascii.body" ? 1u : 0u) << f.rule_id;
  }
}

}  // namespace
