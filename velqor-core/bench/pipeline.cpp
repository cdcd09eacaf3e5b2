// The whole check run (open, context, nine groups, summary, commented copy, workbook) on
// generated bids of 30, 100 and 300 pages with the baseline rule set; the time per page should
// stay flat as the bid grows. A 150-chapter bid off the baseline measures the cost of many
// findings, its conforming twin the floor of reading and walking. Also one paragraph of many
// one-character runs without w:pPr, as pasted or machine-written text gives: its time must grow
// linearly with the runs. The group phase alone, the nine groups in turn; reading and walking
// alone, the floor a run is measured against.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bidgen.h"
#include "checks/common/scoping.h"
#include "docx_builder.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "pipeline/pipeline.h"
#include "ruleset/baseline.h"

namespace {

namespace fs = std::filesystem;

// One folder for the whole benchmark: the generated bids and every run's outputs.
velqor::testdocx::TempDir& work_folder() {
  static velqor::testdocx::TempDir folder;
  return folder;
}

// The bid of a spec, generated and written once.
const std::string& bid_path(const velqor::bidgen::BidSpec& spec) {
  static std::map<std::string, std::string> paths;
  const std::string name = "bid-" + std::to_string(spec.pages) + "-" +
                           std::to_string(spec.pages_per_chapter) +
                           (spec.off_baseline ? "-off" : "") + ".docx";
  auto found = paths.find(name);
  if (found != paths.end()) return found->second;
  const std::string bytes = velqor::bidgen::make_bid(spec).bytes();
  return paths.emplace(name, work_folder().write(name, bytes)).first->second;
}

const std::string& bid_path(int pages) {
  velqor::bidgen::BidSpec spec;
  spec.pages = pages;
  return bid_path(spec);
}

// 150 chapters of three pages: about 12,600 paragraphs. Off the baseline, nearly every body
// paragraph breaks its font and paragraph rules (about 41,000 findings); the conforming bid of
// the same size gives a handful.
velqor::bidgen::BidSpec chapters_spec(bool off_baseline) {
  velqor::bidgen::BidSpec spec;
  spec.pages = 450;
  spec.pages_per_chapter = 3;
  spec.off_baseline = off_baseline;
  return spec;
}

velqor::RuleSet bench_rules() {
  velqor::RuleFileResult rules = velqor::load_baseline_rule_set();
  if (!rules) return velqor::RuleSet{};
  rules->identity.blacklist.emplace_back(velqor::bidgen::kPlantedCompany);
  return *rules;
}

void run_pipeline(benchmark::State& state, const std::string& source, int pages,
                  bool write_outputs) {
  const velqor::RuleSet rules = bench_rules();
  velqor::SilentProgress sink;
  int round = 0;
  std::size_t findings = 0;
  for (auto _ : state) {
    std::optional<fs::path> output;
    if (write_outputs) {
      output = fs::path(work_folder().path()) /
               ("out-" + std::to_string(pages) + "-" + std::to_string(round++));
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
  // The process's peak resident memory so far: the run's own peak when one benchmark is run
  // alone (--benchmark_filter), since what a run frees is kept for the next round.
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) == 0) {
    state.counters["peak MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  }
  state.SetComplexityN(pages);
}

void BM_CheckRun(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  run_pipeline(state, bid_path(pages), pages, true);
}
void BM_CheckGroupsOnly(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  run_pipeline(state, bid_path(pages), pages, false);
}

// Arg 1: the bid off the baseline; 0: the conforming one.
void BM_Chapters150(benchmark::State& state) {
  const velqor::bidgen::BidSpec spec = chapters_spec(state.range(0) != 0);
  run_pipeline(state, bid_path(spec), spec.pages, true);
}
void BM_Chapters150GroupsOnly(benchmark::State& state) {
  const velqor::bidgen::BidSpec spec = chapters_spec(state.range(0) != 0);
  run_pipeline(state, bid_path(spec), spec.pages, false);
}

// The workbook alone, for the findings of the 150-chapter bid off the baseline.
void BM_Chapters150Workbook(benchmark::State& state) {
  const velqor::RuleSet rules = bench_rules();
  velqor::SilentProgress sink;
  auto run = velqor::run_check_pipeline(bid_path(chapters_spec(true)), rules, std::nullopt, 15,
                                        std::nullopt, sink);
  if (!run) {
    state.SkipWithError(velqor::fmt_run_error(run.error()).c_str());
    return;
  }
  const fs::path path = fs::path(work_folder().path()) / "清单.xlsx";
  for (auto _ : state) {
    auto written = velqor::write_findings_workbook(run->findings, run->summary, path, "b.docx");
    if (!written) {
      state.SkipWithError(written.error().text.c_str());
      break;
    }
    // The workbook never replaces a file: the next round needs the name free again.
    fs::remove(*written);
  }
  state.counters["findings"] = static_cast<double>(run->findings.size());
}

// The nine groups alone on the 150-chapter bid off the baseline: the group phase of a run. Each
// round gets a fresh context, built outside the timing, since a run fills the paragraphs' cells
// once.
void BM_Chapters150GroupPhase(benchmark::State& state) {
  const velqor::RuleSet rules = bench_rules();
  const std::string& source = bid_path(chapters_spec(true));
  velqor::SilentProgress sink;
  std::size_t findings = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto package = velqor::open_docx_package(source);
    if (!package) return state.SkipWithError(package.error().c_str());
    auto parts = velqor::collect_standard_parts(*package);
    if (!parts) return state.SkipWithError(parts.error().c_str());
    auto built = velqor::build_check_context(*parts, rules);
    if (!built) return state.SkipWithError(velqor::fmt_run_error(built.error()).c_str());
    auto context = std::make_unique<velqor::CheckContext>(std::move(built).value());
    state.ResumeTiming();
    auto found = velqor::run_group_table(velqor::CHECK_GROUPS, *context, sink);
    if (!found) return state.SkipWithError(velqor::fmt_run_error(found.error()).c_str());
    findings = found->size();
    state.PauseTiming();
    std::vector<velqor::Finding>().swap(*found);
    context.reset();
    state.ResumeTiming();
  }
  state.counters["findings"] = static_cast<double>(findings);
}

// Reading and walking alone: open the package, collect its parts, parse and walk them into the
// check context.
void read_and_walk(benchmark::State& state, const std::string& source) {
  const velqor::RuleSet rules = bench_rules();
  for (auto _ : state) {
    auto package = velqor::open_docx_package(source);
    if (!package) return state.SkipWithError(package.error().c_str());
    auto parts = velqor::collect_standard_parts(*package);
    if (!parts) return state.SkipWithError(parts.error().c_str());
    auto built = velqor::build_check_context(*parts, rules);
    if (!built) return state.SkipWithError(velqor::fmt_run_error(built.error()).c_str());
    benchmark::DoNotOptimize(built);
  }
}

// Arg 1: the bid off the baseline; 0: the conforming one.
void BM_Chapters150ReadWalk(benchmark::State& state) {
  read_and_walk(state, bid_path(chapters_spec(state.range(0) != 0)));
}

// The same two on a document of one's own, named by VELQOR_BENCH_DOCX (skipped without it): run
// once each in a fresh process (--benchmark_min_time=0) to set a real bid's whole run beside its
// reading and walking, cold as the program meets them.
const char* own_document() { return std::getenv("VELQOR_BENCH_DOCX"); }

void BM_OwnDocumentReadWalk(benchmark::State& state) {
  const char* source = own_document();
  if (!source) return state.SkipWithError("VELQOR_BENCH_DOCX is not set");
  read_and_walk(state, source);
}

void BM_OwnDocumentRun(benchmark::State& state) {
  const char* source = own_document();
  if (!source) return state.SkipWithError("VELQOR_BENCH_DOCX is not set");
  run_pipeline(state, source, 1, true);
}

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
  return paths.emplace(runs, builder.write(work_folder(), "long-" + std::to_string(runs) + ".docx"))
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

BENCHMARK(BM_CheckRun)
    ->Arg(30)
    ->Arg(100)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_CheckGroupsOnly)
    ->Arg(30)
    ->Arg(100)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK(BM_Chapters150)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chapters150GroupsOnly)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chapters150ReadWalk)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwnDocumentReadWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwnDocumentRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chapters150Workbook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chapters150GroupPhase)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_LongParagraph)
    ->Arg(12'500)
    ->Arg(25'000)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
