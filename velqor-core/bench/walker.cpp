// Story walk of a large generated bid: every story walked, every paragraph's runs and text built.
#include <malloc.h>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "docx_builder.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "model/walker.h"
#include "story_bid.h"
#include "wml_text.h"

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

// ---- Many header parts --------------------------------------------------------------------------

// A package of `count` header parts of one paragraph each, opened once per argument; the
// benchmarks below walk each part as a story of its own, as the header and footer checks do.
struct OpenedHeaders {
  TempDir dir;
  std::unique_ptr<velqor::DocxPackage> package;
  std::unique_ptr<velqor::DocumentParts> parts;
  std::vector<velqor::StoryRef> stories;
};

OpenedHeaders* opened_headers(std::int64_t count, benchmark::State& state) {
  static std::map<std::int64_t, std::unique_ptr<OpenedHeaders>> opened;
  std::unique_ptr<OpenedHeaders>& slot = opened[count];
  if (slot) return slot.get();
  auto headers = std::make_unique<OpenedHeaders>();
  DocxBuilder builder;
  builder.body("<w:p><w:r><w:t>正文</w:t></w:r></w:p>");
  for (std::int64_t i = 0; i < count; ++i) {
    builder.header(velqor::testdocx::wrap_w(
        "w:hdr", "<w:p><w:r><w:t>第 " + std::to_string(i + 1) + " 节页眉</w:t></w:r></w:p>"));
  }
  auto package = velqor::open_docx_package(builder.write(headers->dir, "headers.docx"));
  if (!package.ok()) {
    state.SkipWithError(package.error().c_str());
    return nullptr;
  }
  headers->package = std::make_unique<velqor::DocxPackage>(std::move(package).value());
  auto parts = velqor::collect_standard_parts(*headers->package);
  if (!parts.ok()) {
    state.SkipWithError(parts.error().c_str());
    return nullptr;
  }
  headers->parts = std::make_unique<velqor::DocumentParts>(std::move(parts).value());
  for (const velqor::PartName& part : headers->parts->headers) {
    headers->stories.push_back({velqor::story_label(part), part});
  }
  // Parsed here, so that the timing is the walks' own.
  for (const velqor::StoryRef& story : headers->stories) {
    if (!velqor::part_xml(*headers->parts, story.part).ok()) {
      state.SkipWithError("a header part did not parse");
      return nullptr;
    }
  }
  slot = std::move(headers);
  return slot.get();
}

// Each of the argument's header parts walked with walk_story, one call per part: each call
// looks its part up among all the header parts, so the time grows with the square of their
// number.
void BM_WalkHeaderPartsOneByOne(benchmark::State& state) {
  OpenedHeaders* headers = opened_headers(state.range(0), state);
  if (headers == nullptr) return;
  for (auto _ : state) {
    std::size_t records = 0;
    for (const velqor::StoryRef& story : headers->stories) {
      auto walked = velqor::walk_story(*headers->parts, story.label, story.part,
                                       velqor::heading_level_closure);
      if (!walked.ok()) return state.SkipWithError(walked.error().c_str());
      records += walked->size();
    }
    benchmark::DoNotOptimize(records);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same parts walked by walk_each_story: what names them looked up once for all, and one
// text store for all their records.
void BM_WalkEachHeaderPart(benchmark::State& state) {
  OpenedHeaders* headers = opened_headers(state.range(0), state);
  if (headers == nullptr) return;
  for (auto _ : state) {
    auto walked =
        velqor::walk_each_story(*headers->parts, headers->stories, velqor::heading_level_closure);
    if (!walked.ok()) return state.SkipWithError(walked.error().c_str());
    benchmark::DoNotOptimize(walked->size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_WalkHeaderPartsOneByOne)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkEachHeaderPart)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);

// ---- Many records under long headings -----------------------------------------------------------

// A body of `count` records (empty paragraphs, or level-9 headings titled "x") under the first
// nine (eight) heading levels, each titled `title_chars` Chinese characters. Only one is kept
// open at a time: a million records' trees are large.
struct OpenedHeadings {
  std::int64_t count = 0, title_chars = 0, headings = 0;
  TempDir dir;
  std::unique_ptr<velqor::DocxPackage> package;
  std::unique_ptr<velqor::DocumentParts> parts;
};

OpenedHeadings* opened_headings(benchmark::State& state) {
  static std::unique_ptr<OpenedHeadings> open;
  const std::int64_t count = state.range(0);
  const std::int64_t title_chars = state.range(1);
  const std::int64_t headings = state.range(2);
  if (open && open->count == count && open->title_chars == title_chars &&
      open->headings == headings) {
    return open.get();
  }
  open.reset();
  auto made = std::make_unique<OpenedHeadings>();
  made->count = count;
  made->title_chars = title_chars;
  made->headings = headings;
  std::string body;
  for (int level = 1; level <= (headings != 0 ? 8 : 9); ++level) {
    std::string title = std::to_string(level);
    for (std::int64_t k = 1; k < title_chars; ++k) title += "章";
    body += velqor::testdocx::heading(level, title);
  }
  const std::string repeated = headings != 0 ? velqor::testdocx::heading(9, "x") : "<w:p/>";
  body.reserve(body.size() + repeated.size() * static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) body += repeated;
  DocxBuilder builder;
  builder.body(body);
  auto package = velqor::open_docx_package(builder.write(made->dir, "headings.docx"));
  if (!package.ok()) {
    state.SkipWithError(package.error().c_str());
    return nullptr;
  }
  made->package = std::make_unique<velqor::DocxPackage>(std::move(package).value());
  auto parts = velqor::collect_standard_parts(*made->package);
  if (!parts.ok()) {
    state.SkipWithError(parts.error().c_str());
    return nullptr;
  }
  made->parts = std::make_unique<velqor::DocumentParts>(std::move(parts).value());
  // Parsed here, so that the timing is the walk's own.
  if (!velqor::part_xml(*made->parts, made->parts->main).ok()) {
    state.SkipWithError("the body did not parse");
    return nullptr;
  }
  open = std::move(made);
  return open.get();
}

// Bytes the allocator has handed out and not had back.
std::size_t allocated_bytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The walk of records under long or short titles (arguments: records, title characters, whether
// the records are headings themselves). "held MiB" is what the walk's records and texts hold
// while they live: the titles above a record should cost it nothing.
void BM_WalkUnderHeadings(benchmark::State& state) {
  OpenedHeadings* opened = opened_headings(state);
  if (opened == nullptr) return;
  double held = 0;
  for (auto _ : state) {
    const std::size_t before = allocated_bytes();
    auto records = velqor::walk_all_stories(*opened->parts, velqor::heading_level_closure);
    if (!records.ok()) return state.SkipWithError(records.error().c_str());
    held = static_cast<double>(allocated_bytes() - before) / (1024.0 * 1024.0);
    benchmark::DoNotOptimize(records->data());
  }
  state.counters["held MiB"] = held;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_WalkUnderHeadings)
    ->ArgNames({"records", "title", "headings"})
    ->ArgsProduct({{100'000, 1'000'000}, {1, 40}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
