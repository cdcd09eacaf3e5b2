// The check groups of a run, one after the other on the run's thread: a cancellation test before
// each group and a progress report after it. Inside a group, the slow steps ask the same sink
// through the context.
#include <iterator>
#include <utility>

#include "pipeline/pipeline.h"

namespace velqor {

namespace {

// The groups' lists joined in table order, with one allocation.
std::vector<Finding> joined(std::vector<std::vector<Finding>>& lists) {
  std::size_t total = 0;
  for (const std::vector<Finding>& list : lists) total += list.size();
  std::vector<Finding> findings;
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
  // The sink answers for the groups while they run; once it has said stop, the answer stays.
  bool stopped = false;
  StopQuery outer = std::exchange(context.stop_requested, [&sink, &stopped] {
    if (!stopped) stopped = sink.is_cancelled();
    return stopped;
  });
  struct Restore {
    const CheckContext& context;
    StopQuery& outer;
    ~Restore() { context.stop_requested = std::move(outer); }
  } restore{context, outer};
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
