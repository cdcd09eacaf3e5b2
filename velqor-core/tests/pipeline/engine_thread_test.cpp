/*
 * Checks that run_on_engine_thread runs work on a thread other than the caller's, named
 * velqor-engine, with at least kEngineStackBytes of stack. It also checks that the work's value
 * comes back to the caller, including move-only values, that void work runs, and that an exception
 * thrown in the work is rethrown to the caller.
 */
#include "pipeline/engine_thread.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace velqor {
namespace {

TEST(EngineThread, RunsTheWorkOnANamedThreadWithALargeStack) {
  struct Seen {
    std::string name;
    std::size_t stack = 0;
    std::thread::id id;
  };
  const Seen seen = run_on_engine_thread([] {
    Seen s;
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    s.name = name;
    pthread_attr_t attributes;
    // pthread_getattr_np can fail; the stack size then stays 0, so the EXPECT_GE below fails
    // instead of reading attributes that were never filled.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      pthread_attr_getstacksize(&attributes, &s.stack);
      pthread_attr_destroy(&attributes);
    }
    s.id = std::this_thread::get_id();
    return s;
  });
  EXPECT_EQ(seen.name, "velqor-engine");
  EXPECT_GE(seen.stack, kEngineStackBytes);
  EXPECT_NE(seen.id, std::this_thread::get_id());
}

TEST(EngineThread, ReturnsMoveOnlyValuesAndRunsVoidWork) {
  auto value = run_on_engine_thread([] { return std::make_unique<int>(42); });
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, 42);
  int touched = 0;
  run_on_engine_thread([&] { touched = 7; });
  EXPECT_EQ(touched, 7);
}

TEST(EngineThread, PassesAFailureBackToTheCaller) {
  EXPECT_THROW(run_on_engine_thread([]() -> int { throw std::runtime_error("坏了"); }),
               std::runtime_error);
}

// About 20 MiB of frames: more than a default 8 MiB stack holds, as hostile nesting can need.
int deep(int n) {
  // volatile keeps a kilobyte array alive in every frame, so the recursion cannot be folded into a
  // loop that uses little stack.
  volatile char frame[1024];
  frame[0] = static_cast<char>(n);
  // Returns frame[0] at n == 0, which is 0, plus one low bit per level, so the sum is never
  // negative.
  return n == 0 ? frame[0] : deep(n - 1) + (frame[0] & 1);
}

TEST(EngineThread, StackHoldsDeepRecursion) {
  // The check on the value only shows that all 20,000 levels returned without overflowing the
  // stack.
  EXPECT_GE(run_on_engine_thread([] { return deep(20000); }), 0);
}

}  // namespace
}  // namespace velqor
