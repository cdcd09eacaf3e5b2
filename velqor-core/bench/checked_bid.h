// A generated bid opened and made ready for the check groups (package, parts, rule set and check
// context), shared by the check-group benchmarks. Header-only; builds on bidgen.h.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bidgen.h"
#include "checks/common/context.h"
#include "checks/common/scoping.h"
#include "docx_builder.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "ruleset/baseline.h"
#include "ruleset/services.h"

namespace velqor::bidgen {

// Owns everything the check context points into; the pointers keep those addresses fixed.
struct CheckedBid {
  testdocx::TempDir dir;
  std::unique_ptr<DocxPackage> package;
  std::unique_ptr<DocumentParts> parts;
  std::unique_ptr<RuleSet> rules;
  std::unique_ptr<CheckContext> context;
};

// The document `doc`, checked under `rules` (its rule set moved out); null with `error` set when
// a step fails.
inline std::unique_ptr<CheckedBid> open_checked_docx(const testdocx::DocxBuilder& doc,
                                                     RuleFileResult& rules, std::string& error) {
  auto bid = std::make_unique<CheckedBid>();
  auto package = open_docx_package(doc.write(bid->dir, "b.docx"));
  if (!package) return error = package.error(), nullptr;
  bid->package = std::make_unique<DocxPackage>(std::move(*package));
  auto parts = collect_standard_parts(*bid->package);
  if (!parts) return error = parts.error(), nullptr;
  bid->parts = std::make_unique<DocumentParts>(std::move(*parts));
  if (!rules) return error = fmt_rule_file_error(rules.error()), nullptr;
  bid->rules = std::make_unique<RuleSet>(std::move(*rules));
  auto context = build_check_context(*bid->parts, *bid->rules);
  if (!context) return error = fmt_run_error(context.error()), nullptr;
  bid->context = std::make_unique<CheckContext>(std::move(*context));
  return bid;
}

// The bid of `spec`, checked under `rules`; null with `error` set when a step fails.
inline std::unique_ptr<CheckedBid> open_checked_bid(const BidSpec& spec, RuleFileResult rules,
                                                    std::string& error) {
  return open_checked_docx(make_bid(spec), rules, error);
}

// A bid of `pages` nominal pages with the default spec.
inline std::unique_ptr<CheckedBid> open_checked_bid(int pages, RuleFileResult rules,
                                                    std::string& error) {
  BidSpec spec;
  spec.pages = pages;
  return open_checked_bid(spec, std::move(rules), error);
}

// The 150-chapter bid of three pages a chapter (about 12,600 paragraphs); off the baseline nearly
// every body paragraph breaks its font and paragraph rules.
inline BidSpec chapters150_spec(bool off_baseline) {
  BidSpec spec;
  spec.pages = 450;
  spec.pages_per_chapter = 3;
  spec.off_baseline = off_baseline;
  return spec;
}

// Bytes a list of findings holds: the records and every text longer than the strings' inline
// buffer (allocator overhead not counted).
inline std::size_t finding_bytes(const std::vector<Finding>& findings) {
  auto heap = [](const std::string& text) {
    return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
  };
  std::size_t bytes = findings.capacity() * sizeof(Finding);
  for (const Finding& f : findings) {
    bytes += heap(f.location.part) + heap(f.location.location) + heap(f.location.preview) +
             heap(f.rule_id) + heap(f.expected) + heap(f.actual) + heap(f.message);
  }
  return bytes;
}

// Times `group` (a check-group function) on a bid of state.range(0) pages checked under the
// YAML rules; the bid is built once, outside the timed loop.
template <class Group>
void time_group_on_bid(benchmark::State& state, const char* rules_yaml, Group group) {
  std::string error;
  auto bid =
      open_checked_bid(static_cast<int>(state.range(0)), rule_set_from_yaml(rules_yaml), error);
  if (!bid) return state.SkipWithError(error.c_str());
  for (auto _ : state) {
    auto findings = group(*bid->context);
    benchmark::DoNotOptimize(findings);
  }
}

// Times `group` on the 150-chapter bid off the baseline, where most body paragraphs break several
// of its rules: the cost of making findings and the bytes each holds. The paragraphs' scopes,
// which several groups share, are filled before the timing.
template <class Group>
void time_group_with_many_findings(benchmark::State& state, Group group) {
  std::string error;
  auto bid = open_checked_bid(chapters150_spec(true), load_baseline_rule_set(), error);
  if (!bid) return state.SkipWithError(error.c_str());
  paragraph_scopes(*bid->context);
  std::size_t findings = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto result = group(*bid->context);
    findings = result->size();
    bytes = finding_bytes(*result);
    benchmark::DoNotOptimize(result);
  }
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["bytes/finding"] =
      findings == 0 ? 0.0 : static_cast<double>(bytes) / static_cast<double>(findings);
}

}  // namespace velqor::bidgen
