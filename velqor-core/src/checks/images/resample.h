// Separable bicubic resampling of RGB8 pixels in Q22 fixed point, with exactly specified
// arithmetic: the colour verdict counts pixels on either side of a threshold, so one unit in one
// channel can change it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velqor {

// The weights of one axis: for output position i, `count[i]` source samples from `xmin[i]`, with
// their Q22 coefficients in coefficients[i * ksize ...] (the slots past count are 0).
struct ResampleWeights {
  std::uint32_t ksize = 0;
  std::vector<std::uint32_t> xmin;
  std::vector<std::uint32_t> count;
  std::vector<std::int32_t> coefficients;
};

// One in Q22, the fixed point of the coefficients.
inline constexpr std::int32_t kResampleOne = 1 << 22;

// Weights of the Keys cubic (a = -0.5) from `source_size` to `target_size` (at least 1) samples.
ResampleWeights resample_weights(std::uint32_t source_size, std::uint32_t target_size);

// `pixels` (width × height × 3 bytes, RGB, rows top-down) reduced or enlarged to exactly
// target_width × target_height pixels.
std::vector<std::uint8_t> resize_rgb_bicubic(std::span<const std::uint8_t> pixels,
                                             std::uint32_t width, std::uint32_t height,
                                             std::uint32_t target_width,
                                             std::uint32_t target_height);

// The same with the weights of both axes given (their position counts are the target size);
// every position must read inside the source. Lets the accumulator paths be tested on weights
// no size ratio produces.
std::vector<std::uint8_t> resize_rgb_with_weights(std::span<const std::uint8_t> pixels,
                                                  std::uint32_t width, std::uint32_t height,
                                                  const ResampleWeights& horizontal,
                                                  const ResampleWeights& vertical);

}  // namespace velqor
