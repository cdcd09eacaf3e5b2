#include "checks/images/pictures.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "checks/images/codec/gif.h"
#include "checks/images/codec/jpeg.h"
#include "checks/images/codec/limits.h"
#include "checks/images/codec/png.h"
#include "checks/images/codec/tiff.h"
#include "checks/images/resample.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "model/content_wrappers.h"
#include "model/walker.h"
#include "xml/xml_ns.h"

namespace velqor {
namespace {

using Bytes = std::span<const std::uint8_t>;

// The side of the reduction the share test looks at.
constexpr std::uint32_t kReducedSide = 64;
// A reduced pixel whose channels differ by more than this is coloured.
constexpr int kReducedSpread = 24;
// More than this share of coloured reduced pixels makes the picture colour.
constexpr double kReducedShare = 0.02;
// Full-size pixels: strongly coloured above this spread, faintly coloured above the next.
constexpr int kStrongSpread = 48;
constexpr int kFaintSpread = 32;
// How many strongly coloured pixels, or faintly coloured pixels of one hue bin, decide.
constexpr std::size_t kDecisiveCount = 100;

int spread(const std::uint8_t* pixel) {
  const auto [low, high] = std::minmax({pixel[0], pixel[1], pixel[2]});
  return high - low;
}

// The full-size steps look at pixels in runs of 16 (48 bytes): a run in which no pixel is
// coloured above the faint spread changes neither count and is skipped whole. The test reads
// each byte with its two successors, so that at every pixel's first byte the three bytes are
// that pixel's channels; two bytes past the run are read.
constexpr std::size_t kRunPixels = 16;
constexpr std::size_t kRunBytes = kRunPixels * 3;
constexpr std::size_t kRunReadBytes = kRunBytes + 2;

using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

bool run_has_faint_colour(const std::uint8_t* run) {
  // The first byte of each pixel in the three 16-byte parts of a run.
  static constexpr Bytes16 kPixelStarts[3] = {
      {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255},
      {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0},
      {0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0}};
  Bytes16 found = {};
  for (std::size_t part = 0; part < 3; ++part) {
    Bytes16 a, b, c;
    std::memcpy(&a, run + part * 16, 16);
    std::memcpy(&b, run + part * 16 + 1, 16);
    std::memcpy(&c, run + part * 16 + 2, 16);
    Bytes16 high = a > b ? a : b;
    high = high > c ? high : c;
    Bytes16 low = a < b ? a : b;
    low = low < c ? low : c;
    const Bytes16 spread = (high - low) & kPixelStarts[part];
    found |= __builtin_convertvector(spread > kFaintSpread, Bytes16);
  }
  std::uint64_t halves[2];
  std::memcpy(halves, &found, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

bool starts_with(Bytes bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

bool is_jpeg_start(Bytes bytes) { return starts_with(bytes, "\xFF\xD8\xFF"); }

bool is_tiff_start(Bytes bytes) {
  static constexpr std::array<std::string_view, 4> kStarts = {
      std::string_view("MM\0*", 4), std::string_view("II*\0", 4), std::string_view("MM*\0", 4),
      std::string_view("II\0*", 4)};
  return std::any_of(kStarts.begin(), kStarts.end(),
                     [&](std::string_view start) { return starts_with(bytes, start); });
}

bool is_gif_start(Bytes bytes) {
  return starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a");
}

Bytes as_bytes(std::string_view bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Decoded pixels of a size the header or decoder announced; the limit is tested again because
// GIF and TIFF learn their size only while decoding.
ImageColorVerdict classify_decoded(const codec::DecodedRgbImage& image, std::uint32_t width,
                                   std::uint32_t height) {
  if (!codec::within_pixel_limit(width, height)) return ImageColorVerdict::Undecidable;
  if (image.pixels.size() != std::size_t{width} * height * 3) return ImageColorVerdict::Undecidable;
  return classify_rgb_pixels(image.pixels, width, height);
}

ImageColorVerdict classify_png(Bytes bytes, const codec::PngHeader& header) {
  if (!codec::within_pixel_limit(header.width, header.height)) {
    return ImageColorVerdict::Undecidable;
  }
  if (header.mode == codec::kPngModeBilevel || header.mode == codec::kPngModeGrey ||
      header.mode == codec::kPngModeGreyAlpha) {
    return ImageColorVerdict::Grayscale;
  }
  const std::optional<codec::DecodedRgbImage> image = codec::decode_png_rgb(bytes, header);
  if (!image) return ImageColorVerdict::Undecidable;
  return classify_decoded(*image, header.width, header.height);
}

ImageColorVerdict classify_jpeg(Bytes bytes) {
  const std::optional<codec::JpegHeader> header = codec::scan_jpeg_header(bytes);
  if (!header || !codec::within_pixel_limit(header->width, header->height)) {
    return ImageColorVerdict::Undecidable;
  }
  // One component: grey whatever the scans hold, even when they would not decode.
  if (header->mode == codec::JpegMode::L) return ImageColorVerdict::Grayscale;
  const std::optional<codec::DecodedRgbImage> image = codec::decode_jpeg_rgb(bytes, *header);
  if (!image) return ImageColorVerdict::Undecidable;
  return classify_decoded(*image, header->width, header->height);
}

ImageColorVerdict classify_tiff(Bytes bytes) {
  const codec::TiffOutcome outcome = codec::decode_tiff_rgb(bytes);
  switch (outcome.kind) {
    case codec::TiffOutcome::Kind::gray:
      return ImageColorVerdict::Grayscale;
    case codec::TiffOutcome::Kind::pixels:
      return classify_decoded(outcome.image, outcome.image.width, outcome.image.height);
    default:
      return ImageColorVerdict::Undecidable;
  }
}

ImageColorVerdict classify_gif(Bytes bytes) {
  const codec::GifOutcome outcome = codec::decode_gif_rgb(bytes);
  switch (outcome.kind) {
    case codec::GifOutcome::Kind::gray:
      return ImageColorVerdict::Grayscale;
    case codec::GifOutcome::Kind::pixels:
      return classify_decoded(outcome.image, outcome.image.width, outcome.image.height);
    default:
      return ImageColorVerdict::Undecidable;
  }
}

std::optional<ExifFieldList> exif_of_tag_map(const std::optional<codec::ExifTagMap>& map) {
  if (!map) return std::nullopt;
  return codec::identifying_exif_fields(*map);
}

// The relationship id of an element that shows a picture: a DrawingML blip (r:embed, else
// r:link), or VML image data (a picture of an old-style shape, a watermark or the preview of an
// embedded object) or a VML picture fill (r:id, else o:relid, else the linked forms). A VML
// picture in a branch of mc:AlternateContent that Word does not show is the fallback copy of
// one shown elsewhere and is not listed. None for any other element or an empty id.
std::optional<std::string_view> picture_relationship_id(XmlNode element) {
  const std::string_view local = element.local_name();
  const std::string_view uri = element.namespace_uri();
  std::optional<std::string_view> id;
  if (uri == ns::a && local == "blip") {
    id = element.attribute(ns::r, "embed");
    if (!id || id->empty()) id = element.attribute(ns::r, "link");
  } else if (uri == ns::v && (local == "imagedata" || local == "fill")) {
    if (wml::in_unshown_branch(element)) return std::nullopt;
    struct Attribute {
      std::string_view uri, local;
    };
    static constexpr Attribute kVmlIds[] = {
        {ns::r, "id"}, {ns::o, "relid"}, {ns::r, "pict"}, {ns::r, "href"}};
    for (const Attribute& attribute : kVmlIds) {
      id = element.attribute(attribute.uri, attribute.local);
      if (id && !id->empty()) break;
    }
  }
  if (!id || id->empty()) return std::nullopt;
  return id;
}

}  // namespace

Result<PictureList> picture_targets(const DocumentParts& parts, const Paragraph& paragraph) {
  PictureList pictures;
  const DocxPackage& package = *parts.package;
  std::optional<RelationshipList> relationships;
  for (XmlNode element : paragraph.node.descendant_elements()) {
    const std::optional<std::string_view> id = picture_relationship_id(element);
    if (!id) continue;
    if (!relationships) {
      Result<RelationshipList> read = read_relationships(package, paragraph.part);
      if (!read) return fail(std::move(read).error());
      relationships = std::move(*read);
    }
    // The last relationship of an id wins, as the relationships reader keeps it.
    const auto rel = std::find_if((*relationships)->begin(), (*relationships)->end(),
                                  [&](const Relationship& r) { return r.id == *id; });
    if (rel == (*relationships)->end() || rel->external) continue;
    // A target that is not in the package is still a picture the reader sees (as a broken
    // one): it is listed, and whoever reads it meets the failure.
    pictures.push_back(resolve_rel_target(paragraph.part, rel->target));
  }
  return pictures;
}

ImageColorVerdict classify_image_color(std::string_view data) {
  const Bytes bytes = as_bytes(data);
  if (const std::optional<codec::PngHeader> png = codec::scan_png_chunks(bytes)) {
    return classify_png(bytes, *png);
  }
  if (is_jpeg_start(bytes)) return classify_jpeg(bytes);
  if (is_tiff_start(bytes)) return classify_tiff(bytes);
  if (is_gif_start(bytes)) return classify_gif(bytes);
  return ImageColorVerdict::Undecidable;
}

ImageColorVerdict classify_rgb_pixels(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                      std::uint32_t height) {
  if (width != 0 && height != 0) {
    const std::vector<std::uint8_t> reduced =
        resize_rgb_bicubic(pixels, width, height, kReducedSide, kReducedSide);
    std::size_t coloured = 0;
    for (std::size_t i = 0; i + 2 < reduced.size(); i += 3) {
      if (spread(&reduced[i]) > kReducedSpread) ++coloured;
    }
    if (static_cast<double>(coloured) * (1.0 / 4096.0) > kReducedShare) {
      return ImageColorVerdict::Color;
    }
  }

  // The strong count and the faint histogram in one pass: strong pixels decide before any bin
  // does, so a full bin is only acted on once the whole picture has been counted.
  std::size_t strong = 0;
  bool faint_bin_full = false;
  std::array<std::uint32_t, 512> bins{};
  std::size_t i = 0;
  while (i + 2 < pixels.size()) {
    if (i + kRunReadBytes <= pixels.size() && !run_has_faint_colour(&pixels[i])) {
      i += kRunBytes;
      continue;
    }
    const std::size_t run_end = std::min(i + kRunBytes, pixels.size());
    for (; i + 2 < run_end; i += 3) {
      const std::uint8_t* pixel = &pixels[i];
      const int s = spread(pixel);
      if (s <= kFaintSpread) continue;
      if (s > kStrongSpread && ++strong >= kDecisiveCount) return ImageColorVerdict::Color;
      const std::size_t bin = (pixel[0] >> 5) * 64 + (pixel[1] >> 5) * 8 + (pixel[2] >> 5);
      if (++bins[bin] >= kDecisiveCount) faint_bin_full = true;
    }
    i = run_end;
  }
  if (faint_bin_full) return ImageColorVerdict::FaintColor;
  return ImageColorVerdict::Grayscale;
}

std::optional<ExifFieldList> read_image_exif(const DocxPackage& package,
                                             std::string_view part_name) {
  Result<std::string> bytes = read_part_bytes(package, part_name);
  if (!bytes) return std::nullopt;
  return extract_exif(*bytes);
}

std::optional<ExifFieldList> extract_exif(std::string_view data) {
  const Bytes bytes = as_bytes(data);
  if (const std::optional<codec::PngHeader> png = codec::scan_png_chunks(bytes)) {
    if (!codec::within_pixel_limit(png->width, png->height)) return std::nullopt;
    return exif_of_tag_map(codec::png_exif_tags(bytes, *png));
  }
  if (is_jpeg_start(bytes)) {
    const std::optional<codec::JpegHeader> header = codec::scan_jpeg_header(bytes);
    if (!header || !codec::within_pixel_limit(header->width, header->height) || !header->exif) {
      return std::nullopt;
    }
    return exif_of_tag_map(codec::exif_tags_from_app1(*header->exif));
  }
  if (is_tiff_start(bytes)) {
    if (!codec::tiff_decodable(bytes)) return std::nullopt;
    return exif_of_tag_map(codec::read_tiff_ifd0(bytes));
  }
  return std::nullopt;
}

}  // namespace velqor
