// What a picture's header and metadata cost the checks that read them, through the run's picture
// session (the colour verdict and the identifying EXIF fields of each picture, as the colour and
// identity groups ask): directories whose many entries all name one large value (a JPEG's EXIF
// and MPF segments, a TIFF's own directory), TIFFs whose tiles or strips all name one stored
// copy, many small PNGs whose compressed EXIF text inflates a thousandfold, and the fingerprint
// by which the session knows pictures of the same bytes. Items are pictures, or bytes where
// said. What they hold is measured on whole runs (check_harness under /usr/bin/time -v): a
// benchmark's process keeps what earlier ones freed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "checks/images/pictures.h"
#include "docx_builder.h"
#include "loader/package.h"
#include "picture_writers.h"

namespace {

using velqor::test_pictures::png_chunk;
using velqor::test_pictures::put_be16;
using velqor::test_pictures::put_be32;
using velqor::test_pictures::put_le16;
using velqor::test_pictures::put_le32;
using velqor::test_pictures::shared_value_block;
using velqor::test_pictures::SharedValueEntry;
using velqor::test_pictures::TiffField;
using velqor::test_pictures::zlib_compress;

// One JPEG segment: marker, big-endian length counting itself, payload.
std::string segment(int marker, const std::string& payload) {
  std::string out;
  out += '\xFF';
  out += static_cast<char>(marker);
  put_be16(out, static_cast<std::uint16_t>(payload.size() + 2));
  return out + payload;
}

// A 16 × 8 one-component JPEG header with `segments` before its frame (a grey picture: its scan
// is never decoded, the header scan and the EXIF reader are what is timed). `variant` makes
// pictures of distinct bytes.
std::string jpeg_with(const std::string& segments, int variant = 0) {
  std::string out("\xFF\xD8", 2);
  out += segment(0xFE, "c" + std::to_string(variant));
  out += segments;
  out += segment(0xC0, std::string("\x08\x00\x08\x00\x10\x01\x01\x11\x00", 9));
  out += segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
  return out;
}

// EXIF bytes in as many APP1 segments as they need.
std::string exif_segments(const std::string& block) {
  constexpr std::size_t kPiece = 65000;
  std::string out;
  for (std::size_t at = 0; at < block.size(); at += kPiece) {
    out += segment(0xE1, std::string("Exif\0\0", 6) + block.substr(at, kPiece));
  }
  return out;
}

// Colour and EXIF fields of each picture through one session, as a run asks.
void run_session(benchmark::State& state, const std::vector<std::string>& pictures) {
  const auto pass = [&] {
    velqor::PictureSession session;
    const velqor::StopQuery never;
    for (const std::string& picture : pictures) {
      benchmark::DoNotOptimize(session.colour_of(picture, never));
      benchmark::DoNotOptimize(session.exif_of(picture, never));
    }
  };
  for (auto _ : state) pass();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pictures.size()));
}

// One JPEG whose EXIF holds N entries of Make, all naming one 1 MB value: 6,000 against 60,000.
void BM_JpegExifEntriesNamingOneValue(benchmark::State& state) {
  const std::vector<SharedValueEntry> entries(static_cast<std::size_t>(state.range(0)),
                                              {0x010F, 2});
  const std::string block = shared_value_block(entries, "Canon" + std::string(1000000, ' '));
  run_session(state, {jpeg_with(exif_segments(block))});
}
BENCHMARK(BM_JpegExifEntriesNamingOneValue)
    ->Arg(6000)
    ->Arg(60000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// One JPEG whose EXIF holds the nine tags the checks read (the six identifying ones, the GPS
// pointer, the resolution and its unit), each as bytes naming one value of N bytes: 1,000,000
// against 10,000,000. Items are the value's bytes: each tag's copy of it and its rendering are work
// linear in the picture's bytes, nine times over.
void BM_JpegExifAskedTagsNamingOneValue(benchmark::State& state) {
  std::vector<SharedValueEntry> entries;
  for (const std::uint16_t tag :
       {0x010F, 0x0110, 0x0131, 0x013B, 0x8298, 0x013C, 0x8825, 0x0128, 0x011A}) {
    entries.push_back({tag, 7});
  }
  const std::string block =
      shared_value_block(entries, std::string(static_cast<std::size_t>(state.range(0)), 'a'));
  run_session(state, {jpeg_with(exif_segments(block))});
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_JpegExifAskedTagsNamingOneValue)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// N distinct tags no check reads, each naming one 1 MB value.
std::string distinct_tags_block(std::int64_t tags) {
  std::vector<SharedValueEntry> entries;
  for (std::int64_t i = 0; i < tags; ++i) {
    entries.push_back({static_cast<std::uint16_t>(0xA000 + i), 7});
  }
  return shared_value_block(entries, std::string(1000000, 'v'));
}

// One JPEG whose EXIF holds N distinct tags naming one 1 MB value: 30 against 300.
void BM_JpegExifDistinctTags(benchmark::State& state) {
  run_session(state, {jpeg_with(exif_segments(distinct_tags_block(state.range(0))))});
}
BENCHMARK(BM_JpegExifDistinctTags)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);

// N distinct JPEGs, each with a 64 KB MPF segment of 5,400 distinct entries that name all of it
// past its header: 1 against 10.
void BM_JpegMpfPictures(benchmark::State& state) {
  std::vector<SharedValueEntry> entries;
  for (std::uint16_t i = 0; i < 5400; ++i)
    entries.push_back({static_cast<std::uint16_t>(0xA000 + i), 7});
  const std::string mpf =
      "MPF" + std::string(1, '\0') + shared_value_block(entries, std::string(300, '\0'), 8);
  std::vector<std::string> pictures;
  for (int i = 0; i < state.range(0); ++i) pictures.push_back(jpeg_with(segment(0xE2, mpf), i));
  run_session(state, pictures);
}
BENCHMARK(BM_JpegMpfPictures)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

// A grey PNG of 16 × 8 whose four compressed "Raw profile type exif" chunks each inflate to about
// 1 MB; `variant` makes pictures of distinct bytes.
std::string png_with_heavy_text(int variant) {
  const std::string signature("\x89PNG\r\n\x1A\n", 8);
  std::string ihdr;
  put_be32(ihdr, 16);
  put_be32(ihdr, 8);
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);
  std::string out = signature + png_chunk("IHDR", ihdr);
  for (int i = 0; i < 4; ++i) {
    const std::string text = std::to_string(variant) + std::string(1000000, 'x');
    out += png_chunk("zTXt", std::string("Raw profile type exif\0\0", 23) + zlib_compress(text));
  }
  std::string rows;
  for (int row = 0; row < 8; ++row) rows += std::string(1, '\0') + std::string(16, '\x40');
  return out + png_chunk("IDAT", zlib_compress(rows)) + png_chunk("IEND", "");
}

// N distinct metadata-heavy pictures: half JPEGs whose EXIF holds 60,000 entries of Make naming
// one 1 MB value, half PNGs as above: 10 against 100. Each picture's metadata is read once for
// both checks, and charged to the run's budget.
void BM_MetadataHeavyPictures(benchmark::State& state) {
  const std::vector<SharedValueEntry> entries(60000, {0x010F, 2});
  const std::string block = shared_value_block(entries, "Canon" + std::string(1000000, ' '));
  std::vector<std::string> pictures;
  for (int i = 0; i < state.range(0); ++i) {
    pictures.push_back(i % 2 == 0 ? jpeg_with(exif_segments(block), i) : png_with_heavy_text(i));
  }
  run_session(state, pictures);
}
BENCHMARK(BM_MetadataHeavyPictures)
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A distinct colour PNG of 16 × 16 (`variant` tells the copies apart) with `chunks` before its
// image data.
std::string small_png(std::int64_t variant, const std::string& chunks) {
  std::string ihdr;
  put_be32(ihdr, 16);
  put_be32(ihdr, 16);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  std::string rows;
  for (int row = 0; row < 16; ++row) {
    rows += '\0';
    for (int x = 0; x < 16; ++x) rows += "\xC8\x28\x28";
  }
  return std::string("\x89PNG\r\n\x1A\n", 8) + png_chunk("IHDR", ihdr) +
         png_chunk("tEXt", "v" + std::string(1, '\0') + std::to_string(variant)) + chunks +
         png_chunk("IDAT", zlib_compress(rows)) + png_chunk("IEND", "");
}

// Four zTXt chunks of the keyword "exif", each inflating to just under 1 MiB (about 1 KB each).
std::string exif_text_chunks() {
  const std::string chunk =
      png_chunk("zTXt", std::string("exif\0\0", 6) + zlib_compress(std::string(1048576 - 1, 'x')));
  return chunk + chunk + chunk + chunk;
}

// N distinct colour PNGs of 16 × 16 (range(0)), each with four zTXt chunks of the keyword "exif"
// inflating to just under 1 MiB (range(1) 1) or none (0): 1,000 against 2,400. Goal: with text,
// at most three times the time without (+0.5 s), every picture judged on its pixels ("judged"
// counts the colour verdicts given); the text past the run's metadata budget is left unread.
void BM_PngExifTextPictures(benchmark::State& state) {
  const std::string chunks = state.range(1) != 0 ? exif_text_chunks() : std::string();
  std::vector<std::string> pictures;
  for (std::int64_t i = 0; i < state.range(0); ++i) pictures.push_back(small_png(i, chunks));
  std::int64_t judged = 0;
  for (auto _ : state) {
    velqor::PictureSession session;
    const velqor::StopQuery never;
    judged = 0;
    for (const std::string& picture : pictures) {
      const velqor::PictureColour colour = session.colour_of(picture, never);
      judged += colour.verdict != velqor::ImageColorVerdict::Undecidable ? 1 : 0;
      benchmark::DoNotOptimize(session.exif_of(picture, never));
    }
  }
  state.counters["judged"] = static_cast<double>(judged);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PngExifTextPictures)
    ->ArgsProduct({{1000, 2400}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// N distinct text PNGs as above (range(0): none, or 20, which spend the run's metadata budget),
// then two pictures whose small EXIF names an author: a JPEG of a 57-byte EXIF segment and a PNG
// of an eXIf chunk; or (range(1) 1) the authors first. Goal: both authors found in every case
// ("authors" counts them), in at most the time of the text pictures alone (+10 ms).
void BM_ExifAfterTextPictures(benchmark::State& state) {
  const std::string artist("Zhang San Engineering Co\0", 25);
  const std::string block = velqor::test_pictures::exif_block({{0x013B, 2, 25, artist}});
  const std::vector<std::string> authors = {jpeg_with(exif_segments(block)),
                                            small_png(-1, png_chunk("eXIf", block))};
  std::vector<std::string> pictures;
  const std::string chunks = exif_text_chunks();
  for (std::int64_t i = 0; i < state.range(0); ++i) pictures.push_back(small_png(i, chunks));
  pictures.insert(state.range(1) != 0 ? pictures.begin() : pictures.end(), authors.begin(),
                  authors.end());
  std::int64_t found = 0;
  for (auto _ : state) {
    velqor::PictureSession session;
    const velqor::StopQuery never;
    found = 0;
    for (const std::string& picture : pictures) {
      const velqor::PictureExif exif = session.exif_of(picture, never);
      found += exif.fields ? 1 : 0;
    }
    for (const std::string& picture : pictures) {
      benchmark::DoNotOptimize(session.colour_of(picture, never));
    }
  }
  state.counters["authors"] = static_cast<double>(found);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pictures.size()));
}
BENCHMARK(BM_ExifAfterTextPictures)
    ->ArgsProduct({{0, 20}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// 20 distinct grey PNGs of 5 MB each in a package (their colour is their header's: nothing is
// decoded), each asked its colour, then each its fields, as a run asks: what it costs to read a
// picture and know it by its bytes. Items are the pictures' bytes.
void BM_SessionFingerprints(benchmark::State& state) {
  std::string ihdr;
  put_be32(ihdr, 1000);
  put_be32(ihdr, 1000);
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);
  std::string data(5000000, '\0');
  std::uint32_t seed = 7;
  for (char& c : data) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  velqor::testdocx::DocxBuilder doc;
  std::vector<std::string> names;
  std::int64_t bytes = 0;
  for (int i = 0; i < 20; ++i) {
    data[0] = static_cast<char>(i);
    names.push_back("word/media/p" + std::to_string(i) + ".png");
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + png_chunk("IHDR", ihdr) +
                            png_chunk("IDAT", data) + png_chunk("IEND", "");
    bytes += static_cast<std::int64_t>(png.size());
    doc.part(names.back(), png);
  }
  const velqor::testdocx::TempDir dir;
  auto package = velqor::open_docx_package(doc.write(dir, "bid.docx"));
  if (!package) {
    state.SkipWithError(package.error().c_str());
    return;
  }
  for (auto _ : state) {
    velqor::PictureSession session;
    const velqor::StopQuery never;
    for (const std::string& name : names) {
      benchmark::DoNotOptimize(session.colour(*package, name, never));
    }
    for (const std::string& name : names) {
      benchmark::DoNotOptimize(session.exif(*package, name, never));
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_SessionFingerprints)->Unit(benchmark::kMillisecond);

// A little-endian TIFF: `data` at offset 8, then IFD0 with `fields` (in tag order).
std::string tiff_around(const std::vector<TiffField>& fields, std::string data) {
  if (data.size() % 2) data += '\0';
  std::string out("II*\0", 4);
  put_le32(out, static_cast<std::uint32_t>(8 + data.size()));
  out += data;
  return out + velqor::test_pictures::ifd_bytes(fields, static_cast<std::uint32_t>(out.size()),
                                                false, 0, true);
}

TiffField long_field(std::uint16_t tag, std::uint32_t value) {
  TiffField field{tag, 4, 1, {}};
  put_le32(field.value, value);
  return field;
}

TiffField short_field(std::uint16_t tag, std::vector<std::uint16_t> values) {
  TiffField field{tag, 3, static_cast<std::uint32_t>(values.size()), {}};
  for (std::uint16_t v : values) put_le16(field.value, v);
  return field;
}

TiffField longs(std::uint16_t tag, std::uint32_t count, std::uint32_t value) {
  TiffField field{tag, 4, count, {}};
  field.value.reserve(std::size_t{count} * 4);
  for (std::uint32_t i = 0; i < count; ++i) put_le32(field.value, value);
  return field;
}

std::vector<TiffField> rgb_fields(std::uint32_t width, std::uint32_t height,
                                  std::uint16_t compression) {
  return {long_field(256, width),          long_field(257, height), short_field(258, {8, 8, 8}),
          short_field(259, {compression}), short_field(262, {2}),   short_field(277, {3})};
}

// A 4 × 4 RGB TIFF whose directory also holds N distinct tags naming one 1 MB stretch: 30 against
// 300.
void BM_TiffDistinctTags(benchmark::State& state) {
  const std::string pixels(48, '\x40');
  const std::string data = pixels + std::string(1000000, 'v');
  std::vector<TiffField> fields = rgb_fields(4, 4, 1);
  fields.push_back(long_field(273, 8));
  fields.push_back(long_field(278, 4));
  fields.push_back(long_field(279, 48));
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    TiffField field{static_cast<std::uint16_t>(40000 + i), 2, 1000000, {}};
    put_le32(field.value, 8 + 48);
    fields.push_back(std::move(field));
  }
  run_session(state, {tiff_around(fields, data)});
}
BENCHMARK(BM_TiffDistinctTags)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);

// A 64 × 2,048,000 RGB TIFF of tiles W × 16, every tile the same deflated one: 1,024 against
// 16,384 wide.
void BM_TiffWideSharedTiles(benchmark::State& state) {
  const auto tile_width = static_cast<std::uint32_t>(state.range(0));
  constexpr std::uint32_t kHeight = 2048000;
  constexpr std::uint32_t kTileHeight = 16;
  const std::string tile = velqor::test_pictures::zlib_compress(
      std::string(std::size_t{tile_width} * kTileHeight * 3, '\x40'));
  std::vector<TiffField> fields = rgb_fields(64, kHeight, 8);
  fields.push_back(long_field(322, tile_width));
  fields.push_back(long_field(323, kTileHeight));
  fields.push_back(longs(324, kHeight / kTileHeight, 8));
  fields.push_back(longs(325, kHeight / kTileHeight, static_cast<std::uint32_t>(tile.size())));
  run_session(state, {tiff_around(fields, tile)});
}
BENCHMARK(BM_TiffWideSharedTiles)
    ->Arg(1024)
    ->Arg(16384)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A 64 × 30,000 RGB TIFF of one-row strips, every strip naming the same S stored bytes (a deflated
// row, then filler): 100,000 against 1,000,000.
void BM_TiffStripsSharingBytes(benchmark::State& state) {
  const auto shared = static_cast<std::size_t>(state.range(0));
  constexpr std::uint32_t kHeight = 30000;
  std::string data = velqor::test_pictures::zlib_compress(std::string(std::size_t{64} * 3, '\x40'));
  data.resize(shared, '\0');
  std::vector<TiffField> fields = rgb_fields(64, kHeight, 8);
  fields.push_back(longs(273, kHeight, 8));
  fields.push_back(long_field(278, 1));
  fields.push_back(longs(279, kHeight, static_cast<std::uint32_t>(shared)));
  run_session(state, {tiff_around(fields, data)});
}
BENCHMARK(BM_TiffStripsSharingBytes)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
