#include "findings/summary.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace velqor {

FindingSummary summarize_findings(const std::vector<Finding>& findings, std::size_t anchor_limit) {
  FindingSummary summary;
  // Positions are sorted rather than the findings themselves: the run keeps one list of
  // findings and the sort moves no texts; stable, as sorted_findings is.
  std::vector<std::size_t>& order = summary.order;
  order.resize(findings.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return compare_findings(findings[a], findings[b]) < 0;
  });

  // Groups open in the order their rule id first occurs; the map only finds them faster than
  // a walk over the groups would when a document breaks many rules.
  std::unordered_map<std::string_view, std::size_t> group_of;
  std::vector<std::vector<std::size_t>> members;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::string_view rule_id = findings[order[i]].rule_id;
    auto [it, inserted] = group_of.try_emplace(rule_id, members.size());
    if (inserted) {
      summary.groups.push_back(RuleGroup{std::string(rule_id), {}, 0, 0});
      members.emplace_back();
    }
    members[it->second].push_back(i);
  }

  for (std::size_t g = 0; g < summary.groups.size(); ++g) {
    RuleGroup& group = summary.groups[g];
    std::vector<std::size_t>& indexes = members[g];
    group.total = indexes.size();
    const std::size_t shown =
        (anchor_limit == 0 || anchor_limit >= group.total) ? group.total : anchor_limit;
    indexes.resize(shown);
    group.examples = std::move(indexes);
    group.omitted = group.total - shown;
    summary.anchored.insert(summary.anchored.end(), group.examples.begin(), group.examples.end());
  }

  std::stable_sort(summary.groups.begin(), summary.groups.end(),
                   [](const RuleGroup& a, const RuleGroup& b) { return a.total > b.total; });
  std::sort(summary.anchored.begin(), summary.anchored.end());
  return summary;
}

std::vector<const RuleGroup*> capped_groups(const FindingSummary& summary) {
  std::vector<const RuleGroup*> capped;
  for (const RuleGroup& group : summary.groups) {
    if (group.omitted != 0) capped.push_back(&group);
  }
  return capped;
}

OverviewContext overview_context(const FindingSummary& summary, std::span<const Finding> findings,
                                 std::size_t anchor_limit) {
  return OverviewContext{capped_groups(summary), summary.sorted(findings), summary.order.size(),
                         anchor_limit};
}

}  // namespace velqor
