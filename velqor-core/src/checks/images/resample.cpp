#include "checks/images/resample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

#include "checks/images/codec/vector_support.h"

namespace velqor {
namespace {

// The bicubic filter's own support, in source samples at scale 1.
constexpr double kBicubicSupport = 2.0;

// Keys cubic convolution with a = -0.5. The products are written in the order the reference
// arithmetic uses: a different association can move a coefficient by one unit in Q22.
double bicubic_filter(double x) {
  if (x < 0.0) x = -x;
  if (x < 1.0) return (1.5 * x - 2.5) * x * x + 1.0;
  if (x < 2.0) return (((x - 5.0) * x + 8.0) * x - 4.0) * -0.5;
  return 0.0;
}

// Truncation toward zero that saturates at the ends of the 64-bit range (NaN gives 0).
std::int64_t trunc_saturating(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// A normalised weight in Q22, rounded half away from zero and saturated to 32 bits.
std::int32_t to_q22(double weight) {
  if (std::isnan(weight)) return 0;
  const double scaled = weight < 0 ? weight * kResampleOne - 0.5 : weight * kResampleOne + 0.5;
  const std::int64_t q = trunc_saturating(scaled);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      q, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The rounding half every accumulator starts from.
constexpr std::int32_t kResampleHalf = 1 << 21;

template <typename Acc>
std::uint8_t clip8(Acc acc) {
  if (acc > 1073741823) return 255;
  if (acc <= 0) return 0;
  return static_cast<std::uint8_t>(acc >> 22);
}

// Whether one position's sums fit a 32-bit accumulator in any order of addition: the half plus
// 255 × Σ|k| bounds every partial sum from both sides. Real bicubic weights stay near 1.2 × 2^22,
// far below; the 64-bit path serves whatever a hostile size ratio might produce.
bool fits_in_32_bits(const std::int32_t* k, std::uint32_t count) {
  constexpr std::int64_t kMostMagnitude =
      (std::numeric_limits<std::int32_t>::max() - kResampleHalf) / 255;
  std::int64_t magnitude = 0;
  for (std::uint32_t j = 0; j < count; ++j) {
    magnitude += k[j] < 0 ? -std::int64_t{k[j]} : k[j];
    if (magnitude > kMostMagnitude) return false;
  }
  return true;
}

std::vector<std::uint8_t> positions_fitting_32_bits(const ResampleWeights& weights) {
  std::vector<std::uint8_t> fits(weights.count.size());
  for (std::size_t i = 0; i < fits.size(); ++i) {
    fits[i] = fits_in_32_bits(weights.coefficients.data() + i * weights.ksize, weights.count[i]);
  }
  return fits;
}

// The horizontal pass works on blocks of rows laid out column by column, so that one output
// column of the whole block is a sum of contiguous lanes (rows × channels) times one weight,
// run as vectors of eight 32-bit lanes held in registers across the whole sum. (The vertical
// pass sums few rows per target row and is plain code.)
constexpr std::uint32_t kBlockRows = 8;
constexpr std::size_t kLanes = std::size_t{kBlockRows} * 3;
constexpr std::size_t kVectorLanes = 8;

using Lanes32 = std::int32_t __attribute__((vector_size(kVectorLanes * 4)));
using Lanes8 = std::uint8_t __attribute__((vector_size(kVectorLanes)));

// `samples` holds `count` groups of `Lanes` bytes `group_stride` apart, one group per weight;
// only for positions whose sums fit 32 bits.
template <std::size_t Lanes>
[[gnu::always_inline]] inline void weighted_vectors(const std::uint8_t* samples,
                                                    std::size_t group_stride, const std::int32_t* k,
                                                    std::uint32_t count, std::uint8_t* out) {
  static_assert(Lanes % kVectorLanes == 0);
  constexpr std::size_t kVectors = Lanes / kVectorLanes;
  Lanes32 acc[kVectors];
#pragma GCC unroll 8
  for (std::size_t v = 0; v < kVectors; ++v) acc[v] = Lanes32{} + kResampleHalf;
  for (std::uint32_t j = 0; j < count; ++j) {
    const std::int32_t weight = k[j];
    const std::uint8_t* group = samples + j * group_stride;
#pragma GCC unroll 8
    for (std::size_t v = 0; v < kVectors; ++v) {
      // Written element by element: compilers widen this form in one instruction.
      const std::uint8_t* g = group + v * kVectorLanes;
      const Lanes32 lanes = {g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7]};
      acc[v] += lanes * weight;
    }
  }
  // clip8 as a clamp: acc ≤ 0 shifts to at most 0, acc ≥ 2^30 to at least 256.
#pragma GCC unroll 8
  for (std::size_t v = 0; v < kVectors; ++v) {
    Lanes32 shifted = acc[v] >> 22;
    shifted = shifted < 0 ? 0 : shifted;
    shifted = shifted > 255 ? 255 : shifted;
    const Lanes8 bytes = __builtin_convertvector(shifted, Lanes8);
    std::memcpy(out + v * kVectorLanes, &bytes, sizeof bytes);
  }
}

// The same one lane at a time, for any accumulator.
template <typename Acc, std::size_t Lanes>
void weighted_lanes(const std::uint8_t* samples, std::size_t group_stride, const std::int32_t* k,
                    std::uint32_t count, std::uint8_t* out) {
  Acc acc[Lanes];
  for (std::size_t l = 0; l < Lanes; ++l) acc[l] = kResampleHalf;
  for (std::uint32_t j = 0; j < count; ++j) {
    const Acc weight = k[j];
    const std::uint8_t* group = samples + j * group_stride;
    for (std::size_t l = 0; l < Lanes; ++l) acc[l] += static_cast<Acc>(group[l]) * weight;
  }
  for (std::size_t l = 0; l < Lanes; ++l) out[l] = clip8(acc[l]);
}

// One pass along rows: every output row `y` reads source row `first_row + y`.
template <bool Vectors>
[[gnu::always_inline]] inline void horizontal_pass(std::span<const std::uint8_t> source,
                                                   std::uint32_t source_width,
                                                   std::uint32_t first_row, std::uint32_t rows,
                                                   const ResampleWeights& weights,
                                                   std::uint32_t target_width,
                                                   std::vector<std::uint8_t>& out) {
  const std::size_t source_stride = std::size_t{source_width} * 3;
  const std::size_t target_stride = std::size_t{target_width} * 3;
  out.assign(target_stride * rows, 0);
  if (rows == 0) return;
  if constexpr (!Vectors) {
    // Pixel by pixel in 64 bits: without vector multiplies the block layout costs more than it
    // saves.
    for (std::uint32_t y = 0; y < rows; ++y) {
      const std::uint8_t* row = source.data() + (std::size_t{first_row} + y) * source_stride;
      std::uint8_t* dest = out.data() + std::size_t{y} * target_stride;
      for (std::uint32_t x = 0; x < target_width; ++x) {
        const std::int32_t* k = weights.coefficients.data() + std::size_t{x} * weights.ksize;
        const std::uint8_t* in = row + std::size_t{weights.xmin[x]} * 3;
        const std::uint32_t count = weights.count[x];
        if (count == 0) continue;  // stays 0
        std::int64_t acc[3] = {kResampleHalf, kResampleHalf, kResampleHalf};
        for (std::uint32_t j = 0; j < count; ++j) {
          acc[0] += std::int64_t{in[j * 3 + 0]} * k[j];
          acc[1] += std::int64_t{in[j * 3 + 1]} * k[j];
          acc[2] += std::int64_t{in[j * 3 + 2]} * k[j];
        }
        dest[x * 3 + 0] = clip8(acc[0]);
        dest[x * 3 + 1] = clip8(acc[1]);
        dest[x * 3 + 2] = clip8(acc[2]);
      }
    }
    return;
  }
  const std::vector<std::uint8_t> fits = positions_fitting_32_bits(weights);
  // block[x][row][channel]; one spare byte for the four-byte copies below.
  std::vector<std::uint8_t> block(std::size_t{source_width} * kLanes + 1);
  std::uint8_t lanes[kLanes];
  for (std::uint32_t y0 = 0; y0 < rows; y0 += kBlockRows) {
    const std::uint32_t block_rows = std::min(kBlockRows, rows - y0);
    const std::uint8_t* block_row[kBlockRows];
    for (std::uint32_t r = 0; r < kBlockRows; ++r) {
      // A short last block repeats its last row; those lanes are computed and dropped.
      const std::uint32_t y = y0 + std::min(r, block_rows - 1);
      block_row[r] = source.data() + (std::size_t{first_row} + y) * source_stride;
    }
    // Four bytes a pixel: the fourth lands on the next lane group's first byte, written just
    // after. The last column is copied three bytes at a time, so that no read goes past the
    // picture.
    std::uint8_t* to = block.data();
    std::uint32_t x = 0;
    for (; x + 1 < source_width; ++x, to += kLanes) {
#pragma GCC unroll 8
      for (std::uint32_t r = 0; r < kBlockRows; ++r) {
        std::memcpy(to + std::size_t{r} * 3, block_row[r] + std::size_t{x} * 3, 4);
      }
    }
    for (std::uint32_t r = 0; r < kBlockRows; ++r) {
      std::memcpy(to + std::size_t{r} * 3, block_row[r] + std::size_t{x} * 3, 3);
    }
    for (std::uint32_t x = 0; x < target_width; ++x) {
      const std::uint32_t count = weights.count[x];
      if (count == 0) continue;  // stays 0
      const std::int32_t* k = weights.coefficients.data() + std::size_t{x} * weights.ksize;
      const std::uint8_t* samples = block.data() + std::size_t{weights.xmin[x]} * kLanes;
      if (fits[x]) {
        weighted_vectors<kLanes>(samples, kLanes, k, count, lanes);
      } else {
        weighted_lanes<std::int64_t, kLanes>(samples, kLanes, k, count, lanes);
      }
      for (std::uint32_t r = 0; r < block_rows; ++r) {
        std::uint8_t* dest = out.data() + std::size_t{y0 + r} * target_stride + std::size_t{x} * 3;
        dest[0] = lanes[r * 3 + 0];
        dest[1] = lanes[r * 3 + 1];
        dest[2] = lanes[r * 3 + 2];
      }
    }
  }
}

// Compiled a second time for AVX2 (see vector_support.h).
#ifdef VELQOR_X86_VECTORS
[[gnu::target("avx2")]] void horizontal_pass_avx2(std::span<const std::uint8_t> source,
                                                  std::uint32_t source_width,
                                                  std::uint32_t first_row, std::uint32_t rows,
                                                  const ResampleWeights& weights,
                                                  std::uint32_t target_width,
                                                  std::vector<std::uint8_t>& out) {
  horizontal_pass<true>(source, source_width, first_row, rows, weights, target_width, out);
}

#endif

void resample_horizontal(std::span<const std::uint8_t> source, std::uint32_t source_width,
                         std::uint32_t first_row, std::uint32_t rows,
                         const ResampleWeights& weights, std::uint32_t target_width,
                         std::vector<std::uint8_t>& out) {
#ifdef VELQOR_X86_VECTORS
  if (codec::has_vector_multiply()) {
    horizontal_pass_avx2(source, source_width, first_row, rows, weights, target_width, out);
  } else {
    horizontal_pass<false>(source, source_width, first_row, rows, weights, target_width, out);
  }
#else
  horizontal_pass<true>(source, source_width, first_row, rows, weights, target_width, out);
#endif
}

}  // namespace

ResampleWeights resample_weights(std::uint32_t source_size, std::uint32_t target_size) {
  ResampleWeights weights;
  const double scale =
      static_cast<double>(static_cast<float>(source_size)) / static_cast<double>(target_size);
  const double filterscale = std::max(scale, 1.0);
  const double support = kBicubicSupport * filterscale;
  weights.ksize = static_cast<std::uint32_t>(std::ceil(support)) * 2 + 1;
  weights.xmin.resize(target_size);
  weights.count.resize(target_size);
  weights.coefficients.assign(std::size_t{target_size} * weights.ksize, 0);
  std::vector<double> w(weights.ksize);
  const double ss = 1.0 / filterscale;
  for (std::uint32_t i = 0; i < target_size; ++i) {
    const double centre = (i + 0.5) * scale;
    const std::int64_t xmin = std::max<std::int64_t>(trunc_saturating(centre - support + 0.5), 0);
    const std::int64_t xmax =
        std::min<std::int64_t>(trunc_saturating(centre + support + 0.5), source_size);
    const std::int64_t count = std::max<std::int64_t>(xmax - xmin, 0);
    double sum = 0.0;
    for (std::int64_t j = 0; j < count; ++j) {
      w[j] = bicubic_filter(std::fabs((static_cast<double>(j + xmin) - centre + 0.5) * ss));
      sum += w[j];
    }
    std::int32_t* k = weights.coefficients.data() + std::size_t{i} * weights.ksize;
    for (std::int64_t j = 0; j < count; ++j) {
      if (sum != 0.0) w[j] /= sum;
      k[j] = to_q22(w[j]);
    }
    weights.xmin[i] = static_cast<std::uint32_t>(xmin);
    weights.count[i] = static_cast<std::uint32_t>(count);
  }
  return weights;
}

std::vector<std::uint8_t> resize_rgb_bicubic(std::span<const std::uint8_t> pixels,
                                             std::uint32_t width, std::uint32_t height,
                                             std::uint32_t target_width,
                                             std::uint32_t target_height) {
  return resize_rgb_with_weights(pixels, width, height, resample_weights(width, target_width),
                                 resample_weights(height, target_height));
}

std::vector<std::uint8_t> resize_rgb_with_weights(std::span<const std::uint8_t> pixels,
                                                  std::uint32_t width, std::uint32_t height,
                                                  const ResampleWeights& horizontal,
                                                  const ResampleWeights& vertical) {
  RgbResampler resampler(width, height, horizontal, vertical);
  resampler.add_rows(pixels, height);
  return resampler.finish();
}

RgbResampler::RgbResampler(std::uint32_t width, std::uint32_t height, ResampleWeights horizontal,
                           ResampleWeights vertical)
    : width_(width),
      horizontal_(std::move(horizontal)),
      vertical_(std::move(vertical)),
      target_width_(static_cast<std::uint32_t>(horizontal_.count.size())),
      target_height_(static_cast<std::uint32_t>(vertical_.count.size())),
      need_horizontal_(width != target_width_),
      need_vertical_(height != target_height_) {
  // Only the rows the vertical pass reads are computed.
  if (!vertical_.xmin.empty()) {
    first_needed_ = vertical_.xmin.front();
    end_needed_ = std::max(first_needed_, vertical_.xmin.back() + vertical_.count.back());
  }
  if (!need_horizontal_ && !need_vertical_) {
    first_needed_ = 0;
    end_needed_ = height;
  }
  if (need_vertical_) {
    sums_.assign(std::size_t{target_width_} * 3 * target_height_, kResampleHalf);
  }
}

void RgbResampler::add_rows(std::span<const std::uint8_t> pixels, std::uint32_t rows) {
  const std::uint32_t first = next_row_;
  next_row_ += rows;
  const std::uint32_t from = std::max(first, first_needed_);
  const std::uint32_t to = std::min(next_row_, end_needed_);
  if (from >= to) return;
  const std::size_t stride = std::size_t{width_} * 3;
  if (!need_horizontal_) {
    add_intermediate(pixels.data() + (from - first) * stride, from, to - from);
    return;
  }
  resample_horizontal(pixels, width_, from - first, to - from, horizontal_, target_width_, band_);
  add_intermediate(band_.data(), from, to - from);
}

void RgbResampler::add_intermediate(const std::uint8_t* rows, std::uint32_t first_row,
                                    std::uint32_t count) {
  const std::size_t stride = std::size_t{target_width_} * 3;
  if (!need_vertical_) {
    rows_.insert(rows_.end(), rows, rows + stride * count);
    return;
  }
  // Each target row adds the rows of this band that fall in its window. The sums are exact in
  // 64 bits, so the order of addition, and with it the cut into bands, changes nothing.
  const std::uint32_t end_row = first_row + count;
  for (std::uint32_t y = 0; y < target_height_; ++y) {
    const std::uint32_t window_first = vertical_.xmin[y];
    const std::uint32_t window_end = window_first + vertical_.count[y];
    const std::uint32_t from = std::max(window_first, first_row);
    const std::uint32_t to = std::min(window_end, end_row);
    if (from >= to) continue;
    const std::int32_t* k = vertical_.coefficients.data() + std::size_t{y} * vertical_.ksize;
    std::int64_t* sums = sums_.data() + std::size_t{y} * stride;
    for (std::uint32_t r = from; r < to; ++r) {
      const std::int64_t weight = k[r - window_first];
      const std::uint8_t* row = rows + std::size_t{r - first_row} * stride;
      for (std::size_t i = 0; i < stride; ++i) sums[i] += std::int64_t{row[i]} * weight;
    }
  }
}

std::vector<std::uint8_t> RgbResampler::finish() {
  if (!need_vertical_) return std::move(rows_);
  const std::size_t stride = std::size_t{target_width_} * 3;
  std::vector<std::uint8_t> out(stride * target_height_, 0);
  for (std::uint32_t y = 0; y < target_height_; ++y) {
    if (vertical_.count[y] == 0) continue;  // stays 0
    const std::int64_t* sums = sums_.data() + std::size_t{y} * stride;
    for (std::size_t i = 0; i < stride; ++i) out[std::size_t{y} * stride + i] = clip8(sums[i]);
  }
  return out;
}

}  // namespace velqor
