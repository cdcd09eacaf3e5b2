// The table group over a long generated bid with every table rule switched on, and over many
// small tables that share one long table style chain or one style's long list of borders.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <string>

#include "checked_bid.h"
#include "checks/common/scoping.h"
#include "checks/table/table.h"
#include "docx_builder.h"
#include "ruleset/services.h"

namespace {

const char* const kRules = R"(
table:
  repeat_header_min_rows: 3
  forbid_overflow: true
  vertical_alignment: center
  forbid_shading: true
  alignment: center
  border_black: true
  border_format: {width: 0.5, style: single}
)";

std::unique_ptr<velqor::bidgen::CheckedBid> open_bid(int pages, std::string& error) {
  return velqor::bidgen::open_checked_bid(pages, velqor::rule_set_from_yaml(kRules), error);
}

void BM_CheckTables(benchmark::State& state) {
  std::string error;
  auto bid = open_bid(static_cast<int>(state.range(0)), error);
  if (!bid) return state.SkipWithError(error.c_str());
  for (auto _ : state) {
    auto findings = velqor::check_tables(*bid->context);
    benchmark::DoNotOptimize(findings);
  }
}
BENCHMARK(BM_CheckTables)->Arg(300)->Unit(benchmark::kMillisecond);

// `count` borders that break no rule.
std::string plain_borders(std::size_t count) {
  std::string out = "<w:tblBorders>";
  for (std::size_t i = 0; i < count; ++i) {
    out += R"(<w:top w:val="single" w:sz="4" w:space="0" w:color="000000"/>)";
  }
  return out + "</w:tblBorders>";
}

// A chain of `chain` table styles, each based on the one before; the first sets the alignment
// and `borders` borders, the others set nothing of their own.
std::string style_chain(std::size_t chain, std::size_t borders) {
  std::string styles =
      R"(<w:style w:type="table" w:styleId="S0"><w:name w:val="S0"/><w:tblPr><w:jc w:val="center"/>)" +
      plain_borders(borders) + "</w:tblPr></w:style>";
  for (std::size_t i = 1; i < chain; ++i) {
    const std::string id = "S" + std::to_string(i);
    styles += R"(<w:style w:type="table" w:styleId=")" + id + R"("><w:name w:val=")" + id +
              R"("/><w:basedOn w:val="S)" + std::to_string(i - 1) + R"("/><w:tblPr/></w:style>)";
  }
  return velqor::testdocx::wrap_w("w:styles", styles);
}

// `tables` one-cell tables, each followed by a paragraph; table t names style `style_of(t)`.
template <class StyleOf>
std::string styled_tables(std::size_t tables, StyleOf style_of) {
  std::string body;
  for (std::size_t t = 0; t < tables; ++t) {
    body +=
        R"(<w:tbl><w:tblPr><w:tblStyle w:val="S)" + std::to_string(style_of(t)) +
        R"("/><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid><w:gridCol w:w="4000"/></w:tblGrid>)"
        R"(<w:tr><w:tc><w:tcPr><w:vAlign w:val="center"/></w:tcPr><w:p><w:r><w:t>表</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/>)";
  }
  return body;
}

void run_tables(benchmark::State& state, const velqor::testdocx::DocxBuilder& doc) {
  std::string error;
  auto rules = velqor::rule_set_from_yaml(kRules);
  auto bid = velqor::bidgen::open_checked_docx(doc, rules, error);
  if (!bid) return state.SkipWithError(error.c_str());
  for (auto _ : state) {
    auto findings = velqor::check_tables(*bid->context);
    benchmark::DoNotOptimize(findings);
  }
}

// Args: styles in the chain, tables, and whether each table names its own style of the chain
// (1) or all name the last one (0).
void BM_TablesOnOneStyleChain(benchmark::State& state) {
  const auto chain = static_cast<std::size_t>(state.range(0));
  const auto tables = static_cast<std::size_t>(state.range(1));
  const bool spread = state.range(2) != 0;
  velqor::testdocx::DocxBuilder doc;
  doc.styles(style_chain(chain, 4));
  doc.body(styled_tables(tables, [&](std::size_t t) {
    return spread ? chain - 1 - (t * (chain / tables)) % chain : chain - 1;
  }));
  run_tables(state, doc);
}
BENCHMARK(BM_TablesOnOneStyleChain)
    ->Args({10000, 500, 0})
    ->Args({10000, 5000, 0})
    ->Args({10000, 500, 1})
    ->Args({10000, 5000, 1})
    ->Unit(benchmark::kMillisecond);

// Args: borders of the one style every table names, and tables.
void BM_TablesSharingStyleBorders(benchmark::State& state) {
  const auto borders = static_cast<std::size_t>(state.range(0));
  const auto tables = static_cast<std::size_t>(state.range(1));
  velqor::testdocx::DocxBuilder doc;
  doc.styles(style_chain(1, borders));
  doc.body(styled_tables(tables, [](std::size_t) { return 0; }));
  run_tables(state, doc);
}
BENCHMARK(BM_TablesSharingStyleBorders)
    ->Args({20000, 500})
    ->Args({20000, 5000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
