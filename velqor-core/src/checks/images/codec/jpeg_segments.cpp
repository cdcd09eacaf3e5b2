// The JPEG decoder's outer half: the marker walk, the frame, quantisation and Huffman segments,
// and the entropy bit reader with its restart handling.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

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
  if (r.marker_hit) r.zero_bits += 8;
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
  r.zero_bits = 0;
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

Result<JpegFrame, DecodeFailure> read_sof_segment(std::span<const std::uint8_t> p,
                                                  bool progressive) {
  const auto malformed = unexpected(DecodeFailure::malformed);
  if (p.size() < 6) return malformed;
  JpegFrame frame;
  frame.height = be16(p, 1);
  frame.width = be16(p, 3);
  const std::size_t count = p[5];
  if (frame.height == 0 || frame.width == 0 || count == 0 || count > 4) return malformed;
  frame.progressive = progressive;
  frame.components.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (p.size() < 9 + 3 * i) return malformed;
    JpegComponent& c = frame.components[i];
    c.id = p[6 + 3 * i];
    c.h = p[7 + 3 * i] >> 4;
    c.v = p[7 + 3 * i] & 15;
    if (c.h == 0 || c.h > 4 || c.v == 0 || c.v > 4) return malformed;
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
    if (!blocks || *blocks > kJpegMaxComponentBlocks) {
      return unexpected(DecodeFailure::over_decoder_limit);
    }
  }
  return frame;
}

std::uint64_t jpeg_frame_blocks(const JpegFrame& frame) {
  std::uint64_t blocks = 0;
  for (const JpegComponent& c : frame.components) {
    blocks += std::uint64_t{c.block_rows} * c.blocks_per_line;
  }
  return blocks;
}

bool jpeg_stores_fit(const JpegFrame& frame) {
  // Each component's blocks are within kJpegMaxComponentBlocks (read_sof_segment): no overflow.
  return jpeg_frame_blocks(frame) * 64 * sizeof(std::int16_t) <= kMaxHeldPictureBytes;
}

Result<void, DecodeFailure> allocate_jpeg_stores(JpegFrame& frame, StopPoll& poll) {
  if (!jpeg_stores_fit(frame)) return unexpected(DecodeFailure::over_held_limit);
  // Zeroing a few hundred megabytes takes a while: the memory is set up a step at a time, and
  // a cancel is answered between steps.
  constexpr std::size_t kStep = std::size_t{4} << 20;  // coefficients, 8 MiB
  for (JpegComponent& c : frame.components) {
    const std::size_t count = std::size_t{c.block_rows} * c.blocks_per_line * 64;
    c.coefficients.clear();
    c.coefficients.reserve(count);
    while (c.coefficients.size() < count) {
      if (poll.now()) return unexpected(DecodeFailure::cancelled);
      c.coefficients.resize(std::min(count, c.coefficients.size() + kStep), 0);
    }
    c.store_first_row = 0;
  }
  return {};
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

namespace {

// How a walk over the markers ended, when it did not fail.
enum class JpegWalk : std::uint8_t {
  done,              // every row went to the sink
  needs_all_blocks,  // a band-mode scan was followed by a segment changing what it decoded
};

// The decoder's state along the marker walk.
struct JpegWalker {
  // `bands_allowed`: may the first scan decode a band at a time? (Not when a walk that did so
  // asked for all blocks.)
  JpegWalker(std::span<const std::uint8_t> bytes, const JpegHeader& header, RgbRowSink& sink,
             DecodeGuard& guard, StopPoll& poll, bool bands_allowed)
      : bytes(bytes),
        header(header),
        sink(sink),
        guard(guard),
        poll(poll),
        bands_allowed(bands_allowed),
        work(decode_work(header.width, header.height)) {}

  std::span<const std::uint8_t> bytes;
  const JpegHeader& header;
  RgbRowSink& sink;
  DecodeGuard& guard;
  StopPoll& poll;
  bool bands_allowed;
  // What the picture is charged for its first pass over the blocks and its rows.
  std::uint64_t work;
  bool admitted = false;

  std::array<QuantTable, 4> quant{};
  HuffmanSlots dc;
  HuffmanSlots ac;
  std::optional<JpegFrame> frame;
  std::uint16_t restart_interval = 0;
  JpegColourSignals colour;
  bool end_of_data = false;
  std::size_t scans = 0;
  bool all_blocks_stored = false;
  std::unique_ptr<JpegRowAssembler> band_assembler;  // set by a band-mode scan

  Result<JpegWalk, DecodeFailure> walk();
  Result<void, DecodeFailure> admit_first_pass();
  Result<void, DecodeFailure> admit_scan(std::span<const std::uint8_t> payload);
  Result<std::size_t, DecodeFailure> scan(std::span<const std::uint8_t> payload,
                                          std::size_t segment_end);
  Result<JpegWalk, DecodeFailure> assemble_from_stores();
};

// A sequential frame whose first scan holds every component (nearly every JPEG a camera or an
// editor writes) is decoded a band at a time: its MCU rows go to the picture's rows as they are
// decoded, and no block of the whole frame is ever stored. Every other frame keeps all blocks
// until its last scan.
Result<void, DecodeFailure> JpegWalker::admit_first_pass() {
  if (admitted) return {};
  if (!guard.admit(work)) return unexpected(DecodeFailure::declined);
  admitted = true;
  return {};
}

// A scan after the first walks its components' blocks once more: charged their share of the
// picture (see kExtraPassWorkDivisor), before any of it is decoded.
Result<void, DecodeFailure> JpegWalker::admit_scan(std::span<const std::uint8_t> payload) {
  if (scans == 1) return {};
  std::uint64_t blocks = 0;
  const std::size_t named = payload.empty() ? 0 : std::min<std::size_t>(payload[0], 4);
  for (const JpegComponent& c : frame->components) {
    for (std::size_t i = 0; i < named && 2 + 2 * i <= payload.size(); ++i) {
      if (payload[1 + 2 * i] == c.id) {
        blocks += std::uint64_t{c.block_rows} * c.blocks_per_line;
        break;
      }
    }
  }
  if (!guard.admit(extra_pass_work(work, blocks, jpeg_frame_blocks(*frame)))) {
    return unexpected(DecodeFailure::declined);
  }
  return {};
}

Result<std::size_t, DecodeFailure> JpegWalker::scan(std::span<const std::uint8_t> payload,
                                                    std::size_t segment_end) {
  JpegScanOutput output;
  output.poll = &poll;
  const bool band_mode = bands_allowed && scans == 1 && !frame->progressive &&
                         frame->components.size() > 1 && jpeg_scan_covers_frame(payload, *frame);
  const bool sets_up_stores = !band_mode && !all_blocks_stored;
  // Refused for its size before the picture is charged for it.
  if (sets_up_stores && !jpeg_stores_fit(*frame)) {
    return unexpected(DecodeFailure::over_held_limit);
  }
  if (Result<void, DecodeFailure> admitted_now = admit_first_pass(); !admitted_now) {
    return unexpected(admitted_now.error());
  }
  if (Result<void, DecodeFailure> charged = admit_scan(payload); !charged) {
    return unexpected(charged.error());
  }
  // Holding every block costs beyond the pixels (see kHeldCoefficientWork).
  if (sets_up_stores && !guard.admit(jpeg_frame_blocks(*frame) * 64 * kHeldCoefficientWork)) {
    return unexpected(DecodeFailure::declined);
  }
  if (band_mode) {
    for (JpegComponent& c : frame->components) {
      c.coefficients.assign(std::size_t{c.v} * c.blocks_per_line * 64, 0);
    }
    sink.start(frame->width, frame->height);
    band_assembler = std::make_unique<JpegRowAssembler>(*frame, quant, colour, sink);
    output.band_mode = true;
    output.mcu_row_done = [this](std::uint32_t) {
      if (!band_assembler->wants_pixels()) return;
      for (std::size_t i = 0; i < frame->components.size(); ++i) {
        const JpegComponent& c = frame->components[i];
        band_assembler->add_block_rows(i, c.coefficients.data(), c.v);
      }
    };
  } else if (sets_up_stores) {
    if (Result<void, DecodeFailure> stored = allocate_jpeg_stores(*frame, poll); !stored) {
      return unexpected(stored.error());
    }
    all_blocks_stored = true;
  }
  return decode_jpeg_scan(bytes, segment_end, payload, *frame, dc, ac, restart_interval, output,
                          end_of_data);
}

Result<JpegWalk, DecodeFailure> JpegWalker::walk() {
  const auto malformed = unexpected(DecodeFailure::malformed);
  const std::size_t size = bytes.size();
  std::size_t pos = 2;
  for (;;) {
    while (pos < size && bytes[pos] != 0xFF) ++pos;
    while (pos < size && bytes[pos] == 0xFF) ++pos;
    if (pos >= size) break;
    const std::uint8_t m = bytes[pos++];
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) continue;
    if (m == 0xD9) break;
    if (size - pos < 2) return malformed;
    const std::size_t length = be16(bytes, pos);
    if (length < 2 || length > size - pos) return malformed;
    const Bytes payload = bytes.subspan(pos + 2, length - 2);
    const std::size_t segment_end = pos + length;
    pos = segment_end;
    if (m == 0xC0 || m == 0xC1 || m == 0xC2) {
      if (frame || !frame_matches_header(payload, header)) return malformed;
      Result<JpegFrame, DecodeFailure> read = read_sof_segment(payload, m == 0xC2);
      if (!read) return unexpected(read.error());
      frame = std::move(*read);
    } else if (is_unsupported_frame(m)) {
      return unexpected(DecodeFailure::unsupported);
    } else if (m == 0xC4) {
      if (!read_dht_segment(payload, dc, ac)) return malformed;
    } else if (m == 0xDB) {
      // Tables after a band-mode scan would change the samples it has already given.
      if (band_assembler) return JpegWalk::needs_all_blocks;
      if (!read_dqt_segment(payload, quant)) return malformed;
    } else if (m == 0xDD) {
      if (payload.size() < 2) return malformed;
      restart_interval = static_cast<std::uint16_t>(be16(payload, 0));
    } else if (m == 0xDA) {
      if (!frame) return malformed;
      if (++scans > kJpegMaxScans) return unexpected(DecodeFailure::over_decoder_limit);
      if (band_assembler) return JpegWalk::needs_all_blocks;
      const Result<std::size_t, DecodeFailure> resume = scan(payload, segment_end);
      if (!resume) return unexpected(resume.error());
      // Whatever follows cannot rescue a scan that ran out of data.
      if (end_of_data) return malformed;
      pos = std::max(segment_end, *resume);
    } else if (m == 0xE0) {
      if (payload.size() > 4 && starts_with(payload, std::string_view{"JFIF\0", 5})) {
        if (band_assembler && !colour.jfif) return JpegWalk::needs_all_blocks;
        colour.jfif = true;
      }
    } else if (m == 0xEE) {
      if (payload.size() > 4 && starts_with(payload, "Adobe")) {
        JpegColourSignals changed = colour;
        changed.adobe = payload.size() > 11;
        if (changed.adobe) changed.adobe_transform = payload[11];
        if (band_assembler &&
            (changed.adobe != colour.adobe || changed.adobe_transform != colour.adobe_transform)) {
          return JpegWalk::needs_all_blocks;
        }
        colour = changed;
      }
    }
  }
  if (!frame || end_of_data) return malformed;
  if (band_assembler) {
    band_assembler->flush();
    return JpegWalk::done;
  }
  return assemble_from_stores();
}

// The picture from the stored blocks (all zero when no scan came), an MCU row at a time.
Result<JpegWalk, DecodeFailure> JpegWalker::assemble_from_stores() {
  if (Result<void, DecodeFailure> admitted_now = admit_first_pass(); !admitted_now) {
    return unexpected(admitted_now.error());
  }
  sink.start(frame->width, frame->height);
  JpegRowAssembler assembler(*frame, quant, colour, sink);
  std::vector<std::vector<std::int16_t>> zero_rows;
  if (!all_blocks_stored) {
    for (const JpegComponent& c : frame->components) {
      zero_rows.emplace_back(std::size_t{c.v} * c.blocks_per_line * 64, 0);
    }
  }
  const std::uint64_t mcu_row_pixels =
      std::uint64_t{frame->mcu_columns} * frame->hmax * 8 * frame->vmax * 8;
  for (std::uint32_t my = 0; my < frame->mcu_rows && assembler.wants_pixels(); ++my) {
    if (poll.after(mcu_row_pixels)) return unexpected(DecodeFailure::cancelled);
    for (std::size_t i = 0; i < frame->components.size(); ++i) {
      const JpegComponent& c = frame->components[i];
      const std::int16_t* blocks =
          all_blocks_stored ? c.coefficients.data() + std::size_t{my} * c.v * c.blocks_per_line * 64
                            : zero_rows[i].data();
      assembler.add_block_rows(i, blocks, c.v);
    }
  }
  assembler.flush();
  return JpegWalk::done;
}

}  // namespace

Result<void, DecodeFailure> decode_jpeg(std::span<const std::uint8_t> bytes,
                                        const JpegHeader& header, RgbRowSink& sink,
                                        DecodeGuard& guard) {
  // The frame must match the header (checked at its segment), so the header's size is the
  // picture's.
  if (!within_pixel_limit(header.width, header.height)) {
    sink.too_large(header.width, header.height);
    return unexpected(DecodeFailure::over_pixel_limit);
  }
  // The walk charges the guard as it goes: the picture's pixels at its first scan (once the
  // scan shows whether the picture must be held whole, which may refuse it first), and each
  // further scan its share.
  StopPoll poll(guard);
  Result<JpegWalk, DecodeFailure> walked =
      JpegWalker(bytes, header, sink, guard, poll, true).walk();
  if (walked && *walked == JpegWalk::needs_all_blocks) {
    // Decoded a second time, all blocks stored: charged a second time.
    walked = JpegWalker(bytes, header, sink, guard, poll, false).walk();
  }
  if (!walked) return unexpected(walked.error());
  return {};
}

Result<DecodedRgbImage, DecodeFailure> decode_jpeg_rgb(std::span<const std::uint8_t> bytes,
                                                       const JpegHeader& header) {
  RgbImageCollector collector;
  UnguardedDecode guard;
  if (Result<void, DecodeFailure> decoded = decode_jpeg(bytes, header, collector, guard);
      !decoded) {
    return unexpected(decoded.error());
  }
  return collector.take();
}

}  // namespace velqor::codec
