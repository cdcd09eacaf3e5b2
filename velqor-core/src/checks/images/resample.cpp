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
// run as vectors of eight 32-bit lanes held in registers across the whole sum. The vertical pass
// adds whole intermediate rows, already contiguous, the same way.
constexpr std::uint32_t kBlockRows = 8;
constexpr std::size_t kLanes = std::size_t{kBlockRows} * 3;
constexpr std::size_t kVectorLanes = 8;

using Lanes32 = std::int32_t __attribute__((vector_size(kVectorLanes * 4)));
using Lanes8 = std::uint8_t __attribute__((vector_size(kVectorLanes)));
using Bytes32 = std::uint8_t __attribute__((vector_size(kVectorLanes * 4)));

// clip8 of `kVectors` vectors of sums, to bytes.
template <std::size_t kVectors>
[[gnu::always_inline]] inline void clip_vectors(const Lanes32 (&sums)[kVectors],
                                                std::uint8_t* out) {
#pragma GCC unroll 8
  for (std::size_t v = 0; v < kVectors; ++v) {
    // clip8 as a clamp: a sum ≤ 0 shifts to at most 0, one ≥ 2^30 to at least 256.
    Lanes32 shifted = sums[v] >> 22;
    shifted = shifted < 0 ? 0 : shifted;
    shifted = shifted > 255 ? 255 : shifted;
    // Each lane's low byte (little-endian): one byte shuffle, where a conversion extracts the
    // lanes one by one.
    Bytes32 lane_bytes;
    std::memcpy(&lane_bytes, &shifted, sizeof lane_bytes);
    const Lanes8 bytes =
        __builtin_shufflevector(lane_bytes, lane_bytes, 0, 4, 8, 12, 16, 20, 24, 28);
    std::memcpy(out + v * kVectorLanes, &bytes, sizeof bytes);
  }
}

// Adds the samples times their weights to `Lanes` sums: `samples` holds `count` groups of `Lanes`
// bytes `group_stride` apart, one group per weight. The sums start from the rounding half when
// `fresh`, else from `sums`; with `out`, they are the last the sums get and go there as bytes,
// else back to `sums`. Only for positions whose sums fit 32 bits, in any order of addition.
template <std::size_t Lanes>
[[gnu::always_inline]] inline void add_weighted_vectors(const std::uint8_t* samples,
                                                        std::size_t group_stride,
                                                        const std::int32_t* k, std::uint32_t count,
                                                        bool fresh, std::int32_t* sums,
                                                        std::uint8_t* out) {
  static_assert(Lanes % kVectorLanes == 0);
  constexpr std::size_t kVectors = Lanes / kVectorLanes;
  Lanes32 acc[kVectors];
  if (fresh) {
#pragma GCC unroll 8
    for (std::size_t v = 0; v < kVectors; ++v) acc[v] = Lanes32{} + kResampleHalf;
  } else {
    std::memcpy(acc, sums, sizeof acc);
  }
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
  if (out != nullptr) {
    clip_vectors(acc, out);
  } else {
    std::memcpy(sums, acc, sizeof acc);
  }
}

// The same one lane at a time, for any accumulator.
template <typename Acc, std::size_t Lanes>
void add_weighted_lanes(const std::uint8_t* samples, std::size_t group_stride,
                        const std::int32_t* k, std::uint32_t count, bool fresh, Acc* sums,
                        std::uint8_t* out) {
  if (fresh) std::fill(sums, sums + Lanes, kResampleHalf);
  for (std::uint32_t j = 0; j < count; ++j) {
    const Acc weight = k[j];
    const std::uint8_t* group = samples + j * group_stride;
    for (std::size_t l = 0; l < Lanes; ++l) sums[l] += static_cast<Acc>(group[l]) * weight;
  }
  if (out != nullptr) {
    for (std::size_t l = 0; l < Lanes; ++l) out[l] = clip8(sums[l]);
  }
}

// What a horizontal pass reuses from one band to the next: which positions' sums fit 32 bits
// (by output position), the block of rows laid out column by column (block[x][row][channel],
// one spare byte), each output position's sums for the block (in 32 bits where they fit, else in
// 64), and its output columns laid out as the block is. Made once for a picture.
struct HorizontalScratch {
  std::vector<std::uint8_t>& fits;
  std::vector<std::uint8_t>& block;
  std::vector<std::int32_t>& sums;
  std::vector<std::int64_t>& wide_sums;
  std::vector<std::uint8_t>& columns;
};

// Most source columns a block holds (kBlockRows rows of them: 384 KiB). A wider row is taken a
// strip of columns at a time, each output position's sums carried from one strip to the next:
// a row of millions of pixels needs no block as wide as itself.
constexpr std::uint32_t kStripColumns = 16384;

// Most bytes of source rows kept waiting for a block (rows of up to some 400,000 pixels).
constexpr std::size_t kMostWaitingBytes = std::size_t{8} << 20;

// One pass along rows, pixel by pixel in 64 bits: without vector multiplies the block layout
// costs more than it saves. Output row `y` reads the source row at `rows_in + y × stride`.
[[maybe_unused]] void horizontal_pass_plain(const std::uint8_t* rows_in, std::uint32_t source_width,
                                            std::uint32_t rows, const ResampleWeights& weights,
                                            std::uint32_t target_width, std::uint8_t* out) {
  const std::size_t source_stride = std::size_t{source_width} * 3;
  const std::size_t target_stride = std::size_t{target_width} * 3;
  for (std::uint32_t y = 0; y < rows; ++y) {
    const std::uint8_t* row = rows_in + std::size_t{y} * source_stride;
    std::uint8_t* dest = out + std::size_t{y} * target_stride;
    for (std::uint32_t x = 0; x < target_width; ++x) {
      const std::int32_t* k = weights.coefficients.data() + std::size_t{x} * weights.ksize;
      const std::uint8_t* in = row + std::size_t{weights.xmin[x]} * 3;
      // A position without samples gives 0: the half alone shifts to 0.
      std::int64_t acc[3] = {kResampleHalf, kResampleHalf, kResampleHalf};
      for (std::uint32_t j = 0; j < weights.count[x]; ++j) {
        acc[0] += std::int64_t{in[j * 3 + 0]} * k[j];
        acc[1] += std::int64_t{in[j * 3 + 1]} * k[j];
        acc[2] += std::int64_t{in[j * 3 + 2]} * k[j];
      }
      dest[x * 3 + 0] = clip8(acc[0]);
      dest[x * 3 + 1] = clip8(acc[1]);
      dest[x * 3 + 2] = clip8(acc[2]);
    }
  }
}

// Lays kBlockRows source rows out column by column: block[x][row][channel]. A short last block
// repeats its last row; those lanes are computed and dropped.
[[gnu::always_inline]] inline void fill_block(const std::uint8_t* first_row,
                                              std::size_t source_stride, std::uint32_t source_width,
                                              std::uint32_t block_rows, std::uint8_t* block) {
  const std::uint8_t* block_row[kBlockRows];
  for (std::uint32_t r = 0; r < kBlockRows; ++r) {
    block_row[r] = first_row + std::size_t{std::min(r, block_rows - 1)} * source_stride;
  }
  // Four bytes a pixel: the fourth lands on the next lane group's first byte, written just
  // after. The last column is copied three bytes at a time, so that no read goes past the
  // picture.
  std::uint8_t* to = block;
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
}

// The output columns of a block (columns[x][row][channel]) back into `block_rows` rows of
// `target_width` pixels, once the whole block is done: read straight after it was written, a
// pixel would wait for the write. Four bytes a pixel again: the fourth lands on the next
// column's first, written just after; the last column, whose fourth byte would land on the next
// row, three.
[[gnu::always_inline]] inline void columns_to_rows(const std::uint8_t* columns,
                                                   std::uint32_t target_width,
                                                   std::uint32_t block_rows, std::uint8_t* out) {
  const std::size_t target_stride = std::size_t{target_width} * 3;
  for (std::uint32_t r = 0; r < block_rows; ++r) {
    std::uint8_t* dest = out + std::size_t{r} * target_stride;
    const std::uint8_t* from = columns + std::size_t{r} * 3;
    std::uint32_t x = 0;
    for (; x + 1 < target_width; ++x) {
      std::memcpy(dest + std::size_t{x} * 3, from + std::size_t{x} * kLanes, 4);
    }
    std::memcpy(dest + std::size_t{x} * 3, from + std::size_t{x} * kLanes, 3);
  }
}

// Adds to the sums of every output position the samples of its window that lie in the block's
// strip of source columns [first, first + columns); a position whose window ends in the strip
// goes to its output column.
[[gnu::always_inline]] inline void add_strip(const ResampleWeights& weights,
                                             std::uint32_t target_width, std::uint32_t first,
                                             std::uint32_t columns, HorizontalScratch scratch) {
  for (std::uint32_t x = 0; x < target_width; ++x) {
    const std::uint32_t end = weights.xmin[x] + weights.count[x];
    const std::uint32_t from = std::max(weights.xmin[x], first);
    const std::uint32_t to = std::min(end, first + columns);
    if (from >= to) continue;
    const std::int32_t* k =
        weights.coefficients.data() + std::size_t{x} * weights.ksize + (from - weights.xmin[x]);
    const std::uint8_t* samples = scratch.block.data() + std::size_t{from - first} * kLanes;
    const bool fresh = from == weights.xmin[x];
    std::uint8_t* out = to == end ? scratch.columns.data() + std::size_t{x} * kLanes : nullptr;
    if (scratch.fits[x]) {
      add_weighted_vectors<kLanes>(samples, kLanes, k, to - from, fresh,
                                   scratch.sums.data() + std::size_t{x} * kLanes, out);
    } else {
      add_weighted_lanes<std::int64_t, kLanes>(samples, kLanes, k, to - from, fresh,
                                               scratch.wide_sums.data() + std::size_t{x} * kLanes,
                                               out);
    }
  }
}

// The same pass on blocks of kBlockRows rows, in vectors.
[[gnu::always_inline]] inline void horizontal_pass_blocks(
    const std::uint8_t* rows_in, std::uint32_t source_width, std::uint32_t rows,
    const ResampleWeights& weights, HorizontalScratch scratch, std::uint32_t target_width,
    std::uint8_t* out) {
  const std::size_t source_stride = std::size_t{source_width} * 3;
  const std::size_t target_stride = std::size_t{target_width} * 3;
  const std::size_t lanes = std::size_t{target_width} * kLanes;
  if (scratch.fits.empty()) scratch.fits = positions_fitting_32_bits(weights);
  scratch.block.resize(std::size_t{std::min(source_width, kStripColumns)} * kLanes + 1);
  scratch.columns.resize(lanes);
  scratch.sums.resize(lanes);
  scratch.wide_sums.resize(lanes);
  for (std::uint32_t y0 = 0; y0 < rows; y0 += kBlockRows) {
    const std::uint32_t block_rows = std::min(kBlockRows, rows - y0);
    for (std::uint32_t first = 0; first < source_width; first += kStripColumns) {
      const std::uint32_t columns = std::min(kStripColumns, source_width - first);
      fill_block(rows_in + std::size_t{y0} * source_stride + std::size_t{first} * 3, source_stride,
                 columns, block_rows, scratch.block.data());
      add_strip(weights, target_width, first, columns, scratch);
    }
    // A position without samples gives 0: the half alone shifts to 0.
    for (std::uint32_t x = 0; x < target_width; ++x) {
      if (weights.count[x] != 0) continue;
      std::fill_n(scratch.columns.data() + std::size_t{x} * kLanes, kLanes, 0);
    }
    columns_to_rows(scratch.columns.data(), target_width, block_rows,
                    out + std::size_t{y0} * target_stride);
  }
}

// Adds `count` rows of `width` bytes, `stride` apart, each times its weight, to `sums`. In 32
// bits only where the weights keep every partial sum inside that range (fits_in_32_bits).
template <typename Sum>
void add_weighted_rows(Sum* sums, std::size_t width, const std::uint8_t* rows, std::size_t stride,
                       const std::int32_t* k, std::uint32_t count) {
  for (std::uint32_t r = 0; r < count; ++r) {
    const Sum weight = k[r];
    const std::uint8_t* row = rows + r * stride;
    for (std::size_t i = 0; i < width; ++i) sums[i] += static_cast<Sum>(row[i]) * weight;
  }
}

// The same in vectors of 32-bit lanes, the sums of four vectors held in registers across all the
// rows.
[[gnu::always_inline]] inline void add_widened(Lanes32& sum, const std::uint8_t* g,
                                               std::int32_t weight) {
  // Written element by element: compilers widen this form in one instruction.
  sum += Lanes32{g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7]} * weight;
}

[[gnu::always_inline]] inline void add_weighted_rows_vectors(std::int32_t* sums, std::size_t width,
                                                             const std::uint8_t* rows,
                                                             std::size_t stride,
                                                             const std::int32_t* k,
                                                             std::uint32_t count) {
  constexpr std::size_t kStep = 4 * kVectorLanes;
  std::size_t i = 0;
  for (; i + kStep <= width; i += kStep) {
    // Four named sums, not an array: an array is kept in memory across the loop.
    Lanes32 a0, a1, a2, a3;
    std::memcpy(&a0, sums + i, sizeof a0);
    std::memcpy(&a1, sums + i + kVectorLanes, sizeof a1);
    std::memcpy(&a2, sums + i + 2 * kVectorLanes, sizeof a2);
    std::memcpy(&a3, sums + i + 3 * kVectorLanes, sizeof a3);
    const std::uint8_t* row = rows + i;
    for (std::uint32_t r = 0; r < count; ++r, row += stride) {
      const std::int32_t weight = k[r];
      add_widened(a0, row, weight);
      add_widened(a1, row + kVectorLanes, weight);
      add_widened(a2, row + 2 * kVectorLanes, weight);
      add_widened(a3, row + 3 * kVectorLanes, weight);
    }
    std::memcpy(sums + i, &a0, sizeof a0);
    std::memcpy(sums + i + kVectorLanes, &a1, sizeof a1);
    std::memcpy(sums + i + 2 * kVectorLanes, &a2, sizeof a2);
    std::memcpy(sums + i + 3 * kVectorLanes, &a3, sizeof a3);
  }
  add_weighted_rows(sums + i, width - i, rows + i, stride, k, count);
}

#ifdef VELQOR_X86_VECTORS
// Compiled a second time for AVX2 (see vector_support.h).
[[gnu::target("avx2")]] void horizontal_pass_avx2(const std::uint8_t* rows_in,
                                                  std::uint32_t source_width, std::uint32_t rows,
                                                  const ResampleWeights& weights,
                                                  HorizontalScratch scratch,
                                                  std::uint32_t target_width, std::uint8_t* out) {
  horizontal_pass_blocks(rows_in, source_width, rows, weights, scratch, target_width, out);
}

[[gnu::target("avx2")]] void add_weighted_rows_avx2(std::int32_t* sums, std::size_t width,
                                                    const std::uint8_t* rows, std::size_t stride,
                                                    const std::int32_t* k, std::uint32_t count) {
  add_weighted_rows_vectors(sums, width, rows, stride, k, count);
}
#endif

// The horizontal pass of `rows` source rows into `out` (resized to hold them: every byte of the
// rows is written, so what the band before left there is not cleared). True when the pass ran on
// blocks of rows (a short last block computed whole).
bool resample_horizontal(const std::uint8_t* rows_in, std::uint32_t source_width,
                         std::uint32_t rows, const ResampleWeights& weights,
                         HorizontalScratch scratch, std::uint32_t target_width,
                         std::vector<std::uint8_t>& out) {
  const std::size_t size = std::size_t{target_width} * 3 * rows;
  if (out.size() < size) out.resize(size);
  if (rows == 0) return false;
#ifdef VELQOR_X86_VECTORS
  if (codec::has_vector_multiply()) {
    horizontal_pass_avx2(rows_in, source_width, rows, weights, scratch, target_width, out.data());
    return true;
  }
  horizontal_pass_plain(rows_in, source_width, rows, weights, target_width, out.data());
  return false;
#else
  horizontal_pass_blocks(rows_in, source_width, rows, weights, scratch, target_width, out.data());
  return true;
#endif
}

void add_weighted_rows_32(std::int32_t* sums, std::size_t width, const std::uint8_t* rows,
                          std::size_t stride, const std::int32_t* k, std::uint32_t count) {
#ifdef VELQOR_X86_VECTORS
  if (codec::has_vector_multiply()) {
    add_weighted_rows_avx2(sums, width, rows, stride, k, count);
  } else {
    add_weighted_rows(sums, width, rows, stride, k, count);
  }
#else
  add_weighted_rows_vectors(sums, width, rows, stride, k, count);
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
    const std::vector<std::uint8_t> fits = positions_fitting_32_bits(vertical_);
    const std::size_t size = std::size_t{target_width_} * 3 * target_height_;
    if (std::all_of(fits.begin(), fits.end(), [](std::uint8_t f) { return f != 0; })) {
      sums32_.assign(size, kResampleHalf);
    } else {
      sums_.assign(size, kResampleHalf);
    }
  }
}

void RgbResampler::add_rows(std::span<const std::uint8_t> pixels, std::uint32_t rows) {
  const std::uint32_t first = next_row_;
  next_row_ += rows;
  std::uint32_t from = std::max(first, first_needed_);
  const std::uint32_t to = std::min(next_row_, end_needed_);
  if (from >= to) return;
  const std::size_t stride = std::size_t{width_} * 3;
  const std::uint8_t* in = pixels.data() + (from - first) * stride;
  if (!need_horizontal_) {
    add_intermediate(in, from, to - from);
    return;
  }
  // The horizontal pass works on blocks of kBlockRows rows: rows short of a block wait for the
  // next band, so that bands of a row or two (a very wide picture's) cost no more a row than
  // long ones. The last rows needed go at once, and so do rows too wide to hold back: seven
  // rows of 400,000 pixels would take more memory than the lanes a short block computes in vain
  // take time.
  if (stride * (kBlockRows - 1) > kMostWaitingBytes) {
    horizontal(in, from, to - from);
    return;
  }
  if (pending_rows_ > 0) {
    const std::uint32_t take = std::min(kBlockRows - pending_rows_, to - from);
    pending_.insert(pending_.end(), in, in + take * stride);
    pending_rows_ += take;
    in += take * stride;
    from += take;
    if (pending_rows_ < kBlockRows && from < end_needed_) return;
    horizontal(pending_.data(), pending_first_, pending_rows_);
    pending_.clear();
    pending_rows_ = 0;
  }
  const std::uint32_t left = to - from;
  const std::uint32_t now = to == end_needed_ ? left : left / kBlockRows * kBlockRows;
  if (now > 0) horizontal(in, from, now);
  if (now < left) {
    // Room for a block's rows at once: the rows are copied, never moved as the holder grows.
    pending_.reserve(stride * kBlockRows);
    pending_.assign(in + now * stride, in + left * stride);
    pending_first_ = from + now;
    pending_rows_ = left - now;
  }
}

void RgbResampler::horizontal(const std::uint8_t* rows, std::uint32_t first_row,
                              std::uint32_t count) {
  const bool blocks = resample_horizontal(rows, width_, count, horizontal_,
                                          {fits_, block_, block_sums_, block_wide_sums_, columns_},
                                          target_width_, band_);
  // Each output pixel of a row sums its position's samples, per channel; the block layout
  // computes whole blocks.
  if (taps_per_row_ == 0) {
    for (const std::uint32_t c : horizontal_.count) taps_per_row_ += c;
  }
  const std::uint64_t computed_rows =
      blocks ? std::uint64_t{(count + kBlockRows - 1) / kBlockRows} * kBlockRows : count;
  multiply_adds_ += computed_rows * taps_per_row_ * 3;
  add_intermediate(band_.data(), first_row, count);
}

void RgbResampler::add_intermediate(const std::uint8_t* rows, std::uint32_t first_row,
                                    std::uint32_t count) {
  const std::size_t stride = std::size_t{target_width_} * 3;
  if (!need_vertical_) {
    rows_.insert(rows_.end(), rows, rows + stride * count);
    return;
  }
  // Each target row adds the rows of this band that fall in its window. The sums are exact (in
  // 32 bits only where its weights bound them there), so the order of addition, and with it the
  // cut into bands, changes nothing.
  const std::uint32_t end_row = first_row + count;
  for (std::uint32_t y = 0; y < target_height_; ++y) {
    const std::uint32_t window_first = vertical_.xmin[y];
    const std::uint32_t window_end = window_first + vertical_.count[y];
    const std::uint32_t from = std::max(window_first, first_row);
    const std::uint32_t to = std::min(window_end, end_row);
    if (from >= to) continue;
    const std::int32_t* k =
        vertical_.coefficients.data() + std::size_t{y} * vertical_.ksize + (from - window_first);
    const std::uint8_t* band_rows = rows + std::size_t{from - first_row} * stride;
    multiply_adds_ += std::uint64_t{to - from} * stride;
    if (!sums32_.empty()) {
      add_weighted_rows_32(sums32_.data() + std::size_t{y} * stride, stride, band_rows, stride, k,
                           to - from);
    } else {
      add_weighted_rows(sums_.data() + std::size_t{y} * stride, stride, band_rows, stride, k,
                        to - from);
    }
  }
}

std::vector<std::uint8_t> RgbResampler::finish() {
  if (!need_vertical_) return std::move(rows_);
  const std::size_t stride = std::size_t{target_width_} * 3;
  std::vector<std::uint8_t> out(stride * target_height_, 0);
  for (std::uint32_t y = 0; y < target_height_; ++y) {
    if (vertical_.count[y] == 0) continue;  // stays 0
    for (std::size_t i = 0; i < stride; ++i) {
      const std::size_t at = std::size_t{y} * stride + i;
      out[at] = sums32_.empty() ? clip8(sums_[at]) : clip8(sums32_[at]);
    }
  }
  return out;
}

}  // namespace velqor
