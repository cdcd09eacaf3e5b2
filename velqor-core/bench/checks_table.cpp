// The table group over a long generated bid with every table rule switched on, and over many
// small tables that share one long table style chain (bare, or each style adding a shading), one
// style's long list of borders, one style of many children, or one section of many children.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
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

// The style table t names when `tables` tables are spread over a chain of `chain` styles: from
// the last style back, evenly apart; with more tables than styles, each style in turn.
std::size_t spread_style(std::size_t t, std::size_t chain, std::size_t tables) {
  return chain - 1 - (t * std::max<std::size_t>(chain / tables, 1)) % chain;
}

// Args: styles in the chain, tables, and whether each table names its own style of the chain
// (1) or all name the last one (0).
void BM_TablesOnOneStyleChain(benchmark::State& state) {
  const auto chain = static_cast<std::size_t>(state.range(0));
  const auto tables = static_cast<std::size_t>(state.range(1));
  const bool spread = state.range(2) != 0;
  velqor::testdocx::DocxBuilder doc;
  doc.styles(style_chain(chain, 4));
  doc.body(styled_tables(
      tables, [&](std::size_t t) { return spread ? spread_style(t, chain, tables) : chain - 1; }));
  run_tables(state, doc);
}
BENCHMARK(BM_TablesOnOneStyleChain)
    ->Args({10000, 500, 0})
    ->Args({10000, 5000, 0})
    ->Args({10000, 500, 1})
    ->Args({10000, 5000, 1})
    ->Args({10000, 50000, 1})
    ->Unit(benchmark::kMillisecond);

// A chain of `chain` table styles, each based on the one before and giving one conditional part
// of its own a fill, the parts taken in turn from the twelve kinds a table's options switch.
std::string shaded_style_chain(std::size_t chain) {
  static constexpr std::array<const char*, 12> kTypes = {
      "firstRow",  "lastRow",   "firstCol", "lastCol", "band1Horz", "band2Horz",
      "band1Vert", "band2Vert", "nwCell",   "neCell",  "swCell",    "seCell"};
  std::string styles;
  for (std::size_t i = 0; i < chain; ++i) {
    const std::string id = "S" + std::to_string(i);
    const std::string digits = std::to_string(100000 + i % 90000).substr(1);
    styles +=
        R"(<w:style w:type="table" w:styleId=")" + id + R"("><w:name w:val=")" + id + R"("/>)";
    if (i > 0) styles += R"(<w:basedOn w:val="S)" + std::to_string(i - 1) + R"("/>)";
    styles += R"(<w:tblPr/><w:tblStylePr w:type=")" + std::string(kTypes[i % kTypes.size()]) +
              R"("><w:tcPr><w:shd w:val="clear" w:fill="F)" + digits +
              R"("/></w:tcPr></w:tblStylePr></w:style>)";
  }
  return velqor::testdocx::wrap_w("w:styles", styles);
}

// Args: styles in the shaded chain, and tables spread over it. Every table switches on its
// header row and both kinds of bands, so each is found shaded by the parts its chain gives.
void BM_TablesOnOneShadedStyleChain(benchmark::State& state) {
  const auto chain = static_cast<std::size_t>(state.range(0));
  const auto tables = static_cast<std::size_t>(state.range(1));
  std::string body;
  for (std::size_t t = 0; t < tables; ++t) {
    body +=
        R"(<w:tbl><w:tblPr><w:tblStyle w:val="S)" + std::to_string(spread_style(t, chain, tables)) +
        R"("/><w:tblLook w:val="0020"/></w:tblPr><w:tblGrid><w:gridCol w:w="4000"/></w:tblGrid>)"
        R"(<w:tr><w:tc><w:p><w:r><w:t>表</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/>)";
  }
  velqor::testdocx::DocxBuilder doc;
  doc.styles(shaded_style_chain(chain));
  doc.body(body);
  run_tables(state, doc);
}
BENCHMARK(BM_TablesOnOneShadedStyleChain)
    ->Args({10000, 500})
    ->Args({10000, 5000})
    ->Args({10000, 50000})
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

// Args: children of the one style every table names before its w:tblPr, and tables.
void BM_TablesOnOneStyleOfManyChildren(benchmark::State& state) {
  const auto children = static_cast<std::size_t>(state.range(0));
  const auto tables = static_cast<std::size_t>(state.range(1));
  std::string padding;
  for (std::size_t k = 0; k < children; ++k) {
    padding += R"(<w:legacy w:legacySpace=")" + std::to_string(k) + R"("/>)";
  }
  velqor::testdocx::DocxBuilder doc;
  doc.styles(velqor::testdocx::wrap_w(
      "w:styles", R"(<w:style w:type="table" w:styleId="S0"><w:name w:val="S0"/>)" + padding +
                      R"(<w:tblPr><w:jc w:val="center"/>)" + plain_borders(1) +
                      "</w:tblPr></w:style>"));
  doc.body(styled_tables(tables, [](std::size_t) { return 0; }));
  run_tables(state, doc);
}
BENCHMARK(BM_TablesOnOneStyleOfManyChildren)
    ->Args({10000, 5000})
    ->Args({100000, 5000})
    ->Unit(benchmark::kMillisecond);

// Args: children of the one section's w:sectPr before its page size, and tables in the section.
void BM_TablesOfOneSectionOfManyChildren(benchmark::State& state) {
  const auto children = static_cast<std::size_t>(state.range(0));
  const auto tables = static_cast<std::size_t>(state.range(1));
  std::string padding;
  for (std::size_t k = 0; k < children; ++k) padding += "<w:cols/>";
  velqor::testdocx::DocxBuilder doc;
  doc.styles(style_chain(1, 1));
  doc.body(
      styled_tables(tables, [](std::size_t) { return 0; }) + "<w:sectPr>" + padding +
      R"(<w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:left="1417" w:right="1417"/></w:sectPr>)");
  run_tables(state, doc);
}
BENCHMARK(BM_TablesOfOneSectionOfManyChildren)
    ->Args({10000, 5000})
    ->Args({100000, 5000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
