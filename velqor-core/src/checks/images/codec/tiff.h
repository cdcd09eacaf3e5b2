// TIFF: the first image through libtiff over memory, its photometric interpretation and extra
// samples read by our own directory reader, 8-bit RGB and RGBA strips or tiles turned into RGB8.
#pragma once

#include <cstdint>
#include <span>

#include "checks/images/codec/rgb_image.h"

namespace velqor::codec {

struct TiffOutcome {
  enum class Kind : std::uint8_t {
    gray,    // photometric interpretation 0 or 1: not decoded
    pixels,  // `image` holds the picture
    failure,
    over_limit,  // an RGB picture over PIXEL_LIMIT: not decoded
  };
  Kind kind = Kind::failure;
  DecodedRgbImage image;
};

// The bytes begin with one of the four TIFF starts.
TiffOutcome decode_tiff_rgb(std::span<const std::uint8_t> bytes);

// Whether decode_tiff_rgb would succeed (gray or pixels) if memory were no object: the picture is
// decoded strip by strip (or tile by tile) into one reused buffer and no pixel limit applies.
bool tiff_decodable(std::span<const std::uint8_t> bytes);

}  // namespace velqor::codec
