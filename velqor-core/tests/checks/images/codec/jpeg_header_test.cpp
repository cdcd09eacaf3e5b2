// The header scan's acceptance rules, on files built marker by marker.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/images/codec/exif.h"
#include "checks/images/codec/jpeg.h"
#include "peak_memory.h"
#include "picture_writers.h"
#include "sanitizer.h"

namespace velqor::codec {
namespace {

using test_pictures::exif_block;
using test_pictures::TiffField;
using Bytes = std::vector<std::uint8_t>;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes raw(std::initializer_list<int> values) {
  Bytes out;
  for (const int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// FF marker, big-endian length counting itself, payload.
Bytes segment(int marker, const Bytes& payload) {
  const std::size_t length = payload.size() + 2;
  return cat({raw({0xFF, marker, static_cast<int>(length >> 8), static_cast<int>(length & 0xFF)}),
              payload});
}

Bytes frame(int precision, int width, int height, int components, int marker = 0xC0) {
  Bytes p = raw({precision, height >> 8, height & 0xFF, width >> 8, width & 0xFF, components});
  for (int c = 0; c < components; ++c) p = cat({p, raw({c + 1, 0x11, 0})});
  return segment(marker, p);
}

const Bytes kSoi = raw({0xFF, 0xD8});
const Bytes kSos = segment(0xDA, raw({1, 1, 0, 0, 63, 0}));

// A picture of 16 × 8 with one component: a comment, the given bytes, its frame, the given bytes
// and its scan.
Bytes picture_with(const Bytes& before_frame, const Bytes& after_frame = {}) {
  return cat({kSoi, segment(0xFE, text("c")), before_frame, frame(8, 16, 8, 1), after_frame, kSos});
}

Bytes exif_app1(const Bytes& tiff) {
  return segment(0xE1, cat({text(std::string_view("Exif\0\0", 6)), tiff}));
}

// EXIF with ResolutionUnit inches and the given XResolution entry.
Bytes exif_with_x_resolution(const TiffField& x) {
  return exif_app1(text(exif_block({{0x128, 3, 1, std::string("\x02\0\0\0", 4)}, x})));
}

Bytes jfif(int unit, std::size_t length = 14) {
  Bytes p = cat({text(std::string_view("JFIF\0", 5)), raw({1, 2, unit, 0, 72, 0, 72, 0, 0})});
  p.resize(length, 0);
  return segment(0xE0, p);
}

// An APP2 MPF segment: a big-endian directory of NumberOfImages (LONG) and MPEntry (UNDEFINED,
// out of line, `entry_bytes` zero bytes).
Bytes mpf(std::uint32_t images, std::uint32_t entry_bytes) {
  Bytes data(entry_bytes, 0);
  const std::uint32_t offset = 8 + 2 + 12 * 2 + 4;
  Bytes out =
      cat({text("MM"), raw({0, 0x2A, 0, 0, 0, 8, 0, 2}), raw({0xB0, 0x01, 0, 4, 0, 0, 0, 1}),
           raw({static_cast<int>(images >> 24), static_cast<int>((images >> 16) & 0xFF),
                static_cast<int>((images >> 8) & 0xFF), static_cast<int>(images & 0xFF)}),
           raw({0xB0, 0x02, 0, 7}),
           raw({static_cast<int>(entry_bytes >> 24), static_cast<int>((entry_bytes >> 16) & 0xFF),
                static_cast<int>((entry_bytes >> 8) & 0xFF), static_cast<int>(entry_bytes & 0xFF)}),
           raw({0, 0, 0, static_cast<int>(offset)}), raw({0, 0, 0, 0}), data});
  return segment(0xE2, cat({text(std::string_view("MPF\0", 4)), out}));
}

struct HeaderCase {
  std::string name;
  Bytes bytes;
  bool accepted;
};

TEST(JpegHeaderScan, AcceptanceRules) {
  const std::string ascii_7("7\0\0\0", 4);
  const std::string ascii_x("x\0\0\0", 4);
  const std::string ascii_72("72\0\0", 4);
  const Bytes icc13 = segment(0xE2, cat({text(std::string_view("ICC_PROFILE\0", 12)), raw({1})}));
  const auto photoshop = [](const Bytes& resources) {
    return segment(0xED, cat({text(std::string_view("Photoshop 3.0\0", 14)), resources}));
  };

  const std::vector<HeaderCase> cases = {
      {"minimal greyscale picture", picture_with({}), true},
      // Frame header
      {"12-bit precision", cat({kSoi, frame(12, 16, 8, 1), kSos}), false},
      {"2 components", cat({kSoi, frame(8, 16, 8, 2), kSos}), false},
      {"5 components", cat({kSoi, frame(8, 16, 8, 5), kSos}), false},
      {"no frame before SOS", cat({kSoi, kSos, frame(8, 16, 8, 1)}), false},
      {"width 0", cat({kSoi, frame(8, 0, 8, 1), kSos}), false},
      {"height 0", cat({kSoi, frame(8, 16, 0, 1), kSos}), false},
      {"lossless frame is measured too", cat({kSoi, frame(8, 16, 8, 3, 0xC3), kSos}), true},
      {"frame of 4 bytes", cat({kSoi, segment(0xC0, raw({8, 0, 8, 0})), kSos}), false},
      {"frame without component count", cat({kSoi, segment(0xC0, raw({8, 0, 8, 0, 16})), kSos}),
       false},
      {"empty frame segment", cat({kSoi, segment(0xC0, {}), kSos}), false},
      // Marker syntax
      {"junk before a marker", picture_with(raw({0x12, 0x34, 0xFF, 0xFE, 0, 2})), true},
      {"fill bytes before a marker", picture_with(raw({0xFF, 0xFF, 0xFE, 0, 2})), true},
      {"FF 00 then a marker", picture_with(raw({0xFF, 0xFE, 0, 2, 0xFF, 0x00, 0xFF, 0xFE, 0, 2})),
       true},
      {"FF 05", picture_with(raw({0xFF, 0x05})), false},
      {"standalone RST marker", picture_with(raw({0xFF, 0xD3})), true},
      {"start other than FF D8 FF", cat({raw({0xFF, 0xD8, 0x00}), frame(8, 16, 8, 1), kSos}),
       false},
      {"two bytes", raw({0xFF, 0xD8}), false},
      {"ends before SOS", cat({kSoi, frame(8, 16, 8, 1)}), false},
      {"segment longer than the file",
       cat({kSoi, frame(8, 16, 8, 1), raw({0xFF, 0xFE, 0x10, 0, 1, 2})}), false},
      {"segment length below 2 is an empty segment", picture_with(raw({0xFF, 0xFE, 0, 1})), true},
      // DQT
      {"8-bit table of 64 bytes", picture_with(segment(0xDB, cat({raw({0}), Bytes(63, 1)}))),
       false},
      {"8-bit table of 65 bytes", picture_with(segment(0xDB, cat({raw({0}), Bytes(64, 1)}))), true},
      {"16-bit table of 129 bytes", picture_with(segment(0xDB, cat({raw({0x10}), Bytes(128, 1)}))),
       true},
      {"16-bit table of 128 bytes", picture_with(segment(0xDB, cat({raw({0x10}), Bytes(127, 1)}))),
       false},
      // APP0 JFIF and APP14 Adobe
      {"JFIF of 5 bytes", picture_with(segment(0xE0, text("JFIF\x01"))), false},
      {"JFIF of 7 bytes", picture_with(segment(0xE0, cat({text("JFIF"), raw({0, 1, 2})}))), true},
      {"JFIF of 10 bytes", picture_with(jfif(1, 10)), true},
      {"Adobe of 6 bytes", picture_with(segment(0xEE, cat({text("Adobe"), raw({0})}))), false},
      {"Adobe of 12 bytes",
       picture_with(segment(0xEE, cat({text("Adobe"), raw({0, 100, 0, 0, 0, 0, 1})}))), true},
      // ICC chunks
      {"ICC chunk of 13 bytes before the frame", picture_with(icc13), false},
      {"ICC chunk of 13 bytes after the frame", picture_with({}, icc13), true},
      // EXIF resolution
      {"XResolution \"7\" without JFIF",
       picture_with(exif_with_x_resolution({0x11A, 2, 2, ascii_7})), false},
      {"XResolution \"7\" with JFIF unit 1",
       picture_with(cat({jfif(1), exif_with_x_resolution({0x11A, 2, 2, ascii_7})})), true},
      {"XResolution \"7\" with JFIF unit 0",
       picture_with(cat({jfif(0), exif_with_x_resolution({0x11A, 2, 2, ascii_7})})), false},
      {"XResolution \"72\"", picture_with(exif_with_x_resolution({0x11A, 2, 3, ascii_72})), true},
      {"XResolution \"x\"", picture_with(exif_with_x_resolution({0x11A, 2, 2, ascii_x})), true},
      {"XResolution empty text",
       picture_with(exif_with_x_resolution({0x11A, 2, 1, std::string(4, '\0')})), false},
      {"XResolution of one byte",
       picture_with(exif_with_x_resolution({0x11A, 7, 1, std::string("\x07\0\0\0", 4)})), false},
      {"XResolution of two bytes",
       picture_with(exif_with_x_resolution({0x11A, 7, 2, std::string("\x07\x02\0\0", 4)})), true},
      {"XResolution a number",
       picture_with(exif_with_x_resolution({0x11A, 3, 1, std::string("\x07\0\0\0", 4)})), true},
      {"XResolution \"7\" without ResolutionUnit",
       picture_with(exif_app1(text(exif_block({{0x11A, 2, 2, ascii_7}})))), true},
      {"EXIF that is not TIFF", picture_with(exif_app1(text("not a tiff block"))), true},
      // MPF
      {"MPF of 2 images with one entry", picture_with({}, mpf(2, 16)), false},
      {"MPF of 2 images with two entries", picture_with({}, mpf(2, 32)), true},
      // Photoshop resources
      {"Photoshop resource without its name length",
       picture_with(photoshop(cat({text("8BIM"), raw({4, 4})}))), false},
      {"Photoshop resource with its id cut", picture_with(photoshop(cat({text("8BIM"), raw({4})}))),
       true},
      {"Photoshop resources in order",
       picture_with(photoshop(cat({text("8BIM"), raw({4, 4, 0, 0, 0, 0, 0, 2, 1, 2}), text("8BIM"),
                                   raw({3, 0xED, 0, 0})}))),
       true},
      {"second Photoshop resource without its name length",
       picture_with(photoshop(
           cat({text("8BIM"), raw({4, 4, 0, 0, 0, 0, 0, 2, 1, 2}), text("8BIM"), raw({4, 4})}))),
       false},
  };
  for (const HeaderCase& c : cases) {
    EXPECT_EQ(scan_jpeg_header(c.bytes).has_value(), c.accepted) << c.name;
  }
}

TEST(JpegHeaderScan, ReportsSizeModeAndLastFrame) {
  struct ModeCase {
    int components;
    JpegMode mode;
  };
  for (const ModeCase& m :
       {ModeCase{1, JpegMode::L}, ModeCase{3, JpegMode::RGB}, ModeCase{4, JpegMode::CMYK}}) {
    const auto header = scan_jpeg_header(cat({kSoi, frame(8, 300, 200, m.components), kSos}));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 300u);
    EXPECT_EQ(header->height, 200u);
    EXPECT_EQ(header->mode, m.mode);
    EXPECT_FALSE(header->exif);
  }
  // A later frame header overwrites the size and mode of an earlier one.
  const auto header =
      scan_jpeg_header(cat({kSoi, frame(8, 300, 200, 3), frame(8, 40, 30, 1, 0xC2), kSos}));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->width, 40u);
  EXPECT_EQ(header->height, 30u);
  EXPECT_EQ(header->mode, JpegMode::L);
}

TEST(JpegHeaderScan, CollectsExifBytes) {
  const Bytes first = cat({text(std::string_view("Exif\0\0", 6)), text("MM-one")});
  const Bytes second = cat({text(std::string_view("Exif\0\0", 6)), text("-two")});
  const auto header = scan_jpeg_header(cat({kSoi, segment(0xE1, first), segment(0xE1, text("XMP")),
                                            segment(0xE1, second), frame(8, 16, 8, 1), kSos}));
  ASSERT_TRUE(header);
  ASSERT_TRUE(header->exif);
  EXPECT_EQ(*header->exif, cat({first, text("-two")}));
}

// Former fault: with a meter whose budget the text of other pictures had spent, the scan left the
// EXIF and MPF directories unread: the fields of a small EXIF block were lost, and the acceptance
// tests that read the directories passed whatever they held. A directory is read in time linear in
// the picture's own bytes, and draws on no budget.
TEST(JpegHeaderScan, DirectoriesAreReadWhateverTheMeterHasLeft) {
  const std::string artist("Zhang San Engineering Co\0", 25);
  struct Case {
    const char* name;
    Bytes bytes;
    bool accepted;
    std::optional<std::vector<std::string>> fields;
  };
  const std::vector<Case> cases = {
      {"EXIF naming an artist", picture_with(exif_app1(text(exif_block({{0x13B, 2, 25, artist}})))),
       true, std::vector<std::string>{"Artist=Zhang San Engineering Co"}},
      {"XResolution \"7\" without JFIF",
       picture_with(exif_with_x_resolution({0x11A, 2, 2, std::string("7\0\0\0", 4)})), false,
       std::nullopt},
      {"MPF of 2 images with one entry", picture_with({}, mpf(2, 16)), false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t left = 0;
    UnguardedDecode never_stops;
    MetadataMeter spent(left, never_stops);
    const std::optional<JpegHeader> header = scan_jpeg_header(c.bytes, &spent);
    EXPECT_EQ(header.has_value(), c.accepted);
    EXPECT_FALSE(spent.failed());
    if (header) {
      ASSERT_TRUE(header->exif_tags);
      EXPECT_EQ(identifying_exif_fields(*header->exif_tags), c.fields);
    }
  }
}

// Segments after the first SOS are never looked at.
TEST(JpegHeaderScan, StopsAtFirstScan) {
  EXPECT_TRUE(scan_jpeg_header(cat({kSoi, frame(8, 16, 8, 1), kSos, raw({0xFF, 0x05, 0x12})})));
}

// EXIF bytes in as many APP1 segments as they need: the first with its "Exif\0\0" prefix, the
// later ones too (the scan drops the prefix of each but the first).
Bytes exif_segments(const std::string& block) {
  constexpr std::size_t kPiece = 65000;
  Bytes out;
  for (std::size_t at = 0; at < block.size(); at += kPiece) {
    const Bytes segment = exif_app1(text(std::string_view(block).substr(at, kPiece)));
    out.insert(out.end(), segment.begin(), segment.end());
  }
  return out;
}

// Directories whose entries all name one large stretch of their block, on every way the header
// scan and the EXIF reader take into them: what is held stays far below a copy per entry (300 MiB
// for the EXIF blocks, 340 MiB for the MPF segment), or per tag read and the lines rendered of
// it (some 200 MiB for the nine tags naming 16 MiB).
TEST(JpegHeaderScan, DirectoryEntriesNamingOneValueAreNotCopiedEach) {
  if (testdocx::kAddressSanitizer) {
    GTEST_SKIP() << "the sanitizer holds freed memory back: the peak would measure its quarantine";
  }
  std::vector<test_pictures::SharedValueEntry> distinct;
  for (std::uint16_t i = 0; i < 300; ++i)
    distinct.push_back({static_cast<std::uint16_t>(0xA000 + i), 7});
  const std::string exif = test_pictures::shared_value_block(distinct, std::string(1 << 20, 'v'));
  // An MPF segment of 5,400 entries, each naming all of the segment after its header.
  std::vector<test_pictures::SharedValueEntry> mpf_entries;
  for (std::uint16_t i = 0; i < 5400; ++i)
    mpf_entries.push_back({static_cast<std::uint16_t>(0xA000 + i), 7});
  mpf_entries.push_back({0xB001, 4});
  const std::string mpf = test_pictures::shared_value_block(mpf_entries, std::string(300, '\0'), 8);
  const Bytes mpf_picture =
      picture_with(segment(0xE2, cat({text(std::string_view("MPF\0", 4)), text(mpf)})));
  const Bytes exif_picture = picture_with(exif_segments(exif));
  // The nine tags the scan and the fields read, each naming one 16 MiB value.
  std::vector<test_pictures::SharedValueEntry> asked;
  for (const std::uint16_t tag :
       {0x010F, 0x0110, 0x0131, 0x013B, 0x8298, 0x013C, 0x8825, 0x0128, 0x011A}) {
    asked.push_back({tag, 7});
  }
  const Bytes asked_picture = picture_with(
      exif_segments(test_pictures::shared_value_block(asked, std::string(16 << 20, 'a'))));
  const std::vector<std::uint8_t> exif_bytes(exif.begin(), exif.end());
  struct Route {
    const char* name;
    std::function<bool()> read;
  };
  const std::vector<Route> routes = {
      {"the scan, MPF", [&] { return scan_jpeg_header(mpf_picture).has_value(); }},
      {"the scan, EXIF resolution", [&] { return scan_jpeg_header(exif_picture).has_value(); }},
      {"the EXIF tags", [&] { return exif_tags_from_app1(exif_bytes).has_value(); }},
      {"the scan and the fields, the tags they read naming one value",
       [&] {
         const std::optional<JpegHeader> header = scan_jpeg_header(asked_picture);
         return header && header->exif_tags &&
                identifying_exif_fields(*header->exif_tags).has_value();
       }},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    const long growth = testdocx::peak_growth_kib([&] { (void)route.read(); });
    EXPECT_GE(growth, 0);
    EXPECT_LT(growth, 100 * 1024);
    EXPECT_TRUE(route.read());
  }
}

}  // namespace
}  // namespace velqor::codec
