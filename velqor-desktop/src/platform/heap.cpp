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

std::uintptr_t page_down(std::uintptr_t address, std::uintptr_t page) {
  return address & ~(page - 1);
}

// Grows the heap by the reserve and marks it for huge pages.
void reserve_heap() {
  // One allocation larger than what is left at the top makes the heap grow by the reserve; the
  // whole heap, the reserve included, is then marked for huge pages. Under an allocator that
  // does not grow the program break (a sanitizer's), the break stays put and nothing is marked.
  void* probe = std::malloc(mallinfo2().keepcost + (std::size_t{1} << 20));
  // Written through a volatile pointer, or the compiler drops the allocation as unused.
  if (probe) *static_cast<volatile char*>(probe) = 0;
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  const std::size_t size = mallinfo2().arena;  // the main heap's bytes, which end at the break
  const long page = sysconf(_SC_PAGESIZE);
  if (end != static_cast<std::uintptr_t>(-1) && size > 0 && size <= end && page > 0) {
    const std::uintptr_t start = page_down(end - size, static_cast<std::uintptr_t>(page));
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  }
  std::free(probe);
}

}  // namespace

void prepare_heap() {
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kHeapReserveBytes));
  mallopt(M_TOP_PAD, static_cast<int>(kHeapReserveBytes));
  reserve_heap();
}

void release_free_heap() {
  malloc_trim(0);
  // The heap shrank below its marked range: grown again, the new pages would not be marked.
  reserve_heap();
}

}  // namespace velqor::desktop
