// The check groups of a run, one after the other on the run's thread: a cancellation test before
// each group and a progress report after it.
#include <algorithm>
#include <iterator>

#include "pipeline/pipeline.h"

namespace velqor {

namespace {

// The groups' lists joined in table order. A list with room for all of them (a group reserves
// room for the findings it expects) takes the others in place; otherwise one array of the final
// size is allocated. Either way no finding is moved twice and no array is grown step by step.
std::vector<Finding> joined(std::vector<std::vector<Finding>>& lists) {
  std::size_t total = 0;
  for (const std::vector<Finding>& list : lists) total += list.size();
  auto roomy = std::find_if(lists.begin(), lists.end(), [total](const std::vector<Finding>& list) {
    return list.capacity() >= total;
  });
  std::vector<Finding> findings;
  if (roomy != lists.end()) {
    findings = std::move(*roomy);
    // The lists before it go in front (each one moves its findings up within its room; the
    // font group comes first, so usually nothing does).
    auto at = findings.begin();
    for (auto list = lists.begin(); list != roomy; ++list) {
      at = findings.insert(at, std::make_move_iterator(list->begin()),
                           std::make_move_iterator(list->end()));
      at += static_cast<std::ptrdiff_t>(list->size());
      std::vector<Finding>().swap(*list);
    }
    for (auto list = roomy + 1; list != lists.end(); ++list) {
      findings.insert(findings.end(), std::make_move_iterator(list->begin()),
                      std::make_move_iterator(list->end()));
      std::vector<Finding>().swap(*list);
    }
    return findings;
  }
  findings.reserve(total);
  for (std::vector<Finding>& list : lists) {
    findings.insert(findings.end(), std::make_move_iterator(list.begin()),
                    std::make_move_iterator(list.end()));
    std::vector<Finding>().swap(list);
  }
  return findings;
}

}  // namespace

Result<std::vector<Finding>, RunError> run_group_table(std::span<const CheckGroup> groups,
                                                       const CheckContext& context,
                                                       ProgressSink& sink) {
  // Each group's list is kept apart until all are done, so the run's list is allocated once at
  // its final size rather than grown (and moved) group by group.
  std::vector<std::vector<Finding>> lists;
  lists.reserve(groups.size());
  for (const CheckGroup& group : groups) {
    if (sink.is_cancelled()) return unexpected(RunError::cancelled());
    FindingsResult found = group.check(context);
    if (!found) return unexpected(found.error());
    lists.push_back(std::move(found).value());
    sink.progress(group.display, lists.size(), groups.size());
  }
  return joined(lists);
}

}  // namespace velqor
