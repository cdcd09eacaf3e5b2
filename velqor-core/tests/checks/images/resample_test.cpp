#include "checks/images/resample.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace velqor {
namespace {

std::vector<std::uint8_t> flat(std::uint32_t width, std::uint32_t height, std::uint8_t r,
                               std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> pixels;
  for (std::uint32_t i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {r, g, b});
  return pixels;
}

TEST(ResampleWeights, KernelSizeAndBounds) {
  // Reducing 1000 samples to 64: scale 15.625, support 31.25, 65 slots.
  const ResampleWeights reduce = resample_weights(1000, 64);
  EXPECT_EQ(reduce.ksize, 65u);
  EXPECT_EQ(reduce.xmin.front(), 0u);
  EXPECT_EQ(reduce.xmin.back() + reduce.count.back(), 1000u);
  // Enlarging uses filterscale 1 and support 2: at most 5 samples, fewer at the borders.
  const ResampleWeights enlarge = resample_weights(10, 64);
  EXPECT_EQ(enlarge.ksize, 5u);
  for (std::uint32_t c : enlarge.count) EXPECT_LE(c, 5u);
  EXPECT_LT(enlarge.count.front(), 5u);
  EXPECT_LT(enlarge.count.back(), 5u);
  // Normalised weights sum to one in Q22 within rounding.
  for (const ResampleWeights* w : {&reduce, &enlarge}) {
    for (std::size_t i = 0; i < w->count.size(); ++i) {
      const std::int32_t* k = w->coefficients.data() + i * w->ksize;
      const std::int64_t sum = std::accumulate(k, k + w->count[i], std::int64_t{0});
      EXPECT_NEAR(static_cast<double>(sum), 4194304.0, 70.0) << i;
      for (std::uint32_t j = w->count[i]; j < w->ksize; ++j) EXPECT_EQ(k[j], 0);
    }
  }
}

TEST(ResampleWeights, TwoToOneByHand) {
  // scale 2: centre 1.0, samples 0 and 1 both at distance 0.25 of the filter: half each.
  const ResampleWeights w = resample_weights(2, 1);
  EXPECT_EQ(w.ksize, 9u);
  ASSERT_EQ(w.count[0], 2u);
  EXPECT_EQ(w.coefficients[0], 2097152);
  EXPECT_EQ(w.coefficients[1], 2097152);
  // (10 + 21) / 2 = 15.5 rounds up with the half added before the shift.
  const std::vector<std::uint8_t> pixels = {10, 10, 10, 21, 21, 21};
  EXPECT_EQ(resize_rgb_bicubic(pixels, 2, 1, 1, 1), (std::vector<std::uint8_t>{16, 16, 16}));
}

TEST(ResizeRgbBicubic, SameSizeIsACopyAndFlatStaysFlat) {
  std::vector<std::uint8_t> pixels(64 * 64 * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
  EXPECT_EQ(resize_rgb_bicubic(pixels, 64, 64, 64, 64), pixels);
  for (auto [w, h] : {std::pair{128u, 64u}, {64u, 128u}, {300u, 7u}, {5u, 5u}, {1000u, 999u}}) {
    EXPECT_EQ(resize_rgb_bicubic(flat(w, h, 128, 128, 128), w, h, 64, 64),
              flat(64, 64, 128, 128, 128))
        << w << "x" << h;
  }
}

TEST(ResizeRgbBicubic, OneAxisOnlyWhenTheOtherAlreadyFits) {
  // A 128 × 64 picture whose rows are all equal: only the horizontal pass runs, so every row of
  // the result equals the reduction of one row.
  std::vector<std::uint8_t> wide;
  for (std::uint32_t y = 0; y < 64; ++y) {
    for (std::uint32_t x = 0; x < 128; ++x) {
      const auto v = static_cast<std::uint8_t>(x * 2);
      wide.insert(wide.end(), {v, v, v});
    }
  }
  const std::vector<std::uint8_t> reduced = resize_rgb_bicubic(wide, 128, 64, 64, 64);
  ASSERT_EQ(reduced.size(), 64u * 64 * 3);
  const std::vector<std::uint8_t> one_row(wide.begin(), wide.begin() + 128 * 3);
  const std::vector<std::uint8_t> row_reduced = resize_rgb_bicubic(one_row, 128, 1, 64, 1);
  for (std::uint32_t y = 0; y < 64; ++y) {
    EXPECT_TRUE(std::equal(row_reduced.begin(), row_reduced.end(), reduced.begin() + y * 64 * 3))
        << y;
  }
  // The transposed picture goes through the vertical pass alone, with the same numbers.
  std::vector<std::uint8_t> tall;
  for (std::uint32_t y = 0; y < 128; ++y) {
    for (std::uint32_t x = 0; x < 64; ++x) {
      const auto v = static_cast<std::uint8_t>(y * 2);
      tall.insert(tall.end(), {v, v, v});
    }
  }
  const std::vector<std::uint8_t> tall_reduced = resize_rgb_bicubic(tall, 64, 128, 64, 64);
  for (std::uint32_t y = 0; y < 64; ++y) {
    EXPECT_EQ(tall_reduced[y * 64 * 3], row_reduced[y * 3]) << y;
  }
}

TEST(ResizeRgbBicubic, OvershootIsClippedNotWrapped) {
  // A hard black/white edge: the negative lobes overshoot on both sides; clipped, the row can
  // only rise from left to right.
  std::vector<std::uint8_t> edge;
  for (std::uint32_t x = 0; x < 200; ++x) {
    const std::uint8_t v = x < 100 ? 0 : 255;
    edge.insert(edge.end(), {v, v, v});
  }
  const std::vector<std::uint8_t> row = resize_rgb_bicubic(edge, 200, 1, 64, 1);
  EXPECT_EQ(row.front(), 0);
  EXPECT_EQ(row.back(), 255);
  for (std::size_t x = 1; x < 64; ++x) EXPECT_GE(row[x * 3], row[(x - 1) * 3]) << x;
  // Enlarging the same edge overshoots harder and is clipped the same way.
  const std::vector<std::uint8_t> small = {0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255};
  const std::vector<std::uint8_t> big = resize_rgb_bicubic(small, 4, 1, 64, 1);
  for (std::size_t x = 1; x < 64; ++x) EXPECT_GE(big[x * 3], big[(x - 1) * 3]) << x;
}

}  // namespace
}  // namespace velqor
