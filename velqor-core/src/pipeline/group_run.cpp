// The check groups of a run, one after the other on the run's thread: a cancellation test before
// each group and a progress report after it. Inside a group, the slow steps ask the same sink
// through the context.
#include <algorithm>
#include <iterator>
#include <utility>

#include "pipeline/pipeline.h"

namespace velqor {

namespace {

// Findings the run's list has room for once a run makes many. Reserving takes address space, not
// memory: only the pages the findings fill are touched. Far above what a large bid makes (tens of
// thousands), so the list is never moved again; a run that makes more still gets them all.
constexpr std::size_t kFindingsRoom = std::size_t{1} << 19;
// Up to this many findings the run's list is sized as it goes: a conforming bid makes a handful,
// and a large reservation would only move the mappings around it.
constexpr std::size_t kFewFindings = 4096;

}  // namespace

Result<std::vector<Finding>, RunError> run_group_table(std::span<const CheckGroup> groups,
                                                       const CheckContext& context,
                                                       ProgressSink& sink) {
  // Each group's list moves into the run's list as soon as the group is done and is freed, so the
  // next group reuses its memory: only one group's list lives beside the run's list at a time.
  std::vector<Finding> findings;
  std::size_t done = 0;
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
    std::vector<Finding> list = std::move(found).value();
    const std::size_t needed = findings.size() + list.size();
    if (needed > findings.capacity()) {
      findings.reserve(needed > kFewFindings ? std::max(needed, kFindingsRoom) : needed);
    }
    findings.insert(findings.end(), std::make_move_iterator(list.begin()),
                    std::make_move_iterator(list.end()));
    sink.progress(group.display, ++done, groups.size());
  }
  return findings;
}

}  // namespace velqor
