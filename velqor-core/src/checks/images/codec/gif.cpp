/*
 * Decodes the first frame of a GIF held in memory through giflib, which pulls its bytes through
 * gif_read_memory over a GifMemory cursor. Each colour table is turned into RGB triples, and a
 * table that is a grey ramp is dropped. A frame left without a table has its rows read through
 * only, to check them, and is reported as grey. Otherwise GifRowsOut maps each row of palette
 * indices to RGB and hands rows to the sink in bands; an interlaced frame is gathered whole first.
 * decode_gif_rgb runs the same path into a collector, with no guard.
 */
#include "checks/images/codec/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "checks/images/codec/limits.h"

namespace velqor::codec {
namespace {

struct GifMemory {
  std::span<const std::uint8_t> bytes;
  std::size_t position = 0;
};

// Hands giflib up to `count` bytes from the cursor, fewer near the end. The clamp keeps `position`
// at most the span's size, so a read past the end returns 0.
int gif_read_memory(GifFileType* gif, GifByteType* out, int count) {
  auto* memory = static_cast<GifMemory*>(gif->UserData);
  if (count <= 0) return 0;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count),
                                              memory->bytes.size() - memory->position);
  std::memcpy(out, memory->bytes.data() + memory->position, n);
  memory->position += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    // The error code is not used: closing only frees the handle.
    DGifCloseFile(gif, &error);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// A colour table as RGB triples.
std::vector<std::uint8_t> palette_bytes(const ColorMapObject& map) {
  std::vector<std::uint8_t> bytes;
  // std::max keeps a negative ColorCount from becoming a huge reserve.
  bytes.reserve(static_cast<std::size_t>(std::max(map.ColorCount, 0)) * 3);
  for (int i = 0; i < map.ColorCount; ++i) {
    bytes.push_back(map.Colors[i].Red);
    bytes.push_back(map.Colors[i].Green);
    bytes.push_back(map.Colors[i].Blue);
  }
  return bytes;
}

// Reads the records up to the first image descriptor. False on a decoder error or a file
// without a frame.
bool read_to_first_frame(GifFileType* gif) {
  while (true) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return false;
    // Only a descriptor that reads cleanly ends the walk with true; gif->Image then describes that
    // frame.
    if (record == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif) != GIF_ERROR;
    if (record == TERMINATE_RECORD_TYPE) return false;
    // Any record that is neither a descriptor nor an extension counts as a failure.
    if (record != EXTENSION_RECORD_TYPE) return false;
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    // Each extension's sub-blocks are skipped until giflib reports the null block.
    while (block != nullptr) {
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
  }
}

// Rows handed to the sink at once: about this many bytes of RGB, and at least one row.
constexpr std::size_t kGifBandBytes = 262144;

// Maps rows of palette indices to RGB and hands them on a band at a time.
class GifRowsOut {
 public:
  GifRowsOut(RgbRowSink& sink, const std::vector<std::uint8_t>& palette, std::uint32_t width,
             std::uint32_t height)
      : sink_(sink),
        palette_(palette),
        width_(width),
        stride_(std::size_t{width} * 3),
        band_rows_(
            std::min<std::size_t>(height, std::max<std::size_t>(1, kGifBandBytes / stride_))) {
    band_.resize(band_rows_ * stride_);
  }

  void add(const GifPixelType* indices) {
    // Once the sink is satisfied, further rows are dropped without mapping.
    if (sink_.satisfied()) return;
    std::uint8_t* out = band_.data() + in_band_ * stride_;
    for (std::uint32_t x = 0; x < width_; ++x) {
      const std::size_t at = std::size_t{indices[x]} * 3;
      // An index past the table is shown black: with 4 colours (12 bytes), index 5 gives at = 15,
      // which fails the check.
      if (at + 3 <= palette_.size()) {
        std::memcpy(out + std::size_t{x} * 3, palette_.data() + at, 3);
      } else {
        std::memset(out + std::size_t{x} * 3, 0, 3);
      }
    }
    if (++in_band_ == band_rows_) flush();
  }

  void flush() {
    if (in_band_ > 0 && !sink_.satisfied()) {
      sink_.rows({band_.data(), in_band_ * stride_}, static_cast<std::uint32_t>(in_band_));
    }
    // The count is reset even when nothing was handed on, so the next add starts the band afresh.
    in_band_ = 0;
  }

 private:
  RgbRowSink& sink_;
  const std::vector<std::uint8_t>& palette_;
  std::uint32_t width_;
  std::size_t stride_;
  std::size_t band_rows_;
  std::size_t in_band_ = 0;
  std::vector<std::uint8_t> band_;
};

}  // namespace

bool is_grey_ramp(std::span<const std::uint8_t> palette) {
  // Entry n must be (n, n, n) for n up to 255. A 257th entry fails, trailing bytes short of a
  // triple are ignored, and an empty table passes.
  for (std::size_t i = 0; i + 2 < palette.size(); i += 3) {
    const auto value = static_cast<std::uint8_t>(i / 3);
    if (i / 3 > 255 || palette[i] != value || palette[i + 1] != value || palette[i + 2] != value) {
      return false;
    }
  }
  return true;
}

Result<GifOutcome, DecodeFailure> decode_gif(std::span<const std::uint8_t> bytes, RgbRowSink& sink,
                                             DecodeGuard& guard) {
  const auto malformed = unexpected(DecodeFailure::malformed);
  // A file of 12 bytes or fewer is refused before giflib is opened.
  if (bytes.size() <= 12) return malformed;
  GifMemory memory{bytes, 0};
  int error = 0;
  GifHandle gif(DGifOpen(&memory, gif_read_memory, &error));
  if (!gif) return malformed;

  const bool has_global = gif->SColorMap != nullptr;
  std::optional<std::vector<std::uint8_t>> global;
  if (has_global) {
    std::vector<std::uint8_t> table = palette_bytes(*gif->SColorMap);
    if (!is_grey_ramp(table)) global = std::move(table);
  }

  if (!read_to_first_frame(gif.get())) return malformed;
  const GifImageDesc& frame = gif->Image;
  // The frame needs a table of its own or the global one, even if that one is a grey ramp.
  if (frame.ColorMap == nullptr && !has_global) return malformed;
  if (frame.Width <= 0 || frame.Height <= 0) return malformed;

  std::optional<std::vector<std::uint8_t>> palette;
  if (frame.ColorMap != nullptr) {
    std::vector<std::uint8_t> table = palette_bytes(*frame.ColorMap);
    if (!is_grey_ramp(table)) palette = std::move(table);
  } else {
    // `global` is empty when the global table was a grey ramp, which sends the frame down the grey
    // path.
    palette = std::move(global);
  }

  const auto width = static_cast<std::uint32_t>(frame.Width);
  const auto height = static_cast<std::uint32_t>(frame.Height);
  // Only a frame with a palette to map through is measured against the limit: a grey frame is
  // read through, one reused row at a time, so that broken data fails as it should.
  const bool keep_pixels = palette.has_value();
  if (keep_pixels && !within_pixel_limit(width, height)) {
    sink.too_large(width, height);
    return unexpected(DecodeFailure::over_pixel_limit);
  }
  // The guard must admit the whole frame's work before any row is read.
  if (!guard.admit(decode_work(width, height))) return unexpected(DecodeFailure::declined);
  StopPoll poll(guard);
  std::vector<GifPixelType> row(width);
  if (!keep_pixels) {
    for (std::uint32_t y = 0; y < height; ++y) {
      if (poll.after(width)) return unexpected(DecodeFailure::cancelled);
      if (DGifGetLine(gif.get(), row.data(), frame.Width) == GIF_ERROR) return malformed;
    }
    return GifOutcome::gray;
  }

  sink.start(width, height);
  GifRowsOut out(sink, *palette, width, height);
  if (!frame.Interlace) {
    for (std::uint32_t y = 0; y < height; ++y) {
      if (poll.after(width)) return unexpected(DecodeFailure::cancelled);
      if (DGifGetLine(gif.get(), row.data(), frame.Width) == GIF_ERROR) return malformed;
      out.add(row.data());
    }
    out.flush();
    return GifOutcome::pixels;
  }
  // Interlaced rows come in four passes: the indices (a byte a pixel) are gathered whole and
  // handed on top-down.
  std::vector<GifPixelType> indices(std::size_t{width} * height);
  // For example, with height 10 the passes give rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5,
  // 7 and 9.
  static constexpr std::uint32_t kStart[4] = {0, 4, 2, 1};
  static constexpr std::uint32_t kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (std::uint32_t y = kStart[pass]; y < height; y += kStep[pass]) {
      if (poll.after(width)) return unexpected(DecodeFailure::cancelled);
      if (DGifGetLine(gif.get(), indices.data() + std::size_t{y} * width, frame.Width) ==
          GIF_ERROR) {
        return malformed;
      }
    }
  }
  // Rows go to the sink top-down only after all four passes are in, so the sink never sees them in
  // pass order.
  for (std::uint32_t y = 0; y < height; ++y) out.add(indices.data() + std::size_t{y} * width);
  out.flush();
  return GifOutcome::pixels;
}

Result<GifPicture, DecodeFailure> decode_gif_rgb(std::span<const std::uint8_t> bytes) {
  RgbImageCollector collector;
  UnguardedDecode guard;
  const Result<GifOutcome, DecodeFailure> decoded = decode_gif(bytes, collector, guard);
  if (!decoded) return unexpected(decoded.error());
  // A grey outcome returns an empty image, because the collector was never started.
  return GifPicture{*decoded,
                    *decoded == GifOutcome::pixels ? collector.take() : DecodedRgbImage{}};
}

}  // namespace velqor::codec
