// The process heap, set up once for checks of large documents.
#pragma once

#include <cstddef>

namespace velqor::desktop {

// The heap space reserved at start (virtual only: pages are touched as a run needs them).
inline constexpr std::size_t kHeapReserveBytes = std::size_t{256} << 20;

// Tunes the C library's allocator before any thread starts. A check of a large bid allocates
// tens of thousands of small findings and a few large texts, then frees them all; by default
// each page it touches costs a page fault, the large texts are mapped and unmapped one by one,
// and the engine thread gets an arena of its own. Here every thread allocates from the one main
// heap, large buffers come from it too, freed pages are kept for the next run, and the reserved
// space asks the kernel for transparent huge pages, so a run faults a few hundred times instead
// of tens of thousands. Best effort: where the allocator or the kernel declines, nothing changes.
void prepare_heap();

// Gives the memory the heap holds unused back to the system (malloc_trim), then reserves the
// space for the next run again as prepare_heap does. For the window program after a large
// result was sent: it would otherwise keep the result's pages, some gigabytes for the largest
// bids, until the next check reused them. Takes some milliseconds per gigabyte given back.
void release_free_heap();

}  // namespace velqor::desktop
