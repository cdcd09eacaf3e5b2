/*
 * Checks how a run's findings are summarised for a report. summarize_findings sorts them with the
 * findings order and keeps `order`, which maps each sorted position to an index into the caller's
 * list. It groups findings by exact rule id, largest group first, and keeps at most `limit` sorted
 * indexes per group as examples, counting the rest as omitted. `anchored` merges all examples in
 * ascending order, and capped_groups points at the groups that omitted something. sorted() and
 * overview_context read the caller's vector through these indexes instead of copying it, so that
 * vector must outlive them.
 */
#include "findings/summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velqor {
namespace {

// The message joins the rule id and paragraph so that equal findings stay distinguishable.
// Defaults are Minor, paragraph 0 and part "document".
Finding make(std::string rule_id, Severity severity = Severity::Minor, std::uint32_t paragraph = 0,
             std::string part = "document") {
  Finding f;
  f.location.part = std::move(part);
  f.location.paragraph_index = paragraph;
  f.rule_id = std::move(rule_id);
  f.severity = severity;
  f.message = f.rule_id.str() + "@" + std::to_string(paragraph);
  return f;
}

// Returns `count` consecutive values starting at `from`.
std::vector<std::size_t> iota(std::size_t from, std::size_t count) {
  std::vector<std::size_t> v;
  for (std::size_t i = 0; i < count; ++i) v.push_back(from + i);
  return v;
}

TEST(Summary, NoFindingsGiveAnEmptySummary) {
  // An empty input gives empty results whether a cap is set (15) or not (0).
  for (std::size_t limit : {0u, 15u}) {
    const FindingSummary s = summarize_findings({}, limit);
    EXPECT_TRUE(s.order.empty());
    EXPECT_TRUE(s.anchored.empty());
    EXPECT_TRUE(s.groups.empty());
    EXPECT_TRUE(capped_groups(s).empty());
  }
}

TEST(Summary, RuleOverTheLimitKeepsItsFirstFindingsAndCountsTheRest) {
  // 40 findings of one rule given in reverse paragraph order, and a smaller rule before them
  // in severity, so the capped rule's indexes do not start at 0.
  std::vector<Finding> findings;
  // Paragraph p lands at input index 40 - p, so sorted order is the reverse of input order for
  // this rule.
  for (std::uint32_t p = 40; p > 0; --p)
    findings.push_back(make("font.size.body", Severity::Minor, p));
  findings.push_back(make("page.size", Severity::Major));
  // The Major page.size finding sorts first, at sorted index 0, and the font findings take sorted
  // indexes 1 to 40 by paragraph.
  const FindingSummary s = summarize_findings(findings, 15);

  ASSERT_EQ(s.order.size(), 41u);
  EXPECT_EQ(s.order[0], 40u);  // the one finding given last
  const SortedFindings sorted = s.sorted(findings);
  EXPECT_EQ(sorted[0].rule_id, "page.size");
  EXPECT_EQ(sorted[1].location.paragraph_index, 1u);  // sorted, not check order
  // A view, not a copy: the summary reads the run's one list.
  EXPECT_EQ(&sorted[0], &findings[40]);

  ASSERT_EQ(s.groups.size(), 2u);
  const RuleGroup& font = s.groups[0];
  EXPECT_EQ(font.rule_id, "font.size.body");
  EXPECT_EQ(font.total, 40u);
  // 40 findings less the 15 kept as examples leaves 25 omitted.
  EXPECT_EQ(font.omitted, 25u);
  EXPECT_EQ(font.examples, iota(1, 15));
  // The fields are rule id, example indexes, total and omitted; page.size has one finding, shown,
  // none omitted.
  EXPECT_EQ(s.groups[1], (RuleGroup{"page.size", {0}, 1, 0}));

  // page.size's example 0 and font's examples 1 to 15 merge into 0 to 15.
  EXPECT_EQ(s.anchored, iota(0, 16));
  const auto capped = capped_groups(s);
  ASSERT_EQ(capped.size(), 1u);
  EXPECT_EQ(capped[0], &s.groups[0]);
}

TEST(Summary, LimitZeroOrAtLeastTheTotalAnchorsEverything) {
  std::vector<Finding> findings;
  for (std::uint32_t p = 0; p < 15; ++p) findings.push_back(make("a.rule", Severity::Minor, p));
  for (std::uint32_t p = 0; p < 3; ++p) findings.push_back(make("b.rule", Severity::Minor, p));
  // Limit 0 means no cap, and 15 equals a.rule's total, so neither cuts anything.
  for (std::size_t limit : {0u, 15u, 50u}) {
    SCOPED_TRACE(limit);
    const FindingSummary s = summarize_findings(findings, limit);
    EXPECT_EQ(s.anchored, iota(0, 18));
    for (const RuleGroup& g : s.groups) {
      EXPECT_EQ(g.omitted, 0u);
      EXPECT_EQ(g.examples.size(), g.total);
    }
    EXPECT_TRUE(capped_groups(s).empty());
  }
}

TEST(Summary, GroupsComeLargestFirstAndTiesKeepFirstOccurrence) {
  // Sorted order (same severity and part): paragraph decides, then rule id.
  const std::vector<Finding> findings = {
      make("z.late", Severity::Minor, 9), make("m.mid", Severity::Minor, 1),
      make("z.late", Severity::Minor, 2), make("m.mid", Severity::Minor, 5),
      make("big", Severity::Review, 0),   make("big", Severity::Review, 1),
      make("big", Severity::Review, 2),
  };
  // Review sorts after Minor, so big's findings take sorted indexes 4 to 6 while the Minor ones
  // fill 0 to 3.
  const FindingSummary s = summarize_findings(findings, 0);
  ASSERT_EQ(s.groups.size(), 3u);
  EXPECT_EQ(s.groups[0].rule_id, "big");     // 3 findings, although it sorts last
  EXPECT_EQ(s.groups[1].rule_id, "m.mid");   // first finding at sorted index 0
  EXPECT_EQ(s.groups[2].rule_id, "z.late");  // first finding at sorted index 1
  EXPECT_EQ(s.groups[0].examples, (std::vector<std::size_t>{4, 5, 6}));
  EXPECT_EQ(s.groups[1].examples, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(s.groups[2].examples, (std::vector<std::size_t>{1, 3}));
}

TEST(Summary, AnchoredIndexesAscendAcrossInterleavedRules) {
  std::vector<Finding> findings;
  for (std::uint32_t p = 0; p < 6; ++p) {
    findings.push_back(make(p % 2 ? "odd" : "even", Severity::Minor, p));
  }
  findings.push_back(make("even", Severity::Minor, 6));
  const FindingSummary s = summarize_findings(findings, 2);
  // even: 0,2,4,6 -> 0,2 ; odd: 1,3,5 -> 1,3
  EXPECT_EQ(s.anchored, (std::vector<std::size_t>{0, 1, 2, 3}));
  ASSERT_EQ(s.groups.size(), 2u);
  // even (four findings) is the larger group and comes first, omitting 2; odd omits 1, so both
  // groups are capped.
  EXPECT_EQ(s.groups[0].omitted, 2u);
  EXPECT_EQ(s.groups[1].omitted, 1u);
  EXPECT_EQ(capped_groups(s).size(), 2u);
}

TEST(Summary, RuleIdsGroupByExactBytes) {
  // Case and a trailing space each make a distinct rule id.
  const std::vector<Finding> findings = {make("font.size.body"), make("font.size.Body"),
                                         make("font.size.body ")};
  const FindingSummary s = summarize_findings(findings, 0);
  EXPECT_EQ(s.groups.size(), 3u);
}

TEST(Summary, OverviewContextViewsTheSummary) {
  std::vector<Finding> findings;
  for (std::uint32_t p = 0; p < 5; ++p) findings.push_back(make("x", Severity::Minor, p));
  findings.push_back(make("y"));
  const FindingSummary s = summarize_findings(findings, 3);
  // The limit is passed again and reported as anchor_limit; the sorted view points into
  // `findings`.
  const OverviewContext o = overview_context(s, findings, 3);
  EXPECT_EQ(o.total, 6u);
  EXPECT_EQ(o.anchor_limit, 3u);
  ASSERT_EQ(o.sorted.size(), 6u);
  // x@0 sorts first (paragraph 0, and rule "x" before "y"), and it is input element 0, so the
  // addresses match.
  EXPECT_EQ(&o.sorted[0], &findings[0]);
  ASSERT_EQ(o.capped_groups.size(), 1u);
  EXPECT_EQ(o.capped_groups[0]->rule_id, "x");
  EXPECT_EQ(o.sorted[o.capped_groups[0]->examples[0]].rule_id, "x");
}

}  // namespace
}  // namespace velqor
