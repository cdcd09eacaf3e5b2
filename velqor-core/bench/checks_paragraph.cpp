// The paragraph group on the 150-chapter bid off the baseline, where most body paragraphs break
// several paragraph rules: the cost of making findings (about 20,000) and the memory they hold.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "checked_bid.h"
#include "checks/common/scoping.h"
#include "checks/paragraph.h"
#include "ruleset/baseline.h"

namespace {

void BM_CheckParagraphsManyFindings(benchmark::State& state) {
  std::string error;
  auto bid = velqor::bidgen::open_checked_bid(velqor::bidgen::chapters150_spec(true),
                                              velqor::load_baseline_rule_set(), error);
  if (!bid) return state.SkipWithError(error.c_str());
  // Shared with the font group; not timed here.
  velqor::paragraph_scopes(*bid->context);
  std::size_t findings = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto result = velqor::check_paragraphs(*bid->context);
    findings = result->size();
    bytes = velqor::bidgen::finding_bytes(*result);
    benchmark::DoNotOptimize(result);
  }
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["bytes/finding"] =
      findings == 0 ? 0.0 : static_cast<double>(bytes) / static_cast<double>(findings);
}
BENCHMARK(BM_CheckParagraphsManyFindings)->Unit(benchmark::kMillisecond);

}  // namespace
