#include "checks/images/codec/gif.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "picture_writers.h"

namespace velqor::codec {
namespace {

using namespace test_pictures;

enum class Kind { gray, pixels, failure, over_limit };

struct Decoded {
  Kind kind = Kind::failure;
  DecodedRgbImage image;
};

const std::string kColours = std::string(
    "\xFF\0\0"
    "\0\xFF\0"
    "\0\0\xFF"
    "\xFF\xFF\0",
    12);

Decoded decode(const std::string& bytes) {
  Result<GifPicture, DecodeFailure> decoded = decode_gif_rgb(bytes_of(bytes));
  if (!decoded) {
    return {decoded.error() == DecodeFailure::over_pixel_limit ? Kind::over_limit : Kind::failure,
            {}};
  }
  return {decoded->outcome == GifOutcome::gray ? Kind::gray : Kind::pixels,
          std::move(decoded->image)};
}

std::string indices(int count, int value) { return std::string(count, static_cast<char>(value)); }

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(DecodeGifRgb, PalettesDecideGreyOrPixels) {
  struct Case {
    const char* name;
    std::string global, local;
    Kind expected;
  };
  const std::vector<Case> cases = {
      {"grey-ramp global, no local", grey_ramp(256), "", Kind::gray},
      {"two-entry ramp", grey_ramp(2), "", Kind::gray},
      {"grey-ramp global, colourful local", grey_ramp(256), kColours, Kind::pixels},
      {"colourful global, grey-ramp local", kColours, grey_ramp(4), Kind::gray},
      {"colourful global", kColours, "", Kind::pixels},
      {"grey but not a ramp", std::string("\0\0\0\x10\x10\x10", 6), "", Kind::pixels},
      {"no table at all", "", "", Kind::failure},
  };
  for (const Case& c : cases) {
    GifSpec spec;
    spec.global_palette = c.global;
    spec.local_palette = c.local;
    spec.indices = indices(16, 1);
    EXPECT_EQ(decode(encode_gif(spec)).kind, c.expected) << c.name;
  }
}

// The picture is what the first frame covers: neither the logical screen nor the frame's offset
// adds pixels, and the transparent index shows its palette colour only where the frame has it.
TEST(DecodeGifRgb, ThePictureIsWhatTheFrameCovers) {
  GifSpec spec;
  spec.screen_width = 4;
  spec.screen_height = 4;
  spec.global_palette = kColours;
  spec.left = 2;
  spec.top = 3;
  spec.width = 4;
  spec.height = 2;
  spec.transparent = 3;
  spec.indices = std::string("\0\1\2\0\1\1\3\1", 8);
  const Decoded outcome = decode(encode_gif(spec));
  ASSERT_EQ(outcome.kind, Kind::pixels);
  EXPECT_EQ(outcome.image.width, 4u);
  EXPECT_EQ(outcome.image.height, 2u);
  const std::string red("\xFF\0\0", 3), green("\0\xFF\0", 3), blue("\0\0\xFF", 3),
      yellow("\xFF\xFF\0", 3);
  EXPECT_EQ(std::string(outcome.image.pixels.begin(), outcome.image.pixels.end()),
            red + green + blue + red + green + green + yellow + green);

  // A one-pixel frame 16,387 rows down a screen 8,273 pixels wide is one pixel, not a canvas of
  // 135 million.
  spec.screen_width = 8273;
  spec.screen_height = 1;
  spec.left = 0;
  spec.top = 16387;
  spec.width = 1;
  spec.height = 1;
  spec.indices = std::string("\2", 1);
  const Decoded far = decode(encode_gif(spec));
  ASSERT_EQ(far.kind, Kind::pixels);
  EXPECT_EQ(far.image.width, 1u);
  EXPECT_EQ(far.image.height, 1u);
  EXPECT_EQ(std::string(far.image.pixels.begin(), far.image.pixels.end()), blue);
}

TEST(DecodeGifRgb, InterlacedRowsAreReordered) {
  GifSpec spec;
  spec.global_palette = grey_ramp(4) + kColours;  // not a ramp as a whole
  spec.global_palette.resize(24);
  spec.width = spec.screen_width = 3;
  spec.height = spec.screen_height = 11;
  for (int y = 0; y < 11; ++y) spec.indices += indices(3, y % 8);
  const Decoded plain = decode(encode_gif(spec));
  spec.interlaced = true;
  const Decoded interlaced = decode(encode_gif(spec));
  ASSERT_EQ(plain.kind, Kind::pixels);
  ASSERT_EQ(interlaced.kind, Kind::pixels);
  EXPECT_EQ(plain.image.pixels, interlaced.image.pixels);
}

TEST(DecodeGifRgb, BrokenFilesFail) {
  GifSpec spec;
  spec.global_palette = kColours;
  spec.indices = indices(16, 2);
  const std::string good = encode_gif(spec);
  ASSERT_EQ(decode(good).kind, Kind::pixels);
  EXPECT_EQ(decode(good.substr(0, 12)).kind, Kind::failure);
  // Index data cut short.
  EXPECT_EQ(decode(good.substr(0, good.size() - 6)).kind, Kind::failure);
  // A file with no frame.
  EXPECT_EQ(decode(good.substr(0, 13 + 12) + ";").kind, Kind::failure);
}

// A hand-written GIF announcing a 65,535 × 65,535 screen and frame with almost no data.
std::string huge_gif(bool grey) {
  std::string gif = "GIF89a";
  gif += std::string("\xFF\xFF\xFF\xFF\x81\0\0", 7);  // screen, 4-entry global table
  gif += grey ? grey_ramp(4) : kColours;
  gif += std::string(",\0\0\0\0\xFF\xFF\xFF\xFF\0", 10);  // frame at 0,0 of the same size
  gif += std::string("\x02\x02\x44\x01\0;", 6);           // a few LZW codes, then the end
  return gif;
}

TEST(DecodeGifRgb, OversizedHeadersEndQuicklyWithBoundedMemory) {
  const long before = peak_rss_kib();
  // A palette to map through: refused by size before anything is allocated.
  EXPECT_EQ(decode(huge_gif(false)).kind, Kind::over_limit);
  // Grey: the frame is still read through, row by row, and its short data fails.
  EXPECT_EQ(decode(huge_gif(true)).kind, Kind::failure);
  EXPECT_LT(peak_rss_kib() - before, 64 * 1024);
}

}  // namespace
}  // namespace velqor::codec
