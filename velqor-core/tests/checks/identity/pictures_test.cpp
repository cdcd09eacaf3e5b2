// Picture metadata and the picture count, alone and through a whole run with written outputs.
#include <algorithm>

#include <cstdio>

#include "check_run.h"
#include "identity_fixture.h"
#include "jpeg_oracle.h"
#include "loader/package.h"
#include "object_text.h"
#include "picture_writers.h"

namespace velqor::identity_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace velqor::test_pictures;

// A little-endian EXIF block with Make (ASCII) and Artist (UNDEFINED bytes, as some editors
// write it).
std::string make_artist_exif(std::string_view make, std::string_view artist) {
  return test_pictures::exif_block(
      {{0x010F, 2, static_cast<std::uint32_t>(make.size() + 1), std::string(make) + '\0'},
       {0x013B, 7, static_cast<std::uint32_t>(artist.size()), std::string(artist)}});
}

// A 1×1 grey PNG, with an eXIf chunk when `exif` is not empty.
std::string png_with_exif(std::string_view exif) {
  std::string png = kPngSignature + png_ihdr(1, 1, 8, 2);
  if (!exif.empty()) png += png_chunk("eXIf", exif);
  return png + png_idat(std::string(3, '\x80'), 3) + png_chunk("IEND", "");
}

std::string picture_p(std::string_view rel_id) {
  return fmt::format(R"(<w:p><w:r><w:drawing><a:blip r:embed="{}"/></w:drawing></w:r></w:p>)",
                     rel_id);
}

constexpr std::string_view kImageRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// U+FFFE and U+FFFF are not characters XML may carry.
const std::string kNonCharacters = "\xEF\xBF\xBE\xEF\xBF\xBF";

DocxBuilder picture_document() {
  DocxBuilder doc;
  doc.body(para("正文") + picture_p("rIdCamera") + picture_p("rIdPlain") + picture_p("rIdCamera"));
  doc.relationship("word/document.xml", "rIdCamera", std::string(kImageRel), "media/image1.png");
  doc.relationship("word/document.xml", "rIdPlain", std::string(kImageRel), "media/image2.png");
  doc.part("word/media/image1.png",
           png_with_exif(make_artist_exif("Canon", "李" + kNonCharacters)));
  doc.part("word/media/image2.png", png_with_exif(""));
  return doc;
}

constexpr std::string_view kExifMessage =
    "图片的 EXIF "
    "元数据里带着拍摄设备、软件或作者信息，可被用于溯源。请用画图/预览另存一次以清除元数据。";
constexpr std::string_view kReviewMessage =
    "本文档共有 2 张图片，程序看不懂图片内容。请逐张翻看，确认没有公司 "
    "logo、公章、人员姓名，以及带公司名称的照片或截图。";

TEST(IdentityPictures, ExifOncePerPictureAndOneReview) {
  const DocxBuilder doc = picture_document();
  EXPECT_THAT(
      run_identity(doc, only("  check_image_exif: true\n  review_all_images: true\n")),
      ElementsAre(fmt::format("identity.image_exif | major | certain | document | 正文 第2段 | "
                              "- | - | {} | 图片不含 EXIF 元数据 | Make=Canon；Artist=李{}",
                              kExifMessage, kNonCharacters),
                  fmt::format("identity.image_review | review | uncertain | document | 正文 "
                              "第2段 | - | - | {} | 图片中没有公司 logo、公章、人员姓名或公司名称 "
                              "| 共 2 张图片待人工翻看",
                              kReviewMessage)));
  EXPECT_THAT(actual_texts(doc, only("  check_image_exif: true\n")),
              ElementsAre("Make=Canon；Artist=李" + kNonCharacters));
  EXPECT_THAT(run_identity(doc, only("  review_all_images: true\n")),
              ElementsAre(::testing::StartsWith("identity.image_review")));

  DocxBuilder none;
  none.body(para("正文"));
  EXPECT_THAT(run_identity(none, only("  check_image_exif: true\n  review_all_images: true\n")),
              IsEmpty());
}

// Former fault: a picture whose EXIF text passed what one picture may inflate was not read at
// all, and nothing said its fields had not been looked at. Now a person is asked to look.
TEST(IdentityPictures, MetadataLeftUnreadIsForAPersonToLookAt) {
  const std::string chunk =
      png_chunk("zTXt", std::string("exif\0\0", 6) + zlib_compress(std::string(1048575, 'x')));
  std::string heavy = png_with_exif("");
  heavy.insert(33, chunk + chunk + chunk + chunk + chunk);
  DocxBuilder doc;
  doc.body(para("正文") + picture_p("rIdHeavy"));
  doc.relationship("word/document.xml", "rIdHeavy", std::string(kImageRel), "media/image1.png");
  doc.part("word/media/image1.png", heavy);
  EXPECT_THAT(
      run_identity(doc, only("  check_image_exif: true\n")),
      ElementsAre("identity.image_exif.unread | review | uncertain | document | 正文 第2段 | - | "
                  "- | 这张图片的元数据超出了一次检查读取图片元数据的上限（单张图片或整份文档的上限"
                  "），程序没有读取它的 EXIF 元数据，不能确认其中是否带着拍摄设备、软件或作者信息。"
                  "请人工确认，或用画图/预览另存一次以清除元数据。 | 图片不含 EXIF 元数据 | "
                  "未读取该图片的 EXIF 元数据（image1.png）"));
}

// Pictures stored the old way are pictures a reader sees: a VML photograph in a header, the
// preview of an embedded object, a VML picture inside a text box.
TEST(IdentityPictures, OldStylePicturesAreLookedAt) {
  DocxBuilder doc;
  doc.body(para("正文") +
           R"(<w:p><w:r><w:object><v:shape><v:imagedata r:id="rIdPreview"/></v:shape>)"
           R"(<o:OLEObject Type="Embed" ProgID="Excel.Sheet.12"/></w:object></w:r></w:p>)" +
           R"(<w:p><w:r><w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:pict><v:shape>)"
           R"(<v:imagedata r:id="rIdBoxed"/></v:shape></w:pict></w:r></w:p></w:txbxContent>)"
           R"(</v:textbox></v:shape></w:pict></w:r></w:p>)");
  doc.header(testdocx::wrap_w("w:hdr",
                              R"(<w:p><w:r><w:pict><v:shape><v:imagedata r:id="rIdPhoto"/>)"
                              R"(</v:shape></w:pict></w:r></w:p>)"));
  doc.relationship("word/document.xml", "rIdPreview", std::string(kImageRel), "media/image1.emf");
  doc.relationship("word/document.xml", "rIdBoxed", std::string(kImageRel), "media/image2.png");
  doc.relationship("word/header1.xml", "rIdPhoto", std::string(kImageRel), "media/image3.png");
  doc.part("word/media/image1.emf", "EMF preview");
  doc.part("word/media/image2.png", png_with_exif(""));
  doc.part("word/media/image3.png", png_with_exif(make_artist_exif("Canon", "张三")));
  const std::vector<std::string> out =
      run_identity(doc, only("  check_image_exif: true\n  review_all_images: true\n"));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_THAT(out[0], ::testing::StartsWith("identity.image_exif | major | certain | header1 | "
                                            "页眉 第1段 |"));
  EXPECT_THAT(out[0], ::testing::EndsWith("| Make=Canon；Artist=张三"));
  EXPECT_THAT(out[1], ::testing::StartsWith("identity.image_review | review | uncertain | document "
                                            "| 正文 第2段 |"));
  EXPECT_THAT(out[1], ::testing::EndsWith("| 共 3 张图片待人工翻看"));
}

// Former faults: a bid full of formulas had as many pictures to look through as formulas, while
// the photographs in a SmartArt diagram and a picture bullet were never counted or read. A
// diagram's pictures are met at the paragraph holding the diagram; a bullet at the first
// paragraph of its list level.
TEST(IdentityPictures, FormulasAreNoPicturesDiagramAndBulletPicturesAre) {
  DocxBuilder doc;
  std::string formulas;
  for (int i = 0; i < 3; ++i) {
    formulas += "<w:r>" +
                testdocx::ole_object(i == 0 ? "Equation.3" : "Equation.DSMT4", "rIdFormula") +
                "</w:r>";
  }
  const std::string diagram =
      testdocx::add_smartart(doc, 1, "../media/photo.png", "../media/photo.png");
  doc.body(para("正文") + "<w:p>" + formulas + "</w:p>" + "<w:p><w:r>" + diagram + "</w:r></w:p>" +
           para("要点", testdocx::list_item(0)) + "<w:p><w:r>" +
           testdocx::ole_object("Excel.Sheet.12", "rIdSheet") + "</w:r></w:p>");
  doc.numbering(testdocx::picture_bullet_numbering());
  doc.relationship("word/numbering.xml", "rIdBullet", std::string(kImageRel), "media/bullet.png");
  doc.relationship("word/document.xml", "rIdFormula", std::string(kImageRel), "media/image1.wmf");
  doc.relationship("word/document.xml", "rIdSheet", std::string(kImageRel), "media/image2.emf");
  doc.part("word/media/image1.wmf", "WMF preview");
  doc.part("word/media/image2.emf", "EMF preview");
  doc.part("word/media/photo.png", png_with_exif(make_artist_exif("Canon", "张三")));
  doc.part("word/media/bullet.png", png_with_exif(make_artist_exif("Adobe", "李四")));
  const std::vector<std::string> out =
      run_identity(doc, only("  check_image_exif: true\n  review_all_images: true\n"));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_THAT(out[0], ::testing::StartsWith("identity.image_exif | major | certain | document | "
                                            "正文 第3段 |"));
  EXPECT_THAT(out[0], ::testing::EndsWith("| Make=Canon；Artist=张三"));
  EXPECT_THAT(out[1], ::testing::StartsWith("identity.image_exif | major | certain | document | "
                                            "正文 第4段 |"));
  EXPECT_THAT(out[1], ::testing::EndsWith("| Make=Adobe；Artist=李四"));
  EXPECT_THAT(out[2], ::testing::StartsWith("identity.image_review | review | uncertain | document "
                                            "| 正文 第3段 |"));
  EXPECT_THAT(out[2], ::testing::EndsWith("| 共 3 张图片待人工翻看"));
}

// A camera JPEG: an APP1 EXIF segment right after the start-of-image marker.
std::string camera_jpeg(std::string_view exif) {
  const std::vector<std::uint8_t> encoded = codec::test::encode_jpeg({});
  const std::string plain(encoded.begin(), encoded.end());
  const std::string payload = std::string("Exif\0\0", 6) + std::string(exif);
  std::string segment = "\xFF\xE1";
  segment += static_cast<char>((payload.size() + 2) >> 8);
  segment += static_cast<char>((payload.size() + 2) & 0xFF);
  return plain.substr(0, 2) + segment + payload + plain.substr(2);
}

TEST(IdentityPictures, CameraJpeg) {
  DocxBuilder doc;
  doc.body(picture_p("rIdCamera"));
  doc.relationship("word/document.xml", "rIdCamera", std::string(kImageRel), "media/image1.jpeg");
  doc.part("word/media/image1.jpeg", camera_jpeg(exif_make_block("NIKON CORPORATION", true)));
  EXPECT_THAT(actual_texts(doc, only("  check_image_exif: true\n")),
              ElementsAre("Make=NIKON CORPORATION；含 GPS 定位信息"));
}

// Former fault: the metadata of every picture was charged to the one run's budget, first come
// first served, and twenty small PNGs of compressed EXIF text (four chunks of just under 1 MiB
// each, a few KB of the file) spent it: the small EXIF block of a camera JPEG after them, and the
// eXIf chunk of a PNG, were left unread. Only text draws on the budget (sixteen such pictures
// spend it); the authors are found in either order.
TEST(IdentityPictures, AuthorsAreFoundWhateverPicturesCameBefore) {
  const std::string chunk =
      png_chunk("zTXt", std::string("exif\0\0", 6) + zlib_compress(std::string(1048575, 'x')));
  const std::string author_jpeg = camera_jpeg(
      test_pictures::exif_block({{0x013B, 2, 25, std::string("Zhang San Engineering Co\0", 25)}}));
  for (const bool texts_first : {true, false}) {
    SCOPED_TRACE(texts_first ? "text pictures first" : "author pictures first");
    DocxBuilder doc;
    std::string texts;
    for (int i = 0; i < 20; ++i) {
      const std::string id = fmt::format("rIdText{}", i);
      texts += picture_p(id);
      doc.relationship("word/document.xml", id, std::string(kImageRel),
                       fmt::format("media/text{}.png", i));
      std::string png = png_with_exif("");
      png.insert(33, png_chunk("tEXt", "v" + std::string(1, '\0') + std::to_string(i)) + chunk +
                         chunk + chunk + chunk);
      doc.part(fmt::format("word/media/text{}.png", i), png);
    }
    const std::string authors = picture_p("rIdJpeg") + picture_p("rIdPng");
    doc.relationship("word/document.xml", "rIdJpeg", std::string(kImageRel), "media/author.jpeg");
    doc.relationship("word/document.xml", "rIdPng", std::string(kImageRel), "media/author.png");
    doc.part("word/media/author.jpeg", author_jpeg);
    doc.part("word/media/author.png", png_with_exif(make_artist_exif("Canon", "张三")));
    doc.body(para("正文") + (texts_first ? texts + authors : authors + texts));
    BuiltContext built = build_context(doc, only("  check_image_exif: true\n"));
    ASSERT_TRUE(built.context);
    FindingsResult findings = check_identity(*built.context);
    ASSERT_TRUE(findings);
    const std::vector<std::string> found = {
        fmt::format("identity.image_exif | 正文 第{}段 | Artist=Zhang San Engineering Co",
                    texts_first ? 22 : 2),
        fmt::format("identity.image_exif | 正文 第{}段 | Make=Canon；Artist=张三",
                    texts_first ? 23 : 3)};
    // The text of the first sixteen text pictures is read (it holds no EXIF); the budget refuses
    // that of the last four.
    std::vector<std::string> unread;
    for (int i = 16; i < 20; ++i) {
      unread.push_back(fmt::format(
          "identity.image_exif.unread | 正文 第{}段 | 未读取该图片的 EXIF 元数据（text{}.png）",
          i + (texts_first ? 2 : 4), i));
    }
    std::vector<std::string> expected = texts_first ? unread : found;
    const std::vector<std::string>& then = texts_first ? found : unread;
    expected.insert(expected.end(), then.begin(), then.end());
    EXPECT_EQ(testdocx::flat_all(*findings, "{rule} | {where} | {actual}"), expected);
  }
}

TEST(IdentityPictures, ExifTextIsCutAt120Characters) {
  const std::string long_make(60, 'M');
  DocxBuilder doc;
  doc.body(picture_p("rIdCamera"));
  doc.relationship("word/document.xml", "rIdCamera", std::string(kImageRel), "media/image1.png");
  doc.part("word/media/image1.png", png_with_exif(make_artist_exif(long_make, long_make)));
  // Each field keeps its first 40 characters; the joined text is cut at 120.
  EXPECT_THAT(actual_texts(doc, only("  check_image_exif: true\n")),
              ElementsAre("Make=" + std::string(40, 'M') + "；Artist=" + std::string(40, 'M')));
}

// A joined text longer than 120 characters is cut there, and says so with "…".
TEST(IdentityPictures, CutExifTextEndsInAnEllipsis) {
  const std::string long_value(60, 'M');
  const auto ascii = [](std::uint16_t tag, const std::string& value) {
    return TiffField{tag, 2, static_cast<std::uint32_t>(value.size() + 1), value + '\0'};
  };
  DocxBuilder doc;
  doc.body(picture_p("rIdCamera"));
  doc.relationship("word/document.xml", "rIdCamera", std::string(kImageRel), "media/image1.png");
  doc.part("word/media/image1.png",
           png_with_exif(test_pictures::exif_block(
               {ascii(0x010F, long_value), ascii(0x0110, long_value), ascii(0x013B, long_value)})));
  EXPECT_THAT(actual_texts(doc, only("  check_image_exif: true\n")),
              ElementsAre("Make=" + std::string(40, 'M') + "；Model=" + std::string(40, 'M') +
                          "；Artist=" + std::string(20, 'M') + "…"));
}

// Every text of every XML part of a written package, as one string.
std::string all_xml_of(const std::filesystem::path& path) {
  Result<DocxPackage> package = open_docx_package(path.string());
  EXPECT_TRUE(package.ok()) << (package.ok() ? "" : package.error());
  if (!package.ok()) return {};
  std::string all;
  for (const auto& [name, entry] : package->part_index) {
    if (!name.str().ends_with(".xml")) continue;
    Result<std::string> bytes = read_part_bytes(*package, name);
    if (bytes) all += *bytes;
  }
  return all;
}

TEST(IdentityPictures, NonCharactersNeverReachTheOutputs) {
  testdocx::CheckRunOptions options;
  options.write_outputs = true;
  auto run = testdocx::run_check(picture_document(), only("  check_image_exif: true\n"), options);
  ASSERT_TRUE(run.ok()) << run.error();
  ASSERT_TRUE(run->summary.docx_path && run->summary.xlsx_path);
  const std::string copy = all_xml_of(*run->summary.docx_path);
  const std::string workbook = all_xml_of(*run->summary.xlsx_path);
  EXPECT_NE(copy.find("Make=Canon"), std::string::npos);
  EXPECT_NE(workbook.find("Make=Canon"), std::string::npos);
  for (const std::string* text : {&copy, &workbook}) {
    EXPECT_EQ(text->find("\xEF\xBF\xBE"), std::string::npos);
    EXPECT_EQ(text->find("\xEF\xBF\xBF"), std::string::npos);
  }
}

}  // namespace
}  // namespace velqor::identity_test
