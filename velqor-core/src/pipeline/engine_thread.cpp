#include "pipeline/engine_thread.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <vector>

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

// Starts `entry(argument)` on a new thread with a kEngineStackBytes stack; false when the
// system refuses.
bool start_large_stack_thread(pthread_t& thread, void* (*entry)(void*), void* argument) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  if (pthread_attr_setstacksize(&attributes, kEngineStackBytes) != 0) {
    pthread_attr_destroy(&attributes);
    return false;
  }
  const int created = pthread_create(&thread, &attributes, entry, argument);
  pthread_attr_destroy(&attributes);
  return created == 0;
}

}  // namespace

void run_on_engine_thread_raw(const std::function<void()>& body) {
  pthread_t thread;
  if (!start_large_stack_thread(thread, &engine_entry, const_cast<std::function<void()>*>(&body))) {
    stop_program();
  }
  if (pthread_join(thread, nullptr) != 0) stop_program();
}

struct WorkerPoolState {
  std::mutex mutex;
  std::condition_variable wake;  // a job was handed over, or the pool is closing
  std::deque<std::function<void()>> jobs;
  bool closing = false;
  std::vector<pthread_t> threads;
};

namespace {

void* worker_entry(void* argument) {
  (void)pthread_setname_np(pthread_self(), kWorkerThreadName);
  auto& state = *static_cast<WorkerPoolState*>(argument);
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(state.mutex);
      state.wake.wait(lock, [&] { return state.closing || !state.jobs.empty(); });
      if (state.jobs.empty()) return nullptr;
      job = std::move(state.jobs.front());
      state.jobs.pop_front();
    }
    job();
  }
}

}  // namespace

WorkerPool::WorkerPool(std::size_t threads) : state_(std::make_unique<WorkerPoolState>()) {
  state_->threads.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    pthread_t thread;
    if (!start_large_stack_thread(thread, &worker_entry, state_.get())) break;
    state_->threads.push_back(thread);
  }
}

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard lock(state_->mutex);
    state_->closing = true;
  }
  state_->wake.notify_all();
  for (pthread_t thread : state_->threads) {
    if (pthread_join(thread, nullptr) != 0) stop_program();
  }
}

std::size_t WorkerPool::size() const { return state_->threads.size(); }

void WorkerPool::submit(std::function<void()> job) {
  {
    const std::lock_guard lock(state_->mutex);
    state_->jobs.push_back(std::move(job));
  }
  state_->wake.notify_one();
}

}  // namespace velqor
