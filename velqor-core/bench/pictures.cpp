// Classifying pictures: the pictures of the 300-page generated bid through the entry points the
// check groups call (find, read, judge), a large grey PNG decoded a band at a time into the colour
// tests, and the colour verdict alone on a large photograph; and finding the pictures a long list
// with a picture bullet shows. Items are pixels, so the reported rate reads as megapixels per
// second, except for the list, whose items are paragraphs.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bidgen.h"
#include "checks/images/pictures.h"
#include "checks/images/resample.h"
#include "docx_builder.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "model/walker.h"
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
      for (const std::string& name : *targets) {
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

// A list of 6,000 paragraphs whose bullet is a picture, every third one through its style: the
// pictures each paragraph shows, its picture bullet among them, found once per run.
void BM_ShownPicturesOfAPictureBulletList(benchmark::State& state) {
  static OpenedList* list = [] {
    auto* opened = new OpenedList;
    velqor::testdocx::DocxBuilder doc;
    doc.numbering(velqor::testdocx::wrap_w(
        "w:numbering",
        R"(<w:numPicBullet w:numPicBulletId="0"><w:pict><v:shape><v:imagedata r:id="rIdBullet"/>)"
        R"(</v:shape></w:pict></w:numPicBullet><w:abstractNum w:abstractNumId="0"><w:lvl )"
        R"(w:ilvl="0"><w:numFmt w:val="bullet"/><w:lvlText w:val=""/><w:lvlPicBulletId )"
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
    opened->error = opened->open(doc.write(opened->dir, "list.docx"));
    return opened;
  }();
  if (!list->error.empty()) {
    state.SkipWithError(list->error.c_str());
    return;
  }
  std::size_t shown = 0;
  for (auto _ : state) {
    velqor::PictureSession session;
    shown = session.shown(*list->sheet, *list->parts, list->paragraphs).entries.size();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list->paragraphs.size()));
  state.counters["shown"] = static_cast<double>(shown);
}
BENCHMARK(BM_ShownPicturesOfAPictureBulletList)->Unit(benchmark::kMillisecond);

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

// The 64 × 64 reduction alone, on a typical bid picture and on a large photograph.
void BM_ReduceTo64(benchmark::State& state) {
  const auto width = static_cast<std::uint32_t>(state.range(0));
  const auto height = static_cast<std::uint32_t>(state.range(1));
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 3);
  std::uint32_t seed = 1;
  for (std::uint8_t& byte : pixels) {
    seed = seed * 1103515245 + 12345;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(velqor::resize_rgb_bicubic(pixels, width, height, 64, 64));
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{width} * height);
}
BENCHMARK(BM_ReduceTo64)->Args({320, 240})->Args({4000, 3000})->Unit(benchmark::kMicrosecond);

}  // namespace
