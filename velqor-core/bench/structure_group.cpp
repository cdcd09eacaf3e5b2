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

// The rule set the bid is checked under, parsed by rule_set_from_yaml in open_bid. It gives
// header, footer, cover and structure settings, including a page limit and three numbering levels.
const char* const kRules = R"(
headerfooter: {header: forbid, footer: page_number_only, page_number: forbid, toc: require,
               toc_must_be_field: true}
cover: {forbid: true, required_keywords: [项目名称, 投标人, 日期]}
structure:
  pages: {max: 300}
  numbering_levels: ["一、", {format: "1.1", separators: [space, none]}, "1.1.1"]
)";

// Opens the generated bid of the size the benchmark argument gives. On failure it marks the
// benchmark skipped with the error text and returns null, so each caller returns before its timed
// loop.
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
    // The bid is opened once, outside the loop, so only the structure checks over the shared
    // context are timed.
    velqor::FindingsResult findings = velqor::check_structure(*bid->context);
    benchmark::DoNotOptimize(findings);
  }
  // Paired with Complexity(): the three arguments 75, 150 and 300 let the library fit how time
  // grows with bid size.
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
    // The blocks are rebuilt in every iteration, so their cost is timed together with the
    // page-start queries.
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

// A hostile body: long runs of empty paragraphs, each ending a section, between short texts.
void BM_PageStartsManySections(benchmark::State& state) {
  std::string body;
  for (int k = 0; k < state.range(0); ++k) {
    // Only every 50th paragraph (k = 0, 50, …) has text. The other 49 are empty and each ends a
    // continuous section, so 5,000 paragraphs give 100 texts and 4,900 section breaks.
    body += k % 50 == 0
                ? "<w:p><w:r><w:t>正文</w:t></w:r></w:p>"
                : "<w:p><w:pPr><w:sectPr><w:type w:val=\"continuous\"/></w:sectPr></w:pPr></w:p>";
  }
  velqor::testdocx::DocxBuilder doc;
  // The bare closing w:sectPr ends the body's last section.
  doc.body(body + "<w:sectPr/>");
  velqor::testdocx::TempDir dir;
  auto package = velqor::open_docx_package(doc.write(dir, "b.docx"));
  // Each setup step that fails skips the benchmark and returns before the loop.
  if (!package) return state.SkipWithError(package.error().c_str());
  auto parts = velqor::collect_standard_parts(*package);
  if (!parts) return state.SkipWithError(parts.error().c_str());
  // An empty rule set: the context is built without any rules.
  auto rules = velqor::rule_set_from_yaml("{}");
  if (!rules) return state.SkipWithError("rules");
  auto context = velqor::build_check_context(*parts, *rules);
  if (!context) return state.SkipWithError("context");
  for (auto _ : state) {
    const velqor::BodyBlocks blocks = velqor::body_blocks(*context);
    std::size_t starts = 0;
    for (std::size_t i = 0; i < blocks.blocks.size(); ++i) {
      starts += velqor::starts_new_page(*context, blocks, i) ? 1 : 0;
      // Both queries are made for every block: the page model's and the section list's answer for
      // the block's node.
      starts += velqor::section_starts_new_page(blocks.blocks[i].node, blocks.sections) ? 1 : 0;
    }
    benchmark::DoNotOptimize(starts);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PageStartsManySections)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace
