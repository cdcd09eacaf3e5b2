// The structure group as a run calls it, and the page model under it, over long generated bids:
// both walk the main story once, so a bid twice as long costs twice as much.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "checked_bid.h"
#include "checks/common/blocks.h"
#include "checks/structure/structure.h"
#include "ruleset/services.h"

namespace {

const char* const kRules = R"(
headerfooter: {header: forbid, footer: page_number_only, page_number: forbid, toc: require,
               toc_must_be_field: true}
cover: {forbid: true, required_keywords: [项目名称, 投标人, 日期]}
structure:
  pages: {max: 300}
  numbering_levels: ["一、", {format: "1.1", separators: [space, none]}, "1.1.1"]
)";

std::unique_ptr<velqor::bidgen::CheckedBid> open_bid(benchmark::State& state) {
  std::string error;
  auto bid = velqor::bidgen::open_checked_bid(static_cast<int>(state.range(0)),
                                              velqor::rule_set_from_yaml(kRules), error);
  if (!bid) state.SkipWithError(error.c_str());
  return bid;
}

void BM_StructureGroup(benchmark::State& state) {
  auto bid = open_bid(state);
  if (!bid) return;
  for (auto _ : state) {
    velqor::FindingsResult findings = velqor::check_structure(*bid->context);
    benchmark::DoNotOptimize(findings);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_StructureGroup)
    ->Arg(75)
    ->Arg(150)
    ->Arg(300)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

// Every block asked whether it starts a page: the worst use of the page model.
void BM_PageStartsOfEveryBlock(benchmark::State& state) {
  auto bid = open_bid(state);
  if (!bid) return;
  for (auto _ : state) {
    const velqor::BodyBlocks body = velqor::body_blocks(*bid->context);
    std::size_t starts = 0;
    for (std::size_t i = 0; i < body.blocks.size(); ++i) {
      starts += velqor::starts_new_page(*bid->context, body, i) ? 1 : 0;
    }
    benchmark::DoNotOptimize(starts);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PageStartsOfEveryBlock)
    ->Arg(75)
    ->Arg(150)
    ->Arg(300)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace
