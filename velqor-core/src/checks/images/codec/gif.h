// GIF: the first frame through giflib, read record by record from memory, placed on the logical
// screen and mapped through its palette to RGB8.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "checks/images/codec/rgb_image.h"

namespace velqor::codec {

struct GifOutcome {
  enum class Kind : std::uint8_t {
    gray,    // the effective palette is a grey ramp (or there is none to map through)
    pixels,  // `image` holds the canvas
    failure,
    over_limit,  // a palette to map through, but a canvas over PIXEL_LIMIT: not decoded
  };
  Kind kind = Kind::failure;
  DecodedRgbImage image;
};

// The bytes begin with GIF87a or GIF89a.
GifOutcome decode_gif_rgb(std::span<const std::uint8_t> bytes);

// True when entry i of the palette (RGB triples) is (i, i, i) for every entry.
bool is_grey_ramp(std::span<const std::uint8_t> palette);

}  // namespace velqor::codec
