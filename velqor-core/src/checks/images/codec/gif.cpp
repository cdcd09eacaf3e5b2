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
    DGifCloseFile(gif, &error);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// A colour table as RGB triples.
std::vector<std::uint8_t> palette_bytes(const ColorMapObject& map) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(std::max(map.ColorCount, 0)) * 3);
  for (int i = 0; i < map.ColorCount; ++i) {
    bytes.push_back(map.Colors[i].Red);
    bytes.push_back(map.Colors[i].Green);
    bytes.push_back(map.Colors[i].Blue);
  }
  return bytes;
}

// The rows of a frame in the order its data stores them (interlaced frames in four passes).
std::vector<std::uint32_t> frame_row_order(std::uint32_t height, bool interlaced) {
  std::vector<std::uint32_t> order;
  order.reserve(height);
  if (!interlaced) {
    for (std::uint32_t y = 0; y < height; ++y) order.push_back(y);
    return order;
  }
  static constexpr std::uint32_t kStart[4] = {0, 4, 2, 1};
  static constexpr std::uint32_t kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (std::uint32_t y = kStart[pass]; y < height; y += kStep[pass]) order.push_back(y);
  }
  return order;
}

// Reads the records up to the first image descriptor; `transparent` becomes the transparent index
// of the last graphic control block before it (-1: none). False on a decoder error or a file
// without a frame.
bool read_to_first_frame(GifFileType* gif, int& transparent) {
  while (true) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return false;
    if (record == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif) != GIF_ERROR;
    if (record == TERMINATE_RECORD_TYPE) return false;
    if (record != EXTENSION_RECORD_TYPE) return false;
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
      GraphicsControlBlock control{};
      if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
        transparent = control.TransparentColor;
      }
    }
    while (block != nullptr) {
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
  }
}

}  // namespace

bool is_grey_ramp(std::span<const std::uint8_t> palette) {
  for (std::size_t i = 0; i + 2 < palette.size(); i += 3) {
    const auto value = static_cast<std::uint8_t>(i / 3);
    if (i / 3 > 255 || palette[i] != value || palette[i + 1] != value || palette[i + 2] != value) {
      return false;
    }
  }
  return true;
}

GifOutcome decode_gif_rgb(std::span<const std::uint8_t> bytes) {
  GifOutcome outcome;
  if (bytes.size() <= 12) return outcome;
  GifMemory memory{bytes, 0};
  int error = 0;
  GifHandle gif(DGifOpen(&memory, gif_read_memory, &error));
  if (!gif) return outcome;

  const bool has_global = gif->SColorMap != nullptr;
  std::optional<std::vector<std::uint8_t>> global;
  if (has_global) {
    std::vector<std::uint8_t> table = palette_bytes(*gif->SColorMap);
    if (!is_grey_ramp(table)) global = std::move(table);
  }

  int transparent = NO_TRANSPARENT_COLOR;
  if (!read_to_first_frame(gif.get(), transparent)) return outcome;
  const GifImageDesc& frame = gif->Image;
  if (frame.ColorMap == nullptr && !has_global) return outcome;
  if (frame.Left < 0 || frame.Top < 0 || frame.Width < 0 || frame.Height < 0) return outcome;

  std::optional<std::vector<std::uint8_t>> palette;
  if (frame.ColorMap != nullptr) {
    std::vector<std::uint8_t> table = palette_bytes(*frame.ColorMap);
    if (!is_grey_ramp(table)) palette = std::move(table);
  } else {
    palette = std::move(global);
  }

  const auto frame_width = static_cast<std::uint32_t>(frame.Width);
  const auto frame_height = static_cast<std::uint32_t>(frame.Height);
  const std::uint32_t left = static_cast<std::uint32_t>(frame.Left);
  const std::uint32_t top = static_cast<std::uint32_t>(frame.Top);
  const std::uint32_t canvas_width = std::max<std::uint32_t>(
      static_cast<std::uint32_t>(std::max(gif->SWidth, 0)), left + frame_width);
  const std::uint32_t canvas_height = std::max<std::uint32_t>(
      static_cast<std::uint32_t>(std::max(gif->SHeight, 0)), top + frame_height);
  if (canvas_width == 0 || canvas_height == 0) return outcome;

  // The canvas is sized only once it is known to be wanted and within the limit; a grey frame
  // is still read through, one reused row at a time, so that broken data fails as it should.
  const bool keep_pixels = palette.has_value();
  if (keep_pixels && !within_pixel_limit(canvas_width, canvas_height)) {
    outcome.kind = GifOutcome::Kind::over_limit;
    return outcome;
  }
  std::vector<GifPixelType> row(std::max<std::uint32_t>(frame_width, 1));
  std::vector<std::uint8_t> rgb;
  auto colour = [&](std::uint8_t index, std::uint8_t* out) {
    const std::size_t at = std::size_t{index} * 3;
    if (at + 3 <= palette->size()) {
      std::memcpy(out, palette->data() + at, 3);
    } else {
      out[0] = out[1] = out[2] = 0;
    }
  };
  const std::size_t stride = std::size_t{canvas_width} * 3;
  if (keep_pixels) {
    rgb.resize(stride * canvas_height);
    std::uint8_t fill[3];
    colour(transparent == NO_TRANSPARENT_COLOR ? 0 : static_cast<std::uint8_t>(transparent), fill);
    for (std::size_t i = 0; i < rgb.size(); i += 3) std::memcpy(rgb.data() + i, fill, 3);
  }
  if (frame_width > 0) {
    for (std::uint32_t y : frame_row_order(frame_height, frame.Interlace)) {
      if (DGifGetLine(gif.get(), row.data(), static_cast<int>(frame_width)) == GIF_ERROR) {
        return outcome;
      }
      if (!keep_pixels) continue;
      std::uint8_t* out = rgb.data() + std::size_t{top + y} * stride + std::size_t{left} * 3;
      for (std::uint32_t x = 0; x < frame_width; ++x) colour(row[x], out + std::size_t{x} * 3);
    }
  }
  if (!keep_pixels) {
    outcome.kind = GifOutcome::Kind::gray;
    return outcome;
  }
  outcome.kind = GifOutcome::Kind::pixels;
  outcome.image.pixels = std::move(rgb);
  outcome.image.width = canvas_width;
  outcome.image.height = canvas_height;
  return outcome;
}

}  // namespace velqor::codec
