// The layout group over a long generated bid with every layout rule switched on.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "checked_bid.h"
#include "checks/layout/layout.h"
#include "ruleset/services.h"

namespace {

const char* const kRules = R"(
layout:
  forbid_page_background: true
  require_centered_figures: true
  shape_border: {width: 0.5, style: single}
  max_consecutive_empty: 1
  figures_placement: in_chapter
  require_grayscale_images: true
  drawing_regions: [总平面布置图, 网络拓扑]
)";

void BM_CheckLayout(benchmark::State& state) {
  velqor::bidgen::time_group_on_bid(state, kRules, velqor::check_layout);
}
BENCHMARK(BM_CheckLayout)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
