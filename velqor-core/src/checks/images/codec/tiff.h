// TIFF: the first image through libtiff over memory, its photometric interpretation and extra
// samples read by our own directory reader, 8-bit RGB and RGBA strips or tiles turned into RGB8
// a band at a time (a strip, a row of tiles, or the rows of one large strip a few at a time).
#pragma once

#include <cstdint>
#include <span>

#include "checks/images/codec/decoding.h"
#include "checks/images/codec/rgb_image.h"
#include "result.h"

namespace velqor::codec {

// What a TIFF decode that did not fail found.
enum class TiffOutcome : std::uint8_t {
  gray,    // photometric interpretation 0 or 1: not decoded
  pixels,  // the picture went to the sink
};

// What a picture over PIXEL_LIMIT gets.
enum class TiffPixelLimit : std::uint8_t {
  refuse,  // fails with over_pixel_limit before anything is decoded
  note,    // is decoded like any other; the sink, told the size, decides what to look at
};

// The bytes begin with one of the four TIFF starts.
Result<TiffOutcome, DecodeFailure> decode_tiff(std::span<const std::uint8_t> bytes,
                                               RgbRowSink& sink, DecodeGuard& guard,
                                               TiffPixelLimit limit);

// The whole picture at once, unguarded, refusing pictures over the limit (for tests and tools);
// `image` is empty for gray.
struct TiffPicture {
  TiffOutcome outcome = TiffOutcome::gray;
  DecodedRgbImage image;
};
Result<TiffPicture, DecodeFailure> decode_tiff_rgb(std::span<const std::uint8_t> bytes);

// Whether decode_tiff succeeds (gray or pixels) with no pixel limit, unguarded: every strip or
// tile is decoded but no pixel is kept.
bool tiff_decodable(std::span<const std::uint8_t> bytes);

}  // namespace velqor::codec
