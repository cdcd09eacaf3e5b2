// The punctuation and sealing groups over a long generated bid with every rule switched on, the
// punctuation group over one huge paragraph dense with marks and spaces (it must stay linear) and
// over many paragraphs of a list level of many children.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "checked_bid.h"
#include "checks/common/scoping.h"
#include "checks/punctuation.h"
#include "checks/sealing.h"
#include "ruleset/services.h"

namespace {

const char* const kRules = R"(
punctuation:
  chinese_only: true
  english_context: true
  forbid_multiple_spaces: true
  forbid_leading_space: true
  forbid_spaces: true
  special_symbols: ['★', '●', '√']
sealing:
  forbid_seal: true
  require_seal: true
  report_rsid: true
)";

void BM_CheckPunctuation(benchmark::State& state) {
  velqor::bidgen::time_group_on_bid(state, kRules, velqor::check_punctuation);
}
BENCHMARK(BM_CheckPunctuation)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_CheckSealing(benchmark::State& state) {
  velqor::bidgen::time_group_on_bid(state, kRules, velqor::check_sealing);
}
BENCHMARK(BM_CheckSealing)->Arg(300)->Unit(benchmark::kMillisecond);

// Times the punctuation group over `doc`.
void time_punctuation(benchmark::State& state, const velqor::testdocx::DocxBuilder& doc) {
  velqor::testdocx::TempDir dir;
  auto package = velqor::open_docx_package(doc.write(dir, "bid.docx"));
  if (!package) return state.SkipWithError(package.error().c_str());
  auto parts = velqor::collect_standard_parts(*package);
  if (!parts) return state.SkipWithError(parts.error().c_str());
  auto rules = velqor::rule_set_from_yaml(kRules);
  if (!rules) return state.SkipWithError("rules");
  auto context = velqor::build_check_context(*parts, *rules);
  if (!context) return state.SkipWithError("context");
  for (auto _ : state) {
    auto findings = velqor::check_punctuation(*context);
    benchmark::DoNotOptimize(findings);
  }
}

// Times the punctuation group over a document of one paragraph of `text`.
void time_one_paragraph(benchmark::State& state, const std::string& text) {
  velqor::testdocx::DocxBuilder doc;
  doc.body(R"(<w:p><w:r><w:t xml:space="preserve">)" + text + "</w:t></w:r></w:p>");
  time_punctuation(state, doc);
  state.SetComplexityN(state.range(0));
}

// One paragraph of `range(0)` repetitions of a piece holding every kind of mark the sub-checks
// look at, with runs of white space around Chinese separators between English words.
void BM_PunctuationLongParagraph(benchmark::State& state) {
  std::string text;
  for (int64_t i = 0; i < state.range(0); ++i)
    text += "型号 Model A, Type B，Hello   ，  World (mm)(见) 中文 ★ ";
  time_one_paragraph(state, text);
}
BENCHMARK(BM_PunctuationLongParagraph)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 14)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// One Chinese paragraph of `range(0)` half-width marks, each exempted by the span it stands in:
// a unit in parentheses (range(1) 0) or a web address (1). Goal: ten times the marks in at most
// twelve times the time.
void BM_PunctuationExemptMarks(benchmark::State& state) {
  const char* const piece = state.range(1) == 0 ? "中中中(m)" : "中中中中中中www.a,b";
  std::string text;
  for (int64_t i = 0; i < state.range(0); ++i) text += piece;
  time_one_paragraph(state, text + "中,");
}
BENCHMARK(BM_PunctuationExemptMarks)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// 5,000 paragraphs of one bulleted list level of `range(0)` children before its number format:
// each paragraph's bullet is asked for. Goal: ten times the children in about the same time.
void BM_PunctuationBulletLevelChildren(benchmark::State& state) {
  std::string padding;
  for (int64_t i = 0; i < state.range(0); ++i) padding += "<w:lvlJc/>";
  std::string body;
  for (int i = 0; i < 5000; ++i) {
    body += R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr>)"
            R"(<w:r><w:t>要点</w:t></w:r></w:p>)";
  }
  velqor::testdocx::DocxBuilder doc;
  doc.numbering(velqor::testdocx::wrap_w(
      "w:numbering", R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0">)" + padding +
                         R"(<w:numFmt w:val="bullet"/><w:lvlText w:val="●"/></w:lvl>)"
                         R"(</w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/>)"
                         R"(</w:num>)"));
  doc.body(body);
  time_punctuation(state, doc);
}
BENCHMARK(BM_PunctuationBulletLevelChildren)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
