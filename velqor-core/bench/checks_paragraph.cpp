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
  velqor::bidgen::time_group_with_many_findings(state, velqor::check_paragraphs);
}
BENCHMARK(BM_CheckParagraphsManyFindings)->Unit(benchmark::kMillisecond);

}  // namespace
