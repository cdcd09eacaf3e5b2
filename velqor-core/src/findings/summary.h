// Sorting a run's findings, grouping them by rule id and choosing the ones anchored as comments.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "findings/finding.h"

namespace velqor {

// The findings of one rule id.
struct RuleGroup {
  std::string rule_id;
  // Indexes into FindingSummary::sorted of the findings chosen for comments, ascending.
  std::vector<std::size_t> examples;
  std::size_t total = 0;    // findings with this rule id
  std::size_t omitted = 0;  // total - examples.size()
  friend bool operator==(const RuleGroup&, const RuleGroup&) = default;
};

// What summarize_findings makes of a run's findings.
struct FindingSummary {
  std::vector<Finding> sorted;        // copies of all findings, in compare_findings order
  std::vector<std::size_t> anchored;  // indexes into sorted chosen for comments, ascending
  std::vector<RuleGroup> groups;      // largest total first; ties in order of first occurrence
};

// The view of a summary that the overview comment needs. Borrows from the summary, which must
// outlive it.
struct OverviewContext {
  std::vector<const RuleGroup*> capped_groups;  // groups with omitted != 0, in group order
  std::span<const Finding> sorted;              // RuleGroup::examples index into it
  std::size_t total = 0;                        // sorted.size()
  std::size_t anchor_limit = 0;                 // comments per rule id; 0 = no limit
};

// Sorts the findings (given in check order), groups them by rule id and keeps the first
// `anchor_limit` of each group for comments (0 = all of them).
FindingSummary summarize_findings(const std::vector<Finding>& findings, std::size_t anchor_limit);

// The groups whose findings were not all anchored, in group order.
std::vector<const RuleGroup*> capped_groups(const FindingSummary& summary);

// capped_groups, sorted, total and anchor_limit of a run's summary.
OverviewContext overview_context(const FindingSummary& summary, std::size_t anchor_limit);

}  // namespace velqor
