// The table group over a long generated bid with every table rule switched on.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bidgen.h"
#include "checks/scoping.h"
#include "checks/table.h"
#include "docx_builder.h"
#include "loader/package.h"
#include "loader/parts.h"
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

struct Bid {
  velqor::testdocx::TempDir dir;
  std::unique_ptr<velqor::DocxPackage> package;
  std::unique_ptr<velqor::DocumentParts> parts;
  std::unique_ptr<velqor::RuleSet> rules;
  std::unique_ptr<velqor::CheckContext> context;
};

std::unique_ptr<Bid> open_bid(int pages, std::string& error) {
  auto bid = std::make_unique<Bid>();
  velqor::bidgen::BidSpec spec;
  spec.pages = pages;
  auto package =
      velqor::open_docx_package(velqor::bidgen::make_bid(spec).write(bid->dir, "b.docx"));
  if (!package) return error = package.error(), nullptr;
  bid->package = std::make_unique<velqor::DocxPackage>(std::move(*package));
  auto parts = velqor::collect_standard_parts(*bid->package);
  if (!parts) return error = parts.error(), nullptr;
  bid->parts = std::make_unique<velqor::DocumentParts>(std::move(*parts));
  auto rules = velqor::rule_set_from_yaml(kRules);
  if (!rules) return error = velqor::fmt_rule_file_error(rules.error()), nullptr;
  bid->rules = std::make_unique<velqor::RuleSet>(std::move(*rules));
  auto context = velqor::build_check_context(*bid->parts, *bid->rules);
  if (!context) return error = velqor::fmt_run_error(context.error()), nullptr;
  bid->context = std::make_unique<velqor::CheckContext>(std::move(*context));
  return bid;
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

}  // namespace
