// GIF: the first frame through giflib, read record by record from memory and mapped through its
// palette to RGB8. The picture is what the frame covers: a logical screen declared around it, or
// an offset placing it far out, adds nothing that would be decoded.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "checks/images/codec/decoding.h"
#include "checks/images/codec/rgb_image.h"
#include "result.h"

namespace velqor::codec {

// What a GIF decode that did not fail found.
enum class GifOutcome : std::uint8_t {
  gray,    // the effective palette is a grey ramp (or there is none to map through)
  pixels,  // the frame went to the sink
};

// The bytes begin with GIF87a or GIF89a. A grey frame is still read through (broken data fails
// as it should) but gives no rows; a frame with a palette over PIXEL_LIMIT is refused unread.
Result<GifOutcome, DecodeFailure> decode_gif(std::span<const std::uint8_t> bytes, RgbRowSink& sink,
                                             DecodeGuard& guard);

// The whole frame at once, unguarded (for tests and tools); `image` is empty for gray.
struct GifPicture {
  GifOutcome outcome = GifOutcome::gray;
  DecodedRgbImage image;
};
Result<GifPicture, DecodeFailure> decode_gif_rgb(std::span<const std::uint8_t> bytes);

// True when entry i of the palette (RGB triples) is (i, i, i) for every entry.
bool is_grey_ramp(std::span<const std::uint8_t> palette);

}  // namespace velqor::codec
