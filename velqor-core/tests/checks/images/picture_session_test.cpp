// What one check run learns of its pictures: identical bytes decoded once, a pixel budget that
// refuses pictures it cannot pay for, and decodes cut short by a cancel; and verdicts reached a
// band of rows at a time that are those of the whole decoded picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checks/images/codec/decoding.h"
#include "checks/images/codec/limits.h"
#include "checks/images/codec/png.h"
#include "checks/images/pictures.h"
#include "docx_builder.h"
#include "jpeg_oracle.h"
#include "opened_docx.h"
#include "peak_memory.h"
#include "picture_writers.h"
#include "sanitizer.h"

namespace velqor {

// A picture's fields as a failed expectation shows them.
void PrintTo(const PictureExif& exif, std::ostream* out) {
  *out << (exif.unread ? "left unread, " : "read, ")
       << (exif.fields ? ::testing::PrintToString(*exif.fields) : "no fields");
}

namespace {

using namespace test_pictures;
using codec::decode_work;

const StopQuery kNeverStop;

constexpr PictureColour verdict(ImageColorVerdict v) { return {v, UndecidableReason::none}; }
constexpr PictureColour undecidable(UndecidableReason reason) {
  return {ImageColorVerdict::Undecidable, reason};
}

// A colourful RGB PNG; `tag` changes the bytes (a text chunk) but not the picture.
std::string colour_png(std::uint32_t width, std::uint32_t height, const std::string& tag = "") {
  std::string png =
      encode_rgb_png(width, height, rgb_fill(std::size_t{width} * height, 200, 40, 40));
  if (tag.empty()) return png;
  // After the 8-byte signature and the 25-byte IHDR chunk.
  return png.insert(33, png_chunk("tEXt", std::string("t\0", 2) + tag));
}

std::string grey_mode_png(std::uint32_t width, std::uint32_t height) {
  PngSpec spec;
  spec.width = width;
  spec.height = height;
  spec.colour_type = PNG_COLOR_TYPE_GRAY;
  spec.rows = std::string(std::size_t{width} * height, '\x40');
  return encode_png(spec);
}

TEST(PictureSession, IdenticalBytesAreDecodedOnce) {
  const std::string png = colour_png(300, 200);
  const std::uint64_t work = decode_work(300, 200);
  PictureSession session(work);
  EXPECT_EQ(session.colour_of(png, kNeverStop), verdict(ImageColorVerdict::Color));
  EXPECT_EQ(session.pixels_left(), 0u);
  // The same bytes again cost nothing; other bytes of the same picture are another decode.
  EXPECT_EQ(session.colour_of(png, kNeverStop), verdict(ImageColorVerdict::Color));
  EXPECT_EQ(session.colour_of(colour_png(300, 200, "other"), kNeverStop),
            undecidable(UndecidableReason::over_budget));
}

TEST(PictureSession, TheSamePartOrTheSameBytesUnderTwoNames) {
  const std::string png = colour_png(100, 100);
  testdocx::DocxBuilder doc;
  doc.part("word/media/a.png", png);
  doc.part("word/media/b.png", png);
  doc.part("word/media/c.png", colour_png(100, 100, "c"));
  const testdocx::OpenedDocx opened = testdocx::open_built(doc);
  ASSERT_TRUE(opened.package);
  PictureSession session(2 * decode_work(100, 100));
  for (const char* name : {"word/media/a.png", "word/media/b.png", "word/media/a.png"}) {
    EXPECT_EQ(session.colour(*opened.package, name, kNeverStop), verdict(ImageColorVerdict::Color))
        << name;
  }
  EXPECT_EQ(session.pixels_left(), decode_work(100, 100));
  EXPECT_EQ(session.colour(*opened.package, "word/media/c.png", kNeverStop),
            verdict(ImageColorVerdict::Color));
  EXPECT_EQ(session.pixels_left(), 0u);
  EXPECT_EQ(session.colour(*opened.package, "word/media/none.png", kNeverStop),
            undecidable(UndecidableReason::unreadable));
}

TEST(PictureSession, TheBudgetChargesWhatIsDecoded) {
  codec::test::EncodeOptions grey_jpeg;
  grey_jpeg.space = codec::test::EncodeSpace::grey;
  grey_jpeg.sampling = {{1, 1}};
  const std::vector<std::uint8_t> jpeg_bytes = codec::test::encode_jpeg(grey_jpeg);
  const std::string grey_jpeg_file(jpeg_bytes.begin(), jpeg_bytes.end());
  GifSpec grey_gif;
  grey_gif.global_palette = grey_ramp(4);
  grey_gif.indices = std::string(16, '\1');
  struct Case {
    const char* name;
    std::string bytes;
    PictureColour with_no_budget;
  };
  const std::vector<Case> cases = {
      // Answered from the header: nothing is decoded, so nothing is charged.
      {"grey PNG", grey_mode_png(40, 40), verdict(ImageColorVerdict::Grayscale)},
      {"grey JPEG", grey_jpeg_file, verdict(ImageColorVerdict::Grayscale)},
      {"grey TIFF", simple_tiff(4, 4, 1, 1, std::string(16, 'a')),
       verdict(ImageColorVerdict::Grayscale)},
      {"no picture at all", "not a picture", undecidable(UndecidableReason::unreadable)},
      // Decoded, or read through to find broken data: refused.
      {"colour PNG", colour_png(40, 40), undecidable(UndecidableReason::over_budget)},
      {"grey-ramp GIF", encode_gif(grey_gif), undecidable(UndecidableReason::over_budget)},
      {"RGB TIFF", simple_tiff(4, 4, 3, 2, std::string(48, 'a')),
       undecidable(UndecidableReason::over_budget)},
  };
  for (const Case& c : cases) {
    PictureSession session(0);
    EXPECT_EQ(session.colour_of(c.bytes, kNeverStop), c.with_no_budget) << c.name;
  }
  // A side under 64 pixels costs as much as 64: the reduction works on no fewer.
  PictureSession session(decode_work(1, 5000) - 1);
  EXPECT_EQ(session.colour_of(colour_png(1, 5000), kNeverStop),
            undecidable(UndecidableReason::over_budget));
}

TEST(PictureSession, PicturesTooLargeToHoldCostNothing) {
  // Eleven progressive pictures at the pixel limit, each a little different: none is decoded,
  // and the budget is left for the pictures after them.
  PictureSession session(decode_work(100, 100));
  for (std::uint8_t variant = 1; variant <= 11; ++variant) {
    EXPECT_EQ(session.colour_of(progressive_eob_jpeg(13376, 13376, 100, variant), kNeverStop),
              undecidable(UndecidableReason::over_held_limit));
  }
  EXPECT_EQ(session.colour_of(colour_png(100, 100), kNeverStop), verdict(ImageColorVerdict::Color));
}

TEST(PictureSession, ADecodeCutShortByAStopIsNotKept) {
  // Large enough for the decoder to ask between its bands.
  const std::string png = colour_png(2000, 2000);
  PictureSession session;
  int asked = 0;
  const StopQuery stop_at_once = [&] {
    ++asked;
    return true;
  };
  EXPECT_EQ(session.colour_of(png, stop_at_once), undecidable(UndecidableReason::cancelled));
  EXPECT_GE(asked, 1);
  EXPECT_EQ(session.colour_of(png, kNeverStop), verdict(ImageColorVerdict::Color));
}

TEST(PictureSession, FieldsAndColourShareOneDecode) {
  // An RGB TIFF's fields count only once it decodes; the decode that says so gives its colour.
  const std::string tiff =
      simple_tiff(8, 8, 3, 2, rgb_fill(64, 10, 200, 10), {{0x010F, 2, 6, "Nikon"}});
  PictureSession session(decode_work(8, 8));
  EXPECT_EQ(session.exif_of(tiff, kNeverStop).fields, ExifFieldList{"Make=Nikon"});
  EXPECT_EQ(session.pixels_left(), 0u);
  EXPECT_EQ(session.colour_of(tiff, kNeverStop), verdict(ImageColorVerdict::Color));
  // Without the budget to decode it, the fields do not count.
  PictureSession spent(0);
  EXPECT_EQ(spent.exif_of(tiff, kNeverStop), PictureExif{});
}

// Sets the four bytes at `at` so that the CRC-32 of the whole becomes `target`. The CRC is affine
// in the message's bits, and any 32 consecutive bits reach every value: the bits to set solve a 32
// × 32 system over GF(2).
void forge_crc32(std::string& bytes, std::size_t at, std::uint32_t target) {
  const auto crc = [&] {
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  };
  bytes.replace(at, 4, 4, '\0');
  const std::uint32_t base = crc();
  // basis[p]: a change of the CRC whose highest bit is p; made_of[p]: the patch bits that make it.
  std::array<std::uint32_t, 32> basis{};
  std::array<std::uint32_t, 32> made_of{};
  for (int bit = 0; bit < 32; ++bit) {
    bytes[at + bit / 8] = static_cast<char>(1 << (bit % 8));
    std::uint32_t change = crc() ^ base;
    bytes[at + bit / 8] = '\0';
    std::uint32_t combination = 1u << bit;
    for (int p = 31; p >= 0 && change != 0; --p) {
      if ((change >> p & 1) == 0) continue;
      if (basis[p] == 0) {
        basis[p] = change;
        made_of[p] = combination;
        break;
      }
      change ^= basis[p];
      combination ^= made_of[p];
    }
  }
  std::uint32_t wanted = target ^ base;
  std::uint32_t patch = 0;
  for (int p = 31; p >= 0; --p) {
    if ((wanted >> p & 1) == 0) continue;
    ASSERT_NE(basis[p], 0u);
    wanted ^= basis[p];
    patch ^= made_of[p];
  }
  for (int bit = 0; bit < 32; ++bit) {
    if (patch >> bit & 1)
      bytes[at + bit / 8] = static_cast<char>(bytes[at + bit / 8] | 1 << (bit % 8));
  }
}

// A JPEG segment: marker, big-endian length counting itself, payload.
std::string jpeg_segment(int marker, const std::string& payload) {
  std::string out;
  out += '\xFF';
  out += static_cast<char>(marker);
  put_be16(out, static_cast<std::uint16_t>(payload.size() + 2));
  return out + payload;
}

// Former fault: the session knew pictures by their size and CRC-32, so that of two different
// pictures of one size and one CRC-32 (four bytes of a comment segment give a picture any CRC)
// the second took the first one's colour and EXIF fields, in either order.
TEST(PictureSession, TwoPicturesOfOneChecksumKeepTheirOwnVerdicts) {
  codec::test::EncodeOptions grey_options;
  grey_options.space = codec::test::EncodeSpace::grey;
  grey_options.sampling = {{1, 1}};
  const std::vector<std::uint8_t> grey_scan = codec::test::encode_jpeg(grey_options);
  const std::vector<std::uint8_t> colour_scan = codec::test::encode_jpeg({});
  const std::string exif =
      std::string("Exif\0\0", 6) + exif_block({{0x013B, 2, 6, std::string("zhang\0", 6)}});
  // Both 1,367 bytes, a comment segment after the start of image filling up the difference.
  constexpr std::size_t kSize = 1367;
  const auto with_comment = [&](const std::vector<std::uint8_t>& scan,
                                const std::string& segments) {
    const std::string rest = segments + std::string(scan.begin() + 2, scan.end());
    EXPECT_LE(rest.size() + 2 + 4 + 4, kSize);
    return std::string("\xFF\xD8", 2) +
           jpeg_segment(0xFE, std::string(kSize - rest.size() - 6, 'c')) + rest;
  };
  const std::string colourful = with_comment(colour_scan, jpeg_segment(0xE1, exif));
  std::string grey = with_comment(grey_scan, "");
  ASSERT_EQ(grey.size(), kSize);
  ASSERT_EQ(colourful.size(), kSize);
  forge_crc32(grey, 6,
              static_cast<std::uint32_t>(
                  ::crc32(0, reinterpret_cast<const Bytef*>(colourful.data()), kSize)));
  ASSERT_EQ(::crc32(0, reinterpret_cast<const Bytef*>(grey.data()), kSize),
            ::crc32(0, reinterpret_cast<const Bytef*>(colourful.data()), kSize));

  testdocx::DocxBuilder doc;
  doc.part("word/media/grey.jpeg", grey);
  doc.part("word/media/colourful.jpeg", colourful);
  const testdocx::OpenedDocx opened = testdocx::open_built(doc);
  ASSERT_TRUE(opened.package);
  struct Expected {
    const char* name;
    PictureColour colour;
    std::optional<ExifFieldList> fields;
  };
  const Expected kGrey{"word/media/grey.jpeg", verdict(ImageColorVerdict::Grayscale), std::nullopt};
  const Expected kColourful{"word/media/colourful.jpeg", verdict(ImageColorVerdict::Color),
                            ExifFieldList{"Artist=zhang"}};
  for (const bool grey_first : {true, false}) {
    for (const bool fields_first : {true, false}) {
      PictureSession session;
      for (const Expected* picture :
           grey_first ? std::vector{&kGrey, &kColourful} : std::vector{&kColourful, &kGrey}) {
        SCOPED_TRACE(std::string(picture->name) + (grey_first ? ", grey first" : ", grey last") +
                     (fields_first ? ", fields first" : ", colour first"));
        if (fields_first) {
          EXPECT_EQ(session.exif(*opened.package, picture->name, kNeverStop).fields,
                    picture->fields);
        }
        EXPECT_EQ(session.colour(*opened.package, picture->name, kNeverStop), picture->colour);
        EXPECT_EQ(session.exif(*opened.package, picture->name, kNeverStop).fields, picture->fields);
      }
    }
  }
}

// A grey JPEG (its scan is never decoded) whose EXIF holds `entries` entries of Make, all naming
// one value of "Canon" and `spaces` spaces; `variant` makes pictures of distinct bytes.
std::string jpeg_with_heavy_exif(std::size_t entries, int variant = 0,
                                 std::size_t spaces = 100000) {
  codec::test::EncodeOptions grey;
  grey.space = codec::test::EncodeSpace::grey;
  grey.sampling = {{1, 1}};
  const std::vector<std::uint8_t> encoded = codec::test::encode_jpeg(grey);
  const std::string block = shared_value_block(std::vector<SharedValueEntry>(entries, {0x010F, 2}),
                                               "Canon" + std::string(spaces, ' '));
  std::string segments;
  const auto add_segment = [&](int marker, const std::string& payload) {
    segments += '\xFF';
    segments += static_cast<char>(marker);
    put_be16(segments, static_cast<std::uint16_t>(payload.size() + 2));
    segments += payload;
  };
  add_segment(0xFE, "picture " + std::to_string(variant));
  for (std::size_t at = 0; at < block.size(); at += 65000) {
    add_segment(0xE1, std::string("Exif\0\0", 6) + block.substr(at, 65000));
  }
  std::string jpeg(encoded.begin(), encoded.end());
  return jpeg.insert(2, segments);
}

// A 16 × 16 colour JPEG with an APP1 segment of `exif` (a TIFF-structured block) before its own.
std::string camera_jpeg(std::string_view exif) {
  const std::vector<std::uint8_t> scan = codec::test::encode_jpeg({});
  return std::string("\xFF\xD8", 2) +
         jpeg_segment(0xE1, std::string("Exif\0\0", 6) + std::string(exif)) +
         std::string(scan.begin() + 2, scan.end());
}

// `count` compressed text chunks under an EXIF keyword, each inflating to `size` bytes of text that
// holds no EXIF data.
std::string heavy_text_chunks(int count, std::size_t size = 1000000,
                              std::string_view keyword = "Raw profile type exif") {
  const std::string chunk = png_chunk("zTXt", std::string(keyword) + std::string("\0\0", 2) +
                                                  zlib_compress(std::string(size, 'x')));
  std::string chunks;
  for (int i = 0; i < count; ++i) chunks += chunk;
  return chunks;
}

// A grey PNG with `chunks` (each a little under kPngTextInflateLimit) compressed "Raw profile
// type exif" text chunks; `variant` makes pictures of distinct bytes.
std::string png_with_heavy_text(int variant = 0, int chunks = 4) {
  // After the 8-byte signature and the 25-byte IHDR chunk.
  return grey_mode_png(40, 40).insert(
      33, png_chunk("tEXt", "t" + std::string(1, '\0') + std::to_string(variant)) +
              heavy_text_chunks(chunks));
}

TEST(PictureSession, APicturesMetadataIsReadOnceForBothChecks) {
  // The text inflated is charged to the metadata budget, a unit a byte: a second read of it would
  // charge it again. A directory draws on no budget. Nothing is charged to the pixels.
  struct Case {
    const char* name;
    std::string bytes;
    PictureExif exif;
    std::uint64_t charged;
  };
  const std::vector<Case> cases = {
      {"JPEG", jpeg_with_heavy_exif(20000), {ExifFieldList{"Make=Canon"}, false}, 0},
      {"PNG", png_with_heavy_text(), {}, 4000000},
      // Its fifth chunk passes what one picture's text may inflate to (4 MiB): left unread, and
      // the picture is not scanned again for it.
      {"PNG of five chunks", png_with_heavy_text(0, 5), {std::nullopt, true}, 4194304},
  };
  for (const Case& c : cases) {
    constexpr std::uint64_t kPixels = 1000000;
    constexpr std::uint64_t kMetadata = 100000000;
    std::vector<std::uint64_t> charged;
    for (const char* order : {"colour", "fields", "colour, fields", "fields, colour"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + order);
      PictureSession session(kPixels, kMetadata);
      const std::string_view asked(order);
      if (asked.starts_with("fields")) {
        EXPECT_EQ(session.exif_of(c.bytes, kNeverStop), c.exif);
      }
      EXPECT_EQ(session.colour_of(c.bytes, kNeverStop), verdict(ImageColorVerdict::Grayscale));
      if (asked.ends_with("fields")) {
        EXPECT_EQ(session.exif_of(c.bytes, kNeverStop), c.exif);
      }
      EXPECT_EQ(session.pixels_left(), kPixels);
      charged.push_back(kMetadata - session.metadata_left());
    }
    EXPECT_EQ(charged, std::vector<std::uint64_t>(4, c.charged)) << c.name;
  }
}

// Past the metadata budget, text is left unread; a directory draws on no budget, and a JPEG's is
// read after it all the same (former fault: left unread as well, its fields lost).
TEST(PictureSession, PastTheMetadataBudgetTextIsLeftUnreadAndDirectoriesRead) {
  PictureSession yardstick(0, 1000000000);
  ASSERT_EQ(yardstick.colour_of(png_with_heavy_text(0), kNeverStop),
            verdict(ImageColorVerdict::Grayscale));
  const std::uint64_t one = 1000000000 - yardstick.metadata_left();
  ASSERT_GT(one, 0u);
  // Enough for three of ten such pictures: the others are still judged, but their text is left
  // unread, and no pixel of the budget goes to it.
  constexpr std::uint64_t kPixels = 1000000;
  PictureSession session(kPixels, 3 * one + one / 2);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE("PNG " + std::to_string(i));
    const std::string bytes = png_with_heavy_text(i);
    EXPECT_EQ(session.colour_of(bytes, kNeverStop), verdict(ImageColorVerdict::Grayscale));
    EXPECT_EQ(session.exif_of(bytes, kNeverStop),
              (i < 3 ? PictureExif{} : PictureExif{std::nullopt, true}));
  }
  const std::uint64_t left = session.metadata_left();
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE("JPEG " + std::to_string(i));
    const std::string bytes = jpeg_with_heavy_exif(20000, i);
    EXPECT_EQ(session.colour_of(bytes, kNeverStop), verdict(ImageColorVerdict::Grayscale));
    EXPECT_EQ(session.exif_of(bytes, kNeverStop),
              (PictureExif{ExifFieldList{"Make=Canon"}, false}));
  }
  EXPECT_EQ(session.metadata_left(), left);
  EXPECT_EQ(session.pixels_left(), kPixels);
}

// Former fault: a picture whose EXIF text passed what one picture may inflate, and every picture
// once the metadata read had spent the pixel budget, was undecidable: its colour was never
// judged.
TEST(PictureSession, APictureWhoseMetadataIsLeftUnreadIsJudgedOnItsPixels) {
  // Five EXIF text chunks, each just under the limit of one chunk.
  std::string five = colour_png(16, 16);
  five.insert(33, heavy_text_chunks(5, codec::kPngTextInflateLimit - 1, "exif"));
  EXPECT_EQ(classify_image_color(five), ImageColorVerdict::Color);
  EXPECT_EQ(extract_exif(five), std::nullopt);
  PictureSession session;
  EXPECT_EQ(session.colour_of(five, kNeverStop), verdict(ImageColorVerdict::Color));
  EXPECT_EQ(session.exif_of(five, kNeverStop), (PictureExif{std::nullopt, true}));
  // With the run's metadata budget spent: the text is left unread, the pixels judged. A colour
  // JPEG's EXIF directory draws on no budget: it is read all the same, and its pixels too.
  const std::string jpeg = camera_jpeg(exif_make_block("Canon"));
  PictureSession spent(codec::kDocumentPixelBudget, 0);
  EXPECT_EQ(spent.colour_of(five, kNeverStop), verdict(ImageColorVerdict::Color));
  EXPECT_EQ(spent.exif_of(five, kNeverStop), (PictureExif{std::nullopt, true}));
  EXPECT_EQ(spent.colour_of(jpeg, kNeverStop), verdict(ImageColorVerdict::Color));
  EXPECT_EQ(spent.exif_of(jpeg, kNeverStop), (PictureExif{ExifFieldList{"Make=Canon"}, false}));
  PictureSession rich;
  EXPECT_EQ(rich.exif_of(jpeg, kNeverStop).fields, ExifFieldList{"Make=Canon"});
}

// Former fault: the text of such pictures was charged to the pixel budget, and once some 430 of
// them had spent it, the rest (pictures of a few hundred pixels) were refused. Past the metadata
// budget their text is left unread and their colour judged as that of pictures without text.
TEST(PictureSession, ManyPicturesOfHeavyTextAreAllJudged) {
  const std::string chunks = heavy_text_chunks(4, codec::kPngTextInflateLimit - 1, "exif");
  PictureSession session;
  std::vector<bool> unread;
  for (int i = 0; i < 500; ++i) {
    std::string png = colour_png(16, 16, std::to_string(i));
    png.insert(33, chunks);
    ASSERT_EQ(session.colour_of(png, kNeverStop), verdict(ImageColorVerdict::Color)) << i;
    const PictureExif exif = session.exif_of(png, kNeverStop);
    EXPECT_EQ(exif.fields, std::nullopt) << i;
    unread.push_back(exif.unread);
  }
  // The text of the first pictures is read, until the budget is spent; none after.
  EXPECT_FALSE(unread.front());
  EXPECT_TRUE(unread.back());
  EXPECT_TRUE(std::is_sorted(unread.begin(), unread.end()));
}

// A colour 16 × 16 PNG of four compressed EXIF text chunks of just under 1 MiB each (a few KB of
// the file each), no EXIF data in them; `variant` makes pictures of distinct bytes.
std::string text_png(int variant) {
  std::string png = colour_png(16, 16, std::to_string(variant));
  return png.insert(33, heavy_text_chunks(4, codec::kPngTextInflateLimit - 1, "exif"));
}

// Former fault: every picture's metadata was charged to the one run's budget, first come first
// served, a directory walk of a few dozen bytes as well as inflated text: once pictures of
// compressed text had spent it, the EXIF of every later picture was left unread. Only the text
// draws on the budget; the authors are found in either order. (The budget is cut to two text
// pictures' worth, as sixteen such pictures spend a run's.)
TEST(PictureSession, ASmallExifBlockIsReadWhateverCameBeforeIt) {
  const std::string artist("Zhang San Engineering Co\0", 25);
  const std::string jpeg = camera_jpeg(exif_block({{0x013B, 2, 25, artist}}));
  std::string png = colour_png(16, 16);
  png.insert(33, png_chunk("eXIf", exif_block({{0x013B, 2, 5, std::string("Li Si", 5)}})));
  struct Shown {
    std::string name;
    std::string bytes;
    PictureExif exif;
  };
  const std::vector<Shown> texts = {{"text 0", text_png(0), {}},
                                    {"text 1", text_png(1), {}},
                                    {"text 2", text_png(2), {std::nullopt, true}}};
  const std::vector<Shown> authors = {
      {"JPEG", jpeg, {ExifFieldList{"Artist=Zhang San Engineering Co"}, false}},
      {"PNG", png, {ExifFieldList{"Artist=Li Si"}, false}}};
  for (const bool texts_first : {true, false}) {
    SCOPED_TRACE(texts_first ? "text pictures first" : "author pictures first");
    std::vector<Shown> shown = texts_first ? texts : authors;
    const std::vector<Shown>& then = texts_first ? authors : texts;
    shown.insert(shown.end(), then.begin(), then.end());
    PictureSession session(codec::kDocumentPixelBudget, 2 * 4 * (codec::kPngTextInflateLimit - 1));
    // As a run asks: the fields of each, then the colour of each.
    for (const Shown& picture : shown) {
      EXPECT_EQ(session.exif_of(picture.bytes, kNeverStop), picture.exif) << picture.name;
    }
    for (const Shown& picture : shown) {
      EXPECT_EQ(session.colour_of(picture.bytes, kNeverStop), verdict(ImageColorVerdict::Color))
          << picture.name;
    }
  }
}

// Many pictures of compressed text stay within the run's budget however many there are: the text
// is charged by the byte inflated, the directory found in it nothing more (its walk is linear in
// what was paid for), and past the budget no text is inflated. Scaled down: a budget of three
// such pictures and a half, twelve pictures whose text holds an EXIF block.
TEST(PictureSession, ManyPicturesOfTextStayWithinTheBudget) {
  const std::string block = exif_make_block("Canon");
  const std::string text = block + std::string(codec::kPngTextInflateLimit - 1 - block.size(), 'x');
  const std::string chunk = png_chunk("zTXt", std::string("exif\0\0", 6) + zlib_compress(text));
  const std::uint64_t one = 4 * text.size();
  PictureSession session(codec::kDocumentPixelBudget, 3 * one + one / 2);
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    std::string png = colour_png(16, 16, std::to_string(i));
    png.insert(33, chunk + chunk + chunk + chunk);
    EXPECT_EQ(session.exif_of(png, kNeverStop),
              (i < 3 ? PictureExif{ExifFieldList{"Make=Canon"}, false}
                     : PictureExif{std::nullopt, true}));
    if (i < 3) {
      EXPECT_EQ(session.metadata_left(), (3 - i - 1) * one + one / 2);
    }
    EXPECT_EQ(session.colour_of(png, kNeverStop), verdict(ImageColorVerdict::Color));
  }
}

// A directory draws on no budget, but its reading is watched for a stop as any other work is: a
// JPEG whose EXIF names a value of a megabyte from 20,000 entries.
TEST(PictureSession, AStopIsSeenWhileADirectoryIsRead) {
  const std::string jpeg = jpeg_with_heavy_exif(20000, 0, 1000000);
  PictureSession session;
  int asked = 0;
  const StopQuery stop_at_once = [&] {
    ++asked;
    return true;
  };
  EXPECT_EQ(session.exif_of(jpeg, stop_at_once), PictureExif{});
  EXPECT_GE(asked, 1);
  // Nothing read under the stop was kept.
  EXPECT_EQ(session.exif_of(jpeg, kNeverStop), (PictureExif{ExifFieldList{"Make=Canon"}, false}));
}

// The decoders hand their rows over in bands; the verdict must be the whole picture's. Coloured
// pixels only in the last rows, or only in a faint block, test that every band is counted and
// reduced.
TEST(PictureSession, VerdictsFromBandsAreThoseOfTheWholePicture) {
  std::mt19937 random(57);
  struct Size {
    std::uint32_t width, height;
  };
  const std::vector<Size> sizes = {{1, 1}, {5, 700}, {700, 5}, {640, 480}, {1500, 90}};
  for (const Size& s : sizes) {
    for (int content = 0; content < 3; ++content) {
      std::string rgb = rgb_fill(std::size_t{s.width} * s.height, 120, 120, 120);
      for (std::size_t i = 0; i < rgb.size(); ++i) {
        rgb[i] = static_cast<char>(static_cast<std::uint8_t>(rgb[i]) + random() % 9);
      }
      const std::uint32_t from_row = s.height - std::min<std::uint32_t>(s.height, 3);
      for (std::uint32_t y = from_row; y < s.height; ++y) {
        for (std::uint32_t x = 0; x < s.width; ++x) {
          char* p = &rgb[(std::size_t{y} * s.width + x) * 3];
          if (content == 1) p[0] = static_cast<char>(230);  // strong, at the bottom
          if (content == 2) p[0] = static_cast<char>(165);  // faint, at the bottom
        }
      }
      const std::vector<std::uint8_t> pixels(rgb.begin(), rgb.end());
      const ImageColorVerdict expected = classify_rgb_pixels(pixels, s.width, s.height);
      const std::string name = std::to_string(s.width) + "x" + std::to_string(s.height) +
                               " content " + std::to_string(content);
      EXPECT_EQ(classify_image_color(encode_rgb_png(s.width, s.height, rgb)), expected) << name;
      EXPECT_EQ(classify_image_color(simple_tiff(s.width, s.height, 3, 2, rgb)), expected) << name;
    }
    // JPEG against the reference decoder's pixels, through the band path and the stored one.
    for (const bool progressive : {false, true}) {
      codec::test::EncodeOptions o;
      o.width = static_cast<int>(s.width);
      o.height = static_cast<int>(s.height);
      o.sampling = {{2, 2}, {1, 1}, {1, 1}};
      o.simple_progression = progressive;
      const std::vector<std::uint8_t> jpeg = codec::test::encode_jpeg(o, s.width);
      const std::optional<codec::test::ReferencePicture> reference =
          codec::test::reference_decode(jpeg);
      ASSERT_TRUE(reference);
      EXPECT_EQ(classify_image_color(std::string(jpeg.begin(), jpeg.end())),
                classify_rgb_pixels(reference->rgb, reference->width, reference->height))
          << s.width << "x" << s.height << (progressive ? " progressive" : "");
    }
  }
}

// A picture is held a band at a time: its RGB (48 MB here) never is.
TEST(PictureSession, PeakMemoryDoesNotGrowWithThePicture) {
  if (testdocx::kAddressSanitizer) {
    GTEST_SKIP() << "the sanitizer holds freed memory back: the peak would measure its quarantine";
  }
  const std::uint32_t side = 4000;
  const std::string png =
      encode_rgb_png(side, side, rgb_fill(std::size_t{side} * side, 90, 90, 90));
  TiffSpec spec;
  spec.width = side;
  spec.height = side;
  spec.rows_per_strip = side;  // one strip of 48 MB, read a few rows at a time
  spec.pixels = rgb_fill(std::size_t{side} * side, 90, 90, 90);
  const std::string tiff =
      encode_tiff(spec, (std::filesystem::temp_directory_path() /
                         ("velqor_session_" + std::to_string(::getpid()) + ".tif"))
                            .string());
  spec.pixels.clear();
  spec.pixels.shrink_to_fit();
  codec::test::EncodeOptions o;
  o.width = static_cast<int>(side);
  o.height = static_cast<int>(side);
  o.sampling = {{2, 2}, {1, 1}, {1, 1}};
  const std::vector<std::uint8_t> jpeg_bytes = codec::test::encode_jpeg(o);
  const std::string jpeg(jpeg_bytes.begin(), jpeg_bytes.end());
  // The measure sees a whole picture held: the RGB of this one is 48 MB.
  const long whole = testdocx::peak_growth_kib([&] {
    const auto header = codec::scan_png_chunks(bytes_of(png));
    if (header) (void)codec::decode_png_rgb(bytes_of(png), *header);
  });
  EXPECT_GT(whole, 40 * 1024);
  for (const std::string* picture : {&png, &tiff, &jpeg}) {
    ImageColorVerdict seen = ImageColorVerdict::Undecidable;
    const long growth = testdocx::peak_growth_kib([&] { seen = classify_image_color(*picture); });
    EXPECT_GE(growth, 0);
    EXPECT_LT(growth, 16 * 1024) << picture->substr(0, 4);
  }
  EXPECT_EQ(classify_image_color(png), ImageColorVerdict::Grayscale);
  EXPECT_EQ(classify_image_color(tiff), ImageColorVerdict::Grayscale);
  EXPECT_NE(classify_image_color(jpeg), ImageColorVerdict::Undecidable);
}

}  // namespace
}  // namespace velqor
