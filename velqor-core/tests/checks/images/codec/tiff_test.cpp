#include "checks/images/codec/tiff.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>

#include "picture_writers.h"

namespace velqor::codec {
namespace {

using namespace test_pictures;

enum class Kind { gray, pixels, failure, over_limit };

struct Decoded {
  Kind kind = Kind::failure;
  DecodedRgbImage image;
};

Decoded decode(const std::string& bytes) {
  Result<TiffPicture, DecodeFailure> decoded = decode_tiff_rgb(bytes_of(bytes));
  if (!decoded) {
    return {decoded.error() == DecodeFailure::over_pixel_limit ? Kind::over_limit : Kind::failure,
            {}};
  }
  return {decoded->outcome == TiffOutcome::gray ? Kind::gray : Kind::pixels,
          std::move(decoded->image)};
}

std::string scratch_path() {
  return (std::filesystem::temp_directory_path() /
          ("velqor_tiff_" + std::to_string(::getpid()) + ".tif"))
      .string();
}

// Width × height × samples bytes counting up.
std::string ramp_samples(std::uint32_t width, std::uint32_t height, std::uint16_t samples) {
  std::string out;
  for (std::uint32_t i = 0; i < width * height * samples; ++i) out += static_cast<char>(i * 7 + 3);
  return out;
}

std::string first_three_of(const std::string& samples, std::uint16_t per_pixel) {
  std::string out;
  for (std::size_t i = 0; i + per_pixel <= samples.size(); i += per_pixel)
    out += samples.substr(i, 3);
  return out;
}

TEST(DecodeTiffRgb, PhotometricAndSampleLayoutDecide) {
  const std::string rgb = ramp_samples(2, 2, 3);
  const std::string rgba = ramp_samples(2, 2, 4);
  struct Case {
    const char* name;
    std::string bytes;
    Kind expected;
  };
  const std::vector<Case> cases = {
      {"RGB", simple_tiff(2, 2, 3, 2, rgb), Kind::pixels},
      {"WhiteIsZero", simple_tiff(2, 2, 1, 0, "abcd"), Kind::gray},
      {"BlackIsZero", simple_tiff(2, 2, 1, 1, "abcd"), Kind::gray},
      {"grey with strips that are not there", simple_tiff(2000, 2000, 1, 1, "ab"), Kind::gray},
      {"no photometric interpretation", simple_tiff(2, 2, 3, std::nullopt, rgb), Kind::failure},
      {"palette", simple_tiff(2, 2, 1, 3, "abcd"), Kind::failure},
      {"CMYK", simple_tiff(2, 2, 4, 5, rgba), Kind::failure},
      {"YCbCr", simple_tiff(2, 2, 3, 6, rgb), Kind::failure},
      {"RGBA, unassociated alpha", simple_tiff(2, 2, 4, 2, rgba, {tiff_short(338, {2})}),
       Kind::pixels},
      {"RGBA, associated alpha", simple_tiff(2, 2, 4, 2, rgba, {tiff_short(338, {1})}),
       Kind::failure},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes).kind, c.expected) << c.name;

  const Decoded plain = decode(simple_tiff(2, 2, 3, 2, rgb));
  EXPECT_EQ(std::string(plain.image.pixels.begin(), plain.image.pixels.end()), rgb);
  const Decoded alpha = decode(simple_tiff(2, 2, 4, 2, rgba, {tiff_short(338, {2})}));
  EXPECT_EQ(std::string(alpha.image.pixels.begin(), alpha.image.pixels.end()),
            first_three_of(rgba, 4));
  EXPECT_EQ(alpha.image.width, 2u);
  EXPECT_EQ(alpha.image.height, 2u);

  // 16-bit RGB.
  std::vector<TiffField> fields = {
      tiff_long(256, 1),    tiff_long(257, 1),    tiff_short(258, {16, 16, 16}),
      tiff_short(259, {1}), tiff_short(262, {2}), tiff_short(277, {3}),
      tiff_long(278, 1),    tiff_long(279, 6)};
  EXPECT_EQ(decode(tiff_file(fields, "abcdef")).kind, Kind::failure);
}

TEST(DecodeTiffRgb, StripsTilesAndCompression) {
  const std::string path = scratch_path();
  for (std::uint16_t samples : {3, 4}) {
    TiffSpec spec;
    spec.width = 37;
    spec.height = 21;
    spec.samples = samples;
    spec.pixels = ramp_samples(spec.width, spec.height, samples);
    const std::string expected = first_three_of(spec.pixels, samples);
    for (std::uint32_t tile : {0u, 16u}) {
      for (std::uint32_t rows : {1u, 5u, 21u}) {
        spec.tile = tile;
        spec.rows_per_strip = rows;
        const Decoded outcome = decode(encode_tiff(spec, path));
        ASSERT_EQ(outcome.kind, Kind::pixels) << samples << " " << tile << " " << rows;
        EXPECT_EQ(std::string(outcome.image.pixels.begin(), outcome.image.pixels.end()), expected)
            << samples << " " << tile << " " << rows;
        // Compressed data cut short fails.
        const std::string whole = encode_tiff(spec, path);
        EXPECT_EQ(decode(whole.substr(0, whole.size() * 2 / 3)).kind, Kind::failure)
            << samples << " " << tile << " " << rows;
        if (tile != 0) break;
      }
    }
  }
}

// A strip of more than a few MB is read a few rows at a time: the same pixels, and a failure when
// its compressed data is damaged.
TEST(DecodeTiffRgb, OneLargeStripIsReadRowByRow) {
  for (std::uint16_t samples : {3, 4}) {
    TiffSpec spec;
    spec.width = 1300;
    spec.height = 1100;
    spec.samples = samples;
    spec.rows_per_strip = spec.height;
    spec.pixels = ramp_samples(spec.width, spec.height, samples);
    const std::string bytes = encode_tiff(spec, scratch_path());
    const Decoded outcome = decode(bytes);
    ASSERT_EQ(outcome.kind, Kind::pixels) << samples;
    EXPECT_TRUE(std::string(outcome.image.pixels.begin(), outcome.image.pixels.end()) ==
                first_three_of(spec.pixels, samples))
        << samples;
    std::string damaged = bytes;
    std::fill_n(damaged.begin() + static_cast<std::ptrdiff_t>(damaged.size() / 3), 64, '\xFF');
    EXPECT_EQ(decode(damaged).kind, Kind::failure) << samples;
  }
}

TEST(DecodeTiffRgb, SeparatePlanesAreInterleaved) {
  for (std::uint16_t samples : {3, 4}) {
    TiffSpec spec;
    spec.width = 9;
    spec.height = 7;
    spec.samples = samples;
    spec.separate = true;
    spec.rows_per_strip = 3;
    spec.pixels = ramp_samples(spec.width, spec.height, samples);
    const Decoded outcome = decode(encode_tiff(spec, scratch_path()));
    ASSERT_EQ(outcome.kind, Kind::pixels) << samples;
    EXPECT_EQ(std::string(outcome.image.pixels.begin(), outcome.image.pixels.end()),
              first_three_of(spec.pixels, samples))
        << samples;
  }
}

TEST(DecodeTiffRgb, OversizedHeadersEndQuicklyWithBoundedMemory) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const long before = usage.ru_maxrss;
  // 100,000 × 100,000 RGB (30 GB of pixels) announced by a few bytes.
  const std::string huge = simple_tiff(100000, 100000, 3, 2, "tiny");
  EXPECT_EQ(decode(huge).kind, Kind::over_limit);
  EXPECT_FALSE(tiff_decodable(bytes_of(huge)));
  // Deflate data claiming many rows: decodability is checked strip by strip.
  TiffSpec spec;
  spec.width = 4000;
  spec.height = 300;
  spec.rows_per_strip = 1;
  spec.pixels = std::string(std::size_t{4000} * 300 * 3, '\x11');
  std::string bytes = encode_tiff(spec, scratch_path());
  EXPECT_TRUE(tiff_decodable(bytes_of(bytes)));
  bytes.resize(bytes.size() / 2);
  EXPECT_FALSE(tiff_decodable(bytes_of(bytes)));
  getrusage(RUSAGE_SELF, &usage);
  EXPECT_LT(usage.ru_maxrss - before, 64 * 1024);
}

TEST(DecodeTiffRgb, DecodabilityMatchesTheDecoder) {
  const std::string rgb = ramp_samples(2, 2, 3);
  EXPECT_TRUE(tiff_decodable(bytes_of(simple_tiff(2, 2, 3, 2, rgb))));
  EXPECT_TRUE(tiff_decodable(bytes_of(simple_tiff(2000, 2000, 1, 1, "ab"))));  // grey
  EXPECT_FALSE(tiff_decodable(bytes_of(simple_tiff(2, 2, 1, 3, "abcd"))));
  // The half-word-swapped starts do not open.
  std::string swapped = simple_tiff(2, 2, 3, 2, rgb);
  swapped[2] = '\0';
  swapped[3] = '*';
  EXPECT_EQ(decode(swapped).kind, Kind::failure);
}

// Sums what it is asked to admit, up to `budget`.
class ChargingGuard final : public DecodeGuard {
 public:
  explicit ChargingGuard(std::uint64_t budget = UINT64_MAX) : budget_(budget) {}
  bool admit(std::uint64_t work) override {
    if (work > budget_ - charged) return false;
    charged += work;
    return true;
  }
  bool stop() override { return stop_when_asked; }
  std::uint64_t charged = 0;
  bool stop_when_asked = false;

 private:
  std::uint64_t budget_;
};

// A little-endian TIFF: `data` at offset 8, then IFD0 with `fields` (sorted here).
std::string tiff_around(std::vector<TiffField> fields, std::string data) {
  if (data.size() % 2) data += '\0';
  std::string out("II*\0", 4);
  put_le32(out, static_cast<std::uint32_t>(8 + data.size()));
  out += data;
  std::sort(fields.begin(), fields.end(),
            [](const TiffField& a, const TiffField& b) { return a.tag < b.tag; });
  return out + ifd_bytes(fields, static_cast<std::uint32_t>(out.size()), false, 0, true);
}

// `count` LONGs of one value.
TiffField longs(std::uint16_t tag, std::uint32_t count, std::uint32_t value) {
  TiffField field{tag, 4, count, {}};
  for (std::uint32_t i = 0; i < count; ++i) put_le32(field.value, value);
  return field;
}

// 64 × 64 RGB pictures whose tiles or strips all name one stored copy.
std::vector<TiffField> rgb_fields(std::uint16_t compression) {
  return {tiff_long(256, 64),         tiff_long(257, 64),
          tiff_short(258, {8, 8, 8}), tiff_short(259, {compression}),
          tiff_short(262, {2}),       tiff_short(277, {3})};
}

std::string wide_shared_tiles() {
  // Four tiles of 1,024 × 16, each the same deflated tile.
  const std::string tile = zlib_compress(std::string(std::size_t{1024} * 16 * 3, '\x40'));
  std::vector<TiffField> fields = rgb_fields(8);
  fields.push_back(tiff_long(322, 1024));
  fields.push_back(tiff_long(323, 16));
  fields.push_back(longs(324, 4, 8));
  fields.push_back(longs(325, 4, static_cast<std::uint32_t>(tile.size())));
  return tiff_around(fields, tile);
}

// One-row strips 64 wide, each naming the same 4,096 stored bytes.
std::string strips_sharing_bytes(std::uint32_t height = 64) {
  std::vector<TiffField> fields = rgb_fields(1);
  fields[1] = tiff_long(257, height);
  fields.push_back(longs(273, height, 8));
  fields.push_back(tiff_long(278, 1));
  fields.push_back(longs(279, height, 4096));
  return tiff_around(fields, std::string(4096, '\x40'));
}

// A decode is charged for what it decodes and reads: tiles far wider than the picture are charged
// whole, strips that share one stored copy each its byte count (four bytes a pixel); a budget
// that pays for the picture's own pixels refuses them.
TEST(DecodeTiffRgb, ChargedForTheTilesAndBytesItReads) {
  struct Case {
    const char* name;
    std::string bytes;
    std::uint64_t charged;
  };
  const std::vector<Case> cases = {
      {"plain strip", simple_tiff(64, 64, 3, 2, std::string(64 * 64 * 3, '\x40')), 4096},
      {"tiles of 1,024 × 16", wide_shared_tiles(), 65536},
      {"strips sharing 4,096 bytes", strips_sharing_bytes(), 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiscardRows sink;
    ChargingGuard open;
    const Result<TiffOutcome, DecodeFailure> decoded =
        decode_tiff(bytes_of(c.bytes), sink, open, TiffPixelLimit::refuse);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, TiffOutcome::pixels);
    EXPECT_EQ(open.charged, c.charged);
    ChargingGuard picture_only(4096);
    const Result<TiffOutcome, DecodeFailure> within =
        decode_tiff(bytes_of(c.bytes), sink, picture_only, TiffPixelLimit::refuse);
    EXPECT_EQ(within.ok(), c.charged == 4096);
    if (!within) {
      EXPECT_EQ(within.error(), DecodeFailure::declined);
    }
  }
}

// Entries of IFD0 that name more bytes than the file holds (each of many tags naming one stretch)
// are refused before libtiff would copy each of them; one such tag is read as usual.
TEST(DecodeTiffRgb, DirectoryNamingOneStretchManyTimesIsRefusedBeforeLibtiff) {
  const std::string pixels = ramp_samples(4, 4, 3);
  // The strip is followed by 64 KiB that the extra tags name.
  const std::string strip = pixels + std::string(65536, 'z');
  const auto tags_naming_it = [&](std::uint16_t tags) {
    std::vector<TiffField> more;
    for (std::uint16_t i = 0; i < tags; ++i) {
      TiffField field{static_cast<std::uint16_t>(40000 + i), 2, 65536, {}};
      put_le32(field.value, static_cast<std::uint32_t>(8 + pixels.size()));
      more.push_back(std::move(field));
    }
    return simple_tiff(4, 4, 3, 2, strip, std::move(more));
  };
  const Decoded one = decode(tags_naming_it(1));
  EXPECT_EQ(one.kind, Kind::pixels);
  EXPECT_EQ(one.image.pixels, std::vector<std::uint8_t>(pixels.begin(), pixels.end()));
  const Result<TiffPicture, DecodeFailure> many = decode_tiff_rgb(bytes_of(tags_naming_it(300)));
  ASSERT_FALSE(many.ok());
  EXPECT_EQ(many.error(), DecodeFailure::over_decoder_limit);
}

// Reading strips that share one stored copy is work like decoding pixels: a stop is asked for as
// it goes (4,096 strips of 64 pixels, each reading 4,096 bytes, make some four million pixels of
// work).
TEST(DecodeTiffRgb, AStopIsAskedWhileSharedStripsAreRead) {
  const std::string bytes = strips_sharing_bytes(4096);
  DiscardRows sink;
  ChargingGuard guard;
  EXPECT_TRUE(decode_tiff(bytes_of(bytes), sink, guard, TiffPixelLimit::refuse).ok());
  guard.stop_when_asked = true;
  const Result<TiffOutcome, DecodeFailure> stopped =
      decode_tiff(bytes_of(bytes), sink, guard, TiffPixelLimit::refuse);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error(), DecodeFailure::cancelled);
}

}  // namespace
}  // namespace velqor::codec
