// The font group under the embedded baseline rule set: the sample bid and a fixture with planted
// font faults give the expected rule groups and severities.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "check_run.h"

namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using velqor::Finding;
using velqor::Severity;
using namespace velqor::testdocx;

// rule id → (severity name, count) over the font findings of a run.
std::map<std::string, std::pair<std::string, std::size_t>> font_groups(
    const std::vector<Finding>& findings) {
  // The map keeps its keys sorted, so the ElementsAre lists below must name the rule ids in byte
  // order of the id strings and not in check order.
  std::map<std::string, std::pair<std::string, std::size_t>> groups;
  // Only findings whose rule ids findings_of selects for "font" are grouped, so findings from
  // other rule groups in the same run do not appear in the result.
  for (const Finding& f : findings_of(findings, "font")) {
    // operator[] creates an entry with an empty severity and a zero count the first time a rule id
    // is seen.
    auto& entry = groups[f.rule_id];
    const std::string severity(velqor::severity_name(f.severity));
    // Every finding of one rule must carry the same severity. An empty stored name marks the first
    // finding of that rule. On failure the message names the rule id.
    EXPECT_TRUE(entry.first.empty() || entry.first == severity) << f.rule_id;
    entry.first = severity;
    ++entry.second;
  }
  return groups;
}

// Uses the sample bid from the source tree when it exists and skips otherwise, so checkouts
// without the sample still pass.
TEST(FontBaseline, SampleBid) {
  const std::filesystem::path sample =
      std::filesystem::path(VELQOR_SOURCE_DIR) / "samples" / "样例技术标.docx";
  if (!std::filesystem::exists(sample)) GTEST_SKIP() << "no sample bid at " << sample;
  // The rule set is the embedded baseline, not a YAML text. A load failure stops the test and
  // prints the formatted rule-file error.
  auto rules = velqor::load_baseline_rule_set();
  ASSERT_TRUE(rules.ok()) << velqor::fmt_rule_file_error(rules.error());
  RecordingProgress sink;
  // The RecordingProgress sink receives the pipeline's progress events. The test reads only the
  // summary's findings.
  auto summary = velqor::run_check_pipeline(sample, *rules, std::nullopt, 15, std::nullopt, sink);
  ASSERT_TRUE(summary.ok()) << velqor::fmt_run_error(summary.error());
  // The bold header row of the table and one run in 黑体 in the body text (after the four
  // paragraphs of the table of contents).
  EXPECT_THAT(font_groups(summary->findings),
              ElementsAre(Pair("font.bold.table", Pair("major", 3u)),
                          Pair("font.eastasia.body", Pair("major", 1u))));
  // A second pass over the same findings pins down where the one east-asian font fault sits and
  // which font it names.
  const auto east_asia = findings_of(summary->findings, "font.eastasia");
  ASSERT_EQ(east_asia.size(), 1u);
  EXPECT_EQ(east_asia[0].actual, "黑体");
  // Paragraph 30 and run 1 are the sample's positions for the run in 黑体, which follows the four
  // table-of-contents paragraphs.
  EXPECT_EQ(east_asia[0].location.paragraph_index, 30u);
  EXPECT_EQ(east_asia[0].location.run_index, 1u);
}

// Each paragraph below plants at most a few font faults over the defaults, which name Times New
// Roman, 宋体 and size 21 half-points (10.5pt). The expected list then names one rule per fault.
TEST(FontBaseline, PlantedFaults) {
  const std::string styles =
      wrap_w("w:styles",
             R"(<w:docDefaults><w:rPrDefault><w:rPr>)"
             R"(<w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman" w:eastAsia="宋体"/>)"
             R"(<w:sz w:val="21"/></w:rPr></w:rPrDefault></w:docDefaults>)"
             R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/>)"
             R"(<w:pPr><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/></w:rPr></w:style>)");
  // Builds a one-run paragraph. pPr comes before the run and rPr before the text, following
  // WordprocessingML element order. Empty rpr or ppr leaves out that element.
  const auto p = [](std::string_view rpr, std::string_view text, std::string_view ppr = "") {
    std::string xml = "<w:p>";
    if (!ppr.empty()) xml.append("<w:pPr>").append(ppr).append("</w:pPr>");
    xml.append("<w:r>");
    if (!rpr.empty()) xml.append("<w:rPr>").append(rpr).append("</w:rPr>");
    xml.append("<w:t>").append(text).append("</w:t></w:r></w:p>");
    return xml;
  };
  std::string body;
  // The run has no direct bold. Its bold comes from Heading1's rPr, and it is reported as
  // font.bold.heading1 under the baseline's heading scope.
  body += p("", "第一章 总则", R"(<w:pStyle w:val="Heading1"/>)");  // bold from its style
  body += p("", "正文段落，格式正确。");
  body += p(R"(<w:color w:val="C00000"/>)", "彩色文字");
  body += p("<w:vanish/>", "隐藏的公司名称");
  body += p(R"(<w:highlight w:val="yellow"/>)", "高亮文字");
  // w:spacing is in twentieths of a point and w:w is a percentage, so this one run gives both
  // font.char_spacing.body and font.char_scale.body, each minor.
  body += p(R"(<w:spacing w:val="10"/><w:w w:val="80"/>)", "紧缩又缩放");
  // sz 24 half-points is 12pt against the default 21 (10.5pt), giving font.size.body. The single
  // underline adds font.underline.body.
  body += p(R"(<w:sz w:val="24"/><w:u w:val="single"/>)", "小四下划线");
  // Inside a table cell the same kinds of fault land under the table scope, as font.eastasia.table
  // and font.color.table, not under body.
  body += "<w:tbl><w:tr><w:tc>" +
          p(R"(<w:rFonts w:eastAsia="黑体"/><w:color w:val="0000FF"/>)", "表格文字") +
          "</w:tc></w:tr></w:tbl>";
  // An emphasis mark counts as a decoration, giving font.decorations.body.
  body += p("<w:em w:val=\"dot\"/>", "着重号");
  DocxBuilder doc;
  doc.styles(styles).body(body);
  // The header's bold run is outside every scope, so no finding comes from it.
  doc.header(wrap_w("w:hdr", p("<w:b/>", "页眉不在任何作用域")));
  auto run = run_check_baseline(doc);
  ASSERT_TRUE(run.ok()) << run.error();
  // The order is the map's key order. font.hidden has no scope suffix and is the only blocking
  // entry.
  EXPECT_THAT(
      font_groups(run->summary.findings),
      ElementsAre(
          Pair("font.bold.heading1", Pair("major", 1u)),
          Pair("font.char_scale.body", Pair("minor", 1u)),
          Pair("font.char_spacing.body", Pair("minor", 1u)),
          Pair("font.color.body", Pair("major", 1u)), Pair("font.color.table", Pair("major", 1u)),
          Pair("font.decorations.body", Pair("major", 1u)),
          Pair("font.eastasia.table", Pair("major", 1u)), Pair("font.hidden", Pair("blocking", 1u)),
          Pair("font.highlight.body", Pair("major", 1u)), Pair("font.size.body", Pair("major", 1u)),
          Pair("font.underline.body", Pair("major", 1u))));
  // The run summary groups them by rule; the hidden text, the gravest, sorts first.
  const velqor::SortedFindings sorted = run->summary.summary.sorted(run->summary.findings);
  // Takes the first font finding in summary order. Findings of other groups may come before it.
  const auto first_font = std::find_if(sorted.begin(), sorted.end(), [](const Finding& f) {
    return f.rule_id.starts_with("font.");
  });
  ASSERT_NE(first_font, sorted.end());
  EXPECT_EQ(first_font->rule_id, "font.hidden");
  EXPECT_EQ(first_font->severity, Severity::Blocking);
}

}  // namespace
