#include "checks/images/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <span>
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

// ---- Reference arithmetic ---------------------------------------------------------------------
// The passes written the plain way, one sample and one 64-bit sum at a time: the production
// passes must give the same bytes on every input.

std::uint8_t reference_clip8(std::int64_t acc) {
  if (acc > 1073741823) return 255;
  if (acc <= 0) return 0;
  return static_cast<std::uint8_t>(acc >> 22);
}

std::vector<std::uint8_t> reference_horizontal(std::span<const std::uint8_t> source,
                                               std::uint32_t source_width, std::uint32_t first_row,
                                               std::uint32_t rows, const ResampleWeights& weights) {
  const auto target_width = static_cast<std::uint32_t>(weights.count.size());
  const std::size_t source_stride = std::size_t{source_width} * 3;
  const std::size_t target_stride = std::size_t{target_width} * 3;
  std::vector<std::uint8_t> out(target_stride * rows, 0);
  for (std::uint32_t y = 0; y < rows; ++y) {
    const std::uint8_t* row = source.data() + (std::size_t{first_row} + y) * source_stride;
    for (std::uint32_t x = 0; x < target_width; ++x) {
      const std::int32_t* k = weights.coefficients.data() + std::size_t{x} * weights.ksize;
      const std::uint8_t* in = row + std::size_t{weights.xmin[x]} * 3;
      for (std::size_t c = 0; c < 3; ++c) {
        std::int64_t acc = 1 << 21;
        for (std::uint32_t j = 0; j < weights.count[x]; ++j)
          acc += std::int64_t{in[j * 3 + c]} * k[j];
        out[y * target_stride + x * 3 + c] = weights.count[x] == 0 ? 0 : reference_clip8(acc);
      }
    }
  }
  return out;
}

std::vector<std::uint8_t> reference_vertical(std::span<const std::uint8_t> source,
                                             std::uint32_t width, const ResampleWeights& weights,
                                             std::uint32_t shift) {
  const auto target_height = static_cast<std::uint32_t>(weights.count.size());
  const std::size_t stride = std::size_t{width} * 3;
  std::vector<std::uint8_t> out(stride * target_height, 0);
  for (std::uint32_t y = 0; y < target_height; ++y) {
    const std::int32_t* k = weights.coefficients.data() + std::size_t{y} * weights.ksize;
    if (weights.count[y] == 0) continue;
    const std::uint8_t* first = source.data() + std::size_t{weights.xmin[y] - shift} * stride;
    for (std::size_t i = 0; i < stride; ++i) {
      std::int64_t acc = 1 << 21;
      for (std::uint32_t j = 0; j < weights.count[y]; ++j) {
        acc += std::int64_t{first[j * stride + i]} * k[j];
      }
      out[y * stride + i] = reference_clip8(acc);
    }
  }
  return out;
}

std::vector<std::uint8_t> reference_resize(std::span<const std::uint8_t> pixels,
                                           std::uint32_t width, std::uint32_t height,
                                           const ResampleWeights& horizontal,
                                           const ResampleWeights& vertical) {
  const bool need_horizontal = width != horizontal.count.size();
  const bool need_vertical = height != vertical.count.size();
  if (!need_horizontal && !need_vertical) return {pixels.begin(), pixels.end()};
  if (!need_horizontal) return reference_vertical(pixels, width, vertical, 0);
  const std::uint32_t first = vertical.xmin.front();
  const std::uint32_t last = vertical.xmin.back() + vertical.count.back();
  const std::vector<std::uint8_t> rows =
      reference_horizontal(pixels, width, first, last > first ? last - first : 0, horizontal);
  if (!need_vertical) return rows;
  return reference_vertical(rows, static_cast<std::uint32_t>(horizontal.count.size()), vertical,
                            first);
}

// Pictures that stress different parts of the arithmetic: noise, hard 0/255 edges (the largest
// overshoot of the negative lobes), smooth ramps (values near the rounding points).
enum class Content { noise, extremes, ramp };

std::vector<std::uint8_t> picture(std::uint32_t width, std::uint32_t height, Content content,
                                  std::mt19937& random) {
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 3);
  std::uniform_int_distribution<int> byte(0, 255);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    switch (content) {
      case Content::noise:
        pixels[i] = static_cast<std::uint8_t>(byte(random));
        break;
      case Content::extremes:
        pixels[i] = byte(random) < 128 ? 0 : 255;
        break;
      case Content::ramp: {
        const std::size_t x = (i / 3) % width;
        const std::size_t y = (i / 3) / width;
        pixels[i] = static_cast<std::uint8_t>((x * 7 + y * 3 + (i % 3) * 50) % 256);
        break;
      }
    }
  }
  return pixels;
}

TEST(ResizeRgbBicubic, SameBytesAsTheReferenceArithmetic) {
  struct Size {
    std::uint32_t width, height, target_width, target_height;
  };
  const std::vector<Size> sizes = {
      // the colour verdict's reductions, from tiny to large, both orientations
      {1, 1, 64, 64},
      {2, 3, 64, 64},
      {1, 500, 64, 64},
      {500, 1, 64, 64},
      {63, 65, 64, 64},
      {65, 64, 64, 64},
      {64, 200, 64, 64},
      {320, 240, 64, 64},
      {240, 320, 64, 64},
      {1023, 767, 64, 64},
      {4000, 9, 64, 64},
      {7, 3000, 64, 64},
      // other targets: to one pixel, odd widths, enlargements, a row count not a multiple of 8
      {97, 53, 1, 1},
      {300, 200, 17, 13},
      {5, 4, 90, 70},
      {33, 35, 29, 41},
      {10, 10, 3, 100},
      {2, 2, 1, 3},
      {130, 11, 130, 5},
      {12, 130, 5, 130}};
  std::mt19937 random(20240611);
  for (const Size& s : sizes) {
    for (Content content : {Content::noise, Content::extremes, Content::ramp}) {
      const std::vector<std::uint8_t> pixels = picture(s.width, s.height, content, random);
      const std::vector<std::uint8_t> expected =
          reference_resize(pixels, s.width, s.height, resample_weights(s.width, s.target_width),
                           resample_weights(s.height, s.target_height));
      ASSERT_EQ(expected.size(), std::size_t{s.target_width} * s.target_height * 3);
      EXPECT_EQ(resize_rgb_bicubic(pixels, s.width, s.height, s.target_width, s.target_height),
                expected)
          << s.width << "x" << s.height << " -> " << s.target_width << "x" << s.target_height
          << " content " << static_cast<int>(content);
    }
  }
}

TEST(ResizeRgbBicubic, WeightsTooLargeForThirtyTwoBitsUseSixtyFour) {
  // Weights no size ratio gives: at every third position sums that leave the 32-bit range and
  // come back, elsewhere sums that only just stay inside it; the bytes must still be those of
  // 64-bit arithmetic.
  std::mt19937 random(7);
  const auto axis = [&](std::uint32_t source, std::uint32_t target, bool huge) {
    ResampleWeights w;
    w.ksize = 4;
    // Four weights of at most 2^21 each: sums just inside the 32-bit bound.
    std::uniform_int_distribution<std::int32_t> small(-(1 << 21), 1 << 21);
    std::uniform_int_distribution<std::int32_t> large(-(1 << 30), 1 << 30);
    for (std::uint32_t i = 0; i < target; ++i) {
      const std::uint32_t count = std::min<std::uint32_t>(4, source);
      w.xmin.push_back(std::min(i * source / target, source - count));
      w.count.push_back(count);
      for (std::uint32_t j = 0; j < 4; ++j) {
        const bool big = huge && i % 3 == 0;
        w.coefficients.push_back(j >= count ? 0 : big ? large(random) : small(random));
      }
    }
    return w;
  };
  for (bool huge_horizontal : {false, true}) {
    for (Content content : {Content::noise, Content::extremes}) {
      const std::uint32_t width = 50;
      const std::uint32_t height = 37;
      const std::vector<std::uint8_t> pixels = picture(width, height, content, random);
      const ResampleWeights horizontal = axis(width, 21, huge_horizontal);
      const ResampleWeights vertical = axis(height, 19, !huge_horizontal);
      EXPECT_EQ(resize_rgb_with_weights(pixels, width, height, horizontal, vertical),
                reference_resize(pixels, width, height, horizontal, vertical))
          << huge_horizontal << " content " << static_cast<int>(content);
    }
  }
}

// A row wider than the columns a block of the horizontal pass holds is taken a strip at a time,
// each position's sums carried across: the bytes stay those of the plain arithmetic, for windows
// that cross from one strip into the next, in 32 bits and in 64.
TEST(ResizeRgbBicubic, RowsWiderThanAStripGiveTheReferenceBytes) {
  std::mt19937 random(33);
  for (Content content : {Content::noise, Content::extremes, Content::ramp}) {
    const std::vector<std::uint8_t> pixels = picture(40000, 9, content, random);
    EXPECT_EQ(
        resize_rgb_bicubic(pixels, 40000, 9, 64, 64),
        reference_resize(pixels, 40000, 9, resample_weights(40000, 64), resample_weights(9, 64)))
        << static_cast<int>(content);
    // Windows of 40 samples that straddle the columns 16,384 and 32,768, or lie on either side,
    // some with weights too large for 32 bits.
    ResampleWeights horizontal;
    horizontal.ksize = 40;
    std::uniform_int_distribution<std::int32_t> small(-(1 << 18), 1 << 18);
    std::uniform_int_distribution<std::int32_t> large(-(1 << 30), 1 << 30);
    for (std::uint32_t xmin : {0u, 16360u, 16370u, 16384u, 32750u, 39960u}) {
      const bool huge = xmin % 20 == 10;
      horizontal.xmin.push_back(xmin);
      horizontal.count.push_back(40);
      for (int j = 0; j < 40; ++j) {
        horizontal.coefficients.push_back(huge ? large(random) : small(random));
      }
    }
    const ResampleWeights vertical = resample_weights(9, 9);
    EXPECT_EQ(resize_rgb_with_weights(pixels, 40000, 9, horizontal, vertical),
              reference_resize(pixels, 40000, 9, horizontal, vertical))
        << static_cast<int>(content);
  }
}

// Fed a band of rows at a time, however the rows are cut, the resampler gives the bytes of the
// whole-picture resize.
TEST(RgbResampler, AnyCutIntoBandsGivesTheSameBytes) {
  struct Size {
    std::uint32_t width, height, target_width, target_height;
  };
  const std::vector<Size> sizes = {{1, 1, 64, 64},     {3, 500, 64, 64}, {500, 3, 64, 64},
                                   {97, 131, 64, 64},  {64, 64, 64, 64}, {64, 130, 64, 64},
                                   {130, 64, 64, 64},  {33, 35, 29, 41}, {900, 70, 64, 64},
                                   {450000, 3, 64, 64}};
  // Bands of one size, and bands whose sizes change (the list repeats).
  const std::vector<std::vector<std::uint32_t>> cuts = {
      {1}, {2}, {7}, {8}, {9}, {64}, {3, 1, 6, 2, 11, 5}, {1, 1, 1, 20}};
  std::mt19937 random(57);
  for (const Size& s : sizes) {
    const std::vector<std::uint8_t> pixels = picture(s.width, s.height, Content::noise, random);
    const std::vector<std::uint8_t> whole =
        resize_rgb_bicubic(pixels, s.width, s.height, s.target_width, s.target_height);
    for (const std::vector<std::uint32_t>& cut : cuts) {
      RgbResampler resampler(s.width, s.height, resample_weights(s.width, s.target_width),
                             resample_weights(s.height, s.target_height));
      const std::size_t stride = std::size_t{s.width} * 3;
      std::size_t next = 0;
      for (std::uint32_t y = 0; y < s.height;) {
        const std::uint32_t rows = std::min(cut[next++ % cut.size()], s.height - y);
        resampler.add_rows(std::span(pixels).subspan(y * stride, rows * stride), rows);
        y += rows;
      }
      EXPECT_EQ(resampler.finish(), whole)
          << s.width << "x" << s.height << " -> " << s.target_width << "x" << s.target_height
          << " in bands of " << cut[0] << (cut.size() > 1 ? " and more" : "");
    }
  }
}

// What a reduction costs follows its rows however they come: a decoder hands a very wide picture
// over a row at a time (a band of 256 KiB), a very tall and thin one in one band. Each output
// pixel of a needed row sums its position's samples, each target pixel its window's rows, three
// channels each: that is the work. Fed a row at a time, the horizontal pass worked on a whole
// block of rows for each row and made a block as wide as the picture for it: eight times the work
// and more.
TEST(RgbResampler, WorkFollowsTheRowsHoweverTheyAreCut) {
  struct Case {
    std::uint32_t width, height, band;
  };
  std::mt19937 random(91);
  for (const Case& c : {Case{20000, 64, 1}, Case{20000, 40, 3}, Case{9000, 300, 2},
                        Case{1, 20000, 20000}, Case{1, 20000, 1}, Case{63, 5000, 5}}) {
    const ResampleWeights horizontal = resample_weights(c.width, 64);
    const ResampleWeights vertical = resample_weights(c.height, 64);
    // Every row is read: the first window starts at row 0, the last ends at the last row.
    std::uint64_t needed = 0;
    if (c.width != 64) {
      needed += std::uint64_t{c.height} * 3 *
                std::accumulate(horizontal.count.begin(), horizontal.count.end(), std::uint64_t{0});
    }
    if (c.height != 64) {
      needed += std::uint64_t{64} * 3 *
                std::accumulate(vertical.count.begin(), vertical.count.end(), std::uint64_t{0});
    }
    const std::vector<std::uint8_t> pixels = picture(c.width, c.height, Content::ramp, random);
    RgbResampler resampler(c.width, c.height, horizontal, vertical);
    const std::size_t stride = std::size_t{c.width} * 3;
    for (std::uint32_t y = 0; y < c.height; y += c.band) {
      const std::uint32_t rows = std::min(c.band, c.height - y);
      resampler.add_rows(std::span(pixels).subspan(y * stride, rows * stride), rows);
    }
    EXPECT_EQ(resampler.finish(), resize_rgb_bicubic(pixels, c.width, c.height, 64, 64));
    // At most a few rows' work more than needed: those that pad the last block of rows.
    EXPECT_GE(resampler.multiply_adds(), needed);
    EXPECT_LE(resampler.multiply_adds(), needed + needed / 20)
        << c.width << "x" << c.height << " in bands of " << c.band;
  }
}

}  // namespace
}  // namespace velqor
