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

// Where decoded blocks go: into the RGB picture, or nowhere (only decodability is asked).
struct TiffTarget {
  std::uint8_t* rgb = nullptr;  // width × height × 3, or null
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned samples = 0;  // samples per pixel
};

// Copies a block of `block_width` × rows pixels (each `step` bytes apart, starting at sample
// `first_sample`) at (x0, y0) into the picture, clipped to it.
void place_block(const TiffTarget& target, const std::uint8_t* block, std::uint32_t block_width,
                 std::uint32_t rows, std::uint32_t x0, std::uint32_t y0, unsigned step,
                 unsigned first_sample, unsigned sample_count) {
  if (target.rgb == nullptr) return;
  const std::uint32_t columns = std::min(block_width, target.width - x0);
  rows = std::min(rows, target.height - y0);
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint8_t* in = block + std::size_t{r} * block_width * step;
    std::uint8_t* out = target.rgb + (std::size_t{y0 + r} * target.width + x0) * 3;
    for (std::uint32_t c = 0; c < columns; ++c) {
      for (unsigned s = 0; s < sample_count; ++s) out[c * 3 + first_sample + s] = in[c * step + s];
    }
  }
}

// Decodes every strip or tile of the image, one block at a time into one reused buffer.
bool read_tiff_blocks(TIFF* tiff, const TiffTarget& target, bool separate_planes) {
  const unsigned planes = separate_planes ? target.samples : 1;
  const unsigned step = separate_planes ? 1 : target.samples;
  std::vector<std::uint8_t> buffer;
  if (TIFFIsTiled(tiff)) {
    std::uint32_t tile_width = 0;
    std::uint32_t tile_height = 0;
    if (!TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tile_width) ||
        !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tile_height) || tile_width == 0 ||
        tile_height == 0) {
      return false;
    }
    const std::optional<std::size_t> pixels = checked_mul(tile_width, tile_height);
    const std::optional<std::size_t> size = pixels ? checked_mul(*pixels, step) : std::nullopt;
    if (!size || *size > kTiffSingleAllocLimit) return false;
    buffer.resize(*size);
    for (unsigned plane = 0; plane < planes; ++plane) {
      for (std::uint64_t y = 0; y < target.height; y += tile_height) {
        for (std::uint64_t x = 0; x < target.width; x += tile_width) {
          const std::uint32_t tile =
              TIFFComputeTile(tiff, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 0,
                              static_cast<std::uint16_t>(plane));
          if (TIFFReadEncodedTile(tiff, tile, buffer.data(), static_cast<tmsize_t>(*size)) !=
              static_cast<tmsize_t>(*size)) {
            return false;
          }
          if (plane < 3) {
            place_block(target, buffer.data(), tile_width, tile_height,
                        static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), step,
                        separate_planes ? plane : 0, separate_planes ? 1 : 3);
          }
        }
      }
    }
    return true;
  }

  std::uint32_t rows_per_strip = 0;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
  rows_per_strip =
      std::clamp<std::uint32_t>(rows_per_strip, 1, std::max<std::uint32_t>(target.height, 1));
  const std::optional<std::size_t> row_bytes = checked_mul(target.width, step);
  const std::optional<std::size_t> size =
      row_bytes ? checked_mul(*row_bytes, rows_per_strip) : std::nullopt;
  if (!size || *size > kTiffSingleAllocLimit) return false;
  buffer.resize(*size);
  const std::uint32_t strips_per_plane = static_cast<std::uint32_t>(
      (std::uint64_t{target.height} + rows_per_strip - 1) / rows_per_strip);
  for (unsigned plane = 0; plane < planes; ++plane) {
    for (std::uint32_t s = 0; s < strips_per_plane; ++s) {
      const std::uint32_t first_row = s * rows_per_strip;
      const std::uint32_t rows = std::min(rows_per_strip, target.height - first_row);
      const auto want = static_cast<tmsize_t>(*row_bytes * rows);
      const std::uint32_t strip = plane * strips_per_plane + s;
      if (TIFFReadEncodedStrip(tiff, strip, buffer.data(), want) != want) return false;
      if (plane < 3) {
        place_block(target, buffer.data(), target.width, rows, 0, first_row, step,
                    separate_planes ? plane : 0, separate_planes ? 1 : 3);
      }
    }
  }
  return true;
}

// The whole decode; with `keep_pixels` false nothing picture-sized is allocated and no pixel
// limit applies.
TiffOutcome run_tiff_decode(std::span<const std::uint8_t> bytes, bool keep_pixels) {
  TiffOutcome outcome;
  TiffMemory memory{bytes, 0};
  TiffHandle tiff = open_tiff(memory);
  if (!tiff) return outcome;

  const std::optional<ExifTagMap> directory = read_tiff_ifd0(bytes);
  if (!directory) return outcome;
  const std::optional<std::uint64_t> photometric = ifd0_unsigned(*directory, kTagPhotometric);
  if (!photometric) return outcome;
  if (*photometric <= 1) {
    outcome.kind = TiffOutcome::Kind::gray;
    return outcome;
  }
  if (ifd0_unsigned(*directory, kTagExtraSamples) == kExtraSampleAssociatedAlpha) return outcome;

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
    return outcome;
  }
  if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height)) {
    return outcome;
  }

  TiffTarget target{nullptr, width, height, samples};
  std::unique_ptr<std::uint8_t[]> rgb;
  const std::size_t rgb_bytes = std::size_t{width} * height * 3;
  if (keep_pixels) {
    // Sized only after the limit: a few header bytes can announce gigabytes. Left
    // uninitialised, so the pages of a picture whose data ends early are never touched.
    if (!within_pixel_limit(width, height)) {
      outcome.kind = TiffOutcome::Kind::over_limit;
      return outcome;
    }
    rgb.reset(new std::uint8_t[rgb_bytes == 0 ? 1 : rgb_bytes]);
    target.rgb = rgb.get();
  }
  if (!read_tiff_blocks(tiff.get(), target, planar == PLANARCONFIG_SEPARATE)) return outcome;
  if (keep_pixels) outcome.image.pixels.assign(rgb.get(), rgb.get() + rgb_bytes);
  outcome.kind = TiffOutcome::Kind::pixels;
  outcome.image.width = width;
  outcome.image.height = height;
  return outcome;
}

}  // namespace

TiffOutcome decode_tiff_rgb(std::span<const std::uint8_t> bytes) {
  return run_tiff_decode(bytes, true);
}

bool tiff_decodable(std::span<const std::uint8_t> bytes) {
  return run_tiff_decode(bytes, false).kind != TiffOutcome::Kind::failure;
}

}  // namespace velqor::codec
