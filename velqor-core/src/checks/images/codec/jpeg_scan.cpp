// Decoding one scan's entropy-coded data into the coefficient stores: sequential Huffman blocks and
// the four progressive block kinds, with restart intervals and end-of-band runs.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "checks/images/codec/jpeg_decode.h"

namespace velqor::codec {
namespace {

// Arithmetic on predictors and coefficients wraps like the 32-bit and 16-bit stores of the
// reference decoder; done unsigned so that hostile values stay defined.
std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int16_t to_coefficient(std::int32_t value) { return static_cast<std::int16_t>(value); }

std::int32_t shift_left(std::int32_t value, std::uint32_t bits) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << bits);
}

// HUFF_EXTEND: `bits` read as `count` bits, negative values offset by one less than 2^count.
std::int32_t extend(std::uint32_t bits, std::uint32_t count) {
  if (count == 0) return 0;
  if (bits < (1u << (count - 1))) {
    return static_cast<std::int32_t>(bits) - static_cast<std::int32_t>(1u << count) + 1;
  }
  return static_cast<std::int32_t>(bits);
}

// Row-major position → zig-zag position: the inverse of JPEG_NATURAL_ORDER.
constexpr std::array<std::uint8_t, 64> kZigzagOfNatural = [] {
  std::array<std::uint8_t, 64> inverse{};
  for (std::uint8_t k = 0; k < 64; ++k) inverse[JPEG_NATURAL_ORDER[k]] = k;
  return inverse;
}();

struct ScanComponent {
  JpegComponent* component = nullptr;
  const HuffmanTable* dc = nullptr;  // null when the selector names no table
  const HuffmanTable* ac = nullptr;
};

class ScanDecoder {
 public:
  ScanDecoder(JpegBitReader& reader, std::uint32_t ss, std::uint32_t se, std::uint32_t ah,
              std::uint32_t al)
      : r_(reader), ss_(ss), se_(se), ah_(ah), al_(al) {}

  void restart() {
    predictors_.fill(0);
    eob_run_ = 0;
  }

  void sequential(std::int16_t* block, const ScanComponent& c, std::size_t position) {
    const std::uint32_t t = jpeg_decode_huffman(r_, *c.dc);
    if (t != 0) {
      const std::uint32_t s = t > 15 ? 15 : t;
      predictors_[position] = wrap_add(predictors_[position], extend(jpeg_read_bits(r_, s), s));
    }
    block[0] = to_coefficient(predictors_[position]);
    for (std::uint32_t k = 1;;) {
      const std::uint32_t rs = jpeg_decode_huffman(r_, *c.ac);
      const std::uint32_t run = rs >> 4;
      const std::uint32_t s = rs & 15;
      if (s != 0) {
        k += run;
        block[jpeg_natural_position(k)] = to_coefficient(extend(jpeg_read_bits(r_, s), s));
        if (++k > 63) return;
      } else if (run == 15) {
        k += 16;
        if (k > 63) return;
      } else {
        return;
      }
    }
  }

  void progressive(std::int16_t* block, const ScanComponent& c, std::size_t position) {
    if (ss_ == 0) {
      if (ah_ == 0) {
        if (c.dc) dc_first(block, *c.dc, position);
      } else {
        if (jpeg_read_bits(r_, 1) != 0) block[0] = to_coefficient(block[0] | (1 << al_));
      }
    } else if (c.ac) {
      if (ah_ == 0) {
        ac_first(block, *c.ac);
      } else {
        ac_refine(block, *c.ac);
      }
    }
  }

 private:
  void dc_first(std::int16_t* block, const HuffmanTable& table, std::size_t position) {
    const std::uint32_t t = jpeg_decode_huffman(r_, table);
    if (t != 0) {
      const std::uint32_t s = t > 15 ? 15 : t;
      predictors_[position] = wrap_add(predictors_[position], extend(jpeg_read_bits(r_, s), s));
    }
    block[0] = to_coefficient(shift_left(predictors_[position], al_));
  }

  void ac_first(std::int16_t* block, const HuffmanTable& table) {
    if (eob_run_ > 0) {
      --eob_run_;
      return;
    }
    for (std::uint32_t k = ss_; k <= se_; ++k) {
      const std::uint32_t rs = jpeg_decode_huffman(r_, table);
      const std::uint32_t run = rs >> 4;
      const std::uint32_t s = rs & 15;
      if (s != 0) {
        k += run;
        block[jpeg_natural_position(k)] =
            to_coefficient(shift_left(extend(jpeg_read_bits(r_, s), s), al_));
      } else if (run == 15) {
        k += 15;
      } else {
        eob_run_ = (1u << run) - 1;
        if (run > 0) eob_run_ += jpeg_read_bits(r_, run);
        return;
      }
    }
  }

  // Adds the next correction bit to a coefficient already known to be non-zero.
  void refine(std::int16_t& coefficient) {
    if (jpeg_read_bits(r_, 1) == 0) return;
    const std::int32_t p1 = shift_left(1, al_);
    if ((coefficient & p1) != 0) return;
    coefficient = to_coefficient(wrap_add(coefficient, coefficient >= 0 ? p1 : -p1));
  }

  // The walks of a refinement look at the non-zero coefficients only: a run of zero coefficients
  // costs a step of bit arithmetic, not a step for each coefficient. Few bytes of end-of-band runs
  // or zero runs can cover every coefficient of a frame, scan after scan; the non-zero ones each
  // take a bit of data.
  void ac_refine(std::int16_t* block, const HuffmanTable& table) {
    const std::int32_t p1 = shift_left(1, al_);
    const std::int32_t m1 = shift_left(-1, al_);
    std::uint32_t k = ss_;
    std::uint64_t nonzero = nonzero_positions(block);
    if (eob_run_ == 0) {
      for (; k <= se_; ++k) {
        const std::uint32_t rs = jpeg_decode_huffman(r_, table);
        std::uint32_t run = rs >> 4;
        const std::uint32_t s = rs & 15;
        std::optional<std::int32_t> pending;
        if (s != 0) {
          pending = jpeg_read_bits(r_, 1) != 0 ? p1 : m1;
        } else if (run < 15) {
          eob_run_ = 1u << run;
          if (run > 0) eob_run_ += jpeg_read_bits(r_, run);
          break;
        }
        // Skip `run` zero coefficients, refining the non-zero ones met on the way; stop at the
        // next zero one (past the band when there is none).
        std::uint64_t zeros = ~nonzero & band_positions(k, se_);
        for (; run > 0 && zeros != 0; --run) zeros &= zeros - 1;
        const std::uint32_t stop =
            zeros != 0 ? static_cast<std::uint32_t>(std::countr_zero(zeros)) : se_ + 1;
        if (stop > k) refine_each(block, nonzero & band_positions(k, stop - 1));
        k = stop;
        if (pending) {
          block[jpeg_natural_position(k)] = to_coefficient(*pending);
          nonzero |= std::uint64_t{1} << std::min<std::uint32_t>(k, 63);
        }
      }
    }
    if (eob_run_ > 0) {
      if (k <= se_) refine_each(block, nonzero & band_positions(k, se_));
      --eob_run_;
    }
  }

  // Bit k set when the coefficient at zig-zag position k is non-zero.
  static std::uint64_t nonzero_positions(const std::int16_t* block) {
    // Row-major positions first, tested four at a time: most coefficients are zero.
    std::uint64_t natural = 0;
    for (std::size_t at = 0; at < 64; at += 4) {
      std::uint64_t four = 0;
      std::memcpy(&four, block + at, sizeof four);
      if (four == 0) continue;
      for (std::size_t i = at; i < at + 4; ++i) natural |= std::uint64_t{block[i] != 0} << i;
    }
    std::uint64_t zigzag = 0;
    for (; natural != 0; natural &= natural - 1) {
      zigzag |= std::uint64_t{1} << kZigzagOfNatural[std::countr_zero(natural)];
    }
    return zigzag;
  }

  // Zig-zag positions `from` to `to` (from ≤ to ≤ 63) as bits.
  static std::uint64_t band_positions(std::uint32_t from, std::uint32_t to) {
    return (~std::uint64_t{0} << from) & (~std::uint64_t{0} >> (63 - to));
  }

  // Refines the coefficients at the zig-zag positions of `positions`, in ascending order.
  void refine_each(std::int16_t* block, std::uint64_t positions) {
    for (; positions != 0; positions &= positions - 1) {
      refine(block[JPEG_NATURAL_ORDER[std::countr_zero(positions)]]);
    }
  }

  JpegBitReader& r_;
  std::uint32_t ss_, se_, ah_, al_;
  std::array<std::int32_t, 4> predictors_{};
  std::uint32_t eob_run_ = 0;
};

// The scan's restart intervals, and where their data runs out. Once an interval has run out of
// data (its decode needed bits past a marker), the reference decoder decodes nothing more in it:
// the MCU that ran out is finished from zero bits, the interval's later MCUs keep what their blocks
// hold. A restart marker begins the next interval afresh; past any other marker, no later interval
// of the scan has data either. Decoding those MCUs from zero bits would give other pictures, and a
// small file could make a large frame's every scan cost a full decode.
class ScanIntervals {
 public:
  ScanIntervals(JpegBitReader& reader, ScanDecoder& decoder, std::uint32_t interval)
      : r_(reader), decoder_(decoder), interval_(interval) {}

  // Before the MCU at `x` of a row of `columns` MCUs: restarts when one is due, then tells how many
  // MCUs from this one on are left undecoded (0 when this one is decoded), at most to the row's
  // end.
  std::uint32_t before_mcu(std::uint32_t x, std::uint32_t columns) {
    if (exhausted_) return columns - x;
    ran_out_ = ran_out_ || jpeg_reader_ran_out(r_);
    if (interval_ != 0 && since_restart_ == interval_) {
      jpeg_seek_restart_marker(r_);
      decoder_.restart();
      since_restart_ = 0;
      // Reading resumed after a restart marker: the new interval has data of its own.
      if (!r_.marker_hit) ran_out_ = false;
    }
    if (!ran_out_) {
      ++since_restart_;
      return 0;
    }
    if (interval_ == 0 || r_.end_of_data || r_.marker < 0xD0 || r_.marker > 0xD7) {
      exhausted_ = true;
      return columns - x;
    }
    const std::uint32_t left = std::min(columns - x, interval_ - since_restart_);
    since_restart_ += left;
    return left;
  }

  // True once no later MCU of the scan has data.
  bool exhausted() const { return exhausted_; }

 private:
  JpegBitReader& r_;
  ScanDecoder& decoder_;
  std::uint32_t interval_;
  std::uint32_t since_restart_ = 0;
  bool ran_out_ = false;
  bool exhausted_ = false;
};

const HuffmanTable* table_at(const HuffmanSlots& slots, std::uint32_t selector) {
  if (selector >= slots.size() || !slots[selector]) return nullptr;
  return &*slots[selector];
}

std::uint32_t ceil_div(std::uint32_t a, std::uint32_t b) { return a / b + (a % b != 0); }

// What an SOS segment names: its components with their tables, and its spectral selection and
// successive approximation.
struct ScanHeader {
  std::array<ScanComponent, 4> components{};
  std::size_t count = 0;
  std::uint32_t ss = 0, se = 0, ah = 0, al = 0;
};

// The SOS payload read against the frame; none when it does not fit it.
std::optional<ScanHeader> read_scan_header(std::span<const std::uint8_t> p, JpegFrame& frame,
                                           const HuffmanSlots& dc, const HuffmanSlots& ac) {
  if (p.empty()) return std::nullopt;
  ScanHeader header;
  const std::size_t n = header.count = p[0];
  if (n == 0 || n > 4) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i) {
    if (p.size() < 3 + 2 * i) return std::nullopt;
    ScanComponent& scan = header.components[i];
    for (JpegComponent& c : frame.components) {
      if (c.id == p[1 + 2 * i]) {
        scan.component = &c;
        break;
      }
    }
    if (!scan.component) return std::nullopt;
    scan.dc = table_at(dc, p[2 + 2 * i] >> 4);
    scan.ac = table_at(ac, p[2 + 2 * i] & 15);
  }
  if (p.size() < 2 * n + 4) return std::nullopt;
  header.ss = p[2 * n + 1];
  header.se = p[2 * n + 2];
  header.ah = p[2 * n + 3] >> 4;
  header.al = p[2 * n + 3] & 15;
  if (frame.progressive) {
    if (header.ss >= 64 || header.se >= 64 || header.se < header.ss) return std::nullopt;
  } else {
    if (header.ss != 0 || header.se != 63) return std::nullopt;
    // Every block of a sequential scan needs both of its tables.
    for (std::size_t i = 0; i < n; ++i) {
      if (!header.components[i].dc || !header.components[i].ac) return std::nullopt;
    }
  }
  return header;
}

}  // namespace

bool jpeg_scan_covers_frame(std::span<const std::uint8_t> p, const JpegFrame& frame) {
  if (p.empty() || p[0] != frame.components.size() || p.size() < 1 + 2 * std::size_t{p[0]}) {
    return false;
  }
  for (const JpegComponent& c : frame.components) {
    bool named = false;
    for (std::size_t i = 0; i < p[0]; ++i) named = named || p[1 + 2 * i] == c.id;
    if (!named) return false;
  }
  return true;
}

Result<std::size_t, DecodeFailure> decode_jpeg_scan(
    std::span<const std::uint8_t> bytes, std::size_t sos_end, std::span<const std::uint8_t> p,
    JpegFrame& frame, const HuffmanSlots& dc, const HuffmanSlots& ac,
    std::uint16_t restart_interval, const JpegScanOutput& output, bool& end_of_data) {
  const std::optional<ScanHeader> header = read_scan_header(p, frame, dc, ac);
  if (!header) return unexpected(DecodeFailure::malformed);
  const std::size_t n = header->count;
  const std::array<ScanComponent, 4>& scan = header->components;

  JpegBitReader reader;
  reader.data = bytes;
  reader.position = sos_end;
  ScanDecoder decoder(reader, header->ss, header->se, header->ah, header->al);
  ScanIntervals intervals(reader, decoder, restart_interval);
  const auto decode_block = [&](std::size_t position, std::uint32_t row, std::uint32_t column) {
    JpegComponent& c = *scan[position].component;
    std::int16_t* block = c.coefficients.data() +
                          (std::size_t{row - c.store_first_row} * c.blocks_per_line + column) * 64;
    if (frame.progressive) {
      decoder.progressive(block, scan[position], position);
    } else {
      decoder.sequential(block, scan[position], position);
    }
  };
  const auto stop = [&](std::uint64_t pixels) { return output.poll && output.poll->after(pixels); };

  if (n == 1) {
    const JpegComponent& c = *scan[0].component;
    const std::uint32_t columns = ceil_div(c.width, 8);
    const std::uint32_t rows = ceil_div(c.height, 8);
    for (std::uint32_t y = 0; y < rows && !intervals.exhausted(); ++y) {
      if (stop(std::uint64_t{columns} * 64)) return unexpected(DecodeFailure::cancelled);
      for (std::uint32_t x = 0; x < columns;) {
        if (const std::uint32_t undecoded = intervals.before_mcu(x, columns); undecoded != 0) {
          x += undecoded;
          continue;
        }
        decode_block(0, y, x++);
      }
    }
  } else {
    const std::uint64_t mcu_row_pixels =
        std::uint64_t{frame.mcu_columns} * frame.hmax * 8 * frame.vmax * 8;
    // A band's rows are wanted even when no data is left for them.
    for (std::uint32_t my = 0; my < frame.mcu_rows && (output.band_mode || !intervals.exhausted());
         ++my) {
      if (stop(mcu_row_pixels)) return unexpected(DecodeFailure::cancelled);
      if (output.band_mode) {
        for (std::size_t i = 0; i < n; ++i) {
          JpegComponent& c = *scan[i].component;
          c.store_first_row = my * c.v;
          std::fill(c.coefficients.begin(), c.coefficients.end(), std::int16_t{0});
        }
      }
      for (std::uint32_t mx = 0; mx < frame.mcu_columns;) {
        if (const std::uint32_t undecoded = intervals.before_mcu(mx, frame.mcu_columns);
            undecoded != 0) {
          mx += undecoded;
          continue;
        }
        for (std::size_t i = 0; i < n; ++i) {
          const JpegComponent& c = *scan[i].component;
          for (std::uint32_t r = 0; r < c.v; ++r) {
            for (std::uint32_t h = 0; h < c.h; ++h) decode_block(i, my * c.v + r, mx * c.h + h);
          }
        }
        ++mx;
      }
      if (output.band_mode) output.mcu_row_done(my);
    }
  }
  if (reader.end_of_data) end_of_data = true;
  return jpeg_reader_end(reader);
}

}  // namespace velqor::codec
