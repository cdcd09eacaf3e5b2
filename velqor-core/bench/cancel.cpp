// How long a cancel takes to be answered while a large bid is read: a 150-chapter bid off the
// baseline with its body repeated 25 times (about 315,000 paragraphs, a main part of some 140 MB),
// cancelled from another thread `delay` milliseconds after the run started, as the desktop
// program's cancel command does. The time measured is from the cancel to the run's return; the
// delays reach from the package's reading through the parsing and the walk to the context. Beside
// it, the longest stretch of that reading without a question to the sink. Another document can be
// named by VELQOR_BENCH_DOCX (bid-xl's body ×25 is the figure the goal of half a second is for).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bidgen.h"
#include "docx_builder.h"
#include "pipeline/pipeline.h"
#include "ruleset/baseline.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Copies of the generated bid's body in the document measured.
constexpr int kBodyCopies = 25;

velqor::testdocx::TempDir& work_folder() {
  static velqor::testdocx::TempDir folder;
  return folder;
}

// The 150-chapter bid off the baseline with its body (all before the final section properties)
// repeated kBodyCopies times; the pictures and other parts stay as they are.
std::string repeated_bid_bytes() {
  velqor::bidgen::BidSpec spec;
  spec.pages = 450;
  spec.pages_per_chapter = 3;
  spec.off_baseline = true;
  std::vector<velqor::testdocx::ZipEntrySpec> entries = velqor::bidgen::make_bid(spec).entries();
  for (velqor::testdocx::ZipEntrySpec& entry : entries) {
    if (entry.name != "word/document.xml") continue;
    const std::string& text = entry.data;
    const std::size_t start = text.find("<w:body>") + std::string_view("<w:body>").size();
    const std::size_t end = text.rfind("<w:sectPr");
    std::string repeated = text.substr(0, start);
    repeated.reserve(text.size() * kBodyCopies);
    for (int i = 0; i < kBodyCopies; ++i) repeated.append(text, start, end - start);
    repeated.append(text, end);
    entry.data = std::move(repeated);
    entry.deflate_level = 1;
  }
  return velqor::testdocx::zip_bytes(entries);
}

const std::string& document_path() {
  static const std::string path = [] {
    if (const char* own = std::getenv("VELQOR_BENCH_DOCX")) return std::string(own);
    return work_folder().write("bid-x25.docx", repeated_bid_bytes());
  }();
  return path;
}

// Answers the flag another thread sets; counts the groups reported.
class FlagSink final : public velqor::ProgressSink {
 public:
  explicit FlagSink(const std::atomic<bool>& flag) : flag_(flag) {}
  void progress(std::string_view, std::size_t done, std::size_t) override { groups_done = done; }
  bool is_cancelled() override { return flag_.load(); }
  std::size_t groups_done = 0;

 private:
  const std::atomic<bool>& flag_;
};

void BM_CancelWhileReading(benchmark::State& state) {
  const auto delay = std::chrono::milliseconds(state.range(0));
  velqor::RuleFileResult rules = velqor::load_baseline_rule_set();
  if (!rules) return state.SkipWithError("the baseline rule set does not load");
  const std::string& source = document_path();
  double slowest = 0;
  std::size_t groups_done = 0;
  int round = 0;
  for (auto _ : state) {
    std::atomic<bool> flag{false};
    std::atomic<Clock::rep> cancelled_at{0};
    FlagSink sink(flag);
    const fs::path output = fs::path(work_folder().path()) / ("out-" + std::to_string(round++));
    const Clock::time_point started = Clock::now();
    std::thread canceller([&] {
      std::this_thread::sleep_until(started + delay);
      cancelled_at = Clock::now().time_since_epoch().count();
      flag = true;
    });
    auto run = velqor::run_check_pipeline(source, *rules, output, 15, std::nullopt, sink);
    const Clock::time_point returned = Clock::now();
    canceller.join();
    if (run || run.error().kind != velqor::RunError::Kind::Cancelled) {
      return state.SkipWithError("the run ended before the cancel");
    }
    if (fs::exists(output) && !fs::is_empty(output)) {
      return state.SkipWithError("the cancelled run left files behind");
    }
    const std::chrono::duration<double> answered =
        returned - Clock::time_point(Clock::duration(cancelled_at.load()));
    state.SetIterationTime(answered.count());
    slowest = std::max(slowest, answered.count());
    groups_done = std::max(groups_done, sink.groups_done);
  }
  state.counters["slowest ms"] = slowest * 1000;
  // 0: every cancel was answered before the first group ended, while the document was read.
  state.counters["groups done"] = static_cast<double>(groups_done);
}

// Records when it is asked; says stop at the first question after the first group's report.
class ClockSink final : public velqor::ProgressSink {
 public:
  void progress(std::string_view, std::size_t, std::size_t) override { reported = true; }
  bool is_cancelled() override {
    if (reported) return true;
    asked.push_back(Clock::now());
    return false;
  }
  bool reported = false;
  std::vector<Clock::time_point> asked;
};

// The longest stretch of the reading without a question to the sink, from the run's start to the
// first group's question: how long a cancel can wait while the document is read, on this machine.
void BM_LongestSilenceWhileReading(benchmark::State& state) {
  velqor::RuleFileResult rules = velqor::load_baseline_rule_set();
  if (!rules) return state.SkipWithError("the baseline rule set does not load");
  const std::string& source = document_path();
  std::size_t questions = 0;
  for (auto _ : state) {
    ClockSink sink;
    const Clock::time_point started = Clock::now();
    auto run = velqor::run_check_pipeline(source, *rules, std::nullopt, 15, std::nullopt, sink);
    if (run || sink.asked.empty()) return state.SkipWithError("the run was not cancelled");
    Clock::duration longest = sink.asked.front() - started;
    for (std::size_t i = 1; i < sink.asked.size(); ++i) {
      longest = std::max(longest, sink.asked[i] - sink.asked[i - 1]);
    }
    state.SetIterationTime(std::chrono::duration<double>(longest).count());
    questions = sink.asked.size();
  }
  // The questions before the first group, the group's own included.
  state.counters["questions"] = static_cast<double>(questions);
}

BENCHMARK(BM_LongestSilenceWhileReading)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_CancelWhileReading)
    ->Arg(100)
    ->Arg(300)
    ->Arg(700)
    ->Arg(1200)
    ->Arg(1800)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
