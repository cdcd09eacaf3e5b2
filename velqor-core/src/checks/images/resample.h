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

// The same resampling fed the source a band of rows at a time, top to bottom, so that a decoder
// need never hold the whole picture: it keeps one band's horizontal pass, the few source rows
// that wait for the next band to fill a block of that pass, and the target's sums. The bytes are
// those of resize_rgb_with_weights, however the rows are cut into bands, and so is the work: a
// band of one row (what a decoder hands over for a very wide picture) costs a row's share.
class RgbResampler {
 public:
  RgbResampler(std::uint32_t width, std::uint32_t height, ResampleWeights horizontal,
               ResampleWeights vertical);
  // `rows` source rows of width × 3 bytes, following those given before.
  void add_rows(std::span<const std::uint8_t> pixels, std::uint32_t rows);
  // The target pixels, once every source row has been given.
  std::vector<std::uint8_t> finish();
  // The multiply-adds the passes have done so far, sums computed and dropped included (the rows
  // that pad a block of the horizontal pass): what the reduction has cost.
  std::uint64_t multiply_adds() const { return multiply_adds_; }

 private:
  // The horizontal pass of `count` source rows from `first_row`, then the vertical pass's share.
  void horizontal(const std::uint8_t* rows, std::uint32_t first_row, std::uint32_t count);
  void add_intermediate(const std::uint8_t* rows, std::uint32_t first_row, std::uint32_t count);

  std::uint32_t width_;
  ResampleWeights horizontal_;
  ResampleWeights vertical_;
  std::uint32_t target_width_;
  std::uint32_t target_height_;
  bool need_horizontal_;
  bool need_vertical_;
  // The source rows the vertical pass reads: [first_needed_, end_needed_).
  std::uint32_t first_needed_ = 0;
  std::uint32_t end_needed_ = 0;
  std::uint32_t next_row_ = 0;
  // Source rows waiting for enough rows to make a block of the horizontal pass.
  std::vector<std::uint8_t> pending_;
  std::uint32_t pending_first_ = 0;
  std::uint32_t pending_rows_ = 0;
  // Kept from one band to the next by the horizontal pass (see resample.cpp).
  std::vector<std::uint8_t> fits_;
  std::vector<std::uint8_t> block_;
  std::vector<std::int32_t> block_sums_;
  std::vector<std::int64_t> block_wide_sums_;
  std::vector<std::uint8_t> columns_;
  std::uint64_t taps_per_row_ = 0;  // the horizontal weights' samples, all positions
  std::vector<std::uint8_t> band_;  // the horizontal pass of the current rows
  // Per target byte, the vertical pass's sum so far: in 32 bits when every window's weights keep
  // it there, else in 64.
  std::vector<std::int32_t> sums32_;
  std::vector<std::int64_t> sums_;
  std::vector<std::uint8_t> rows_;  // without a vertical pass: the target rows so far
  std::uint64_t multiply_adds_ = 0;
};

}  // namespace velqor
