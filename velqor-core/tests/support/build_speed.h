// Time limits in tests. A test that times what has a goal (a cancel answered within half a second)
// holds the time to ten times the goal: a busy machine stretches every figure, and a test held to
// the goal itself measures the machine, not the program. A sanitizer or Debug build runs the same
// code several times slower again, so there the limit is larger still. The goal's own figure is
// measured by scripts/goal-times (from the lines report_time writes) and the benchmarks.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "sanitizer.h"

namespace velqor::testdocx {

// Optimised, without assertions and without sanitizers: the program as a user gets it.
#if !defined(NDEBUG) || !defined(__OPTIMIZE__)
inline constexpr bool kNormalBuild = false;
#else
inline constexpr bool kNormalBuild = !kAddressSanitizer;
#endif

// How many times its goal a timed figure may take, in the normal build and in a sanitizer or
// Debug build.
inline constexpr int kGoalMargin = 10;
inline constexpr int kSlowBuildMargin = 3;

// The limit of a time whose goal is `goal`.
template <typename Duration>
constexpr Duration goal_limit(Duration goal) {
  return goal * kGoalMargin * (kNormalBuild ? 1 : kSlowBuildMargin);
}

// The time since `started`, in whole milliseconds.
inline std::chrono::milliseconds since(std::chrono::steady_clock::time_point started) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               started);
}

// The shortest of `runs` timings of `run`: the first run may also build what later ones reuse, and
// the shortest is the one the machine disturbed least.
template <typename Run>
std::chrono::microseconds best_time(int runs, Run&& run) {
  std::chrono::steady_clock::duration best = std::chrono::steady_clock::duration::max();
  for (int k = 0; k < runs; ++k) {
    const auto started = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::steady_clock::now() - started);
  }
  return std::chrono::duration_cast<std::chrono::microseconds>(best);
}

// The goal of a case grown from one that took `small`: `times` its time, with 100 ms for the clock
// and the machine.
inline std::chrono::milliseconds grown_goal(std::chrono::microseconds small, int times) {
  return std::chrono::ceil<std::chrono::milliseconds>(small * times) +
         std::chrono::milliseconds(100);
}

// Writes the time `took` of `what` and the goal it is held to to standard error, where a run's log
// keeps it (ctest's LastTest.log) and scripts/goal-times reads it.
inline void report_time(const std::string& what, std::chrono::milliseconds took,
                        std::chrono::milliseconds goal) {
  const std::string line = "timed: " + what + ": " + std::to_string(took.count()) + " ms (goal " +
                           std::to_string(goal.count()) + " ms, limit " +
                           std::to_string(goal_limit(goal).count()) + " ms, " +
                           (kNormalBuild ? "normal build" : "sanitizer or Debug build") + ")\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace velqor::testdocx
