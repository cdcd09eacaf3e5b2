// Hot text helpers: strip of every paragraph and attribute, code-point prefixes, slices and
// counts, decoding.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ruleset/records/units.h"
#include "text/pattern.h"
#include "text/pystr.h"

namespace {

// Builds 1000 paragraphs that differ at both ends. Every third one opens with two ideographic
// spaces (U+3000) and the rest with two ASCII spaces. The body has 20 + i % 40 pieces, every fifth
// of them "Word ". Even paragraphs end with " \t" and odd ones with a no-break space. For example,
// i = 3 opens with U+3000, holds 23 pieces and ends with U+00A0. Each paragraph is at least 102
// code points long.
std::vector<std::string> sample_paragraphs() {
  std::vector<std::string> out;
  for (int i = 0; i < 1000; ++i) {
    std::string p = (i % 3 == 0) ? "\u3000\u3000" : "  ";
    for (int k = 0; k < 20 + i % 40; ++k) p += (k % 5 == 0) ? "Word " : "技术标书格式";
    p += (i % 2 == 0) ? " \t" : "\u00a0";
    out.push_back(std::move(p));
  }
  return out;
}

// Items are counted per paragraph, so the reported rate is paragraphs stripped per second.
void BM_PyStrip(benchmark::State& state) {
  const auto paragraphs = sample_paragraphs();
  for (auto _ : state) {
    for (const auto& p : paragraphs) benchmark::DoNotOptimize(velqor::py_strip(p));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(paragraphs.size()));
}
BENCHMARK(BM_PyStrip);

// A short ASCII value padded on both sides, the shape of a font-name attribute.
void BM_PyStripAsciiAttribute(benchmark::State& state) {
  const std::string attr = "  Times New Roman ";
  for (auto _ : state) benchmark::DoNotOptimize(velqor::py_strip(attr));
}
BENCHMARK(BM_PyStripAsciiAttribute);

// Every sample is longer than 30 code points, so each prefix stops inside the text rather than at
// its end.
void BM_PyPrefixChars30(benchmark::State& state) {
  const auto paragraphs = sample_paragraphs();
  for (auto _ : state) {
    for (const auto& p : paragraphs) benchmark::DoNotOptimize(velqor::py_prefix_chars(p, 30));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(paragraphs.size()));
}
BENCHMARK(BM_PyPrefixChars30);

// Code points 40 to 60 lie inside every sample, so no slice is cut short by the paragraph's end.
void BM_PyCharSlice(benchmark::State& state) {
  const auto paragraphs = sample_paragraphs();
  for (auto _ : state) {
    for (const auto& p : paragraphs) benchmark::DoNotOptimize(velqor::py_char_slice(p, 40, 60));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(paragraphs.size()));
}
BENCHMARK(BM_PyCharSlice);

// Code points of every paragraph, counted and decoded one by one (as the groups walk a text).
void BM_PyCharCount(benchmark::State& state) {
  const auto paragraphs = sample_paragraphs();
  for (auto _ : state) {
    for (const auto& p : paragraphs) benchmark::DoNotOptimize(velqor::py_char_count(p));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(paragraphs.size()));
}
BENCHMARK(BM_PyCharCount);

// The count paragraph texts take, their bytes known to be well-formed.
void BM_Utf8CountWellFormed(benchmark::State& state) {
  const auto paragraphs = sample_paragraphs();
  for (auto _ : state) {
    for (const auto& p : paragraphs) benchmark::DoNotOptimize(velqor::utf8_count_well_formed(p));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(paragraphs.size()));
}
BENCHMARK(BM_Utf8CountWellFormed);

// A part's worth of text checked as UTF-8, as every part is before it is parsed.
void BM_Utf8ValidPrefix(benchmark::State& state) {
  // Wraps each paragraph in run and paragraph markup, so the checked bytes mix ASCII tags with
  // multi-byte text.
  std::string part;
  for (const auto& p : sample_paragraphs()) part += "<w:p><w:r><w:t>" + p + "</w:t></w:r></w:p>";
  for (auto _ : state) benchmark::DoNotOptimize(velqor::utf8_valid_prefix(part));
  // Bytes are counted here rather than items, so the rate is throughput over the whole part.
  state.SetBytesProcessed(state.iterations() * static_cast<long>(part.size()));
}
BENCHMARK(BM_Utf8ValidPrefix);

void BM_Utf8Next(benchmark::State& state) {
  const auto paragraphs = sample_paragraphs();
  for (auto _ : state) {
    // Summing the decoded code points keeps the decoding from being optimized away.
    char32_t sum = 0;
    for (const auto& p : paragraphs) {
      // The loop ends only because utf8_next moves pos forward on each call.
      for (std::size_t pos = 0; pos < p.size();) sum += velqor::utf8_next(p, pos);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(paragraphs.size()));
}
BENCHMARK(BM_Utf8Next);

void BM_PyFloat(benchmark::State& state) {
  // The inputs cover plain, padded, underscore-grouped, fullwidth, exponent and non-numeric text.
  const std::vector<std::string> texts = {"12", " 10.5 ", "1_000.25", "２４", "-3e-2", "abc"};
  for (auto _ : state) {
    for (const auto& t : texts) benchmark::DoNotOptimize(velqor::py_float(t));
  }
}
BENCHMARK(BM_PyFloat);

void BM_LengthToTwips(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(velqor::length_to_twips(" 2.54 cm"));
}
BENCHMARK(BM_LengthToTwips);

void BM_ScopePatternSearch(benchmark::State& state) {
  const auto paragraphs = sample_paragraphs();
  // Every sample starts with whitespace and then "Word", never 附, so each search times a miss.
  const auto pattern = *velqor::Pcre2Pattern::compile(R"(^\s*附\s*[表图件])");
  for (auto _ : state) {
    for (const auto& p : paragraphs) benchmark::DoNotOptimize(pattern.found_in(p));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(paragraphs.size()));
}
BENCHMARK(BM_ScopePatternSearch);

}  // namespace
