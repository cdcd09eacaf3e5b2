// The JPEG decoder on photographs of a typical bid size: cost per megapixel for the samplings and
// scan layouts that cameras, scanners and office programs write, every row handed to a sink that
// keeps nothing (as the colour tests take them, without their own cost). Inputs come from the
// reference encoder (the same oracle helper as the decoder's tests). Then hostile pictures of a
// few hundred bytes through the colour verdict a check run asks, and what the run's picture budget
// charges for each against the time it takes.
#include "checks/images/codec/jpeg.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "checks/images/codec/limits.h"
#include "checks/images/pictures.h"
#include "jpeg_oracle.h"
#include "picture_budget.h"
#include "picture_writers.h"

namespace {

using velqor::codec::test::EncodeOptions;
using velqor::codec::test::EncodeSpace;

// Wants every row and keeps none.
class EveryRow final : public velqor::codec::RgbRowSink {
 public:
  void start(std::uint32_t, std::uint32_t) override {}
  void rows(std::span<const std::uint8_t> pixels, std::uint32_t) override {
    benchmark::DoNotOptimize(pixels.data());
  }
};

std::vector<std::uint8_t> photo(EncodeSpace space, std::vector<std::pair<int, int>> sampling,
                                bool progressive) {
  EncodeOptions o;
  o.space = space;
  o.width = 1600;
  o.height = 1200;
  o.sampling = std::move(sampling);
  o.quality = 85;
  o.simple_progression = progressive;
  return velqor::codec::test::encode_jpeg(o, 42);
}

void run(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  const auto header = velqor::codec::scan_jpeg_header(bytes);
  if (!header) {
    state.SkipWithError("header refused");
    return;
  }
  EveryRow sink;
  velqor::codec::UnguardedDecode guard;
  for (auto _ : state) {
    benchmark::DoNotOptimize(velqor::codec::decode_jpeg(bytes, *header, sink, guard).ok());
  }
  // Items are pixels: the reported rate reads as megapixels per second.
  state.SetItemsProcessed(state.iterations() * std::int64_t{header->width} * header->height);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void BM_JpegBaseline420(benchmark::State& state) {
  static const auto bytes = photo(EncodeSpace::ycbcr, {{2, 2}, {1, 1}, {1, 1}}, false);
  run(state, bytes);
}
BENCHMARK(BM_JpegBaseline420)->Unit(benchmark::kMillisecond);

void BM_JpegBaseline444(benchmark::State& state) {
  static const auto bytes = photo(EncodeSpace::ycbcr, {{1, 1}, {1, 1}, {1, 1}}, false);
  run(state, bytes);
}
BENCHMARK(BM_JpegBaseline444)->Unit(benchmark::kMillisecond);

void BM_JpegProgressive420(benchmark::State& state) {
  static const auto bytes = photo(EncodeSpace::ycbcr, {{2, 2}, {1, 1}, {1, 1}}, true);
  run(state, bytes);
}
BENCHMARK(BM_JpegProgressive420)->Unit(benchmark::kMillisecond);

void BM_JpegYcck(benchmark::State& state) {
  static const auto bytes = photo(EncodeSpace::ycck, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, false);
  run(state, bytes);
}
BENCHMARK(BM_JpegYcck)->Unit(benchmark::kMillisecond);

void BM_JpegHeaderScan(benchmark::State& state) {
  static const auto bytes = photo(EncodeSpace::ycbcr, {{2, 2}, {1, 1}, {1, 1}}, false);
  for (auto _ : state) benchmark::DoNotOptimize(velqor::codec::scan_jpeg_header(bytes));
}
BENCHMARK(BM_JpegHeaderScan);

// ---- Scans without data, and the picture budget ----------------------------------------------

namespace pictures = velqor::test_pictures;
using velqor::bench::judge;

std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A progressive (range(0) 0) or baseline (1) colour picture of 6680 × 6680 whose range(1) scans
// carry no entropy data, where zero bits would decode as coefficients. The progressive one holds
// all its coefficients (256 MiB) until its last scan; the baseline one, once its scan comes a
// second time. Goal: ten times the scans in at most three times the time (+0.5 s).
void BM_JpegScansWithoutData(benchmark::State& state) {
  const int scans = static_cast<int>(state.range(1));
  const std::string file = state.range(0) == 0
                               ? pictures::progressive_without_data_jpeg(6680, 6680, scans, 0x01)
                               : pictures::baseline_without_data_jpeg(6680, 0x11, scans);
  judge(state, {file});
  state.SetLabel(state.range(0) == 0 ? "progressive" : "baseline");
}
BENCHMARK(BM_JpegScansWithoutData)
    ->ArgsProduct({{0, 1}, {10, 100}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Eleven distinct baseline 4:2:0 pictures of 13,370 × 13,370 (just under the pixel limit), one
// scan each without data, in one run: ten fit the budget, each decoded (mid-grey) and judged
// whole. Goal: at most 10 s on one core.
void BM_JpegPicturesWithoutData(benchmark::State& state) {
  std::vector<std::string> files;
  for (std::uint8_t variant = 1; variant <= 11; ++variant) {
    files.push_back(pictures::baseline_without_data_jpeg(13370, 0x22, 1, variant));
  }
  judge(state, files);
}
BENCHMARK(BM_JpegPicturesWithoutData)->Unit(benchmark::kMillisecond)->Iterations(1);

// What the budget is charged per second of work, for photographs and for the costliest pictures
// per unit charged that a few bytes can make: range(0) picks the picture. The unheld and the held
// picture without data of 6680 × 6680 differ only in holding 134 million coefficients; the two
// progressive pictures of 6680 × 6680 with data, only in 96 refinement scans.
void BM_JpegBudgetRate(benchmark::State& state) {
  const auto photo = [](bool progressive) {
    EncodeOptions o;
    o.width = 4000;
    o.height = 3000;
    o.sampling = {{2, 2}, {1, 1}, {1, 1}};
    o.quality = 85;
    o.simple_progression = progressive;
    return as_text(velqor::codec::test::encode_jpeg(o, 42));
  };
  static const std::vector<std::pair<const char*, std::string>> kPictures = {
      {"baseline photo 12 MP", photo(false)},
      {"progressive photo 12 MP", photo(true)},
      {"baseline without data 13370^2", pictures::baseline_without_data_jpeg(13370, 0x22, 1)},
      {"baseline 13370^2, one coefficient a block", pictures::baseline_one_coefficient_jpeg(13370)},
      {"baseline 4:4:4 without data 6680^2", pictures::baseline_without_data_jpeg(6680, 0x11, 1)},
      {"progressive without data 6680^2, 1 scan (held)",
       pictures::progressive_eob_jpeg(6680, 6680, 1)},
      {"progressive without data 6680^2, 100 scans",
       pictures::progressive_eob_jpeg(6680, 6680, 100)},
      {"progressive 6680^2, 4 scans of end-of-band runs",
       pictures::progressive_refinements_jpeg(6680, 0)},
      {"progressive 6680^2, and 96 refinement scans",
       pictures::progressive_refinements_jpeg(6680, 32)},
  };
  const auto& [name, file] = kPictures.at(static_cast<std::size_t>(state.range(0)));
  judge(state, {file});
  state.SetLabel(name);
}
BENCHMARK(BM_JpegBudgetRate)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

}  // namespace
