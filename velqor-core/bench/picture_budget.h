// What a run's picture budget is charged per second of work: pictures judged in one picture
// session, as the layout group asks for their colour, with the units the session charged set
// against the processor time they took. Shared by the picture and JPEG benchmarks. Header-only.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "checks/images/codec/limits.h"
#include "checks/images/pictures.h"

namespace velqor::bench {

// The thread's processor time in seconds: on a busy machine, what the work took of it.
inline double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The colour verdicts of `files` in one run's picture session, as the layout group asks them.
// "Mu/s" is the budget units charged per second of the thread's processor time: a budget's worth
// of such pictures takes kDocumentPixelBudget / (Mu/s × 10^6) seconds ("budget s").
inline void judge(benchmark::State& state, const std::vector<std::string>& files) {
  std::uint64_t charged = 0;
  double seconds = 0;
  int undecidable = 0;
  for (auto _ : state) {
    const double start = thread_seconds();
    PictureSession session;
    undecidable = 0;
    for (const std::string& file : files) {
      const PictureColour colour = session.colour_of(file, {});
      undecidable += colour.verdict == ImageColorVerdict::Undecidable;
    }
    seconds += thread_seconds() - start;
    charged += codec::kDocumentPixelBudget - session.pixels_left();
  }
  state.counters["Mu/s"] = static_cast<double>(charged) / seconds / 1e6;
  state.counters["budget s"] =
      static_cast<double>(codec::kDocumentPixelBudget) * seconds / static_cast<double>(charged);
  state.counters["undecidable"] = undecidable;
}

}  // namespace velqor::bench
