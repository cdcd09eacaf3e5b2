// The paragraph and page-setup groups over a long generated bid: every body paragraph checked
// against a full paragraph rule, and every section against a full page rule; the paragraph group
// over one table cell of many paragraphs, and the page group over many sections that share one
// settings part of many children.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "checked_bid.h"
#include "checks/common/scoping.h"
#include "checks/page.h"
#include "checks/paragraph.h"
#include "ruleset/services.h"

namespace {

const char* const kRules = R"(
page:
  size: A4
  orientation: portrait
  margin: {top: 2.5cm, bottom: 2.5cm, left: 2.5cm, right: 2.5cm}
  header_distance: 1.5cm
  footer_distance: 1.75cm
  gutter_range: {min: 0cm, max: 1cm, position: left}
scopes:
  heading: {priority: 30, match: {outline_level: 1}, paragraph: {outline_level: 1}}
  body:
    priority: 0
    match: {}
    paragraph:
      line_spacing: {rule: auto, value: 1.5}
      first_line_indent: {chars: 2}
      alignment: both
      spacing: {before: 0cm, after: 0cm}
      indent: {left: 0, right: 0}
      forbid_shading: true
      require_ltr: true
)";

std::unique_ptr<velqor::bidgen::CheckedBid> open_bid(int pages, std::string& error) {
  return velqor::bidgen::open_checked_bid(pages, velqor::rule_set_from_yaml(kRules), error);
}

void BM_CheckParagraphs(benchmark::State& state) {
  std::string error;
  auto bid = open_bid(static_cast<int>(state.range(0)), error);
  if (!bid) return state.SkipWithError(error.c_str());
  for (auto _ : state) {
    auto findings = velqor::check_paragraphs(*bid->context);
    benchmark::DoNotOptimize(findings);
  }
}
BENCHMARK(BM_CheckParagraphs)->Arg(300)->Unit(benchmark::kMillisecond);

// Arg: paragraphs of one table cell whose properties, written after them, set a vertical text
// direction; every paragraph asks whether its cell does.
void BM_CheckParagraphsCellOfManyParagraphs(benchmark::State& state) {
  std::string content;
  for (int64_t k = 0; k < state.range(0); ++k) content += "<w:p><w:r><w:t>格</w:t></w:r></w:p>";
  velqor::testdocx::DocxBuilder doc;
  doc.body("<w:tbl><w:tr><w:tc>" + content +
           R"(<w:tcPr><w:textDirection w:val="tbRl"/></w:tcPr></w:tc></w:tr></w:tbl>)");
  std::string error;
  auto rules = velqor::rule_set_from_yaml(kRules);
  auto bid = velqor::bidgen::open_checked_docx(doc, rules, error);
  if (!bid) return state.SkipWithError(error.c_str());
  for (auto _ : state) {
    auto findings = velqor::check_paragraphs(*bid->context);
    benchmark::DoNotOptimize(findings);
  }
}
BENCHMARK(BM_CheckParagraphsCellOfManyParagraphs)
    ->Arg(5'000)
    ->Arg(50'000)
    ->Unit(benchmark::kMillisecond);

void BM_CheckPage(benchmark::State& state) {
  std::string error;
  auto bid = open_bid(static_cast<int>(state.range(0)), error);
  if (!bid) return state.SkipWithError(error.c_str());
  for (auto _ : state) {
    auto findings = velqor::check_page(*bid->context);
    benchmark::DoNotOptimize(findings);
  }
}
BENCHMARK(BM_CheckPage)->Arg(300)->Unit(benchmark::kMillisecond);

// Arg: children of the settings part before its gutter switch, under 6,000 sections that each
// have a gutter and ask where it lies.
void BM_CheckPageManySectionsLongSettings(benchmark::State& state) {
  const char* const section =
      R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:gutter="567"/></w:sectPr>)";
  std::string body;
  for (int k = 0; k < 6000; ++k) {
    body += std::string("<w:p><w:pPr>") + section + "</w:pPr><w:r><w:t>节</w:t></w:r></w:p>";
  }
  std::string settings;
  for (int64_t k = 0; k < state.range(0); ++k) settings += "<w:zoom/>";
  velqor::testdocx::DocxBuilder doc;
  doc.body(body + section);
  doc.settings(velqor::testdocx::wrap_w("w:settings", settings + "<w:gutterAtTop/>"));
  std::string error;
  auto rules = velqor::rule_set_from_yaml(kRules);
  auto bid = velqor::bidgen::open_checked_docx(doc, rules, error);
  if (!bid) return state.SkipWithError(error.c_str());
  for (auto _ : state) {
    auto findings = velqor::check_page(*bid->context);
    benchmark::DoNotOptimize(findings);
  }
}
BENCHMARK(BM_CheckPageManySectionsLongSettings)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
