#include "checks/images/codec/png.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "build_speed.h"
#include "checks/images/codec/limits.h"
#include "picture_writers.h"

namespace velqor::codec {
namespace {

using ::testing::ElementsAre;
using namespace test_pictures;

std::optional<PngHeader> scan(const std::string& bytes) { return scan_png_chunks(bytes_of(bytes)); }

// A valid 2 × 1 RGB picture's IDAT and IEND.
std::string rgb_body() {
  return png_idat(std::string("\xFF\0\0\0\xFF\0", 6), 6) + png_chunk("IEND", "");
}

std::optional<std::vector<std::string>> exif_lines(const std::string& png) {
  const std::optional<PngHeader> header = scan(png);
  if (!header) return std::vector<std::string>{"<not a PNG>"};
  const std::optional<ExifTagMap> map = png_exif_tags(
      bytes_of(png), *header, [&] { return decode_png_rgb(bytes_of(png), *header).ok(); });
  if (!map) return std::nullopt;
  return identifying_exif_fields(*map);
}

TEST(ScanPngChunks, AcceptsAndRefuses) {
  struct Case {
    const char* name;
    std::string bytes;
    bool accepted;
  };
  const std::string ihdr = png_ihdr(2, 1, 8, 2);
  std::string short_ihdr = png_chunk("IHDR", std::string(12, '\x01'));
  std::string filter_ihdr = png_ihdr(2, 1, 8, 2);
  filter_ihdr[8 + 11] = 1;  // filter method
  filter_ihdr = png_chunk("IHDR", filter_ihdr.substr(8, 13));
  const std::vector<Case> cases = {
      {"plain RGB", kPngSignature + ihdr + rgb_body(), true},
      {"bad signature", std::string("\x89PNG\r\n\x1A\x0B", 8) + ihdr + rgb_body(), false},
      {"bit depth 3 sets no mode", kPngSignature + png_ihdr(2, 1, 3, 0) + rgb_body(), false},
      {"IHDR shorter than 13", kPngSignature + short_ihdr + rgb_body(), false},
      {"filter method 1", kPngSignature + filter_ihdr + rgb_body(), false},
      {"zero width", kPngSignature + png_ihdr(0, 1, 8, 2) + rgb_body(), false},
      {"wrong CRC before IDAT",
       kPngSignature + ihdr + png_chunk("tIME", "1234567", true) + rgb_body(), false},
      {"wrong CRC after IDAT", kPngSignature + ihdr + rgb_body() + png_chunk("tIME", "x", true),
       true},
      {"chunk type with a space", kPngSignature + ihdr + png_chunk("tE t", "") + rgb_body(), false},
      {"chunk type with underscore", kPngSignature + ihdr + png_chunk("x_y1", "") + rgb_body(),
       true},
      {"chunk past the end", kPngSignature + ihdr + png_chunk("tEXt", "a\0b").substr(0, 10), false},
      {"short gAMA", kPngSignature + ihdr + png_chunk("gAMA", "abc") + rgb_body(), false},
      {"short pHYs", kPngSignature + ihdr + png_chunk("pHYs", "12345678") + rgb_body(), false},
      {"tRNS of 4 bytes in RGB", kPngSignature + ihdr + png_chunk("tRNS", "1234") + rgb_body(),
       false},
      {"tRNS of 1 byte in grey",
       kPngSignature + png_ihdr(2, 1, 8, 0) + png_chunk("tRNS", "1") + rgb_body(), false},
      {"tRNS of 1 byte in palette",
       kPngSignature + png_ihdr(2, 1, 8, 3) + png_chunk("tRNS", "1") + rgb_body(), true},
      {"no IDAT and no IEND", kPngSignature + ihdr, false},
      {"zTXt with compression method 1",
       kPngSignature + ihdr + png_chunk("zTXt", std::string("Comment\0\x01xyz", 11)) + rgb_body(),
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(scan(c.bytes).has_value(), c.accepted) << c.name;
}

TEST(ScanPngChunks, HeaderFields) {
  // The last IHDR gives the size; the mode comes from the last IHDR that named a known one.
  const std::string png = kPngSignature + png_ihdr(2, 1, 8, 3) + png_chunk("PLTE", "abcdef") +
                          png_ihdr(7, 9, 5, 3) + png_chunk("IEND", "");
  const std::optional<PngHeader> header = scan(png);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->width, 7u);
  EXPECT_EQ(header->height, 9u);
  EXPECT_EQ(header->mode, kPngModePalette);
  EXPECT_EQ(header->bit_depth, 8);
  EXPECT_EQ(header->palette, "abcdef");
  EXPECT_FALSE(header->data_seen);
  // Mode codes by colour type and depth.
  const std::vector<std::tuple<int, int, std::uint8_t>> modes = {
      {0, 1, kPngModeBilevel}, {0, 4, kPngModeGrey},    {0, 16, kPngModeGrey16},
      {2, 16, kPngModeRgb},    {3, 2, kPngModePalette}, {4, 8, kPngModeGreyAlpha},
      {4, 16, kPngModeRgba},   {6, 8, kPngModeRgba}};
  for (auto [type, depth, mode] : modes) {
    const auto h = scan(kPngSignature + png_ihdr(3, 3, depth, type) + rgb_body());
    ASSERT_TRUE(h) << type << "/" << depth;
    EXPECT_EQ(h->mode, mode) << type << "/" << depth;
    EXPECT_TRUE(h->data_seen);
  }
}

TEST(DecodePngRgb, ColourTypesBecomeRgb) {
  // Palette indices past the end of a 16-entry palette are black.
  std::string palette;
  for (int i = 0; i < 16; ++i)
    palette += {static_cast<char>(i * 10), static_cast<char>(100), static_cast<char>(200)};
  const std::string indexed = kPngSignature + png_ihdr(3, 1, 8, 3) + png_chunk("PLTE", palette) +
                              png_idat(std::string("\x01\xC8\x0F", 3), 3) + png_chunk("IEND", "");
  auto header = scan(indexed);
  ASSERT_TRUE(header);
  auto image = decode_png_rgb(bytes_of(indexed), *header);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixels, (std::vector<std::uint8_t>{10, 100, 200, 0, 0, 0, 150, 100, 200}));

  // Packed 2-bit indices across a byte boundary.
  PngSpec packed;
  packed.width = 5;
  packed.colour_type = PNG_COLOR_TYPE_PALETTE;
  packed.bit_depth = 2;
  packed.palette = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C", 12);
  packed.rows = std::string("\x1B\x80", 2);  // indices 0 1 2 3 | 2
  std::string bytes = encode_png(packed);
  header = scan(bytes);
  ASSERT_TRUE(header);
  image = decode_png_rgb(bytes_of(bytes), *header);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixels,
            (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 7, 8, 9}));

  // 16-bit RGBA: the high byte of each sample, alpha dropped.
  PngSpec deep;
  deep.width = 2;
  deep.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
  deep.bit_depth = 16;
  deep.rows = std::string(
      "\x12\x34\x56\x78\x9A\xBC\xDE\xF0"
      "\xFF\x01\x00\x02\x80\x03\x00\x00",
      16);
  bytes = encode_png(deep);
  header = scan(bytes);
  ASSERT_TRUE(header);
  image = decode_png_rgb(bytes_of(bytes), *header);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixels, (std::vector<std::uint8_t>{0x12, 0x56, 0x9A, 0xFF, 0x00, 0x80}));

  // 2-bit grey is scaled to 8 bits; grey with alpha loses its alpha.
  PngSpec grey;
  grey.width = 4;
  grey.colour_type = PNG_COLOR_TYPE_GRAY;
  grey.bit_depth = 2;
  grey.rows = std::string("\x1B", 1);
  bytes = encode_png(grey);
  header = scan(bytes);
  image = decode_png_rgb(bytes_of(bytes), *header);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixels,
            (std::vector<std::uint8_t>{0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}));
}

TEST(DecodePngRgb, InterlacedEqualsProgressiveRows) {
  PngSpec spec;
  spec.width = 13;
  spec.height = 11;
  for (std::uint32_t i = 0; i < spec.width * spec.height; ++i) {
    spec.rows += {static_cast<char>(i), static_cast<char>(i * 3), static_cast<char>(255 - i)};
  }
  const std::string plain = encode_png(spec);
  spec.interlaced = true;
  const std::string interlaced = encode_png(spec);
  ASSERT_NE(plain, interlaced);
  auto a = decode_png_rgb(bytes_of(plain), *scan(plain));
  auto b = decode_png_rgb(bytes_of(interlaced), *scan(interlaced));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(std::string(a->pixels.begin(), a->pixels.end()), spec.rows);
  EXPECT_EQ(a->pixels, b->pixels);
}

TEST(DecodePngRgb, BrokenDataFails) {
  std::string png = kPngSignature + png_ihdr(2, 2, 8, 2) + png_idat(std::string(6, '\x40'), 6) +
                    png_chunk("IEND", "");  // one row of two
  EXPECT_FALSE(decode_png_rgb(bytes_of(png), *scan(png)));
  png = kPngSignature + png_ihdr(2, 1, 8, 2) + png_chunk("IDAT", "garbage") + png_chunk("IEND", "");
  EXPECT_FALSE(decode_png_rgb(bytes_of(png), *scan(png)));
}

TEST(PngExifTags, MetadataChunks) {
  const std::string ihdr = png_ihdr(2, 1, 8, 2);
  const std::string block = exif_make_block("Canon");
  auto compressed = [](std::string_view data) { return zlib_compress(data); };
  // The raw profile: a name line, an empty line, a length line, then hex split over lines.
  std::string hex;
  for (unsigned char c : std::string("Exif\0\0", 6) + exif_make_block("Sony")) {
    const char* digits = "0123456789abcdef";
    hex += digits[c >> 4];
    hex += digits[c & 15];
    if (hex.size() % 41 == 40) hex += '\n';
  }
  const std::string profile = "\nexif\n      52\n" + hex + "\n";
  struct Case {
    const char* name;
    std::string before_data;
    std::string after_data;
    std::optional<std::vector<std::string>> expected;
  };
  const std::vector<Case> cases = {
      {"eXIf", png_chunk("eXIf", block), "", {{"Make=Canon"}}},
      {"tEXt exif holds the bytes as they are",
       png_chunk("tEXt", std::string("exif\0", 5) + block),
       "",
       {{"Make=Canon"}}},
      {"zTXt exif holds them inflated",
       png_chunk("zTXt", std::string("exif\0\0", 6) + compressed(block)),
       "",
       {{"Make=Canon"}}},
      {"zTXt exif keeps its bytes above 0x7F",
       png_chunk("zTXt", std::string("exif\0\0", 6) + compressed(exif_make_block("Caf\xE9"))),
       "",
       {{"Make=Caf\xC3\xA9"}}},
      {"raw profile in zTXt",
       png_chunk("zTXt", "Raw profile type exif" + std::string(2, '\0') + compressed(profile)),
       "",
       {{"Make=Sony"}}},
      {"iTXt exif, compressed",
       png_chunk("iTXt", std::string("exif\0\x01\0\0\0", 9) + compressed(exif_make_block("Leica"))),
       "",
       {{"Make=Leica"}}},
      {"iTXt with method 1 is ignored",
       png_chunk("iTXt", std::string("exif\0\x01\x01\0\0", 9) + compressed(block)), "",
       std::nullopt},
      {"iTXt value that is not UTF-8 is ignored",
       png_chunk("iTXt", std::string("exif\0\0\0\0\0", 9) + "\xFF" + block), "", std::nullopt},
      {"raw profile in tEXt",
       png_chunk("tEXt", "Raw profile type exif" + std::string(1, '\0') + profile),
       "",
       {{"Make=Sony"}}},
      {"raw profile with a blank inside a byte pair",
       png_chunk("tEXt", "Raw profile type exif" + std::string(1, '\0') + "\nexif\n 1\n4 5"), "",
       std::nullopt},
      {"eXIf after the image data", "", png_chunk("eXIf", block), {{"Make=Canon"}}},
      {"after the image data, CRCs do not matter",
       "",
       png_chunk("eXIf", block, true),
       {{"Make=Canon"}}},
      {"EXIF before the image data wins over the end",
       png_chunk("eXIf", block),
       png_chunk("eXIf", exif_make_block("Late")),
       {{"Make=Canon"}}},
      {"raw profile before, eXIf after",
       png_chunk("tEXt", "Raw profile type exif" + std::string(1, '\0') + profile),
       png_chunk("eXIf", block),
       {{"Make=Canon"}}},
      {"nothing", "", "", std::nullopt},
      {"only the EXIF prefix", png_chunk("eXIf", ""), "", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string png = kPngSignature + ihdr + c.before_data +
                            png_idat(std::string("\xFF\0\0\0\xFF\0", 6), 6) + c.after_data +
                            png_chunk("IEND", "");
    EXPECT_EQ(exif_lines(png), c.expected) << c.name;
  }
  // EXIF after the image data is only read when the picture decodes.
  const std::string undecodable = kPngSignature + ihdr + png_chunk("IDAT", "garbage") +
                                  png_chunk("eXIf", block) + png_chunk("IEND", "");
  EXPECT_EQ(exif_lines(undecodable), std::nullopt);
}

TEST(PngTextChunks, InflationLimit) {
  const std::string ihdr = png_ihdr(2, 1, 8, 2);
  // Exactly 1 MiB passes; one byte more fails the whole file, in zTXt and iTXt alike.
  const std::string at_limit = zlib_compress(std::string(kPngTextInflateLimit, 'a'));
  const std::string over = zlib_compress(std::string(kPngTextInflateLimit + 1, 'a'));
  const std::string two_mb = zlib_compress(std::string(2 * kPngTextInflateLimit, 'a'));
  EXPECT_TRUE(scan(kPngSignature + ihdr + png_chunk("zTXt", std::string("exif\0\0", 6) + at_limit) +
                   rgb_body()));
  EXPECT_FALSE(scan(kPngSignature + ihdr + png_chunk("zTXt", std::string("exif\0\0", 6) + over) +
                    rgb_body()));
  EXPECT_FALSE(scan(kPngSignature + ihdr +
                    png_chunk("zTXt", std::string("Raw profile type exif\0\0", 23) + two_mb) +
                    rgb_body()));
  EXPECT_FALSE(scan(kPngSignature + ihdr +
                    png_chunk("iTXt", std::string("exif\0\x01\0\0\0", 9) + two_mb) + rgb_body()));
  // A corrupt stream: zTXt gets an empty value, iTXt is ignored; neither fails.
  EXPECT_TRUE(
      scan(kPngSignature + ihdr + png_chunk("zTXt", std::string("exif\0\0junk", 10)) + rgb_body()));
  EXPECT_TRUE(scan(kPngSignature + ihdr +
                   png_chunk("iTXt", std::string("exif\0\x01\0\0\0junk", 13)) + rgb_body()));
}

// Only the text of the EXIF keywords is read, so only their chunks are inflated: the text of any
// other keyword, however far it would inflate, costs nothing and fails nothing. What the read
// chunks of one picture inflate to is bounded as a whole, before and after the image data alike:
// past it their text is left unread, and the picture is still read.
TEST(PngTextChunks, WhatIsInflated) {
  const std::string ihdr = png_ihdr(2, 1, 8, 2);
  const std::string one_mib = zlib_compress(std::string(kPngTextInflateLimit, 'a'));
  const std::string two_mb = zlib_compress(std::string(2 * kPngTextInflateLimit, 'a'));
  const auto ztxt = [](std::string_view keyword, std::string_view stream) {
    return png_chunk("zTXt", std::string(keyword) + std::string("\0\0", 2) + std::string(stream));
  };
  const auto times = [](const std::string& chunk, int count) {
    std::string chunks;
    for (int k = 0; k < count; ++k) chunks += chunk;
    return chunks;
  };
  struct Case {
    const char* name;
    std::string chunks;
    bool accepted;
    bool text_unread;
  };
  const std::vector<Case> cases = {
      {"zTXt of another keyword past the limit", ztxt("Comment", two_mb), true, false},
      {"zTXt of an empty keyword past the limit", ztxt("", two_mb), true, false},
      {"iTXt of another keyword past the limit",
       png_chunk("iTXt", std::string("Comment\0\x01\0\0\0", 12) + two_mb), true, false},
      {"zTXt of another keyword with method 1 still fails",
       png_chunk("zTXt", std::string("Comment\0\x01", 9) + two_mb), false, false},
      {"a thousand chunks of another keyword", times(ztxt("Comment", one_mib), 1000), true, false},
      {"four read chunks at the limit", times(ztxt("exif", one_mib), 4), true, false},
      {"five read chunks at the limit", times(ztxt("exif", one_mib), 5), true, true},
      {"the budget is shared by both keywords",
       times(ztxt("exif", one_mib), 3) + times(ztxt("Raw profile type exif", one_mib), 2), true,
       true},
      {"past the budget, a chunk past the limit is not inflated to find it",
       times(ztxt("exif", one_mib), 5) + ztxt("exif", two_mb), true, true},
      {"a corrupt stream is charged what it gave",
       times(ztxt("exif", "junk"), 4) + ztxt("exif", zlib_compress("a")), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<PngHeader> header = scan(kPngSignature + ihdr + c.chunks + rgb_body());
    EXPECT_EQ(header.has_value(), c.accepted);
    if (header) {
      EXPECT_EQ(header->text_unread, c.text_unread);
    }
  }
  // After the image data, the read chunks inflate within what the chunks before it left.
  const std::string block = exif_make_block("Canon");
  const std::string late_exif = ztxt("exif", zlib_compress(block));
  const std::string idat = png_idat(std::string("\xFF\0\0\0\xFF\0", 6), 6);
  const std::string profile = ztxt("Raw profile type exif", one_mib);
  EXPECT_EQ(exif_lines(kPngSignature + ihdr + times(profile, 3) + idat + late_exif +
                       png_chunk("IEND", "")),
            (std::vector<std::string>{"Make=Canon"}));
  const std::string past =
      kPngSignature + ihdr + times(profile, 4) + idat + late_exif + png_chunk("IEND", "");
  const std::optional<PngHeader> header = scan(past);
  ASSERT_TRUE(header);
  bool unread = false;
  EXPECT_EQ(png_exif_tags(
                bytes_of(past), *header, [] { return true; }, nullptr, &unread),
            std::nullopt);
  EXPECT_TRUE(unread);
}

// The text a meter cannot pay for is left unread, this chunk's and every later one's, without
// being inflated; what is read is charged a unit a byte.
TEST(PngTextChunks, TheMeterBoundsTheTextRead) {
  const std::string ihdr = png_ihdr(2, 1, 8, 2);
  const std::string chunk =
      png_chunk("zTXt", std::string("exif\0\0", 6) + zlib_compress(std::string(1000, 'a')));
  const std::string png = kPngSignature + ihdr + chunk + chunk + chunk + rgb_body();
  struct Case {
    std::uint64_t budget;  // in bytes of text
    bool text_unread;
    std::uint64_t left;  // in bytes of text
  };
  // Three chunks and some to spare; two and half the third (which is not kept, nor the rest
  // read); nothing.
  for (const Case& c : std::vector<Case>{{3500, false, 500}, {2500, true, 0}, {0, true, 0}}) {
    SCOPED_TRACE(c.budget);
    std::uint64_t left = c.budget;
    UnguardedDecode never_stops;
    MetadataMeter meter(left, never_stops);
    const std::optional<PngHeader> header = scan_png_chunks(bytes_of(png), &meter);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->text_unread, c.text_unread);
    EXPECT_EQ(left, c.left);
  }
}

// Former fault: the directory of an EXIF chunk was charged to the meter with the text, and left
// unread once the text of other pictures had spent it. A directory is read in time linear in the
// bytes it lies in (the picture's own, or text the meter paid for) and draws on no budget: it is
// read whatever the meter has left, before the image data or after it, raw or as a profile.
TEST(PngTextChunks, DirectoriesAreReadWhateverTheMeterHasLeft) {
  const std::string ihdr = png_ihdr(2, 1, 8, 2);
  const std::string block = exif_make_block("Canon");
  std::string hex = "\nexif\n      " + std::to_string(block.size()) + "\n";
  for (const unsigned char byte : block) {
    hex += "0123456789abcdef"[byte >> 4];
    hex += "0123456789abcdef"[byte & 15];
  }
  struct Case {
    const char* name;
    std::string png;
  };
  const std::vector<Case> cases = {
      {"eXIf before the image data", kPngSignature + ihdr + png_chunk("eXIf", block) + rgb_body()},
      {"eXIf after the image data", kPngSignature + ihdr +
                                        png_idat(std::string("\xFF\0\0\0\xFF\0", 6), 6) +
                                        png_chunk("eXIf", block) + png_chunk("IEND", "")},
      {"a profile's hexadecimal",
       kPngSignature + ihdr +
           png_chunk("tEXt", "Raw profile type exif" + std::string(1, '\0') + hex) + rgb_body()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t left = 0;
    UnguardedDecode never_stops;
    MetadataMeter spent(left, never_stops);
    const std::optional<PngHeader> header = scan_png_chunks(bytes_of(c.png), &spent);
    ASSERT_TRUE(header);
    bool unread = false;
    const std::optional<ExifTagMap> map = png_exif_tags(
        bytes_of(c.png), *header, [] { return true; }, &spent, &unread);
    ASSERT_TRUE(map);
    EXPECT_EQ(identifying_exif_fields(*map), std::vector<std::string>{"Make=Canon"});
    EXPECT_FALSE(unread);
    EXPECT_FALSE(spent.failed());
  }
}

// Many compressed text chunks in one picture: those no check reads cost what their bytes cost to
// walk and decode past, whatever they would inflate to. Nine hundred chunks inflating to 1 MiB each
// must take at most three times what nine hundred of 1 KiB take (a walk that inflates them all
// takes a thousand times as long).
TEST(PngTextChunks, ManyLargeChunksOfAnotherKeyword) {
  const std::string ihdr = png_ihdr(2, 1, 8, 2);
  const auto picture = [&](std::size_t inflated) {
    const std::string chunk = png_chunk(
        "zTXt", std::string("Comment\0\0", 9) + zlib_compress(std::string(inflated, 'a')));
    std::string png = kPngSignature + ihdr;
    for (int k = 0; k < 900; ++k) png += chunk;
    return png + rgb_body();
  };
  const auto timed_read = [](const std::string& png) {
    std::chrono::steady_clock::duration best = std::chrono::steady_clock::duration::max();
    for (int run = 0; run < 3; ++run) {
      const auto started = std::chrono::steady_clock::now();
      const std::optional<PngHeader> header = scan(png);
      const bool decoded = header && decode_png_rgb(bytes_of(png), *header).ok();
      best = std::min(best, std::chrono::steady_clock::now() - started);
      EXPECT_TRUE(decoded);
    }
    return std::chrono::ceil<std::chrono::milliseconds>(best);
  };
  const std::chrono::milliseconds small = timed_read(picture(1024));
  const std::chrono::milliseconds large = timed_read(picture(kPngTextInflateLimit));
  const std::chrono::milliseconds goal = small * 3 + std::chrono::milliseconds(50);
  testdocx::report_time("900 zTXt chunks of 1 MiB", large, goal);
  EXPECT_LT(large, testdocx::goal_limit(goal));
}

TEST(PngText, Latin1Conversions) {
  EXPECT_EQ(latin1_to_string("A\xE9\xFF"), "A\xC3\xA9\xC3\xBF");
  EXPECT_EQ(chars_to_latin1_bytes("A\xC3\xA9\xE4\xB8\xAD"),
            "A\xE9\x2D");  // U+4E2D truncated to 0x2D
}

}  // namespace
}  // namespace velqor::codec
