// Internals of the JPEG decoder shared by its segment readers, scan decoder and picture assembly.
// Not for use outside the codec.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "checks/images/codec/decoding.h"
#include "checks/images/codec/jpeg.h"
#include "result.h"

namespace velqor::codec {

// Zig-zag position n of a segment or scan → row-major position in the 8 × 8 block.
inline constexpr std::array<std::uint8_t, 64> JPEG_NATURAL_ORDER = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Natural position of coefficient k of a scan; positions past the block land on the last one.
constexpr std::size_t jpeg_natural_position(std::uint32_t k) {
  return k > 63 ? 63 : JPEG_NATURAL_ORDER[k];
}

struct HuffmanTable {
  std::vector<std::uint8_t> symbols;
  // Indexed by code length 1..16; maxcode[17] stops every decode that gets that far.
  std::array<std::int32_t, 18> mincode{};
  std::array<std::int32_t, 18> maxcode{};
  std::array<std::int32_t, 18> valptr{};
  // For each value of the next 8 bits: the length (high byte, 0 when the code is longer) and the
  // symbol (low byte) the bit-by-bit decode would give. A shortcut only; it decodes nothing else.
  std::array<std::uint16_t, 256> lookahead{};
};

using QuantTable = std::array<std::uint16_t, 64>;
using HuffmanSlots = std::array<std::optional<HuffmanTable>, 4>;

struct JpegComponent {
  std::uint8_t id = 0;
  std::uint32_t h = 1;
  std::uint32_t v = 1;
  std::uint8_t quant_selector = 0;
  std::uint32_t blocks_per_line = 0;
  std::uint32_t block_rows = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Blocks of 64 coefficients in natural order, blocks_per_line to a block row: every block row
  // of the component, or (while a scan decodes a band at a time) the block rows of one MCU row,
  // the first of them being block row `store_first_row`.
  std::vector<std::int16_t> coefficients;
  std::uint32_t store_first_row = 0;
};

struct JpegFrame {
  std::vector<JpegComponent> components;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t hmax = 1;
  std::uint32_t vmax = 1;
  std::uint32_t mcu_columns = 0;
  std::uint32_t mcu_rows = 0;
  bool progressive = false;
};

// The entropy-coded data of one scan, read MSB first with byte stuffing and markers removed.
struct JpegBitReader {
  std::span<const std::uint8_t> data;
  std::size_t position = 0;
  std::uint32_t buffer = 0;  // valid bits at the top
  std::uint32_t bit_count = 0;
  bool marker_hit = false;
  std::uint8_t marker = 0;
  std::size_t marker_position = 0;
  bool end_of_data = false;
  // How many of the lowest bits held are zero bits supplied past a marker. More of them than bits
  // held means the decode has used bits the file does not have.
  std::uint32_t zero_bits = 0;
};

// The frame of an SOF segment, its coefficient stores not yet allocated. Fails with
// over_decoder_limit when a component would need more than kJpegMaxComponentBlocks blocks.
Result<JpegFrame, DecodeFailure> read_sof_segment(std::span<const std::uint8_t> payload,
                                                  bool progressive);
// Room for every block of every component, all coefficients 0. Fails with over_held_limit when
// the stores together would pass kMaxHeldPictureBytes (nothing is allocated then), and with
// cancelled when the poll says stop while the memory is being set up, a few megabytes at a time.
Result<void, DecodeFailure> allocate_jpeg_stores(JpegFrame& frame, StopPoll& poll);
// The 8 × 8 blocks of the stores of every component: what a scan over all of them walks.
std::uint64_t jpeg_frame_blocks(const JpegFrame& frame);
// Whether the stores of every block of the frame stay within kMaxHeldPictureBytes.
bool jpeg_stores_fit(const JpegFrame& frame);
bool read_dqt_segment(std::span<const std::uint8_t> payload, std::array<QuantTable, 4>& slots);
bool read_dht_segment(std::span<const std::uint8_t> payload, HuffmanSlots& dc, HuffmanSlots& ac);

std::uint8_t jpeg_decode_huffman(JpegBitReader& reader, const HuffmanTable& table);
// The next `count` bits (0..16) as an unsigned number.
std::uint32_t jpeg_read_bits(JpegBitReader& reader, std::uint32_t count);
void jpeg_seek_restart_marker(JpegBitReader& reader);
// Whether the decode has used bits past the data of the current segment: the segment has run out.
inline bool jpeg_reader_ran_out(const JpegBitReader& reader) {
  return reader.zero_bits > reader.bit_count;
}
// Where the marker walk resumes after the scan.
std::size_t jpeg_reader_end(const JpegBitReader& reader);

// Where a scan's blocks go. In band mode the coefficient stores hold one MCU row of every
// component (the scan must be interleaved over all of them); each MCU row starts from zero and
// `mcu_row_done` is told its index once it is decoded. Otherwise the stores hold every block.
struct JpegScanOutput {
  bool band_mode = false;
  std::function<void(std::uint32_t mcu_row)> mcu_row_done;
  StopPoll* poll = nullptr;  // asked once per MCU row (or block row of a one-component scan)
};

// Whether a scan of `sos_payload` names every component of the frame, which band mode needs.
bool jpeg_scan_covers_frame(std::span<const std::uint8_t> sos_payload, const JpegFrame& frame);

// Decodes one scan into the frame's coefficient stores. `sos_end` is the offset just past the SOS
// segment; the result is the offset where the marker walk continues. Fails with malformed, or
// with cancelled when the poll says stop.
Result<std::size_t, DecodeFailure> decode_jpeg_scan(
    std::span<const std::uint8_t> bytes, std::size_t sos_end,
    std::span<const std::uint8_t> sos_payload, JpegFrame& frame, const HuffmanSlots& dc,
    const HuffmanSlots& ac, std::uint16_t restart_interval, const JpegScanOutput& output,
    bool& end_of_data);

// One output row of twice `width` samples (width ≥ 3) from the nearer and the farther input row.
void upsample_h2v2_fancy_row(const std::uint8_t* nearer, const std::uint8_t* farther,
                             std::uint32_t width, std::uint8_t* out);

// ISLOW inverse DCT of one block of quantised coefficients into 8 rows of `stride` bytes. Returns
// the one value of all 64 samples when the block has no AC coefficient, else -1.
int jpeg_idct_islow(const std::int16_t* coefficients, const QuantTable& quant, std::uint8_t* out,
                    std::size_t stride);

// How a picture's colour components turn into RGB, decided from its JFIF and Adobe segments.
struct JpegColourSignals {
  bool jfif = false;
  bool adobe = false;
  std::uint8_t adobe_transform = 0;
};

// The RGB rows from decoded coefficients: inverse DCT, cropping, upsampling and colour, a band of
// block rows at a time. Each component keeps only the sample rows its next output rows read.
class JpegRowAssembler {
 public:
  JpegRowAssembler(const JpegFrame& frame, const std::array<QuantTable, 4>& quant,
                   const JpegColourSignals& colour, RgbRowSink& sink);
  ~JpegRowAssembler();
  JpegRowAssembler(const JpegRowAssembler&) = delete;
  JpegRowAssembler& operator=(const JpegRowAssembler&) = delete;

  // Component `component`'s next `count` block rows, blocks_per_line blocks each from `blocks`;
  // then every output row whose samples are all there goes to the sink.
  void add_block_rows(std::size_t component, const std::int16_t* blocks, std::uint32_t count);
  // Sends the rows gathered so far that have not been sent.
  void flush();
  // False once the sink needs no more pixels.
  bool wants_pixels() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace velqor::codec
