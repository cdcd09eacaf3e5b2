// The identity group over a long generated bid: keywords and every number pattern in every
// paragraph, place names, revisions and field codes (the paragraph scan is the hot path).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "checked_bid.h"
#include "checks/identity/identity.h"
#include "ruleset/services.h"

namespace {

const char* const kRules = R"(
identity:
  blacklist: [某某建设集团有限公司, 某某集团, 张三, 李四, 王五]
  check_generic_patterns: true
  check_proprietary_codes: true
  place_names: [北京市]
  check_image_exif: false
)";

// Keywords alone, for comparison with the pattern scan.
const char* const kKeywordsOnly = R"(
identity:
  blacklist: [某某建设集团有限公司, 某某集团, 张三, 李四, 王五]
  check_generic_patterns: false
  check_doc_properties: false
  check_revisions: false
  check_comments: false
  check_field_codes: false
  check_image_exif: false
  review_all_images: false
)";

// Place names alone: three backtracking patterns over the body.
const char* const kPlaceNamesOnly = R"(
identity:
  place_names: [北京市]
  check_generic_patterns: false
  check_doc_properties: false
  check_revisions: false
  check_comments: false
  check_field_codes: false
  check_image_exif: false
  review_all_images: false
)";

void run_identity(benchmark::State& state, const char* rules) {
  velqor::bidgen::time_group_on_bid(state, rules, velqor::check_identity);
}

void BM_CheckIdentity(benchmark::State& state) { run_identity(state, kRules); }
void BM_IdentityKeywordsOnly(benchmark::State& state) { run_identity(state, kKeywordsOnly); }
void BM_IdentityPlaceNamesOnly(benchmark::State& state) { run_identity(state, kPlaceNamesOnly); }
BENCHMARK(BM_CheckIdentity)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityKeywordsOnly)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityPlaceNamesOnly)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
