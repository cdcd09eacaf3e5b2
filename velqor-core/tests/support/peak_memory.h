// How far a piece of work raises a process's peak memory: the proxy of tests that hold a cost to
// memory not being copied or kept per element. Meaningless under AddressSanitizer (see
// sanitizer.h), where such tests are skipped.
#pragma once

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace velqor::testdocx {

// The process's peak resident memory so far, in KiB.
inline long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Starts the process's peak resident memory again at what it holds now (Linux 4.0 and later; left
// as it was elsewhere).
inline void reset_peak_rss() {
  const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)!::write(fd, "5", 1);
  ::close(fd);
}

// How far `work` raises the peak memory, in KiB, run in a child process whose peak starts at what
// it holds when it starts (not at whatever the test process once held); -1 when the child could
// not tell.
inline long peak_growth_kib(const std::function<void()>& work) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    // Memory the test process freed but still holds would take the work's allocations without
    // raising the peak: hand it back, then start the peak at what the child holds.
    ::malloc_trim(0);
    reset_peak_rss();
    const long before = peak_rss_kib();
    work();
    const long growth = peak_rss_kib() - before;
    (void)!::write(pipe_ends[1], &growth, sizeof growth);
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  long growth = -1;
  if (::read(pipe_ends[0], &growth, sizeof growth) != sizeof growth) growth = -1;
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return growth;
}

}  // namespace velqor::testdocx
