// The process heap, set up once for checks of large documents.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velqor::desktop {

// The heap space reserved at start (virtual only: pages are touched as a run needs them).
inline constexpr std::size_t kHeapReserveBytes = std::size_t{256} << 20;

// Which heap the threads other than the main one allocate from.
enum class ThreadHeaps : std::uint8_t {
  // All threads share the main heap, its reserve and its huge pages: for a program whose main
  // thread only waits while another thread checks (the self-test).
  Shared,
  // Every other thread gets an arena of its own: for the window program, whose UI thread must
  // never wait for the lock of the heap a check allocates from.
  OwnArenas,
};

// Tunes the C library's allocator before any thread starts. A check of a large bid allocates
// tens of thousands of small findings and a few large texts, then frees them all; by default
// each page it touches costs a page fault and the large texts are mapped and unmapped one by one.
// Here large buffers come from the heap too, freed pages are kept for the next run, and the main
// heap's reserved space asks the kernel for transparent huge pages, so a check on the main heap
// faults a few hundred times instead of tens of thousands; on an arena of its own, where neither
// the reserve nor the huge pages reach, several thousand. With OwnArenas the window's UI thread,
// on the main heap, never waits for the lock of the heap a check's thread allocates from and
// frees into by the gigabyte, which a loaded machine may not let run for a quarter of a second
// or more. Best effort: where the allocator or the kernel declines, nothing changes.
void prepare_heap(ThreadHeaps threads);

// Gives the memory the heaps hold unused back to the system (malloc_trim), then, from a thread
// of the main heap, reserves its space for the next run again as prepare_heap does. For the
// window program after a large result was sent: it would otherwise keep the result's pages, some
// gigabytes for the largest bids, until the next check reused them. Takes some milliseconds per
// gigabyte given back, holding the lock of the heap being trimmed.
void release_free_heap();

}  // namespace velqor::desktop
