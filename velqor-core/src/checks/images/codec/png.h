// PNG: a chunk walk of our own that accepts or rejects the file, finds its size and colour mode
// and collects the metadata that can carry EXIF data; pixels from libpng, turned into RGB8 here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "checks/images/codec/decoding.h"
#include "checks/images/codec/exif.h"
#include "checks/images/codec/limits.h"
#include "checks/images/codec/rgb_image.h"
#include "result.h"

namespace velqor::codec {

// Colour modes of a PNG, from the bit depth and colour type of its IHDR.
inline constexpr std::uint8_t kPngModeBilevel = 0;    // "1": grey, 1 bit
inline constexpr std::uint8_t kPngModeGrey = 1;       // "L": grey, 2, 4 or 8 bits
inline constexpr std::uint8_t kPngModeGrey16 = 2;     // "I": grey, 16 bits
inline constexpr std::uint8_t kPngModeRgb = 3;        // "RGB"
inline constexpr std::uint8_t kPngModePalette = 4;    // "P"
inline constexpr std::uint8_t kPngModeGreyAlpha = 5;  // "LA": grey and alpha, 8 bits
inline constexpr std::uint8_t kPngModeRgba = 6;       // "RGBA" (also grey and alpha, 16 bits)
inline constexpr std::uint8_t kPngModeNone = 255;

// Most bytes the compressed text chunks of one picture whose text is read may inflate to
// together: a few chunks at kPngTextInflateLimit, and never the product of their number and it.
// The text past it is left unread; the picture itself is still read.
inline constexpr std::size_t kPngTextInflateBudget = 4 * kPngTextInflateLimit;

// What the chunk walk found.
struct PngHeader {
  std::optional<std::string> exif;         // from eXIf or an "exif" text chunk; the last one wins
  std::optional<std::string> raw_profile;  // UTF-8 text of a "Raw profile type exif" text chunk
  std::string palette;                     // PLTE data, kept only while the mode is palette
  std::uint32_t width = 0;                 // from the last IHDR
  std::uint32_t height = 0;
  bool data_seen = false;  // the walk ended at IDAT or fdAT (false: at IEND)
  std::uint8_t mode = kPngModeNone;
  std::uint8_t bit_depth = 0;  // from the IHDR that set the mode
  // Bytes the compressed text chunks read so far have inflated to, all walks of the picture's
  // chunks together (see read_png_metadata_chunk).
  std::size_t text_inflated = 0;
  // A text chunk whose text is read was left unread, and every such chunk after it: the picture's
  // kPngTextInflateBudget or the meter's budget could not pay for it. The EXIF data and
  // raw-profile text then say nothing.
  bool text_unread = false;
};

// Walks the chunks up to the first image data (or IEND), checking types, lengths and CRCs.
// With a meter, the text inflated is charged to it; what it cannot pay for is left unread.
std::optional<PngHeader> scan_png_chunks(std::span<const std::uint8_t> bytes,
                                         MetadataMeter* meter = nullptr);

// Length sanity of the chunks whose content has a fixed minimum size.
bool png_chunk_length_ok(std::string_view type, std::uint32_t length, std::uint8_t mode);

// Reads the EXIF-bearing metadata of one chunk into the header. A compressed text chunk is
// inflated only when its keyword is one whose text is read ("exif", "Raw profile type exif"), and
// all such chunks of a picture together inflate to at most kPngTextInflateBudget bytes, within
// what the meter can pay for: past either, the chunk is left unread (text_unread). Fails only on a
// zTXt chunk with an unknown compression method, or a read text chunk inflating beyond
// kPngTextInflateLimit.
bool read_png_metadata_chunk(PngHeader& header, std::string_view type,
                             std::span<const std::uint8_t> data, MetadataMeter* meter = nullptr);

// The main image as RGB8 (alpha and transparency dropped, 16-bit samples cut to their high byte),
// into `sink` a band of rows at a time. A non-interlaced picture is held one band at a time; an
// interlaced one needs all its rows before the last pass completes any, and fails with
// over_held_limit when they would pass kMaxHeldPictureBytes (unless the sink wants no pixel).
Result<void, DecodeFailure> decode_png(std::span<const std::uint8_t> bytes, const PngHeader& header,
                                       RgbRowSink& sink, DecodeGuard& guard);

// The whole picture at once, unguarded (for tests and tools).
Result<DecodedRgbImage, DecodeFailure> decode_png_rgb(std::span<const std::uint8_t> bytes,
                                                      const PngHeader& header);

// The EXIF tag map of the PNG's metadata chunks, reading the chunks after the image data when
// none came before it; those count only when `picture_decodes` answers true, asked only then.
// None when there is no EXIF data. With a meter, the text inflated is charged to it and the
// directory walked noted to it (see MetadataMeter); a failed charge or a stop gives none. None too
// when a text chunk whose text is read was left unread, before the image data or after it; then
// `*unread` is set, when given.
std::optional<ExifTagMap> png_exif_tags(std::span<const std::uint8_t> bytes,
                                        const PngHeader& header,
                                        const std::function<bool()>& picture_decodes,
                                        MetadataMeter* meter = nullptr, bool* unread = nullptr);

// Each byte as the character with that code (UTF-8 out).
std::string latin1_to_string(std::string_view bytes);
// Each character of a UTF-8 text as one byte, its code truncated to 8 bits.
std::string chars_to_latin1_bytes(std::string_view text);

}  // namespace velqor::codec
