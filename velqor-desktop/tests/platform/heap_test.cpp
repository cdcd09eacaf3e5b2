#include "platform/heap.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace velqor::desktop {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizerHeap = true;
#else
constexpr bool kSanitizerHeap = false;
#endif
#else
constexpr bool kSanitizerHeap = false;
#endif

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
  if (kSanitizerHeap) GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
  // A 16 MiB buffer (a large part's text) lands in the heap's reserve, which is marked for huge
  // pages, instead of a mapping of its own.
  const int status = child_status([] {
    prepare_heap();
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

}  // namespace
}  // namespace velqor::desktop
