// The page-setup group through whole check runs: sections built from w:sectPr snippets, each
// rule field mutated over a clean A4 portrait page.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "build_speed.h"
#include "checks/common/labels.h"
#include "checks/common/sections.h"
#include "checks/page.h"
#include "context_fixture.h"
#include "para_fixture.h"

namespace velqor::checks_para_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Twips convert at 1440 per inch, so this clean page of 11906 × 16838 twips prints as "21.00 厘米 ×
// 29.70 厘米" in the size texts.
constexpr const char* kA4 = R"(<w:pgSz w:w="11906" w:h="16838"/>)";
// 1440 twips equal 72 pt and 2.54 cm, so these margins meet a 72pt margin rule exactly. Header 851
// and footer 992 meet distance rules written in dxa.
constexpr const char* kMargins =
    R"(<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="851" w:footer="992" w:gutter="0"/>)";

// Wraps the snippet in w:sectPr without checking it. The same wrapper builds the body's final
// section and the sections inside w:pPr.
std::string sect(std::string_view content) {
  return "<w:sectPr>" + std::string(content) + "</w:sectPr>";
}

// A body of one paragraph closed by the given final section properties.
std::string one_section(std::string_view content) {
  // The section follows the paragraph, so it is the body's final and only section. Every finding
  // built on it names "第 1 节" with no total.
  return "<w:p><w:r><w:t>正文</w:t></w:r></w:p>" + sect(content);
}

// Runs a whole check with only a page rule and returns the page group's findings as "id | message
// | expected | actual" lines. For example, "{size: A4}" becomes the YAML text "page: {size:
// A4}\n".
std::vector<std::string> check(std::string_view page_rule, const std::string& body,
                               std::string_view settings = "") {
  DocxBuilder doc;
  doc.body(body);
  // doc.settings is called only for a non-empty snippet, which becomes the children of w:settings.
  // The gutter-position cases pass w:gutterAtTop this way.
  if (!settings.empty()) doc.settings(testdocx::wrap_w("w:settings", settings));
  return flat_all(run_group(doc, "page: " + std::string(page_rule) + "\n", "page"));
}

// settings is the last field and has a default, so most cases leave it out.
struct Case {
  const char* name;
  const char* rule;
  std::string body;
  std::vector<std::string> expected;
  std::string settings = "";
};

// Each case builds its own document, and SCOPED_TRACE tags failures with the case name. The whole
// ordered list is compared, so both the count and the order of findings matter.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(c.rule, c.body, c.settings), c.expected);
  }
}

// Builds the expected size finding for section 1. names is the allowed list as the texts join it,
// e.g. "A3 或 B5", and actual is the measured page in centimetres.
std::string size_finding(std::string_view names, std::string_view actual) {
  return "page.size | 第 1 节的纸张尺寸不是 " + std::string(names) + "，请在页面设置中改正。 | " +
         std::string(names) + " | " + std::string(actual);
}

TEST(PageGroup, PaperSize) {
  // Names match in any case, and a landscape 16838 × 11906 page is still A4. A side 40 twips off
  // passes and 41 fails; 11947 twips print as 21.07 cm. A5 never matches an A4 page. A zero,
  // missing, unreadable or infinite dimension skips the check. allowed_sizes without size checks
  // nothing. Fractions truncate, "1.6838e4" reads as 16838, and 1e300 is kept and printed in full.
  run_cases({
      {"lower-case name", "{size: a4}", one_section(kA4), {}},
      {"landscape A4 is A4",
       "{size: A4}",
       one_section(R"(<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>)"),
       {}},
      {"40 twips off still matches",
       "{size: A4}",
       one_section(R"(<w:pgSz w:w="11946" w:h="16838"/>)"),
       {}},
      {"41 twips off",
       "{size: A4}",
       one_section(R"(<w:pgSz w:w="11947" w:h="16838"/>)"),
       {size_finding("A4", "21.07 厘米 × 29.70 厘米")}},
      {"unknown paper never matches",
       "{size: A5}",
       one_section(kA4),
       {size_finding("A5", "21.00 厘米 × 29.70 厘米")}},
      {"zero width", "{size: A5}", one_section(R"(<w:pgSz w:w="0" w:h="16838"/>)"), {}},
      {"no pgSz", "{size: A3}", one_section(""), {}},
      {"allowed sizes joined",
       "{size: A3, allowed_sizes: [B5]}",
       one_section(kA4),
       {size_finding("A3 或 B5", "21.00 厘米 × 29.70 厘米")}},
      {"allowed size matches",
       "{size: A4, allowed_sizes: [letter]}",
       one_section(R"(<w:pgSz w:w="12240" w:h="15840"/>)"),
       {}},
      {"Letter against A4",
       "{size: A4}",
       one_section(R"(<w:pgSz w:w="12240" w:h="15840"/>)"),
       {size_finding("A4", "21.59 厘米 × 27.94 厘米")}},
      {"allowed sizes alone test nothing", "{allowed_sizes: [A3]}", one_section(kA4), {}},
      {"fractions truncated, exponents read",
       "{size: A4}",
       one_section(R"(<w:pgSz w:w="11906.9" w:h="1.6838e4"/>)"),
       {}},
      {"huge value kept as a number",
       "{size: A4}",
       one_section(R"(<w:pgSz w:w="1e300" w:h="16838"/>)"),
       {size_finding(
           "A4",
           "17638888888888890047360913117842682949067752808246436503052944380113566472546483"
           "69379200054731552763498122474652113151972156454373025963400948569565360148723422"
           "63303135929279278536993326847841143141761283925341072283885240408690623049580824"
           "4037405499837530195449827255958214356373345042481241128960.00 厘米 × 29.70 厘米")}},
      {"unreadable and infinite values skip",
       "{size: A4}",
       one_section(R"(<w:pgSz w:w="inf" w:h="x"/>)"),
       {}},
  });
}

TEST(PageGroup, Orientation) {
  // Orientation comes from w:orient, not from the dimensions. A 16838 × 11906 page without
  // w:orient is reported as portrait (纵向), and an empty w:orient or no w:pgSz also counts as
  // portrait.
  run_cases({
      {"default portrait against landscape",
       "{orientation: landscape}",
       one_section(R"(<w:pgSz w:w="16838" w:h="11906"/>)"),
       {"page.orientation | 第 1 节的纸张方向应为横向。 | 横向 | 纵向"}},
      {"landscape against portrait",
       "{orientation: portrait}",
       one_section(R"(<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>)"),
       {"page.orientation | 第 1 节的纸张方向应为纵向。 | 纵向 | 横向"}},
      {"empty orient is portrait",
       "{orientation: portrait}",
       one_section(R"(<w:pgSz w:orient=""/>)"),
       {}},
      {"no pgSz is portrait", "{orientation: portrait}", one_section(""), {}},
  });
}

TEST(PageGroup, MarginsWithTolerance) {
  // 72 pt is 1440 twips, so kMargins passes. The cases show a default margin tolerance that admits
  // 28 twips and rejects 29.
  const char* rule = "{margin: {top: 72pt, bottom: 72pt, left: 72pt, right: 72pt}}";
  // Top 1469 and bottom 1411 are 29 away and print as 2.59 and 2.49 cm, and right 1800 prints as
  // 3.17 cm; left is equal and absent from the list. A side without its attribute is skipped. With
  // a 100dxa tolerance, 1540 lies exactly 100 away and passes, so the bound is inclusive.
  run_cases({
      {"all equal", rule, one_section(kMargins), {}},
      {"28 away passes",
       rule,
       one_section(R"(<w:pgMar w:top="1468" w:bottom="1412" w:left="1440" w:right="1440"/>)"),
       {}},
      {"29 away fails",
       rule,
       one_section(R"(<w:pgMar w:top="1469" w:bottom="1411" w:left="1440" w:right="1800"/>)"),
       {"page.margin.top | 第 1 节的上页边距不符，请在页面设置中改为2.54 厘米。 | 2.54 厘米 | 2.59 "
        "厘米",
        "page.margin.bottom | 第 1 节的下页边距不符，请在页面设置中改为2.54 厘米。 | 2.54 厘米 | "
        "2.49 厘米",
        "page.margin.right | 第 1 节的右页边距不符，请在页面设置中改为2.54 厘米。 | 2.54 厘米 | "
        "3.17 厘米"}},
      {"missing attribute skipped",
       "{margin: {left: 2cm}}",
       one_section(R"(<w:pgMar w:top="1440"/>)"),
       {}},
      {"own tolerance",
       "{margin: {left: 72pt, tolerance: 100dxa}}",
       one_section(R"(<w:pgMar w:left="1540"/>)"),
       {}},
  });
}

TEST(PageGroup, HeaderFooterDistancesAndFixedGutter) {
  // 1.5 cm is about 850 twips. Header 500 prints as 0.88 cm and fails, while footer 878, about 28
  // away, passes; gutter 300 prints as 0.53 cm against 0. A fixed gutter rule ignores a section
  // without w:gutter. With distance_tolerance 10dxa, footer 1003 is 11 away from 992 and fails
  // (1.77 against 1.75 cm).
  run_cases({
      {"distances match",
       "{header_distance: 851dxa, footer_distance: 992dxa}",
       one_section(kMargins),
       {}},
      {"distances off",
       "{header_distance: 1.5cm, footer_distance: 1.5cm, gutter: 0cm}",
       one_section(R"(<w:pgMar w:header="500" w:footer="878" w:gutter="300"/>)"),
       {"page.header_distance | 第 1 节的页眉距边界不符，请改为1.50 厘米。 | 1.50 厘米 | 0.88 厘米",
        "page.gutter | 第 1 节的装订线不符，请改为0.00 厘米。 | 0.00 厘米 | 0.53 厘米"}},
      {"gutter absent gives nothing here",
       "{gutter: 1cm}",
       one_section(R"(<w:pgMar w:top="1440"/>)"),
       {}},
      {"distance tolerance",
       "{footer_distance: 992dxa, distance_tolerance: 10dxa}",
       one_section(R"(<w:pgMar w:footer="1003"/>)"),
       {"page.footer_distance | 第 1 节的页脚距边界不符，请改为1.75 厘米。 | 1.75 厘米 | 1.77 "
        "厘米"}},
  });
}

TEST(PageGroup, GutterRange) {
  // 567 and 1134 twips are 1.00 and 2.00 cm. Unlike the fixed rule, a range reads a missing gutter
  // as 0.00 cm and reports it. The default tolerance lets 1162 pass, 28 past max, while 1163 fails
  // and prints 2.05 cm. With 0dxa, 568 fails yet still prints 1.00 cm. A fixed gutter and a range
  // report separately under one id.
  run_cases({
      {"min only, gutter absent",
       "{gutter_range: {min: 567dxa}}",
       one_section(kA4),
       {"page.gutter | 第 1 节的装订线应为 ≥ 1.00 厘米，请在「布局 → 页边距 → 装订线」中修改。 | "
        "≥ 1.00 厘米 | 0.00 厘米"}},
      {"inside the range",
       "{gutter_range: {min: 567dxa, max: 1134dxa}}",
       one_section(R"(<w:pgMar w:gutter="600"/>)"),
       {}},
      {"tolerance widens the range",
       "{gutter_range: {min: 567dxa, max: 1134dxa}}",
       one_section(R"(<w:pgMar w:gutter="1162"/>)"),
       {}},
      {"above the range",
       "{gutter_range: {min: 567dxa, max: 1134dxa}}",
       one_section(R"(<w:pgMar w:gutter="1163"/>)"),
       {"page.gutter | 第 1 节的装订线应为 1.00 厘米–2.00 厘米，请在「布局 → 页边距 → "
        "装订线」中修改。 | "
        "1.00 厘米–2.00 厘米 | 2.05 厘米"}},
      {"max only",
       "{gutter_range: {max: 567dxa, tolerance: 0dxa}}",
       one_section(R"(<w:pgMar w:gutter="568"/>)"),
       {"page.gutter | 第 1 节的装订线应为 ≤ 1.00 厘米，请在「布局 → 页边距 → 装订线」中修改。 | "
        "≤ 1.00 厘米 | 1.00 厘米"}},
      {"fixed gutter and range both report",
       "{gutter: 0cm, gutter_range: {min: 1cm}}",
       one_section(R"(<w:pgMar w:gutter="100"/>)"),
       {"page.gutter | 第 1 节的装订线不符，请改为0.00 厘米。 | 0.00 厘米 | 0.18 厘米",
        "page.gutter | 第 1 节的装订线应为 ≥ 1.00 厘米，请在「布局 → 页边距 → 装订线」中修改。 | "
        "≥ 1.00 厘米 | 0.18 厘米"}},
  });
}

TEST(PageGroup, GutterPosition) {
  // Every case uses one of these two sections. The position comes from w:rtlGutter in the section
  // and from w:gutterAtTop in the settings snippet, passed as the fifth field.
  const std::string gutter = one_section(R"(<w:pgMar w:gutter="567"/>)");
  const std::string rtl = one_section(R"(<w:pgMar w:gutter="567"/><w:rtlGutter/>)");
  // Expected prefix for a "left" rule; each case appends the position it found.
  const std::string wrong_left =
      "page.gutter_position | 第 1 节的装订线位置应为靠左，请在「布局 → 页边距 → "
      "装订线位置」中修改。 | "
      "靠左 | ";
  // w:gutterAtTop outranks w:rtlGutter, and "any" checks nothing. A section without a gutter gets
  // no position check. w:val="false" turns the settings switch off, so the gutter stays on the
  // left.
  run_cases({
      {"left by default", "{gutter_range: {position: left}}", gutter, {}},
      {"top against left",
       "{gutter_range: {position: left}}",
       gutter,
       {wrong_left + "靠上"},
       "<w:gutterAtTop/>"},
      {"right against left", "{gutter_range: {position: left}}", rtl, {wrong_left + "靠右"}},
      {"top wins over right", "{gutter_range: {position: top}}", rtl, {}, "<w:gutterAtTop/>"},
      {"left against top",
       "{gutter_range: {position: top}}",
       gutter,
       {"page.gutter_position | 第 1 节的装订线位置应为靠上，请在「布局 → 页边距 → "
        "装订线位置」中修改。 | "
        "靠上 | 靠左"}},
      {"any is not tested", "{gutter_range: {position: any}}", rtl, {}},
      {"no gutter, no position", "{gutter_range: {position: top}}", one_section(kA4), {}},
      {"gutterAtTop off",
       "{gutter_range: {position: left}}",
       gutter,
       {},
       R"(<w:gutterAtTop w:val="false"/>)"},
  });
}

TEST(PageGroup, MirrorMarginsNeedAPerson) {
  const std::string rtl = one_section(R"(<w:pgMar w:gutter="567"/><w:rtlGutter/>)");
  // Each of these four spellings turns mirror margins on. Once they are on, neither w:gutterAtTop
  // nor w:rtlGutter decides the position. The one finding is an uncertain Review that asks a
  // person to confirm the gutter on the inside.
  for (const char* mirror :
       {"<w:mirrorMargins/>", R"(<w:mirrorMargins w:val="1"/>)", R"(<w:mirrorMargins w:val="on"/>)",
        R"(<w:mirrorMargins w:val="true"/>)"}) {
    SCOPED_TRACE(mirror);
    DocxBuilder doc;
    doc.body(rtl);
    doc.settings(testdocx::wrap_w("w:settings", std::string(mirror) + "<w:gutterAtTop/>"));
    const std::vector<Finding> findings =
        run_group(doc, "page: {gutter_range: {position: left}}\n", "page");
    // ASSERT ends this iteration before findings[0] is read when the count is wrong.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(
        flat(findings[0]),
        "page.gutter_position | 设了对称页边距，装订线位于内侧，请人工确认是否符合要求。 | 靠左 | "
        "对称页边距（装订线在内侧）");
    EXPECT_EQ(findings[0].severity, Severity::Review);
    EXPECT_FALSE(findings[0].certain);
  }
}

// Many sections with a gutter, and a settings part of many children before its gutter switch:
// the settings are read once for all the sections. A thousand times the children take about the
// time of few, where a walk of the settings for every section takes a thousand times as long.
TEST(PageGroup, GutterPositionOfManySectionsUnderSettingsOfManyChildren) {
  constexpr int kSections = 6000;
  // Each of the 6000 paragraph sections carries a gutter, and the final kA4 section has none, so
  // exactly kSections findings are expected under a left rule with w:gutterAtTop set. The context
  // is built once and only check_page is timed, best of three. found keeps the last run's count. A
  // failed build returns the maximum duration and leaves found at zero.
  const auto timed_check = [&](int children, std::size_t& found) {
    std::string body;
    for (int k = 0; k < kSections; ++k) {
      body += "<w:p><w:pPr>" + sect(R"(<w:pgMar w:gutter="567"/>)") +
              "</w:pPr><w:r><w:t>节</w:t></w:r></w:p>";
    }
    std::string settings;
    // Filler children written before w:gutterAtTop, so any walk of the settings must pass all of
    // them to reach the switch.
    for (int k = 0; k < children; ++k) settings += "<w:zoom/>";
    DocxBuilder doc;
    doc.body(body + sect(kA4));
    doc.settings(testdocx::wrap_w("w:settings", settings + "<w:gutterAtTop/>"));
    const testdocx::BuiltContext built =
        testdocx::build_context(doc, "page: {gutter_range: {position: left}}\n");
    if (!built.context) return std::chrono::microseconds::max();
    return testdocx::best_time(3, [&] {
      const FindingsResult findings = check_page(*built.context);
      found = findings ? findings->size() : 0;
    });
  };
  std::size_t small_found = 0;
  std::size_t large_found = 0;
  const auto small = timed_check(100, small_found);
  // 100,000 children are a thousand times the small run's 100.
  const auto large = timed_check(100000, large_found);
  // Both sizes must report every gutter section, so a run that is fast because it stopped early
  // fails here.
  EXPECT_EQ(small_found, std::size_t{kSections});
  EXPECT_EQ(large_found, std::size_t{kSections});
  // Goal: a thousand times the children in at most three times the time, with 100 ms for the
  // clock and the machine.
  const auto goal = testdocx::grown_goal(small, 3);
  testdocx::report_time("6,000 sections with a gutter under settings of 100,000 children",
                        std::chrono::ceil<std::chrono::milliseconds>(large), goal);
  EXPECT_LT(large, testdocx::goal_limit(goal));
}

TEST(PageGroup, SectionsAndLocations) {
  // Three sections: two in paragraph properties, the body's own last.
  const std::string body = "<w:p><w:pPr>" + sect(kA4) + "</w:pPr><w:r><w:t>一</w:t></w:r></w:p>" +
                           "<w:p><w:pPr>" + sect(R"(<w:pgSz w:w="12240" w:h="15840"/>)") +
                           "</w:pPr><w:r><w:t>二</w:t></w:r></w:p>" + sect(kA4);
  // Of three sections, only the second, Letter, fails, giving exactly one finding. The label
  // carries the total when there is more than one section. The location has part "document", a
  // location prefixed with "页面设置 · ", the label as preview, paragraph index 0 and no run index.
  // The finding is Major and certain.
  DocxBuilder doc;
  doc.body(body);
  const std::vector<Finding> findings = run_group(doc, "page: {size: A4}\n", "page");
  ASSERT_EQ(findings.size(), 1u);
  const Finding& finding = findings[0];
  EXPECT_EQ(finding.message, "第 2 节（共 3 节）的纸张尺寸不是 A4，请在页面设置中改正。");
  EXPECT_EQ(finding.location.part, "document");
  EXPECT_EQ(finding.location.location, "页面设置 · 第 2 节（共 3 节）");
  EXPECT_EQ(finding.location.preview, "第 2 节（共 3 节）");
  EXPECT_EQ(finding.location.paragraph_index, 0u);
  EXPECT_EQ(finding.location.run_index, std::nullopt);
  EXPECT_EQ(finding.severity, Severity::Major);
  EXPECT_TRUE(finding.certain);

  // The document is built inside a lambda so it can be passed straight to run_group. With a single
  // section the label drops the "（共 N 节）" total.
  const std::vector<Finding> one = run_group(
      [] {
        DocxBuilder d;
        d.body(one_section(R"(<w:pgSz w:w="12240" w:h="15840"/>)"));
        return d;
      }(),
      "page: {size: A4}\n", "page");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].location.location, "页面设置 · 第 1 节");
}

// Former bugs.
TEST(PageGroup, FormerSettingsOfATrackedChangeAreNoSection) {
  // The final section keeps its pre-revision Letter settings in w:sectPrChange: they must
  // neither be checked nor counted.
  const std::string body =
      "<w:p><w:pPr>" + sect(R"(<w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="2000"/>)") +
      "</w:pPr><w:r><w:t>一</w:t></w:r></w:p>" +
      sect(std::string(R"(<w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440"/>)") +
           R"(<w:sectPrChange w:id="1" w:author="a"><w:sectPr><w:pgSz w:w="12240" w:h="15840"/>)"
           R"(<w:pgMar w:top="3000"/></w:sectPr></w:sectPrChange>)");
  // The count is two sections and does not include the w:sectPr inside w:sectPrChange. The first
  // section's top of 2000 twips prints as 3.53 cm and is the only finding. The Letter size and the
  // top of 3000 held in the change produce nothing.
  EXPECT_EQ(
      check("{size: A4, margin: {top: 72pt}}", body),
      std::vector<std::string>{
          "page.margin.top | 第 1 节（共 2 节）的上页边距不符，请在页面设置中改为2.54 厘米。 | "
          "2.54 厘米 | 3.53 厘米"});
}

TEST(PageGroup, NoSectionsNoFindings) {
  // A body without any w:sectPr has no section, so even rules that every page would fail report
  // nothing.
  EXPECT_THAT(check("{size: A5, orientation: landscape, gutter_range: {min: 1cm}}",
                    "<w:p><w:r><w:t>正文</w:t></w:r></w:p>"),
              IsEmpty());
}

TEST(PageGroup, SettingsReadOnlyForTheGutterPosition) {
  DocxBuilder doc;
  doc.body(one_section(R"(<w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:gutter="567"/>)"));
  doc.settings("<w:settings");  // not XML

  // Nothing needs the settings: the broken part is never read.
  BuiltContext quiet = build_context(doc, "page: {size: A4, gutter_range: {position: any}}\n");
  ASSERT_TRUE(quiet.context);
  FindingsResult found = check_page(*quiet.context);
  ASSERT_TRUE(found.ok());
  // Without a minimum or maximum, the range makes no gutter finding here, so only the Letter size
  // remains.
  EXPECT_THAT(testdocx::rule_ids(*found), ElementsAre("page.size"));

  // The position step reads it: the group fails with the part's message, its findings dropped.
  BuiltContext failing = build_context(doc, "page: {size: A4, gutter_range: {position: left}}\n");
  ASSERT_TRUE(failing.context);
  FindingsResult failed = check_page(*failing.context);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind, RunError::Kind::Message);
  EXPECT_THAT(failed.error().text, HasSubstr("word/settings.xml"));
}

// The rule text has no page key. check_page still succeeds and returns no findings, although the
// page is Letter.
TEST(PageGroup, NoPageSectionReadsNothing) {
  DocxBuilder doc;
  doc.body(one_section(R"(<w:pgSz w:w="12240" w:h="15840"/>)"));
  BuiltContext direct = build_context(doc, "meta: {project: x}\n");
  ASSERT_TRUE(direct.context);
  FindingsResult found = check_page(*direct.context);
  ASSERT_TRUE(found.ok());
  EXPECT_THAT(*found, IsEmpty());
}

// With a total of one, the label shows only the index; otherwise it adds "（共 total 节）".
TEST(PageHelpers, SectionLabels) {
  EXPECT_EQ(section_label(1, 1), "第 1 节");
  EXPECT_EQ(section_label(2, 3), "第 2 节（共 3 节）");
}

// "-0.5" truncates to the integer 0, which has no sign: the texts say "0.00 厘米".
TEST(PageGroup, NegativeFractionTruncatesToUnsignedZero) {
  // The w namespace is declared on a bare w:r so read_twips_attribute can be called on w:x
  // directly. "-0.5" and "-0" must both come back as 0.0 with a positive sign.
  auto tree = parse_xml_owned(std::string("<w:r xmlns:w=\"") + testdocx::kW +
                              "\"><w:x w:a=\"-0.5\" w:b=\"-0\"/></w:r>");
  ASSERT_TRUE(tree.ok());
  const XmlNode x = tree->root_element().first_element_child();
  for (const char* name : {"a", "b"}) {
    SCOPED_TRACE(name);
    const std::optional<double> value = read_twips_attribute(x, name);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, 0.0);
    EXPECT_FALSE(std::signbit(*value));
  }

  // The same values through a whole run. Top -0.5 fails the 72 pt margin as 0.00 cm, and gutter
  // -0.9 fails the 1 cm minimum as 0.00 cm, with no minus sign in either text.
  DocxBuilder doc;
  doc.body(R"(<w:p><w:r><w:t>正文</w:t></w:r></w:p><w:sectPr>)"
           R"(<w:pgMar w:top="-0.5" w:gutter="-0.9"/></w:sectPr>)");
  EXPECT_EQ(
      flat_all(run_group(doc, "page: {margin: {top: 72pt}, gutter_range: {min: 1cm}}\n", "page")),
      (std::vector<std::string>{
          "page.margin.top | 第 1 节的上页边距不符，请在页面设置中改为2.54 厘米。 | "
          "2.54 厘米 | 0.00 厘米",
          "page.gutter | 第 1 节的装订线应为 ≥ 1.00 厘米，请在「布局 → 页边距 → 装订线」中修改。 | "
          "≥ 1.00 厘米 | 0.00 厘米"}));
}

}  // namespace
}  // namespace velqor::checks_para_test
