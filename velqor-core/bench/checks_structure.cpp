// The structure sub-checks that walk the whole main story, over long generated bids: repeated
// paragraphs (hashed, so a bid twice as long costs twice as much), blank pages and page starts.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "checked_bid.h"
#include "checks/common/scoping.h"
#include "checks/structure/content.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "ruleset/services.h"

namespace {

const char* const kRules = R"(
structure:
  heading_continuity: true
  required_phrases: [施工组织设计, 《危大工程清单及安全管理措施表》]
  chapter_new_page: true
  attachment_new_page: [附表, 附件]
  forbid_blank_pages: true
  forbid_tables: true
  forbid_figures: true
  manual_numbering: true
  duplicate_paragraphs: true
)";

std::unique_ptr<velqor::bidgen::CheckedBid> open_bid(int pages, std::string& error) {
  return velqor::bidgen::open_checked_bid(pages, velqor::rule_set_from_yaml(kRules), error);
}

template <class SubCheck>
void run_sub_check(benchmark::State& state, SubCheck sub_check) {
  std::string error;
  auto bid = open_bid(static_cast<int>(state.range(0)), error);
  if (!bid) return state.SkipWithError(error.c_str());
  for (auto _ : state) {
    std::vector<velqor::Finding> findings;
    sub_check(*bid->context, findings);
    benchmark::DoNotOptimize(findings);
  }
  state.SetComplexityN(state.range(0));
}

void BM_DuplicateParagraphs(benchmark::State& state) {
  run_sub_check(state, velqor::check_duplicate_paragraphs);
}
BENCHMARK(BM_DuplicateParagraphs)
    ->Arg(75)
    ->Arg(150)
    ->Arg(300)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

void BM_BlankPages(benchmark::State& state) {
  run_sub_check(state, [](const velqor::CheckContext& context, std::vector<velqor::Finding>& out) {
    (void)velqor::check_blank_pages(context, out);
  });
}
BENCHMARK(BM_BlankPages)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_PageStartsAndPhrases(benchmark::State& state) {
  run_sub_check(state, [](const velqor::CheckContext& context, std::vector<velqor::Finding>& out) {
    velqor::check_heading_continuity(context, out);
    velqor::check_required_phrases(context, out);
    velqor::check_chapter_new_page(context, out);
    velqor::check_attachment_new_page(context, out);
  });
}
BENCHMARK(BM_PageStartsAndPhrases)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_TablesFiguresNumbering(benchmark::State& state) {
  run_sub_check(state, [](const velqor::CheckContext& context, std::vector<velqor::Finding>& out) {
    (void)velqor::check_forbidden_tables(context, out);
    velqor::check_forbidden_figures(context, out);
    velqor::check_manual_numbering(context, out);
  });
}
BENCHMARK(BM_TablesFiguresNumbering)->Arg(300)->Unit(benchmark::kMillisecond);

// A hostile body: every paragraph ends a section of its own, so each one asks where its section
// break leads.
void BM_BlankPagesEverySection(benchmark::State& state) {
  std::string body;
  for (int k = 0; k < state.range(0); ++k) {
    body += "<w:p><w:pPr><w:sectPr/></w:pPr><w:r><w:t>节</w:t></w:r></w:p>";
  }
  velqor::testdocx::DocxBuilder doc;
  doc.body(body + "<w:sectPr/>");
  velqor::testdocx::TempDir dir;
  auto package = velqor::open_docx_package(doc.write(dir, "s.docx"));
  if (!package) return state.SkipWithError(package.error().c_str());
  auto parts = velqor::collect_standard_parts(*package);
  if (!parts) return state.SkipWithError(parts.error().c_str());
  auto rules = velqor::rule_set_from_yaml("structure: {forbid_blank_pages: true}\n");
  if (!rules) return state.SkipWithError("rules");
  auto context = velqor::build_check_context(*parts, *rules);
  if (!context) return state.SkipWithError("context");
  for (auto _ : state) {
    std::vector<velqor::Finding> findings;
    (void)velqor::check_blank_pages(*context, findings);
    benchmark::DoNotOptimize(findings);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BlankPagesEverySection)
    ->Arg(2000)
    ->Arg(8000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace
