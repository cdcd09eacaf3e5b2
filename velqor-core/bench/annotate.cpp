// The commented copy of a long bid: anchoring a comment on every body paragraph and writing the
// package, and the byte-range edits of a large main part on their own.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bidgen.h"
#include "docx_builder.h"
#include "findings/summary.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "model/walker.h"
#include "report/annotate.h"
#include "report/package_write.h"

namespace {

// Args: pages of the bid; 1 for a finding on every body paragraph, 0 for one on every 100th (as
// a bid near the baseline gives); 1 to hand over the body of a walk done beforehand (as the check
// run does), 0 to let the copy walk the body itself.
void BM_AnnotateDocument(benchmark::State& state) {
  velqor::bidgen::BidSpec spec;
  spec.pages = static_cast<int>(state.range(0));
  const std::size_t every = state.range(1) != 0 ? 1 : 100;
  const bool run_walk = state.range(2) != 0;
  velqor::testdocx::TempDir dir;
  const std::string path = velqor::bidgen::make_bid(spec).write(dir, "bid.docx");
  auto package = velqor::open_docx_package(path);
  if (!package) return state.SkipWithError(package.error().c_str());
  auto parts = velqor::collect_standard_parts(*package);
  if (!parts) return state.SkipWithError(parts.error().c_str());
  auto body = velqor::walk_story(*parts, "document", parts->main, velqor::paragraph_heading_level);
  if (!body) return state.SkipWithError(body.error().c_str());

  std::vector<velqor::Finding> findings;
  for (const velqor::Paragraph& p : *body) {
    if (p.index % every != 0) continue;
    velqor::Finding f;
    f.location.part = "document";
    f.location.paragraph_index = p.index;
    f.rule_id = "font.size.body";
    f.severity = velqor::Severity::Major;
    f.expected = "小四";
    f.actual = "五号";
    f.message = "字号应为小四（12 磅），实为五号（10.5 磅）";
    findings.push_back(std::move(f));
  }
  for (int i = 0; i < 200; ++i) {
    velqor::Finding f = findings.front();
    f.location.part = "header1";
    findings.push_back(std::move(f));
  }
  const auto summary = velqor::summarize_findings(findings, 0);
  std::vector<velqor::Finding> anchored;
  const velqor::SortedFindings sorted = summary.sorted(findings);
  for (std::size_t i : summary.anchored) anchored.push_back(sorted[i]);
  const velqor::AnnotateSource source{"2024-01-01T00:00:00Z", path, "审阅", "SY"};
  const std::filesystem::path out = std::filesystem::path(dir.path()) / "bid-带批注.docx";
  const velqor::OverviewContext overview = velqor::overview_context(summary, findings, 0);
  for (auto _ : state) {
    auto outcome = run_walk
                       ? velqor::annotate_document(source, *parts, *body, anchored, out, overview)
                       : velqor::annotate_document(source, *parts, anchored, out, overview);
    if (!outcome) return state.SkipWithError(outcome.error().c_str());
    benchmark::DoNotOptimize(outcome->comments_written);
    // Each copy takes a free name; the next one is written under the same name again.
    state.PauseTiming();
    std::filesystem::remove(outcome->docx_path);
    state.ResumeTiming();
  }
  state.counters["paragraphs"] = static_cast<double>(body->size());
  state.counters["comments"] = static_cast<double>(summary.anchored.size());
}
BENCHMARK(BM_AnnotateDocument)
    ->Args({300, 1, 0})
    ->Args({300, 1, 1})
    ->Args({450, 0, 0})
    ->Args({450, 0, 1})
    ->Unit(benchmark::kMillisecond);

void BM_ApplyInsertions(benchmark::State& state) {
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  std::string text = "<?xml version=\"1.0\"?>\r\n<w:document><w:body>";
  std::vector<velqor::Insertion> insertions;
  for (std::size_t i = 0; i < count; ++i) {
    text += "<w:p>";
    const std::size_t start = text.size();
    text += "<w:r><w:t>投标人应按照招标文件要求提交技术方案，内容包括施工组织设计。</w:t></w:r>";
    insertions.push_back({"<w:commentRangeStart w:id=\"1\"/>", start, start});
    insertions.push_back({"<w:commentRangeEnd w:id=\"1\"/>", text.size(), text.size()});
    text += "</w:p>";
  }
  text += "</w:body></w:document>";
  for (auto _ : state) {
    std::string out = velqor::apply_insertions(text, insertions);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ApplyInsertions)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
