#include "checks/images/codec/png.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "checks/images/codec/limits.h"
#include "checks/images/codec/zlib_stream.h"
#include "text/numbers.h"
#include "text/pystr.h"

namespace velqor::codec {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

std::uint32_t read_be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool is_chunk_type(std::span<const std::uint8_t> type) {
  for (std::uint8_t c : type) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool is_image_data(std::string_view type) { return type == "IDAT" || type == "fdAT"; }

// The mode of an IHDR's colour type and bit depth, or none for a combination not read here.
std::uint8_t png_mode_of(std::uint8_t bit_depth, std::uint8_t colour_type) {
  switch (colour_type) {
    case 0:
      if (bit_depth == 1) return kPngModeBilevel;
      if (bit_depth == 2 || bit_depth == 4 || bit_depth == 8) return kPngModeGrey;
      if (bit_depth == 16) return kPngModeGrey16;
      break;
    case 2:
      if (bit_depth == 8 || bit_depth == 16) return kPngModeRgb;
      break;
    case 3:
      if (bit_depth == 1 || bit_depth == 2 || bit_depth == 4 || bit_depth == 8) {
        return kPngModePalette;
      }
      break;
    case 4:
      if (bit_depth == 8) return kPngModeGreyAlpha;
      if (bit_depth == 16) return kPngModeRgba;
      break;
    case 6:
      if (bit_depth == 8 || bit_depth == 16) return kPngModeRgba;
      break;
    default:
      break;
  }
  return kPngModeNone;
}

// Splits at the first zero byte; none when there is no zero byte.
std::optional<std::pair<std::string_view, std::string_view>> split_at_zero(std::string_view data) {
  const std::size_t zero = data.find('\0');
  if (zero == std::string_view::npos) return std::nullopt;
  return std::pair{data.substr(0, zero), data.substr(zero + 1)};
}

constexpr std::string_view kExifKeyword = "exif";
constexpr std::string_view kRawProfileKeyword = "Raw profile type exif";

// Whether a check reads the text of a chunk with this keyword; the others are not inflated.
bool is_read_keyword(std::string_view keyword) {
  return keyword == kExifKeyword || keyword == kRawProfileKeyword;
}

// What became of a read text chunk's stream.
enum class TextRead : std::uint8_t {
  read,      // inflated (a corrupt stream gave nothing)
  unread,    // left unread, and the picture's text with it (header.text_unread)
  too_long,  // it inflates beyond kPngTextInflateLimit: the file fails
};

// Inflates the stream of a text chunk that is read into `inflated`, within kPngTextInflateLimit,
// what is left of the picture's kPngTextInflateBudget and what the meter can pay for, and charges
// the meter for the bytes it gave. Once one chunk is left unread, no later one is inflated: the
// picture's text says nothing any more.
TextRead inflate_text(PngHeader& header, std::string_view stream, MetadataMeter* meter,
                      InflateResult& inflated) {
  if (header.text_unread) return TextRead::unread;
  const std::size_t left =
      kPngTextInflateBudget - std::min(header.text_inflated, kPngTextInflateBudget);
  const std::uint64_t affordable = meter == nullptr ? kPngTextInflateLimit : meter->left();
  const std::size_t limit =
      static_cast<std::size_t>(std::min<std::uint64_t>({kPngTextInflateLimit, left, affordable}));
  inflated = inflate_capped(as_bytes(stream), limit);
  header.text_inflated += inflated.produced;
  const bool paid = charge(meter, inflated.produced);
  if (inflated.status == InflateStatus::over_limit && limit == kPngTextInflateLimit) {
    return TextRead::too_long;
  }
  // A stop also ends the reading here; whoever asked for it drops what was read.
  if (inflated.status == InflateStatus::over_limit || !paid) {
    header.text_unread = true;
    return TextRead::unread;
  }
  return TextRead::read;
}

// Hexadecimal digits with white space allowed between byte pairs, as Python's bytes.fromhex.
std::optional<std::string> decode_hex_pairs(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 2);
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') {
      ++i;
      continue;
    }
    const int high = hex_digit_value(c);
    if (high < 0 || i + 1 >= text.size()) return std::nullopt;
    const int low = hex_digit_value(text[i + 1]);
    if (low < 0) return std::nullopt;
    out += static_cast<char>(high << 4 | low);
    i += 2;
  }
  return out;
}

// ---- libpng -----------------------------------------------------------------------------------

// Everything the decoding frame works on, in plain data: the frame that holds libpng's setjmp
// owns no C++ object, so a longjmp out of libpng skips no destructor.
struct PngDecodeJob {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t position = 0;
  const std::uint8_t* palette = nullptr;
  std::size_t palette_size = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  RgbRowSink* sink = nullptr;
  DecodeGuard* guard = nullptr;
  std::uint64_t pixels_since_stop_check = 0;
  // Why the decode failed, when it was not the data: the guard asked to stop or refused the
  // work, or the picture is too large to hold.
  DecodeFailure failure = DecodeFailure::malformed;
  std::uint8_t* rows = nullptr;  // released by the frame on every path
  std::uint8_t* band = nullptr;  // likewise
};

// The text chunk types, as the decoder's chunk lists spell them (four letters and a zero byte).
constexpr png_byte kPngTextChunkNames[] = {'t', 'E',  'X', 't', '\0', 'z', 'T', 'X',
                                           't', '\0', 'i', 'T', 'X',  't', '\0'};
constexpr int kPngTextChunkCount = 3;

// Rows handed to the sink at once: about this many bytes of RGB, and at least one row.
constexpr std::size_t kPngBandBytes = 262144;

extern "C" void png_job_read(png_structp png, png_bytep out, std::size_t count) {
  auto* job = static_cast<PngDecodeJob*>(png_get_io_ptr(png));
  if (count > job->size - job->position) png_error(png, "unexpected end of data");
  std::memcpy(out, job->data + job->position, count);
  job->position += count;
}

extern "C" void png_job_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

extern "C" void png_job_warning(png_structp, png_const_charp) {}

// libpng's allocations, refused above the decoder's working-memory limit.
extern "C" png_voidp png_job_malloc(png_structp, png_alloc_size_t size) {
  if (size > kPngDecoderAllocLimit) return nullptr;
  return std::malloc(size);
}

extern "C" void png_job_free(png_structp, png_voidp pointer) { std::free(pointer); }

// One decoded row (after libpng's transforms) as RGB8.
void png_row_to_rgb(const PngDecodeJob& job, int colour_type, int bit_depth,
                    const std::uint8_t* row, std::uint8_t* out) {
  const std::uint32_t width = job.width;
  switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY:
      for (std::size_t x = 0; x < width; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = row[x];
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      for (std::size_t x = 0; x < width; ++x) {
        out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = row[2 * x];
      }
      break;
    case PNG_COLOR_TYPE_RGB:
      std::memcpy(out, row, std::size_t{width} * 3);
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      for (std::size_t x = 0; x < width; ++x) {
        out[3 * x] = row[4 * x];
        out[3 * x + 1] = row[4 * x + 1];
        out[3 * x + 2] = row[4 * x + 2];
      }
      break;
    case PNG_COLOR_TYPE_PALETTE: {
      const unsigned per_byte = 8u / static_cast<unsigned>(bit_depth);
      const unsigned mask = (1u << bit_depth) - 1;
      for (std::size_t x = 0; x < width; ++x) {
        const unsigned shift = 8u - static_cast<unsigned>(bit_depth) * (x % per_byte + 1);
        const std::size_t index = (row[x / per_byte] >> shift) & mask;
        if (3 * index + 3 <= job.palette_size) {
          std::memcpy(out + 3 * x, job.palette + 3 * index, 3);
        } else {
          out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = 0;
        }
      }
      break;
    }
    default:
      break;
  }
}

// True when the guard asks to stop; asked about every million decoded pixels.
bool png_should_stop(PngDecodeJob& job) {
  job.pixels_since_stop_check += job.width;
  if (job.pixels_since_stop_check < (1u << 20)) return false;
  job.pixels_since_stop_check = 0;
  if (!job.guard->stop()) return false;
  job.failure = DecodeFailure::cancelled;
  return true;
}

// What libpng's rows look like once transformed to 8-bit samples.
struct PngRowFormat {
  int colour_type = 0;
  int bit_depth = 0;
  std::size_t row_bytes = 0;
  int passes = 1;
};

// Asks the guard for the decode's work before any row is read: the picture's pixels, several
// times over for an interlaced picture, whose rows must be held (which may refuse it first).
// Inside the setjmp frame of run_png_decode.
void charge_png_decode(png_structp png, PngDecodeJob& job, const PngRowFormat& format) {
  std::uint64_t charge = decode_work(job.width, job.height);
  if (format.passes > 1) {
    // Held only when someone wants the pixels (see read_png_rows).
    const std::optional<std::size_t> held = checked_mul(format.row_bytes, job.height);
    if (!job.sink->satisfied() && (!held || *held > kMaxHeldPictureBytes)) {
      job.failure = DecodeFailure::over_held_limit;
      png_error(png, "too large to hold");
    }
    charge *= kInterlacedPngWorkFactor;
  }
  if (!job.guard->admit(charge)) {
    job.failure = DecodeFailure::declined;
    png_error(png, "declined");
  }
}

// Reads the header through libpng, checks it against ours and sets the transforms. Inside the
// setjmp frame of run_png_decode: a problem is png_error.
PngRowFormat set_up_png_rows(png_structp png, png_infop info, PngDecodeJob& job) {
  png_read_info(png, info);
  if (png_get_image_width(png, info) != job.width ||
      png_get_image_height(png, info) != job.height) {
    png_error(png, "size differs from the header");
  }
  const int source_type = png_get_color_type(png, info);
  const int source_depth = png_get_bit_depth(png, info);
  if (source_depth == 16) png_set_strip_16(png);
  if (source_type == PNG_COLOR_TYPE_GRAY && source_depth < 8) {
    png_set_expand_gray_1_2_4_to_8(png);
  }
  PngRowFormat format;
  format.passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  format.colour_type = png_get_color_type(png, info);
  format.bit_depth = png_get_bit_depth(png, info);
  format.row_bytes = png_get_rowbytes(png, info);
  if (format.colour_type != PNG_COLOR_TYPE_PALETTE && format.bit_depth != 8) {
    png_error(png, "unexpected depth");
  }
  charge_png_decode(png, job, format);
  return format;
}

// Gathers RGB rows into the job's band and hands full bands to the sink.
struct PngBandWriter {
  PngDecodeJob& job;
  const PngRowFormat& format;
  std::size_t stride;
  std::size_t band_rows;
  std::size_t in_band = 0;

  void add(const std::uint8_t* row) {
    if (job.sink->satisfied()) return;
    png_row_to_rgb(job, format.colour_type, format.bit_depth, row, job.band + in_band * stride);
    if (++in_band == band_rows) flush();
  }
  void flush() {
    if (in_band > 0 && !job.sink->satisfied()) {
      job.sink->rows({job.band, in_band * stride}, static_cast<std::uint32_t>(in_band));
    }
    in_band = 0;
  }
};

// Reads every row into the sink. Inside the setjmp frame of run_png_decode: plain data only.
void read_png_rows(png_structp png, PngDecodeJob& job, const PngRowFormat& format) {
  const std::size_t stride = std::size_t{job.width} * 3;
  const std::size_t band_rows =
      std::min<std::size_t>(job.height, std::max<std::size_t>(1, kPngBandBytes / stride));
  job.band = static_cast<std::uint8_t*>(std::malloc(band_rows * stride));
  if (job.band == nullptr) png_error(png, "out of memory");
  job.sink->start(job.width, job.height);
  PngBandWriter out{job, format, stride, band_rows};
  const std::size_t row_bytes = format.row_bytes;
  if (format.passes == 1) {
    job.rows = static_cast<std::uint8_t*>(std::malloc(row_bytes == 0 ? 1 : row_bytes));
    if (job.rows == nullptr) png_error(png, "out of memory");
    for (std::uint32_t y = 0; y < job.height; ++y) {
      if (png_should_stop(job)) png_error(png, "stopped");
      png_read_row(png, job.rows, nullptr);
      out.add(job.rows);
    }
  } else if (job.sink->satisfied()) {
    // Interlaced, and no pixel wanted: every pass is read through one row.
    job.rows = static_cast<std::uint8_t*>(std::malloc(row_bytes == 0 ? 1 : row_bytes));
    if (job.rows == nullptr) png_error(png, "out of memory");
    for (int pass = 0; pass < format.passes; ++pass) {
      for (std::uint32_t y = 0; y < job.height; ++y) {
        if (png_should_stop(job)) png_error(png, "stopped");
        png_read_row(png, job.rows, nullptr);
      }
    }
  } else {
    // Interlaced: each pass adds its pixels to rows that only the last pass completes, so the
    // whole picture's rows are held (in the file's own bytes per pixel, not as RGB), within
    // kMaxHeldPictureBytes (charge_png_decode). calloc leaves the pages untouched until a pass
    // writes them, so that no cancel waits on the memory being set up.
    const std::optional<std::size_t> total = checked_mul(row_bytes, job.height);
    if (!total) png_error(png, "image too large");
    job.rows = static_cast<std::uint8_t*>(std::calloc(*total == 0 ? 1 : *total, 1));
    if (job.rows == nullptr) png_error(png, "out of memory");
    for (int pass = 0; pass < format.passes; ++pass) {
      for (std::uint32_t y = 0; y < job.height; ++y) {
        if (png_should_stop(job)) png_error(png, "stopped");
        png_read_row(png, job.rows + y * row_bytes, nullptr);
      }
    }
    for (std::uint32_t y = 0; y < job.height; ++y) out.add(job.rows + y * row_bytes);
  }
  out.flush();
}

// Decodes the main image into the job's sink, a band of rows at a time. The setjmp frame: plain
// data only (see PngDecodeJob).
bool run_png_decode(PngDecodeJob* job) {
  png_structp png =
      png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, png_job_error, png_job_warning,
                               nullptr, png_job_malloc, png_job_free);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    std::free(job->rows);
    job->rows = nullptr;
    std::free(job->band);
    job->band = nullptr;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, job, png_job_read);
  // The text chunks are read by the chunk walk, within the picture's inflation budget (see
  // read_png_metadata_chunk); the decoder would inflate each of them again, and keep it.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kPngTextChunkNames, kPngTextChunkCount);
  // Our own pixel limit decides what is too large; the decoder's defaults (a million rows or
  // columns) would refuse pictures that limit admits.
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_set_chunk_malloc_max(png, kPngDecoderAllocLimit);
  const PngRowFormat format = set_up_png_rows(png, info, *job);
  read_png_rows(png, *job, format);
  std::free(job->rows);
  job->rows = nullptr;
  std::free(job->band);
  job->band = nullptr;
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Walks the chunks after the first image data for metadata, from the signature on; their text
// chunks inflate within what the walk up to the image data left of the picture's budget.
std::optional<PngHeader> scan_chunks_after_image_data(std::span<const std::uint8_t> bytes,
                                                      const PngHeader& header,
                                                      MetadataMeter* meter) {
  PngHeader found;
  found.text_inflated = header.text_inflated;
  found.text_unread = header.text_unread;
  bool after_data = false;
  std::uint64_t p = 8;
  while (p + 8 <= bytes.size()) {
    const std::uint32_t length = read_be32(bytes.data() + p);
    const std::span<const std::uint8_t> type_bytes = bytes.subspan(p + 4, 4);
    if (!is_chunk_type(type_bytes)) break;
    const std::string_view type = as_text(type_bytes);
    if (type == "IEND") break;
    if (p + 8 + length > bytes.size()) return std::nullopt;
    if (is_image_data(type)) {
      after_data = true;
    } else if (after_data) {
      if (!png_chunk_length_ok(type, length, kPngModeNone)) return std::nullopt;
      if (!read_png_metadata_chunk(found, type, bytes.subspan(p + 8, length), meter)) {
        return std::nullopt;
      }
    }
    p += 12 + std::uint64_t{length};
  }
  return found;
}

}  // namespace

std::string latin1_to_string(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (unsigned char byte : bytes) utf8_append(text, byte);
  return text;
}

std::string chars_to_latin1_bytes(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) bytes += static_cast<char>(utf8_next_maximal(text, pos) & 0xFF);
  return bytes;
}

bool png_chunk_length_ok(std::string_view type, std::uint32_t length, std::uint8_t mode) {
  if (type == "acTL") return length >= 8;
  if (type == "fcTL") return length >= 26;
  if (type == "gAMA") return length >= 4;
  if (type == "pHYs") return length >= 9;
  if (type == "sRGB") return length >= 1;
  if (type == "tRNS") {
    if (mode == kPngModeBilevel || mode == kPngModeGrey || mode == kPngModeGrey16) {
      return length >= 2;
    }
    if (mode == kPngModeRgb) return length >= 6;
  }
  return true;
}

bool read_png_metadata_chunk(PngHeader& header, std::string_view type,
                             std::span<const std::uint8_t> data, MetadataMeter* meter) {
  const std::string_view text = as_text(data);
  if (type == "eXIf") {
    header.exif = std::string("Exif\0\0", 6) + std::string(text);
    return true;
  }
  if (type == "tEXt") {
    if (text.empty()) return true;
    const auto split = split_at_zero(text);
    const std::string_view keyword = split ? split->first : text;
    const std::string_view value = split ? split->second : std::string_view();
    if (keyword == kExifKeyword) header.exif = std::string(value);
    if (keyword == kRawProfileKeyword) header.raw_profile = latin1_to_string(value);
    return true;
  }
  if (type == "zTXt") {
    const auto split = split_at_zero(text);
    const std::string_view keyword = split ? split->first : text;
    const bool compressed = split && !split->second.empty();
    if (compressed && split->second.front() != 0) return false;  // only deflate is defined
    if (!is_read_keyword(keyword)) return true;
    std::string value;
    if (compressed) {
      InflateResult inflated;
      const TextRead read = inflate_text(header, split->second.substr(1), meter, inflated);
      if (read == TextRead::too_long) return false;
      if (read == TextRead::unread) return true;
      value = std::move(inflated.bytes);  // a corrupt stream leaves it empty
    }
    // The bytes as Latin-1 text and back are the same bytes: the EXIF data is the inflated bytes.
    if (keyword == kExifKeyword) {
      header.exif = std::move(value);
    } else {
      header.raw_profile = latin1_to_string(value);
    }
    return true;
  }
  if (type == "iTXt") {
    const auto split = split_at_zero(text);
    if (!split) return true;
    const std::string_view keyword = split->first;
    if (!is_read_keyword(keyword)) return true;
    std::string_view rest = split->second;
    if (rest.size() < 2) return true;
    const auto compressed = static_cast<unsigned char>(rest[0]);
    const auto method = static_cast<unsigned char>(rest[1]);
    rest.remove_prefix(2);
    const auto language = split_at_zero(rest);
    if (!language) return true;
    const auto translated = split_at_zero(language->second);
    if (!translated) return true;
    std::string value(translated->second);
    if (compressed != 0) {
      if (method != 0) return true;
      InflateResult inflated;
      const TextRead read = inflate_text(header, value, meter, inflated);
      if (read == TextRead::too_long) return false;
      if (read == TextRead::unread || inflated.status == InflateStatus::corrupt) return true;
      value = std::move(inflated.bytes);
    }
    if (!is_valid_utf8(language->first) || !is_valid_utf8(translated->first) ||
        !is_valid_utf8(value)) {
      return true;
    }
    if (keyword == kExifKeyword) header.exif = chars_to_latin1_bytes(value);
    if (keyword == kRawProfileKeyword) header.raw_profile = std::move(value);
    return true;
  }
  return true;
}

std::optional<PngHeader> scan_png_chunks(std::span<const std::uint8_t> bytes,
                                         MetadataMeter* meter) {
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kPngSignature, 8) != 0) return std::nullopt;
  PngHeader header;
  std::uint64_t p = 8;
  while (p + 8 <= bytes.size()) {
    const std::uint32_t length = read_be32(bytes.data() + p);
    const std::span<const std::uint8_t> type_bytes = bytes.subspan(p + 4, 4);
    if (!is_chunk_type(type_bytes)) return std::nullopt;
    const std::string_view type = as_text(type_bytes);
    if (is_image_data(type) || type == "IEND") {
      header.data_seen = type != "IEND";
      if (header.mode == kPngModeNone || header.width == 0 || header.height == 0) {
        return std::nullopt;
      }
      if (header.mode != kPngModePalette) header.palette.clear();
      return header;
    }
    if (p + 8 + length > bytes.size()) return std::nullopt;
    const std::span<const std::uint8_t> data = bytes.subspan(p + 8, length);
    if (type == "IHDR") {
      if (length < 13) return std::nullopt;
      const std::uint8_t mode = png_mode_of(data[8], data[9]);
      if (mode != kPngModeNone) {
        header.mode = mode;
        header.bit_depth = data[8];
      }
      if (data[11] != 0) return std::nullopt;
      header.width = read_be32(data.data());
      header.height = read_be32(data.data() + 4);
    } else if (type == "PLTE" && header.mode == kPngModePalette) {
      header.palette.assign(as_text(data));
    }
    if (!png_chunk_length_ok(type, length, header.mode)) return std::nullopt;
    if (!read_png_metadata_chunk(header, type, data, meter)) return std::nullopt;
    if (p + 12 + length > bytes.size()) return std::nullopt;
    const std::uint32_t stored_crc = read_be32(bytes.data() + p + 8 + length);
    const std::uint32_t crc = crc32_update(crc32_update(0, type_bytes), data);
    if (crc != stored_crc) return std::nullopt;
    p += 12 + std::uint64_t{length};
  }
  return std::nullopt;
}

Result<void, DecodeFailure> decode_png(std::span<const std::uint8_t> bytes, const PngHeader& header,
                                       RgbRowSink& sink, DecodeGuard& guard) {
  // Sizes are checked before anything is allocated; the guard is asked once the header shows
  // how the picture is stored (charge_png_decode).
  if (!within_pixel_limit(header.width, header.height)) {
    sink.too_large(header.width, header.height);
    return unexpected(DecodeFailure::over_pixel_limit);
  }
  PngDecodeJob job;
  job.data = bytes.data();
  job.size = bytes.size();
  job.palette = reinterpret_cast<const std::uint8_t*>(header.palette.data());
  job.palette_size = header.palette.size();
  job.width = header.width;
  job.height = header.height;
  job.sink = &sink;
  job.guard = &guard;
  if (run_png_decode(&job)) return {};
  return unexpected(job.failure);
}

Result<DecodedRgbImage, DecodeFailure> decode_png_rgb(std::span<const std::uint8_t> bytes,
                                                      const PngHeader& header) {
  RgbImageCollector collector;
  UnguardedDecode guard;
  if (Result<void, DecodeFailure> decoded = decode_png(bytes, header, collector, guard); !decoded) {
    return unexpected(decoded.error());
  }
  return collector.take();
}

std::optional<ExifTagMap> png_exif_tags(std::span<const std::uint8_t> bytes,
                                        const PngHeader& header,
                                        const std::function<bool()>& picture_decodes,
                                        MetadataMeter* meter, bool* unread) {
  const auto left_unread = [&] {
    if (unread != nullptr) *unread = true;
    return std::nullopt;
  };
  if (header.text_unread) return left_unread();
  std::optional<std::string> exif = header.exif;
  std::optional<std::string> raw_profile = header.raw_profile;
  if (!exif) {
    std::optional<PngHeader> later = scan_chunks_after_image_data(bytes, header, meter);
    if (!later) return std::nullopt;
    if (later->text_unread) return left_unread();
    // With nothing to read after the image data and no profile before it there are no tags,
    // whether the picture decodes or not: the decode is skipped.
    if (!later->exif && !later->raw_profile && !raw_profile) return std::nullopt;
    // Metadata after the image data is only trusted once the picture itself decodes.
    if (!picture_decodes()) return std::nullopt;
    exif = std::move(later->exif);
    if (later->raw_profile) raw_profile = std::move(later->raw_profile);
  }
  if (exif) return exif_tags_from_app1(as_bytes(*exif), meter);
  if (!raw_profile) return std::nullopt;
  // "Raw profile type exif": a name line, a blank line and a length line, then hexadecimal.
  std::string hex;
  std::size_t line = 0;
  std::size_t start = 0;
  while (start <= raw_profile->size()) {
    std::size_t end = raw_profile->find('\n', start);
    if (end == std::string::npos) end = raw_profile->size();
    if (line >= 3) hex.append(*raw_profile, start, end - start);
    ++line;
    start = end + 1;
  }
  std::optional<std::string> decoded = decode_hex_pairs(hex);
  if (!decoded) return std::nullopt;
  return exif_tags_from_app1(as_bytes(*decoded), meter);
}

}  // namespace velqor::codec
