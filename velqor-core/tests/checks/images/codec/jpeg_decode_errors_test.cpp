// The decoder on damaged, unusual and hostile files: each ends in a failure or in the picture the
// rules give, never in a crash or a long stall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "checks/images/codec/jpeg.h"
#include "checks/images/codec/limits.h"
#include "jpeg_oracle.h"

namespace velqor::codec {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::EncodeOptions;
using test::EncodeSpace;

// A marker segment of an encoded file: marker byte, offset of its FF, total size with the marker.
struct Segment {
  std::uint8_t marker;
  std::size_t at;
  std::size_t size;
};

// Every marker of the file in order; the entropy data after an SOS belongs to no segment.
std::vector<Segment> segments(const Bytes& b) {
  std::vector<Segment> out;
  std::size_t i = 2;
  while (i + 1 < b.size()) {
    if (b[i] != 0xFF || b[i + 1] == 0x00 || b[i + 1] == 0xFF) {
      ++i;
      continue;
    }
    const std::uint8_t m = b[i + 1];
    if ((m >= 0xD0 && m <= 0xD9) || i + 3 >= b.size()) {
      out.push_back({m, i, 2});
      i += 2;
      continue;
    }
    const std::size_t size = 2 + ((std::size_t{b[i + 2]} << 8) | b[i + 3]);
    out.push_back({m, i, size});
    i += size;
  }
  return out;
}

Bytes without(const Bytes& b, const std::vector<Segment>& drop) {
  Bytes out;
  std::size_t from = 0;
  for (const Segment& s : drop) {
    out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(from),
               b.begin() + static_cast<std::ptrdiff_t>(s.at));
    from = s.at + s.size;
  }
  out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(from), b.end());
  return out;
}

std::vector<Segment> of_marker(const Bytes& b, std::uint8_t marker) {
  std::vector<Segment> out;
  for (const Segment& s : segments(b)) {
    if (s.marker == marker) out.push_back(s);
  }
  return out;
}

Bytes insert_at(Bytes b, std::size_t at, const Bytes& what) {
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), what.begin(), what.end());
  return b;
}

EncodeOptions picture(EncodeSpace space, int width, int height) {
  EncodeOptions o;
  o.space = space;
  o.width = width;
  o.height = height;
  o.sampling = space == EncodeSpace::grey ? std::vector<std::pair<int, int>>{{1, 1}}
               : space == EncodeSpace::cmyk || space == EncodeSpace::ycck
                   ? std::vector<std::pair<int, int>>{{1, 1}, {1, 1}, {1, 1}, {1, 1}}
                   : std::vector<std::pair<int, int>>{{2, 2}, {1, 1}, {1, 1}};
  return o;
}

std::optional<DecodedRgbImage> decode(const Bytes& bytes) {
  const std::optional<JpegHeader> header = scan_jpeg_header(bytes);
  if (!header) return std::nullopt;
  Result<DecodedRgbImage, DecodeFailure> decoded = decode_jpeg_rgb(bytes, *header);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

// Our decode equals the reference's reading of the same (altered) file.
void expect_reference_reading(const Bytes& bytes, const std::string& name) {
  SCOPED_TRACE(name);
  const auto reference = test::reference_decode(bytes);
  ASSERT_TRUE(reference);
  const auto ours = decode(bytes);
  ASSERT_TRUE(ours);
  EXPECT_TRUE(ours->pixels == reference->rgb);
}

JpegHeader header_of(std::uint32_t width, std::uint32_t height, JpegMode mode) {
  JpegHeader h;
  h.width = width;
  h.height = height;
  h.mode = mode;
  return h;
}

TEST(JpegDecodeErrors, TruncatedEntropyDataFails) {
  for (const bool progressive : {false, true}) {
    EncodeOptions o = picture(EncodeSpace::ycbcr, 40, 24);
    o.simple_progression = progressive;
    const Bytes full = test::encode_jpeg(o);
    ASSERT_TRUE(decode(full));
    const std::vector<Segment> scans = of_marker(full, 0xDA);
    ASSERT_FALSE(scans.empty());
    const std::size_t data_start = scans.back().at + scans.back().size;
    // Every cut that loses at least one byte of the last scan's entropy data.
    for (std::size_t cut = data_start + 1; cut < full.size() - 2; ++cut) {
      const Bytes cut_file(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
      EXPECT_FALSE(decode(cut_file)) << "cut at " << cut << " of " << full.size();
    }
  }
}

// The entropy-coded data of each scan: from the end of its SOS segment to the first marker after
// it that is not a restart marker, and where its first restart interval's data ends.
struct ScanData {
  std::size_t begin;
  std::size_t first_interval_end;
  std::size_t end;
};

std::vector<ScanData> scan_data(const Bytes& b) {
  std::vector<ScanData> out;
  const std::vector<Segment> all = segments(b);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].marker != 0xDA) continue;
    ScanData d{all[i].at + all[i].size, 0, b.size()};
    d.first_interval_end = i + 1 < all.size() ? all[i + 1].at : b.size();
    std::size_t next = i + 1;
    while (next < all.size() && all[next].marker >= 0xD0 && all[next].marker <= 0xD7) ++next;
    if (next < all.size()) d.end = all[next].at;
    out.push_back(d);
  }
  return out;
}

// `b` without its bytes from `from` up to `to`.
Bytes cut(const Bytes& b, std::size_t from, std::size_t to) {
  Bytes out(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(from));
  out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(to), b.end());
  return out;
}

// Once a segment's data has run out (a marker met where its decode still needs bits), the
// reference decoder decodes nothing more up to the next restart marker: the MCU that ran out is
// finished from zero bits, the later ones keep what their blocks hold (zero in a picture of one
// scan). Every scan of each picture in turn: without any data, and with the data of its first
// restart interval (its only one, without restarts) ending in the middle.
TEST(JpegDecodeErrors, ScansWhoseDataRunsOutMatchTheReference) {
  const auto variant = [](EncodeOptions o, unsigned restart, bool progressive) {
    o.restart_interval = restart;
    o.simple_progression = progressive;
    return o;
  };
  EncodeOptions by_component = picture(EncodeSpace::ycbcr, 40, 24);
  by_component.scans = {{{0}, 0, 63, 0, 0}, {{1}, 0, 63, 0, 0}, {{2}, 0, 63, 0, 0}};
  const EncodeOptions colour = picture(EncodeSpace::ycbcr, 45, 37);
  const EncodeOptions grey = picture(EncodeSpace::grey, 40, 33);
  EncodeOptions full_colour = colour;
  full_colour.sampling = {{1, 1}, {1, 1}, {1, 1}};
  const std::vector<std::pair<std::string, EncodeOptions>> cases = {
      {"baseline 4:2:0", colour},
      {"baseline grey", grey},
      {"baseline, restart every 2 MCUs", variant(colour, 2, false)},
      {"baseline, a scan per component, restart every 3", variant(by_component, 3, false)},
      {"progressive 4:2:0", variant(colour, 0, true)},
      {"progressive 4:4:4, restart every 2 MCUs", variant(full_colour, 2, true)},
      {"progressive grey, restart every MCU", variant(grey, 1, true)},
  };
  for (const auto& [name, options] : cases) {
    const Bytes full = test::encode_jpeg(options);
    expect_reference_reading(full, name);
    const std::vector<ScanData> scans = scan_data(full);
    for (std::size_t i = 0; i < scans.size(); ++i) {
      const ScanData& d = scans[i];
      const std::string scan = name + ", scan " + std::to_string(i + 1);
      expect_reference_reading(cut(full, d.begin, d.end), scan + " without data");
      std::size_t middle = d.begin + (d.first_interval_end - d.begin) / 2;
      if (full[middle] == 0x00 && full[middle - 1] == 0xFF) --middle;  // not inside FF 00
      if (middle < d.first_interval_end) {
        expect_reference_reading(cut(full, middle, d.first_interval_end),
                                 scan + " ending in the middle");
      }
    }
  }
}

TEST(JpegDecodeErrors, AnyPrefixOrDamagedByteEndsCleanly) {
  // Meant for the sanitizer builds: nothing may read out of bounds or loop.
  for (const auto space : {EncodeSpace::ycbcr, EncodeSpace::grey, EncodeSpace::ycck}) {
    for (const bool progressive : {false, true}) {
      EncodeOptions o = picture(space, 21, 13);
      o.simple_progression = progressive;
      o.restart_interval = progressive ? 0 : 2;
      const Bytes full = test::encode_jpeg(o);
      for (std::size_t cut = 0; cut < full.size(); cut += 3) {
        (void)decode(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
      }
      std::uint32_t state = 12345;
      for (int round = 0; round < 300; ++round) {
        Bytes damaged = full;
        for (int n = 0; n < 3; ++n) {
          state = state * 1664525u + 1013904223u;
          damaged[2 + (state >> 8) % (damaged.size() - 2)] = static_cast<std::uint8_t>(state >> 24);
        }
        (void)decode(damaged);
      }
    }
  }
}

TEST(JpegDecodeErrors, FrameTypesAndFrameHeaders) {
  const Bytes good = test::encode_jpeg(picture(EncodeSpace::ycbcr, 16, 16));
  const Segment sof = of_marker(good, 0xC0).at(0);
  // Lossless, hierarchical and arithmetic-coded frames are refused.
  for (const int marker : {0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF}) {
    Bytes b = good;
    b[sof.at + 1] = static_cast<std::uint8_t>(marker);
    EXPECT_TRUE(scan_jpeg_header(b)) << marker;
    EXPECT_FALSE(decode(b)) << marker;
  }
  // SOF1 (extended sequential) reads like SOF0.
  Bytes extended = good;
  extended[sof.at + 1] = 0xC1;
  EXPECT_TRUE(decode(extended));
  // A second frame header.
  const Bytes second(good.begin() + static_cast<std::ptrdiff_t>(sof.at),
                     good.begin() + static_cast<std::ptrdiff_t>(sof.at + sof.size));
  EXPECT_FALSE(decode(insert_at(good, sof.at, second)));
  // Sampling bytes: h 5, v 0 and v 5 are refused.
  for (const int sampling : {0x51, 0x10, 0x15, 0x05}) {
    Bytes b = good;
    b[sof.at + 4 + 7] = static_cast<std::uint8_t>(sampling);
    EXPECT_FALSE(decode(b)) << sampling;
  }
  // The frame must be the picture that the header scan measured.
  const JpegHeader header = *scan_jpeg_header(good);
  EXPECT_FALSE(decode_jpeg_rgb(good, header_of(15, 16, JpegMode::RGB)));
  EXPECT_FALSE(decode_jpeg_rgb(good, header_of(16, 16, JpegMode::CMYK)));
  EXPECT_TRUE(decode_jpeg_rgb(good, header));
}

TEST(JpegDecodeErrors, TableSegments) {
  const Bytes good = test::encode_jpeg(picture(EncodeSpace::grey, 16, 16));
  const Segment dqt = of_marker(good, 0xDB).at(0);
  const Segment dht = of_marker(good, 0xC4).at(0);
  // Table id 4 in a DQT segment.
  Bytes bad_id = good;
  bad_id[dqt.at + 4] = 0x04;
  EXPECT_FALSE(decode(bad_id));
  // A DHT segment that counts one symbol more than it holds.
  Bytes short_dht = good;
  short_dht[dht.at + 5] = static_cast<std::uint8_t>(short_dht[dht.at + 5] + 1);
  EXPECT_FALSE(decode(short_dht));
  // DHT class 2.
  Bytes bad_class = good;
  bad_class[dht.at + 4] = 0x20;
  EXPECT_FALSE(decode(bad_class));
  // Without quantisation tables every coefficient dequantises to 0: flat mid-grey.
  const auto flat = decode(without(good, of_marker(good, 0xDB)));
  ASSERT_TRUE(flat);
  EXPECT_TRUE(std::all_of(flat->pixels.begin(), flat->pixels.end(),
                          [](std::uint8_t v) { return v == 128; }));
  // A precision nibble of 2 is read as a 16-bit table (129 bytes).
  Bytes wide = without(good, of_marker(good, 0xDB));
  Bytes table = {0xFF, 0xDB, 0x00, 0x83, 0x20};
  for (int i = 0; i < 64; ++i) {
    table.push_back(0);
    table.push_back(1);
  }
  wide = insert_at(wide, 2, table);
  EXPECT_TRUE(decode(wide));
  // A short DRI segment.
  EXPECT_FALSE(decode(insert_at(good, 2, {0xFF, 0xDD, 0x00, 0x03, 0x00})));
  // A comment longer than the rest of the file.
  Bytes long_comment = good;
  long_comment.resize(long_comment.size() - 2);  // no EOI
  long_comment.insert(long_comment.end(), {0xFF, 0xFE, 0x7F, 0xFF, 'x'});
  EXPECT_FALSE(decode(long_comment));
}

TEST(JpegDecodeErrors, FrameWithoutScanIsMidGrey) {
  const Bytes b = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 3, 0, 5, 1, 1, 0x11, 0, 0xFF, 0xD9};
  EXPECT_FALSE(scan_jpeg_header(b));
  const auto picture = decode_jpeg_rgb(b, header_of(5, 3, JpegMode::L));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->pixels, Bytes(5 * 3 * 3, 128));
}

TEST(JpegDecodeErrors, ScanHeaders) {
  const Bytes good = test::encode_jpeg(picture(EncodeSpace::grey, 16, 16));
  const Segment sos = of_marker(good, 0xDA).at(0);
  const std::size_t spectral = sos.at + 4 + 1 + 2;  // Ss after one component
  Bytes ac_only = good;
  ac_only[spectral] = 1;
  EXPECT_FALSE(decode(ac_only)) << "Ss 1 in a sequential frame";
  Bytes unknown_component = good;
  unknown_component[sos.at + 5] = 9;
  EXPECT_FALSE(decode(unknown_component));
  Bytes missing_table = good;
  missing_table[sos.at + 6] = 0x33;
  EXPECT_FALSE(decode(missing_table)) << "sequential scan without its tables";
  // SOS before any frame.
  EXPECT_FALSE(decode_jpeg_rgb(without(good, of_marker(good, 0xC0)), *scan_jpeg_header(good)));
}

TEST(JpegDecodeErrors, MissingRestartMarkersFail) {
  EncodeOptions o = picture(EncodeSpace::ycbcr, 64, 32);
  o.restart_interval = 1;
  const Bytes good = test::encode_jpeg(o);
  ASSERT_TRUE(decode(good));
  std::vector<Segment> restarts;
  for (const Segment& s : segments(good)) {
    if (s.marker >= 0xD0 && s.marker <= 0xD7) restarts.push_back(s);
  }
  ASSERT_FALSE(restarts.empty());
  EXPECT_FALSE(decode(without(good, restarts)));
}

TEST(JpegDecodeErrors, UndefinedAcTableKeepsDcOnly) {
  EncodeOptions o = picture(EncodeSpace::grey, 24, 16);
  o.scans = {{{0}, 0, 0, 0, 0}, {{0}, 1, 63, 0, 0}};
  o.quality = 20;
  // Pick a picture whose AC scan data has no FF byte, so that the walk steps over it cleanly.
  for (std::uint32_t seed = 1; seed < 200; ++seed) {
    const Bytes good = test::encode_jpeg(o, seed);
    const std::vector<Segment> scans = of_marker(good, 0xDA);
    ASSERT_EQ(scans.size(), 2u);
    const auto data_begin = good.begin() + static_cast<std::ptrdiff_t>(scans[1].at + scans[1].size);
    if (std::find(data_begin, good.end() - 2, 0xFF) != good.end() - 2) continue;
    Bytes undefined = good;
    undefined[scans[1].at + 6] = 0x03;  // AC table 3 was never defined
    const auto dc_only = decode(undefined);
    ASSERT_TRUE(dc_only);
    const auto reference = decode(without(good, {scans[1]}));
    ASSERT_TRUE(reference);
    EXPECT_EQ(dc_only->pixels, reference->pixels);
    EXPECT_NE(dc_only->pixels, decode(good)->pixels);
    return;
  }
  FAIL() << "no seed without FF in the AC data";
}

TEST(JpegDecodeErrors, ColourSignalsFollowTheReference) {
  const Bytes rgb = test::encode_jpeg(picture(EncodeSpace::rgb, 24, 16));
  const Bytes no_adobe = without(rgb, of_marker(rgb, 0xEE));
  // Component ids R, G, B alone mean RGB.
  expect_reference_reading(no_adobe, "ids R G B");
  // A JFIF segment means YCbCr whatever the ids say.
  const Bytes jfif = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  expect_reference_reading(insert_at(no_adobe, 2, jfif), "JFIF with ids R G B");
  // Ids 1, 2, 3 without either segment mean YCbCr.
  Bytes numbered = no_adobe;
  const Segment sof = of_marker(numbered, 0xC0).at(0);
  for (int c = 0; c < 3; ++c) numbered[sof.at + 4 + 6 + 3 * c] = static_cast<std::uint8_t>(c + 1);
  for (Segment& s : of_marker(numbered, 0xDA)) {
    const int n = numbered[s.at + 4];
    for (int c = 0; c < n; ++c) {
      std::uint8_t& id = numbered[s.at + 5 + 2 * c];
      id = id == 'R' ? 1 : id == 'G' ? 2 : 3;
    }
  }
  expect_reference_reading(numbered, "ids 1 2 3");
  // Four components: the Adobe transform picks YCCK or CMYK, no Adobe segment means CMYK.
  const Bytes cmyk = test::encode_jpeg(picture(EncodeSpace::cmyk, 24, 16));
  expect_reference_reading(without(cmyk, of_marker(cmyk, 0xEE)), "CMYK without Adobe");
  const Bytes ycck = test::encode_jpeg(picture(EncodeSpace::ycck, 24, 16));
  Bytes transform1 = ycck;
  transform1[of_marker(ycck, 0xEE).at(0).at + 4 + 11] = 1;
  expect_reference_reading(transform1, "YCCK with Adobe transform 1");
}

TEST(JpegDecodeErrors, HostileSizesAndScanCounts) {
  // A frame far beyond the pixel limit is refused before anything is allocated.
  const Bytes huge = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0xFF, 0xFF, 0xFF, 0xFF, 1,    1,   0x11,
                      0,    0xFF, 0xDA, 0,    8, 1,  1, 0,    0,    63,   0,    0xFF, 0xD9};
  const auto header = scan_jpeg_header(huge);
  ASSERT_TRUE(header);
  EXPECT_FALSE(decode_jpeg_rgb(huge, *header));
  // A header that claims a small picture does not let a large frame through.
  EXPECT_FALSE(decode_jpeg_rgb(huge, header_of(16, 16, JpegMode::L)));
  // Empty scans beyond the limit end the decode.
  const Bytes good = test::encode_jpeg(picture(EncodeSpace::grey, 8, 8));
  const Segment sos = of_marker(good, 0xDA).at(0);
  const Bytes empty_scan(good.begin() + static_cast<std::ptrdiff_t>(sos.at),
                         good.begin() + static_cast<std::ptrdiff_t>(sos.at + sos.size));
  Bytes many = good;
  for (std::size_t i = 0; i < kJpegMaxScans; ++i) many = insert_at(many, sos.at, empty_scan);
  EXPECT_FALSE(decode(many));
  Bytes allowed = good;
  for (std::size_t i = 0; i + 1 < kJpegMaxScans; ++i)
    allowed = insert_at(allowed, sos.at, empty_scan);
  EXPECT_TRUE(decode(allowed));
}

// A sequential picture's one scan is turned into rows while it decodes. Segments after it that
// change what those rows should have been (tables, another scan, colour signals) still count:
// the picture comes out as if they had come before the scan.
TEST(JpegDecodeErrors, SegmentsAfterTheScanStillCount) {
  EncodeOptions o = picture(EncodeSpace::ycbcr, 40, 24);
  o.jfif = false;
  const Bytes base = test::encode_jpeg(o);
  const Segment sos = of_marker(base, 0xDA).at(0);
  const std::size_t eoi = base.size() - 2;
  Bytes dqt = {0xFF, 0xDB, 0, 67, 0};
  dqt.resize(dqt.size() + 64, 3);
  const Bytes scan(base.begin() + static_cast<std::ptrdiff_t>(sos.at), base.begin() + eoi);
  const Bytes adobe = {0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0};
  struct Case {
    const char* name;
    Bytes after_scan;
    Bytes before_scan;
    bool changes_picture;
  };
  const std::vector<Case> cases = {
      {"quantisation table", insert_at(base, eoi, dqt), insert_at(base, sos.at, dqt), true},
      {"the scan again", insert_at(base, eoi, scan), base, false},
      {"Adobe transform 0 (RGB)", insert_at(base, eoi, adobe), insert_at(base, 2, adobe), true},
  };
  const auto ours_base = decode(base);
  ASSERT_TRUE(ours_base);
  for (const Case& c : cases) {
    expect_reference_reading(c.before_scan, std::string(c.name) + " before the scan");
    const auto after = decode(c.after_scan);
    const auto before = decode(c.before_scan);
    ASSERT_TRUE(after) << c.name;
    ASSERT_TRUE(before) << c.name;
    EXPECT_TRUE(after->pixels == before->pixels) << c.name;
    EXPECT_EQ(after->pixels != ours_base->pixels, c.changes_picture) << c.name;
  }
}

}  // namespace
}  // namespace velqor::codec
