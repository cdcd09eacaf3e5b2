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
  std::string error;
  auto bid = velqor::bidgen::open_checked_bid(static_cast<int>(state.range(0)),
                                              velqor::rule_set_from_yaml(kRules), error);
  if (!bid) return state.SkipWithError(error.c_str());
  for (auto _ : state) {
    auto findings = velqor::check_layout(*bid->context);
    benchmark::DoNotOptimize(findings);
  }
}
BENCHMARK(BM_CheckLayout)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
