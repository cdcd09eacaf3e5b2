// The check groups of a run side by side on a few threads, with the sink kept on the calling
// thread: it asks before starting each group, reports each finished group in table order and
// decides the outcome by table order, so the result is the one running them in turn gives.
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

#include "checks/common/scoping.h"
#include "pipeline/engine_thread.h"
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

Result<std::vector<Finding>, RunError> run_groups_in_turn(std::span<const CheckGroup> groups,
                                                          const CheckContext& context,
                                                          ProgressSink& sink) {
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

// Fills the cells that the groups fill through const references on first use (each paragraph's
// runs, text and w:pPr, and the paragraphs' scopes) before the groups run side by side, where
// two threads could fill one cell at once. On the calling thread: it takes a few milliseconds
// for a large bid, and split between threads it took longer (the scopes share the style sheet's
// outline-level cache).
void fill_shared_cells(const CheckContext& context) {
  for (const Paragraph& paragraph : context.paragraphs) {
    paragraph_properties(paragraph);
    paragraph_text(paragraph);
  }
  paragraph_scopes(context);
}

// What one group left: its findings or error, or the exception it threw.
struct GroupOutcome {
  bool done = false;
  std::optional<FindingsResult> found;
  std::exception_ptr thrown;
};

Result<std::vector<Finding>, RunError> run_groups_on_pool(std::span<const CheckGroup> groups,
                                                          const CheckContext& context,
                                                          ProgressSink& sink, WorkerPool& pool) {
  std::vector<GroupOutcome> outcomes(groups.size());
  std::mutex mutex;
  std::condition_variable finished;  // a group is done
  std::size_t running = 0;
  bool any_failed = false;

  // However this function is left, the groups still running read the context and write the
  // outcomes: wait for them first.
  struct WaitForRunning {
    std::mutex& mutex;
    std::condition_variable& finished;
    std::size_t& running;
    ~WaitForRunning() {
      std::unique_lock lock(mutex);
      finished.wait(lock, [&] { return running == 0; });
    }
  } wait_for_running{mutex, finished, running};

  std::vector<std::vector<Finding>> lists;
  lists.reserve(groups.size());
  std::size_t started = 0;
  std::size_t reported = 0;
  bool cancelled = false;
  auto may_start = [&] {  // with `mutex` held
    return !cancelled && !any_failed && started < groups.size() && running < pool.size();
  };
  for (;;) {
    for (;;) {
      {
        const std::lock_guard lock(mutex);
        if (!may_start()) break;
      }
      if (sink.is_cancelled()) {
        cancelled = true;
        break;
      }
      const std::size_t index = started++;
      std::function<void()> job = [&, index] {
        GroupOutcome outcome;
        try {
          outcome.found = groups[index].check(context);
        } catch (...) {
          outcome.thrown = std::current_exception();
        }
        outcome.done = true;
        const std::lock_guard lock(mutex);
        if (outcome.thrown || !*outcome.found) any_failed = true;
        outcomes[index] = std::move(outcome);
        --running;
        // Told under the lock: once it is released the waiter may leave and end `finished`.
        finished.notify_all();
      };
      {
        const std::lock_guard lock(mutex);
        ++running;
      }
      try {
        pool.submit(std::move(job));
      } catch (...) {
        // Not handed over (no memory): it will never count itself out.
        const std::lock_guard lock(mutex);
        --running;
        throw;
      }
    }

    if (reported == started) {
      // Every group started is reported: the run is complete, or stopped by the sink.
      if (cancelled) return unexpected(RunError::cancelled());
      return joined(lists);
    }
    GroupOutcome next;
    {
      std::unique_lock lock(mutex);
      finished.wait(lock, [&] { return outcomes[reported].done || may_start(); });
      if (!outcomes[reported].done) continue;
      next = std::move(outcomes[reported]);
    }
    // Groups report in table order, so the first failure met here is the first in table order.
    if (next.thrown) std::rethrow_exception(next.thrown);
    if (!*next.found) return unexpected(next.found->error());
    lists.push_back(std::move(*next.found).value());
    ++reported;
    sink.progress(groups[reported - 1].display, reported, groups.size());
  }
}

}  // namespace

std::size_t check_group_threads() {
  const unsigned hardware = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(hardware, 1, kMaxCheckGroupThreads);
}

Result<std::vector<Finding>, RunError> run_group_table(std::span<const CheckGroup> groups,
                                                       const CheckContext& context,
                                                       ProgressSink& sink, std::size_t threads) {
  if (threads <= 1 || groups.size() <= 1) return run_groups_in_turn(groups, context, sink);
  WorkerPool pool(std::min(threads, groups.size()));
  if (pool.size() == 0) return run_groups_in_turn(groups, context, sink);
  fill_shared_cells(context);
  return run_groups_on_pool(groups, context, sink, pool);
}

}  // namespace velqor
