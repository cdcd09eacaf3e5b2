// The paragraph group through whole check runs: one mutation per sub-check over a clean
// paragraph, with the exact texts each finding carries.
#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "build_speed.h"
#include "checks/paragraph.h"
#include "long_values.h"
#include "para_fixture.h"

namespace velqor::checks_para_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A body paragraph with the given w:pPr content and first-run w:rPr content.
std::string para(std::string_view ppr, std::string_view rpr = "",
                 std::string_view text = "正文内容") {
  // An empty ppr or rpr leaves out the whole property element, so para("") is a bare paragraph of
  // one run whose properties are all inherited.
  std::string xml = "<w:p>";
  if (!ppr.empty()) xml += "<w:pPr>" + std::string(ppr) + "</w:pPr>";
  xml += "<w:r>";
  if (!rpr.empty()) xml += "<w:rPr>" + std::string(rpr) + "</w:rPr>";
  xml += "<w:t>" + std::string(text) + "</w:t></w:r></w:p>";
  return xml;
}

// A rule text whose body scope has this paragraph part (a YAML flow mapping).
std::string body_rule(std::string_view paragraph) {
  // The body scope has priority 0 and an empty match. paragraph is pasted as it stands, so it must
  // be YAML on one line.
  return "scopes:\n  body:\n    priority: 0\n    match: {}\n    paragraph: " +
         std::string(paragraph) + "\n";
}

// Returns the paragraph group's findings as flattened lines, in document order.
std::vector<std::string> check_paragraph(std::string_view paragraph_rule, const std::string& body) {
  DocxBuilder doc;
  doc.body(body);
  return flat_all(run_group(doc, body_rule(paragraph_rule), "paragraph"));
}

struct ParagraphCase {
  const char* name;
  const char* rule;
  std::string body;
  std::vector<std::string> expected;  // flattened findings
};

// Each case gets its own document, and the whole ordered list must match.
void run_paragraph_cases(const std::vector<ParagraphCase>& cases) {
  for (const ParagraphCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_paragraph(c.rule, c.body), c.expected);
  }
}

TEST(ParagraphGroup, LineSpacing) {
  // In w:spacing, auto lines count 240 per single line, while exact and atLeast count twentieths
  // of a point. So 240 auto is 1 line, 360 auto is 1.5, and 560 exact is 28 pt.
  const char* single = "{line_spacing: {rule: auto, value: 1}}";
  const char* exact28 = "{line_spacing: {rule: exact, value: 28}}";
  // No w:spacing reads as single auto. atLeast never meets an exact rule, even at the same 28 pt,
  // and lineRule is stripped of white space. The same rule prints 240 auto as "1 倍行距" and 20 exact
  // as "固定值 1 磅". With tolerance 1, 420 atLeast (21 pt) passes a 20 pt rule.
  run_paragraph_cases({
      {"no w:spacing is single", single, para(""), {}},
      {"240 auto", single, para(R"(<w:spacing w:line="240" w:lineRule="auto"/>)"), {}},
      {"360 auto",
       single,
       para(R"(<w:spacing w:line="360" w:lineRule="auto"/>)"),
       {"paragraph.line_spacing.body | 请将该段行距设为1 倍行距。 | 1 倍行距 | 1.5 倍行距"}},
      {"at least is not exact",
       exact28,
       para(R"(<w:spacing w:line="560" w:lineRule="atLeast"/>)"),
       {"paragraph.line_spacing.body | 请将该段行距设为固定值 28 磅。 | 固定值 28 磅 | 最小值 28 "
        "磅"}},
      {"exact 28", exact28, para(R"(<w:spacing w:line="560" w:lineRule="exact"/>)"), {}},
      {"lineRule stripped", exact28, para(R"(<w:spacing w:line="560" w:lineRule=" exact "/>)"), {}},
      {"exact against auto",
       exact28,
       para(""),
       {"paragraph.line_spacing.body | 请将该段行距设为固定值 28 磅。 | 固定值 28 磅 | 1 倍行距"}},
      {"one value in two units, each paragraph in its own",
       exact28,
       para(R"(<w:spacing w:line="240" w:lineRule="auto"/>)") +
           para(R"(<w:spacing w:line="20" w:lineRule="exact"/>)") +
           para(R"(<w:spacing w:line="240" w:lineRule="auto"/>)"),
       {"paragraph.line_spacing.body | 请将该段行距设为固定值 28 磅。 | 固定值 28 磅 | 1 倍行距",
        "paragraph.line_spacing.body | 请将该段行距设为固定值 28 磅。 | 固定值 28 磅 | 固定值 1 磅",
        "paragraph.line_spacing.body | 请将该段行距设为固定值 28 磅。 | 固定值 28 磅 | 1 倍行距"}},
      {"tolerance",
       "{line_spacing: {rule: atLeast, value: 20, tolerance: 1}}",
       para(R"(<w:spacing w:line="420" w:lineRule="atLeast"/>)"),
       {}},
  });
}

// Styles A and B with these line rules, and a paragraph of each style (A, B, A, B).
std::vector<std::string> check_style_line_rules(const std::string& rule_a,
                                                const std::string& rule_b) {
  const auto style = [](std::string_view id, const std::string& rule) {
    return R"(<w:style w:type="paragraph" w:styleId=")" + std::string(id) + R"("><w:name w:val=")" +
           std::string(id) + R"("/><w:pPr><w:spacing w:line="560" w:lineRule=")" + rule +
           R"("/></w:pPr></w:style>)";
  };
  const std::string a = para(R"(<w:pStyle w:val="A"/>)");
  const std::string b = para(R"(<w:pStyle w:val="B"/>)");
  DocxBuilder doc;
  doc.styles(testdocx::wrap_w("w:styles", style("A", rule_a) + style("B", rule_b)));
  // A, B, A, B: each style's rule serves two paragraphs, so one wrong style gives two findings and
  // two wrong styles give four.
  doc.body(a + b + a + b);
  return flat_all(
      run_group(doc, body_rule("{line_spacing: {rule: exact, value: 28}}"), "paragraph"));
}

// A style's line rule, however long its white space, is read as its stripped word, for each
// paragraph of the style, when paragraphs of two styles alternate.
TEST(ParagraphGroup, LineRulesOfStyles) {
  const std::string spaces(20'000, ' ');
  // A line of 560 read as auto is 560 / 240 = 2.33333 lines, the text a blank or unknown lineRule
  // produces.
  const std::string auto_28 =
      "paragraph.line_spacing.body | 请将该段行距设为固定值 28 磅。 | 固定值 28 磅 | 2.33333 "
      "倍行距";
  const std::string at_least_28 =
      "paragraph.line_spacing.body | 请将该段行距设为固定值 28 磅。 | 固定值 28 磅 | 最小值 28 磅";
  struct Case {
    const char* name;
    std::string rule_a;
    std::string rule_b;
    std::vector<std::string> expected;
  };
  // Stripped "exact" passes, while a tab-led "atLeast" fails twice. A lineRule of spaces only
  // falls back to auto for A's paragraphs. "exactly" is no kind and also falls back. " atLeast "
  // in both styles fails all four.
  const std::vector<Case> cases = {
      {"long white space around the words",
       spaces + "exact" + spaces,
       "\t" + spaces + "atLeast",
       {at_least_28, at_least_28}},
      {"only white space", spaces, "exact", {auto_28, auto_28}},
      {"a word of its own is no kind", spaces + "exactly", spaces + "exact", {auto_28, auto_28}},
      {"the same value in both styles",
       " atLeast ",
       " atLeast ",
       {at_least_28, at_least_28, at_least_28, at_least_28}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_style_line_rules(c.rule_a, c.rule_b), c.expected);
  }
}

// 2,000 paragraphs of the default style, whose line rule is `spaces` spaces.
DocxBuilder spaces_line_rule(std::size_t spaces) {
  // None of the 2,000 paragraphs has properties of its own, so all inherit Normal's lineRule of
  // spaces. Each reads as auto 560 and fails the exact 28 pt rule, giving 2,000 findings.
  std::string body;
  for (int i = 0; i < 2000; ++i) body += para("");
  DocxBuilder doc;
  doc.styles(testdocx::wrap_w(
      "w:styles",
      R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>)"
      R"(<w:pPr><w:spacing w:line="560" w:lineRule=")" +
          std::string(spaces, ' ') + R"("/></w:pPr></w:style>)"));
  doc.body(body);
  return doc;
}

// The shortest of three runs of the paragraph group.
std::chrono::milliseconds quickest_line_rule_run(const DocxBuilder& doc) {
  // Times the whole run_group call, package building included, and keeps the minimum of three.
  auto quickest = std::chrono::milliseconds::max();
  for (int i = 0; i < 3; ++i) {
    const auto started = std::chrono::steady_clock::now();
    const std::vector<Finding> findings =
        run_group(doc, body_rule("{line_spacing: {rule: exact, value: 28}}"), "paragraph");
    quickest = std::min(quickest, testdocx::since(started));
    // Checked in every round, so a run that is quick only because it failed does not pass.
    EXPECT_EQ(findings.size(), 2'000u);
  }
  return quickest;
}

// A style's line rule is classified once, not once per paragraph: ten times its white space costs
// about what it costs once (the bound leaves room for a busy machine).
TEST(ParagraphGroup, TenTimesALineRuleTakesLittleMoreTime) {
  // 100,000 against 1,000,000 spaces in the one lineRule.
  const auto once = quickest_line_rule_run(spaces_line_rule(100'000));
  const auto ten_times = quickest_line_rule_run(spaces_line_rule(1'000'000));
  // The bound is three times the small run plus 500 ms.
  EXPECT_LT(ten_times, 3 * once + std::chrono::milliseconds(500))
      << "once " << once.count() << " ms, ten times " << ten_times.count() << " ms";
}

// Paragraphs of formats of their own under a line rule written once.
constexpr int kOwnFormats = 100'000;

// Each such paragraph has a fold of its own, and every fold holds the one inherited value: its
// kind is found once for the value, never by reading it again at each paragraph. A hundred times
// the value's letters cost about what they cost once, where reading it at each paragraph took
// seconds.
TEST(ParagraphGroup, AnInheritedLineRuleIsClassedOnce) {
  // own_formats_under_line_rule puts the inherited line rule either in the document defaults or in
  // the default paragraph style. The context is built once, and the best of two check_paragraphs
  // runs is timed. Under an auto 1 rule, each run must succeed with no findings.
  const auto timed_check = [](bool in_defaults, std::size_t letters) {
    const testdocx::BuiltContext built =
        build_context(testdocx::own_formats_under_line_rule(in_defaults, letters, kOwnFormats),
                      body_rule("{line_spacing: {rule: auto, value: 1}}"));
    if (!built.context) return std::chrono::microseconds::max();
    return testdocx::best_time(2, [&] {
      const FindingsResult findings = check_paragraphs(*built.context);
      EXPECT_TRUE(findings && findings->empty());
    });
  };
  for (const bool in_defaults : {true, false}) {
    SCOPED_TRACE(in_defaults ? "document defaults" : "default paragraph style");
    const auto once = timed_check(in_defaults, 40'000);
    // 4,000,000 letters are a hundred times the small run's 40,000. Both placements of the rule
    // are measured.
    const auto hundred_times = timed_check(in_defaults, 4'000'000);
    // Goal: the same time, with 100 ms for the clock and the machine.
    const auto goal = testdocx::grown_goal(once, 1);
    testdocx::report_time("100,000 paragraphs under a line rule of 4,000,000 letters",
                          std::chrono::ceil<std::chrono::milliseconds>(hundred_times), goal);
    EXPECT_LT(hundred_times, testdocx::goal_limit(goal));
  }
}

TEST(ParagraphGroup, FirstLineIndent) {
  // firstLineChars counts hundredths of a character. w:firstLine in twips is divided by the run
  // size, and w:sz counts half-points. So sz 21 is 10.5 pt, or 210 twips a character, and 420
  // twips make 2 characters.
  const char* two = "{first_line_indent: {chars: 2}}";
  const std::string message =
      "paragraph.first_line_indent.body | 请将该段首行缩进设为 2 "
      "字符（用段落对话框设置，不要用空格顶）。 | "
      "2 字符 | ";
  // firstLineChars 0 falls back to w:firstLine: 480 at 12 pt is 2. No w:ind is 0 characters. 360
  // at 12 pt is 1.5 characters, which fails with tolerance 0.4 but passes under the default, which
  // admits exactly 0.5. Size 0 gives 0 characters.
  run_paragraph_cases({
      {"in characters", two, para(R"(<w:ind w:firstLineChars="200"/>)"), {}},
      {"twips at 10.5 pt", two, para(R"(<w:ind w:firstLine="420"/>)", R"(<w:sz w:val="21"/>)"), {}},
      {"zero characters fall back to twips",
       two,
       para(R"(<w:ind w:firstLineChars="0" w:firstLine="480"/>)", R"(<w:sz w:val="24"/>)"),
       {}},
      {"no indent", two, para(""), {message + "0 字符"}},
      {"one and a half",
       "{first_line_indent: {chars: 2, tolerance: 0.4}}",
       para(R"(<w:ind w:firstLine="360"/>)", R"(<w:sz w:val="24"/>)"),
       {message + "1.50 字符"}},
      {"tolerance is inclusive",
       two,
       para(R"(<w:ind w:firstLine="360"/>)", R"(<w:sz w:val="24"/>)"),
       {}},
      {"font size 0 counts as no indent",
       two,
       para(R"(<w:ind w:firstLine="480"/>)", R"(<w:sz w:val="0"/>)"),
       {message + "0 字符"}},
  });
}

TEST(ParagraphGroup, Alignment) {
  // "start" and "end" read as left and right, and a missing w:jc is left. An unknown value is
  // printed as written, e.g. "Center" with its capital.
  run_paragraph_cases({
      {"start is left", "{alignment: left}", para(R"(<w:jc w:val="start"/>)"), {}},
      {"no jc is left", "{alignment: left}", para(""), {}},
      {"left against both",
       "{alignment: both}",
       para(R"(<w:jc w:val="left"/>)"),
       {"paragraph.alignment.body | 请将该段对齐方式改为两端对齐。 | 两端对齐 | 左对齐"}},
      {"start shown by its label",
       "{alignment: center}",
       para(R"(<w:jc w:val="start"/>)"),
       {"paragraph.alignment.body | 请将该段对齐方式改为居中。 | 居中 | 左对齐"}},
      {"end is right", "{alignment: right}", para(R"(<w:jc w:val="end"/>)"), {}},
      {"unknown value unchanged",
       "{alignment: distribute}",
       para(R"(<w:jc w:val="Center"/>)"),
       {"paragraph.alignment.body | 请将该段对齐方式改为分散对齐。 | 分散对齐 | Center"}},
  });
}

TEST(ParagraphGroup, SpacingBeforeAndAfter) {
  // An unruled side is ignored, and a missing value is 0. 20 twips from 0 cm is tolerated, while
  // 21 fails and prints as 0.04 cm. 240 twips equal the 12pt rule and print as 0.42 cm. When both
  // sides fail, before comes first.
  run_paragraph_cases({
      {"only after ruled",
       "{spacing: {after: 0cm}}",
       para(R"(<w:spacing w:before="240" w:after="0"/>)"),
       {}},
      {"no spacing is 0", "{spacing: {before: 0cm}}", para(""), {}},
      {"20 within tolerance",
       "{spacing: {before: 0cm}}",
       para(R"(<w:spacing w:before="20"/>)"),
       {}},
      {"21 beyond",
       "{spacing: {before: 0cm}}",
       para(R"(<w:spacing w:before="21"/>)"),
       {"paragraph.spacing_before.body | 请将该段段前间距改为0.00 厘米。 | 0.00 厘米 | 0.04 厘米"}},
      // 1800 twips are 3.175 cm, stored just below: two decimals give 3.17, not 3.18.
      {"centimetres from the exact binary value",
       "{spacing: {before: 12pt, after: 0cm}}",
       para(R"(<w:spacing w:before="240" w:after="1800"/>)"),
       {"paragraph.spacing_after.body | 请将该段段后间距改为0.00 厘米。 | 0.00 厘米 | 3.17 厘米"}},
      {"both sides, before first",
       "{spacing: {before: 0cm, after: 0cm}}",
       para(R"(<w:spacing w:before="240" w:after="240"/>)"),
       {"paragraph.spacing_before.body | 请将该段段前间距改为0.00 厘米。 | 0.00 厘米 | 0.42 厘米",
        "paragraph.spacing_after.body | 请将该段段后间距改为0.00 厘米。 | 0.00 厘米 | 0.42 厘米"}},
  });
}

TEST(ParagraphGroup, OutlineLevel) {
  // w:outlineLvl is zero-based: val 1 is level 2 and val 0 is level 1. No w:outlineLvl is body
  // text (正文级). A rule of 0 is therefore never met, because the lowest stored value prints as
  // level 1.
  const std::string finding =
      "paragraph.outline_level.body | 该段大纲级别应为 2 级，否则自动生成的目录会错行。 | 2 级 | ";
  run_paragraph_cases({
      {"body text", "{outline_level: 2}", para(""), {finding + "正文级"}},
      {"level 2", "{outline_level: 2}", para(R"(<w:outlineLvl w:val="1"/>)"), {}},
      {"level 1", "{outline_level: 2}", para(R"(<w:outlineLvl w:val="0"/>)"), {finding + "1 级"}},
      {"rule 0 never matches",
       "{outline_level: 0}",
       para(R"(<w:outlineLvl w:val="0"/>)"),
       {"paragraph.outline_level.body | 该段大纲级别应为 0 级，否则自动生成的目录会错行。 | 0 级 | "
        "1 级"}},
  });
}

TEST(ParagraphGroup, LeftAndRightIndents) {
  const char* left0 = "{indent: {left: 0}}";
  // Only ruled sides are compared, but a failing text states both sides in characters; leftChars
  // 100 is 1 character. w:start is read as the left indent: 420 twips at 10.5 pt is 2. A missing
  // right is 0 and fails a rule of 0.5. Size 0 skips the check. leftChars 50 is within tolerance.
  run_paragraph_cases({
      {"unruled side ignored", left0, para(R"(<w:ind w:rightChars="200"/>)"), {}},
      {"left off",
       left0,
       para(R"(<w:ind w:leftChars="100" w:rightChars="200"/>)"),
       {"paragraph.indent.body | 请把该段的左右缩进改为左 0 字符，右 2 字符（段落 → 缩进 → "
        "文本之前 / "
        "文本之后）。 | 左 0 字符，右 2 字符 | 左 1 字符，右 2 字符"}},
      {"twips at 10.5 pt, start name",
       "{indent: {left: 0, right: 0.5}}",
       para(R"(<w:ind w:start="420"/>)", R"(<w:sz w:val="21"/>)"),
       {"paragraph.indent.body | 请把该段的左右缩进改为左 0 字符，右 0.5 字符（段落 → 缩进 → "
        "文本之前 / "
        "文本之后）。 | 左 0 字符，右 0.5 字符 | 左 2 字符，右 0 字符"}},
      {"size 0 skips the check",
       left0,
       para(R"(<w:ind w:left="420"/>)", R"(<w:sz w:val="0"/>)"),
       {}},
      {"within tolerance", left0, para(R"(<w:ind w:leftChars="50"/>)"), {}},
  });
}

TEST(ParagraphGroup, SizeZeroSkipsIndentButNotFirstLine) {
  // Size 0 skips the indent check but not the first-line check, which reports 0 characters, so
  // exactly one finding comes back.
  EXPECT_THAT(
      check_paragraph("{indent: {left: 0}, first_line_indent: {chars: 2}}",
                      para(R"(<w:ind w:left="420" w:firstLine="480"/>)", R"(<w:sz w:val="0"/>)")),
      ElementsAre(::testing::HasSubstr("paragraph.first_line_indent.body")));
}

TEST(ParagraphGroup, Shading) {
  const char* forbid = "{forbid_shading: true}";
  // A FFFFFF fill and "Auto" count as no shading. Any other fill is printed upper-cased after a
  // "#". The check runs only when forbid_shading is set.
  run_paragraph_cases({
      {"white", forbid, para(R"(<w:shd w:val="clear" w:fill="FFFFFF"/>)"), {}},
      {"auto any case", forbid, para(R"(<w:shd w:val="clear" w:fill="Auto"/>)"), {}},
      {"grey",
       forbid,
       para(R"(<w:shd w:val="clear" w:fill="d9d9d9"/>)"),
       {"paragraph.shading.body | 请去掉该段的底纹（段落 → 边框和底纹 → 底纹 → 无颜色）。 | 无底纹 "
        "| "
        "底纹 #D9D9D9"}},
      {"not forbidden", "{alignment: left}", para(R"(<w:shd w:val="clear" w:fill="d9d9d9"/>)"), {}},
  });
}

// A table of one cell holding a paragraph.
std::string cell(std::string_view tcpr, std::string_view paragraph) {
  // tcpr goes before the paragraph inside the one cell; the tests here pass either a w:tcPr
  // element or nothing.
  return "<w:tbl><w:tr><w:tc>" + std::string(tcpr) + std::string(paragraph) +
         "</w:tc></w:tr></w:tbl>";
}

TEST(ParagraphGroup, Direction) {
  const char* ltr = "{require_ltr: true}";
  const std::string vertical =
      "paragraph.direction.body | 该段所在单元格被设为竖排，请改回从左到右横排。 | "
      "从左到右横排 | 竖排";
  // w:bidi is reported as right to left and replaces the vertical-cell finding, so there is one
  // finding. tbRl, and a w:textDirection with no w:val, count as vertical. lrTb passes, and w:bidi
  // w:val="0" is off.
  run_paragraph_cases({
      {"plain paragraph", ltr, para(""), {}},
      {"right to left wins over the cell",
       ltr,
       cell(R"(<w:tcPr><w:textDirection w:val="tbRl"/></w:tcPr>)", para("<w:bidi/>")),
       {"paragraph.direction.body | 该段被设为从右到左排版，请改回从左到右横排。 | 从左到右横排 | "
        "从右到左"}},
      {"vertical cell",
       ltr,
       cell(R"(<w:tcPr><w:textDirection w:val="tbRl"/></w:tcPr>)", para("")),
       {vertical}},
      {"horizontal cell",
       ltr,
       cell(R"(<w:tcPr><w:textDirection w:val="lrTb"/></w:tcPr>)", para("")),
       {}},
      {"direction without value",
       ltr,
       cell(R"(<w:tcPr><w:textDirection/></w:tcPr>)", para("")),
       {vertical}},
      {"bidi off", ltr, para(R"(<w:bidi w:val="0"/>)"), {}},
  });
}

// One cell of many paragraphs, its properties written after them: whether the cell sets a
// vertical direction is found once for all its paragraphs. Fifty times the paragraphs take about
// fifty times the time, where a walk of the cell for every paragraph takes 2,500 times as long.
TEST(ParagraphGroup, DirectionOfACellOfManyParagraphs) {
  // All the paragraphs come before the cell's w:tcPr, so each one's direction depends on
  // properties written after it, and each yields one finding. The context is built once, and the
  // best of two check_paragraphs runs is timed. A failed build returns the maximum duration.
  const auto timed_check = [](int paragraphs, std::size_t& found) {
    std::string content;
    for (int k = 0; k < paragraphs; ++k) content += para("");
    DocxBuilder doc;
    doc.body("<w:tbl><w:tr><w:tc>" + content +
             R"(<w:tcPr><w:textDirection w:val="tbRl"/></w:tcPr></w:tc></w:tr></w:tbl>)");
    const testdocx::BuiltContext built = build_context(doc, body_rule("{require_ltr: true}"));
    if (!built.context) return std::chrono::microseconds::max();
    return testdocx::best_time(2, [&] {
      const FindingsResult findings = check_paragraphs(*built.context);
      found = findings ? findings->size() : 0;
    });
  };
  std::size_t small_found = 0;
  std::size_t large_found = 0;
  const auto small = timed_check(1000, small_found);
  const auto large = timed_check(50000, large_found);
  EXPECT_EQ(small_found, 1000u);
  EXPECT_EQ(large_found, 50000u);
  // Goal: fifty times the paragraphs in at most a hundred times the time, with 100 ms for the
  // clock and the machine.
  const auto goal = testdocx::grown_goal(small, 100);
  testdocx::report_time("a vertical cell of 50,000 paragraphs",
                        std::chrono::ceil<std::chrono::milliseconds>(large), goal);
  EXPECT_LT(large, testdocx::goal_limit(goal));
}

TEST(ParagraphGroup, SelectionAndLocation) {
  DocxBuilder doc;
  // Paragraph 0 has no w:jc and passes. Paragraph 1 holds only spaces and is skipped. Paragraph 2
  // is right-aligned. The header paragraph is right-aligned too but lies outside the body scope.
  doc.body(para("") + para(R"(<w:jc w:val="right"/>)", "", "  ") +
           para(R"(<w:jc w:val="right"/>)", "", "第三段"));
  doc.header(testdocx::wrap_w("w:hdr", para(R"(<w:jc w:val="right"/>)", "", "页眉")));
  const std::vector<Finding> findings = run_group(doc, body_rule("{alignment: left}"), "paragraph");
  // The blank paragraph is skipped, the header is in no scope: only the third paragraph.
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].location.part, "document");
  // paragraph_index counts the skipped blank paragraph as well, so the third paragraph is index 2.
  EXPECT_EQ(findings[0].location.paragraph_index, 2u);
  EXPECT_EQ(findings[0].location.run_index, std::nullopt);
  EXPECT_EQ(findings[0].location.preview, "第三段");
  EXPECT_EQ(findings[0].severity, Severity::Major);
  EXPECT_TRUE(findings[0].certain);

  // A scope without a paragraph part checks nothing.
  EXPECT_THAT(run_group(doc, "scopes:\n  body: {priority: 0, match: {}, font: {bold: false}}\n",
                        "paragraph"),
              IsEmpty());
}

TEST(ParagraphGroup, SeveritiesAndOverrides) {
  DocxBuilder doc;
  doc.body(para(R"(<w:spacing w:before="240" w:line="360"/>)"));
  // The override names the check without the ".body" suffix and still raises
  // "paragraph.line_spacing.body" to Blocking. spacing_before keeps Minor, and line spacing is
  // listed first.
  const std::string rules = body_rule("{line_spacing: {value: 1}, spacing: {before: 0cm}}") +
                            "severity_overrides:\n  paragraph.line_spacing: blocking\n";
  const std::vector<Finding> findings = run_group(doc, rules, "paragraph");
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].rule_id, "paragraph.line_spacing.body");
  EXPECT_EQ(findings[0].severity, Severity::Blocking);
  EXPECT_EQ(findings[1].rule_id, "paragraph.spacing_before.body");
  EXPECT_EQ(findings[1].severity, Severity::Minor);
}

TEST(ParagraphHelpers, Labels) {
  // Auto prints as a multiple and the other kinds in points; whole numbers print with no decimals.
  EXPECT_EQ(line_spacing_label(1.0, LineSpacingKind::Auto), "1 倍行距");
  EXPECT_EQ(line_spacing_label(28, LineSpacingKind::Exact), "固定值 28 磅");
  EXPECT_EQ(line_spacing_label(12.5, LineSpacingKind::AtLeast), "最小值 12.5 磅");
  EXPECT_EQ(format_chars_value(2.0), "2");
  EXPECT_EQ(format_chars_value(0.5), "0.5");
  // -0.04 rounds to zero and prints "0", with no sign.
  EXPECT_EQ(format_chars_value(-0.04), "0");
  EXPECT_EQ(format_chars_value(10.0), "10");
  EXPECT_EQ(format_chars_value(1.25), "1.2");  // 1.25 is exact: half to even
  // Only the exact lower-case words are mapped; a capital or a leading space leaves the value as
  // given.
  EXPECT_EQ(normalize_alignment("start"), "left");
  EXPECT_EQ(normalize_alignment("end"), "right");
  EXPECT_EQ(normalize_alignment("Start"), "Start");
  EXPECT_EQ(normalize_alignment(" start"), " start");
}

}  // namespace
}  // namespace velqor::checks_para_test
