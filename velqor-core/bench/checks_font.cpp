// The font group over a long generated bid, next to the bare cost of resolving the effective
// properties of every text run it visits: the group should stay within a small multiple of it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "checked_bid.h"
#include "checks/common/scoping.h"
#include "checks/font.h"
#include "resolver/cascade.h"
#include "ruleset/baseline.h"
#include "ruleset/services.h"
#include "text/pystr.h"
#include "xml/xml_ns.h"

namespace {

// The bid under the baseline rule set, whose body scope switches on every font sub-check.
std::unique_ptr<velqor::bidgen::CheckedBid> open_bid(int pages, std::string& error) {
  auto bid = velqor::bidgen::open_checked_bid(pages, velqor::load_baseline_rule_set(), error);
  // Shared with the paragraph group; not timed here.
  if (bid) velqor::paragraph_scopes(*bid->context);
  return bid;
}

void BM_CheckFonts(benchmark::State& state) {
  std::string error;
  auto bid = open_bid(static_cast<int>(state.range(0)), error);
  if (!bid) return state.SkipWithError(error.c_str());
  std::size_t findings = 0;
  for (auto _ : state) {
    auto result = velqor::check_fonts(*bid->context);
    findings = result->size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_CheckFonts)->Arg(300)->Unit(benchmark::kMillisecond);

// The 150-chapter bid off the baseline: most body runs break several font rules, so this times
// the cost of making findings (about 20,000) rather than of resolving properties.
void BM_CheckFontsManyFindings(benchmark::State& state) {
  velqor::bidgen::time_group_with_many_findings(state, velqor::check_fonts);
}
BENCHMARK(BM_CheckFontsManyFindings)->Unit(benchmark::kMillisecond);

// The model's own share: the effective properties of every non-blank run of every scoped,
// non-blank paragraph, resolved exactly as the group resolves them.
void BM_ResolveScopedRuns(benchmark::State& state) {
  std::string error;
  auto bid = open_bid(static_cast<int>(state.range(0)), error);
  if (!bid) return state.SkipWithError(error.c_str());
  const velqor::CheckContext& context = *bid->context;
  const velqor::ParagraphScopes& scopes = velqor::paragraph_scopes(context);
  std::size_t runs = 0;
  for (auto _ : state) {
    runs = 0;
    std::string text;
    for (std::size_t i = 0; i < context.paragraphs.size(); ++i) {
      if (!scopes[i] || !context.scopes[*scopes[i]].rule->font) continue;
      const velqor::Paragraph& paragraph = context.paragraphs[i];
      if (velqor::py_is_blank(velqor::paragraph_text(paragraph).text)) continue;
      for (const velqor::RunRef& run : velqor::paragraph_runs(paragraph)) {
        text.clear();
        velqor::append_run_text(run.element, text);
        if (velqor::py_is_blank(text)) continue;
        auto props = velqor::shared_folded_run_props(context.style_sheet, paragraph,
                                                     run.element.child(velqor::ns::w, "rPr"));
        benchmark::DoNotOptimize(props);
        ++runs;
      }
    }
  }
  state.counters["runs"] = static_cast<double>(runs);
}
BENCHMARK(BM_ResolveScopedRuns)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
