// The table group over a long generated bid with every table rule switched on.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "checked_bid.h"
#include "checks/common/scoping.h"
#include "checks/table/table.h"
#include "ruleset/services.h"

namespace {

const char* const kRules = R"(
table:
  repeat_header_min_rows: 3
  forbid_overflow: true
  vertical_alignment: center
  forbid_shading: true
  alignment: center
  border_black: true
  border_format: {width: 0.5, style: single}
)";

std::unique_ptr<velqor::bidgen::CheckedBid> open_bid(int pages, std::string& error) {
  return velqor::bidgen::open_checked_bid(pages, velqor::rule_set_from_yaml(kRules), error);
}

void BM_CheckTables(benchmark::State& state) {
  std::string error;
  auto bid = open_bid(static_cast<int>(state.range(0)), error);
  if (!bid) return state.SkipWithError(error.c_str());
  for (auto _ : state) {
    auto findings = velqor::check_tables(*bid->context);
    benchmark::DoNotOptimize(findings);
  }
}
BENCHMARK(BM_CheckTables)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
