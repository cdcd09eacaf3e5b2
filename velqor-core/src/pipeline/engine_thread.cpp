#include "pipeline/engine_thread.h"

#include <pthread.h>
#include <cstdio>
#include <cstdlib>

namespace velqor {

namespace {

// The fatal message when the engine thread cannot be started.
constexpr const char* kThreadCreateFailure = "创建检查线程";

[[noreturn]] void stop_program() {
  std::fputs(kThreadCreateFailure, stderr);
  std::fputs("\n", stderr);
  std::fflush(stderr);
  std::abort();
}

void* engine_entry(void* argument) {
  // Named from inside, so the work never runs under the creator's name. A name the system
  // cannot take (it never happens for this one) is not worth stopping for.
  (void)pthread_setname_np(pthread_self(), kEngineThreadName);
  const auto* body = static_cast<const std::function<void()>*>(argument);
  (*body)();
  return nullptr;
}

}  // namespace

void run_on_engine_thread_raw(const std::function<void()>& body) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) stop_program();
  if (pthread_attr_setstacksize(&attributes, kEngineStackBytes) != 0) {
    pthread_attr_destroy(&attributes);
    stop_program();
  }
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, &engine_entry,
                                     const_cast<std::function<void()>*>(&body));
  pthread_attr_destroy(&attributes);
  if (created != 0) stop_program();
  if (pthread_join(thread, nullptr) != 0) stop_program();
}

}  // namespace velqor
