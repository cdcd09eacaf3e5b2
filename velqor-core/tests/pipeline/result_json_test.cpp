/*
 * Tests that check_result_json turns a RunSummary into ordered JSON: counts per severity, rule
 * groups with advice and example findings, output file names, write counters and the truncated
 * count, with keys in a fixed order. A WriteWatch overload builds the same JSON while reporting
 * progress, and it returns nothing when asked to stop. example_json and compact_json are tested on
 * their own for index bounds and escaping.
 */
#include "pipeline/result_json.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "findings/summary.h"

namespace velqor {
namespace {

// The expected, actual, message and preview texts are always the same, so only rule, severity,
// story, paragraph and location text vary; an empty `where` makes the JSON generate a location
// instead.
Finding make_finding(std::string rule_id, Severity severity, std::string part,
                     std::uint32_t paragraph, std::string where) {
  Finding finding;
  finding.rule_id = std::move(rule_id);
  finding.severity = severity;
  finding.location.part = std::move(part);
  finding.location.paragraph_index = paragraph;
  finding.location.location = std::move(where);
  finding.location.preview = "预览";
  finding.expected = "宋体";
  finding.actual = "楷体";
  finding.message = "字体不符";
  return finding;
}

TEST(CheckResultJson, CountsGroupsExamplesAndNamesInTheirOrder) {
  std::vector<Finding> findings;
  for (std::uint32_t i = 0; i < 4; ++i) {
    findings.push_back(make_finding("font.eastasia.body", Severity::Major, "document", i, ""));
  }
  findings.push_back(make_finding("identity.blacklist", Severity::Blocking, "header1", 0, "页眉"));
  findings.push_back(make_finding("layout.review", Severity::Review, "document", 9, "第 10 段"));

  RunSummary run;
  run.findings = findings;
  // The test expects this limit of 2 to leave two examples in the font group and to appear as
  // truncated: 2.
  run.summary = summarize_findings(findings, 2);
  run.comments_written = 3;
  run.issues_anchored = 4;
  run.redirected = 1;

  const nlohmann::ordered_json json =
      check_result_json(run, {"甲-带批注.docx", "甲-问题清单.xlsx"});
  // Severities appear in the order blocking, major, minor, review, and a severity without findings
  // still gets a zero.
  EXPECT_EQ(json["counts"].dump(), R"({"blocking":1,"major":4,"minor":0,"review":1})");
  std::vector<std::string> keys;
  // items() on ordered_json yields keys in insertion order, so this pins the order in which
  // check_result_json emits them.
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"counts", "groups", "docx_name", "xlsx_name",
                                            "comments_written", "issues_anchored", "redirected",
                                            "truncated"}));
  EXPECT_EQ(json["docx_name"], "甲-带批注.docx");
  EXPECT_EQ(json["xlsx_name"], "甲-问题清单.xlsx");
  EXPECT_EQ(json["comments_written"], 3);
  EXPECT_EQ(json["issues_anchored"], 4);
  EXPECT_EQ(json["redirected"], 1);
  EXPECT_EQ(json["truncated"], 2);

  ASSERT_EQ(json["groups"].size(), 3u);
  const auto& font = json["groups"][0];
  EXPECT_EQ(font["rule_id"], "font.eastasia.body");
  EXPECT_EQ(font["total"], 4);
  // The advice is exactly anchor_limit_note of the matching summary group. It is non-empty for
  // this four-finding group and empty for the one-finding header group checked below.
  EXPECT_EQ(font["advice"], anchor_limit_note(run.summary.groups[0]));
  EXPECT_FALSE(font["advice"].get<std::string>().empty());
  ASSERT_EQ(font["examples"].size(), 2u);
  // A finding without location text shows its story's name and the paragraph counted from 1.
  EXPECT_EQ(font["examples"][0].dump(),
            R"({"severity":"major","expected":"宋体","actual":"楷体","message":"字体不符",)"
            R"("where":"正文 第 1 段","preview":"预览","part":"document","para_index":0})");
  // An explicit location text such as 页眉 is copied into `where` unchanged.
  EXPECT_EQ(json["groups"][1]["advice"], "");
  EXPECT_EQ(json["groups"][1]["examples"][0]["where"], "页眉");
}

TEST(CheckResultJson, NamesFromTheSummaryPathsAndAnEmptyRun) {
  RunSummary run;
  // Without an OutputNames argument, the names are the file names of these paths. A reset path
  // gives an empty name.
  run.docx_path = std::filesystem::path("/tmp/out/乙-带批注.docx");
  run.xlsx_path = std::filesystem::path("/tmp/out/乙-问题清单.xlsx");
  EXPECT_EQ(check_result_json(run).dump(),
            R"({"counts":{"blocking":0,"major":0,"minor":0,"review":0},"groups":[],)"
            R"("docx_name":"乙-带批注.docx","xlsx_name":"乙-问题清单.xlsx",)"
            R"("comments_written":0,"issues_anchored":0,"redirected":0,"truncated":0})");
  run.docx_path.reset();
  run.xlsx_path.reset();
  EXPECT_EQ(check_result_json(run)["docx_name"], "");
}

TEST(CheckResultJson, AWatchedBuildTellsItsStepsAndStopsWhenAsked) {
  std::vector<Finding> findings;
  for (std::uint32_t i = 0; i < 30000; ++i) {
    findings.push_back(make_finding("font.eastasia.body", Severity::Major, "document", i, ""));
  }
  RunSummary run;
  run.findings = findings;
  run.summary = summarize_findings(findings, 0);
  const OutputNames names{"甲-带批注.docx", "甲-问题清单.xlsx"};

  // Never stopped: the same result as unwatched, told in rising steps.
  std::vector<std::size_t> steps;
  // The stop check always answers no. Progress is split into 10 steps: every report carries total
  // 10, and each step is one more than the previous one.
  WriteWatch told([] { return false; },
                  [&steps](std::size_t done, std::size_t total) {
                    EXPECT_EQ(total, 10u);
                    steps.push_back(done);
                  },
                  10);
  const auto whole = check_result_json(run, names, told);
  ASSERT_TRUE(whole.has_value());
  // Watching must not change the result: it equals the unwatched JSON.
  EXPECT_EQ(*whole, check_result_json(run, names));
  EXPECT_EQ((*whole)["groups"][0]["examples"].size(), 30000u);
  ASSERT_FALSE(steps.empty());
  EXPECT_GE(steps.size(), 9u);
  for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_EQ(steps[i], steps[i - 1] + 1);

  // Asked to stop half way through the examples: no result.
  int questions = 0;
  // The check answers yes on its 513th call. Exactly 513 calls means the build asks no more after
  // the stop. Progress here has no callback and 0 steps.
  WriteWatch halted([&questions] { return ++questions > 512; }, nullptr, 0);
  EXPECT_FALSE(check_result_json(run, names, halted).has_value());
  EXPECT_EQ(questions, 513);
}

TEST(ExampleJson, SkipsIndexesOutsideTheSortedList) {
  std::vector<Finding> sorted = {make_finding("page.size", Severity::Minor, "document", 0, "节 1")};
  const std::vector<std::size_t> indexes = {0, 5};
  const std::vector<std::size_t> order = {0};
  // SortedFindings reads the findings through `order`. Index 5 lies past the single entry and is
  // skipped, not reported as an error.
  const auto examples = example_json(indexes, SortedFindings(sorted, order));
  ASSERT_EQ(examples.size(), 1u);
  EXPECT_EQ(examples[0]["severity"], "minor");
  EXPECT_EQ(examples[0]["where"], "节 1");
}

// Text that acts on a terminal or ends a line is written as escapes; Chinese and every other
// character stay as they are.
TEST(CompactJson, EscapesDelC1AndLineSeparatorsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"header1\u0085", R"("header1\u0085")"},
      {"a\x7F"
       "b",
       R"("a\u007fb")"},
      {"\u0080\u009F", R"("\u0080\u009f")"},
      {"\x1B[31m", R"("\u001b[31m")"},
      {"一\u2028二\u2029三", R"("一\u2028二\u2029三")"},
      // Neighbours that stay: tilde, no-break space, ¢, 一.
      {"~\u00A0\u00A2一", "\"~\u00A0\u00A2一\""},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(compact_json(nlohmann::ordered_json(text)), expected) << text;
  }
  // Escaping also reaches strings nested in objects and arrays, and key order survives the round
  // trip.
  EXPECT_EQ(
      compact_json(nlohmann::ordered_json::parse(R"({"part":"header1\u0085","n":[1,"\u007f"]})")),
      R"({"part":"header1\u0085","n":[1,"\u007f"]})");
}

}  // namespace
}  // namespace velqor
