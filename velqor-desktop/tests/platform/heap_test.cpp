#include "platform/heap.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "sanitizer.h"

namespace velqor::desktop {
namespace {

// The header line and the VmFlags line of the mapping that holds `address`, from
// /proc/self/smaps; empty if none.
std::string mapping_of(const void* address) {
  const auto wanted = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  std::string header;
  while (std::getline(smaps, line)) {
    const std::size_t dash = line.find('-');
    const std::size_t space = line.find(' ');
    if (dash != std::string::npos && space != std::string::npos && dash < space &&
        line.find_first_not_of("0123456789abcdef") == dash) {
      const std::uintptr_t low = std::stoull(line.substr(0, dash), nullptr, 16);
      const std::uintptr_t high = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
      inside = wanted >= low && wanted < high;
      header = line;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) return header + "\n" + line;
  }
  return {};
}

// Run in a child process: the allocator's settings are the whole process's.
int child_status(void (*body)()) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(Heap, LargeBuffersComeFromTheReservedHugePageHeap) {
  if (testdocx::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
  // A 16 MiB buffer (a large part's text) lands in the heap's reserve, which is marked for huge
  // pages, instead of a mapping of its own.
  const int status = child_status([] {
    prepare_heap(ThreadHeaps::OwnArenas);
    char* buffer = static_cast<char*>(std::malloc(std::size_t{16} << 20));
    if (!buffer) _exit(10);
    std::memset(buffer, 1, std::size_t{16} << 20);
    const std::string mapping = mapping_of(buffer);
    if (mapping.find("[heap]") == std::string::npos) _exit(11);
    if (mapping.find(" hg") == std::string::npos) _exit(12);
    std::free(buffer);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no buffer, 11: not in the heap, 12: no huge pages";
}

// The resident memory of this process, in MiB; -1 when unknown.
long resident_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  }
  return -1;
}

// A run's findings-sized pieces: 320 MiB of them, more than the reserve.
constexpr std::size_t kRunPiece = 4096;
constexpr std::size_t kRunPieces = (std::size_t{320} << 20) / kRunPiece;

// A run's pieces, each written to; the process ends with 10 when memory runs out.
char** allocate_a_run() {
  auto** pieces = static_cast<char**>(std::malloc(kRunPieces * sizeof(char*)));
  if (!pieces) _exit(10);
  for (std::size_t i = 0; i < kRunPieces; ++i) {
    pieces[i] = static_cast<char*>(std::malloc(kRunPiece));
    if (!pieces[i]) _exit(10);
    std::memset(pieces[i], 1, kRunPiece);
  }
  return pieces;
}

// Frees the run's pieces and gives them back; the process ends with 11 when the resident memory
// did not drop by most of them.
void free_and_give_back(char** pieces) {
  for (std::size_t i = 0; i < kRunPieces; ++i) std::free(pieces[i]);
  std::free(pieces);
  const long kept = resident_mib();
  release_free_heap();
  const long left = resident_mib();
  if (kept < 0 || kept - left < 250) _exit(11);
}

// A run's 320 MiB of findings-sized pieces (more than the reserve) freed, then given back: the
// resident memory drops, and the next run's large buffers still come from the heap's reserve,
// marked for huge pages. With `kHeldAbove`, a piece allocated after them is still held, so the
// heap's top cannot shrink and only the pages inside it go back; without, the heap shrinks and its
// reserve is made anew.
template <bool kHeldAbove>
void free_a_run_and_give_it_back() {
  prepare_heap(ThreadHeaps::OwnArenas);
  char** pieces = allocate_a_run();
  char* held = kHeldAbove ? static_cast<char*>(std::malloc(64)) : nullptr;
  free_and_give_back(pieces);
  // The next run: its small records first, then a large buffer.
  char* record = static_cast<char*>(std::malloc(64));
  char* buffer = static_cast<char*>(std::malloc(std::size_t{16} << 20));
  if (!buffer) _exit(10);
  std::memset(buffer, 1, std::size_t{16} << 20);
  if (mapping_of(buffer).find(" hg") == std::string::npos) _exit(12);
  std::free(buffer);
  std::free(record);
  std::free(held);
}

TEST(Heap, WhatARunFreedGoesBackToTheSystemAndTheReserveStaysMarked) {
  if (testdocx::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
  const struct {
    const char* what;
    void (*body)();
  } cases[] = {
      {"a piece held above the freed ones", &free_a_run_and_give_it_back<true>},
      {"nothing held above them", &free_a_run_and_give_it_back<false>},
  };
  for (const auto& c : cases) {
    const int status = child_status(c.body);
    ASSERT_TRUE(WIFEXITED(status)) << c.what;
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << c.what << " (10: no memory, 11: not given back, 12: no huge pages)";
  }
}

// A check's thread (every thread but the main one) allocates from an arena of its own, outside the
// main heap the window's UI thread allocates from, so that the UI thread never waits for the lock
// of the heap a check allocates from and frees into. Run in a process started afresh: the
// allocator fixes the number of its arenas when a thread first allocates, which the test process
// may have done before it forked.
TEST(HeapDeathTest, AnotherThreadAllocatesOutsideTheMainHeap) {
  if (testdocx::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        prepare_heap(ThreadHeaps::OwnArenas);
        void* mine = std::malloc(64);
        void* theirs = nullptr;
        std::thread([&theirs] { theirs = std::malloc(64); }).join();
        const std::string main_heap = mapping_of(mine);
        const std::string other = mapping_of(theirs);
        int code = 0;
        if (main_heap.find("[heap]") == std::string::npos) code = 10;
        if (other.empty() || other.find("[heap]") != std::string::npos) code = 11;
        std::_Exit(code);
      },
      ::testing::ExitedWithCode(0), "")
      << "10: the main thread's allocation is not in the main heap, 11: the other thread's is";
}

// The self-test's check runs on a thread of its own while the main thread waits: that thread
// allocates from the main heap, and its large buffers from the reserve marked for huge pages, as
// a check on the main thread would.
TEST(HeapDeathTest, WithASharedHeapAnotherThreadAllocatesFromTheMainHeap) {
  if (testdocx::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        prepare_heap(ThreadHeaps::Shared);
        int code = 0;
        std::thread([&code] {
          void* small = std::malloc(64);
          char* buffer = static_cast<char*>(std::malloc(std::size_t{16} << 20));
          if (!small || !buffer) {
            code = 10;
            return;
          }
          std::memset(buffer, 1, std::size_t{16} << 20);
          if (mapping_of(small).find("[heap]") == std::string::npos) code = 11;
          const std::string mapping = mapping_of(buffer);
          if (mapping.find("[heap]") == std::string::npos) code = 12;
          if (mapping.find(" hg") == std::string::npos) code = 13;
          std::free(buffer);
          std::free(small);
        }).join();
        std::_Exit(code);
      },
      ::testing::ExitedWithCode(0), "")
      << "10: no memory, 11: the small allocation is outside the main heap, 12: the large one "
         "is, 13: the large one has no huge pages";
}

// A check's run freed on its own thread and given back from there, as the window program does
// once a check is done: the resident memory drops by the run's pages.
TEST(Heap, WhatARunFreedOnItsOwnThreadGoesBackToTheSystem) {
  if (testdocx::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
  const int status = child_status([] {
    prepare_heap(ThreadHeaps::OwnArenas);
    std::thread([] { free_and_give_back(allocate_a_run()); }).join();
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no memory, 11: not given back";
}

}  // namespace
}  // namespace velqor::desktop
