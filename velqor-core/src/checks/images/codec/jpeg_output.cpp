// The JPEG decoder's picture assembly: dequantisation and the ISLOW inverse DCT, cropping,
// upsampling of subsampled components and colour conversion, with the reference decoder's integer
// arithmetic so that the colour verdict counts the same pixels.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "checks/images/codec/jpeg_decode.h"
#include "checks/images/codec/limits.h"
#include "checks/images/codec/vector_support.h"

namespace velqor::codec {
namespace {

// Values of the inverse DCT are 32-bit and wrap on hostile coefficients: computed unsigned and read
// back signed for the descaling shifts.
using u32 = std::uint32_t;

std::int32_t descale(u32 value, u32 bits) {
  return static_cast<std::int32_t>(value + (u32{1} << (bits - 1))) >> bits;
}

u32 mul(u32 value, std::int32_t constant) { return value * static_cast<u32>(constant); }

// Constants c × 8192 of the Loeffler–Ligtenberg–Moschytz factorisation.
constexpr std::int32_t FIX_0_298631336 = 2446;
constexpr std::int32_t FIX_0_390180644 = 3196;
constexpr std::int32_t FIX_0_541196100 = 4433;
constexpr std::int32_t FIX_0_765366865 = 6270;
constexpr std::int32_t FIX_0_899976223 = 7373;
constexpr std::int32_t FIX_1_175875602 = 9633;
constexpr std::int32_t FIX_1_501321110 = 12299;
constexpr std::int32_t FIX_1_847759065 = 15137;
constexpr std::int32_t FIX_1_961570560 = 16069;
constexpr std::int32_t FIX_2_053119869 = 16819;
constexpr std::int32_t FIX_2_562915447 = 20995;
constexpr std::int32_t FIX_3_072711026 = 25172;
constexpr u32 kConstBits = 13;
constexpr u32 kPass1Bits = 2;

// One 8-point butterfly on inputs x0..x7; `out` receives the eight undescaled sums.
void butterfly(u32 x0, u32 x1, u32 x2, u32 x3, u32 x4, u32 x5, u32 x6, u32 x7,
               std::array<u32, 8>& out) {
  // Even part.
  u32 z1 = mul(x2 + x6, FIX_0_541196100);
  const u32 tmp2 = z1 + mul(x6, -FIX_1_847759065);
  const u32 tmp3 = z1 + mul(x2, FIX_0_765366865);
  const u32 tmp0 = (x0 + x4) << kConstBits;
  const u32 tmp1 = (x0 - x4) << kConstBits;
  const u32 tmp10 = tmp0 + tmp3;
  const u32 tmp13 = tmp0 - tmp3;
  const u32 tmp11 = tmp1 + tmp2;
  const u32 tmp12 = tmp1 - tmp2;
  // Odd part.
  z1 = x7 + x1;
  u32 z2 = x5 + x3;
  u32 z3 = x7 + x3;
  u32 z4 = x5 + x1;
  const u32 z5 = mul(z3 + z4, FIX_1_175875602);
  u32 o0 = mul(x7, FIX_0_298631336);
  u32 o1 = mul(x5, FIX_2_053119869);
  u32 o2 = mul(x3, FIX_3_072711026);
  u32 o3 = mul(x1, FIX_1_501321110);
  z1 = mul(z1, -FIX_0_899976223);
  z2 = mul(z2, -FIX_2_562915447);
  z3 = mul(z3, -FIX_1_961570560) + z5;
  z4 = mul(z4, -FIX_0_390180644) + z5;
  o0 += z1 + z3;
  o1 += z2 + z4;
  o2 += z2 + z3;
  o3 += z1 + z4;
  out = {tmp10 + o3, tmp11 + o2, tmp12 + o1, tmp13 + o0,
         tmp13 - o0, tmp12 - o1, tmp11 - o2, tmp10 - o3};
}

// The reference decoder's range limit after the inverse DCT: value + 128 clamped to a byte, with
// values far outside first wrapping modulo 1024.
std::uint8_t range_limit(std::int32_t value) {
  const std::uint32_t i = static_cast<std::uint32_t>(value) & 1023;
  if (i < 128) return static_cast<std::uint8_t>(i + 128);
  if (i < 512) return 255;
  if (i < 896) return 0;
  return static_cast<std::uint8_t>(i - 896);
}

std::uint8_t clamp_byte(std::int32_t value) {
  return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

void upsample_h2v1_fancy_row(const std::uint8_t* s, std::uint32_t w, std::uint8_t* out) {
  out[0] = s[0];
  out[1] = static_cast<std::uint8_t>((3 * s[0] + s[1] + 2) >> 2);
  for (std::size_t j = 1; j + 1 < w; ++j) {
    out[2 * j] = static_cast<std::uint8_t>((3 * s[j] + s[j - 1] + 1) >> 2);
    out[2 * j + 1] = static_cast<std::uint8_t>((3 * s[j] + s[j + 1] + 2) >> 2);
  }
  out[2 * w - 2] = static_cast<std::uint8_t>((3 * s[w - 1] + s[w - 2] + 1) >> 2);
  out[2 * w - 1] = s[w - 1];
}

enum class Upsampling { none, h2v1_fancy, h2v2_fancy, replicate };

// One component's samples and the rows of it at the frame's size, one output row at a time. The
// samples are a window of the component's plane (block-padded): rows are added a band of block
// rows at a time and dropped once no later output row reads them.
class ComponentRows {
 public:
  ComponentRows(const JpegComponent& c, const QuantTable& quant, std::uint32_t hr, std::uint32_t vr,
                std::uint32_t frame_width)
      : quant_(quant),
        stride_(std::size_t{c.blocks_per_line} * 8),
        blocks_per_line_(c.blocks_per_line),
        width_(c.width),
        last_row_(c.height - 1),
        hr_(hr),
        vr_(vr),
        out_(frame_width) {
    if (hr == 1 && vr == 1) {
      mode_ = Upsampling::none;
    } else if (hr == 2 && (vr == 1 || vr == 2) && width_ > 2) {
      mode_ = vr == 1 ? Upsampling::h2v1_fancy : Upsampling::h2v2_fancy;
      wide_.resize(std::size_t{width_} * 2);
    } else {
      mode_ = Upsampling::replicate;
    }
  }

  // The inverse DCT of `count` block rows, appended below the rows held.
  void add_block_rows(const std::int16_t* blocks, std::uint32_t count) {
    const std::size_t first = samples_.size();
    samples_.resize(first + stride_ * 8 * count);
    for (std::uint32_t by = 0; by < count; ++by) {
      int flat = kNotFlat - 1;  // no block yet
      for (std::uint32_t bx = 0; bx < blocks_per_line_; ++bx) {
        const int value = jpeg_idct_islow(
            blocks + (std::size_t{by} * blocks_per_line_ + bx) * 64, quant_,
            samples_.data() + first + std::size_t{by} * 8 * stride_ + std::size_t{bx} * 8, stride_);
        flat = flat == kNotFlat - 1 || flat == value ? value : kNotFlat;
      }
      flat_.insert(flat_.end(), 8, static_cast<std::int16_t>(flat));
    }
    rows_end_ += 8 * count;
  }

  // The one sample value of output row `y` when every sample row it reads is that value alone:
  // then the row is that value whatever the upsampling. None otherwise.
  std::optional<std::uint8_t> flat_value(std::uint32_t y) const {
    const auto [lowest, highest] = read_rows(y);
    const std::int16_t value = flat_[lowest - first_row_];
    if (value < 0) return std::nullopt;
    for (std::uint32_t i = lowest + 1; i <= highest; ++i) {
      if (flat_[i - first_row_] != value) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
  }

  // Whether every sample row output row `y` reads is held.
  bool ready_for(std::uint32_t y) const { return read_rows(y).second < rows_end_; }

  // Drops the rows no output row from `y` on reads.
  void drop_before_output(std::uint32_t y) {
    const std::uint32_t keep_from = read_rows(y).first;
    if (keep_from <= first_row_) return;
    const std::size_t drop = std::min<std::size_t>(keep_from - first_row_, held_rows());
    samples_.erase(samples_.begin(),
                   samples_.begin() + static_cast<std::ptrdiff_t>(drop * stride_));
    flat_.erase(flat_.begin(), flat_.begin() + static_cast<std::ptrdiff_t>(drop));
    first_row_ += static_cast<std::uint32_t>(drop);
  }

  // Output row `y` at the frame's width; valid until the next call.
  const std::uint8_t* row(std::uint32_t y) {
    const std::uint32_t w = width_;
    switch (mode_) {
      case Upsampling::none:
        // A plane at least as wide as the frame is read in place.
        if (w >= out_.size()) return plane_row(std::min(y, last_row_));
        place(plane_row(std::min(y, last_row_)), w);
        break;
      case Upsampling::h2v1_fancy:
        upsample_h2v1_fancy_row(plane_row(std::min(y, last_row_)), w, wide_.data());
        place(wide_.data(), 2 * w);
        break;
      case Upsampling::h2v2_fancy: {
        const auto [nearer, farther] = h2v2_rows(y);
        upsample_h2v2_fancy_row(plane_row(nearer), plane_row(farther), w, wide_.data());
        place(wide_.data(), 2 * w);
        break;
      }
      case Upsampling::replicate: {
        const std::uint8_t* src = plane_row(std::min(y / vr_, last_row_));
        for (std::uint32_t x = 0; x < out_.size(); ++x) out_[x] = src[std::min(x / hr_, w - 1)];
        break;
      }
    }
    return out_.data();
  }

 private:
  std::size_t held_rows() const { return samples_.size() / stride_; }

  const std::uint8_t* plane_row(std::uint32_t i) const {
    return samples_.data() + std::size_t{i - first_row_} * stride_;
  }

  // The nearer and the farther sample row of output row `y` (fancy 2 × 2 upsampling).
  std::pair<std::uint32_t, std::uint32_t> h2v2_rows(std::uint32_t y) const {
    const std::uint32_t uy = std::min(y, 2 * last_row_ + 1);
    const std::uint32_t i = uy / 2;
    const std::uint32_t farther = uy % 2 == 0 ? (i == 0 ? 0 : i - 1) : std::min(i + 1, last_row_);
    return {i, farther};
  }

  // The lowest and the highest sample row output row `y` reads.
  std::pair<std::uint32_t, std::uint32_t> read_rows(std::uint32_t y) const {
    switch (mode_) {
      case Upsampling::none:
      case Upsampling::h2v1_fancy:
        return {std::min(y, last_row_), std::min(y, last_row_)};
      case Upsampling::h2v2_fancy: {
        const auto [nearer, farther] = h2v2_rows(y);
        return {std::min(nearer, farther), std::max(nearer, farther)};
      }
      case Upsampling::replicate:
        break;
    }
    const std::uint32_t i = std::min(y / vr_, last_row_);
    return {i, i};
  }

  // Copies a row of `width` samples to the frame width, repeating the last sample if short.
  void place(const std::uint8_t* src, std::uint32_t width) {
    const std::size_t n = std::min<std::size_t>(width, out_.size());
    std::copy(src, src + n, out_.begin());
    std::fill(out_.begin() + static_cast<std::ptrdiff_t>(n), out_.end(), src[width - 1]);
  }

  QuantTable quant_;
  std::size_t stride_;
  std::uint32_t blocks_per_line_;
  std::uint32_t width_;     // cropped
  std::uint32_t last_row_;  // cropped
  std::uint32_t hr_, vr_;
  Upsampling mode_ = Upsampling::none;
  std::vector<std::uint8_t> samples_;  // rows first_row_ .. rows_end_ - 1 of the plane
  // For each row held: its one sample value when all its samples have it, else kNotFlat.
  static constexpr int kNotFlat = -1;
  std::vector<std::int16_t> flat_;
  std::uint32_t first_row_ = 0;
  std::uint32_t rows_end_ = 0;
  std::vector<std::uint8_t> wide_;
  std::vector<std::uint8_t> out_;
};

// YCbCr → RGB tables of the reference decoder, 16 fractional bits.
struct ColourTables {
  std::array<std::int32_t, 256> cr_r{}, cb_b{}, cr_g{}, cb_g{};
  ColourTables() {
    for (std::int32_t i = 0; i < 256; ++i) {
      const std::int32_t x = i - 128;
      cr_r[i] = (91881 * x + 32768) >> 16;
      cb_b[i] = (116130 * x + 32768) >> 16;
      cr_g[i] = -46802 * x;
      cb_g[i] = -22554 * x + 32768;
    }
  }
  std::int32_t red(std::int32_t y, std::uint8_t cr) const { return y + cr_r[cr]; }
  std::int32_t green(std::int32_t y, std::uint8_t cb, std::uint8_t cr) const {
    return y + ((cb_g[cb] + cr_g[cr]) >> 16);
  }
  std::int32_t blue(std::int32_t y, std::uint8_t cb) const { return y + cb_b[cb]; }
};

// One row of YCbCr to RGB, pixel by pixel through the tables.
[[gnu::always_inline]] inline void ycbcr_pixels(const ColourTables& tables, const std::uint8_t* y,
                                                const std::uint8_t* cb, const std::uint8_t* cr,
                                                std::uint32_t from, std::uint32_t width,
                                                std::uint8_t* out) {
  for (std::uint32_t x = from; x < width; ++x) {
    std::uint8_t* o = out + std::size_t{x} * 3;
    o[0] = clamp_byte(tables.red(y[x], cr[x]));
    o[1] = clamp_byte(tables.green(y[x], cb[x], cr[x]));
    o[2] = clamp_byte(tables.blue(y[x], cb[x]));
  }
}

#ifdef VELQOR_X86_VECTORS
#define VELQOR_VECTOR_TARGET [[gnu::target("avx2")]]
#else
#define VELQOR_VECTOR_TARGET
#endif

using Lanes32 = std::int32_t __attribute__((vector_size(32)));

// The same eight pixels at a time, the tables' entries computed instead of looked up (exact
// integer arithmetic, far from overflow: the same numbers).
VELQOR_VECTOR_TARGET void ycbcr_row_vectors(const ColourTables& tables, const std::uint8_t* y,
                                            const std::uint8_t* cb, const std::uint8_t* cr,
                                            std::uint32_t width, std::uint8_t* out) {
  std::uint32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    // Written element by element: compilers widen this form in one instruction.
    const std::uint8_t* py = y + x;
    const std::uint8_t* pb = cb + x;
    const std::uint8_t* pr = cr + x;
    const Lanes32 luma = {py[0], py[1], py[2], py[3], py[4], py[5], py[6], py[7]};
    const Lanes32 blue_diff = Lanes32{pb[0], pb[1], pb[2], pb[3], pb[4], pb[5], pb[6], pb[7]} - 128;
    const Lanes32 red_diff = Lanes32{pr[0], pr[1], pr[2], pr[3], pr[4], pr[5], pr[6], pr[7]} - 128;
    Lanes32 channel[3] = {
        luma + ((91881 * red_diff + 32768) >> 16),
        luma + ((-22554 * blue_diff + 32768 + -46802 * red_diff) >> 16),
        luma + ((116130 * blue_diff + 32768) >> 16),
    };
    for (Lanes32& c : channel) {
      c = c < 0 ? 0 : c;
      c = c > 255 ? 255 : c;
    }
    std::uint8_t* o = out + std::size_t{x} * 3;
    for (std::size_t i = 0; i < 8; ++i) {
      o[i * 3 + 0] = static_cast<std::uint8_t>(channel[0][i]);
      o[i * 3 + 1] = static_cast<std::uint8_t>(channel[1][i]);
      o[i * 3 + 2] = static_cast<std::uint8_t>(channel[2][i]);
    }
  }
  ycbcr_pixels(tables, y, cb, cr, x, width, out);
}

// Inverted (Adobe) CMYK: a colour channel darkened by the key.
std::uint8_t cmyk_channel(std::int32_t a, std::int32_t k) {
  const std::int32_t t = (255 - a) * k + 128;
  const std::int32_t d = (t + (t >> 8)) >> 8;
  return static_cast<std::uint8_t>(std::max(0, k - d));
}

enum class ColourModel { grey, rgb, ycbcr, cmyk, ycck };

ColourModel colour_model(const JpegFrame& frame, const JpegColourSignals& signals) {
  switch (frame.components.size()) {
    case 1:
      return ColourModel::grey;
    case 3: {
      const bool rgb_ids = frame.components[0].id == 'R' && frame.components[1].id == 'G' &&
                           frame.components[2].id == 'B';
      const bool rgb = !signals.jfif && (signals.adobe ? signals.adobe_transform == 0 : rgb_ids);
      return rgb ? ColourModel::rgb : ColourModel::ycbcr;
    }
    default:
      return signals.adobe && signals.adobe_transform != 0 ? ColourModel::ycck : ColourModel::cmyk;
  }
}

}  // namespace

int jpeg_idct_islow(const std::int16_t* in, const QuantTable& quant, std::uint8_t* out,
                    std::size_t stride) {
  // A block without AC coefficients (flat areas, common in drawings and screenshots): every
  // column and then every row takes its zero shortcut, so all 64 samples are the DC term's.
  // Coefficients 4..63 tested eight bytes at a time.
  std::uint64_t words[15];
  std::memcpy(words, in + 4, sizeof words);
  std::uint64_t ac = static_cast<std::uint16_t>(in[1] | in[2] | in[3]);
  for (std::uint64_t word : words) ac |= word;
  if (ac == 0) {
    const u32 dc = static_cast<u32>(std::int32_t{in[0]} * std::int32_t{quant[0]}) << kPass1Bits;
    const std::uint8_t value = range_limit(descale(dc, kPass1Bits + 3));
    for (std::size_t row = 0; row < 8; ++row)
      std::fill(out + row * stride, out + row * stride + 8, value);
    return value;
  }
  std::array<std::int32_t, 64> ws;
  std::array<u32, 8> t;
  for (std::size_t col = 0; col < 8; ++col) {
    const auto deq = [&](std::size_t row) {
      return static_cast<u32>(std::int32_t{in[row * 8 + col]} * std::int32_t{quant[row * 8 + col]});
    };
    if (in[8 + col] == 0 && in[16 + col] == 0 && in[24 + col] == 0 && in[32 + col] == 0 &&
        in[40 + col] == 0 && in[48 + col] == 0 && in[56 + col] == 0) {
      const std::int32_t dc = static_cast<std::int32_t>(deq(0) << kPass1Bits);
      for (std::size_t row = 0; row < 8; ++row) ws[row * 8 + col] = dc;
      continue;
    }
    butterfly(deq(0), deq(1), deq(2), deq(3), deq(4), deq(5), deq(6), deq(7), t);
    for (std::size_t row = 0; row < 8; ++row) {
      ws[row * 8 + col] = descale(t[row], kConstBits - kPass1Bits);
    }
  }
  for (std::size_t row = 0; row < 8; ++row) {
    const std::int32_t* w = ws.data() + row * 8;
    std::uint8_t* o = out + row * stride;
    if (w[1] == 0 && w[2] == 0 && w[3] == 0 && w[4] == 0 && w[5] == 0 && w[6] == 0 && w[7] == 0) {
      std::fill(o, o + 8, range_limit(descale(static_cast<u32>(w[0]), kPass1Bits + 3)));
      continue;
    }
    const auto x = [w](std::size_t i) { return static_cast<u32>(w[i]); };
    butterfly(x(0), x(1), x(2), x(3), x(4), x(5), x(6), x(7), t);
    for (std::size_t i = 0; i < 8; ++i)
      o[i] = range_limit(descale(t[i], kConstBits + kPass1Bits + 3));
  }
  return -1;
}

void upsample_h2v2_fancy_row(const std::uint8_t* nearer, const std::uint8_t* farther,
                             std::uint32_t w, std::uint8_t* out) {
  const auto sum = [&](std::size_t j) { return 3 * std::int32_t{nearer[j]} + farther[j]; };
  std::int32_t previous = sum(0);
  std::int32_t current = previous;
  out[0] = static_cast<std::uint8_t>((4 * current + 8) >> 4);
  std::int32_t next = sum(1);
  out[1] = static_cast<std::uint8_t>((3 * current + next + 7) >> 4);
  for (std::size_t j = 1; j + 1 < w; ++j) {
    previous = current;
    current = next;
    next = sum(j + 1);
    out[2 * j] = static_cast<std::uint8_t>((3 * current + previous + 8) >> 4);
    out[2 * j + 1] = static_cast<std::uint8_t>((3 * current + next + 7) >> 4);
  }
  previous = current;
  current = next;
  out[2 * w - 2] = static_cast<std::uint8_t>((3 * current + previous + 8) >> 4);
  out[2 * w - 1] = static_cast<std::uint8_t>((4 * current + 7) >> 4);
}

// Rows handed to the sink at once: about this many bytes of RGB, and at least one row.
constexpr std::size_t kJpegBandBytes = 262144;

struct JpegRowAssembler::State {
  State(const JpegFrame& frame, const std::array<QuantTable, 4>& quant,
        const JpegColourSignals& signals, RgbRowSink& sink)
      : sink(sink),
        width(frame.width),
        height(frame.height),
        model(colour_model(frame, signals)),
        vectors(has_vector_multiply()),
        stride(std::size_t{frame.width} * 3),
        band_rows(std::min<std::size_t>(frame.height,
                                        std::max<std::size_t>(1, kJpegBandBytes / stride))) {
    components.reserve(frame.components.size());
    for (const JpegComponent& c : frame.components) {
      components.emplace_back(c, quant[std::min<std::size_t>(c.quant_selector, 3)],
                              frame.hmax / c.h, frame.vmax / c.v, frame.width);
    }
    band.resize(band_rows * stride);
  }

  // Converts every output row whose samples are all held.
  void emit_ready() {
    while (next_row < height) {
      for (const ComponentRows& c : components) {
        if (!c.ready_for(next_row)) return;
      }
      if (!emit_flat_row()) {
        std::array<const std::uint8_t*, 4> rows{};
        for (std::size_t i = 0; i < components.size(); ++i) rows[i] = components[i].row(next_row);
        convert_row(rows, width, band.data() + in_band * stride);
      }
      ++next_row;
      if (++in_band == band_rows) flush();
    }
  }

  // A row whose every component reads rows of one sample value is one colour: converted once and
  // repeated (areas without data, flat backgrounds). False when the row is not such a row.
  bool emit_flat_row() {
    std::array<std::uint8_t, 4> values{};
    for (std::size_t i = 0; i < components.size(); ++i) {
      const std::optional<std::uint8_t> value = components[i].flat_value(next_row);
      if (!value) return false;
      values[i] = *value;
    }
    std::array<const std::uint8_t*, 4> rows{};
    for (std::size_t i = 0; i < components.size(); ++i) rows[i] = &values[i];
    std::uint8_t* out = band.data() + in_band * stride;
    convert_row(rows, 1, out);
    // Doubles the converted pixels until the row is full.
    for (std::size_t done = 3; done < stride; done *= 2) {
      std::memcpy(out + done, out, std::min(done, stride - done));
    }
    return true;
  }

  void flush() {
    if (in_band > 0 && !sink.satisfied()) {
      sink.rows({band.data(), in_band * stride}, static_cast<std::uint32_t>(in_band));
    }
    in_band = 0;
  }

  // The first `pixels` pixels of the components' rows in RGB.
  void convert_row(const std::array<const std::uint8_t*, 4>& rows, std::uint32_t pixels,
                   std::uint8_t* o) const {
    switch (model) {
      case ColourModel::grey:
        for (std::uint32_t x = 0; x < pixels; ++x, o += 3) o[0] = o[1] = o[2] = rows[0][x];
        break;
      case ColourModel::rgb:
        for (std::uint32_t x = 0; x < pixels; ++x, o += 3) {
          o[0] = rows[0][x];
          o[1] = rows[1][x];
          o[2] = rows[2][x];
        }
        break;
      case ColourModel::ycbcr:
        if (vectors) {
          ycbcr_row_vectors(tables, rows[0], rows[1], rows[2], pixels, o);
        } else {
          ycbcr_pixels(tables, rows[0], rows[1], rows[2], 0, pixels, o);
        }
        break;
      case ColourModel::cmyk:
      case ColourModel::ycck:
        for (std::uint32_t x = 0; x < pixels; ++x, o += 3) {
          std::int32_t c = rows[0][x];
          std::int32_t m = rows[1][x];
          std::int32_t ye = rows[2][x];
          if (model == ColourModel::ycck) {
            const std::int32_t luma = c;
            const std::uint8_t cb = static_cast<std::uint8_t>(m);
            const std::uint8_t cr = static_cast<std::uint8_t>(ye);
            c = clamp_byte(255 - tables.red(luma, cr));
            m = clamp_byte(255 - tables.green(luma, cb, cr));
            ye = clamp_byte(255 - tables.blue(luma, cb));
          }
          const std::int32_t k = rows[3][x];
          o[0] = cmyk_channel(c, k);
          o[1] = cmyk_channel(m, k);
          o[2] = cmyk_channel(ye, k);
        }
        break;
    }
  }

  RgbRowSink& sink;
  std::uint32_t width;
  std::uint32_t height;
  ColourModel model;
  ColourTables tables;
  bool vectors;
  std::size_t stride;
  std::size_t band_rows;
  std::vector<ComponentRows> components;
  std::vector<std::uint8_t> band;
  std::size_t in_band = 0;
  std::uint32_t next_row = 0;
};

JpegRowAssembler::JpegRowAssembler(const JpegFrame& frame, const std::array<QuantTable, 4>& quant,
                                   const JpegColourSignals& colour, RgbRowSink& sink)
    : state_(std::make_unique<State>(frame, quant, colour, sink)) {}

JpegRowAssembler::~JpegRowAssembler() = default;

void JpegRowAssembler::add_block_rows(std::size_t component, const std::int16_t* blocks,
                                      std::uint32_t count) {
  if (!wants_pixels()) return;
  ComponentRows& rows = state_->components[component];
  // The samples no row still to come reads go first, so a component holds about one band.
  if (state_->next_row < state_->height) rows.drop_before_output(state_->next_row);
  rows.add_block_rows(blocks, count);
  state_->emit_ready();
}

void JpegRowAssembler::flush() { state_->flush(); }

bool JpegRowAssembler::wants_pixels() const { return !state_->sink.satisfied(); }

}  // namespace velqor::codec
