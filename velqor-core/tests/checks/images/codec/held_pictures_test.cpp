// Pictures that must be held whole while they decode (progressive JPEGs hold their coefficients,
// interlaced PNGs their rows): refused past kMaxHeldPictureBytes before anything is allocated or
// charged, charged for what they hold and for every further pass over their blocks, and stopped
// while their store is set up.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "checks/images/codec/decoding.h"
#include "checks/images/codec/jpeg.h"
#include "checks/images/codec/limits.h"
#include "checks/images/codec/png.h"
#include "picture_writers.h"

namespace velqor::codec {
namespace {

using namespace test_pictures;

// Sums what it is asked to admit, up to `budget`; says stop from its `stop_at`-th question on
// (never with 0).
class CountingGuard final : public DecodeGuard {
 public:
  explicit CountingGuard(std::uint64_t budget = UINT64_MAX, int stop_at = 0)
      : budget_(budget), stop_at_(stop_at) {}
  bool admit(std::uint64_t work) override {
    ++admits;
    if (work > budget_ - charged) return false;
    charged += work;
    return true;
  }
  bool stop() override {
    ++asked;
    return stop_at_ != 0 && asked >= stop_at_;
  }
  std::uint64_t charged = 0;
  int admits = 0;
  int asked = 0;

 private:
  std::uint64_t budget_;
  int stop_at_;
};

// Wants every row and keeps none.
class EveryRow final : public RgbRowSink {
 public:
  void start(std::uint32_t, std::uint32_t) override { ++starts; }
  void rows(std::span<const std::uint8_t>, std::uint32_t count) override { rows_seen += count; }
  int starts = 0;
  std::uint32_t rows_seen = 0;
};

std::optional<DecodeFailure> decode_jpeg_file(const std::string& file, RgbRowSink& sink,
                                              DecodeGuard& guard) {
  const auto bytes = bytes_of(file);
  const std::optional<JpegHeader> header = scan_jpeg_header(bytes);
  if (!header) return DecodeFailure::malformed;
  const Result<void, DecodeFailure> decoded = decode_jpeg(bytes, *header, sink, guard);
  if (decoded) return std::nullopt;
  return decoded.error();
}

std::optional<DecodeFailure> decode_png_file(const std::string& file, RgbRowSink& sink,
                                             DecodeGuard& guard) {
  const auto bytes = bytes_of(file);
  const std::optional<PngHeader> header = scan_png_chunks(bytes);
  if (!header) return DecodeFailure::malformed;
  const Result<void, DecodeFailure> decoded = decode_png(bytes, *header, sink, guard);
  if (decoded) return std::nullopt;
  return decoded.error();
}

TEST(HeldPictures, ProgressiveJpegPastTheHeldLimitIsRefusedBeforeItCosts) {
  // 4:4:4 at 16-bit coefficients: 6 bytes a pixel. 6688 × 6688 (836 blocks a side) holds
  // 268,376,064 bytes, within 256 MiB; 6696 × 6696 (837 blocks) would hold 269,018,496.
  struct Case {
    std::uint16_t side;
    bool refused;
  } cases[] = {{6696, true}, {13376, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    EveryRow sink;
    CountingGuard guard;
    EXPECT_EQ(decode_jpeg_file(progressive_eob_jpeg(c.side, c.side, 100), sink, guard),
              DecodeFailure::over_held_limit);
    EXPECT_EQ(guard.admits, 0);
    EXPECT_EQ(sink.starts, 0);
  }
  // A small one decodes (mid-grey) and is charged for each of its passes.
  EveryRow sink;
  CountingGuard guard;
  EXPECT_EQ(decode_jpeg_file(progressive_eob_jpeg(1024, 1024, 100), sink, guard), std::nullopt);
  EXPECT_EQ(sink.rows_seen, 1024u);
  // Its first pass costs its pixels, holding its three coefficients a pixel two units each; each
  // of the 99 end-of-band scans walks a third of its blocks and costs an eighth of that.
  const std::uint64_t pixels = 1024 * 1024;
  const std::uint64_t held = 2 * 3 * pixels;
  EXPECT_EQ(guard.charged, pixels + held + 99 * (pixels / 3 / 8));
  EXPECT_EQ(guard.admits, 101);
}

TEST(HeldPictures, ABudgetEndsAProgressiveJpegBetweenItsScans) {
  const std::string file = progressive_eob_jpeg(1024, 1024, 100);
  const std::uint64_t pixels = 1024 * 1024;
  // The first pass and its coefficients (two units each, three a pixel), then ten more scans.
  const std::uint64_t held = 2 * 3 * pixels;
  EveryRow sink;
  CountingGuard guard(pixels + held + 10 * (pixels / 24));
  EXPECT_EQ(decode_jpeg_file(file, sink, guard), DecodeFailure::declined);
  EXPECT_EQ(guard.admits, 13);
  EXPECT_EQ(sink.rows_seen, 0u);
  // Without room for its coefficients, nothing is set up.
  CountingGuard short_guard(pixels + held - 1);
  EXPECT_EQ(decode_jpeg_file(file, sink, short_guard), DecodeFailure::declined);
  EXPECT_EQ(short_guard.admits, 2);
  EXPECT_EQ(short_guard.asked, 0);
}

TEST(HeldPictures, AStopIsAnsweredWhileTheCoefficientsAreSetUp) {
  // 4096 × 4096 at 4:4:4 holds 96 MiB of coefficients, set up a few megabytes at a time.
  const std::string file = progressive_eob_jpeg(4096, 4096, 2);
  for (int stop_at : {1, 5}) {
    SCOPED_TRACE(stop_at);
    EveryRow sink;
    CountingGuard guard(UINT64_MAX, stop_at);
    EXPECT_EQ(decode_jpeg_file(file, sink, guard), DecodeFailure::cancelled);
    EXPECT_EQ(guard.asked, stop_at);
    EXPECT_EQ(sink.starts, 0);
  }
}

TEST(HeldPictures, InterlacedPngPastTheHeldLimitIsRefusedUnlessNoPixelIsWanted) {
  // RGBA rows of 8192 × 4 bytes: 8192 rows hold exactly 256 MiB, one more row passes it. The
  // refusal comes before any image data is read, so a few bytes of it are enough.
  const auto png = [](std::uint32_t height) {
    return kPngSignature + png_ihdr(8192, height, 8, 6, 1) +
           png_chunk("IDAT", zlib_compress(std::string(64, '\0'))) + png_chunk("IEND", "");
  };
  EveryRow sink;
  CountingGuard guard;
  EXPECT_EQ(decode_png_file(png(8193), sink, guard), DecodeFailure::over_held_limit);
  EXPECT_EQ(guard.admits, 0);
  EXPECT_EQ(sink.starts, 0);
  // Within the limit the decode goes on, and fails only on the short data.
  EXPECT_EQ(decode_png_file(png(8192), sink, guard), DecodeFailure::malformed);
  // Asked only whether it decodes, nothing is held: the same picture is read to its short data.
  DiscardRows discard;
  EXPECT_EQ(decode_png_file(png(8193), discard, guard), DecodeFailure::malformed);
}

TEST(HeldPictures, AnInterlacedPngIsChargedForItsPasses) {
  PngSpec spec;
  spec.width = spec.height = 256;
  spec.rows = rgb_fill(256 * 256, 30, 60, 90);
  const std::uint64_t pixels = 256 * 256;
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced);
    spec.interlaced = interlaced;
    EveryRow sink;
    CountingGuard guard;
    EXPECT_EQ(decode_png_file(encode_png(spec), sink, guard), std::nullopt);
    EXPECT_EQ(sink.rows_seen, 256u);
    // Seven passes into rows held whole: five times the picture.
    EXPECT_EQ(guard.charged, interlaced ? 5 * pixels : pixels);
  }
}

}  // namespace
}  // namespace velqor::codec
