// The picture entry points on a whole document: every format the library reads, placed in a
// .docx, found through its paragraphs and judged from the part's bytes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

// libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>

#include "checks/images/pictures.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "model/walker.h"
#include "opened_docx.h"
#include "picture_writers.h"

namespace velqor {
namespace {

using ::testing::ElementsAre;
using ::testing::Optional;
using namespace testdocx;
using namespace test_pictures;

// A baseline JPEG of the given samples (1 or 3 components), with an APP1 block when given.
std::string encode_jpeg(std::uint32_t width, std::uint32_t height, int components,
                        const std::string& samples, const std::string& app1 = "") {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  if (!app1.empty()) {
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(app1.data()),
                      static_cast<unsigned>(app1.size()));
  }
  const std::size_t stride = std::size_t{width} * components;
  while (cinfo.next_scanline < height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<char*>(samples.data())) +
                   cinfo.next_scanline * stride;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string out(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

// A grey picture of `side` × `side` with a faint pink dot every 8 pixels: too sparse for the
// reduction, too pale for the strong test, enough of one hue for the histogram.
std::string faint_pixels(std::uint32_t side) {
  std::string rgb = rgb_fill(std::size_t{side} * side, 150, 150, 150);
  for (std::uint32_t y = 0; y < side; y += 8) {
    for (std::uint32_t x = 0; x < side; x += 8) {
      const std::size_t at = (std::size_t{y} * side + x) * 3;
      rgb[at] = static_cast<char>(200);
      rgb[at + 1] = static_cast<char>(160);
      rgb[at + 2] = static_cast<char>(160);
    }
  }
  return rgb;
}

std::string drawing(std::string_view id) {
  return "<w:p><w:r><w:drawing><wp:inline><a:graphic><a:graphicData><pic:pic><pic:blipFill>"
         "<a:blip r:embed=\"" +
         std::string(id) +
         "\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></"
         "w:p>";
}

struct Picture {
  const char* name;
  std::string bytes;
  ImageColorVerdict verdict;
  std::optional<ExifFieldList> exif;
};

TEST(PicturesInADocument, VerdictsAndExifThroughTheEntryPoints) {
  std::string colour = rgb_fill(64 * 64, 40, 90, 200);
  std::string grey(64 * 64, '\x80');
  const std::string camera = std::string("Exif\0\0", 6) + exif_make_block("Canon", true);

  GifSpec gif;
  gif.global_palette = std::string("\xF0\x20\x20\x20\xF0\x20\x20\x20\xF0\x10\x10\x10", 12);
  gif.indices = std::string(8, '\0') + std::string(8, '\1');

  std::string tiff_samples(16, '\x40');
  const std::string tiff = simple_tiff(4, 4, 1, 1, tiff_samples, {{0x010F, 2, 6, "Nikon"}});
  std::string rgb_tiff_pixels = rgb_fill(16, 10, 200, 10);
  const std::string rgb_tiff = simple_tiff(4, 4, 3, 2, rgb_tiff_pixels);

  std::string png_with_gps = encode_rgb_png(256, 256, faint_pixels(256));
  // eXIf after the image data: read once the picture decodes.
  png_with_gps.insert(png_with_gps.size() - 12, png_chunk("eXIf", exif_make_block("Pentax", true)));

  const std::vector<Picture> pictures = {
      {"colour JPEG", encode_jpeg(64, 64, 3, colour, camera), ImageColorVerdict::Color,
       ExifFieldList{"Make=Canon", "含 GPS 定位信息"}},
      {"grey JPEG", encode_jpeg(64, 64, 1, grey), ImageColorVerdict::Grayscale, std::nullopt},
      {"faint-colour PNG", png_with_gps, ImageColorVerdict::FaintColor,
       ExifFieldList{"Make=Pentax", "含 GPS 定位信息"}},
      {"colour GIF", encode_gif(gif), ImageColorVerdict::Color, std::nullopt},
      {"grey TIFF", tiff, ImageColorVerdict::Grayscale, ExifFieldList{"Make=Nikon"}},
      {"colour TIFF", rgb_tiff, ImageColorVerdict::Color, std::nullopt},
      {"EMF", std::string("\x01\0\0\0\x6C\0\0\0", 8), ImageColorVerdict::Undecidable, std::nullopt},
  };

  DocxBuilder doc;
  std::string body;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const std::string id = "rIdPic" + std::to_string(i);
    const std::string part = "media/picture" + std::to_string(i) + ".bin";
    body += drawing(id);
    doc.relationship("word/document.xml", id, std::string(kRelTypeImage), part)
        .part("word/" + part, pictures[i].bytes);
  }
  doc.body(body);
  OpenedDocx docx = open_built(doc);
  ASSERT_TRUE(docx.parts);
  auto paragraphs = walk_all_stories(*docx.parts, heading_level_closure);
  ASSERT_TRUE(paragraphs.ok());
  ASSERT_EQ(paragraphs->size(), pictures.size());

  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const Picture& expected = pictures[i];
    auto targets = picture_targets(*docx.parts, (*paragraphs)[i]);
    ASSERT_TRUE(targets.ok()) << expected.name;
    ASSERT_EQ(targets->size(), 1u) << expected.name;
    auto bytes = read_part_bytes(*docx.package, PartName(targets->front()));
    ASSERT_TRUE(bytes.ok()) << expected.name;
    EXPECT_EQ(classify_image_color(*bytes), expected.verdict) << expected.name;
    EXPECT_EQ(read_image_exif(*docx.package, targets->front()), expected.exif) << expected.name;
  }
  // A part the package does not hold has no EXIF list.
  EXPECT_EQ(read_image_exif(*docx.package, "word/media/none.png"), std::nullopt);
}

TEST(PicturesInADocument, JpegExifEdgeCases) {
  std::string colour = rgb_fill(16 * 16, 40, 90, 200);
  // An APP1 block holding only the EXIF prefix gives no list.
  EXPECT_EQ(extract_exif(encode_jpeg(16, 16, 3, colour, std::string("Exif\0\0", 6))), std::nullopt);
  // A one-component JPEG is grey from its header, even when its scan data is broken.
  auto without_scan_data = [](std::string jpeg) {
    const std::size_t sos = jpeg.rfind("\xFF\xDA");
    const std::size_t sos_length =
        static_cast<unsigned char>(jpeg[sos + 2]) << 8 | static_cast<unsigned char>(jpeg[sos + 3]);
    jpeg.resize(sos + 2 + sos_length);
    return jpeg + "\xFF\xD9";
  };
  EXPECT_EQ(
      classify_image_color(without_scan_data(encode_jpeg(16, 16, 1, std::string(256, '\x30')))),
      ImageColorVerdict::Grayscale);
  // A GIF has no EXIF list.
  GifSpec gif;
  gif.global_palette = grey_ramp(4);
  gif.indices = std::string(16, '\1');
  EXPECT_EQ(extract_exif(encode_gif(gif)), std::nullopt);
}

}  // namespace
}  // namespace velqor
