#include "checks/images/pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "checks/images/resample.h"
#include "picture_writers.h"

namespace velqor {
namespace {

using namespace test_pictures;

struct Canvas {
  std::uint32_t width;
  std::uint32_t height;
  std::vector<std::uint8_t> pixels;

  Canvas(std::uint32_t w, std::uint32_t h, std::uint8_t grey = 128)
      : width(w), height(h), pixels(std::size_t{w} * h * 3, grey) {}
  void set(std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::uint8_t* p = &pixels[(std::size_t{y} * width + x) * 3];
    p[0] = r;
    p[1] = g;
    p[2] = b;
  }
  // `count` pixels of one colour spread over the canvas on a sparse grid (every `gap` pixels,
  // starting `offset` pixels in).
  void sprinkle(std::size_t count, std::uint32_t gap, std::uint8_t r, std::uint8_t g,
                std::uint8_t b, std::uint32_t offset = 0) {
    std::size_t placed = 0;
    for (std::uint32_t y = offset; y < height && placed < count; y += gap) {
      for (std::uint32_t x = offset; x < width && placed < count; x += gap, ++placed) {
        set(x, y, r, g, b);
      }
    }
  }
  ImageColorVerdict verdict() const { return classify_rgb_pixels(pixels, width, height); }
};

TEST(ClassifyRgbPixels, ShareOfColouredPixelsInTheReduction) {
  // A 64 × 64 picture is its own reduction: 81 of 4,096 pixels with spread 25 stay grey, 82 do
  // not. Spread 25 is below both full-size thresholds, so only the share test can decide.
  for (auto [count, expected] :
       {std::pair{81u, ImageColorVerdict::Grayscale}, std::pair{82u, ImageColorVerdict::Color}}) {
    Canvas canvas(64, 64);
    canvas.sprinkle(count, 1, 140, 115, 115);
    EXPECT_EQ(canvas.verdict(), expected) << count;
  }
  // Spread 24 does not count at all.
  Canvas canvas(64, 64);
  canvas.sprinkle(4096, 1, 140, 116, 116);
  EXPECT_EQ(canvas.verdict(), ImageColorVerdict::Grayscale);
}

TEST(ClassifyRgbPixels, FullSizeStrongAndFaintPixels) {
  struct Case {
    const char* name;
    std::size_t count;
    std::uint8_t r, g, b;
    ImageColorVerdict expected;
  };
  const std::vector<Case> cases = {
      {"99 strong pixels", 99, 255, 200, 200, ImageColorVerdict::Grayscale},
      {"100 strong pixels", 100, 255, 200, 200, ImageColorVerdict::Color},
      {"99 faint pixels in one bin", 99, 200, 160, 160, ImageColorVerdict::Grayscale},
      {"100 faint pixels in one bin", 100, 200, 160, 160, ImageColorVerdict::FaintColor},
      {"spread 33 counts as faint", 100, 193, 160, 160, ImageColorVerdict::FaintColor},
      {"spread 32 does not", 100, 192, 160, 160, ImageColorVerdict::Grayscale},
      {"spread 49 is strong", 100, 209, 160, 160, ImageColorVerdict::Color},
      {"spread 48 is only faint", 100, 208, 160, 160, ImageColorVerdict::FaintColor},
  };
  for (const Case& c : cases) {
    // Sparse on a 640 × 640 picture: every reduced pixel mixes them with grey.
    Canvas canvas(640, 640);
    canvas.sprinkle(c.count, 20, c.r, c.g, c.b);
    EXPECT_EQ(canvas.verdict(), c.expected) << c.name;
  }
  // 150 faint pixels split over two bins (75 each) reach 100 in neither.
  Canvas split(640, 640);
  split.sprinkle(75, 20, 200, 160, 160);
  split.sprinkle(75, 20, 160, 160, 200, 10);
  EXPECT_EQ(split.verdict(), ImageColorVerdict::Grayscale);
}

TEST(ClassifyRgbPixels, EmptyAndTinyPictures) {
  EXPECT_EQ(classify_rgb_pixels({}, 0, 0), ImageColorVerdict::Grayscale);
  EXPECT_EQ(classify_rgb_pixels({}, 0, 5), ImageColorVerdict::Grayscale);
  // One red pixel enlarged to 64 × 64 colours the whole reduction.
  const std::vector<std::uint8_t> red = {255, 0, 0};
  EXPECT_EQ(classify_rgb_pixels(red, 1, 1), ImageColorVerdict::Color);
}

// The verdict written the plain way, every full-size pixel looked at in order.
ImageColorVerdict reference_verdict(const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                                    std::uint32_t height) {
  const auto spread = [](const std::uint8_t* p) {
    return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
  };
  if (width != 0 && height != 0) {
    const std::vector<std::uint8_t> reduced = resize_rgb_bicubic(pixels, width, height, 64, 64);
    std::size_t coloured = 0;
    for (std::size_t i = 0; i < reduced.size(); i += 3) coloured += spread(&reduced[i]) > 24;
    if (static_cast<double>(coloured) * (1.0 / 4096.0) > 0.02) return ImageColorVerdict::Color;
  }
  std::size_t strong = 0;
  std::array<std::size_t, 512> bins{};
  for (std::size_t i = 0; i < pixels.size(); i += 3) {
    const std::uint8_t* p = &pixels[i];
    strong += spread(p) > 48;
    if (spread(p) > 32) ++bins[(p[0] >> 5) * 64 + (p[1] >> 5) * 8 + (p[2] >> 5)];
  }
  if (strong >= 100) return ImageColorVerdict::Color;
  if (*std::max_element(bins.begin(), bins.end()) >= 100) return ImageColorVerdict::FaintColor;
  return ImageColorVerdict::Grayscale;
}

TEST(ClassifyRgbPixels, EveryFullSizePixelCounts) {
  // Around a hundred pixels near the full-size thresholds, placed at random, anywhere: at the
  // first and last pixel, next to each other, in a short last row. Widths and heights that do
  // and do not fill whole groups of pixels.
  const std::array<std::array<std::uint8_t, 3>, 4> colours = {{
      {255, 200, 200},  // spread 55: strong
      {200, 167, 200},  // spread 33: faint, one bin
      {200, 168, 168},  // spread 32: counts for nothing
      {201, 152, 152},  // spread 49: strong
  }};
  std::mt19937 random(99);
  for (auto [width, height] :
       {std::pair{400u, 300u}, std::pair{333u, 101u}, std::pair{17u, 13u}, std::pair{1u, 350u},
        std::pair{16u, 1u}, std::pair{34u, 1u}, std::pair{1u, 1u}}) {
    const std::size_t pixel_count = std::size_t{width} * height;
    for (int trial = 0; trial < 12; ++trial) {
      Canvas canvas(width, height, static_cast<std::uint8_t>(random() % 256));
      std::uniform_int_distribution<std::size_t> where(0, pixel_count - 1);
      const std::size_t placed = 90 + random() % 20;
      for (std::size_t n = 0; n < placed; ++n) {
        const std::size_t at = n == 0 ? pixel_count - 1 : n == 1 ? 0 : where(random);
        const auto& c = colours[(trial + (n % 7 == 0 ? 1 : 0)) % colours.size()];
        canvas.set(static_cast<std::uint32_t>(at % width), static_cast<std::uint32_t>(at / width),
                   c[0], c[1], c[2]);
      }
      EXPECT_EQ(canvas.verdict(), reference_verdict(canvas.pixels, width, height))
          << width << "x" << height << " trial " << trial;
    }
  }
}

TEST(ClassifyImageColor, FormatSniffing) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"two bytes", "\xFF\xD8"},
      {"three bytes, not a JPEG", "abc"},
      {"JPEG start only", "\xFF\xD8\xFF"},
      {"BMP", "BM\x3A\0\0\0\0\0\0\0\x36\0\0\0"},
      {"EMF", std::string("\x01\0\0\0\x6C\0\0\0", 8)},
      {"SVG", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
      {"TIFF start, nothing else", std::string("MM\0*", 4)},
      {"swapped TIFF start", std::string("MM*\0\0\0\0\x08", 8)},
      {"GIF header only", "GIF89a"},
      {"PNG signature only", kPngSignature},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify_image_color(c.bytes), ImageColorVerdict::Undecidable) << c.name;
    EXPECT_EQ(extract_exif(c.bytes), std::nullopt) << c.name;
  }
}

TEST(ClassifyImageColor, PngGreyModesNeedNoDecoding) {
  // Broken image data: only the header decides for modes 1, L and LA.
  const std::string broken_data = png_chunk("IDAT", "not zlib") + png_chunk("IEND", "");
  for (auto [depth, type] : {std::pair{1, 0}, {2, 0}, {8, 0}, {8, 4}}) {
    const std::string png = kPngSignature + png_ihdr(4, 4, depth, type) + broken_data;
    EXPECT_EQ(classify_image_color(png), ImageColorVerdict::Grayscale) << depth << "/" << type;
  }
  // 16-bit grey is decoded: broken data is undecidable, real grey data is greyscale.
  EXPECT_EQ(classify_image_color(kPngSignature + png_ihdr(4, 4, 16, 0) + broken_data),
            ImageColorVerdict::Undecidable);
  PngSpec grey16;
  grey16.width = grey16.height = 4;
  grey16.colour_type = PNG_COLOR_TYPE_GRAY;
  grey16.bit_depth = 16;
  for (int i = 0; i < 16; ++i) grey16.rows += std::string{static_cast<char>(i * 16), '\x55'};
  EXPECT_EQ(classify_image_color(encode_png(grey16)), ImageColorVerdict::Grayscale);
}

TEST(ClassifyImageColor, PixelLimitOnThePngHeader) {
  const std::string tail = png_chunk("IDAT", "") + png_chunk("IEND", "");
  // 13,000 × 13,000 (169 million) is analysed: grey, by the header alone.
  EXPECT_EQ(classify_image_color(kPngSignature + png_ihdr(13000, 13000, 8, 0) + tail),
            ImageColorVerdict::Grayscale);
  // 20,000 × 10,000 (200 million) is not, whatever the mode; nor is its EXIF read.
  const std::string big = kPngSignature + png_ihdr(20000, 10000, 8, 0) +
                          png_chunk("eXIf", std::string("MM\0*\0\0\0\x08\0\0", 10)) + tail;
  EXPECT_EQ(classify_image_color(big), ImageColorVerdict::Undecidable);
  EXPECT_EQ(extract_exif(big), std::nullopt);
  // 178,956,970 = 2 × 89,478,485 is the last size admitted; one more row is refused.
  EXPECT_EQ(classify_image_color(kPngSignature + png_ihdr(89478485, 2, 8, 0) + tail),
            ImageColorVerdict::Grayscale);
  EXPECT_EQ(classify_image_color(kPngSignature + png_ihdr(89478485, 3, 8, 0) + tail),
            ImageColorVerdict::Undecidable);
}

TEST(ClassifyImageColor, DecodedPngsAreClassified) {
  Canvas colour(32, 32);
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) colour.set(x, y, 220, 30, 30);
  }
  EXPECT_EQ(classify_image_color(
                encode_rgb_png(32, 32, std::string(colour.pixels.begin(), colour.pixels.end()))),
            ImageColorVerdict::Color);
  Canvas grey(32, 32, 90);
  EXPECT_EQ(classify_image_color(
                encode_rgb_png(32, 32, std::string(grey.pixels.begin(), grey.pixels.end()))),
            ImageColorVerdict::Grayscale);
}

}  // namespace
}  // namespace velqor
