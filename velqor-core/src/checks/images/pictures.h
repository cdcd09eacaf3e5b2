// Picture analysis as the check groups see it: which pictures a paragraph shows, whether a
// picture is in colour, and the identifying EXIF fields of a picture. The free functions are pure
// computation on bytes; a PictureSession holds what one check run has learnt of its pictures, so
// that the same bytes are decoded once and the run's decoding stays within its pixel budget.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checks/images/digest.h"
#include "result.h"
#include "stop_poll.h"

namespace velqor {

struct DocumentParts;
struct Paragraph;
struct PictureHeader;
struct StyleSheet;
class DocxPackage;

// The verdict on one picture. The numeric values are part of the interface: callers compare the
// byte.
enum class ImageColorVerdict : std::uint8_t {
  Color = 0,       // the picture is in colour
  FaintColor = 1,  // a small or faint coloured area the share tests do not reach
  Grayscale = 2,
  Undecidable = 255  // see UndecidableReason
};

// Why a picture is Undecidable.
enum class UndecidableReason : std::uint8_t {
  none,              // not Undecidable
  unreadable,        // the part cannot be read, is no format read here, or does not decode
  over_pixel_limit,  // more pixels than one picture may have (PIXEL_LIMIT)
  over_held_limit,   // a progressive JPEG or interlaced PNG too large to hold whole while decoding
  over_budget,       // the run's budget of decoded pixels would be passed: not decoded
  cancelled,         // the run was cancelled while the picture was being decoded
};

// A colour verdict with the reason behind an Undecidable one.
struct PictureColour {
  ImageColorVerdict verdict = ImageColorVerdict::Undecidable;
  UndecidableReason reason = UndecidableReason::unreadable;
  // The picture's size as its header gives it, for over_pixel_limit (0 otherwise).
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PictureColour&, const PictureColour&) = default;
};

// Part names (no leading "/") of the pictures one paragraph shows, in document order, duplicates
// kept. Each views the name its relationship resolves to, held once by the package's relationships
// however many elements name it, and lives as long as the package.
using PictureList = std::vector<std::string_view>;

// "{tag name}={cleaned value}" lines, then "含 GPS 定位信息" when the picture carries a GPS block.
// Never empty when present.
using ExifFieldList = std::vector<std::string>;

// The identifying EXIF fields of a picture as a check run learns them: the fields, or none; or
// that its metadata was left unread (its compressed text passed what the run may still inflate,
// or what one picture may), and then the fields say nothing.
struct PictureExif {
  std::optional<ExifFieldList> fields;
  bool unread = false;
  friend bool operator==(const PictureExif&, const PictureExif&) = default;
};

// The pictures in the paragraph's subtree, resolved against the paragraph's story part:
// DrawingML blips (by r:embed, else r:link), VML image data (old-style pictures, watermarks,
// previews of embedded objects other than equations) and VML picture fills, the VML ones only in
// the branch of an mc:AlternateContent that Word shows; and the pictures of each SmartArt
// diagram in it, which its data and drawing parts name. The preview of an equation object is
// the formula, not a picture. Unknown and external relationships are skipped; a target missing
// from the package is listed (a reader sees a broken picture there). Fails only when a part
// named (the story part, a diagram part) or its relationships cannot be read (the package's
// message).
// Check groups pass their context's parts: picture analysis sits below the check context.
Result<PictureList> picture_targets(const DocumentParts& parts, const Paragraph& paragraph);

// The picture bullets of the numbering part: each w:numPicBullet's picture (VML image data or a
// DrawingML blip, the first it holds), resolved against the numbering part, by its
// numPicBulletId. Empty without a numbering part or picture bullets. Fails when the numbering
// part or its relationships cannot be read.
using PictureBullets = std::map<std::int64_t, std::string_view>;
Result<PictureBullets> picture_bullets(const DocumentParts& parts);

// The picture bullet Word draws before the paragraph: its numbering level (numId and ilvl through
// its style and direct formatting) is a bullet level (w:numFmt "bullet") whose
// w:lvlPicBulletId names one of the bullets. None otherwise.
std::optional<std::string_view> paragraph_picture_bullet(const StyleSheet& sheet,
                                                         const PictureBullets& bullets,
                                                         const Paragraph& paragraph);

// The pictures the paragraphs of a list show, paragraph by paragraph up to the first that fails:
// each paragraph's picture bullet, then what picture_targets lists for it that no paragraph
// before it in the list shows (a text box's pictures are shown by the paragraph that holds the
// box as well as by the box's own paragraphs, and are held by the outermost). Each distinct
// picture is also listed once, at the first paragraph that shows it.
struct ShownPictures {
  // What one element of a paragraph shows: the picture it names, or the pictures of a SmartArt
  // diagram. A diagram's pictures are listed once for the list, however many elements show it.
  struct Shown {
    std::string_view picture;              // when not a diagram
    const PictureList* diagram = nullptr;  // the diagram's pictures, never empty
  };
  struct Entry {
    std::size_t paragraph;     // index into the list
    std::vector<Shown> shown;  // in the order the paragraph shows them, never empty
    // Every picture of the entry, in that order (picture_targets' list, less what an earlier
    // paragraph of the list shows).
    PictureList pictures() const;
  };
  struct Distinct {
    std::size_t paragraph;  // index into the list
    std::string_view name;
  };
  std::vector<Entry> entries;          // in paragraph order
  std::vector<Distinct> distinct;      // in the order first shown
  std::optional<std::string> failure;  // the message of the paragraph after the last entry's
  // The pictures of each SmartArt diagram shown, by the story part that shows it and its data
  // part (the story's relationships name the diagram's drawing too); entries point into it.
  std::map<std::pair<std::string_view, std::string_view>, PictureList> diagrams;
};

// Colour verdict on a picture's bytes (PNG, JPEG, TIFF or GIF, sniffed in that order). Never
// fails: whatever cannot be read is Undecidable. No budget applies.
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

// What one check run has learnt of its pictures. Pictures with the same bytes (the same part, or
// parts of the same digest) are decoded once, whichever group asks first; a decode is charged to
// the run's pixel budget before it starts, and a picture the rest of the budget cannot pay for is
// not decoded but Undecidable (over_budget). A picture's metadata is read once, at the first
// question; the compressed text it inflates is charged to the run's metadata budget, first come
// first served, and text that budget cannot pay for is left unread (the picture is still judged
// on its pixels). Its directories draw on no budget: they are read whatever came before. `stop`
// is asked between bands of decoded rows and while metadata is read, and true stops the work (the
// run is being cancelled); results of work cut short are not kept.
class PictureSession {
 public:
  PictureSession(std::uint64_t pixel_budget, std::uint64_t metadata_budget);
  explicit PictureSession(std::uint64_t pixel_budget);  // with kDocumentMetadataBudget
  PictureSession();  // with kDocumentPixelBudget and kDocumentMetadataBudget

  // The colour verdict of a package part; a part that cannot be read is unreadable.
  PictureColour colour(const DocxPackage& package, std::string_view part_name,
                       const StopQuery& stop);
  // The identifying EXIF fields of a package part, as read_image_exif; a picture whose fields
  // count only once it decodes, and that the pixel budget cannot pay for, gives none.
  PictureExif exif(const DocxPackage& package, std::string_view part_name, const StopQuery& stop);

  // The same for a picture's bytes (hashed at each call, to find what is known of them).
  PictureColour colour_of(std::string_view bytes, const StopQuery& stop);
  PictureExif exif_of(std::string_view bytes, const StopQuery& stop);

  // The pictures the run's paragraphs show, found on the first call (each group that looks at
  // pictures would otherwise walk every paragraph again); later calls must pass the same list.
  const ShownPictures& shown(const StyleSheet& sheet, const DocumentParts& parts,
                             std::span<const Paragraph> paragraphs);

  // The pixels the run may still decode.
  std::uint64_t pixels_left() const { return pixels_left_; }
  // The bytes of compressed metadata text the run may still inflate.
  std::uint64_t metadata_left() const { return metadata_left_; }

 private:
  // Identical bytes: their digest. A checksum would not do: a few bytes a picture does not show
  // (a comment) give it any checksum, and it would take the verdicts of another picture.
  using Key = Digest;
  struct Entry {
    std::optional<PictureColour> colour;
    std::optional<bool> decodes;  // whether every pixel decoded (for the EXIF trust rules)
    std::optional<PictureExif> exif;
    // The picture's header, scanned at the first question and kept while a question may still
    // need it (until both answers are known, or no answer waits on a decode).
    std::shared_ptr<const PictureHeader> header;
  };

  // The entry of a part already met, if any.
  Entry* known(std::string_view part_name);
  // The entry of a part met for the first time, by its bytes: a part's bytes are hashed once
  // however many questions are asked of it (they do not change during a run).
  Entry& remember(std::string_view part_name, std::string_view bytes);
  static Key key_of(std::string_view bytes);
  // The entry's header, scanned if need be with its compressed text charged to the metadata
  // budget; none when a stop is asked for (then `stopped`).
  std::shared_ptr<const PictureHeader> header_of(Entry& entry, std::string_view bytes,
                                                 const StopQuery& stop, bool& stopped);
  // Takes the fields from the entry's header once they are settled, and lets the header go once
  // no question needs it.
  static void settle(Entry& entry);
  PictureColour colour_in(Entry& entry, std::string_view bytes, const StopQuery& stop);
  PictureExif exif_in(Entry& entry, std::string_view bytes, const StopQuery& stop);

  std::uint64_t pixels_left_;
  std::uint64_t metadata_left_;
  std::optional<ShownPictures> shown_;
  std::map<std::string, Key, std::less<>> keys_by_part_;
  std::map<Key, Entry> entries_;
};

}  // namespace velqor
