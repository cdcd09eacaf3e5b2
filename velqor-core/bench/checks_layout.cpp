// The layout group over a long generated bid with every layout rule switched on.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "checked_bid.h"
#include "checks/layout/layout.h"
#include "ruleset/services.h"

namespace {

const char* const kRules = R"(
layout:
  forbid_page_background: true
  require_centered_figures: true
  shape_border: {width: 0.5, style: single}
  max_consecutive_empty: 1
  figures_placement: in_chapter
  require_grayscale_images: true
  drawing_regions: [总平面布置图, 网络拓扑]
)";

void BM_CheckLayout(benchmark::State& state) {
  velqor::bidgen::time_group_on_bid(state, kRules, velqor::check_layout);
}
BENCHMARK(BM_CheckLayout)->Arg(300)->Unit(benchmark::kMillisecond);

// One paragraph of the argument's number of shapes, each of its own two colours: each colour is
// listed once, looked up in the colours before it in one step.
void BM_LayoutManyShapeColours(benchmark::State& state) {
  std::string shapes;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    shapes += fmt::format(R"(<w:pict><v:rect strokecolor="#{0:04X}FF" fillcolor="#FF{0:04X}"/>)"
                          "</w:pict>",
                          i);
  }
  velqor::testdocx::DocxBuilder doc;
  doc.body("<w:p><w:r>" + shapes + "</w:r></w:p>");
  std::string error;
  velqor::RuleFileResult rules =
      velqor::rule_set_from_yaml("layout: {require_grayscale_images: true}\n");
  auto bid = velqor::bidgen::open_checked_docx(doc, rules, error);
  if (!bid) return state.SkipWithError(error.c_str());
  for (auto _ : state) {
    auto findings = velqor::check_layout(*bid->context);
    benchmark::DoNotOptimize(findings);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LayoutManyShapeColours)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
