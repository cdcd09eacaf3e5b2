// Story walk of a large generated bid: every story walked, every paragraph's runs and text built.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "docx_builder.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "model/walker.h"
#include "story_bid.h"

namespace {

using velqor::testdocx::DocxBuilder;
using velqor::testdocx::TempDir;

// Size of the generated bid: 200 chapters of the plain story bid.
constexpr int kChapters = 200;

DocxBuilder large_bid() {
  DocxBuilder builder;
  builder.body(velqor::storybid::story_body({kChapters, false}));
  velqor::storybid::add_header_footer_notes(builder);
  return builder;
}

// The opened bid, shared by the benchmarks; its trees are parsed by the first walk.
struct OpenedBid {
  TempDir dir;
  std::unique_ptr<velqor::DocxPackage> package;
  std::unique_ptr<velqor::DocumentParts> parts;
  std::string path;
};

OpenedBid& opened_bid() {
  static OpenedBid bid;
  static const bool opened = [] {
    bid.path = large_bid().write(bid.dir, "large-bid.docx");
    auto package = velqor::open_docx_package(bid.path);
    if (!package.ok()) return false;
    bid.package = std::make_unique<velqor::DocxPackage>(std::move(package).value());
    auto parts = velqor::collect_standard_parts(*bid.package);
    if (!parts.ok()) return false;
    bid.parts = std::make_unique<velqor::DocumentParts>(std::move(parts).value());
    return true;
  }();
  (void)opened;
  return bid;
}

std::size_t walk_and_read(const velqor::DocumentParts& parts, benchmark::State& state) {
  auto records = velqor::walk_all_stories(parts, velqor::heading_level_closure);
  if (!records.ok()) {
    state.SkipWithError(records.error().c_str());
    return 0;
  }
  std::size_t chars = 0;
  for (const velqor::Paragraph& p : *records) {
    chars += velqor::paragraph_runs(p).size();
    chars += velqor::paragraph_text(p).text.size();
  }
  benchmark::DoNotOptimize(chars);
  return records->size();
}

// Walk and text with every part already parsed: the cost the check run adds per document.
void BM_WalkAllStoriesWithText(benchmark::State& state) {
  OpenedBid& bid = opened_bid();
  if (!bid.parts) {
    state.SkipWithError("the generated bid did not open");
    return;
  }
  std::size_t paragraphs = walk_and_read(*bid.parts, state);  // parses the parts once
  for (auto _ : state) paragraphs = walk_and_read(*bid.parts, state);
  state.counters["paragraphs"] = static_cast<double>(paragraphs);
  // Every record is first touched by the walk, so its size sets the pages a walk touches.
  state.counters["record bytes"] = static_cast<double>(sizeof(velqor::Paragraph));
  // The process's peak resident memory so far: the walk's own peak when this benchmark is run
  // alone (--benchmark_filter).
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) == 0) {
    state.counters["peak MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  }
  state.counters["paragraphs/s"] =
      benchmark::Counter(static_cast<double>(paragraphs) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WalkAllStoriesWithText)->Unit(benchmark::kMillisecond);

// Opening, parsing, walking and reading every paragraph, from the file.
void BM_OpenParseWalkWithText(benchmark::State& state) {
  OpenedBid& bid = opened_bid();
  std::size_t paragraphs = 0;
  for (auto _ : state) {
    auto package = velqor::open_docx_package(bid.path);
    if (!package.ok()) {
      state.SkipWithError(package.error().c_str());
      return;
    }
    auto parts = velqor::collect_standard_parts(*package);
    if (!parts.ok()) {
      state.SkipWithError(parts.error().c_str());
      return;
    }
    paragraphs = walk_and_read(*parts, state);
  }
  state.counters["paragraphs"] = static_cast<double>(paragraphs);
}
BENCHMARK(BM_OpenParseWalkWithText)->Unit(benchmark::kMillisecond);

}  // namespace
