// The commented copy of a long bid: anchoring a comment on every body paragraph and writing the
// package, and the byte-range edits of a large main part on their own.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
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

// A one-paragraph document and one body finding, written as a commented copy again and again.
struct SmallCopy {
  velqor::testdocx::TempDir dir;
  std::string path;
  std::optional<velqor::DocxPackage> package;
  std::optional<velqor::DocumentParts> parts;
  std::vector<velqor::Paragraph> body;
};

// Opens `builder`'s document; an empty message when it opened.
std::string open_small_copy(const velqor::testdocx::DocxBuilder& builder, SmallCopy& copy) {
  copy.path = builder.write(copy.dir, "in.docx");
  auto package = velqor::open_docx_package(copy.path);
  if (!package) return package.error();
  copy.package.emplace(std::move(*package));
  auto parts = velqor::collect_standard_parts(*copy.package);
  if (!parts) return parts.error();
  copy.parts.emplace(std::move(*parts));
  auto body = velqor::walk_story(*copy.parts, "document", copy.parts->main,
                                 velqor::paragraph_heading_level);
  if (!body) return body.error();
  copy.body = std::move(*body);
  return {};
}

// Writes the copy of `copy` with `findings`, every one anchored, each iteration; the parsed
// comments part is dropped between iterations, so each reads it as a run does.
void write_copies(benchmark::State& state, SmallCopy& copy,
                  const std::vector<velqor::Finding>& findings) {
  const auto summary = velqor::summarize_findings(findings, 0);
  std::vector<velqor::Finding> anchored;
  const velqor::SortedFindings sorted = summary.sorted(findings);
  for (std::size_t i : summary.anchored) anchored.push_back(sorted[i]);
  const velqor::AnnotateSource source{"2024-01-01T00:00:00Z", copy.path, "审阅", "SY"};
  const std::filesystem::path out = std::filesystem::path(copy.dir.path()) / "in-带批注.docx";
  const velqor::OverviewContext overview = velqor::overview_context(summary, findings, 0);
  for (auto _ : state) {
    auto outcome =
        velqor::annotate_document(source, *copy.parts, copy.body, anchored, out, overview);
    if (!outcome) return state.SkipWithError(outcome.error().c_str());
    benchmark::DoNotOptimize(outcome->comments_written);
    state.PauseTiming();
    std::filesystem::remove(outcome->docx_path);
    if (copy.parts->comments) velqor::release_part_xml(*copy.parts, *copy.parts->comments);
    state.ResumeTiming();
  }
}

velqor::Finding body_finding(std::string part, std::uint32_t paragraph, std::string message) {
  velqor::Finding f;
  f.location.part = std::move(part);
  f.location.paragraph_index = paragraph;
  f.rule_id = "font.size.body";
  f.severity = velqor::Severity::Major;
  f.message = std::move(message);
  return f;
}

// Arg: namespace declarations on the root of the document's comments part, and nothing else in
// it. w is bound to another namespace, and so are velqorw, velqorw2, velqorw3 … up to the count:
// the copy's comments take the next free prefix.
void BM_AnnotateCommentsRootDeclarations(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  std::string root = "<w:comments xmlns:w=\"urn:other\" xmlns:velqorw=\"urn:v\"";
  for (int n = 2; n < count; ++n) {
    root += " xmlns:velqorw" + std::to_string(n) + "=\"urn:v" + std::to_string(n) + "\"";
  }
  root += "/>";
  velqor::testdocx::DocxBuilder builder;
  builder.body("<w:p><w:r><w:t>甲</w:t></w:r></w:p>").comments(root);
  SmallCopy copy;
  if (std::string error = open_small_copy(builder, copy); !error.empty()) {
    return state.SkipWithError(error.c_str());
  }
  write_copies(state, copy, {body_finding("document", 0, "字号不符")});
  state.counters["bytes"] = static_cast<double>(root.size());
}
BENCHMARK(BM_AnnotateCommentsRootDeclarations)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// Args: header parts with findings, findings (spread evenly over them, every one anchored). The
// part labels are about 200 characters long, as long part names make them.
void BM_AnnotateFindingsOfManyParts(benchmark::State& state) {
  const auto parts = static_cast<int>(state.range(0));
  const auto count = static_cast<int>(state.range(1));
  const std::string stem = "header" + std::string(190, '0');
  std::vector<velqor::SharedText> labels;
  for (int i = 0; i < parts; ++i) {
    const std::string digits = std::to_string(i);
    labels.emplace_back(stem + std::string(6 - digits.size(), '0') + digits);
  }
  std::vector<velqor::Finding> findings;
  for (int i = 0; i < count; ++i) {
    findings.push_back(body_finding("", static_cast<std::uint32_t>(i / parts), "页眉字号不符"));
    findings.back().location.part = labels[static_cast<std::size_t>(i % parts)];
  }
  velqor::testdocx::DocxBuilder builder;
  builder.body("<w:p><w:r><w:t>甲</w:t></w:r></w:p>");
  SmallCopy copy;
  if (std::string error = open_small_copy(builder, copy); !error.empty()) {
    return state.SkipWithError(error.c_str());
  }
  write_copies(state, copy, findings);
}
BENCHMARK(BM_AnnotateFindingsOfManyParts)
    ->Args({1000, 50000})
    ->Args({10000, 50000})
    ->Args({10000, 130005})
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
