// What every decoder owes its caller: rows top-down in bands that tile the picture, a guard asked
// before anything is decoded and between bands, and a stop that ends the decode at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "checks/images/codec/decoding.h"
#include "checks/images/codec/gif.h"
#include "checks/images/codec/jpeg.h"
#include "checks/images/codec/png.h"
#include "checks/images/codec/tiff.h"
#include "jpeg_oracle.h"
#include "picture_writers.h"

namespace velqor::codec {
namespace {

using namespace test_pictures;

// Counts what it is given.
class CountingSink final : public RgbRowSink {
 public:
  // Resets every tally except `starts`, so each picture is counted from zero and a second call to
  // start still shows up as starts == 2.
  void start(std::uint32_t width, std::uint32_t height) override {
    ++starts;
    this->width = width;
    this->height = height;
    rows_seen = 0;
    bands = 0;
  }
  void rows(std::span<const std::uint8_t> pixels, std::uint32_t count) override {
    // Each band must hold exactly `count` rows of `width` pixels at three bytes each; for example,
    // width 2048 with 16 rows must arrive as 98,304 bytes.
    EXPECT_EQ(pixels.size(), std::size_t{width} * 3 * count);
    rows_seen += count;
    ++bands;
  }
  int starts = 0;
  std::uint32_t width = 0, height = 0, rows_seen = 0, bands = 0;
};

// Admits or not; says stop from its `stop_at`-th question on (never with 0).
class ScriptedGuard final : public DecodeGuard {
 public:
  // With stop_at 0, stop never answers yes; with stop_at 1, it answers yes to the first question
  // and to every question after it.
  ScriptedGuard(bool admits, int stop_at) : admits_(admits), stop_at_(stop_at) {}
  // Records the work the decoder announces, so a test can compare it with decode_work for the same
  // width and height.
  bool admit(std::uint64_t work) override {
    admitted = work;
    return admits_;
  }
  bool stop() override {
    ++asked;
    // Every call is counted, including calls after the first yes, so `asked` shows exactly how
    // often the decoder asked.
    return stop_at_ != 0 && asked >= stop_at_;
  }
  std::uint64_t admitted = 0;
  int asked = 0;

 private:
  bool admits_;
  int stop_at_;
};

using Decode = std::function<std::optional<DecodeFailure>(RgbRowSink&, DecodeGuard&)>;

struct Decoder {
  const char* name;
  Decode decode;
};

// Reduces a decoder's Result to its failure alone, so the four formats' different success types
// all compare against one optional.
template <class T>
std::optional<DecodeFailure> failure_of(const Result<T, DecodeFailure>& result) {
  if (result) return std::nullopt;
  return result.error();
}

// Each format's picture of `side` × `side` pixels with colour (so nothing is answered unread).
std::vector<Decoder> decoders(std::uint32_t side) {
  // The files are static so the capture-less lambdas below can still reach them after decoders
  // returns; the clear means each call rebuilds them for its own side.
  static std::vector<std::string> files;
  files.clear();
  const std::size_t pixels = std::size_t{side} * side;
  files.push_back(encode_rgb_png(side, side, rgb_fill(pixels, 20, 90, 200)));
  GifSpec gif;
  gif.screen_width = gif.width = static_cast<int>(side);
  gif.screen_height = gif.height = static_cast<int>(side);
  gif.global_palette = std::string("\xFF\0\0\0\xFF\0", 6);
  gif.indices = std::string(pixels, '\1');
  files.push_back(encode_gif(gif));
  TiffSpec tiff;
  tiff.width = tiff.height = side;
  tiff.rows_per_strip = 16;
  tiff.pixels = rgb_fill(pixels, 20, 90, 200);
  // The TIFF is written through a file in the temporary directory whose name carries the process
  // id, so concurrent runs each get their own file.
  files.push_back(encode_tiff(tiff, (std::filesystem::temp_directory_path() /
                                     ("velqor_bands_" + std::to_string(::getpid()) + ".tif"))
                                        .string()));
  test::EncodeOptions jpeg;
  jpeg.width = jpeg.height = static_cast<int>(side);
  const std::vector<std::uint8_t> jpeg_bytes = test::encode_jpeg(jpeg);
  files.emplace_back(jpeg_bytes.begin(), jpeg_bytes.end());
  return {
      {"PNG",
       [](RgbRowSink& sink, DecodeGuard& guard) {
         const auto bytes = bytes_of(files[0]);
         // The PNG and JPEG decoders take their header scan's result, which is dereferenced here
         // without a check.
         return failure_of(decode_png(bytes, *scan_png_chunks(bytes), sink, guard));
       }},
      {"GIF",
       [](RgbRowSink& sink, DecodeGuard& guard) {
         return failure_of(decode_gif(bytes_of(files[1]), sink, guard));
       }},
      {"TIFF",
       [](RgbRowSink& sink, DecodeGuard& guard) {
         return failure_of(decode_tiff(bytes_of(files[2]), sink, guard, TiffPixelLimit::refuse));
       }},
      {"JPEG",
       [](RgbRowSink& sink, DecodeGuard& guard) {
         const auto bytes = bytes_of(files[3]);
         return failure_of(decode_jpeg(bytes, *scan_jpeg_header(bytes), sink, guard));
       }},
  };
}

TEST(DecoderBands, RowsComeInBandsAndTheGuardIsAskedBetweenThem) {
  const std::uint32_t side = 2048;  // four million pixels: several questions
  for (const Decoder& d : decoders(side)) {
    CountingSink sink;
    ScriptedGuard guard(true, 0);
    EXPECT_EQ(d.decode(sink, guard), std::nullopt) << d.name;
    // Before any decoding, the decoder must ask admit for exactly decode_work(side, side).
    EXPECT_EQ(guard.admitted, decode_work(side, side)) << d.name;
    EXPECT_EQ(sink.starts, 1) << d.name;
    EXPECT_EQ(sink.rows_seen, side) << d.name;
    EXPECT_GT(sink.bands, 1u) << d.name;
    // More than one band, with questions both before them and between them, means a full decode
    // asks stop at least three times.
    EXPECT_GE(guard.asked, 3) << d.name;
  }
}

TEST(DecoderBands, AStopEndsTheDecodeAndARefusalComesFirst) {
  for (const Decoder& d : decoders(2048)) {
    CountingSink stopped;
    ScriptedGuard stop_at_once(true, 1);
    // A yes to the first question must end the decode with cancelled: no second question is asked,
    // and fewer than all 2048 rows arrive.
    EXPECT_EQ(d.decode(stopped, stop_at_once), DecodeFailure::cancelled) << d.name;
    EXPECT_EQ(stop_at_once.asked, 1) << d.name;
    EXPECT_LT(stopped.rows_seen, 2048u) << d.name;

    CountingSink refused;
    ScriptedGuard refuses(false, 0);
    // A refused admit must end with declined before start is called and before stop is ever asked.
    EXPECT_EQ(d.decode(refused, refuses), DecodeFailure::declined) << d.name;
    EXPECT_EQ(refused.starts, 0) << d.name;
    EXPECT_EQ(refuses.asked, 0) << d.name;
  }
}

}  // namespace
}  // namespace velqor::codec
