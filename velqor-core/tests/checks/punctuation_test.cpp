// The punctuation and white-space group through whole check runs: each sub-check on small
// paragraphs with the exact texts, character range and run of its finding, and the baseline.
#include "checks/punctuation.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "build_speed.h"
#include "object_text.h"
#include "para_fixture.h"

namespace velqor::punctuation_test {
namespace {

using checks_para_test::run_group;
using testdocx::DocxBuilder;
using testdocx::flat;
using testdocx::flat_all;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// "rule | expected | actual | [start,end) | run r" of one finding; "-" for what is absent.
constexpr std::string_view kPunctuationFindingText =
    "{rule} | {expected} | {actual} | {span} | run {run}";

// A body paragraph with one run per text piece (xml:space kept, so spaces survive).
std::string runs_para(std::initializer_list<std::string_view> pieces) {
  // Each piece becomes its own run, so the run index a finding reports is the piece's position in
  // the list. Pieces go in unescaped, which lets a case close the text and splice raw run XML into
  // the paragraph, as the symbol-font case does.
  std::string xml = "<w:p>";
  for (std::string_view piece : pieces) {
    // xml:space="preserve" keeps leading, trailing and repeated spaces in the text, and every
    // space sub-check below depends on them.
    xml += R"(<w:r><w:t xml:space="preserve">)" + std::string(piece) + "</w:t></w:r>";
  }
  return xml + "</w:p>";
}
// A single piece gives a single run, so every finding from such a paragraph reports run 0.
std::string para(std::string_view text) { return runs_para({text}); }

// Builds a fresh document holding only the given body and runs just the punctuation group under
// the YAML rules, so no call sees state from an earlier one.
std::vector<Finding> check(std::string_view yaml, const std::string& body) {
  DocxBuilder doc;
  doc.body(body);
  return run_group(doc, yaml, "punctuation");
}

// One table row: a label for the failure trace, the body XML, and the findings expected in order,
// flattened through kPunctuationFindingText. An empty list means the paragraph must yield nothing.
struct Case {
  const char* name;
  std::string body;
  std::vector<std::string> expected;
};

// Runs every row under the same rule text, so the rows of one table differ only in their
// paragraphs.
void run_cases(std::string_view yaml, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // The trace names the failing row, since a table shares one TEST.
    SCOPED_TRACE(c.name);
    // Whole lists are compared, so a row fails on an extra finding, a missing one or a change of
    // order, not only on a wrong text.
    EXPECT_EQ(flat_all(check(yaml, c.body), kPunctuationFindingText), c.expected);
  }
}

// Shares are compared with EXPECT_EQ, so each text is chosen to make an exact quotient.
TEST(LatinCharRatio, SharesOfNonWhiteCharacters) {
  struct RatioCase {
    std::u32string text;
    double share;
  };
  // Texts with no non-white character give 0.0, not a division by zero. ASCII digits and
  // punctuation count as Latin: "Model A, 1.5" has ten non-white characters, all Latin, giving
  // 1.0.
  const std::vector<RatioCase> cases = {
      {U"", 0.0},
      {U" \u3000\t", 0.0},
      {U"设备型号 Model A", 0.6},  // 6 of 10: one division gives exactly 0.6
      {U"Model A, 1.5", 1.0},
      {U"Àéÿ", 1.0},
      {U"中a", 0.5},
      {U"ΩЖ", 0.0},            // Greek and Cyrillic count in the denominator only
      {U"，（）\u2014", 0.0},  // full-width forms and general punctuation are not Latin
  };
  for (const RatioCase& c : cases) {
    // Streaming the expected share shows which row failed, since this loop sets no trace.
    EXPECT_EQ(latin_char_ratio(c.text), c.share) << c.share;
  }
}

TEST(PunctuationGroup, HalfWidthMessage) {
  // A single half-width comma between Chinese characters is enough to inspect a finding's message,
  // severity, certainty and story.
  const std::vector<Finding> findings =
      check("punctuation: {chinese_only: true}\n", para("中文,中文"));
  // ASSERT ends the test before findings[0] is read if the count is wrong.
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].message,
            "招标文件要求全部使用中文标点。此处的「,」应改为「，」。（英文专有名词、型号、公式内的"
            "半角标点是合法的，已自动排除。）");
  EXPECT_EQ(findings[0].severity, Severity::Minor);
  EXPECT_TRUE(findings[0].certain);
  // Body text reports its story as "document"; the ordering test shows a header reported as
  // "header1".
  EXPECT_EQ(findings[0].location.part, "document");
}

TEST(PunctuationGroup, HalfWidth) {
  // Offsets count characters, not UTF-8 bytes: in "中文,中文" the comma follows two Chinese characters
  // and sits at [2,3). Only a paragraph's first mark is reported. In "run of the mark" the range
  // is paragraph-wide, while the run is the one that holds the mark: "?" at offset 4 lies in the
  // second run.
  run_cases("punctuation: {chinese_only: true}\n",
            {
                {"comma in Chinese text",
                 para("中文,中文"),
                 {"punctuation.halfwidth | 中文标点「，」 | 半角标点「,」 | [2,3) | run 0"}},
                {"English windows exempt the mark", para("型号 Model A, Type B"), {}},
                {"a share of exactly 0.6 is not above it",
                 para("设备型号 Model A, Type B 两台"),
                 {"punctuation.halfwidth | 中文标点「，」 | 半角标点「,」 | [12,13) | run 0"}},
                {"unit in parentheses", para("长度(mm)为"), {}},
                {"unit with inner spaces", para("功率( kW )为"), {}},
                // Former fault: the white-space class of the unit pattern was never filled in,
                // so braces stood where white space belongs.
                {"unit with tabs inside", para("功率(\tkW\t)为"), {}},
                {"braces are no white space",
                 para("中文({mm})"),
                 {"punctuation.halfwidth | 中文标点「（」 | 半角标点「(」 | [2,3) | run 0"}},
                {"superscript is not a unit sign",
                 para("重量(kg/m³)为"),
                 {"punctuation.halfwidth | 中文标点「（」 | 半角标点「(」 | [2,3) | run 0"}},
                {"Chinese in parentheses",
                 para("说明(见附件)"),
                 {"punctuation.halfwidth | 中文标点「（」 | 半角标点「(」 | [2,3) | run 0"}},
                {"no Chinese character", para("Hello, world! (see below)"), {}},
                {"kana triggers",
                 para("カナ!"),
                 {"punctuation.halfwidth | 中文标点「！」 | 半角标点「!」 | [2,3) | run 0"}},
                {"first mark only",
                 para("中文!中文?中文;"),
                 {"punctuation.halfwidth | 中文标点「！」 | 半角标点「!」 | [2,3) | run 0"}},
                {"mark at the start",
                 para(":中文"),
                 {"punctuation.halfwidth | 中文标点「：」 | 半角标点「:」 | [0,1) | run 0"}},
                {"run of the mark",
                 runs_para({"中文", "说明?"}),
                 {"punctuation.halfwidth | 中文标点「？」 | 半角标点「?」 | [4,5) | run 1"}},
                {"full stop and quotes are not checked", para("中文.\"中文\""), {}},
            });
}

// Marks that belong to a number or an address are not Chinese-text punctuation.
TEST(PunctuationGroup, HalfWidthInNumbersAndAddresses) {
  run_cases(
      "punctuation: {chinese_only: true}\n",
      {
          {"a time", para("会议于10:30开始"), {}},
          {"a ratio", para("比例1:500的平面图"), {}},
          {"a thousands group", para("金额1,000元"), {}},
          {"groups before a decimal point", para("合计12,345,678.50万元"), {}},
          {"a decimal point", para("长3.5米"), {}},
          {"a list of numbers is no thousands group",
           para("见第1,2条"),
           {"punctuation.halfwidth | 中文标点「，」 | 半角标点「,」 | [3,4) | run 0"}},
          {"four digits after a comma are no group",
           para("编号1,2345号"),
           {"punctuation.halfwidth | 中文标点「，」 | 半角标点「,」 | [3,4) | run 0"}},
          {"a colon before a number only",
           para("时间:10点"),
           {"punctuation.halfwidth | 中文标点「：」 | 半角标点「:」 | [2,3) | run 0"}},
          {"inside a web address", para("网址：http://www.example.com:8080/a?b=1,c=(2)。"), {}},
          {"inside an address starting www.", para("详见www.example.com/x?id=3查看"), {}},
          {"inside an e-mail address", para("邮箱：mailto:zhang@example.com。"), {}},
          {"a mark after an address is the text's",
           para("详见http://example.com/a, 谢谢"),
           {"punctuation.halfwidth | 中文标点「，」 | 半角标点「,」 | [22,23) | run 0"}},
      });
}

// A paragraph of many half-width marks that units or addresses exempt, one mark the text owns at
// its end. Each mark is weighed against the spans around it, not against the whole list of the
// paragraph's spans: a hundred times the marks take about a hundred times the time, where a search
// from the start of the list for every mark takes ten thousand.
TEST(PunctuationGroup, ManyExemptMarksInOneParagraph) {
  // One piece is repeated to build the text. The expected findings of a row differ only in their
  // offsets.
  struct MarksCase {
    const char* name;
    std::string_view piece;
    // The offset is the number of pieces times the piece length, plus one. "中中中(m)" is six
    // characters, so 1,000 copies and a "中" put the comma at 6001. "中中中中中中www.a,b" is thirteen,
    // which gives 13001, and 1300001 for 100,000 copies.
    std::string small_finding;  // after 1,000 pieces
    std::string large_finding;  // after 100,000 pieces
  };
  const std::vector<MarksCase> cases = {
      {"units in parentheses", "中中中(m)",
       "punctuation.halfwidth | 中文标点「，」 | 半角标点「,」 | [6001,6002) | run 0",
       "punctuation.halfwidth | 中文标点「，」 | 半角标点「,」 | [600001,600002) | run 0"},
      {"commas inside addresses", "中中中中中中www.a,b",
       "punctuation.halfwidth | 中文标点「，」 | 半角标点「,」 | [13001,13002) | run 0",
       "punctuation.halfwidth | 中文标点「，」 | 半角标点「,」 | [1300001,1300002) | run 0"},
  };
  constexpr std::string_view kYaml = "punctuation: {chinese_only: true}\n";
  // The context is built outside the timed body, so only check_punctuation is measured. found
  // carries the first finding out of the timed lambda.
  const auto timed_check = [&](std::string_view piece, int pieces, std::string& found) {
    std::string text;
    for (int k = 0; k < pieces; ++k) text += piece;
    // The closing "中," supplies the one mark the text owns, so a correct run ends in exactly one
    // finding at the end.
    text += "中,";
    DocxBuilder doc;
    doc.body(para(text));
    const testdocx::BuiltContext built = testdocx::build_context(doc, kYaml);
    // Every return of the lambda must have one type. The largest duration makes a failed build
    // fail the EXPECT_LT below instead of passing it.
    if (!built.context) return std::chrono::microseconds::max();
    // The best of a few runs, the first of which also builds what the paragraph's text shares
    // with other groups: the small paragraph's time is the yardstick.
    return testdocx::best_time((pieces > 1000 ? 2 : 5), [&] {
      const FindingsResult findings = check_punctuation(*built.context);
      // "failed" marks an error result. at(0) throws instead of reading past the end if the check
      // returned no finding.
      found = findings ? flat_all(*findings, kPunctuationFindingText).at(0) : "failed";
    });
  };
  for (const MarksCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string small_found;
    std::string large_found;
    // The small paragraph is measured first and becomes the yardstick for the large one.
    const auto small = timed_check(c.piece, 1000, small_found);
    const auto large = timed_check(c.piece, 100000, large_found);
    // The findings are checked as well as the time, so a fast run that loses the last mark still
    // fails.
    EXPECT_EQ(small_found, c.small_finding);
    EXPECT_EQ(large_found, c.large_finding);
    // Goal: ten times the marks in at most twelve times the time, twice over, with 100 ms for the
    // clock and the machine.
    const auto goal = testdocx::grown_goal(small, 144);
    // Rounding up to whole milliseconds applies only to the report; the comparison below uses the
    // exact duration.
    testdocx::report_time(std::string("100,000 pieces of ") + c.name,
                          std::chrono::ceil<std::chrono::milliseconds>(large), goal);
    // The factor 144 passed to grown_goal is twelve squared: the marks grow a hundredfold, that is
    // two tenfold steps of at most twelve times each.
    EXPECT_LT(large, testdocx::goal_limit(goal));
  }
}

TEST(PunctuationGroup, EnglishContext) {
  const std::vector<Finding> findings =
      check("punctuation: {english_context: true}\n", para("Hello，World"));
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].message, "英文单词之间请用英文标点（半角），如「,」「.」。");
  EXPECT_EQ(findings[0].severity, Severity::Minor);

  // A full-width mark is reported only with a Latin letter on each side, and spaces between are
  // allowed. A digit, a Chinese neighbour, a Chinese-heavy window or no character after the mark
  // leaves it alone. Several marks fold into one finding that counts them and ranges on the first:
  // "Alpha，Beta；Gamma：Delta" gives three, with the comma at [5,6) in run 0.
  run_cases("punctuation: {english_context: true}\n",
            {
                {"one mark",
                 para("Hello，World"),
                 {"punctuation.english_context | 英文语境用英文标点 | 英文之间用了中文标点「，」 "
                  "| [5,6) | run 0"}},
                {"three marks",
                 runs_para({"Alpha，Beta", "；Gamma：Delta"}),
                 {"punctuation.english_context | 英文语境用英文标点 | "
                  "英文之间用了中文标点「，」等 3 处 | [5,6) | run 0"}},
                {"spaces around the mark",
                 para("Hello ， World"),
                 {"punctuation.english_context | 英文语境用英文标点 | 英文之间用了中文标点「，」 "
                  "| [6,7) | run 0"}},
                {"Chinese neighbour", para("Hello，世界"), {}},
                {"digit neighbour", para("Model 1，Model 2"), {}},
                {"Chinese window", para("中文中文中文a，b中文中文中文"), {}},
                {"mark at the end", para("Hello，"), {}},
            });
}

TEST(PunctuationGroup, MultipleSpaces) {
  const std::vector<Finding> findings =
      check("punctuation: {forbid_multiple_spaces: true}\n", para("中文a  b中文"));
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].message, "用连续空格排版在不同电脑上会错位，请改用缩进或制表位。");

  run_cases("punctuation: {forbid_multiple_spaces: true}\n",
            {
                {"two spaces between letters",
                 para("中文a  b中文"),
                 {"punctuation.multiple_spaces | 不使用连续空格 | 2 个连续空格 | [3,5) | run 0"}},
                {"trailing spaces are stripped", para("中文  "), {}},
                {"position counts the stripped start",
                 runs_para({"\u3000 中文", "   中文"}),
                 {"punctuation.multiple_spaces | 不使用连续空格 | 3 个连续空格 | [4,7) | run 1"}},
                {"no-break spaces count",
                 para("中文 \u00a0 中文"),
                 {"punctuation.multiple_spaces | 不使用连续空格 | 3 个连续空格 | [2,5) | run 0"}},
                {"two no-break spaces",
                 para("中文\u00a0\u00a0中文"),
                 {"punctuation.multiple_spaces | 不使用连续空格 | 2 个连续空格 | [2,4) | run 0"}},
                {"a no-break space before a space",
                 para("中文\u00a0 中文"),
                 {"punctuation.multiple_spaces | 不使用连续空格 | 2 个连续空格 | [2,4) | run 0"}},
                {"ideographic spaces do not", para("中文\u3000\u3000中文"), {}},
                {"one space", para("中文 中文"), {}},
                {"a space before another Latin-1 sign", para("中文 \u00a1中文"), {}},
                {"spaces apart", para("中 文\u00a0文 "), {}},
            });
}

TEST(PunctuationGroup, LeadingSpace) {
  const std::vector<Finding> findings =
      check("punctuation: {forbid_leading_space: true}\n", para("\u3000\u3000中文"));
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].message,
            "招标文件要求首行缩进用段落设置，不得用空格顶。请删除段首空格，改用「段落 → 特殊格式 → "
            "首行缩进」。");

  // Ordinary, no-break and ideographic spaces all count as leading, across runs. The range starts
  // at 0 and the run is that of the first space. A tab at the start is not counted.
  run_cases(
      "punctuation: {forbid_leading_space: true}\n",
      {
          {"two ideographic spaces",
           para("\u3000\u3000中文"),
           {"punctuation.leading_space | 用首行缩进，不用空格 | 段首有 2 个空格 | [0,2) | run 0"}},
          {"mixed spaces over runs",
           runs_para({" ", "\u00a0\u3000中文"}),
           {"punctuation.leading_space | 用首行缩进，不用空格 | 段首有 3 个空格 | [0,3) | run 0"}},
          {"a tab is not a space here", para("\t中文"), {}},
          {"no leading space", para("中文 "), {}},
      });
}

// Former fault: the space Word puts after a note's reference mark was a leading space.
TEST(PunctuationGroup, SpaceAfterANoteReferenceMark) {
  // A footnote paragraph whose first run holds only the reference mark, with the note text in a
  // second run.
  const auto note = [](std::string_view text) {
    return R"(<w:p><w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:footnoteRef/></w:r>)"
           R"(<w:r><w:t xml:space="preserve">)" +
           std::string(text) + "</w:t></w:r></w:p>";
  };
  DocxBuilder doc;
  doc.body(para("正文"));
  // Two notes: one with a single space after its mark, one with two spaces.
  doc.footnotes(testdocx::wrap_w("w:footnotes", R"(<w:footnote w:id="1">)" + note(" 注释内容") +
                                                    "</w:footnote>" + R"(<w:footnote w:id="2">)" +
                                                    note("  另一条") + "</w:footnote>"));
  // Only the second note is reported, with one space at [1,2): the space right after the mark is
  // not counted, the next one is. The body paragraph has no leading space and adds nothing.
  EXPECT_THAT(flat_all(run_group(doc, "punctuation: {forbid_leading_space: true}\n", "punctuation"),
                       kPunctuationFindingText),
              ElementsAre("punctuation.leading_space | 用首行缩进，不用空格 | 段首有 1 个空格 | "
                          "[1,2) | run 0"));
}

// Former fault: spaces that part a formula, picture or object opening a paragraph from its text
// were leading spaces. Spaces before such an object still are; a floating drawing stands beside
// the text, so spaces after it still indent.
TEST(PunctuationGroup, SpacesAfterAnObjectOpeningTheParagraph) {
  // An inline DrawingML picture, which takes a place in the line of text.
  const std::string picture =
      R"(<w:drawing><wp:inline><a:graphic><a:graphicData )"
      R"(uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:blipFill>)"
      R"(<a:blip r:embed="rId9"/></pic:blipFill></pic:pic></a:graphicData></a:graphic>)"
      R"(</wp:inline></w:drawing>)";
  // The same picture under wp:anchor, which floats beside the text.
  const std::string floating =
      R"(<w:drawing><wp:anchor><a:graphic><a:graphicData )"
      R"(uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:blipFill>)"
      R"(<a:blip r:embed="rId9"/></pic:blipFill></pic:pic></a:graphicData></a:graphic>)"
      R"(</wp:anchor></w:drawing>)";
  // A VML picture whose style decides its kind: a plain size keeps it inline, position:absolute
  // makes it float.
  const auto vml = [](std::string_view style) {
    return R"(<w:pict><v:shapetype id="_x0000_t75"/><v:shape style=")" + std::string(style) +
           R"("><v:imagedata r:id="rId9"/></v:shape></w:pict>)";
  };
  // Two spaces open the text run that follows each object.
  const std::string text = R"(<w:r><w:t xml:space="preserve">  其中，a 为系数</w:t></w:r>)";
  const auto opened_by = [&](const std::string& run_content) {
    return "<w:p><w:r>" + run_content + "</w:r>" + text + "</w:p>";
  };
  // The range starts at 0 even after a floating picture, so such an object adds no character in
  // front of the spaces.
  const std::string two_spaces =
      "punctuation.leading_space | 用首行缩进，不用空格 | 段首有 2 个空格 | [0,2) | run 0";
  // Spaces after an inline picture, a formula, an EQ field, an embedded object or an inline VML
  // shape are not leading. Spaces written before the picture still are, and only those two are
  // reported.
  run_cases(
      "punctuation: {forbid_leading_space: true}\n",
      {
          {"an inline picture", opened_by(picture), {}},
          {"an Office Math formula", "<w:p>" + testdocx::office_math() + text + "</w:p>", {}},
          {"an EQ field", "<w:p>" + testdocx::eq_field() + text + "</w:p>", {}},
          {"an equation object", opened_by(testdocx::ole_object("Equation.3", "rId9")), {}},
          {"a sheet object", opened_by(testdocx::ole_object("Excel.Sheet.12", "rId9")), {}},
          {"an inline VML picture", opened_by(vml("width:10pt;height:10pt")), {}},
          {"a picture in the same run as the spaces",
           R"(<w:p><w:r>)" + picture + R"(<w:t xml:space="preserve">  说明</w:t></w:r></w:p>)",
           {}},
          {"spaces before the picture",
           R"(<w:p><w:r><w:t xml:space="preserve">  </w:t>)" + picture +
               R"(<w:t xml:space="preserve">  说明</w:t></w:r></w:p>)",
           {two_spaces}},
          {"a floating picture", opened_by(floating), {two_spaces}},
          {"a floating VML picture", opened_by(vml("position:absolute;width:10pt")), {two_spaces}},
      });
}

TEST(PunctuationGroup, NoSpaces) {
  const std::vector<Finding> findings =
      check("punctuation: {forbid_spaces: true}\n", para("中文 中文"));
  // Checking the message first ties the table rows below to this wording.
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].message,
            "招标文件要求字符间不得有空格，请删除多余空格；需要对齐请用段落缩进或制表位。");

  run_cases("punctuation: {forbid_spaces: true}\n",
            {
                {"between Chinese characters",
                 para("中文 中文"),
                 {"punctuation.no_spaces | 字符间不加空格 | 1 处空格 | [2,3) | run 0"}},
                {"between English words", para("word word"), {}},
                {"each run touching Chinese",
                 para("中文 word  中文"),
                 {"punctuation.no_spaces | 字符间不加空格 | 2 处空格 | [2,3) | run 0"}},
                {"range in the full text",
                 runs_para({"  中文", "\u3000", "中文"}),
                 {"punctuation.no_spaces | 字符间不加空格 | 1 处空格 | [4,5) | run 1"}},
                {"full-width neighbour",
                 para("Word （注）"),
                 {"punctuation.no_spaces | 字符间不加空格 | 1 处空格 | [4,5) | run 0"}},
                {"edges are stripped", para(" 中文 "), {}},
            });
}

TEST(PunctuationGroup, SpecialSymbols) {
  // The symbol list comes from the rules; only characters in it are looked for in the text.
  const char* rules = "punctuation: {special_symbols: ['★', '●', '◆', '■', '▲', '√', '×']}\n";
  const std::vector<Finding> findings = check(rules, para("★A★B●"));
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(
      findings[0].message,
      "招标文件要求不得出现非文字需要的符号和标志。这里的符号是否属于内容需要（如表格里的 √、×"
      "），请人工判断。");
  // These findings default to review and are not certain, unlike the other sub-checks.
  EXPECT_EQ(findings[0].severity, Severity::Review);
  EXPECT_FALSE(findings[0].certain);

  // Each listed symbol is named once, in order of first appearance, and the range points at the
  // first. Past five names, the list stops with 等. A w:sym character counts as one character of
  // the text: after "说明" it sits at [2,3), in the run that holds it.
  run_cases(
      rules,
      {
          {"listed symbols once each",
           para("★A★B●"),
           {"punctuation.special_symbols | 不使用与内容无关的符号 | ★、● | [0,1) | run 0"}},
          {"more than five",
           runs_para({"说明", "×√▲■◆●★"}),
           {"punctuation.special_symbols | 不使用与内容无关的符号 | ×、√、▲、■、◆等 | "
            "[2,3) | run 1"}},
          {"symbol-font character",
           para(
               R"(说明</w:t></w:r><w:r><w:sym w:font="Wingdings" w:char="F0FC"/></w:r><w:r><w:t>)"),
           {"punctuation.special_symbols | 不使用与内容无关的符号 | 符号字体字符 | [2,3) "
            "| run 1"}},
          {"no symbol", para("正文"), {}},
      });
}

// Validation refuses such entries in a rule file; a rule set built in code may still hold them.
TEST(PunctuationGroup, SymbolEntriesOfOtherLengthsAreIgnored) {
  RuleSet rules;
  // A RuleSet filled in code bypasses rule-file validation, so entries of other lengths reach the
  // check.
  rules.punctuation.special_symbols = {"∑∑", "", "√"};
  DocxBuilder doc;
  // Only one-character entries match. "∑∑" and the empty entry are skipped, so the first paragraph
  // yields nothing and "√" in "合格√" is reported at [2,3).
  doc.body(para("∑∑ 求和") + para("合格√"));
  // run_check runs every enabled group on the RuleSet; findings_of then keeps only the punctuation
  // ones.
  auto run = testdocx::run_check(doc, rules);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_THAT(
      flat_all(testdocx::findings_of(run->summary.findings, "punctuation"),
               kPunctuationFindingText),
      ElementsAre("punctuation.special_symbols | 不使用与内容无关的符号 | √ | [2,3) | run 0"));
}

TEST(PunctuationGroup, ListBullet) {
  DocxBuilder doc;
  // numId 1 maps to a bullet list whose level 0 shows "●" and whose level 1 has no level text.
  // numId 2 is decimal, and numId 9 is never defined.
  doc.numbering(testdocx::wrap_w(
      "w:numbering",
      R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/>)"
      R"(<w:lvlText w:val="●"/></w:lvl><w:lvl w:ilvl="1"><w:numFmt w:val="bullet"/></w:lvl>)"
      R"(</w:abstractNum><w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0">)"
      R"(<w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl></w:abstractNum>)"
      R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)"
      R"(<w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>)"));
  auto item = [](std::string_view num, std::string_view ilvl, std::string_view text) {
    return "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"" + std::string(ilvl) + "\"/><w:numId w:val=\"" +
           std::string(num) + "\"/></w:numPr></w:pPr><w:r><w:t>" + std::string(text) +
           "</w:t></w:r></w:p>";
  };
  // One item for each case: a bullet with text, a bullet level without text, decimal numbering and
  // an undefined list.
  doc.body(item("1", "0", "要点") + item("1", "1", "次级★") + item("2", "0", "编号") +
           item("9", "0", "未定义的编号"));
  // A bullet is reported whatever the symbol list holds, with "-" for the range because it has no
  // place in the text. A level with no text shows as empty quotes and joins that paragraph's text
  // symbols, after them. Decimal numbering and the undefined numId give nothing.
  EXPECT_THAT(
      flat_all(run_group(doc, "punctuation: {special_symbols: ['★']}\n", "punctuation"),
               kPunctuationFindingText),
      ElementsAre("punctuation.special_symbols | 不使用与内容无关的符号 | 项目符号「●」 | "
                  "- | run 0",
                  "punctuation.special_symbols | 不使用与内容无关的符号 | ★、项目符号「」 | "
                  "[2,3) | run 0"));
}

// Every paragraph of a list shares its level's text: a finding shows a long bullet by its start,
// as it shows any other value of the document, rather than carrying all of it.
TEST(PunctuationGroup, LongListBulletShownByItsStart) {
  std::string bullet;
  for (int k = 0; k < 100; ++k) bullet += "●";
  std::string shown;
  // The shown form is the first 64 bullets followed by "…".
  for (int k = 0; k < 64; ++k) shown += "●";
  DocxBuilder doc;
  doc.numbering(testdocx::wrap_w(
      "w:numbering",
      R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/>)"
      R"(<w:lvlText w:val=")" +
          bullet +
          R"("/></w:lvl></w:abstractNum>)"
          R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)"));
  const std::string item =
      R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr>)"
      R"(<w:r><w:t>要点</w:t></w:r></w:p>)";
  // Two items of one level each get their own finding, and the two are identical.
  doc.body(item + item);
  const std::string expected = "punctuation.special_symbols | 不使用与内容无关的符号 | 项目符号「" +
                               shown + "…」 | - | run 0";
  EXPECT_THAT(flat_all(run_group(doc, "punctuation: {special_symbols: ['★']}\n", "punctuation"),
                       kPunctuationFindingText),
              ElementsAre(expected, expected));
}

// A list level of many children, shared by many paragraphs: what it says of its bullet was read
// with the numbering part, so each paragraph's question costs no walk of the level. A thousand
// times the children take about the time of few, where a walk for every paragraph takes a
// thousand times as long.
TEST(PunctuationGroup, BulletOfALevelOfManyChildren) {
  // All 5,000 paragraphs get one bullet finding each in both runs, so the counts check the result
  // while the times check the cost.
  constexpr int kParagraphs = 5000;
  const auto timed_check = [&](int children, std::size_t& found) {
    std::string padding;
    // The padding is empty children placed before numFmt and lvlText, so reaching the bullet's
    // text means passing all of them.
    for (int k = 0; k < children; ++k) padding += "<w:lvlJc/>";
    DocxBuilder doc;
    doc.numbering(testdocx::wrap_w(
        "w:numbering", R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0">)" + padding +
                           R"(<w:numFmt w:val="bullet"/><w:lvlText w:val="●"/></w:lvl>)"
                           R"(</w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/>)"
                           R"(</w:num>)"));
    std::string body;
    for (int k = 0; k < kParagraphs; ++k) {
      body += R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr>)"
              R"(<w:r><w:t>要点</w:t></w:r></w:p>)";
    }
    doc.body(body);
    const testdocx::BuiltContext built =
        testdocx::build_context(doc, "punctuation: {special_symbols: ['★']}\n");
    // As above, a failed build returns the largest duration so the time check fails.
    if (!built.context) return std::chrono::microseconds::max();
    // The best of a few runs, the first of which also folds what the paragraphs share with other
    // groups: the level of few children is the yardstick.
    return testdocx::best_time(3, [&] {
      const FindingsResult findings = check_punctuation(*built.context);
      // An error result counts as zero findings, which fails the count checks below.
      found = findings ? findings->size() : 0;
    });
  };
  std::size_t small_found = 0;
  std::size_t large_found = 0;
  // The level of 100 children is timed first and is the yardstick.
  const auto small = timed_check(100, small_found);
  const auto large = timed_check(100000, large_found);
  EXPECT_EQ(small_found, std::size_t{kParagraphs});
  EXPECT_EQ(large_found, std::size_t{kParagraphs});
  // Goal: a thousand times the children in at most three times the time, with 100 ms for the
  // clock and the machine.
  const auto goal = testdocx::grown_goal(small, 3);
  // The factor 3 given to grown_goal bounds a thousandfold growth in children, so the large time
  // may grow only by a constant.
  testdocx::report_time("a bullet level of 100,000 children under 5,000 paragraphs",
                        std::chrono::ceil<std::chrono::milliseconds>(large), goal);
  EXPECT_LT(large, testdocx::goal_limit(goal));
}

TEST(PunctuationGroup, OrderStoriesAndBlankParagraphs) {
  DocxBuilder doc;
  // The first paragraph trips each of the six sub-checks once. The whitespace-only paragraph and
  // the empty w:p add nothing, not even a leading-space finding.
  doc.body(para("\u3000\u3000中文,Hello，World  中文 ★") + para(" \u3000\t") + "<w:p/>");
  // A header paragraph holding a half-width comma adds a second story after the body.
  doc.header(testdocx::wrap_w("w:hdr", para("页眉,文字")));
  // severity_overrides raises the group to major, shown as 严重, but the special-symbols finding
  // keeps its review level.
  const std::vector<Finding> findings = run_group(
      doc,
      "punctuation: {chinese_only: true, english_context: true, forbid_multiple_spaces: true,\n"
      "  forbid_leading_space: true, forbid_spaces: true, special_symbols: ['★']}\n"
      "severity_overrides: {punctuation: major}\n",
      "punctuation");
  std::vector<std::string> seen;
  for (const Finding& finding : findings) {
    // Story, rule and severity label, so one comparison checks order, stories and levels together.
    seen.push_back(finding.location.part.str() + " " + finding.rule_id.str() + " " +
                   std::string(severity_label(finding.severity)));
  }
  // Sub-checks in their fixed order within a paragraph, stories in walk order; the override
  // leaves the review default alone.
  EXPECT_THAT(seen, ElementsAre("document punctuation.halfwidth 严重",
                                "document punctuation.english_context 严重",
                                "document punctuation.multiple_spaces 严重",
                                "document punctuation.leading_space 严重",
                                "document punctuation.no_spaces 严重",
                                "document punctuation.special_symbols 需人工复核",
                                "header1 punctuation.halfwidth 严重"));
}

TEST(PunctuationGroup, NothingWithoutRules) {
  // An empty punctuation map turns every sub-check off, even for text that trips all of them.
  EXPECT_THAT(check("punctuation: {}\n", para("  中文,中文  中文 ★")), IsEmpty());
}

TEST(PunctuationBaseline, ChinesePunctuationAndSpaces) {
  DocxBuilder doc;
  // Five paragraphs: a half-width comma, a double space, an ideographic indent, a model name, and
  // a unit in parentheses.
  doc.body(para("项目概况,详见附件") + para("工期  90 天") + para("\u3000\u3000首行用空格缩进") +
           para("型号 Model A, Type B") + para("长度(mm)为"));
  // run_check_baseline takes no rule text; these findings come from the baseline rules alone.
  auto run = testdocx::run_check_baseline(doc);
  ASSERT_TRUE(run.ok()) << run.error();
  std::vector<std::string> seen;
  for (const Finding& finding : testdocx::findings_of(run->summary.findings, "punctuation")) {
    // The label field adds the severity label to the usual finding text.
    seen.push_back(flat(finding, std::string(kPunctuationFindingText) + " | {label}"));
  }
  // Three findings, in paragraph order, each Minor and shown as 轻微. The model-name and unit
  // paragraphs add none.
  EXPECT_THAT(
      seen,
      ElementsAre(
          "punctuation.halfwidth | 中文标点「，」 | 半角标点「,」 | [4,5) | run 0 | 轻微",
          "punctuation.multiple_spaces | 不使用连续空格 | 2 个连续空格 | [2,4) | run 0 | 轻微",
          "punctuation.leading_space | 用首行缩进，不用空格 | 段首有 2 个空格 | [0,2) | run 0 | "
          "轻微"));
}

}  // namespace
}  // namespace velqor::punctuation_test
