#include "checks/images/codec/tiff.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <optional>

#include "checks/images/codec/exif.h"
#include "checks/images/codec/limits.h"

namespace velqor::codec {
namespace {

constexpr std::uint16_t kTagPhotometric = 262;
constexpr std::uint16_t kTagExtraSamples = 338;
constexpr std::uint64_t kPhotometricRgb = 2;
constexpr std::uint64_t kExtraSampleAssociatedAlpha = 1;
constexpr std::uint16_t kColourTags[] = {kTagPhotometric, kTagExtraSamples};

// ---- libtiff over memory ----------------------------------------------------------------------

struct TiffMemory {
  std::span<const std::uint8_t> bytes;
  std::uint64_t position = 0;
};

tmsize_t tiff_read(thandle_t handle, void* out, tmsize_t count) {
  auto* memory = static_cast<TiffMemory*>(handle);
  if (count <= 0 || memory->position >= memory->bytes.size()) return 0;
  const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(count),
                                                  memory->bytes.size() - memory->position);
  std::memcpy(out, memory->bytes.data() + memory->position, n);
  memory->position += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }

toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  auto* memory = static_cast<TiffMemory*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = memory->position;
  if (whence == SEEK_END) base = memory->bytes.size();
  std::uint64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target)) return static_cast<toff_t>(-1);
  memory->position = target;
  return target;
}

int tiff_close(thandle_t) { return 0; }

toff_t tiff_size(thandle_t handle) { return static_cast<TiffMemory*>(handle)->bytes.size(); }

int tiff_map(thandle_t, void**, toff_t*) { return 0; }

void tiff_unmap(thandle_t, void*, toff_t) {}

// Problems end as a failed call; nothing is printed.
int tiff_silent(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

TiffHandle open_tiff(TiffMemory& memory) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kTiffSingleAllocLimit));
  TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_silent, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_silent, nullptr);
  TIFF* tiff = TIFFClientOpenExt("picture", "rm", &memory, tiff_read, tiff_write, tiff_seek,
                                 tiff_close, tiff_size, tiff_map, tiff_unmap, options);
  TIFFOpenOptionsFree(options);
  return TiffHandle(tiff);
}

// The first value of an unsigned directory entry of IFD0; none when absent or of another type.
// Read by our own reader: libtiff fills in a default for a missing photometric interpretation.
std::optional<std::uint64_t> ifd0_unsigned(const ExifTagMap& map, std::uint16_t tag) {
  const auto found = map.entries.find(tag);
  if (found == map.entries.end()) return std::nullopt;
  const std::optional<ExifValue> value = exif_tag_value(map, tag);
  if (!value) return std::nullopt;
  if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&*value)) {
    if (found->second.type != 1 || bytes->empty()) return std::nullopt;
    return bytes->front();
  }
  const auto* integer = std::get_if<std::int64_t>(&*value);
  const std::uint16_t type = found->second.type;
  if (integer == nullptr || (type != 3 && type != 4 && type != 13 && type != 16)) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(*integer);
}

// A strip larger than this is read a row at a time, so that a picture stored as one large
// compressed strip is never held whole.
constexpr std::size_t kTiffScanlineStripBytes = 4194304;

// The decoded rows of one band (a strip, a row of tiles, or some scanlines) as RGB, handed to
// the sink once the band is complete.
class TiffBand {
 public:
  TiffBand(RgbRowSink& sink, std::uint32_t width, unsigned samples)
      : sink_(sink), width_(width), samples_(samples), stride_(std::size_t{width} * 3) {}

  // Room for `rows` rows; false when that passes the decoder's allocation limit.
  bool reserve(std::uint32_t rows) {
    const std::optional<std::size_t> bytes = checked_mul(stride_, rows);
    if (!bytes || *bytes > kTiffSingleAllocLimit) return false;
    if (rgb_.size() < *bytes) rgb_.resize(*bytes);
    return true;
  }

  // Whether the sink still wants pixels: when not, blocks are still decoded (their failure still
  // counts) but not placed.
  bool wanted() const { return !sink_.satisfied(); }

  // Copies a block of `block_width` × `rows` pixels (each `step` bytes apart, starting at sample
  // `first_sample`) to column x0 of the band from its row `at_row` on, clipped to the picture's
  // width.
  void place(const std::uint8_t* block, std::uint32_t block_width, std::uint32_t rows,
             std::uint32_t at_row, std::uint32_t x0, unsigned step, unsigned first_sample,
             unsigned sample_count) {
    const std::uint32_t columns = std::min(block_width, width_ - x0);
    for (std::uint32_t r = 0; r < rows; ++r) {
      const std::uint8_t* in = block + std::size_t{r} * block_width * step;
      std::uint8_t* out = rgb_.data() + std::size_t{at_row + r} * stride_ + std::size_t{x0} * 3;
      for (std::uint32_t c = 0; c < columns; ++c) {
        for (unsigned s = 0; s < sample_count; ++s) {
          out[c * 3 + first_sample + s] = in[c * step + s];
        }
      }
    }
  }

  // Hands the first `rows` rows of the band on.
  void emit(std::uint32_t rows) {
    if (wanted()) sink_.rows({rgb_.data(), stride_ * rows}, rows);
  }

  unsigned samples() const { return samples_; }

 private:
  RgbRowSink& sink_;
  std::uint32_t width_;
  unsigned samples_;
  std::size_t stride_;
  std::vector<std::uint8_t> rgb_;
};

// Stored bytes a decoder reads for the cost of decoding one pixel: a plain RGBA picture reads
// four bytes a pixel, a plain RGB one three, a compressed one fewer.
constexpr std::uint64_t kTiffBytesPerPixelOfWork = 4;

// The work of decoding one strip or tile of `pixels` pixels: those, or its stored bytes when it
// names more of them than a plain one holds.
std::uint64_t piece_work(TIFF* tiff, std::uint32_t piece, std::uint64_t pixels) {
  int error = 0;
  const std::uint64_t stored = TIFFGetStrileByteCountWithErr(tiff, piece, &error);
  return error != 0 ? pixels : std::max(pixels, stored / kTiffBytesPerPixelOfWork);
}

// How a band reading ended.
enum class BandsRead : std::uint8_t { ok, failed, over_limit, stopped };

// Row by row of tiles: every plane's tiles of one tile row, then that band.
BandsRead read_tiff_tiles(TIFF* tiff, std::uint32_t width, std::uint32_t height,
                          bool separate_planes, TiffBand& band, StopPoll& poll) {
  const unsigned planes = separate_planes ? band.samples() : 1;
  const unsigned step = separate_planes ? 1 : band.samples();
  std::uint32_t tile_width = 0;
  std::uint32_t tile_height = 0;
  if (!TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tile_width) ||
      !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tile_height) || tile_width == 0 ||
      tile_height == 0) {
    return BandsRead::failed;
  }
  const std::optional<std::size_t> pixels = checked_mul(tile_width, tile_height);
  const std::optional<std::size_t> size = pixels ? checked_mul(*pixels, step) : std::nullopt;
  if (!size || *size > kTiffSingleAllocLimit) return BandsRead::over_limit;
  if (!band.reserve(std::min(tile_height, height))) return BandsRead::over_limit;
  std::vector<std::uint8_t> buffer(*size);
  for (std::uint64_t y = 0; y < height; y += tile_height) {
    const auto band_rows =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(tile_height, height - y));
    for (unsigned plane = 0; plane < planes; ++plane) {
      for (std::uint64_t x = 0; x < width; x += tile_width) {
        const std::uint32_t tile =
            TIFFComputeTile(tiff, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 0,
                            static_cast<std::uint16_t>(plane));
        if (poll.after(piece_work(tiff, tile, *pixels))) return BandsRead::stopped;
        if (TIFFReadEncodedTile(tiff, tile, buffer.data(), static_cast<tmsize_t>(*size)) !=
            static_cast<tmsize_t>(*size)) {
          return BandsRead::failed;
        }
        if (plane < 3 && band.wanted()) {
          band.place(buffer.data(), tile_width, band_rows, 0, static_cast<std::uint32_t>(x), step,
                     separate_planes ? plane : 0, separate_planes ? 1 : 3);
        }
      }
    }
    band.emit(band_rows);
  }
  return BandsRead::ok;
}

// One large strip of interleaved samples, a row at a time through libtiff's sequential reader,
// in bands of up to kTiffScanlineStripBytes.
BandsRead read_tiff_scanlines(TIFF* tiff, std::uint32_t width, std::uint32_t height,
                              std::size_t row_bytes, TiffBand& band, StopPoll& poll) {
  const auto band_rows = static_cast<std::uint32_t>(std::clamp<std::size_t>(
      kTiffScanlineStripBytes / row_bytes, 1, std::max<std::uint32_t>(height, 1)));
  if (!band.reserve(band_rows)) return BandsRead::over_limit;
  std::vector<std::uint8_t> row(row_bytes);
  std::uint32_t in_band = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    if (poll.after(width)) return BandsRead::stopped;
    if (TIFFReadScanline(tiff, row.data(), y, 0) != 1) return BandsRead::failed;
    if (band.wanted()) band.place(row.data(), width, 1, in_band, 0, band.samples(), 0, 3);
    if (++in_band == band_rows || y + 1 == height) {
      band.emit(in_band);
      in_band = 0;
    }
  }
  return BandsRead::ok;
}

// Strip by strip: the strip of each plane for the same rows, then that band.
BandsRead read_tiff_strips(TIFF* tiff, std::uint32_t width, std::uint32_t height,
                           bool separate_planes, TiffBand& band, StopPoll& poll) {
  const unsigned planes = separate_planes ? band.samples() : 1;
  const unsigned step = separate_planes ? 1 : band.samples();
  std::uint32_t rows_per_strip = 0;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
  rows_per_strip = std::clamp<std::uint32_t>(rows_per_strip, 1, std::max<std::uint32_t>(height, 1));
  const std::optional<std::size_t> row_bytes = checked_mul(width, step);
  const std::optional<std::size_t> size =
      row_bytes ? checked_mul(*row_bytes, rows_per_strip) : std::nullopt;
  if (!size || *size > kTiffSingleAllocLimit) return BandsRead::over_limit;
  if (!separate_planes && *size > kTiffScanlineStripBytes) {
    return read_tiff_scanlines(tiff, width, height, *row_bytes, band, poll);
  }
  if (!band.reserve(std::min(rows_per_strip, height))) return BandsRead::over_limit;
  std::vector<std::uint8_t> buffer(*size);
  const std::uint32_t strips_per_plane =
      static_cast<std::uint32_t>((std::uint64_t{height} + rows_per_strip - 1) / rows_per_strip);
  for (std::uint32_t s = 0; s < strips_per_plane; ++s) {
    const std::uint32_t first_row = s * rows_per_strip;
    const std::uint32_t rows = std::min(rows_per_strip, height - first_row);
    const auto want = static_cast<tmsize_t>(*row_bytes * rows);
    for (unsigned plane = 0; plane < planes; ++plane) {
      const std::uint32_t strip = plane * strips_per_plane + s;
      if (poll.after(piece_work(tiff, strip, std::uint64_t{width} * rows))) {
        return BandsRead::stopped;
      }
      if (TIFFReadEncodedStrip(tiff, strip, buffer.data(), want) != want) return BandsRead::failed;
      if (plane < 3 && band.wanted()) {
        band.place(buffer.data(), width, rows, 0, 0, step, separate_planes ? plane : 0,
                   separate_planes ? 1 : 3);
      }
    }
    band.emit(rows);
  }
  return BandsRead::ok;
}

// a × b, or the largest number when the product does not fit.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

// The pixels a decode of the picture is charged for: its own (decode_work), or more when its
// tiles reach far past it (every tile is decoded whole, however little of it the picture shows)
// or its strips and tiles name more stored bytes than a plain picture of its size holds (each is
// read to its whole byte count, however many of them name one copy of the data).
std::uint64_t tiff_decode_work(TIFF* tiff, std::uint32_t width, std::uint32_t height,
                               unsigned planes, std::uint64_t file_size) {
  std::uint64_t work = decode_work(width, height);
  const bool tiled = TIFFIsTiled(tiff) != 0;
  const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  std::uint32_t tile_width = 0;
  std::uint32_t tile_height = 0;
  if (tiled && TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tile_width) &&
      TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tile_height)) {
    // The tiles of one plane: the planes of a tile share its pixels.
    const std::uint64_t tiles = pieces / planes;
    work = std::max(work, saturating_mul(tiles, saturating_mul(tile_width, tile_height)));
  }
  std::uint64_t stored = 0;
  for (std::uint32_t piece = 0; piece < pieces; ++piece) {
    int error = 0;
    const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, piece, &error);
    const std::uint64_t count = TIFFGetStrileByteCountWithErr(tiff, piece, &error);
    if (error != 0 || offset >= file_size) continue;
    if (__builtin_add_overflow(stored, std::min(count, file_size - offset), &stored)) {
      stored = UINT64_MAX;
      break;
    }
  }
  return std::max(work, stored / kTiffBytesPerPixelOfWork);
}

}  // namespace

Result<TiffOutcome, DecodeFailure> decode_tiff(std::span<const std::uint8_t> bytes,
                                               RgbRowSink& sink, DecodeGuard& guard,
                                               TiffPixelLimit limit) {
  const std::optional<ExifTagMap> directory = read_tiff_ifd0(bytes, kColourTags);
  if (!directory) return unexpected(DecodeFailure::malformed);
  // Opening the file, libtiff copies the value of every entry of IFD0, each copy capped but not
  // their sum: a directory whose entries name more bytes than the file holds (many entries
  // naming one stretch of it) is refused before libtiff sees it.
  if (tiff_ifd0_value_bytes(bytes) > bytes.size()) {
    return unexpected(DecodeFailure::over_decoder_limit);
  }
  TiffMemory memory{bytes, 0};
  TiffHandle tiff = open_tiff(memory);
  if (!tiff) return unexpected(DecodeFailure::malformed);

  const std::optional<std::uint64_t> photometric = ifd0_unsigned(*directory, kTagPhotometric);
  if (!photometric) return unexpected(DecodeFailure::malformed);
  if (*photometric <= 1) return TiffOutcome::gray;
  if (ifd0_unsigned(*directory, kTagExtraSamples) == kExtraSampleAssociatedAlpha) {
    return unexpected(DecodeFailure::unsupported);
  }

  std::uint16_t bits = 0;
  std::uint16_t samples = 0;
  std::uint16_t sample_format = 0;
  std::uint16_t planar = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &sample_format);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
  if (*photometric != kPhotometricRgb || bits != 8 || (samples != 3 && samples != 4) ||
      sample_format != SAMPLEFORMAT_UINT) {
    return unexpected(DecodeFailure::unsupported);
  }
  if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height)) {
    return unexpected(DecodeFailure::malformed);
  }
  // Refused on the header's word alone: a few bytes can announce gigabytes.
  if (limit == TiffPixelLimit::refuse && !within_pixel_limit(width, height)) {
    sink.too_large(width, height);
    return unexpected(DecodeFailure::over_pixel_limit);
  }
  const bool separate = planar == PLANARCONFIG_SEPARATE;
  if (!guard.admit(
          tiff_decode_work(tiff.get(), width, height, separate ? samples : 1, bytes.size()))) {
    return unexpected(DecodeFailure::declined);
  }

  sink.start(width, height);
  TiffBand band(sink, width, samples);
  StopPoll poll(guard);
  const BandsRead read = TIFFIsTiled(tiff.get())
                             ? read_tiff_tiles(tiff.get(), width, height, separate, band, poll)
                             : read_tiff_strips(tiff.get(), width, height, separate, band, poll);
  switch (read) {
    case BandsRead::ok:
      return TiffOutcome::pixels;
    case BandsRead::failed:
      return unexpected(DecodeFailure::malformed);
    case BandsRead::over_limit:
      return unexpected(DecodeFailure::over_decoder_limit);
    case BandsRead::stopped:
      return unexpected(DecodeFailure::cancelled);
  }
  return unexpected(DecodeFailure::malformed);
}

Result<TiffPicture, DecodeFailure> decode_tiff_rgb(std::span<const std::uint8_t> bytes) {
  RgbImageCollector collector;
  UnguardedDecode guard;
  const Result<TiffOutcome, DecodeFailure> decoded =
      decode_tiff(bytes, collector, guard, TiffPixelLimit::refuse);
  if (!decoded) return unexpected(decoded.error());
  return TiffPicture{*decoded,
                     *decoded == TiffOutcome::pixels ? collector.take() : DecodedRgbImage{}};
}

bool tiff_decodable(std::span<const std::uint8_t> bytes) {
  DiscardRows discard;
  UnguardedDecode guard;
  return decode_tiff(bytes, discard, guard, TiffPixelLimit::note).ok();
}

}  // namespace velqor::codec
