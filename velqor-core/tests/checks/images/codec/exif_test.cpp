/*
 * Tests the EXIF reader: read_tiff_ifd0 and exif_tags_from_app1 turn a TIFF-structured block into
 * an ExifTagMap, and identifying_exif_fields turns that map into ordered "Name=value" lines, or
 * nullopt when none qualify. Blocks are built with exif_block and shared_value_block in either
 * byte order. They are checked for field order, value typing, cleaning and the forty-character
 * cut, for damaged or refused headers, and for entries that share one value without copying it per
 * entry. exif_float_repr is checked against Python repr text, and a PNG eXIf chunk is read through
 * scan_png_chunks and png_exif_tags under a peak-memory bound.
 */
#include "checks/images/codec/exif.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "build_speed.h"
#include "checks/images/codec/png.h"
#include "peak_memory.h"
#include "picture_writers.h"
#include "sanitizer.h"

namespace velqor::codec {
namespace {

using test_pictures::bytes_of;
using test_pictures::exif_block;
using test_pictures::shared_value_block;
using test_pictures::SharedValueEntry;
using ::testing::ElementsAre;
using Entry = test_pictures::TiffField;

// Writes one value as two bytes, little-endian unless `be` is set; u32 and rational take the same
// flag, so each value matches the byte order of its block.
std::string u16(std::uint16_t v, bool be = false) {
  std::string s;
  be ? test_pictures::put_be16(s, v) : test_pictures::put_le16(s, v);
  return s;
}

std::string u32(std::uint32_t v, bool be = false) {
  std::string s;
  be ? test_pictures::put_be32(s, v) : test_pictures::put_le32(s, v);
  return s;
}

// A rational is stored as the numerator's four bytes followed by the denominator's four, eight
// bytes in all.
std::string rational(std::uint32_t n, std::uint32_t d, bool be = false) {
  return u32(n, be) + u32(d, be);
}

// Type 2 entries take their count from the text's full size, so any zero bytes the caller includes
// are counted as part of the value.
Entry ascii(std::uint16_t tag, std::string text) {
  return {tag, 2, static_cast<std::uint32_t>(text.size()), text};
}

// A block that read_tiff_ifd0 refuses yields the one-line list "<no map>" rather than nullopt, so
// a refused header can never pass for a block with no identifying fields.
std::optional<std::vector<std::string>> fields_of(const std::string& block) {
  const std::optional<ExifTagMap> map = read_tiff_ifd0(bytes_of(block));
  if (!map) return std::vector<std::string>{"<no map>"};
  return identifying_exif_fields(*map);
}

TEST(ExifFields, ACameraBlockListsTheIdentifyingTagsInTheirOrder) {
  // The same entries are written in both byte orders, and both must produce the same lines.
  for (bool be : {false, true}) {
    const std::string block = exif_block(
        {
            ascii(0x010F, std::string("Canon\0\0\0", 8)),
            ascii(0x0110, std::string("EOS 5D\0", 7)),
            ascii(0x0131, std::string("GIMP 2.10\0", 10)),
            ascii(0x0132, std::string("2024:01:02 03:04:05\0", 20)),  // DateTime: not identifying
            ascii(0x013B, std::string("张三", 6)),
            ascii(0x013C, std::string("DESKTOP-42\0", 11)),
            ascii(0x8298, std::string("(c) ACME\0", 9)),
            {0x8825, 4, 1, u32(26, be)},
            ascii(0x9003, std::string("2024:01:02 03:04:05\0", 20)),  // DateTimeOriginal
        },
        be);
    EXPECT_THAT(fields_of(block),
                ::testing::Optional(ElementsAre(
                    "Make=Canon", "Model=EOS 5D", "Software=GIMP 2.10",
                    // ASCII values are Latin-1: UTF-8 bytes show as their single-byte characters.
                    "Artist=\xC3\xA5\xC2\xBC\xC2\xA0\xC3\xA4\xC2\xB8\xC2\x89", "Copyright=(c) ACME",
                    "HostComputer=DESKTOP-42", "含 GPS 定位信息")))
        << (be ? "big-endian" : "little-endian");
  }
}

TEST(ExifFields, ValuesAreTypedCleanedAndCut) {
  struct Case {
    const char* name;
    Entry entry;
    std::optional<std::vector<std::string>> expected;
  };
  const std::string sixty(60, 'x');
  // Each case is a single entry in a little-endian block; nullopt means the entry gives no line.
  // Numbers that are zero give none, while 0/0 still shows as nan. A signed short 0xFFFE reads as
  // -2. A GPS pointer gives its fixed line whenever it is nonzero, even if it points past the
  // block. Unknown types and zero counts are skipped.
  const std::vector<Case> cases = {
      {"trailing zeros", ascii(0x010F, std::string("Canon\0\0\0", 8)), {{"Make=Canon"}}},
      {"cut at 40 characters", ascii(0x0131, sixty), {{"Software=" + std::string(40, 'x')}}},
      {"forty characters counted as code points",
       ascii(0x0131, std::string(45, '\xE9')),
       {{"Software=" +
         [] {
           std::string s;
           // Each 0xE9 byte is read as one Latin-1 character and becomes a two-byte UTF-8
           // sequence, so the cut at forty characters leaves 80 bytes, not 45 or 40.
           for (int i = 0; i < 40; ++i) s += "\xC3\xA9";
           return s;
         }()}}},
      {"only blanks and control characters", ascii(0x0131, " \x01\x02\t \x1F "), std::nullopt},
      {"control characters removed inside",
       ascii(0x013B,
             "A\x01"
             "B\x7F"
             "C"),
       {{"Artist=AB\x7F"
         "C"}}},
      {"empty ASCII", ascii(0x010F, std::string("\0", 1)), std::nullopt},
      {"undefined bytes, one U+FFFD per ill-formed part",
       {0x013B, 7, 5,
        "A\xE2\x82"
        "B\xFF"},
       {{"Artist=A\xEF\xBF\xBD"
         "B\xEF\xBF\xBD"}}},
      {"short zero is false", {0x010F, 3, 1, u16(0)}, std::nullopt},
      {"short seven", {0x010F, 3, 1, u16(7)}, {{"Make=7"}}},
      {"signed short", {0x010F, 8, 1, u16(0xFFFE)}, {{"Make=-2"}}},
      {"rational one third", {0x0110, 5, 1, rational(1, 3)}, {{"Model=0.3333333333333333"}}},
      {"rational 300/1", {0x0110, 5, 1, rational(300, 1)}, {{"Model=300.0"}}},
      {"rational 0/0", {0x0110, 5, 1, rational(0, 0)}, {{"Model=nan"}}},
      {"rational 0/5 is false", {0x0110, 5, 1, rational(0, 5)}, std::nullopt},
      {"GPS pointer 0", {0x8825, 4, 1, u32(0)}, std::nullopt},
      {"GPS pointer to nowhere", {0x8825, 4, 1, u32(0xFFFFFF)}, {{"含 GPS 定位信息"}}},
      {"unknown type skipped", {0x010F, 14, 1, u32(5)}, std::nullopt},
      {"count 0 skipped", {0x010F, 2, 0, ""}, std::nullopt},
      // A value is read only as far as its line shows it; what it shows is the whole value's.
      {"white space and control characters before the forty",
       ascii(0x0131, " \t\x01\xA0\x85" + std::string(45, 'x')),
       {{"Software=" + std::string(40, 'x')}}},
      {"white space inside the forty, more after it",
       ascii(0x0131, std::string(38, 'x') + "   y"),
       {{"Software=" + std::string(38, 'x') + "  "}}},
      {"white space inside the forty, nothing after it",
       ascii(0x0131, std::string(38, 'x') + "     \x02 "),
       {{"Software=" + std::string(38, 'x')}}},
      {"cut at the first zero byte", {0x013B, 7, 8, std::string(" Li\0Si  ", 8)}, {{"Artist=Li"}}},
      {"a control character inside an ill-formed sequence",
       {0x013B, 7, 3, "\xC3\x01\xA9"},
       {{"Artist=\xEF\xBF\xBD\xEF\xBF\xBD"}}},
      {"ideographic spaces around bytes",
       {0x013B, 7, 12, "\xE3\x80\x80\xE5\xBC\xA0\xE4\xB8\x89\xE3\x80\x80"},
       {{"Artist=张三"}}},
      {"GPS pointer as one zero byte", {0x8825, 7, 1, std::string(4, '\0')}, {{"含 GPS 定位信息"}}},
      {"GPS pointer as an empty text", ascii(0x8825, std::string(1, '\0')), std::nullopt},
  };
  // Each case gets a block of its own, so no other entry can add or remove a line.
  for (const Case& c : cases) {
    EXPECT_EQ(fields_of(exif_block({c.entry})), c.expected) << c.name;
  }
}

TEST(ExifFields, DamagedBlocksGivePartialMapsNeverACrash) {
  // IFD0 offset past the end: an empty map and no list.
  std::string block("II*\0", 4);
  // The IFD0 offset of 4000 points past this 8-byte block; read_tiff_ifd0 still returns a map, but
  // an empty one, and an empty map yields no list.
  block += u32(4000);
  ASSERT_TRUE(read_tiff_ifd0(bytes_of(block)).has_value());
  EXPECT_TRUE(read_tiff_ifd0(bytes_of(block))->entries.empty());
  EXPECT_EQ(identifying_exif_fields(*read_tiff_ifd0(bytes_of(block))), std::nullopt);

  // A value running past the end stops the reading: earlier tags stay, later ones are lost.
  std::string cut =
      exif_block({ascii(0x010F, "Nikon"), ascii(0x0110, "D850 body"), ascii(0x0131, "Lightroom")});
  cut.resize(cut.size() - 12);  // "Lightroom" (9 bytes) and the end of "D850 body" gone
  // Model's value is no longer complete, so reading stops at Model; Make stays, and Model and
  // Software are both lost.
  EXPECT_THAT(fields_of(cut), ::testing::Optional(ElementsAre("Make=Nikon")));

  // An entry list cut short keeps the whole entries before the cut.
  std::string short_list = exif_block({{0x010F, 3, 1, u16(7)}, {0x0110, 3, 1, u16(8)}});
  // The block is cut to 8 header bytes, 2 count bytes, one whole 12-byte entry and 6 bytes of the
  // second entry, so only the first entry survives.
  short_list.resize(8 + 2 + 12 + 6);
  EXPECT_THAT(fields_of(short_list), ::testing::Optional(ElementsAre("Make=7")));

  // A next-IFD pointer back to IFD0 (a loop) is never followed; neither are huge counts.
  EXPECT_THAT(fields_of(exif_block({{0x010F, 3, 1, u16(7)}}, false, 8)),
              ::testing::Optional(ElementsAre("Make=7")));
  // Type 12 with count 0xFFFFFFFF would need far more bytes than the block holds; reading stops
  // there, so the Model entry after it gives no line either.
  EXPECT_THAT(fields_of(exif_block({{0x010F, 12, 0xFFFFFFFF, u32(8)}, {0x0110, 3, 1, u16(3)}})),
              std::optional<std::vector<std::string>>{});
  // Offsets near 2^32 do not wrap around.
  EXPECT_THAT(fields_of(exif_block({{0x010F, 2, 16, u32(0xFFFFFFF8)}})),
              std::optional<std::vector<std::string>>{});
}

TEST(ExifFields, HeadersThatAreRefused) {
  // Three cases are refused: a 3-byte start, a 7-byte start missing the last byte of its IFD0
  // offset, and a start without a II or MM byte-order mark.
  EXPECT_EQ(read_tiff_ifd0(bytes_of(std::string("II*", 3))), std::nullopt);
  EXPECT_EQ(read_tiff_ifd0(bytes_of(std::string("II*\0\x08\0\0", 7))), std::nullopt);
  EXPECT_EQ(read_tiff_ifd0(bytes_of(std::string("JFIF\x08\0\0\0", 8))), std::nullopt);
  // Little-endian BigTIFF is refused; the big-endian start with the plus sign last reads as
  // classic.
  EXPECT_EQ(read_tiff_ifd0(bytes_of(std::string("II+\0\x08\0\0\0", 8))), std::nullopt);
  std::string big = exif_block({{0x010F, 3, 1, u16(9, true)}}, true);
  // Only byte 3 changes; in a big-endian block that is the last byte of the magic number.
  big[3] = '+';
  EXPECT_THAT(fields_of(big), ::testing::Optional(ElementsAre("Make=9")));
  // The half-word-swapped starts are read too.
  std::string swapped = exif_block({{0x010F, 3, 1, u16(5)}});
  swapped[2] = '\0';
  swapped[3] = '*';
  // Only the two magic bytes are swapped; the rest of the block stays little-endian, and its Make
  // still reads as 5.
  EXPECT_THAT(fields_of(swapped), ::testing::Optional(ElementsAre("Make=5")));
}

TEST(ExifFields, App1PrefixesAreRemovedRepeatedly) {
  const std::string block = exif_block({{0x010F, 3, 1, u16(7)}});
  const std::string prefix("Exif\0\0", 6);
  // Both copies of the six-byte prefix are stripped before the TIFF header is read.
  const auto map = exif_tags_from_app1(bytes_of(prefix + prefix + block));
  ASSERT_TRUE(map.has_value());
  EXPECT_THAT(identifying_exif_fields(*map), ::testing::Optional(ElementsAre("Make=7")));
  // Only the prefix: an empty map, hence no list.
  const auto empty = exif_tags_from_app1(bytes_of(prefix));
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->entries.empty());
}

// The text must match Python's shortest round-trip repr. Whole numbers keep ".0". Exponent form
// starts at 1e16, and below 1e-4 it is used too, with at least two exponent digits, as in 1.5e-05
// against 0.0001.
TEST(ExifFloatRepr, MatchesPythonRepr) {
  const std::vector<std::pair<double, std::string>> cases = {
      {72.0, "72.0"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1e16, "1e+16"},
      {9999999999999998.0, "9999999999999998.0"},
      {1.5e-05, "1.5e-05"},
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {1e-100, "1e-100"},
      {1.2345e+300, "1.2345e+300"},
      {123456789.125, "123456789.125"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "nan"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(exif_float_repr(value), text) << text;
}

TEST(ExifFields, FloatsAndLongValues) {
  float f = 2.5f;
  std::uint32_t raw = 0;
  // Type 11 is a four-byte float whose bit pattern is copied raw into the entry, so 2.5f reads
  // back as 2.5.
  std::memcpy(&raw, &f, 4);
  EXPECT_THAT(fields_of(exif_block({{0x010F, 11, 1, u32(raw)}})),
              ::testing::Optional(ElementsAre("Make=2.5")));
  double d = 0.0;
  std::uint64_t raw64 = 0;
  // A type 12 double is written as two 32-bit halves, low half first; its value 0.0 counts as
  // false, so no line results.
  std::memcpy(&raw64, &d, 8);
  EXPECT_EQ(fields_of(exif_block({{0x010F, 12, 1, u32(raw64 & 0xFFFFFFFF) + u32(raw64 >> 32)}})),
            std::nullopt);
  // A type 4 value above 2^31 must show as unsigned, not as a negative number.
  EXPECT_THAT(fields_of(exif_block({{0x010F, 4, 1, u32(4000000000u)}})),
              ::testing::Optional(ElementsAre("Make=4000000000")));
}

// Bytes the map holds of its values.
std::size_t held_bytes(const ExifTagMap& map) { return map.held ? map.held->size() : 0; }

// Entries that all name one 64 KiB value: only what the identifying fields read is held, and of a
// number only the first value.
TEST(ExifDirectory, EntriesNamingOneValueHoldOnlyWhatIsRead) {
  // Five letters plus 65,531 x's make exactly 65,536 bytes, the single value every entry points
  // at.
  const std::string value = std::string("Canon") + std::string(65531, 'x');
  // Builds 3000 entries of one type with tags first_tag, first_tag + step, and so on; a step of 0
  // repeats the same tag 3000 times.
  const auto many = [](std::uint16_t first_tag, std::uint16_t tag_step, std::uint16_t type) {
    std::vector<SharedValueEntry> entries;
    for (std::uint16_t i = 0; i < 3000; ++i) {
      entries.push_back({static_cast<std::uint16_t>(first_tag + i * tag_step), type});
    }
    return entries;
  };
  struct Case {
    const char* name;
    std::vector<SharedValueEntry> entries;
    std::size_t held;
    std::vector<std::string> fields;
  };
  // Make's value cut at forty characters is five letters plus 35 x's.
  const std::string make_line = "Make=Canon" + std::string(35, 'x');
  // `held` is the number of bytes the map keeps: 0 when no entry is one the fields read, all
  // 65,536 when one is, and 4 for a type 4 GPS pointer, of which only the first number is held.
  const std::vector<Case> cases = {
      {"3,000 tags no field reads", many(0xA000, 1, 2), 0, {"<none>"}},
      {"3,000 entries of one tag", many(0x010F, 0, 2), 65536, {make_line}},
      {"a GPS pointer of 16,384 numbers", {{0x8825, 4}}, 4, {"含 GPS 定位信息"}},
      {"every tag the fields read, as bytes",
       {{0x010F, 7}, {0x0110, 7}, {0x0131, 7}, {0x013B, 7}, {0x8298, 7}, {0x013C, 7}, {0x8825, 7}},
       65536,
       {"Make=" + make_line.substr(5), "Model=" + make_line.substr(5),
        "Software=" + make_line.substr(5), "Artist=" + make_line.substr(5),
        "Copyright=" + make_line.substr(5), "HostComputer=" + make_line.substr(5),
        "含 GPS 定位信息"}},
      {"Make after 3,000 other tags",
       [&] {
         std::vector<SharedValueEntry> entries = many(0xA000, 1, 7);
         entries.push_back({0x010F, 2});
         return entries;
       }(),
       65536,
       {make_line}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string block = shared_value_block(c.entries, value);
    const std::optional<ExifTagMap> map = read_tiff_ifd0(bytes_of(block));
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(held_bytes(*map), c.held);
    EXPECT_EQ(identifying_exif_fields(*map).value_or(std::vector<std::string>{"<none>"}), c.fields);
  }
}

// The best of three runs of reading a block's tags.
std::chrono::nanoseconds time_read(const std::string& block) {
  // Keeping the best of three runs damps scheduling noise in a timing comparison.
  std::chrono::nanoseconds best = std::chrono::nanoseconds::max();
  for (int run = 0; run < 3; ++run) {
    const auto started = std::chrono::steady_clock::now();
    const std::optional<ExifTagMap> map = exif_tags_from_app1(bytes_of(block));
    best = std::min(best, std::chrono::steady_clock::now() - started);
    // The map holds one entry both for a single entry and for 6000 entries of the same tag, so
    // duplicate tags collapse into one.
    EXPECT_EQ(map ? map->entries.size() : 0u, 1u);
  }
  return best;
}

// Six thousand entries of one tag naming one 1 MiB value are read in about the time of one: the
// value is copied once, not once an entry.
TEST(ExifDirectory, ManyEntriesOfOneValueCostAboutWhatOneDoes) {
  // The shared value is five letters plus one MiB of spaces.
  const std::string value = "Nikon" + std::string(std::size_t{1} << 20, ' ');
  for (const SharedValueEntry entry : {SharedValueEntry{0x010F, 2}, SharedValueEntry{0x8825, 4}}) {
    SCOPED_TRACE(entry.tag);
    const std::string one = shared_value_block({entry}, value);
    const std::string many = shared_value_block(std::vector<SharedValueEntry>(6000, entry), value);
    const std::chrono::nanoseconds base = time_read(one);
    const std::chrono::nanoseconds took = time_read(many);
    // A few milliseconds stand in for the noise of a busy machine.
    const auto goal = 3 * base + std::chrono::milliseconds(5);
    // The 6000-entry read must finish within three times the one-entry time plus 5 ms, scaled by
    // goal_limit.
    EXPECT_LT(took, testdocx::goal_limit(goal))
        << "one entry " << base.count() << " ns, 6,000 entries " << took.count() << " ns";
    const std::optional<ExifTagMap> map = exif_tags_from_app1(bytes_of(many));
    ASSERT_TRUE(map.has_value());
    // Duplicates change only cost, never result: both blocks give the same lines.
    EXPECT_EQ(identifying_exif_fields(*map),
              identifying_exif_fields(*exif_tags_from_app1(bytes_of(one))));
  }
}

// A PNG's eXIf chunk of 300 distinct tags naming one 1 MiB value: what is held stays far below a
// copy per tag (300 MiB).
TEST(ExifDirectory, APngExifChunkOfTagsNamingOneValueIsNotCopiedEach) {
  if (testdocx::kAddressSanitizer) {
    GTEST_SKIP() << "the sanitizer holds freed memory back: the peak would measure its quarantine";
  }
  std::vector<SharedValueEntry> entries;
  for (std::uint16_t i = 0; i < 300; ++i) {
    // There are 300 distinct type 7 tags from 0xA000 up, none of which the fields read, then one
    // Make of type 2.
    entries.push_back({static_cast<std::uint16_t>(0xA000 + i), 7});
  }
  entries.push_back({0x010F, 2});
  // The shared value is six letters followed by one MiB of zero bytes.
  const std::string block = shared_value_block(entries, "Pentax" + std::string(1 << 20, '\0'));
  // A 2 × 1 colour PNG with the eXIf chunk placed between IHDR and IDAT.
  const std::string png = test_pictures::kPngSignature + test_pictures::png_ihdr(2, 1, 8, 2) +
                          test_pictures::png_chunk("eXIf", block) +
                          test_pictures::png_idat(std::string("\xFF\0\0\0\xFF\0", 6), 6) +
                          test_pictures::png_chunk("IEND", "");
  const auto fields = [&] {
    const std::optional<PngHeader> header = scan_png_chunks(bytes_of(png));
    if (!header) return std::vector<std::string>{"<not a PNG>"};
    const std::optional<ExifTagMap> map =
        png_exif_tags(bytes_of(png), *header, [] { return true; });
    if (!map) return std::vector<std::string>{"<no map>"};
    return identifying_exif_fields(*map).value_or(std::vector<std::string>{});
  };
  // Peak growth must stay under 100 MiB (102,400 KiB), a third of the 300 MiB that a copy per tag
  // would take.
  const long growth = testdocx::peak_growth_kib([&] { (void)fields(); });
  EXPECT_GE(growth, 0);
  EXPECT_LT(growth, 100 * 1024);
  // Only Make gives a line, and the zero bytes after its six letters are dropped.
  EXPECT_THAT(fields(), ElementsAre("Make=Pentax"));
}

}  // namespace
}  // namespace velqor::codec
