// The embedded baseline rule set against documents that break its page and paragraph rules.
#include <string>
#include <vector>

#include "para_fixture.h"

namespace velqor::checks_para_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the embedded baseline rules on doc and returns, in order, the rule ids that start with
// prefix. Each such finding must be Major. A failed run is reported and yields an empty list.
std::vector<std::string> major_ids(const DocxBuilder& doc, std::string_view prefix) {
  auto run = testdocx::run_check_baseline(doc);
  EXPECT_TRUE(run.ok()) << (run.ok() ? "" : run.error());
  std::vector<std::string> ids;
  if (!run.ok()) return ids;
  for (const Finding& finding : run->summary.findings) {
    if (!finding.rule_id.starts_with(prefix)) continue;
    EXPECT_EQ(finding.severity, Severity::Major) << finding.rule_id;
    ids.push_back(finding.rule_id);
  }
  return ids;
}

constexpr const char* kBody = "<w:p><w:r><w:t>正文</w:t></w:r></w:p>";
// 1417 twips are about 2.50 cm; the clean case shows the baseline accepts these margins and the
// 851 and 992 distances.
constexpr const char* kGoodMargins =
    R"(<w:pgMar w:top="1417" w:right="1417" w:bottom="1417" w:left="1417" w:header="851" w:footer="992" w:gutter="0"/>)";

TEST(Baseline, CleanA4PageAndSingleSpacing) {
  DocxBuilder doc;
  doc.body(std::string(kBody) + R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/>)" + kGoodMargins +
           "</w:sectPr>");
  EXPECT_THAT(major_ids(doc, "page."), IsEmpty());
  EXPECT_THAT(major_ids(doc, "paragraph."), IsEmpty());
}

TEST(Baseline, LetterPageWrongMarginsAndOneAndAHalfLines) {
  DocxBuilder doc;
  doc.body(R"(<w:p><w:pPr><w:spacing w:line="360" w:lineRule="auto"/></w:pPr>)"
           R"(<w:r><w:t>正文</w:t></w:r></w:p>)"
           R"(<w:sectPr><w:pgSz w:w="12240" w:h="15840"/>)"
           R"(<w:pgMar w:top="1800" w:right="1417" w:bottom="1417" w:left="1800"/></w:sectPr>)");
  // Letter fails the size. Top and left at 1800 fail, while right and bottom at 1417 pass. The
  // absent header, footer and gutter attributes add nothing. A line of 360 auto is 1.5 lines.
  EXPECT_THAT(major_ids(doc, "page."),
              ElementsAre("page.size", "page.margin.top", "page.margin.left"));
  EXPECT_THAT(major_ids(doc, "paragraph."), ElementsAre("paragraph.line_spacing.body"));
}

TEST(Baseline, LandscapePage) {
  DocxBuilder doc;
  doc.body(std::string(kBody) +
           R"(<w:sectPr><w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>)" + kGoodMargins +
           "</w:sectPr>");
  // Landscape A4 still matches the size rule, so orientation is the only page finding.
  EXPECT_THAT(major_ids(doc, "page."), ElementsAre("page.orientation"));
}

}  // namespace
}  // namespace velqor::checks_para_test
