#include "checks/images/resample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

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

std::uint8_t clip8(std::int64_t acc) {
  if (acc > 1073741823) return 255;
  if (acc <= 0) return 0;
  return static_cast<std::uint8_t>(acc >> 22);
}

// One pass along rows: every output row `y` reads source row `first_row + y`.
void resample_horizontal(std::span<const std::uint8_t> source, std::uint32_t source_width,
                         std::uint32_t first_row, std::uint32_t rows,
                         const ResampleWeights& weights, std::uint32_t target_width,
                         std::vector<std::uint8_t>& out) {
  const std::size_t source_stride = std::size_t{source_width} * 3;
  const std::size_t target_stride = std::size_t{target_width} * 3;
  out.assign(target_stride * rows, 0);
  for (std::uint32_t y = 0; y < rows; ++y) {
    const std::uint8_t* row = source.data() + (std::size_t{first_row} + y) * source_stride;
    std::uint8_t* dest = out.data() + std::size_t{y} * target_stride;
    for (std::uint32_t x = 0; x < target_width; ++x) {
      const std::int32_t* k = weights.coefficients.data() + std::size_t{x} * weights.ksize;
      const std::uint8_t* in = row + std::size_t{weights.xmin[x]} * 3;
      const std::uint32_t count = weights.count[x];
      std::int64_t acc[3] = {1 << 21, 1 << 21, 1 << 21};
      for (std::uint32_t j = 0; j < count; ++j) {
        acc[0] += std::int64_t{in[j * 3 + 0]} * k[j];
        acc[1] += std::int64_t{in[j * 3 + 1]} * k[j];
        acc[2] += std::int64_t{in[j * 3 + 2]} * k[j];
      }
      dest[x * 3 + 0] = count == 0 ? 0 : clip8(acc[0]);
      dest[x * 3 + 1] = count == 0 ? 0 : clip8(acc[1]);
      dest[x * 3 + 2] = count == 0 ? 0 : clip8(acc[2]);
    }
  }
}

// One pass along columns; `xmin_shift` is subtracted from every bound (the rows the horizontal
// pass did not compute).
void resample_vertical(std::span<const std::uint8_t> source, std::uint32_t width,
                       const ResampleWeights& weights, std::uint32_t xmin_shift,
                       std::uint32_t target_height, std::vector<std::uint8_t>& out) {
  const std::size_t stride = std::size_t{width} * 3;
  out.assign(stride * target_height, 0);
  for (std::uint32_t y = 0; y < target_height; ++y) {
    const std::int32_t* k = weights.coefficients.data() + std::size_t{y} * weights.ksize;
    const std::uint32_t count = weights.count[y];
    if (count == 0) continue;
    const std::uint8_t* first = source.data() + std::size_t{weights.xmin[y] - xmin_shift} * stride;
    std::uint8_t* dest = out.data() + std::size_t{y} * stride;
    for (std::size_t i = 0; i < stride; ++i) {
      std::int64_t acc = 1 << 21;
      for (std::uint32_t j = 0; j < count; ++j) acc += std::int64_t{first[j * stride + i]} * k[j];
      dest[i] = clip8(acc);
    }
  }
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
  const ResampleWeights horizontal = resample_weights(width, target_width);
  const ResampleWeights vertical = resample_weights(height, target_height);
  const bool need_horizontal = width != target_width;
  const bool need_vertical = height != target_height;
  if (!need_horizontal && !need_vertical) return {pixels.begin(), pixels.end()};

  std::vector<std::uint8_t> intermediate;
  std::span<const std::uint8_t> columns_source = pixels;
  std::uint32_t shift = 0;
  if (need_horizontal) {
    // Only the rows the vertical pass reads are computed.
    const std::uint32_t first = vertical.xmin.front();
    const std::uint32_t last = vertical.xmin.back() + vertical.count.back();
    const std::uint32_t rows = last > first ? last - first : 0;
    resample_horizontal(pixels, width, first, rows, horizontal, target_width, intermediate);
    if (!need_vertical) return intermediate;
    columns_source = intermediate;
    shift = first;
  }
  std::vector<std::uint8_t> out;
  resample_vertical(columns_source, target_width, vertical, shift, target_height, out);
  return out;
}

}  // namespace velqor
