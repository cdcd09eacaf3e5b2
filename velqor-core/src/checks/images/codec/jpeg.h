// JPEG pictures: the header scan that decides whether a file is read at all, and the decoder of our
// own that turns an accepted file into RGB8 pixels exactly as the reference decoder would.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "checks/images/codec/decoding.h"
#include "checks/images/codec/exif.h"
#include "checks/images/codec/rgb_image.h"
#include "result.h"

namespace velqor::codec {

// Colour mode of the first frame header: from its component count 1, 3 or 4.
enum class JpegMode : std::uint8_t { L = 0, RGB = 1, CMYK = 2 };

// What the header scan learns before the first start-of-scan marker.
struct JpegHeader {
  // The first APP1 "Exif\0\0" payload whole, later ones appended without their 6-byte prefix.
  std::optional<std::vector<std::uint8_t>> exif;
  // The EXIF block's IFD0 as exif_tags_from_app1 reads it, from the one walk the scan makes of
  // it (the resolution tags along); none without EXIF bytes.
  std::optional<ExifTagMap> exif_tags;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  JpegMode mode = JpegMode::L;
};

// Accepts or refuses the file by its markers up to the first SOS; none means the picture is not
// read (no colour verdict, no EXIF list).
// With a meter, the walks of the EXIF and MPF directories are noted to it, which asks whether to
// stop: they are read whatever the meter's budget holds (they draw on none). A directory left
// unread for a stop has no tags, and the tests that would read it pass: a caller that asked to
// stop drops the header.
std::optional<JpegHeader> scan_jpeg_header(std::span<const std::uint8_t> bytes,
                                           MetadataMeter* meter = nullptr);

// Acceptance tests of the header scan, each false when the file must be refused.
// `mpf` is the APP2 "MPF\0" payload without those 4 bytes.
bool mpf_header_ok(std::span<const std::uint8_t> mpf, MetadataMeter* meter = nullptr);
// `exif` is the collected EXIF bytes; run only when no JFIF density unit was seen.
bool exif_dpi_ok(std::span<const std::uint8_t> exif, MetadataMeter* meter = nullptr);
// `app13` is the whole APP13 payload beginning "Photoshop 3.0\0".
bool photoshop_resources_ok(std::span<const std::uint8_t> app13);

// Decodes a file whose header `header` was accepted by scan_jpeg_header into `sink`, a band of
// rows at a time. Fails on unsupported frame types (unsupported), bad tables, truncated entropy
// data or a frame that disagrees with the header (malformed), and the decoder's own limits.
// A sequential picture is never held whole; a progressive one holds its coefficients, and fails
// with over_held_limit when they would pass kMaxHeldPictureBytes.
Result<void, DecodeFailure> decode_jpeg(std::span<const std::uint8_t> bytes,
                                        const JpegHeader& header, RgbRowSink& sink,
                                        DecodeGuard& guard);

// The whole picture at once, unguarded (for tests and tools).
Result<DecodedRgbImage, DecodeFailure> decode_jpeg_rgb(std::span<const std::uint8_t> bytes,
                                                       const JpegHeader& header);

}  // namespace velqor::codec
