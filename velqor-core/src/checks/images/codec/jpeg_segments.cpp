// The JPEG decoder's outer half: the marker walk, the frame, quantisation and Huffman segments,
// and the entropy bit reader with its restart handling.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "checks/images/codec/jpeg.h"
#include "checks/images/codec/jpeg_decode.h"
#include "checks/images/codec/limits.h"

namespace velqor::codec {
namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint32_t be16(Bytes data, std::size_t at) {
  return (std::uint32_t{data[at]} << 8) | data[at + 1];
}

std::uint32_t ceil_div(std::uint32_t a, std::uint32_t b) { return a / b + (a % b != 0); }

bool starts_with(Bytes data, std::string_view prefix) {
  if (data.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), data.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::size_t header_components(JpegMode mode) {
  switch (mode) {
    case JpegMode::L:
      return 1;
    case JpegMode::RGB:
      return 3;
    case JpegMode::CMYK:
      return 4;
  }
  return 0;
}

// The frame must describe the picture the header scan measured. Checked before the coefficient
// stores are allocated, so that their size is bounded by the header's pixel count.
bool frame_matches_header(Bytes p, const JpegHeader& header) {
  if (p.size() < 6) return true;  // read_sof_segment refuses it
  return be16(p, 1) == header.height && be16(p, 3) == header.width &&
         p[5] == header_components(header.mode);
}

bool is_unsupported_frame(std::uint8_t m) {
  return m == 0xC3 || (m >= 0xC5 && m <= 0xC7) || (m >= 0xC9 && m <= 0xCB) ||
         (m >= 0xCD && m <= 0xCF) || m == 0xDE || m == 0xDF;
}

// Appends one byte's worth of bits below those held, or zero bits once the data has ended.
void fill_byte(JpegBitReader& r) {
  std::uint32_t byte = 0;
  if (!r.marker_hit) {
    const std::size_t size = r.data.size();
    if (r.position >= size || (r.data[r.position] == 0xFF && r.position + 1 >= size)) {
      r.end_of_data = true;
      r.marker_hit = true;
      r.marker = 0xD9;
      r.marker_position = std::min(r.position, size);
    } else if (r.data[r.position] != 0xFF) {
      byte = r.data[r.position++];
    } else if (r.data[r.position + 1] == 0x00) {
      byte = 0xFF;
      r.position += 2;
    } else {
      r.marker_hit = true;
      r.marker = r.data[r.position + 1];
      r.marker_position = r.position;
      r.position += 2;
    }
  }
  r.buffer |= byte << (24 - r.bit_count);
  r.bit_count += 8;
}

void refill(JpegBitReader& r) {
  while (r.bit_count <= 24) fill_byte(r);
}

std::uint8_t symbol_at(const HuffmanTable& table, std::size_t length, std::int32_t code) {
  const std::int64_t index =
      std::int64_t{table.valptr[length]} + code - std::int64_t{table.mincode[length]};
  if (index < 0 || static_cast<std::uint64_t>(index) >= table.symbols.size()) return 0;
  return table.symbols[static_cast<std::size_t>(index)];
}

// Runs the bit-by-bit search of jpeg_decode_huffman on every 8-bit prefix.
void build_lookahead(HuffmanTable& table) {
  for (std::uint32_t prefix = 0; prefix < 256; ++prefix) {
    table.lookahead[prefix] = 0;
    for (std::size_t length = 1; length <= 8; ++length) {
      const std::int32_t code = static_cast<std::int32_t>(prefix >> (8 - length));
      if (code <= table.maxcode[length]) {
        table.lookahead[prefix] =
            static_cast<std::uint16_t>((length << 8) | symbol_at(table, length, code));
        break;
      }
    }
  }
}

}  // namespace

std::uint32_t jpeg_read_bits(JpegBitReader& r, std::uint32_t count) {
  if (count == 0) return 0;
  if (r.bit_count < count) refill(r);
  const std::uint32_t value = r.buffer >> (32 - count);
  r.buffer <<= count;
  r.bit_count -= count;
  return value;
}

std::uint8_t jpeg_decode_huffman(JpegBitReader& r, const HuffmanTable& table) {
  if (r.bit_count >= 8) {
    const std::uint16_t entry = table.lookahead[r.buffer >> 24];
    const std::uint32_t length = entry >> 8;
    if (length != 0) {
      r.buffer <<= length;
      r.bit_count -= length;
      return static_cast<std::uint8_t>(entry & 0xFF);
    }
  }
  const auto next_bit = [&r]() -> std::int32_t {
    if (r.bit_count == 0) refill(r);
    const std::int32_t bit = static_cast<std::int32_t>(r.buffer >> 31);
    r.buffer <<= 1;
    --r.bit_count;
    return bit;
  };
  std::int32_t code = next_bit();
  std::size_t length = 1;
  while (code > table.maxcode[length]) {
    code = code * 2 + next_bit();
    ++length;
  }
  if (length > 16) return 0;
  return symbol_at(table, length, code);
}

void jpeg_seek_restart_marker(JpegBitReader& r) {
  r.buffer = 0;
  r.bit_count = 0;
  if (r.marker_hit) {
    if (!r.end_of_data && r.marker >= 0xD0 && r.marker <= 0xD7) r.marker_hit = false;
    return;
  }
  const std::size_t size = r.data.size();
  for (std::size_t i = r.position; i + 1 < size; ++i) {
    if (r.data[i] == 0xFF && r.data[i + 1] >= 0xD0 && r.data[i + 1] <= 0xD7) {
      r.position = i + 2;
      return;
    }
  }
  r.end_of_data = true;
  r.marker_hit = true;
  r.marker = 0xD9;
  r.marker_position = size;
  r.position = size;
}

std::size_t jpeg_reader_end(const JpegBitReader& r) {
  return r.marker_hit ? r.marker_position : r.position;
}

std::optional<JpegFrame> read_sof_segment(std::span<const std::uint8_t> p, bool progressive) {
  if (p.size() < 6) return std::nullopt;
  JpegFrame frame;
  frame.height = be16(p, 1);
  frame.width = be16(p, 3);
  const std::size_t count = p[5];
  if (frame.height == 0 || frame.width == 0 || count == 0 || count > 4) return std::nullopt;
  frame.progressive = progressive;
  frame.components.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (p.size() < 9 + 3 * i) return std::nullopt;
    JpegComponent& c = frame.components[i];
    c.id = p[6 + 3 * i];
    c.h = p[7 + 3 * i] >> 4;
    c.v = p[7 + 3 * i] & 15;
    if (c.h == 0 || c.h > 4 || c.v == 0 || c.v > 4) return std::nullopt;
    c.quant_selector = p[8 + 3 * i] & 15;
    frame.hmax = std::max(frame.hmax, c.h);
    frame.vmax = std::max(frame.vmax, c.v);
  }
  frame.mcu_columns = ceil_div(frame.width, 8 * frame.hmax);
  frame.mcu_rows = ceil_div(frame.height, 8 * frame.vmax);
  for (JpegComponent& c : frame.components) {
    c.blocks_per_line = c.h * frame.mcu_columns;
    c.block_rows = c.v * frame.mcu_rows;
    c.width = ceil_div(frame.width * c.h, frame.hmax);
    c.height = ceil_div(frame.height * c.v, frame.vmax);
  }
  for (JpegComponent& c : frame.components) {
    const std::optional<std::size_t> blocks = checked_mul(c.block_rows, c.blocks_per_line);
    if (!blocks || *blocks > kJpegMaxComponentBlocks) return std::nullopt;
  }
  for (JpegComponent& c : frame.components) {
    c.coefficients.assign(std::size_t{c.block_rows} * c.blocks_per_line * 64, 0);
  }
  return frame;
}

bool read_dqt_segment(std::span<const std::uint8_t> p, std::array<QuantTable, 4>& slots) {
  while (!p.empty()) {
    const std::uint8_t b = p[0];
    const std::size_t id = b & 15;
    if (id > 3) return false;
    const bool wide = b >= 16;
    const std::size_t length = 1 + (wide ? 128 : 64);
    if (p.size() < length) return false;
    for (std::size_t n = 0; n < 64; ++n) {
      const std::uint16_t value = wide ? static_cast<std::uint16_t>(be16(p, 1 + 2 * n)) : p[1 + n];
      slots[id][JPEG_NATURAL_ORDER[n]] = value;
    }
    p = p.subspan(length);
  }
  return true;
}

bool read_dht_segment(std::span<const std::uint8_t> p, HuffmanSlots& dc, HuffmanSlots& ac) {
  while (!p.empty()) {
    const std::uint8_t b = p[0];
    const std::size_t slot = b & 15;
    if (b > 31 || slot > 3) return false;
    if (p.size() < 17) return false;
    std::size_t total = 0;
    for (std::size_t l = 1; l <= 16; ++l) total += p[l];
    if (p.size() < 17 + total) return false;
    HuffmanTable table;
    table.symbols.assign(p.begin() + 17, p.begin() + 17 + static_cast<std::ptrdiff_t>(total));
    std::int32_t code = 0;
    std::int32_t k = 0;
    for (std::size_t l = 1; l <= 16; ++l) {
      const std::int32_t n = p[l];
      if (n > 0) {
        table.valptr[l] = k;
        table.mincode[l] = code;
        code += n;
        k += n;
        table.maxcode[l] = code - 1;
      } else {
        table.maxcode[l] = -1;
      }
      code *= 2;
    }
    table.maxcode[17] = 0xFFFFF;
    build_lookahead(table);
    ((b >> 4) == 0 ? dc : ac)[slot] = std::move(table);
    p = p.subspan(17 + total);
  }
  return true;
}

std::optional<DecodedRgbImage> decode_jpeg_rgb(std::span<const std::uint8_t> bytes,
                                               const JpegHeader& header) {
  // Callers test the pixel limit first; repeated here because the output is sized by the header.
  if (!within_pixel_limit(header.width, header.height)) return std::nullopt;
  std::array<QuantTable, 4> quant{};
  HuffmanSlots dc;
  HuffmanSlots ac;
  std::optional<JpegFrame> frame;
  std::uint16_t restart_interval = 0;
  JpegColourSignals colour;
  bool end_of_data = false;
  std::size_t scans = 0;

  const std::size_t size = bytes.size();
  std::size_t pos = 2;
  for (;;) {
    while (pos < size && bytes[pos] != 0xFF) ++pos;
    while (pos < size && bytes[pos] == 0xFF) ++pos;
    if (pos >= size) break;
    const std::uint8_t m = bytes[pos++];
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) continue;
    if (m == 0xD9) break;
    if (size - pos < 2) return std::nullopt;
    const std::size_t length = be16(bytes, pos);
    if (length < 2 || length > size - pos) return std::nullopt;
    const Bytes payload = bytes.subspan(pos + 2, length - 2);
    const std::size_t segment_end = pos + length;
    pos = segment_end;
    if (m == 0xC0 || m == 0xC1 || m == 0xC2) {
      if (frame || !frame_matches_header(payload, header)) return std::nullopt;
      frame = read_sof_segment(payload, m == 0xC2);
      if (!frame) return std::nullopt;
    } else if (is_unsupported_frame(m)) {
      return std::nullopt;
    } else if (m == 0xC4) {
      if (!read_dht_segment(payload, dc, ac)) return std::nullopt;
    } else if (m == 0xDB) {
      if (!read_dqt_segment(payload, quant)) return std::nullopt;
    } else if (m == 0xDD) {
      if (payload.size() < 2) return std::nullopt;
      restart_interval = static_cast<std::uint16_t>(be16(payload, 0));
    } else if (m == 0xDA) {
      if (!frame || ++scans > kJpegMaxScans) return std::nullopt;
      const std::optional<std::size_t> resume = decode_jpeg_scan(
          bytes, segment_end, payload, *frame, dc, ac, restart_interval, end_of_data);
      if (!resume) return std::nullopt;
      // Whatever follows cannot rescue a scan that ran out of data.
      if (end_of_data) return std::nullopt;
      pos = std::max(segment_end, *resume);
    } else if (m == 0xE0) {
      if (payload.size() > 4 && starts_with(payload, std::string_view{"JFIF\0", 5})) {
        colour.jfif = true;
      }
    } else if (m == 0xEE) {
      if (payload.size() > 4 && starts_with(payload, "Adobe")) {
        colour.adobe = payload.size() > 11;
        if (colour.adobe) colour.adobe_transform = payload[11];
      }
    }
  }
  if (!frame || end_of_data) return std::nullopt;
  return assemble_jpeg_picture(*frame, quant, colour);
}

}  // namespace velqor::codec
