#include "checks/images/pictures.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <unordered_set>

#include "checks/images/codec/decoding.h"
#include "checks/images/codec/gif.h"
#include "checks/images/codec/jpeg.h"
#include "checks/images/codec/limits.h"
#include "checks/images/codec/png.h"
#include "checks/images/codec/tiff.h"
#include "checks/images/resample.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "model/content_wrappers.h"
#include "model/own_elements.h"
#include "model/walker.h"
#include "resolver/cascade.h"
#include "resolver/numbering.h"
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

// The colour tests of classify_rgb_pixels fed a band of rows at a time: the reduction and the
// full-size counts run on each band as it comes, so no picture is ever held whole.
class ColourTests final : public codec::RgbRowSink {
 public:
  // With `limit_pixels`, a picture over PIXEL_LIMIT is only noted and its rows are not looked at.
  explicit ColourTests(bool limit_pixels) : limit_pixels_(limit_pixels) {}

  void start(std::uint32_t width, std::uint32_t height) override {
    width_ = width;
    height_ = height;
    reduction_.reset();
    strong_ = 0;
    faint_bin_full_ = false;
    bins_.fill(0);
    over_limit_ = limit_pixels_ && !codec::within_pixel_limit(width, height);
    if (over_limit_ || width == 0 || height == 0) return;
    reduction_.emplace(width, height, resample_weights(width, kReducedSide),
                       resample_weights(height, kReducedSide));
  }

  void rows(std::span<const std::uint8_t> pixels, std::uint32_t count) override {
    if (satisfied()) return;
    if (reduction_) reduction_->add_rows(pixels, count);
    count_full_size(pixels);
  }

  // Strong colour decides whatever the rest holds.
  bool satisfied() const override { return over_limit_ || strong_ >= kDecisiveCount; }

  void too_large(std::uint32_t width, std::uint32_t height) override {
    width_ = width;
    height_ = height;
  }

  bool over_limit() const { return over_limit_; }
  // The size the decoder gave, with start or too_large; 0 × 0 before.
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

  // Only ever Color, FaintColor or Grayscale; once every row has been given.
  ImageColorVerdict verdict() {
    if (strong_ >= kDecisiveCount) return ImageColorVerdict::Color;
    if (reduction_) {
      const std::vector<std::uint8_t> reduced = reduction_->finish();
      std::size_t coloured = 0;
      for (std::size_t i = 0; i + 2 < reduced.size(); i += 3) {
        if (spread(&reduced[i]) > kReducedSpread) ++coloured;
      }
      if (static_cast<double>(coloured) * (1.0 / 4096.0) > kReducedShare) {
        return ImageColorVerdict::Color;
      }
    }
    if (faint_bin_full_) return ImageColorVerdict::FaintColor;
    return ImageColorVerdict::Grayscale;
  }

 private:
  // The strong count and the faint histogram in one pass: strong pixels decide before any bin
  // does, so a full bin is only acted on once the whole picture has been counted.
  void count_full_size(std::span<const std::uint8_t> pixels) {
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
        if (s > kStrongSpread && ++strong_ >= kDecisiveCount) return;
        const std::size_t bin = (pixel[0] >> 5) * 64 + (pixel[1] >> 5) * 8 + (pixel[2] >> 5);
        if (++bins_[bin] >= kDecisiveCount) faint_bin_full_ = true;
      }
      i = run_end;
    }
  }

  bool limit_pixels_;
  bool over_limit_ = false;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::optional<RgbResampler> reduction_;
  std::size_t strong_ = 0;
  bool faint_bin_full_ = false;
  std::array<std::uint32_t, 512> bins_{};
};

// The one place a decoder's failure becomes a reason for Undecidable; `width` and `height` are
// the picture's as far as they are known, kept for over_pixel_limit.
PictureColour undecidable(codec::DecodeFailure failure, std::uint32_t width = 0,
                          std::uint32_t height = 0) {
  switch (failure) {
    case codec::DecodeFailure::malformed:
    case codec::DecodeFailure::unsupported:
    case codec::DecodeFailure::over_decoder_limit:
      return {ImageColorVerdict::Undecidable, UndecidableReason::unreadable};
    case codec::DecodeFailure::over_pixel_limit:
      return {ImageColorVerdict::Undecidable, UndecidableReason::over_pixel_limit, width, height};
    case codec::DecodeFailure::over_held_limit:
      return {ImageColorVerdict::Undecidable, UndecidableReason::over_held_limit};
    case codec::DecodeFailure::declined:
      return {ImageColorVerdict::Undecidable, UndecidableReason::over_budget};
    case codec::DecodeFailure::cancelled:
      return {ImageColorVerdict::Undecidable, UndecidableReason::cancelled};
  }
  return {ImageColorVerdict::Undecidable, UndecidableReason::unreadable};
}

// Whether a failed decode says anything about the data: a decode that was refused or cut short
// never read it to the end.
std::optional<bool> decodes_after(codec::DecodeFailure failure) {
  if (failure == codec::DecodeFailure::declined || failure == codec::DecodeFailure::cancelled ||
      failure == codec::DecodeFailure::over_held_limit) {
    return std::nullopt;
  }
  return false;
}

constexpr PictureColour verdict_only(ImageColorVerdict verdict) {
  return {verdict, UndecidableReason::none};
}

// What one look at a picture learnt.
struct Analysis {
  PictureColour colour;
  std::optional<bool> decodes;  // whether every pixel decoded; none when not tried to the end
};

Analysis analyse_png(Bytes bytes, const codec::PngHeader& header, codec::DecodeGuard& guard,
                     bool need_decodes) {
  if (!codec::within_pixel_limit(header.width, header.height)) {
    return {undecidable(codec::DecodeFailure::over_pixel_limit, header.width, header.height),
            std::nullopt};
  }
  const bool grey = header.mode == codec::kPngModeBilevel || header.mode == codec::kPngModeGrey ||
                    header.mode == codec::kPngModeGreyAlpha;
  if (grey && !need_decodes) return {verdict_only(ImageColorVerdict::Grayscale), std::nullopt};
  ColourTests tests(false);
  codec::DiscardRows discard;
  codec::RgbRowSink& sink = grey ? static_cast<codec::RgbRowSink&>(discard) : tests;
  const Result<void, codec::DecodeFailure> decoded = codec::decode_png(bytes, header, sink, guard);
  if (grey) {
    return {verdict_only(ImageColorVerdict::Grayscale),
            decoded ? std::optional<bool>(true) : decodes_after(decoded.error())};
  }
  if (!decoded && decoded.error() == codec::DecodeFailure::over_held_limit && need_decodes) {
    // Too large to hold for its colour, but whether it decodes (which its metadata after the
    // image data waits on) needs no pixel kept.
    const Result<void, codec::DecodeFailure> read =
        codec::decode_png(bytes, header, discard, guard);
    return {undecidable(decoded.error()),
            read ? std::optional<bool>(true) : decodes_after(read.error())};
  }
  if (!decoded) return {undecidable(decoded.error()), decodes_after(decoded.error())};
  return {verdict_only(tests.verdict()), true};
}

Analysis analyse_jpeg(Bytes bytes, const std::optional<codec::JpegHeader>& header,
                      codec::DecodeGuard& guard) {
  if (!header) return {undecidable(codec::DecodeFailure::malformed), std::nullopt};
  if (!codec::within_pixel_limit(header->width, header->height)) {
    return {undecidable(codec::DecodeFailure::over_pixel_limit, header->width, header->height),
            std::nullopt};
  }
  // One component: grey whatever the scans hold, even when they would not decode.
  if (header->mode == codec::JpegMode::L) {
    return {verdict_only(ImageColorVerdict::Grayscale), std::nullopt};
  }
  ColourTests tests(false);
  const Result<void, codec::DecodeFailure> decoded =
      codec::decode_jpeg(bytes, *header, tests, guard);
  if (!decoded) return {undecidable(decoded.error()), decodes_after(decoded.error())};
  return {verdict_only(tests.verdict()), true};
}

// A TIFF whose fields are wanted must decode, whatever its size: then a picture over the limit is
// read to the end (without looking at its pixels) rather than refused.
Analysis analyse_tiff(Bytes bytes, codec::DecodeGuard& guard, bool need_decodes) {
  ColourTests tests(true);
  const codec::TiffPixelLimit limit =
      need_decodes ? codec::TiffPixelLimit::note : codec::TiffPixelLimit::refuse;
  const Result<codec::TiffOutcome, codec::DecodeFailure> decoded =
      codec::decode_tiff(bytes, tests, guard, limit);
  if (!decoded) {
    return {undecidable(decoded.error(), tests.width(), tests.height()),
            decodes_after(decoded.error())};
  }
  if (*decoded == codec::TiffOutcome::gray)
    return {verdict_only(ImageColorVerdict::Grayscale), true};
  if (tests.over_limit()) {
    return {undecidable(codec::DecodeFailure::over_pixel_limit, tests.width(), tests.height()),
            true};
  }
  return {verdict_only(tests.verdict()), true};
}

Analysis analyse_gif(Bytes bytes, codec::DecodeGuard& guard) {
  ColourTests tests(true);
  const Result<codec::GifOutcome, codec::DecodeFailure> decoded =
      codec::decode_gif(bytes, tests, guard);
  if (!decoded) {
    return {undecidable(decoded.error(), tests.width(), tests.height()),
            decodes_after(decoded.error())};
  }
  if (*decoded == codec::GifOutcome::gray)
    return {verdict_only(ImageColorVerdict::Grayscale), true};
  if (tests.over_limit()) {
    return {undecidable(codec::DecodeFailure::over_pixel_limit, tests.width(), tests.height()),
            true};
  }
  return {verdict_only(tests.verdict()), true};
}

// What the one scan of a picture's header found: every question asked of the picture (its
// colour, whether it decodes, its EXIF fields) reads the header from here.
struct HeaderScan {
  std::optional<codec::PngHeader> png;
  std::optional<codec::JpegHeader> jpeg;  // when the bytes start as a JPEG and the scan accepts it
  bool jpeg_start = false;
};

// With a meter, the metadata the scan reads is charged to it (see codec::MetadataMeter).
HeaderScan scan_header(Bytes bytes, codec::MetadataMeter* meter = nullptr) {
  HeaderScan scan;
  scan.png = codec::scan_png_chunks(bytes, meter);
  if (!scan.png && is_jpeg_start(bytes)) {
    scan.jpeg_start = true;
    scan.jpeg = codec::scan_jpeg_header(bytes, meter);
  }
  return scan;
}

// The colour of a picture's bytes, and whether they decode when the decode was needed for it or
// `need_decodes` asks for it.
Analysis analyse(Bytes bytes, const HeaderScan& scan, codec::DecodeGuard& guard,
                 bool need_decodes) {
  if (scan.png) return analyse_png(bytes, *scan.png, guard, need_decodes);
  if (scan.jpeg_start) return analyse_jpeg(bytes, scan.jpeg, guard);
  if (is_tiff_start(bytes)) return analyse_tiff(bytes, guard, need_decodes);
  if (is_gif_start(bytes)) return analyse_gif(bytes, guard);
  return {undecidable(codec::DecodeFailure::malformed), std::nullopt};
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
// `unshown` tells whether the element lies in a branch Word does not show; it is asked of VML
// elements only.
template <class Unshown>
std::optional<std::string_view> picture_relationship_id(XmlNode element, std::string_view local,
                                                        const Unshown& unshown) {
  if (local != "blip" && local != "imagedata" && local != "fill") return std::nullopt;
  const std::string_view uri = element.namespace_uri();
  std::optional<std::string_view> id;
  if (uri == ns::a && local == "blip") {
    id = element.attribute(ns::r, "embed");
    if (!id || id->empty()) id = element.attribute(ns::r, "link");
  } else if (uri == ns::v && (local == "imagedata" || local == "fill")) {
    if (unshown()) return std::nullopt;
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

std::optional<std::string_view> picture_relationship_id(XmlNode element,
                                                        wml::UnshownBranches& unshown) {
  return picture_relationship_id(element, element.local_name(),
                                 [&] { return unshown.contains(element); });
}

// The pictures one part names by relationship id. Its name and relationships are made at its
// first picture: most paragraphs have none.
class PartPictures {
 public:
  // `source` is the part's name; it must outlive the object.
  PartPictures(const DocxPackage& package, std::string_view source)
      : package_(package), source_text_(source) {}

  const PartName& source() {
    if (!source_) source_.emplace(source_text_);
    return *source_;
  }

  // Appends the part the id points to; an unknown or external id adds nothing. A target that is
  // not in the package is still a picture the reader sees (as a broken one): it is listed, and
  // whoever reads it meets the failure. Fails when the relationships cannot be read.
  Status add(std::string_view id, PictureList& out) {
    if (!relationships_) {
      Result<RelationshipList> read = read_relationships(package_, source());
      if (!read) return fail(std::move(read).error());
      relationships_ = std::move(*read);
    }
    const Relationship* rel = (*relationships_)->find(id);
    if (rel == nullptr || rel->external) return {};
    out.emplace_back(rel->part);
    return {};
  }

  // Appends the pictures named anywhere below the element, in document order.
  Status add_below(XmlNode root, PictureList& out) {
    wml::UnshownBranches unshown;
    for (XmlNode element : root.descendant_elements()) {
      const std::optional<std::string_view> id = picture_relationship_id(element, unshown);
      if (!id) continue;
      if (Status added = add(*id, out); !added) return added;
    }
    return {};
  }

 private:
  const DocxPackage& package_;
  std::string_view source_text_;
  std::optional<PartName> source_;
  std::optional<RelationshipList> relationships_;
};

// The graphic data of a SmartArt diagram: its pictures lie in parts of their own.
bool is_diagram(XmlNode element) {
  return element.is(ns::a, "graphicData") &&
         element.attribute("uri") == std::optional<std::string_view>(ns::dgm);
}

// A part of the package with its parsed tree.
struct RelatedPart {
  const PartName* name;  // held by the package's relationships
  XmlNode root;          // the root element
};

// The part an internal relationship of the story part points to, parsed; none when the id is
// absent, empty or unknown, or the part is not in the package.
Result<std::optional<RelatedPart>> related_part(const DocumentParts& parts, const PartName& story,
                                                std::optional<std::string_view> id) {
  if (!id || id->empty()) return std::optional<RelatedPart>();
  Result<const PartName*> target = rel_target_by_id(*parts.package, story, *id);
  if (!target) return fail(std::move(target).error());
  if (*target == nullptr) return std::optional<RelatedPart>();
  Result<const XmlDocument*> xml = part_xml(parts, **target);
  if (!xml) return fail(std::move(xml).error());
  return std::optional<RelatedPart>(RelatedPart{*target, (*xml)->root_element()});
}

// The first element below the root with this name, in document order; an empty handle if none.
XmlNode first_descendant(XmlNode root, std::string_view uri, std::string_view local) {
  const XmlDescendantRange found = root.descendants(uri, local);
  return found.empty() ? XmlNode() : *found.begin();
}

// The pictures of a SmartArt diagram (pictures filling its shapes, a picture background): those
// its data part names (the r:dm of the graphic data's dgm:relIds) and those of the drawing Word
// keeps of it (named by the data part's dsp:dataModelExt relId, which, like r:dm, is an id of
// the story part). Both parts usually name the same pictures; a picture the two name is listed
// once. Fails when a part or its relationships cannot be read.
Status list_diagram_pictures(const DocumentParts& parts, const PartName& story,
                             const RelatedPart& data, PictureList& out) {
  if (Status added = PartPictures(*parts.package, *data.name).add_below(data.root, out); !added) {
    return added;
  }
  const XmlNode extension = first_descendant(data.root, ns::dsp, "dataModelExt");
  Result<std::optional<RelatedPart>> drawing =
      related_part(parts, story, extension.attribute("relId"));
  if (!drawing) return fail(std::move(drawing).error());
  if (!*drawing) return {};
  PictureList drawn;
  if (Status added =
          PartPictures(*parts.package, *(*drawing)->name).add_below((*drawing)->root, drawn);
      !added) {
    return added;
  }
  std::unordered_set<std::string_view> listed(out.begin(), out.end());
  for (std::string_view name : drawn) {
    if (!listed.contains(name)) out.push_back(name);
  }
  return {};
}

// The pictures of each SmartArt diagram met: a diagram shown many times is read once, and its
// pictures are listed once.
using DiagramPictures = decltype(ShownPictures::diagrams);

// The pictures of the diagram whose graphic data this is, in the story part `story` (the
// paragraph's); none when it names no data part that is in the package.
Result<const PictureList*> diagram_pictures(const DocumentParts& parts, std::string_view story,
                                            const PartName& story_name, XmlNode graphic_data,
                                            DiagramPictures& diagrams) {
  Result<std::optional<RelatedPart>> data =
      related_part(parts, story_name, graphic_data.child(ns::dgm, "relIds").attribute(ns::r, "dm"));
  if (!data) return fail(std::move(data).error());
  if (!*data) return nullptr;
  auto [known, added] = diagrams.try_emplace({story, *(*data)->name});
  if (added) {
    if (Status listed = list_diagram_pictures(parts, story_name, **data, known->second); !listed) {
      diagrams.erase(known);
      return fail(std::move(listed).error());
    }
  }
  return &known->second;
}

// The identifying fields of a picture's bytes; `decodes` is asked only where the fields count
// once the picture decodes (TIFF, and PNG metadata after the image data). With a meter, the
// metadata read is charged to it. A PNG whose text was left unread (see codec::PngHeader) gives
// none, and sets `*unread` when given.
std::optional<ExifFieldList> exif_fields(Bytes bytes, const HeaderScan& scan,
                                         const std::function<bool()>& decodes,
                                         codec::MetadataMeter* meter = nullptr,
                                         bool* unread = nullptr) {
  if (scan.png) {
    if (!codec::within_pixel_limit(scan.png->width, scan.png->height)) return std::nullopt;
    return exif_of_tag_map(codec::png_exif_tags(bytes, *scan.png, decodes, meter, unread));
  }
  if (scan.jpeg_start) {
    const std::optional<codec::JpegHeader>& header = scan.jpeg;
    if (!header || !codec::within_pixel_limit(header->width, header->height) || !header->exif) {
      return std::nullopt;
    }
    return exif_of_tag_map(header->exif_tags);
  }
  if (is_tiff_start(bytes)) {
    if (!decodes()) return std::nullopt;
    return exif_of_tag_map(codec::read_tiff_ifd0(bytes, codec::kIdentifyingExifTagNumbers, meter));
  }
  return std::nullopt;
}

// The run's guard over one decode: charges the budget, asks the run whether to stop.
class SessionGuard final : public codec::DecodeGuard {
 public:
  SessionGuard(std::uint64_t& pixels_left, const StopQuery& stop)
      : pixels_left_(pixels_left), stop_(stop) {}

  bool admit(std::uint64_t work) override {
    if (work > pixels_left_) {
      refused_ = true;
      return false;
    }
    pixels_left_ -= work;
    return true;
  }

  bool stop() override {
    if (!stopped_ && stop_) stopped_ = stop_();
    return stopped_;
  }

  bool stopped() const { return stopped_; }
  bool refused() const { return refused_; }

 private:
  std::uint64_t& pixels_left_;
  const StopQuery& stop_;
  bool stopped_ = false;
  bool refused_ = false;
};

// An element that shows pictures, found by the walk of a list of paragraphs, its relationships not
// yet read.
struct ShowingElement {
  std::size_t paragraph;  // the first paragraph of the list that shows it
  XmlNode element;
  std::optional<std::string_view> id;  // a picture's relationship id; none for a diagram
};

// The elements of the paragraphs that show pictures, each read once, by the first paragraph of
// the list that shows them and in the order that paragraph shows them. A paragraph shows what
// lies anywhere below it, in the text boxes it holds too, so a text box's pictures are first
// shown by the outermost paragraph around them; the preview an equation object carries is the
// formula itself, not a picture, and is shown only by paragraphs inside the formula.
std::vector<ShowingElement> showing_elements(std::span<const Paragraph> paragraphs) {
  std::vector<ShowingElement> found;
  for_each_own_element(paragraphs, [&](const OwnElement& own) {
    if (own.local == "graphicData" && is_diagram(own.element)) {
      found.push_back({own.top, own.element, std::nullopt});
    } else if (own.outside_formula_from != kNoParagraph) {
      const std::optional<std::string_view> id =
          picture_relationship_id(own.element, own.local, [&] { return own.in_unshown_branch; });
      if (id) found.push_back({own.outside_formula_from, own.element, id});
    }
  });
  // Found in document order; a paragraph's own pictures may follow those a text box in it shows
  // first to a paragraph of its own.
  std::stable_sort(
      found.begin(), found.end(),
      [](const ShowingElement& a, const ShowingElement& b) { return a.paragraph < b.paragraph; });
  return found;
}

// What the elements show, read against the story part of the paragraph that shows them.
Result<std::vector<ShownPictures::Shown>> read_shown(const DocumentParts& parts,
                                                     const Paragraph& paragraph,
                                                     std::span<const ShowingElement> elements,
                                                     DiagramPictures& diagrams) {
  std::vector<ShownPictures::Shown> shown;
  PartPictures story(*parts.package, paragraph.part);
  PictureList named;
  for (const ShowingElement& showing : elements) {
    if (!showing.id) {
      Result<const PictureList*> pictures =
          diagram_pictures(parts, paragraph.part, story.source(), showing.element, diagrams);
      if (!pictures) return fail(std::move(pictures).error());
      if (*pictures != nullptr && !(*pictures)->empty()) shown.push_back({{}, *pictures});
    } else {
      named.clear();
      if (Status added = story.add(*showing.id, named); !added) {
        return fail(std::move(added).error());
      }
      for (std::string_view name : named) shown.push_back({name});
    }
  }
  return shown;
}

}  // namespace

PictureList ShownPictures::Entry::pictures() const {
  PictureList out;
  for (const Shown& item : shown) {
    if (item.diagram == nullptr) {
      out.push_back(item.picture);
    } else {
      out.insert(out.end(), item.diagram->begin(), item.diagram->end());
    }
  }
  return out;
}

Result<PictureList> picture_targets(const DocumentParts& parts, const Paragraph& paragraph) {
  DiagramPictures diagrams;
  const std::vector<ShowingElement> elements = showing_elements(std::span(&paragraph, 1));
  Result<std::vector<ShownPictures::Shown>> shown =
      read_shown(parts, paragraph, elements, diagrams);
  if (!shown) return fail(std::move(shown).error());
  return ShownPictures::Entry{0, std::move(*shown)}.pictures();
}

Result<PictureBullets> picture_bullets(const DocumentParts& parts) {
  PictureBullets bullets;
  if (!parts.numbering) return bullets;
  Result<const XmlDocument*> xml = part_xml(parts, *parts.numbering);
  if (!xml) return fail(std::move(xml).error());
  PartPictures numbering(*parts.package, parts.numbering->str());
  for (XmlNode bullet : (*xml)->root_element().children(ns::w, "numPicBullet")) {
    const std::optional<std::int64_t> id =
        parse_numbering_int(bullet.attribute(ns::w, "numPicBulletId"));
    if (!id || bullets.contains(*id)) continue;
    PictureList pictures;
    if (Status added = numbering.add_below(bullet, pictures); !added) {
      return fail(std::move(added).error());
    }
    if (!pictures.empty()) bullets.emplace(*id, pictures.front());
  }
  return bullets;
}

std::optional<std::string_view> paragraph_picture_bullet(const StyleSheet& sheet,
                                                         const PictureBullets& bullets,
                                                         const Paragraph& paragraph) {
  const ParagraphProps props = folded_paragraph_props(sheet, paragraph);
  // The level as the numbering part was read: the paragraphs of a list share it, and none walks
  // its children again.
  const ListLevel* level = list_level(sheet.numbering, props.num_id, props.ilvl);
  // Word draws the picture in place of a bullet character only.
  if (level == nullptr || level->number_format != "bullet" || !level->picture_bullet) {
    return std::nullopt;
  }
  const auto found = bullets.find(*level->picture_bullet);
  if (found == bullets.end()) return std::nullopt;
  return found->second;
}

ImageColorVerdict classify_image_color(std::string_view data) {
  codec::UnguardedDecode guard;
  const Bytes bytes = as_bytes(data);
  return analyse(bytes, scan_header(bytes), guard, false).colour.verdict;
}

ImageColorVerdict classify_rgb_pixels(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                      std::uint32_t height) {
  ColourTests tests(false);
  tests.start(width, height);
  tests.rows(pixels, height);
  return tests.verdict();
}

std::optional<ExifFieldList> read_image_exif(const DocxPackage& package,
                                             std::string_view part_name) {
  Result<std::string> bytes = read_part_bytes(package, PartName(part_name));
  if (!bytes) return std::nullopt;
  return extract_exif(*bytes);
}

std::optional<ExifFieldList> extract_exif(std::string_view data) {
  const Bytes bytes = as_bytes(data);
  const HeaderScan scan = scan_header(bytes);
  return exif_fields(bytes, scan, [&] {
    codec::UnguardedDecode guard;
    return analyse(bytes, scan, guard, true).decodes.value_or(false);
  });
}

// A picture's header as a session keeps it: the scan, and the EXIF fields it gives, read at the
// scan so that the metadata is walked once whichever check asks first.
struct PictureHeader {
  HeaderScan scan;
  std::optional<ExifFieldList> fields;
  // The metadata was left unread (the fields say nothing): what the run's metadata budget had
  // left, or what one picture's text may inflate to, could not pay for its text.
  bool fields_unread = false;
  bool fields_wait_on_decode = false;  // the fields count only once the picture decodes
  // A TIFF's fields are its directory's, read only once it decodes.
  bool tiff = false;
};

PictureSession::PictureSession(std::uint64_t pixel_budget, std::uint64_t metadata_budget)
    : pixels_left_(pixel_budget), metadata_left_(metadata_budget) {}

PictureSession::PictureSession(std::uint64_t pixel_budget)
    : PictureSession(pixel_budget, codec::kDocumentMetadataBudget) {}

const ShownPictures& PictureSession::shown(const StyleSheet& sheet, const DocumentParts& parts,
                                           std::span<const Paragraph> paragraphs) {
  if (shown_) return *shown_;
  shown_.emplace();
  Result<PictureBullets> bullets = picture_bullets(parts);
  if (!bullets) {
    shown_->failure = std::move(bullets).error();
    return *shown_;
  }
  const std::vector<ShowingElement> elements = showing_elements(paragraphs);
  const std::span<const ShowingElement> pending(elements);
  std::size_t next = 0;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    std::size_t end = next;
    while (end < pending.size() && pending[end].paragraph == i) ++end;
    Result<std::vector<ShownPictures::Shown>> found =
        read_shown(parts, paragraphs[i], pending.subspan(next, end - next), shown_->diagrams);
    next = end;
    if (!found) {
      shown_->failure = std::move(found).error();
      break;
    }
    // Most documents have no picture bullet, and then no paragraph's numbering is looked up.
    if (!bullets->empty()) {
      if (std::optional<std::string_view> bullet =
              paragraph_picture_bullet(sheet, *bullets, paragraphs[i])) {
        found->insert(found->begin(), {*bullet});
      }
    }
    if (!found->empty()) shown_->entries.push_back({i, std::move(*found)});
  }
  // Elements that name one relationship show one name, held once: it is compared by where it is
  // held before its text is, so a long name shown many times is read once. A diagram's pictures
  // are all listed where it is first shown, and read only then.
  std::unordered_set<const char*> held;
  std::unordered_set<std::string_view> names;
  std::unordered_set<const PictureList*> diagrams_read;
  const auto list = [&](std::size_t paragraph, std::string_view name) {
    if (held.insert(name.data()).second && names.insert(name).second) {
      shown_->distinct.push_back({paragraph, name});
    }
  };
  for (const ShownPictures::Entry& entry : shown_->entries) {
    for (const ShownPictures::Shown& item : entry.shown) {
      if (item.diagram == nullptr) {
        list(entry.paragraph, item.picture);
      } else if (diagrams_read.insert(item.diagram).second) {
        for (std::string_view name : *item.diagram) list(entry.paragraph, name);
      }
    }
  }
  return *shown_;
}

PictureSession::PictureSession() : PictureSession(codec::kDocumentPixelBudget) {}

PictureSession::Entry* PictureSession::known(std::string_view part_name) {
  const auto key = keys_by_part_.find(part_name);
  return key == keys_by_part_.end() ? nullptr : &entries_[key->second];
}

PictureSession::Entry& PictureSession::remember(std::string_view part_name,
                                                std::string_view bytes) {
  const Key key = key_of(bytes);
  keys_by_part_.emplace(std::string(part_name), key);
  return entries_[key];
}

PictureSession::Key PictureSession::key_of(std::string_view bytes) { return blake2b_256(bytes); }

PictureColour PictureSession::colour(const DocxPackage& package, std::string_view part_name,
                                     const StopQuery& stop) {
  Entry* entry = known(part_name);
  if (entry && entry->colour) return *entry->colour;
  Result<std::string> bytes = read_part_bytes(package, PartName(part_name));
  if (!bytes) return undecidable(codec::DecodeFailure::malformed);
  if (!entry) entry = &remember(part_name, *bytes);
  return colour_in(*entry, *bytes, stop);
}

PictureExif PictureSession::exif(const DocxPackage& package, std::string_view part_name,
                                 const StopQuery& stop) {
  Entry* entry = known(part_name);
  if (entry && entry->exif) return *entry->exif;
  Result<std::string> bytes = read_part_bytes(package, PartName(part_name));
  if (!bytes) return {};
  if (!entry) entry = &remember(part_name, *bytes);
  return exif_in(*entry, *bytes, stop);
}

PictureColour PictureSession::colour_of(std::string_view bytes, const StopQuery& stop) {
  return colour_in(entries_[key_of(bytes)], bytes, stop);
}

PictureExif PictureSession::exif_of(std::string_view bytes, const StopQuery& stop) {
  return exif_in(entries_[key_of(bytes)], bytes, stop);
}

std::shared_ptr<const PictureHeader> PictureSession::header_of(Entry& entry, std::string_view data,
                                                               const StopQuery& stop,
                                                               bool& stopped) {
  if (entry.header) return entry.header;
  const Bytes bytes = as_bytes(data);
  auto header = std::make_shared<PictureHeader>();
  // The text inflated is charged to the metadata budget, the directories only noted; all of it is
  // watched for a stop as pixels are (the guard is only asked whether to stop).
  SessionGuard guard(pixels_left_, stop);
  codec::MetadataMeter meter(metadata_left_, guard);
  header->scan = scan_header(bytes, &meter);
  header->tiff = !header->scan.png && !header->scan.jpeg_start && is_tiff_start(bytes);
  bool unread = false;
  if (header->tiff) {
    header->fields_wait_on_decode = true;
  } else {
    header->fields = exif_fields(
        bytes, header->scan,
        [&] {
          header->fields_wait_on_decode = true;
          return true;
        },
        &meter, &unread);
  }
  stopped = guard.stopped();
  if (stopped) return nullptr;
  // Only a PNG's text draws on the budget. What the budget could not pay for is left unread, and
  // the picture is not scanned again for it: it is judged on what was read.
  header->fields_unread = unread || (meter.refused() && header->scan.png.has_value());
  if (header->fields_unread) header->fields.reset();
  // The fields are read: what the scan kept of the metadata is no longer needed (a header may be
  // kept until its colour is asked for, and the metadata of many pictures with it).
  if (header->scan.png) {
    header->scan.png->exif.reset();
    header->scan.png->raw_profile.reset();
  }
  if (header->scan.jpeg) {
    header->scan.jpeg->exif.reset();
    header->scan.jpeg->exif_tags.reset();
  }
  entry.header = std::move(header);
  return entry.header;
}

void PictureSession::settle(Entry& entry) {
  if (!entry.header) return;
  const PictureHeader& header = *entry.header;
  // The fields the scan read are the answer once nothing waits on the decode; metadata left
  // unread is the answer at once.
  if (!entry.exif && header.fields_unread) {
    entry.exif = PictureExif{std::nullopt, true};
  } else if (!entry.exif && !header.tiff && (!header.fields_wait_on_decode || entry.decodes)) {
    const bool count = !header.fields_wait_on_decode || *entry.decodes;
    entry.exif = PictureExif{count ? header.fields : std::nullopt, false};
  }
  // A TIFF's fields are read from its directory after the decode, not from the header.
  if (entry.colour && (entry.exif || header.tiff)) entry.header.reset();
}

PictureColour PictureSession::colour_in(Entry& entry, std::string_view bytes,
                                        const StopQuery& stop) {
  if (entry.colour) return *entry.colour;
  bool stopped = false;
  const std::shared_ptr<const PictureHeader> header = header_of(entry, bytes, stop, stopped);
  if (stopped || !header) return undecidable(codec::DecodeFailure::cancelled);
  SessionGuard guard(pixels_left_, stop);
  const Analysis analysis = analyse(as_bytes(bytes), header->scan, guard, false);
  if (guard.stopped()) return undecidable(codec::DecodeFailure::cancelled);
  entry.colour = analysis.colour;
  if (analysis.decodes) entry.decodes = analysis.decodes;
  settle(entry);
  return analysis.colour;
}

PictureExif PictureSession::exif_in(Entry& entry, std::string_view data, const StopQuery& stop) {
  if (entry.exif) return *entry.exif;
  const Bytes bytes = as_bytes(data);
  bool stopped = false;
  const std::shared_ptr<const PictureHeader> header = header_of(entry, data, stop, stopped);
  if (stopped || !header) return {};
  if (header->fields_unread) {
    settle(entry);
    return *entry.exif;
  }
  const auto decodes = [&] {
    if (!entry.decodes) {
      SessionGuard guard(pixels_left_, stop);
      const Analysis analysis = analyse(bytes, header->scan, guard, true);
      stopped = guard.stopped();
      if (stopped || !analysis.decodes) return false;
      entry.decodes = analysis.decodes;
      // The decode that answered gave the colour as well.
      if (!entry.colour) entry.colour = analysis.colour;
    }
    return *entry.decodes;
  };
  std::optional<ExifFieldList> fields;
  if (header->tiff) {
    // The decode that answered was charged for the file's bytes, its directory among them.
    fields = exif_fields(bytes, header->scan, decodes);
  } else if (header->fields && (!header->fields_wait_on_decode || decodes())) {
    fields = header->fields;
  }
  if (!stopped) entry.exif = PictureExif{fields, false};
  settle(entry);
  return {fields, false};
}

}  // namespace velqor
