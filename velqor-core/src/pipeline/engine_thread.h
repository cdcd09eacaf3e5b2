// Running a check on a thread of its own with a large stack, waiting for it and passing its
// result (or its exception) back to the caller.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace velqor {

// Stack of the engine thread: deep documents and pattern engines recurse.
inline constexpr std::size_t kEngineStackBytes = 268435456;  // 256 MiB
// Name of the engine thread as the system shows it.
inline constexpr const char* kEngineThreadName = "velqor-engine";

// Runs `body` on a new "velqor-engine" thread with a kEngineStackBytes stack and waits for it.
// `body` must not throw (run_on_engine_thread wraps it). When the thread cannot be created the
// program stops with the fatal message "创建检查线程".
void run_on_engine_thread_raw(const std::function<void()>& body);

// Runs `work` on the engine thread and returns what it returned; an exception it throws is
// rethrown on the calling thread.
template <class Work>
std::invoke_result_t<Work&> run_on_engine_thread(Work&& work) {
  using Value = std::invoke_result_t<Work&>;
  std::exception_ptr failure;
  if constexpr (std::is_void_v<Value>) {
    run_on_engine_thread_raw([&]() {
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
    });
    if (failure) std::rethrow_exception(failure);
  } else {
    std::optional<Value> value;
    run_on_engine_thread_raw([&]() {
      try {
        value.emplace(work());
      } catch (...) {
        failure = std::current_exception();
      }
    });
    if (failure) std::rethrow_exception(failure);
    return std::move(*value);
  }
}

}  // namespace velqor
