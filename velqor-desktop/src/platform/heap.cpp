#include "platform/heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace velqor::desktop {

namespace {

// glibc refuses an mmap threshold above half its largest arena heap (32 MiB on 64-bit).
constexpr int kMmapThresholdBytes = 32 << 20;
// Arenas allowed: more than the threads a window program ever runs at once, so that a thread
// never shares one with another that lives.
constexpr int kArenasMax = 1024;

// Whether every thread allocates from the main heap.
bool g_shared_heap = false;
// Where the main heap begins, found at the first reserve, when it is the only heap.
std::uintptr_t g_heap_start = 0;

std::uintptr_t page_down(std::uintptr_t address, std::uintptr_t page) {
  return address & ~(page - 1);
}

// Grows the main heap by the reserve and marks it for huge pages. Called from a thread that
// allocates from the main heap.
void reserve_heap() {
  // One allocation larger than what is left at the top makes the heap grow by the reserve; the
  // whole heap, the reserve included, is then marked for huge pages. Under an allocator that
  // does not grow the program break (a sanitizer's), the break stays put and nothing is marked.
  void* probe = std::malloc(mallinfo2().keepcost + (std::size_t{1} << 20));
  // Written through a volatile pointer, or the compiler drops the allocation as unused.
  if (probe) *static_cast<volatile char*>(probe) = 0;
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  const long page = sysconf(_SC_PAGESIZE);
  if (g_heap_start == 0 && end != static_cast<std::uintptr_t>(-1) && page > 0) {
    // The main heap's bytes, which end at the break; later the other arenas count as well.
    const std::size_t size = mallinfo2().arena;
    if (size > 0 && size <= end) {
      g_heap_start = page_down(end - size, static_cast<std::uintptr_t>(page));
    }
  }
  if (g_heap_start != 0 && end != static_cast<std::uintptr_t>(-1) && g_heap_start < end) {
    madvise(reinterpret_cast<void*>(g_heap_start), end - g_heap_start, MADV_HUGEPAGE);
  }
  std::free(probe);
}

}  // namespace

void prepare_heap(ThreadHeaps threads) {
  g_shared_heap = threads == ThreadHeaps::Shared;
  mallopt(M_ARENA_MAX, g_shared_heap ? 1 : kArenasMax);
  mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kHeapReserveBytes));
  mallopt(M_TOP_PAD, static_cast<int>(kHeapReserveBytes));
  reserve_heap();
}

void release_free_heap() {
  malloc_trim(0);
  // The main heap shrank below its marked range: grown again, the new pages would not be
  // marked. A thread of an arena of its own would grow that arena instead.
  if (g_shared_heap || gettid() == getpid()) reserve_heap();
}

}  // namespace velqor::desktop
