// The JPEG decoder on photographs of a typical bid size: cost per megapixel for the samplings and
// scan layouts that cameras, scanners and office programs write, every row handed to a sink that
// keeps nothing (as the colour tests take them, without their own cost). Inputs come from the
// reference encoder (the same oracle helper as the decoder's tests).
#include "checks/images/codec/jpeg.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <vector>

#include "jpeg_oracle.h"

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

}  // namespace
