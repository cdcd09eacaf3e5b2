// Time limits in tests. A sanitizer build (VELQOR_SANITIZE) or a Debug build runs the same code
// many times slower than the program a user gets, so a goal's own figure (a cancel answered within
// half a second) is held only in the normal build, optimised and without sanitizers; elsewhere the
// limit is ten times the goal, which still catches a hang.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace velqor::testdocx {

#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG) || !defined(__OPTIMIZE__)
inline constexpr bool kNormalBuild = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kNormalBuild = false;
#else
inline constexpr bool kNormalBuild = true;
#endif
#else
inline constexpr bool kNormalBuild = true;
#endif

// The limit of a time whose goal is the test's point: the goal in the normal build, ten times it
// elsewhere.
template <typename Duration>
constexpr Duration goal_limit(Duration goal) {
  return kNormalBuild ? goal : 10 * goal;
}

// Writes a measured time and its limit to standard error, where a run's log keeps it (ctest's
// LastTest.log), so that the figure can be read off a run that passed.
inline void report_time(const std::string& what, std::chrono::milliseconds took,
                        std::chrono::milliseconds limit) {
  const std::string line = "timed: " + what + ": " + std::to_string(took.count()) + " ms (limit " +
                           std::to_string(limit.count()) + " ms, " +
                           (kNormalBuild ? "normal build" : "sanitizer or Debug build") + ")\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace velqor::testdocx
