// The whole check run (open, context, nine groups, summary, commented copy, workbook) on
// generated bids of 30, 100 and 300 pages with the baseline rule set; the time per page should
// stay flat as the bid grows. Also one paragraph of many one-character runs without w:pPr, as
// pasted or machine-written text gives: its time must grow linearly with the runs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>

#include "bidgen.h"
#include "docx_builder.h"
#include "pipeline/pipeline.h"
#include "ruleset/baseline.h"

namespace {

namespace fs = std::filesystem;

// One folder for the whole benchmark: the generated bids and every run's outputs.
velqor::testdocx::TempDir& work_folder() {
  static velqor::testdocx::TempDir folder;
  return folder;
}

// The bid of a size, generated and written once.
const std::string& bid_path(int pages) {
  static std::map<int, std::string> paths;
  auto found = paths.find(pages);
  if (found != paths.end()) return found->second;
  velqor::bidgen::BidSpec spec;
  spec.pages = pages;
  const std::string bytes = velqor::bidgen::make_bid(spec).bytes();
  return paths.emplace(pages, work_folder().write("bid-" + std::to_string(pages) + ".docx", bytes))
      .first->second;
}

velqor::RuleSet bench_rules() {
  velqor::RuleFileResult rules = velqor::load_baseline_rule_set();
  if (!rules) return velqor::RuleSet{};
  rules->identity.blacklist.emplace_back(velqor::bidgen::kPlantedCompany);
  return *rules;
}

void run_pipeline(benchmark::State& state, bool write_outputs) {
  const int pages = static_cast<int>(state.range(0));
  const std::string& source = bid_path(pages);
  const velqor::RuleSet rules = bench_rules();
  velqor::SilentProgress sink;
  int round = 0;
  std::size_t findings = 0;
  for (auto _ : state) {
    std::optional<fs::path> output;
    if (write_outputs) {
      output = fs::path(work_folder().path()) / ("out-" + std::to_string(pages) + "-" +
                                                 std::to_string(round++));
    }
    auto run = velqor::run_check_pipeline(source, rules, output, 15, std::nullopt, sink);
    if (!run) {
      state.SkipWithError(velqor::fmt_run_error(run.error()).c_str());
      break;
    }
    findings = run->findings.size();
    benchmark::DoNotOptimize(run);
    if (output) {
      state.PauseTiming();
      fs::remove_all(*output);
      state.ResumeTiming();
    }
  }
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate);
  state.SetComplexityN(pages);
}

void BM_CheckRun(benchmark::State& state) { run_pipeline(state, true); }
void BM_CheckGroupsOnly(benchmark::State& state) { run_pipeline(state, false); }

// A document whose body is one paragraph of `runs` one-character runs and no w:pPr.
const std::string& long_paragraph_path(int runs) {
  static std::map<int, std::string> paths;
  auto found = paths.find(runs);
  if (found != paths.end()) return found->second;
  std::string body = "<w:p>";
  body.reserve(static_cast<std::size_t>(runs) * 24 + 16);
  for (int i = 0; i < runs; ++i) body += "<w:r><w:t>字</w:t></w:r>";
  body += "</w:p>";
  velqor::testdocx::DocxBuilder builder;
  builder.body(std::move(body));
  return paths
      .emplace(runs, builder.write(work_folder(), "long-" + std::to_string(runs) + ".docx"))
      .first->second;
}

void BM_LongParagraph(benchmark::State& state) {
  const int runs = static_cast<int>(state.range(0));
  const std::string& source = long_paragraph_path(runs);
  const velqor::RuleSet rules = bench_rules();
  velqor::SilentProgress sink;
  for (auto _ : state) {
    auto run = velqor::run_check_pipeline(source, rules, std::nullopt, 15, std::nullopt, sink);
    if (!run) {
      state.SkipWithError(velqor::fmt_run_error(run.error()).c_str());
      break;
    }
    benchmark::DoNotOptimize(run);
  }
  state.SetComplexityN(runs);
}

BENCHMARK(BM_CheckRun)->Arg(30)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_CheckGroupsOnly)->Arg(30)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK(BM_LongParagraph)->Arg(12'500)->Arg(25'000)->Arg(50'000)->Arg(100'000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
