// A value written once in a style (a colour, a font name, a highlight, an alignment, a fill, a
// table style's alignment or line style) and inherited by every paragraph: what a finding shows of
// it is cut to a short excerpt, however long the value; an ordinary value is shown whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "build_speed.h"
#include "check_run.h"
#include "checks/font.h"
#include "context_fixture.h"
#include "long_values.h"

namespace {

using ::testing::ElementsAre;
using velqor::Finding;
using namespace velqor::testdocx;

// Every check that shows a style's value, on the body scope and on the tables.
constexpr std::string_view kRules = R"(
scopes:
  body:
    match: {}
    font:
      eastasia: 宋体
      ascii: Times New Roman
      require_black: true
      forbid_decorations: true
      forbid_highlight: true
    paragraph:
      alignment: both
      forbid_shading: true
table:
  alignment: center
  forbid_shading: true
  border_format: {style: single}
)";

// 10,000 characters: "Ab", then c.
std::string long_value() { return "Ab" + std::string(9'998, 'c'); }

struct StyleValueCase {
  std::string name;
  std::string paragraph_style;  // w:pPr and w:rPr children of the default paragraph style
  std::string table_style;      // the children of table style T after its name
  std::string rule_id;
  std::string actual;  // of the finding of `rule_id`
};

std::string styles_xml(const StyleValueCase& c) {
  return wrap_w(
      "w:styles",
      R"(<w:docDefaults><w:rPrDefault><w:rPr>)"
      R"(<w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman" w:eastAsia="宋体"/>)"
      R"(</w:rPr></w:rPrDefault></w:docDefaults>)"
      R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>)" +
          c.paragraph_style + R"(</w:style><w:style w:type="table" w:styleId="T">)" +
          R"(<w:name w:val="T"/>)" + c.table_style + "</w:style>");
}

// Three paragraphs that inherit the default style, then a table of style T.
std::string body_xml() {
  const std::string paragraph = R"(<w:p><w:r><w:t>中文正文 Latin 2024</w:t></w:r></w:p>)";
  return paragraph + paragraph + paragraph +
         R"(<w:tbl><w:tblPr><w:tblStyle w:val="T"/></w:tblPr><w:tblGrid><w:gridCol w:w="2000"/>)"
         R"(</w:tblGrid><w:tr><w:tc><w:p><w:r><w:t>表格</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)" +
         paragraph;
}

std::vector<StyleValueCase> cases() {
  const std::string v = long_value();
  const std::string shown = "Ab" + std::string(62, 'c') + "…";
  const std::string lowered = "ab" + std::string(62, 'c') + "…";
  const std::string rpr = "<w:rPr>";
  return {
      {"colour", rpr + R"(<w:color w:val=")" + v + R"("/></w:rPr>)", "", "font.color.body",
       "#" + lowered},
      {"highlight", rpr + R"(<w:highlight w:val=")" + v + R"("/></w:rPr>)", "",
       "font.highlight.body", "文字高亮：" + lowered},
      {"character shading", rpr + R"(<w:shd w:val="clear" w:fill=")" + v + R"("/></w:rPr>)", "",
       "font.shading.body", "字符底纹：#" + shown},
      {"emphasis mark", rpr + R"(<w:em w:val=")" + v + R"("/></w:rPr>)", "",
       "font.decorations.body", "着重号（" + lowered + "）"},
      {"Chinese font", rpr + R"(<w:rFonts w:eastAsia=")" + v + R"("/></w:rPr>)", "",
       "font.eastasia.body", shown},
      {"Western font", rpr + R"(<w:rFonts w:ascii=")" + v + R"("/></w:rPr>)", "", "font.ascii.body",
       shown},
      {"paragraph alignment", R"(<w:pPr><w:jc w:val=")" + v + R"("/></w:pPr>)", "",
       "paragraph.alignment.body", shown},
      {"paragraph shading", R"(<w:pPr><w:shd w:val="clear" w:fill=")" + v + R"("/></w:pPr>)", "",
       "paragraph.shading.body", "底纹 #AB" + std::string(62, 'C') + "…"},
      {"table style alignment", "", R"(<w:tblPr><w:jc w:val=")" + v + R"("/></w:tblPr>)",
       "table.alignment", shown},
      {"table style line style", "",
       R"(<w:tblPr><w:tblBorders><w:top w:val=")" + v +
           R"(" w:sz="4" w:color="000000"/></w:tblBorders></w:tblPr>)",
       "table.border_style", shown},
      {"table style part", "",
       R"(<w:tblStylePr w:type=")" + v +
           R"("><w:tcPr><w:shd w:val="clear" w:fill="FF0000"/></w:tcPr></w:tblStylePr>)",
       "table.shading", "第 1 个表格的样式带条件底纹：#FF0000（表格样式·" + shown + "）"},
      // At the bound and below it a value is shown as it is.
      {"colour of 64 characters",
       rpr + R"(<w:color w:val=")" + std::string(64, 'E') + R"("/></w:rPr>)", "", "font.color.body",
       "#" + std::string(64, 'e')},
      {"ordinary colour", R"(<w:rPr><w:color w:val=" FF0000 "/></w:rPr>)", "", "font.color.body",
       "#ff0000"},
      {"ordinary Chinese font", R"(<w:rPr><w:rFonts w:eastAsia="黑体"/></w:rPr>)", "",
       "font.eastasia.body", "黑体"},
      {"ordinary alignment", R"(<w:pPr><w:jc w:val="center"/></w:pPr>)", "",
       "paragraph.alignment.body", "居中"},
  };
}

// The start of a text, long enough to tell an excerpt from the whole value; a failure prints no
// more than this.
std::string head(std::string_view text) { return std::string(text.substr(0, 300)); }

TEST(LongStyleValues, FindingsShowAnExcerptOfTheValueEveryParagraphInherits) {
  for (const StyleValueCase& c : cases()) {
    SCOPED_TRACE(c.name);
    DocxBuilder doc;
    doc.styles(styles_xml(c)).body(body_xml());
    auto run = run_check(doc, kRules);
    ASSERT_TRUE(run.ok()) << run.error();
    // Every finding of the rule and every example of the result shows the same excerpt.
    std::set<std::string> shown;
    for (const Finding& finding : findings_of(run->summary.findings, c.rule_id)) {
      shown.insert(head(finding.actual));
    }
    for (const auto& group : run->result["groups"]) {
      if (group["rule_id"] != c.rule_id) continue;
      for (const auto& example : group["examples"]) {
        shown.insert(head(example["actual"].get<std::string>()));
      }
    }
    EXPECT_THAT(shown, ElementsAre(c.actual));
  }
}

// A default style whose colour, fonts, highlight, fill and emphasis mark are each `chars`
// characters long, inherited by the one run of each of 1,000 paragraphs.
DocxBuilder every_value_long(std::size_t chars) {
  const std::string v = "Ab" + std::string(chars - 2, 'c');
  const std::string rpr = R"(<w:rPr><w:rFonts w:ascii=")" + v + R"(" w:hAnsi=")" + v +
                          R"(" w:eastAsia=")" + v + R"("/><w:color w:val=")" + v +
                          R"("/><w:highlight w:val=")" + v + R"("/><w:shd w:val="clear" w:fill=")" +
                          v + R"("/><w:em w:val=")" + v + R"("/></w:rPr>)";
  std::string body;
  for (int i = 0; i < 1000; ++i) body += R"(<w:p><w:r><w:t>中文正文 Latin 2024</w:t></w:r></w:p>)";
  DocxBuilder doc;
  doc.styles(styles_xml({"", rpr, "", "", ""})).body(body);
  return doc;
}

// The shortest of three whole check runs, outputs not written.
std::chrono::milliseconds quickest_run(const DocxBuilder& doc) {
  auto quickest = std::chrono::milliseconds::max();
  for (int i = 0; i < 3; ++i) {
    const auto started = std::chrono::steady_clock::now();
    auto run = run_check(doc, kRules);
    quickest = std::min(quickest, since(started));
    EXPECT_TRUE(run.ok());
    EXPECT_EQ(run->summary.findings.size(), 7'000u);
  }
  return quickest;
}

// Each value is read, lower-cased and compared once per style, not once per run: ten times the
// values cost about what they cost once (the bound leaves room for a busy machine).
TEST(LongStyleValues, TenTimesTheValuesTakeLittleMoreTime) {
  const auto once = quickest_run(every_value_long(5'000));
  const auto ten_times = quickest_run(every_value_long(50'000));
  EXPECT_LT(ten_times, 3 * once + std::chrono::milliseconds(500))
      << "once " << once.count() << " ms, ten times " << ten_times.count() << " ms";
}

// Runs that share no folded properties and no formatting text.
constexpr int kOwnRuns = 10'000;

// Each value is read once however many runs inherit it and however their other properties differ:
// the colour and the theme font reference are stripped once, and each font compared with the
// rule's once (more fonts than a short list of answers keeps). A hundred times the values cost
// about what they cost once, where reading them at each run took seconds.
TEST(LongStyleValues, RunsOfTheirOwnFormatsReadAnInheritedValueOnce) {
  const auto timed_check = [](std::size_t chars) {
    const BuiltContext built = build_context(
        own_runs_under_long_values(chars, kOwnRuns),
        "scopes:\n  body:\n    match: {}\n    font: {eastasia: 宋体, require_black: true}\n");
    if (!built.context) return std::chrono::microseconds::max();
    return best_time(2, [&] {
      const velqor::FindingsResult findings = velqor::check_fonts(*built.context);
      // Per paragraph, once each: the colour and the font.
      EXPECT_TRUE(findings && findings->size() == 2u * kOwnRuns / 50);
    });
  };
  const auto once = timed_check(2'000);
  const auto hundred_times = timed_check(200'000);
  // Goal: the same time, with 100 ms for the clock and the machine.
  const auto goal = grown_goal(once, 1);
  report_time("10,000 runs of their own sizes under values of 200,000 characters",
              std::chrono::ceil<std::chrono::milliseconds>(hundred_times), goal);
  EXPECT_LT(hundred_times, goal_limit(goal));
}

}  // namespace
