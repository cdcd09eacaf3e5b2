// Picture analysis as the check groups see it: which pictures a paragraph shows, whether a
// picture is in colour, and the identifying EXIF fields of a picture. Pure computation on bytes:
// nothing is cached and no state survives a call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace velqor {

struct DocumentParts;
struct Paragraph;
class DocxPackage;

// The verdict on one picture. The numeric values are part of the interface: callers compare the
// byte.
enum class ImageColorVerdict : std::uint8_t {
  Color = 0,       // the picture is in colour
  FaintColor = 1,  // a small or faint coloured area the share tests do not reach
  Grayscale = 2,
  Undecidable = 255  // not a format read here, a decoder failure, or more pixels than the limit
};

// Part names (no leading "/") of the pictures one paragraph shows, in document order, duplicates
// kept.
using PictureList = std::vector<std::string>;

// "{tag name}={cleaned value}" lines, then "含 GPS 定位信息" when the picture carries a GPS block.
// Never empty when present.
using ExifFieldList = std::vector<std::string>;

// The pictures in the paragraph's subtree, resolved against the paragraph's story part:
// DrawingML blips (by r:embed, else r:link), VML image data (old-style pictures, watermarks,
// previews of embedded objects) and VML picture fills, the VML ones only in the branch of an
// mc:AlternateContent that Word shows. Unknown and external relationships are skipped; a target
// missing from the package is listed (a reader sees a broken picture there). Fails only when the
// story part's relationships cannot be read (the package's message).
// Check groups pass their context's parts: picture analysis sits below the check context.
Result<PictureList> picture_targets(const DocumentParts& parts, const Paragraph& paragraph);

// Colour verdict on a picture's bytes (PNG, JPEG, TIFF or GIF, sniffed in that order). Never
// fails: whatever cannot be read is Undecidable.
ImageColorVerdict classify_image_color(std::string_view bytes);

// Colour verdict on decoded pixels: `pixels` holds exactly width × height × 3 bytes, RGB, rows
// top-down. Only ever Color, FaintColor or Grayscale.
ImageColorVerdict classify_rgb_pixels(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                      std::uint32_t height);

// The identifying EXIF fields of a package part; none when the part cannot be read, the picture
// cannot be read, or nothing identifying is found.
std::optional<ExifFieldList> read_image_exif(const DocxPackage& package,
                                             std::string_view part_name);

// The identifying EXIF fields of a picture's bytes (PNG, JPEG or TIFF); none as above.
std::optional<ExifFieldList> extract_exif(std::string_view bytes);

}  // namespace velqor
