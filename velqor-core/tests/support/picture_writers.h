// Writes small PNG, GIF and TIFF pictures in memory for the picture tests: through the libraries'
// own writers where a well-formed file is wanted, byte by byte where a test needs a field the
// writers would refuse or repair.
#pragma once

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velqor::test_pictures {

inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline void put_be16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v & 0xFF);
}

inline void put_be32(std::string& out, std::uint32_t v) {
  put_be16(out, static_cast<std::uint16_t>(v >> 16));
  put_be16(out, static_cast<std::uint16_t>(v & 0xFFFF));
}

inline void put_le16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

inline void put_le32(std::string& out, std::uint32_t v) {
  put_le16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  put_le16(out, static_cast<std::uint16_t>(v >> 16));
}

// Pixels of one colour, `count` times (RGB).
inline std::string rgb_fill(std::size_t count, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::string out;
  out.reserve(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    out += static_cast<char>(r);
    out += static_cast<char>(g);
    out += static_cast<char>(b);
  }
  return out;
}

inline std::string zlib_compress(std::string_view data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
           static_cast<uLong>(data.size()));
  out.resize(size);
  return out;
}

// One IFD entry of a TIFF-structured block (a TIFF file or an EXIF block): tag, type and count,
// and the value's bytes in the block's byte order (any length: a test may write a count that
// disagrees with them).
struct TiffField {
  std::uint16_t tag;
  std::uint16_t type;  // 3 SHORT, 4 LONG, 2 ASCII, 7 UNDEFINED ...
  std::uint32_t count;
  std::string value;
};

// An IFD written at offset `ifd_at` of its block: the entry count, the entries in order, the
// next-IFD pointer `next`, then the values longer than four bytes in entry order (shorter ones
// stand in their entry, padded with zero bytes), each padded to an even length when `word_aligned`.
inline std::string ifd_bytes(const std::vector<TiffField>& fields, std::uint32_t ifd_at,
                             bool big_endian, std::uint32_t next, bool word_aligned) {
  const auto put16 = [&](std::string& out, std::uint16_t v) {
    big_endian ? put_be16(out, v) : put_le16(out, v);
  };
  const auto put32 = [&](std::string& out, std::uint32_t v) {
    big_endian ? put_be32(out, v) : put_le32(out, v);
  };
  std::string out;
  put16(out, static_cast<std::uint16_t>(fields.size()));
  const std::uint32_t extra_at = ifd_at + 2 + 12 * static_cast<std::uint32_t>(fields.size()) + 4;
  std::string extra;
  for (const TiffField& field : fields) {
    put16(out, field.tag);
    put16(out, field.type);
    put32(out, field.count);
    if (field.value.size() <= 4) {
      std::string inline_value = field.value;
      inline_value.resize(4, '\0');
      out += inline_value;
    } else {
      put32(out, extra_at + static_cast<std::uint32_t>(extra.size()));
      extra += field.value;
      if (word_aligned && extra.size() % 2) extra += '\0';
    }
  }
  put32(out, next);
  return out + extra;
}

// A TIFF-structured EXIF block: the header, then IFD0 at offset 8 with `entries` in order and the
// next-IFD pointer `next`.
inline std::string exif_block(const std::vector<TiffField>& entries, bool big_endian = false,
                              std::uint32_t next = 0) {
  std::string out = big_endian ? std::string("MM\0*", 4) : std::string("II*\0", 4);
  big_endian ? put_be32(out, 8) : put_le32(out, 8);
  return out + ifd_bytes(entries, 8, big_endian, next, false);
}

// One entry of a block whose entries all name one shared value: tag and field type.
struct SharedValueEntry {
  std::uint16_t tag;
  std::uint16_t type;  // 1, 2 or 7 (one byte a unit), 3 (two), 4 (four) or 5 (eight)
};

// A little-endian TIFF-structured block whose IFD0 entries all name `value`, stored once after the
// directory: each entry's count is as many of its type's units as the value holds. With
// `named_from`, the entries name the block from that offset to its end instead (their own
// directory included).
inline std::string shared_value_block(const std::vector<SharedValueEntry>& entries,
                                      std::string_view value, std::uint32_t named_from = 0) {
  std::string out("II*\0", 4);
  put_le32(out, 8);
  put_le16(out, static_cast<std::uint16_t>(entries.size()));
  const auto block_size =
      static_cast<std::uint32_t>(8 + 2 + 12 * entries.size() + 4 + value.size());
  const std::uint32_t value_at =
      named_from != 0 ? named_from : block_size - static_cast<std::uint32_t>(value.size());
  for (const SharedValueEntry& entry : entries) {
    const std::uint32_t unit = entry.type == 3 ? 2 : entry.type == 4 ? 4 : entry.type == 5 ? 8 : 1;
    put_le16(out, entry.tag);
    put_le16(out, entry.type);
    put_le32(out, (block_size - value_at) / unit);
    put_le32(out, value_at);
  }
  put_le32(out, 0);
  return out + std::string(value);
}

// A little-endian EXIF block whose IFD0 holds Make (ASCII) and, when `gps`, a GPS pointer.
inline std::string exif_make_block(std::string_view make, bool gps = false) {
  std::vector<TiffField> entries = {
      {0x010F, 2, static_cast<std::uint32_t>(make.size() + 1), std::string(make) + '\0'}};
  if (gps) {
    std::string pointer;
    put_le32(pointer, 1234);
    entries.push_back({0x8825, 4, 1, pointer});
  }
  return exif_block(entries);
}

// ---- PNG, byte by byte --------------------------------------------------------------------------

inline const std::string kPngSignature("\x89PNG\r\n\x1A\n", 8);

// One chunk with its length and CRC (a wrong CRC on request).
inline std::string png_chunk(std::string_view type, std::string_view data, bool bad_crc = false) {
  std::string out;
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  std::string body(type);
  body += data;
  out += body;
  std::uint32_t crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  if (bad_crc) crc ^= 1;
  put_be32(out, crc);
  return out;
}

inline std::string png_ihdr(std::uint32_t width, std::uint32_t height, std::uint8_t depth,
                            std::uint8_t colour_type, std::uint8_t interlace = 0) {
  std::string data;
  put_be32(data, width);
  put_be32(data, height);
  data += static_cast<char>(depth);
  data += static_cast<char>(colour_type);
  data += '\0';  // compression
  data += '\0';  // filter
  data += static_cast<char>(interlace);
  return png_chunk("IHDR", data);
}

// Unfiltered, non-interlaced image data from packed rows (each row `row_bytes` long).
inline std::string png_idat(std::string_view packed, std::size_t row_bytes) {
  std::string raw;
  for (std::size_t at = 0; at < packed.size(); at += row_bytes) {
    raw += '\0';
    raw += packed.substr(at, row_bytes);
  }
  return png_chunk("IDAT", zlib_compress(raw));
}

// ---- JPEG, byte by byte
// --------------------------------------------------------------------------

// A marker segment: the marker, its length and its payload.
inline std::string jpeg_segment(std::uint8_t marker, std::string_view payload) {
  std::string out = "\xFF";
  out += static_cast<char>(marker);
  put_be16(out, static_cast<std::uint16_t>(payload.size() + 2));
  out += payload;
  return out;
}

// The head of a three-component JPEG of `width` × `height` up to its first scan: one quantisation
// table of `variant` everywhere (so that copies differ in their bytes), a frame of type `sof` with
// the sampling byte `sampling` for the first component and 1 × 1 for the others, and one code of
// length 1 in each Huffman table: the bit 0 is DC difference 0 and AC symbol `ac_symbol`.
inline std::string jpeg_head(std::uint8_t sof, std::uint16_t width, std::uint16_t height,
                             std::uint8_t sampling, std::uint8_t ac_symbol, std::uint8_t variant) {
  std::string quant(1, '\0');
  quant += std::string(64, static_cast<char>(variant));
  std::string frame(1, '\x08');
  put_be16(frame, height);
  put_be16(frame, width);
  frame += std::string("\x03\x01", 2);
  frame += static_cast<char>(sampling);
  frame += std::string("\x00\x02\x11\x00\x03\x11\x00", 7);
  std::string tables("\x00\x01", 2);
  tables += std::string(15, '\0') + std::string(1, '\0');
  tables += std::string("\x10\x01", 2) + std::string(15, '\0');
  tables += static_cast<char>(ac_symbol);
  return "\xFF\xD8" + jpeg_segment(0xDB, quant) + jpeg_segment(sof, frame) +
         jpeg_segment(0xC4, tables);
}

// The scan header of the three components of jpeg_head, all in one scan.
inline const std::string kJpegScanOfAll("\x03\x01\x00\x02\x00\x03\x00", 7);

// A progressive 4:4:4 colour JPEG of `width` × `height` whose `scans` scans (one DC scan over all
// three components, then AC scans of one component each, taking the components in turn) carry no
// entropy data: a decoder that decoded each scan's blocks from the zero bits before the next
// marker would walk a frame of any size for a few hundred bytes. In the AC scans the zero bits
// decode as `ac_symbol`: 0xE0 an end-of-band run of 2^14 blocks, 0x01 a coefficient (63 of them a
// block). `variant` changes a quantisation value, so that copies differ in their bytes. Mid-grey
// when decoded.
inline std::string progressive_without_data_jpeg(std::uint16_t width, std::uint16_t height,
                                                 int scans, std::uint8_t ac_symbol,
                                                 std::uint8_t variant = 1) {
  std::string out = jpeg_head(0xC2, width, height, 0x11, ac_symbol, variant);
  out += jpeg_segment(0xDA, kJpegScanOfAll + std::string(3, '\0'));
  for (int n = 1; n < scans; ++n) {
    std::string scan("\x01", 1);
    scan += static_cast<char>(1 + (n - 1) % 3);
    scan += std::string("\x00\x01\x3F\x00", 4);
    out += jpeg_segment(0xDA, scan);
  }
  return out + "\xFF\xD9";
}

// The same with end-of-band runs in its AC scans.
inline std::string progressive_eob_jpeg(std::uint16_t width, std::uint16_t height, int scans,
                                        std::uint8_t variant = 1) {
  return progressive_without_data_jpeg(width, height, scans, 0xE0, variant);
}

// A baseline colour JPEG of `side` × `side` (the first component sampled `sampling`, as 0x22 for
// 4:2:0) whose one scan over the three components comes `scans` times without entropy data. The
// zero bits before the next marker decode as DC difference 0 and AC coefficients -1: a decoder
// that went on past the data would decode 63 symbols a block. Mid-grey past the first MCU.
inline std::string baseline_without_data_jpeg(std::uint16_t side, std::uint8_t sampling, int scans,
                                              std::uint8_t variant = 1) {
  std::string out = jpeg_head(0xC0, side, side, sampling, 0x01, variant);
  for (int n = 0; n < scans; ++n) {
    out += jpeg_segment(0xDA, kJpegScanOfAll + std::string("\x00\x3F\x00", 3));
  }
  return out + "\xFF\xD9";
}

// A baseline colour JPEG of `width` × `height` (the first component sampled `sampling`: 0x22 for
// 4:2:0, 0x11 for 4:4:4) whose every block holds one AC coefficient, in five bits a block: the
// least data that makes every block of a frame need the whole inverse DCT, upsampling and colour
// conversion (a photograph's work for each pixel, from some 2.6 MB of data at the pixel limit that
// the package compresses a thousand times). Grey but for a channel's unit here and there.
inline std::string baseline_one_coefficient_jpeg(std::uint16_t width, std::uint16_t height,
                                                 std::uint8_t sampling, std::uint8_t variant) {
  // DC table: the bit 0 is difference 0. AC table: 0 is run 0 size 1, 10 the end of the block.
  std::string out = jpeg_head(0xC0, width, height, sampling, 0x01, variant);
  out += jpeg_segment(
      0xC4, std::string("\x10\x01\x01", 3) + std::string(14, '\0') + std::string("\x01\x00", 2));
  out += jpeg_segment(0xDA, kJpegScanOfAll + std::string("\x00\x3F\x00", 3));
  // Each block: DC 0, AC 0 and its value bit 1, then 10: the bits 00110, eight blocks in 5 bytes.
  const unsigned horizontal = sampling >> 4u;
  const unsigned vertical = sampling & 0xFu;
  const unsigned mcu_width = 8u * horizontal;
  const unsigned mcu_height = 8u * vertical;
  const std::size_t mcus =
      std::size_t{(width + mcu_width - 1) / mcu_width} * ((height + mcu_height - 1) / mcu_height);
  const std::size_t blocks_per_mcu = std::size_t{horizontal} * vertical + 2;
  const std::string eight_blocks("\x31\x8C\x63\x18\xC6", 5);
  for (std::size_t blocks = 0; blocks < mcus * blocks_per_mcu; blocks += 8) out += eight_blocks;
  return out + "\xFF\xD9";
}

// The same, 4:2:0 and square.
inline std::string baseline_one_coefficient_jpeg(std::uint16_t side, std::uint8_t variant = 1) {
  return baseline_one_coefficient_jpeg(side, side, 0x22, variant);
}

// A progressive 4:4:4 colour JPEG of `side` × `side` whose blocks are refined `refinements` times
// from a few bytes a scan: a DC scan without data, then for each component an AC scan and
// `refinements` AC refinement scans, each of end-of-band runs over all its blocks (runs of 2^14
// blocks: about 15 bits for 16,384 blocks). A refinement reads a bit for each non-zero coefficient
// of a block in an end-of-band run and looks at every coefficient of its band: the costliest scan
// a few bytes can buy.
inline std::string progressive_refinements_jpeg(std::uint16_t side, int refinements,
                                                std::uint8_t variant = 1) {
  std::string out = jpeg_head(0xC2, side, side, 0x11, 0xE0, variant);
  out += jpeg_segment(0xDA, kJpegScanOfAll + std::string(3, '\0'));
  const std::size_t blocks = std::size_t{(side + 7u) / 8u} * ((side + 7u) / 8u);
  // 15 bits a run, one byte more: the zero bytes decode as runs of 2^14 blocks.
  const std::string data((blocks / 16384 + 1) * 15 / 8 + 1, '\0');
  for (char component = 1; component <= 3; ++component) {
    for (int n = 0; n <= refinements; ++n) {
      std::string scan("\x01", 1);
      scan += component;
      scan += std::string("\x00\x01\x3F", 3);
      scan += n == 0 ? '\x01' : '\x10';  // first at bit 1, then refined at bit 0
      out += jpeg_segment(0xDA, scan) + data;
    }
  }
  return out + "\xFF\xD9";
}

// ---- PNG through libpng -------------------------------------------------------------------------

struct PngSpec {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  int colour_type = PNG_COLOR_TYPE_RGB;
  int bit_depth = 8;
  bool interlaced = false;
  std::string rows;     // packed rows as libpng takes them (16-bit samples big-endian)
  std::string palette;  // RGB triples for palette pictures
};

inline void png_write_to_string(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}
inline void png_flush_nothing(png_structp) {}

inline std::string encode_png(const PngSpec& spec) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng write failed");
  }
  png_set_write_fn(png, &out, png_write_to_string, png_flush_nothing);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.colour_type,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colours;
  for (std::size_t i = 0; i + 2 < spec.palette.size(); i += 3) {
    colours.push_back({static_cast<png_byte>(spec.palette[i]),
                       static_cast<png_byte>(spec.palette[i + 1]),
                       static_cast<png_byte>(spec.palette[i + 2])});
  }
  if (!colours.empty()) png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  png_write_info(png, info);
  const std::size_t row_bytes = spec.rows.size() / spec.height;
  std::vector<png_bytep> rows(spec.height);
  for (std::uint32_t y = 0; y < spec.height; ++y) {
    rows[y] = reinterpret_cast<png_bytep>(const_cast<char*>(spec.rows.data())) + y * row_bytes;
  }
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// An RGB PNG of the given pixels (width × height × 3 bytes).
inline std::string encode_rgb_png(std::uint32_t width, std::uint32_t height, std::string rgb) {
  PngSpec spec;
  spec.width = width;
  spec.height = height;
  spec.rows = std::move(rgb);
  return encode_png(spec);
}

// ---- GIF through giflib -------------------------------------------------------------------------

struct GifSpec {
  int screen_width = 4;
  int screen_height = 4;
  std::string global_palette;  // RGB triples, a power of two entries; empty: none
  std::string local_palette;   // RGB triples, a power of two entries; empty: none
  int left = 0, top = 0, width = 4, height = 4;
  bool interlaced = false;
  int transparent = -1;
  std::string indices;  // width × height indices, rows top-down (written interlaced if asked)
};

inline int gif_write_to_string(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
  return length;
}

inline ColorMapObject* gif_colour_map(const std::string& palette) {
  if (palette.empty()) return nullptr;
  const int count = static_cast<int>(palette.size() / 3);
  std::vector<GifColorType> colours(count);
  for (int i = 0; i < count; ++i) {
    colours[i] = {static_cast<GifByteType>(palette[3 * i]),
                  static_cast<GifByteType>(palette[3 * i + 1]),
                  static_cast<GifByteType>(palette[3 * i + 2])};
  }
  return GifMakeMapObject(count, colours.data());
}

inline std::string encode_gif(const GifSpec& spec) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, gif_write_to_string, &error);
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = gif_colour_map(spec.global_palette);
  ColorMapObject* local = gif_colour_map(spec.local_palette);
  const int depth = global ? global->BitsPerPixel : (local ? local->BitsPerPixel : 8);
  EGifPutScreenDesc(gif, spec.screen_width, spec.screen_height, depth, 0, global);
  if (spec.transparent >= 0) {
    GraphicsControlBlock control{};
    control.TransparentColor = spec.transparent;
    GifByteType block[4];
    EGifGCBToExtension(&control, block);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block);
  }
  EGifPutImageDesc(gif, spec.left, spec.top, spec.width, spec.height, spec.interlaced, local);
  std::vector<int> order;
  if (spec.interlaced) {
    const int start[4] = {0, 4, 2, 1};
    const int step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = start[pass]; y < spec.height; y += step[pass]) order.push_back(y);
    }
  } else {
    for (int y = 0; y < spec.height; ++y) order.push_back(y);
  }
  std::string row;
  for (int y : order) {
    row = spec.indices.substr(static_cast<std::size_t>(y) * spec.width, spec.width);
    EGifPutLine(gif, reinterpret_cast<GifPixelType*>(row.data()), spec.width);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(global);
  GifFreeMapObject(local);
  return out;
}

// A palette whose entry i is (i, i, i), `count` entries.
inline std::string grey_ramp(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += std::string(3, static_cast<char>(i));
  return out;
}

// ---- TIFF, byte by byte (little-endian, one uncompressed strip) ---------------------------------

inline TiffField tiff_short(std::uint16_t tag, std::vector<std::uint16_t> values) {
  TiffField field{tag, 3, static_cast<std::uint32_t>(values.size()), {}};
  for (std::uint16_t v : values) put_le16(field.value, v);
  return field;
}

inline TiffField tiff_long(std::uint16_t tag, std::uint32_t value) {
  TiffField field{tag, 4, 1, {}};
  put_le32(field.value, value);
  return field;
}

// A classic little-endian TIFF: the header, the strip data, then IFD0 with `fields` (sorted by
// the caller) plus StripOffsets pointing at the strip; out-of-line values after the IFD.
inline std::string tiff_file(std::vector<TiffField> fields, std::string_view strip) {
  std::string out("II*\0", 4);
  put_le32(out, static_cast<std::uint32_t>(8 + strip.size()));
  out += strip;
  fields.push_back(tiff_long(273, 8));  // StripOffsets
  std::sort(fields.begin(), fields.end(),
            [](const TiffField& a, const TiffField& b) { return a.tag < b.tag; });
  const std::uint32_t ifd_at = static_cast<std::uint32_t>(out.size());
  return out + ifd_bytes(fields, ifd_at, false, 0, true);
}

// An uncompressed chunky TIFF of 8-bit samples with the given photometric interpretation.
inline std::string simple_tiff(std::uint32_t width, std::uint32_t height, std::uint16_t samples,
                               std::optional<std::uint16_t> photometric, std::string_view strip,
                               std::vector<TiffField> more = {}) {
  std::vector<TiffField> fields = {
      tiff_long(256, width),
      tiff_long(257, height),
      tiff_short(258, std::vector<std::uint16_t>(samples, 8)),
      tiff_short(259, {1}),
      tiff_short(277, {samples}),
      tiff_long(278, height),
      tiff_long(279, static_cast<std::uint32_t>(strip.size())),
  };
  if (photometric) fields.push_back(tiff_short(262, {*photometric}));
  for (TiffField& field : more) fields.push_back(std::move(field));
  return tiff_file(std::move(fields), strip);
}

// ---- TIFF through libtiff (for tiles, compression and several strips) ---------------------------

struct TiffSpec {
  std::uint32_t width = 4;
  std::uint32_t height = 4;
  std::uint16_t samples = 3;
  std::uint16_t compression = COMPRESSION_ADOBE_DEFLATE;
  std::uint32_t rows_per_strip = 1;  // ignored when tiled
  std::uint32_t tile = 0;            // tile side (a multiple of 16), 0 for strips
  bool separate = false;             // one plane per sample (strips only)
  std::string pixels;                // width × height × samples
};

inline std::string encode_tiff(const TiffSpec& spec, const std::string& scratch_path) {
  TIFF* tiff = TIFFOpen(scratch_path.c_str(), "w");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, spec.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, spec.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, spec.samples);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
               spec.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, spec.compression);
  if (spec.samples == 4) {
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  const std::size_t stride = std::size_t{spec.width} * spec.samples;
  if (spec.tile != 0) {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, spec.tile);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, spec.tile);
    std::string tile(std::size_t{spec.tile} * spec.tile * spec.samples, '\0');
    for (std::uint32_t ty = 0; ty < spec.height; ty += spec.tile) {
      for (std::uint32_t tx = 0; tx < spec.width; tx += spec.tile) {
        std::fill(tile.begin(), tile.end(), '\0');
        for (std::uint32_t r = 0; r < spec.tile && ty + r < spec.height; ++r) {
          for (std::uint32_t c = 0; c < spec.tile && tx + c < spec.width; ++c) {
            std::memcpy(&tile[(std::size_t{r} * spec.tile + c) * spec.samples],
                        &spec.pixels[(ty + r) * stride + std::size_t{tx + c} * spec.samples],
                        spec.samples);
          }
        }
        TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0);
      }
    }
  } else if (spec.separate) {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, spec.rows_per_strip);
    std::string plane_row(spec.width, '\0');
    for (std::uint16_t sample = 0; sample < spec.samples; ++sample) {
      for (std::uint32_t y = 0; y < spec.height; ++y) {
        for (std::uint32_t x = 0; x < spec.width; ++x) {
          plane_row[x] = spec.pixels[y * stride + std::size_t{x} * spec.samples + sample];
        }
        TIFFWriteScanline(tiff, plane_row.data(), y, sample);
      }
    }
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, spec.rows_per_strip);
    for (std::uint32_t y = 0; y < spec.height; ++y) {
      TIFFWriteScanline(tiff, const_cast<char*>(spec.pixels.data()) + y * stride, y, 0);
    }
  }
  TIFFClose(tiff);
  std::FILE* file = std::fopen(scratch_path.c_str(), "rb");
  std::string out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, n);
  std::fclose(file);
  std::remove(scratch_path.c_str());
  return out;
}

}  // namespace velqor::test_pictures
