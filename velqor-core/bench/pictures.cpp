// Classifying pictures: the pictures of the 300-page generated bid through the entry points the
// check groups call (find, read, judge), a large grey PNG decoded a band at a time into the colour
// tests, and the colour verdict alone on a large photograph; and finding the pictures a long list
// with a picture bullet shows. Items are pixels, so the reported rate reads as megapixels per
// second, except for the list, whose items are paragraphs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "bidgen.h"
#include "checks/images/pictures.h"
#include "checks/images/resample.h"
#include "docx_builder.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "model/walker.h"
#include "picture_budget.h"
#include "picture_writers.h"
#include "resolver/styles.h"

namespace {

using velqor::ImageColorVerdict;

struct OpenedBid {
  velqor::testdocx::TempDir dir;
  velqor::DocxPackage package;
  std::unique_ptr<velqor::DocumentParts> parts;
  std::vector<velqor::Paragraph> paragraphs;
  std::string error;
};

// A document opened as a run sees it: its parts, paragraphs and style sheet.
struct OpenedList {
  velqor::testdocx::TempDir dir;
  velqor::DocxPackage package;
  std::unique_ptr<velqor::DocumentParts> parts;
  std::vector<velqor::Paragraph> paragraphs;
  std::optional<velqor::StyleSheet> sheet;
  std::string error;

  // Opens the file; the error text, empty on success.
  std::string open(const std::string& path) {
    auto opened = velqor::open_docx_package(path);
    if (!opened) return opened.error();
    package = std::move(*opened);
    auto collected = velqor::collect_standard_parts(package);
    if (!collected) return collected.error();
    parts = std::make_unique<velqor::DocumentParts>(std::move(*collected));
    auto walked = velqor::walk_all_stories(*parts, velqor::heading_level_closure);
    if (!walked) return walked.error();
    paragraphs = std::move(*walked);
    auto built = velqor::build_style_sheet(*parts);
    if (!built) return built.error();
    sheet.emplace(std::move(*built));
    return {};
  }
};

OpenedBid& bid_of_300_pages() {
  static OpenedBid* bid = [] {
    auto* opened = new OpenedBid;
    velqor::bidgen::BidSpec spec;
    spec.pages = 300;
    const std::string path = velqor::bidgen::make_bid(spec).write(opened->dir, "bid.docx");
    auto package = velqor::open_docx_package(path);
    if (!package) {
      opened->error = package.error();
      return opened;
    }
    opened->package = std::move(*package);
    auto parts = velqor::collect_standard_parts(opened->package);
    if (!parts) {
      opened->error = parts.error();
      return opened;
    }
    opened->parts = std::make_unique<velqor::DocumentParts>(std::move(*parts));
    auto paragraphs = velqor::walk_all_stories(*opened->parts, velqor::heading_level_closure);
    if (!paragraphs) {
      opened->error = paragraphs.error();
      return opened;
    }
    opened->paragraphs = std::move(*paragraphs);
    return opened;
  }();
  return *bid;
}

void BM_ClassifyBidPictures(benchmark::State& state) {
  OpenedBid& bid = bid_of_300_pages();
  if (!bid.error.empty()) {
    state.SkipWithError(bid.error.c_str());
    return;
  }
  std::int64_t pixels = 0;
  std::int64_t pictures = 0;
  std::int64_t colour = 0;
  for (auto _ : state) {
    pixels = pictures = colour = 0;
    for (const velqor::Paragraph& paragraph : bid.paragraphs) {
      auto targets = velqor::picture_targets(*bid.parts, paragraph);
      if (!targets) continue;
      for (const std::string_view name : *targets) {
        auto bytes = velqor::read_part_bytes(bid.package, velqor::PartName(name));
        if (!bytes) continue;
        const ImageColorVerdict verdict = velqor::classify_image_color(*bytes);
        benchmark::DoNotOptimize(verdict);
        ++pictures;
        colour += verdict == ImageColorVerdict::Color;
        pixels += std::int64_t{velqor::bidgen::kPictureWidth} * velqor::bidgen::kPictureHeight;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * pixels);
  state.counters["pictures"] = static_cast<double>(pictures);
  state.counters["colour"] = static_cast<double>(colour);
}
BENCHMARK(BM_ClassifyBidPictures)->Unit(benchmark::kMillisecond);

// Finds the pictures the list's paragraphs show, once per run; the items are paragraphs.
void time_shown(benchmark::State& state, const OpenedList& list) {
  if (!list.error.empty()) {
    state.SkipWithError(list.error.c_str());
    return;
  }
  std::size_t shown = 0;
  for (auto _ : state) {
    velqor::PictureSession session;
    shown = session.shown(*list.sheet, *list.parts, list.paragraphs).entries.size();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.paragraphs.size()));
  state.counters["shown"] = static_cast<double>(shown);
}

// A list of 6,000 paragraphs whose bullet is a picture, every third one through its style, its
// level written with range(0) further children before its format and bullet: the pictures each
// paragraph shows, its picture bullet among them, found once per run.
void BM_ShownPicturesOfAPictureBulletList(benchmark::State& state) {
  static std::map<std::int64_t, std::unique_ptr<OpenedList>> lists;
  std::unique_ptr<OpenedList>& list = lists[state.range(0)];
  if (!list) {
    list = std::make_unique<OpenedList>();
    std::string padding;
    for (std::int64_t k = 0; k < state.range(0); ++k) padding += "<w:lvlJc/>";
    velqor::testdocx::DocxBuilder doc;
    doc.numbering(velqor::testdocx::wrap_w(
        "w:numbering",
        R"(<w:numPicBullet w:numPicBulletId="0"><w:pict><v:shape><v:imagedata r:id="rIdBullet"/>)"
        R"(</v:shape></w:pict></w:numPicBullet><w:abstractNum w:abstractNumId="0"><w:lvl )"
        R"(w:ilvl="0">)" +
            padding +
            R"(<w:numFmt w:val="bullet"/><w:lvlText w:val=""/><w:lvlPicBulletId )"
            R"(w:val="0"/></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/>)"
            R"(</w:num>)"));
    doc.relationship("word/numbering.xml", "rIdBullet",
                     "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image",
                     "media/bullet.png");
    doc.part("word/media/bullet.png", "png");
    doc.styles(velqor::testdocx::wrap_w(
        "w:styles", R"(<w:style w:type="paragraph" w:styleId="Bullets"><w:pPr><w:numPr>)"
                    R"(<w:numId w:val="1"/></w:numPr></w:pPr></w:style>)"));
    std::string body;
    for (int i = 0; i < 6000; ++i) {
      body += i % 3 == 0 ? R"(<w:p><w:pPr><w:pStyle w:val="Bullets"/></w:pPr>)"
                         : R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/>)"
                           R"(</w:numPr></w:pPr>)";
      body += "<w:r><w:t>施工准备阶段的主要工作内容</w:t></w:r></w:p>";
    }
    doc.body(body);
    list->error = list->open(doc.write(list->dir, "list.docx"));
  }
  time_shown(state, *list);
}
BENCHMARK(BM_ShownPicturesOfAPictureBulletList)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond);

// Paragraphs that each show a picture: with range(1) == 0 each its own relationship (found by id),
// else all one relationship whose target is 1 MB long (its name resolved and held once). Found
// once per run; the items are paragraphs.
void BM_ShownPicturesByRelationship(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  const bool shared = state.range(1) != 0;
  static std::map<std::pair<int, bool>, std::unique_ptr<OpenedList>> lists;
  std::unique_ptr<OpenedList>& list = lists[{count, shared}];
  if (!list) {
    list = std::make_unique<OpenedList>();
    velqor::testdocx::DocxBuilder doc;
    const std::string image =
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
    std::string body;
    for (int i = 0; i < count; ++i) {
      const std::string id = shared ? "rIdLong" : "rIdP" + std::to_string(i);
      body += R"(<w:p><w:r><w:pict><v:shape><v:imagedata r:id=")" + id +
              R"("/></v:shape></w:pict></w:r></w:p>)";
      if (!shared) doc.relationship("word/document.xml", id, image, "media/image1.png");
    }
    if (shared) {
      doc.relationship("word/document.xml", "rIdLong", image,
                       "media/" + std::string(std::size_t{1} << 20, 'a') + ".png");
    }
    doc.part("word/media/image1.png", "png");
    doc.body(body);
    list->error = list->open(doc.write(list->dir, "pictures.docx"));
  }
  time_shown(state, *list);
}
BENCHMARK(BM_ShownPicturesByRelationship)
    ->Args({12500, 0})
    ->Args({50000, 0})
    ->Args({300, 1})
    ->Args({3000, 1})
    ->Unit(benchmark::kMillisecond);

// A SmartArt diagram whose data part names range(1) pictures (all one 1×1 PNG), shown by
// range(0) elements, each in a paragraph of its own or, with range(2) != 0, all in one paragraph.
// The diagram's pictures are listed once, however many elements show it. Items are elements.
void BM_ShownPicturesOfADiagramShownManyTimes(benchmark::State& state) {
  const auto elements = static_cast<int>(state.range(0));
  const auto pictures = static_cast<int>(state.range(1));
  const bool one_paragraph = state.range(2) != 0;
  static std::map<std::tuple<int, int, bool>, std::unique_ptr<OpenedList>> lists;
  std::unique_ptr<OpenedList>& list = lists[{elements, pictures, one_paragraph}];
  if (!list) {
    list = std::make_unique<OpenedList>();
    velqor::testdocx::DocxBuilder doc;
    std::string points;
    for (int i = 0; i < pictures; ++i) {
      points += R"(<dgm:pt modelId=")" + std::to_string(i) +
                R"("><dgm:spPr><a:blipFill><a:blip r:embed="rIdPic"/></a:blipFill></dgm:spPr>)"
                R"(</dgm:pt>)";
    }
    doc.part(
        "word/diagrams/data1.xml",
        R"(<dgm:dataModel xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" )"
        R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<dgm:ptLst>)" +
            points + "</dgm:ptLst></dgm:dataModel>");
    doc.relationship("word/diagrams/data1.xml", "rIdPic",
                     "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image",
                     "../media/image1.png");
    doc.relationship(
        "word/document.xml", "rIdDgm",
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships/diagramData",
        "diagrams/data1.xml");
    doc.part("word/media/image1.png", "png");
    const std::string element =
        R"(<w:r><w:drawing><wp:inline><wp:docPr id="1" name="图示 1"/><a:graphic>)"
        R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/diagram">)"
        R"(<dgm:relIds xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" )"
        R"(r:dm="rIdDgm"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)";
    std::string body = one_paragraph ? "<w:p>" : "";
    for (int i = 0; i < elements; ++i) {
      body += one_paragraph ? element : "<w:p>" + element + "</w:p>";
    }
    doc.body(body + (one_paragraph ? "</w:p>" : ""));
    list->error = list->open(doc.write(list->dir, "diagram.docx"));
  }
  time_shown(state, *list);
  state.SetItemsProcessed(state.iterations() * elements);
}
BENCHMARK(BM_ShownPicturesOfADiagramShownManyTimes)
    ->Args({1, 2000, 0})
    ->Args({2000, 2000, 0})
    ->Args({2000, 2000, 1})
    ->Unit(benchmark::kMillisecond);

// An RGB PNG of `width` × `height` grey pixels (a gradient, so that it does not compress to
// nothing), written with zlib alone.
std::string grey_png(std::uint32_t width, std::uint32_t height) {
  const auto be32 = [](std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
  };
  const auto chunk = [&](std::string& out, const std::string& type, const std::string& data) {
    be32(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    out += body;
    be32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                               static_cast<uInt>(body.size()))));
  };
  std::string raw;
  raw.reserve((std::size_t{width} * 3 + 1) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    raw += '\0';
    for (std::uint32_t x = 0; x < width; ++x) raw.append(3, static_cast<char>((x + y) % 251));
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string idat(size, '\0');
  compress2(reinterpret_cast<Bytef*>(idat.data()), &size,
            reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 6);
  idat.resize(size);
  std::string ihdr;
  be32(ihdr, width);
  be32(ihdr, height);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  std::string png("\x89PNG\r\n\x1A\n", 8);
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", idat);
  chunk(png, "IEND", "");
  return png;
}

// A grey 12-megapixel PNG: decoded, reduced and counted a band of rows at a time, every row read.
void BM_ClassifyGreyPng(benchmark::State& state) {
  const std::uint32_t width = 4000;
  const std::uint32_t height = 3000;
  static const std::string png = grey_png(width, height);
  for (auto _ : state) benchmark::DoNotOptimize(velqor::classify_image_color(png));
  state.SetItemsProcessed(state.iterations() * std::int64_t{width} * height);
}
BENCHMARK(BM_ClassifyGreyPng)->Unit(benchmark::kMillisecond);

// A small RGB PNG carrying 900 zTXt chunks before its image data, each inflating to range(0)
// bytes, under a keyword no check reads (range(1) 0: "Comment") or the EXIF one (1: "exif"),
// through both entry points that read a picture's chunks: its colour and its EXIF fields. Goal:
// 900 chunks of 1 MiB in at most three times what 900 of 1 KiB take.
void BM_PngTextChunks(benchmark::State& state) {
  namespace pictures = velqor::test_pictures;
  const std::string keyword = state.range(1) == 0 ? "Comment" : "exif";
  const std::string chunk = pictures::png_chunk(
      "zTXt",
      keyword + std::string("\0\0", 2) +
          pictures::zlib_compress(std::string(static_cast<std::size_t>(state.range(0)), 'a')));
  std::string png = pictures::kPngSignature + pictures::png_ihdr(2, 1, 8, 2);
  for (int k = 0; k < 900; ++k) png += chunk;
  png +=
      pictures::png_idat(std::string("\xFF\0\0\0\xFF\0", 6), 6) + pictures::png_chunk("IEND", "");
  for (auto _ : state) {
    benchmark::DoNotOptimize(velqor::classify_image_color(png));
    benchmark::DoNotOptimize(velqor::extract_exif(png));
  }
  state.SetLabel(keyword);
}
BENCHMARK(BM_PngTextChunks)->ArgsProduct({{1024, 1048576}, {0, 1}})->Unit(benchmark::kMillisecond);

// The same grey gradient written by libpng, plain and interlaced: an interlaced picture is held
// whole and read in seven passes, and is charged for them (kInterlacedPngWorkFactor).
void BM_ClassifyGreyPngByLibpng(benchmark::State& state) {
  velqor::test_pictures::PngSpec spec;
  spec.width = 4000;
  spec.height = 3000;
  spec.interlaced = state.range(0) != 0;
  spec.rows.reserve(std::size_t{spec.width} * spec.height * 3);
  for (std::uint32_t y = 0; y < spec.height; ++y) {
    for (std::uint32_t x = 0; x < spec.width; ++x)
      spec.rows.append(3, static_cast<char>((x + y) % 251));
  }
  const std::string png = velqor::test_pictures::encode_png(spec);
  for (auto _ : state) benchmark::DoNotOptimize(velqor::classify_image_color(png));
  state.SetItemsProcessed(state.iterations() * std::int64_t{spec.width} * spec.height);
  state.SetLabel(spec.interlaced ? "interlaced" : "plain");
}
BENCHMARK(BM_ClassifyGreyPngByLibpng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A grey 12-megapixel photograph: no step decides early, so every pixel is read three times.
void BM_ClassifyRgbPixelsGrey(benchmark::State& state) {
  const std::uint32_t width = 4000;
  const std::uint32_t height = 3000;
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 3);
  for (std::size_t i = 0; i < pixels.size(); i += 3) {
    const auto v = static_cast<std::uint8_t>((i / 3) % 251);
    pixels[i] = pixels[i + 1] = pixels[i + 2] = v;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(velqor::classify_rgb_pixels(pixels, width, height));
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{width} * height);
}
BENCHMARK(BM_ClassifyRgbPixelsGrey)->Unit(benchmark::kMillisecond);

// The 64 × 64 reduction alone, fed range(2) rows at a time as a decoder hands them over (a band
// of 256 KiB: one row of a picture 65,535 wide): a typical bid picture, a large photograph, and
// pictures far taller than wide or far wider than tall. Items are pixels.
void BM_ReduceTo64(benchmark::State& state) {
  const auto width = static_cast<std::uint32_t>(state.range(0));
  const auto height = static_cast<std::uint32_t>(state.range(1));
  const auto band = static_cast<std::uint32_t>(state.range(2));
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 3);
  std::uint32_t seed = 1;
  for (std::uint8_t& byte : pixels) {
    seed = seed * 1103515245 + 12345;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  const std::size_t stride = std::size_t{width} * 3;
  for (auto _ : state) {
    velqor::RgbResampler resampler(width, height, velqor::resample_weights(width, 64),
                                   velqor::resample_weights(height, 64));
    for (std::uint32_t y = 0; y < height; y += band) {
      const std::uint32_t rows = std::min(band, height - y);
      resampler.add_rows(std::span(pixels).subspan(y * stride, rows * stride), rows);
    }
    benchmark::DoNotOptimize(resampler.finish());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{width} * height);
}
BENCHMARK(BM_ReduceTo64)
    ->Args({320, 240, 240})
    ->Args({4000, 3000, 21})
    ->Args({1, 65535, 65535})
    ->Args({63, 65535, 1387})
    ->Args({65, 65535, 1344})
    ->Args({65535, 64, 1})
    ->Unit(benchmark::kMicrosecond);

// ---- Thin pictures and the picture budget ----------------------------------------------------

// A grey picture of `width` × `height` in each format that reaches the colour tests, three
// channels so that no format's greyscale shortcut decides (and grey, so that no early verdict
// does): every row is decoded and reduced.
enum class PictureFormat : std::uint8_t { jpeg420, jpeg444, png, gif, tiff };

std::string grey_picture(PictureFormat format, std::uint32_t width, std::uint32_t height) {
  namespace pictures = velqor::test_pictures;
  const auto w16 = static_cast<std::uint16_t>(width);
  const auto h16 = static_cast<std::uint16_t>(height);
  switch (format) {
    case PictureFormat::jpeg420:
      return pictures::baseline_one_coefficient_jpeg(w16, h16, 0x22, 1);
    case PictureFormat::jpeg444:
      return pictures::baseline_one_coefficient_jpeg(w16, h16, 0x11, 1);
    case PictureFormat::png:
      return grey_png(width, height);
    case PictureFormat::gif: {
      // Four greys a unit apart in one channel: no grey ramp, so the pixels are judged.
      pictures::GifSpec spec;
      spec.screen_width = spec.width = static_cast<int>(width);
      spec.screen_height = spec.height = static_cast<int>(height);
      spec.global_palette = std::string("\x80\x80\x80\x81\x80\x80\x80\x81\x80\x80\x80\x81", 12);
      spec.indices.resize(std::size_t{width} * height);
      for (std::size_t i = 0; i < spec.indices.size(); ++i)
        spec.indices[i] = static_cast<char>(i % 4);
      return pictures::encode_gif(spec);
    }
    case PictureFormat::tiff: {
      std::string strip(std::size_t{width} * height * 3, '\0');
      for (std::size_t i = 0; i < strip.size(); ++i) strip[i] = static_cast<char>(96 + i / 3 % 64);
      return pictures::simple_tiff(width, height, 3, 2, strip);
    }
  }
  return {};
}

// The same picture with `index` written where no decoder looks, so that the session decodes
// each copy: a JPEG comment, a PNG text chunk, bytes past a GIF's or TIFF's end.
std::string distinct_copy(const std::string& picture, PictureFormat format, int index) {
  namespace pictures = velqor::test_pictures;
  const std::string mark = std::to_string(index);
  switch (format) {
    case PictureFormat::jpeg420:
    case PictureFormat::jpeg444:
      return picture.substr(0, 2) + pictures::jpeg_segment(0xFE, mark) + picture.substr(2);
    case PictureFormat::png:
      // After the signature and IHDR (8 + 25 bytes).
      return picture.substr(0, 33) +
             pictures::png_chunk("tEXt", "v" + std::string(1, '\0') + mark) + picture.substr(33);
    case PictureFormat::gif:
    case PictureFormat::tiff:
      return picture + mark;
  }
  return picture;
}

struct BudgetCase {
  const char* name;
  PictureFormat format;
  std::uint32_t width;
  std::uint32_t height;
  int copies = 1;  // distinct copies judged in one session
};

// What the budget is charged per second of work for pictures a side of which is far shorter than
// the other, in every format, against ordinary pictures of the same formats: range(0) picks the
// case. A side shorter than 64 is charged as 64 (the reduction's own side); a budget's worth of
// the costliest admitted work is meant to take about 20 s ("budget s").
constexpr BudgetCase kBudgetCases[] = {
    // ordinary pictures: the yardsticks
    {"jpeg 4:2:0 4000 x 3000", PictureFormat::jpeg420, 4000, 3000},
    {"png 4000 x 3000", PictureFormat::png, 4000, 3000},
    // tall
    {"jpeg 4:2:0 1 x 65535", PictureFormat::jpeg420, 1, 65535},
    {"jpeg 4:4:4 1 x 65535", PictureFormat::jpeg444, 1, 65535},
    {"jpeg 4:2:0 2 x 65535", PictureFormat::jpeg420, 2, 65535},
    {"jpeg 4:2:0 16 x 65535", PictureFormat::jpeg420, 16, 65535},
    {"jpeg 4:2:0 63 x 65535", PictureFormat::jpeg420, 63, 65535},
    {"jpeg 4:2:0 64 x 65535", PictureFormat::jpeg420, 64, 65535},
    {"jpeg 4:2:0 65 x 65535", PictureFormat::jpeg420, 65, 65535},
    {"jpeg 4:2:0 128 x 65535", PictureFormat::jpeg420, 128, 65535},
    {"jpeg 4:2:0 1024 x 65535", PictureFormat::jpeg420, 1024, 65535},
    {"png 1 x 65535", PictureFormat::png, 1, 65535},
    {"png 1 x 1048576", PictureFormat::png, 1, 1048576},
    {"png 64 x 1048576", PictureFormat::png, 64, 1048576},
    {"gif 1 x 65535", PictureFormat::gif, 1, 65535},
    {"tiff 1 x 65535", PictureFormat::tiff, 1, 65535},
    // wide: the decoders hand over bands of one row
    {"jpeg 4:2:0 65535 x 1", PictureFormat::jpeg420, 65535, 1},
    {"jpeg 4:2:0 65535 x 16", PictureFormat::jpeg420, 65535, 16},
    {"jpeg 4:2:0 65535 x 64", PictureFormat::jpeg420, 65535, 64},
    {"jpeg 4:2:0 65535 x 512", PictureFormat::jpeg420, 65535, 512},
    {"jpeg 4:2:0 20000 x 2000", PictureFormat::jpeg420, 20000, 2000},
    {"png 65535 x 1", PictureFormat::png, 65535, 1},
    {"png 65535 x 64", PictureFormat::png, 65535, 64},
    {"png 1048576 x 64", PictureFormat::png, 1048576, 64},
    {"gif 65535 x 1", PictureFormat::gif, 65535, 1},
    {"gif 65535 x 64", PictureFormat::gif, 65535, 64},
    {"tiff 65535 x 1", PictureFormat::tiff, 65535, 1},
    {"tiff 65535 x 64", PictureFormat::tiff, 65535, 64},
    // tiny: charged as 64 x 64 each
    {"jpeg 4:2:0 1 x 1, 1000 copies", PictureFormat::jpeg420, 1, 1, 1000},
    {"png 1 x 1, 1000 copies", PictureFormat::png, 1, 1, 1000},
    {"gif 1 x 1, 1000 copies", PictureFormat::gif, 1, 1, 1000},
    {"tiff 1 x 1, 1000 copies", PictureFormat::tiff, 1, 1, 1000},
    {"jpeg 4:2:0 64 x 64, 1000 copies", PictureFormat::jpeg420, 64, 64, 1000},
};

void BM_PictureBudgetRate(benchmark::State& state) {
  const BudgetCase& c = kBudgetCases[state.range(0)];
  static std::map<std::int64_t, std::vector<std::string>> files;
  std::vector<std::string>& copies = files[state.range(0)];
  if (copies.empty()) {
    const std::string file = grey_picture(c.format, c.width, c.height);
    for (int i = 0; i < c.copies; ++i) {
      copies.push_back(c.copies == 1 ? file : distinct_copy(file, c.format, i));
    }
  }
  velqor::bench::judge(state, copies);
  state.SetLabel(c.name);
}
BENCHMARK(BM_PictureBudgetRate)
    ->DenseRange(0, std::size(kBudgetCases) - 1)
    ->Unit(benchmark::kMillisecond);

// ---- Pictures held whole while they decode --------------------------------------------------

// The colour verdict of hostile pictures that cannot be decoded a band at a time: a progressive
// JPEG (all its coefficients until the last scan) and an interlaced PNG (all its rows until the
// last pass), at the pixel limit, where they are refused, and at the largest size still held.
// "peak MiB" is the process's peak resident memory: the picture's own peak when one benchmark is
// run alone (--benchmark_filter), and what must stay under 300 MB.
void report_peak(benchmark::State& state) {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) == 0) {
    state.counters["peak MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  }
}

void classify_held(benchmark::State& state, const std::string& bytes) {
  std::string reason;
  for (auto _ : state) {
    velqor::PictureSession session;
    const velqor::PictureColour colour = session.colour_of(bytes, {});
    benchmark::DoNotOptimize(colour);
    reason = colour.reason == velqor::UndecidableReason::over_held_limit ? "refused" : "decoded";
  }
  state.SetLabel(reason);
  report_peak(state);
}

// 13376 × 13376 at 4:4:4 with 100 end-of-band scans: 1 GB of coefficients; refused.
void BM_HeldProgressiveJpegAtPixelLimit(benchmark::State& state) {
  static const std::string jpeg = velqor::test_pictures::progressive_eob_jpeg(13376, 13376, 100);
  classify_held(state, jpeg);
}
BENCHMARK(BM_HeldProgressiveJpegAtPixelLimit)->Unit(benchmark::kMillisecond);

// 6688 × 6688 at 4:4:4 with 100 scans: the largest such picture held (256 MiB of coefficients).
void BM_HeldProgressiveJpegLargestHeld(benchmark::State& state) {
  static const std::string jpeg = velqor::test_pictures::progressive_eob_jpeg(6688, 6688, 100);
  classify_held(state, jpeg);
}
BENCHMARK(BM_HeldProgressiveJpegLargestHeld)->Unit(benchmark::kMillisecond)->Iterations(1);

// A cancel while the largest held JPEG decodes (its coefficients being set up, its scans, its
// rows): how long after the cancel the decode ends, at most, over cancels from 1 ms to 1.5 s into
// the decode. "answer ms" must stay under 500.
void BM_HeldProgressiveJpegCancel(benchmark::State& state) {
  static const std::string jpeg = velqor::test_pictures::progressive_eob_jpeg(6688, 6688, 100);
  using Clock = std::chrono::steady_clock;
  double worst_ms = 0;
  for (auto _ : state) {
    for (int delay_ms : {1, 20, 100, 300, 700, 1500}) {
      const Clock::time_point cancel_at = Clock::now() + std::chrono::milliseconds(delay_ms);
      velqor::PictureSession session;
      const velqor::PictureColour colour =
          session.colour_of(jpeg, [&] { return Clock::now() >= cancel_at; });
      const double late_ms =
          std::chrono::duration<double, std::milli>(Clock::now() - cancel_at).count();
      if (colour.reason == velqor::UndecidableReason::cancelled) {
        worst_ms = std::max(worst_ms, late_ms);
      }
    }
  }
  state.counters["answer ms"] = worst_ms;
  report_peak(state);
}
BENCHMARK(BM_HeldProgressiveJpegCancel)->Unit(benchmark::kMillisecond)->Iterations(1);

// An interlaced RGBA PNG of black pixels, `side` × `side`, written with zlib alone.
std::string interlaced_rgba_png(std::uint32_t side) {
  // Adam7: first row, first column, row step, column step of each pass.
  static constexpr std::uint32_t kPasses[7][4] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4},
                                                  {0, 2, 4, 4}, {2, 0, 4, 2}, {0, 1, 2, 2},
                                                  {1, 0, 2, 1}};
  z_stream z{};
  deflateInit(&z, 9);
  std::string idat;
  std::string out_buffer(1 << 16, '\0');
  const auto feed = [&](const std::string& data, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(out_buffer.data());
      z.avail_out = static_cast<uInt>(out_buffer.size());
      deflate(&z, flush);
      idat.append(out_buffer.data(), out_buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  for (const auto& pass : kPasses) {
    if (pass[0] >= side || pass[1] >= side) continue;
    const std::uint32_t columns = (side - pass[1] + pass[3] - 1) / pass[3];
    const std::uint32_t rows = (side - pass[0] + pass[2] - 1) / pass[2];
    const std::string row(1 + std::size_t{columns} * 4, '\0');
    for (std::uint32_t y = 0; y < rows; ++y) feed(row, Z_NO_FLUSH);
  }
  feed("", Z_FINISH);
  deflateEnd(&z);
  std::string ihdr;
  velqor::test_pictures::put_be32(ihdr, side);
  velqor::test_pictures::put_be32(ihdr, side);
  ihdr += std::string("\x08\x06\x00\x00\x01", 5);
  return velqor::test_pictures::kPngSignature + velqor::test_pictures::png_chunk("IHDR", ihdr) +
         velqor::test_pictures::png_chunk("IDAT", idat) +
         velqor::test_pictures::png_chunk("IEND", "");
}

// 13377 × 13377: 716 MB of rows; refused.
void BM_HeldInterlacedPngAtPixelLimit(benchmark::State& state) {
  static const std::string png = interlaced_rgba_png(13377);
  classify_held(state, png);
}
BENCHMARK(BM_HeldInterlacedPngAtPixelLimit)->Unit(benchmark::kMillisecond);

// 8192 × 8192: the largest held (256 MiB of rows).
void BM_HeldInterlacedPngLargestHeld(benchmark::State& state) {
  static const std::string png = interlaced_rgba_png(8192);
  classify_held(state, png);
}
BENCHMARK(BM_HeldInterlacedPngLargestHeld)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
