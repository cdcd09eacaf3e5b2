// Heading numbering styles: structured levels (form and separator) and plain-text levels (the
// typed number).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "build_speed.h"
#include "checks/structure/numbering_style.h"
#include "group_fixture.h"
#include "peak_memory.h"
#include "sanitizer.h"

namespace velqor::structure_group_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

std::string styles() {
  std::string s;
  for (int level = 1; level <= 4; ++level) {
    const std::string n = std::to_string(level);
    s += "<w:style w:type=\"paragraph\" w:styleId=\"Heading" + n + "\"><w:name w:val=\"heading " +
         n + "\"/></w:style>";
  }
  return testdocx::wrap_w("w:styles", s);
}

// Four lists, level 0 each: "一、" with no suffix (numId 1), "一" with the default tab suffix
// (numId 2), "1." with a tab (numId 3), and a level that shows nothing, as LibreOffice links
// every outline heading to (numId 4); then `more`.
std::string numbering(std::string_view more = "") {
  auto abstract = [](int id, std::string_view format, std::string_view text,
                     std::string_view suffix) {
    return "<w:abstractNum w:abstractNumId=\"" + std::to_string(id) +
           "\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"" + std::string(format) +
           "\"/>" + std::string(suffix) + "<w:lvlText w:val=\"" + std::string(text) +
           "\"/></w:lvl></w:abstractNum>";
  };
  std::string xml = abstract(10, "chineseCounting", "%1、", R"(<w:suff w:val="nothing"/>)") +
                    abstract(20, "chineseCounting", "%1", "") + abstract(30, "decimal", "%1.", "") +
                    abstract(40, "none", "", R"(<w:suff w:val="nothing"/>)");
  for (int k = 1; k <= 4; ++k) {
    xml += "<w:num w:numId=\"" + std::to_string(k) + "\"><w:abstractNumId w:val=\"" +
           std::to_string(k * 10) + "\"/></w:num>";
  }
  return testdocx::wrap_w("w:numbering", xml + std::string(more));
}

std::string heading(int level, std::string_view text, int num_id = 0) {
  std::string ppr = "<w:pStyle w:val=\"Heading" + std::to_string(level) + "\"/>";
  if (num_id != 0) {
    ppr += "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"" + std::to_string(num_id) +
           "\"/></w:numPr>";
  }
  return "<w:p><w:pPr>" + ppr + "</w:pPr>" + run_of(text) + "</w:p>";
}

std::vector<Finding> run_levels(const std::string& body, std::string_view levels) {
  DocxBuilder doc;
  doc.body(body);
  doc.styles(styles());
  doc.numbering(numbering());
  GroupOutcome out =
      run_structure(doc, "structure:\n  numbering_levels: " + std::string(levels) + "\n");
  EXPECT_EQ(out.error, "");
  return out.findings;
}

// "paragraph location | expected | actual" of each finding.
std::vector<std::string> found(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const Finding& f : findings) {
    EXPECT_EQ(f.rule_id, "structure.numbering_style");
    EXPECT_EQ(f.severity, Severity::Minor);
    EXPECT_EQ(f.location.run_index, std::nullopt);
    out.push_back(f.location.preview.str() + " | " + f.expected.str() + " | " + f.actual.str());
  }
  return out;
}

constexpr std::string_view kLevel2DotNoneOrSpace =
    R"(["一、", {format: "1.1", separators: [none, space]}])";

TEST(NumberingStyle, StructuredFormAndSeparator) {
  const std::vector<Finding> findings = run_levels(
      heading(2, "1.1 工程概况") + heading(2, "1.2工程范围") + heading(2, "1.1、工程概况") +
          heading(2, "一、总体要求以及本章所述各项工作的组织安排和实施步骤") +
          heading(2, "1．3　全角"),
      kLevel2DotNoneOrSpace);
  EXPECT_THAT(
      found(findings),
      ElementsAre("1.1、工程概况 | 2 级编号后为：无（直接接文字）或空格 | 编号后为：顿号「、」",
                  "一、总体要求以及本章所述各项工作的组织安排和实施步骤 | 2 级编号形式：1.1 | "
                  "一、总体要求以及本章所述各项工作的组织安排和实施"));
  EXPECT_THAT(messages(findings),
              ElementsAre("招标文件规定 2 级编号「1.1」后面应为无（直接接文字）或空格，请统一。",
                          "招标文件规定 2 级编号应为「1.1」这一形式，请统一编号样式。"));
}

TEST(NumberingStyle, WordNumberingLabels) {
  const std::string levels = R"([{format: "一", separators: [dunhao]}])";
  EXPECT_THAT(run_levels(heading(1, "总体要求", 1), levels), IsEmpty());
  EXPECT_THAT(found(run_levels(heading(1, "总体要求", 2), levels)),
              ElementsAre("总体要求 | 1 级编号后为：顿号「、」 | 编号后为：空格"));
  EXPECT_THAT(messages(run_levels(heading(1, "总体要求", 2), levels)),
              ElementsAre("招标文件规定 1 级编号「一、」后面应为顿号「、」，请统一。"));
  // A heading that merely opens with a numeral character is no number without Word numbering;
  // under Word numbering its label decides.
  EXPECT_THAT(run_levels(heading(1, "一般规定"), levels), IsEmpty());
  EXPECT_THAT(found(run_levels(heading(1, "一般规定", 3), levels)),
              ElementsAre("一般规定 | 1 级编号形式：一、 | 1.\t一般规定"));
}

// Former fault: a heading linked to a list level that shows no number was judged by an empty
// label, not by the number typed in its text.
TEST(NumberingStyle, ListLevelShowingNothingLeavesTheTypedNumber) {
  const std::string levels = R"([{format: "一", separators: [dunhao]}])";
  EXPECT_THAT(run_levels(heading(1, "一、总体要求", 4), levels), IsEmpty());
  EXPECT_THAT(run_levels(heading(1, "一般规定", 4), levels), IsEmpty());
  EXPECT_THAT(found(run_levels(heading(1, "1. 总体要求", 4), levels)),
              ElementsAre("1. 总体要求 | 1 级编号形式：一、 | 1. 总体要求"));
}

TEST(NumberingStyle, EveryFormIsRecognised) {
  struct Case {
    const char* format;  // of the entry
    const char* heading;
    const char* actual;  // of the form finding under another entry form; empty: no finding
  };
  // Each heading has the entry's own form; under the form ① every other one is reported.
  const std::vector<Case> cases = {
      {"一", "十二、章", "十二、章"},
      {"(一)", "（三）节", "（三）节"},
      {"1", "3 节", "3 节"},
      {"1.1", "3.2 节", "3.2 节"},
      {"1.1.1", "3.2.1 节", "3.2.1 节"},
      {"1.1.1.1", "3.2.1.4 节", "3.2.1.4 节"},
      {"(1)", "(12) 节", "(12) 节"},
      {"1)", "2）节", "2）节"},
      {"①", "⑳节", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string own =
        std::string("[{format: '") + c.format + "', separators: [dunhao, dot, space, none]}]";
    EXPECT_THAT(run_levels(heading(1, c.heading), own), IsEmpty());
    const std::vector<Finding> other =
        run_levels(heading(1, c.heading), "[{format: '①', separators: [none]}]");
    if (std::string_view(c.actual).empty()) {
      EXPECT_THAT(other, IsEmpty());
    } else {
      EXPECT_THAT(found(other),
                  ElementsAre(std::string(c.heading) + " | 1 级编号形式：① | " + c.actual));
    }
  }
  // Five dotted parts match no form.
  EXPECT_THAT(run_levels(heading(1, "1.1.1.1.1 xx"), "[{format: '1', separators: [dot]}]"),
              IsEmpty());
}

TEST(NumberingStyle, FoundSeparatorsAndSamples) {
  struct Case {
    const char* heading;
    const char* actual;  // empty: no finding
  };
  // Entry: form "(1)" followed by 、 (preferred) or a dot.
  const std::vector<Case> cases = {
      {"(1)、甲", ""},
      {"（2）．乙", ""},
      {"(3).丙", ""},
      {"(4) 丁", "编号后为：空格"},
      {"(5)\u3000戊", "编号后为：空格"},
      {"(6)\u00a0己", "编号后为：空格"},
      {"(7)庚", "编号后为：无（直接接文字）"},
      {"(8)", "编号后为：无（直接接文字）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    const std::vector<Finding> findings =
        run_levels(heading(1, c.heading), "[{format: '(1)', separators: [dunhao, dot]}]");
    if (std::string_view(c.actual).empty()) {
      EXPECT_THAT(findings, IsEmpty());
      continue;
    }
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].expected, "1 级编号后为：顿号「、」或点「.」");
    EXPECT_EQ(findings[0].actual, c.actual);
    EXPECT_EQ(findings[0].message,
              "招标文件规定 1 级编号「(1)、」后面应为顿号「、」或点「.」，请统一。");
  }
  // The sample is the form's label followed by the first separator's character.
  const std::vector<Finding> space_first =
      run_levels(heading(1, "1)、甲"), "[{format: '1)', separators: [space, none]}]");
  EXPECT_THAT(messages(space_first),
              ElementsAre("招标文件规定 1 级编号「1) 」后面应为空格或无（直接接文字），请统一。"));
  const std::vector<Finding> dot_first =
      run_levels(heading(1, "①甲"), "[{format: '(一)', separators: [dot]}]");
  EXPECT_THAT(messages(dot_first),
              ElementsAre("招标文件规定 1 级编号应为「(一).」这一形式，请统一编号样式。"));
  EXPECT_THAT(found(dot_first), ElementsAre("①甲 | 1 级编号形式：(一). | ①甲"));
}

TEST(NumberingStyle, PlainTextEntriesJudgeTheTypedNumber) {
  const std::string body = heading(1, "一、概述") + heading(1, "1. 概述") + heading(1, "概述") +
                           heading(2, "1.1 范围") + heading(2, "1.1范围") +
                           heading(1, "第一章 概述") + heading(3, "1.1.1 不在列表里");
  const std::vector<Finding> findings = run_levels(body, R"(["一、", "1.1"])");
  EXPECT_THAT(found(findings), ElementsAre("1. 概述 | 1 级编号样式：一、 | 1. 概述",
                                           "1.1范围 | 2 级编号样式：1.1 | 1.1范围"));
  EXPECT_THAT(messages(findings),
              ElementsAre("招标文件规定 1 级编码应为「一、」这一形式，请统一编号样式。",
                          "招标文件规定 2 级编码应为「1.1」这一形式，请统一编号样式。"));
  // An entry with no recognised form leaves its headings alone.
  EXPECT_THAT(run_levels(heading(1, "1. 概述"), R"(["第一章"])"), IsEmpty());
}

TEST(NumberingStyle, TablesAndBodyText) {
  const std::string in_table =
      "<w:tbl><w:tr><w:tc>" + heading(1, "1. 表内标题") + "</w:tc></w:tr></w:tbl>";
  // A plain-text entry judges headings in tables; a structured entry leaves them alone.
  EXPECT_THAT(found(run_levels(in_table, R"(["一、"])")),
              ElementsAre("1. 表内标题 | 1 级编号样式：一、 | 1. 表内标题"));
  EXPECT_THAT(run_levels(in_table, R"([{format: "一", separators: [dunhao]}])"), IsEmpty());
  EXPECT_THAT(run_levels(para("1. 正文段落"), R"([{format: "一", separators: [dunhao]}])"),
              IsEmpty());
}

// A list level of the given format whose text is `placeholders` times "%1", after `before`
// elements; abstract and numId `id`.
std::string long_list_level(int id, std::string_view format, int before, int placeholders) {
  std::string level =
      "<w:abstractNum w:abstractNumId=\"" + std::to_string(id) + "\"><w:lvl w:ilvl=\"0\">";
  for (int k = 0; k < before; ++k) level += R"(<w:start w:val="1"/>)";
  level += "<w:numFmt w:val=\"" + std::string(format) + "\"/><w:lvlText w:val=\"";
  for (int k = 0; k < placeholders; ++k) level += "%1";
  return level + "\"/></w:lvl></w:abstractNum><w:num w:numId=\"" + std::to_string(id) +
         "\"><w:abstractNumId w:val=\"" + std::to_string(id) + "\"/></w:num>";
}

// Thousands of headings share list levels with a long text whose w:numFmt follows many
// elements, one showing nothing, one a long number: they are judged as under short levels, each
// level and its label read once and not per heading (reading them again at each heading takes
// tens of seconds).
TEST(NumberingStyle, LongListLevelsSharedByManyHeadings) {
  constexpr int kHeadings = 2000;
  constexpr int kElementsBeforeFormat = 200;
  constexpr int kPlaceholders = 10000;
  constexpr std::chrono::milliseconds kGoal{1000};
  std::string body;
  for (int k = 0; k < kHeadings; ++k) {
    body += heading(1, "1. 总体要求", 5) + heading(1, "2. 总体要求", 6);
  }
  body += heading(1, "1. 总体要求", 3);  // a short decimal label "1.\t"
  DocxBuilder doc;
  doc.body(body);
  doc.styles(styles());
  doc.numbering(numbering(long_list_level(5, "none", kElementsBeforeFormat, kPlaceholders) +
                          long_list_level(6, "decimal", kElementsBeforeFormat, kPlaceholders)));

  const auto started = std::chrono::steady_clock::now();
  const GroupOutcome out =
      run_structure(doc,
                    "structure:\n  manual_numbering: true\n"
                    "  numbering_levels: [{format: \"一\", separators: [dunhao]}]\n");
  const auto took = testdocx::since(started);
  ASSERT_EQ(out.error, "");
  std::map<std::string, int> counts;
  for (const std::string& line : flat_all(out.findings, "{rule} | {expected} | {actual}")) {
    ++counts[line];
  }
  EXPECT_THAT(
      counts,
      ElementsAre(
          Pair("structure.manual_numbering | 只保留一套编号 | 自动编号后又手打「1.」", 1),
          Pair("structure.manual_numbering | 只保留一套编号 | 自动编号后又手打「2.」", kHeadings),
          Pair("structure.numbering_style | 1 级编号形式：一、 | 1.\t1. 总体要求", 1),
          Pair("structure.numbering_style | 1 级编号形式：一、 | 1. 总体要求", kHeadings),
          Pair("structure.numbering_style | 1 级编号形式：一、 | 111111111111111111111111",
               kHeadings)));
  testdocx::report_time("4,000 headings under list levels of 20,000 characters", took, kGoal);
  EXPECT_LT(took.count(), testdocx::goal_limit(kGoal).count());
}

// A label made only of characters a number takes leaves its end to the heading's text; a label
// with any other character decides alone. A long label's start is the excerpt.
TEST(NumberingStyle, WordLabelsAndTheTextAfterThem) {
  const std::string levels =
      R"(<w:abstractNum w:abstractNumId="6"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/>)"
      R"(<w:suff w:val="nothing"/><w:lvlText w:val="%1"/></w:lvl></w:abstractNum>)"
      R"(<w:num w:numId="6"><w:abstractNumId w:val="6"/></w:num>)"
      R"(<w:abstractNum w:abstractNumId="7"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/>)"
      R"(<w:suff w:val="space"/><w:lvlText w:val="%1."/></w:lvl></w:abstractNum>)"
      R"(<w:num w:numId="7"><w:abstractNumId w:val="7"/></w:num>)" +
      long_list_level(8, "decimalEnclosedCircle", 0, 30);
  // In one document, so that headings of one label follow each other; each heading and the
  // "expected | actual" of its finding (empty: none).
  const std::vector<std::pair<std::string, std::string>> headings = {
      // Label "1".
      {heading(1, "、总体要求", 6), ""},
      {heading(1, ".2 总体要求", 6), "1 级编号形式：1、 | 1.2 总体要求"},
      {heading(1, " 总体要求", 6), "1 级编号后为：顿号「、」 | 编号后为：空格"},
      {heading(1, "0、总体要求", 6), ""},
      // Label "1. ".
      {heading(1, "、总体要求", 7), "1 级编号后为：顿号「、」 | 编号后为：点「.」"},
      {heading(1, "2 总体要求", 7), "1 级编号后为：顿号「、」 | 编号后为：点「.」"},
      // Thirty circled numbers and a tab.
      {heading(1, "总体要求", 8), "1 级编号形式：1、 | ①①①①①①①①①①①①①①①①①①①①①①①①"},
      {heading(1, "、总体要求", 8), "1 级编号形式：1、 | ①①①①①①①①①①①①①①①①①①①①①①①①"},
  };
  std::string body;
  std::vector<std::string> want;
  for (const auto& [xml, found] : headings) {
    body += xml;
    if (!found.empty()) want.push_back(found);
  }
  DocxBuilder doc;
  doc.body(body);
  doc.styles(styles());
  doc.numbering(numbering(levels));
  const GroupOutcome out = run_structure(
      doc, "structure:\n  numbering_levels: [{format: \"1\", separators: [dunhao]}]\n");
  ASSERT_EQ(out.error, "");
  EXPECT_EQ(flat_all(out.findings, "{expected} | {actual}"), want);
}

// `text` `times` times over.
std::string repeated_level_text(std::string_view text, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += text;
  return out;
}

// A list of one level (abstract and numId `id`): its format, text and suffix element.
std::string one_level_list(int id, std::string_view format, std::string_view text,
                           std::string_view suffix) {
  const std::string n = std::to_string(id);
  return "<w:abstractNum w:abstractNumId=\"" + n + "\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"" +
         std::string(format) + "\"/>" + std::string(suffix) + "<w:lvlText w:val=\"" +
         std::string(text) + "\"/></w:lvl></w:abstractNum><w:num w:numId=\"" + n +
         "\"><w:abstractNumId w:val=\"" + n + "\"/></w:num>";
}

// Labels whose runs of digits or numerals are thousands long, with the heading's text after
// them: each is judged as the whole label and text are read, wherever the number ends.
TEST(NumberingStyle, LongRunsOfALabelAndTheTextAfterThem) {
  constexpr std::string_view kNoSuffix = R"(<w:suff w:val="nothing"/>)";
  const std::string digits = repeated_level_text("%1", 3000);
  const std::string four_parts = digits + "." + digits + "." + digits + "." + digits;
  struct Case {
    const char* format;  // of the level
    std::string text;    // of the level
    std::string_view suffix;
    std::string heading;
    const char* entry;  // the entry's form, whose separator is a dot
    const char* want;   // "expected | actual" of the finding; empty: none
  };
  const std::vector<Case> cases = {
      // A run of digits before a dot and a digit: all but its last digit are the number.
      {"decimal", digits, kNoSuffix, ".5.6.7.8 总体要求", "1",
       "1 级编号后为：点「.」 | 编号后为：无（直接接文字）"},
      {"decimal", four_parts, kNoSuffix, ".5 总体要求", "1.1.1.1",
       "1 级编号后为：点「.」 | 编号后为：无（直接接文字）"},
      {"decimal", four_parts, kNoSuffix, "、总体要求", "1.1.1.1",
       "1 级编号后为：点「.」 | 编号后为：顿号「、」"},
      // The heading's digits go on with the label's.
      {"decimal", digits, kNoSuffix, "22.3 总体要求", "1.1",
       "1 级编号后为：点「.」 | 编号后为：空格"},
      {"decimal", digits, kNoSuffix, repeated_level_text("2", 3000) + ".3 总体要求", "1.1",
       "1 级编号后为：点「.」 | 编号后为：空格"},
      {"decimal", digits, kNoSuffix, "）.总体要求", "1)", ""},
      {"decimal", "(" + digits, kNoSuffix, ")、总体要求", "(1)",
       "1 级编号后为：点「.」 | 编号后为：顿号「、」"},
      {"chineseCounting", digits, kNoSuffix, "、总体要求", "一",
       "1 级编号后为：点「.」 | 编号后为：顿号「、」"},
      {"chineseCounting", "（" + digits + "）", "", "总体要求", "(一)",
       "1 级编号后为：点「.」 | 编号后为：空格"},
      {"chineseCounting", "（" + digits, kNoSuffix, "一二）、总体要求", "(一)",
       "1 级编号后为：点「.」 | 编号后为：顿号「、」"},
      {"decimalEnclosedCircle", digits, kNoSuffix, "、总体要求", "①",
       "1 级编号后为：点「.」 | 编号后为：无（直接接文字）"},
      // Five dotted parts or more are no number.
      {"decimal", repeated_level_text("%1.", 3000), kNoSuffix, "1 总体要求", "1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    DocxBuilder doc;
    doc.body(heading(1, c.heading, 100));
    doc.styles(styles());
    doc.numbering(numbering(one_level_list(100, c.format, c.text, c.suffix)));
    const GroupOutcome out =
        run_structure(doc, std::string("structure:\n  numbering_levels: [{format: '") + c.entry +
                               "', separators: [dot]}]\n");
    ASSERT_EQ(out.error, "");
    const std::vector<std::string> want = std::string_view(c.want).empty()
                                              ? std::vector<std::string>{}
                                              : std::vector<std::string>{c.want};
    EXPECT_EQ(flat_all(out.findings, "{expected} | {actual}"), want);
  }
}

// The time check_structure takes over the built context.
std::chrono::milliseconds timed_structure_check(const BuiltContext& built, std::size_t& findings) {
  const auto started = std::chrono::steady_clock::now();
  const FindingsResult result = check_structure(*built.context);
  const std::chrono::milliseconds took = testdocx::since(started);
  findings = result.ok() ? result->size() : 0;
  return took;
}

// Level 8 of list 200 has a text of `placeholders` placeholders naming levels 0 to 7 in turn,
// or with `one_run` level 0 over and over and then levels 1 to 7 once; each of `nums` w:num
// elements (numIds 201 ...) overrides the formats of levels 0 to 7 with a set of its own (level 0
// changing fastest) and numbers one heading at level 8.
DocxBuilder overridden_list(int placeholders, int nums, bool one_run) {
  constexpr std::array<const char*, 3> kFormats = {"decimal", "chineseCounting",
                                                   "decimalEnclosedCircle"};
  std::string xml = R"(<w:abstractNum w:abstractNumId="200">)";
  for (int k = 0; k < 8; ++k) {
    xml += "<w:lvl w:ilvl=\"" + std::to_string(k) + "\"><w:lvlText w:val=\"%" +
           std::to_string(k + 1) + "\"/></w:lvl>";
  }
  xml += R"(<w:lvl w:ilvl="8"><w:lvlText w:val=")";
  for (int k = 0; k < placeholders; ++k) {
    const int rest = placeholders - k;  // placeholders from this one on
    xml += "%" + std::to_string(one_run ? std::max(1, 9 - rest) : k % 8 + 1);
  }
  xml += R"("/></w:lvl></w:abstractNum>)";
  std::string body;
  for (int n = 0; n < nums; ++n) {
    const std::string id = std::to_string(201 + n);
    xml += "<w:num w:numId=\"" + id + "\"><w:abstractNumId w:val=\"200\"/>";
    for (int k = 0, rest = n; k < 8; ++k, rest /= 3) {
      const std::string level = std::to_string(k);
      xml += "<w:lvlOverride w:ilvl=\"" + level + "\"><w:lvl w:ilvl=\"" + level +
             "\"><w:numFmt w:val=\"" + kFormats[rest % 3] + "\"/></w:lvl></w:lvlOverride>";
    }
    xml += "</w:num>";
    body += R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/><w:numPr><w:ilvl w:val="8"/>)"
            R"(<w:numId w:val=")" +
            id + R"("/></w:numPr></w:pPr>)" + run_of("总体要求") + "</w:p>";
  }
  DocxBuilder doc;
  doc.body(body);
  doc.styles(styles());
  doc.numbering(numbering(xml));
  return doc;
}

constexpr std::string_view kChineseLevelOne =
    "structure:\n  numbering_levels: [{format: \"一\", separators: [dunhao]}]\n";

// Two thousand w:num elements each give one long level's placeholders a set of samples of their
// own: each label is read only as far as the check needs it, passing over a long run of digits or
// numerals in one step, so the headings take the time they take under a short level (built whole,
// the labels take many times that) and the labels' memory is not kept (some 100 MiB here).
TEST(NumberingStyle, ManyOverridesOfOneLongLevel) {
  constexpr int kNums = 2000;
  constexpr int kPlaceholders = 20000;
  for (const bool one_run : {false, true}) {
    SCOPED_TRACE(one_run ? "one run" : "levels in turn");
    const BuiltContext long_built =
        build_context(overridden_list(kPlaceholders, kNums, one_run), kChineseLevelOne);
    const BuiltContext short_built =
        build_context(overridden_list(8, kNums, one_run), kChineseLevelOne);
    ASSERT_TRUE(long_built.context && short_built.context);
    std::size_t found_long = 0;
    std::size_t found_short = 0;
    const std::chrono::milliseconds took_short = timed_structure_check(short_built, found_short);
    const std::chrono::milliseconds took_long = timed_structure_check(long_built, found_long);
    EXPECT_EQ(found_short, static_cast<std::size_t>(kNums));
    EXPECT_EQ(found_long, static_cast<std::size_t>(kNums));
    EXPECT_LT(took_long.count(), 10 * took_short.count() + 100)
        << took_long.count() << " ms against " << took_short.count() << " ms";
  }

  // Level 0 decimal, Chinese, circled; the others decimal.
  GroupOutcome out = run_structure(overridden_list(kPlaceholders, 3, false), kChineseLevelOne);
  ASSERT_EQ(out.error, "");
  EXPECT_EQ(flat_all(out.findings, "{expected} | {actual}"),
            (std::vector<std::string>{
                "1 级编号形式：一、 | 111111111111111111111111",
                "1 级编号后为：顿号「、」 | 编号后为：无（直接接文字）",
                "1 级编号形式：一、 | ①1111111①1111111①1111111",
            }));
  out = run_structure(overridden_list(kPlaceholders, 3, true), kChineseLevelOne);
  ASSERT_EQ(out.error, "");
  EXPECT_EQ(flat_all(out.findings, "{expected} | {actual}"),
            (std::vector<std::string>{
                "1 级编号形式：一、 | 111111111111111111111111",
                "1 级编号后为：顿号「、」 | 编号后为：无（直接接文字）",
                "1 级编号形式：一、 | ①①①①①①①①①①①①①①①①①①①①①①①①",
            }));

  if (testdocx::kAddressSanitizer) return;  // its quarantine would be measured
  const DocxBuilder doc = overridden_list(kPlaceholders, kNums, false);
  const long growth = testdocx::peak_growth_kib([&] {
    const BuiltContext built = build_context(doc, kChineseLevelOne);
    if (!built.context || !check_structure(*built.context).ok()) ::_exit(1);
  });
  ASSERT_GE(growth, 0) << "the check failed";
  EXPECT_LT(growth, 48 * 1024) << growth << " KiB";
}

// Thousands of headings under a label of 100,000 digits with no suffix: the label is read once,
// and each heading's text only as far as its number goes, so they take the time they take under
// a label of one digit (reading the label with each heading takes many times that).
TEST(NumberingStyle, ALongLabelOfDigitsReadOnce) {
  constexpr int kHeadings = 2000;
  auto document = [](int digits) {
    std::string body;
    for (int k = 0; k < kHeadings; ++k) body += heading(1, "、总体要求", 100);
    body += heading(1, "0.5 总体要求", 100) + heading(1, "0 总体要求", 100);
    DocxBuilder doc;
    doc.body(body);
    doc.styles(styles());
    doc.numbering(numbering(one_level_list(100, "decimal", repeated_level_text("%1", digits),
                                           R"(<w:suff w:val="nothing"/>)")));
    return doc;
  };
  constexpr std::string_view kRules =
      "structure:\n  numbering_levels: [{format: \"1\", separators: [dunhao]}]\n";
  const BuiltContext long_built = build_context(document(100000), kRules);
  const BuiltContext short_built = build_context(document(1), kRules);
  ASSERT_TRUE(long_built.context && short_built.context);
  std::size_t found_long = 0;
  std::size_t found_short = 0;
  const std::chrono::milliseconds took_short = timed_structure_check(short_built, found_short);
  const std::chrono::milliseconds took_long = timed_structure_check(long_built, found_long);
  EXPECT_EQ(found_short, 2u);
  EXPECT_EQ(found_long, 2u);
  EXPECT_LT(took_long.count(), 10 * took_short.count() + 100)
      << took_long.count() << " ms against " << took_short.count() << " ms";
  const FindingsResult found = check_structure(*long_built.context);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(flat_all(*found, "{expected} | {actual}"),
            (std::vector<std::string>{"1 级编号形式：1、 | 111111111111111111111111",
                                      "1 级编号后为：顿号「、」 | 编号后为：空格"}));
}

TEST(NumberingStyle, TypedNumberPatterns) {
  ASSERT_TRUE(numbering_style_patterns_ready().ok());
  struct Case {
    const char* entry;
    const char* matches;
    const char* misses;
  };
  const std::vector<Case> cases = {
      {"一、", " 三、总则", "三 总则"},       {"1.1", "1.1 范围", "1.1范围"},
      {" 1.1、 ", "2.3、 范围", "2.3、范围"}, {"1", "1、总则", "1 总则"},
      {"1、", "12．总则", "12总则"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const Re2Pattern* pattern = typed_number_regex(c.entry);
    ASSERT_NE(pattern, nullptr);
    EXPECT_TRUE(pattern->found_in(c.matches));
    EXPECT_FALSE(pattern->found_in(c.misses));
  }
  for (const char* none : {"(一)", "第一章", "①", ""})
    EXPECT_EQ(typed_number_regex(none), nullptr) << none;
  EXPECT_TRUE(leading_numeral_regex().found_in("\u3000七、"));
  EXPECT_TRUE(leading_numeral_regex().found_in("٣ x"));
  EXPECT_FALSE(leading_numeral_regex().found_in("第一章"));
}

}  // namespace
}  // namespace velqor::structure_group_test
