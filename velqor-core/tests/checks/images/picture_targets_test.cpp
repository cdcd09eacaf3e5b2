#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "build_speed.h"
#include "checks/images/pictures.h"
#include "loader/parts.h"
#include "model/walker.h"
#include "object_text.h"
#include "opened_docx.h"
#include "resolver/styles.h"
#include "text_boxes.h"

namespace velqor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace testdocx;

constexpr const char* kImage =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

std::string blip(std::string_view attributes) {
  return "<w:r><w:drawing><wp:inline><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip " +
         std::string(attributes) +
         "/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

std::string paragraph(std::string_view content) {
  return "<w:p>" + std::string(content) + "</w:p>";
}

struct Walked {
  OpenedDocx docx;
  std::vector<Paragraph> paragraphs;
};

Walked walk(const DocxBuilder& builder) {
  Walked walked{open_built(builder), {}};
  auto paragraphs = walk_all_stories(*walked.docx.parts, heading_level_closure);
  EXPECT_TRUE(paragraphs.ok());
  if (paragraphs) walked.paragraphs = std::move(*paragraphs);
  return walked;
}

// The pictures of each walked paragraph, in walk order; a paragraph whose pictures cannot be
// listed fails the test and lists none.
std::vector<std::vector<std::string>> targets_of_each_paragraph(const Walked& walked) {
  std::vector<std::vector<std::string>> lists;
  for (const Paragraph& p : walked.paragraphs) {
    auto pictures = picture_targets(*walked.docx.parts, p);
    EXPECT_TRUE(pictures.ok()) << pictures.error();
    lists.push_back(pictures ? std::vector<std::string>(pictures->begin(), pictures->end())
                             : std::vector<std::string>{});
  }
  return lists;
}

TEST(PictureTargets, BlipsOfAParagraphInDocumentOrder) {
  DocxBuilder doc;
  doc.body(
      paragraph(blip(R"(r:embed="rIdA")") + blip(R"(r:embed="rIdB")") + blip(R"(r:embed="rIdA")")) +
      paragraph(blip(R"(r:embed="" r:link="rIdB")") + blip(R"(r:link="rIdA")") + blip("")) +
      paragraph(blip(R"(r:embed="rIdWeb")") + blip(R"(r:embed="rIdNone")") +
                blip(R"(r:embed="rIdGone")") + blip(R"(r:embed="rIdAbs")")) +
      paragraph(R"(<w:r><w:pict><v:shape><v:imagedata r:id="rIdA"/></v:shape></w:pict></w:r>)") +
      paragraph(
          R"(<w:r><a:blip xmlns:a="http://purl.oclc.org/ooxml/drawingml/main" r:embed="rIdA"/></w:r>)") +
      paragraph(R"(<w:r><w:pict><v:shape><v:textbox><w:txbxContent>)" +
                paragraph(blip(R"(r:embed="rIdB")")) +
                R"(</w:txbxContent></v:textbox></v:shape></w:pict></w:r>)" +
                blip(R"(r:embed="rIdA")")));
  doc.relationship("word/document.xml", "rIdA", kImage, "media/image1.png")
      .relationship("word/document.xml", "rIdB", kImage, "media/../media/image2.jpeg")
      .relationship("word/document.xml", "rIdWeb", kImage, "http://example.com/a.png", true)
      .relationship("word/document.xml", "rIdGone", kImage, "media/missing.png")
      .relationship("word/document.xml", "rIdAbs", kImage, "/word/media/image1.png")
      .part("word/media/image1.png", "png")
      .part("word/media/image2.jpeg", "jpeg");
  Walked walked = walk(doc);
  const std::vector<std::vector<std::string>> lists = targets_of_each_paragraph(walked);
  const std::string one = "word/media/image1.png";
  const std::string two = "word/media/image2.jpeg";
  ASSERT_EQ(lists.size(), 7u);                        // six body paragraphs and the text box's own
  EXPECT_THAT(lists[0], ElementsAre(one, two, one));  // the same picture twice stays twice
  EXPECT_THAT(lists[1], ElementsAre(two, one));  // empty embed falls back to link; neither: none
  // External and unknown ids skipped; a missing part is still a picture the reader sees.
  EXPECT_THAT(lists[2], ElementsAre("word/media/missing.png", one));
  EXPECT_THAT(lists[3], ElementsAre(one));  // VML image data
  EXPECT_THAT(lists[4], IsEmpty());         // strict-conformance namespace not matched
  // A text box anchored in a paragraph: its picture belongs to both paragraphs.
  std::vector<std::string> with_box = lists[5].size() == 2 ? lists[5] : lists[6];
  std::vector<std::string> box = lists[5].size() == 2 ? lists[6] : lists[5];
  EXPECT_THAT(with_box, ElementsAre(two, one));
  EXPECT_THAT(box, ElementsAre(two));
}

// Pictures stored the old way: VML image data of a picture, a watermark or an embedded object's
// preview, a VML picture fill, and the VML copy Word writes as the fallback of a newer drawing.
TEST(PictureTargets, OldStylePictures) {
  const std::string object =
      R"(<w:r><w:object><v:shape><v:imagedata r:id="rIdPreview" o:title=""/></v:shape>)"
      R"(<o:OLEObject Type="Embed" ProgID="Visio.Drawing.15" r:id="rIdOle"/></w:object></w:r>)";
  const std::string relid =
      R"(<w:r><w:pict><v:shape><v:imagedata o:relid="rIdA"/></v:shape></w:pict></w:r>)";
  const std::string fill =
      R"(<w:r><w:pict><v:rect><v:fill r:id="rIdB" type="frame"/></v:rect></w:pict></w:r>)"
      R"(<w:r><w:pict><v:rect><v:fill color="red"/></v:rect></w:pict></w:r>)";
  const std::string alternate =
      R"(<w:r><mc:AlternateContent><mc:Choice Requires="wps">)" + blip(R"(r:embed="rIdA")") +
      R"(</mc:Choice><mc:Fallback><w:pict><v:shape><v:imagedata r:id="rIdB"/></v:shape></w:pict>)"
      R"(</mc:Fallback></mc:AlternateContent></w:r>)";
  const std::string watermark =
      R"(<w:r><w:pict><v:shape id="WordPictureWatermark1"><v:imagedata r:id="rIdMark" )"
      R"(gain="19661f" blacklevel="22938f"/></v:shape></w:pict></w:r>)";
  DocxBuilder doc;
  doc.body(paragraph(object) + paragraph(relid) + paragraph(fill) + paragraph(alternate));
  doc.header(wrap_w("w:hdr", paragraph(watermark)));
  doc.comments(wrap_w("w:comments", R"(<w:comment w:id="0" w:author="x">)" +
                                        paragraph(R"(<w:r><w:pict><v:shape><v:imagedata )"
                                                  R"(r:id="rIdNote"/></v:shape></w:pict></w:r>)") +
                                        "</w:comment>"));
  doc.relationship("word/document.xml", "rIdPreview", kImage, "media/image1.emf")
      .relationship("word/document.xml", "rIdOle",
                    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/package",
                    "embeddings/drawing.vsdx")
      .relationship("word/document.xml", "rIdA", kImage, "media/a.png")
      .relationship("word/document.xml", "rIdB", kImage, "media/b.png")
      .relationship("word/header1.xml", "rIdMark", kImage, "media/mark.png")
      .relationship("word/comments.xml", "rIdNote", kImage, "media/note.png");
  for (const char* name :
       {"word/media/image1.emf", "word/embeddings/drawing.vsdx", "word/media/a.png",
        "word/media/b.png", "word/media/mark.png", "word/media/note.png"}) {
    doc.part(name, "x");
  }
  Walked walked = walk(doc);
  const std::vector<std::vector<std::string>> lists = targets_of_each_paragraph(walked);
  ASSERT_EQ(lists.size(), 6u);
  EXPECT_THAT(lists[0], ElementsAre("word/media/image1.emf"));  // the preview, not the object
  EXPECT_THAT(lists[1], ElementsAre("word/media/a.png"));
  EXPECT_THAT(lists[2], ElementsAre("word/media/b.png"));
  EXPECT_THAT(lists[3], ElementsAre("word/media/a.png"));  // the fallback copy is not shown
  EXPECT_THAT(lists[4], ElementsAre("word/media/mark.png"));
  EXPECT_THAT(lists[5], ElementsAre("word/media/note.png"));
}

// A formula is text, though an equation object is written with a picture of itself: only the
// previews of other embedded objects are pictures.
TEST(PictureTargets, EquationPreviewsAreNoPictures) {
  const std::string kingsoft_equation =
      R"(<w:r><w:object>)" + blip(R"(r:embed="rIdB")") +
      R"(<w:objectEmbed w:progId="Equation.KSEE3" r:id="rIdOle"/></w:object></w:r>)";
  DocxBuilder doc;
  doc.body(paragraph("<w:r>" + ole_object("Equation.3", "rIdA") + "</w:r>") +
           paragraph("<w:r>" + ole_object("Equation.DSMT4", "rIdA") + "</w:r>" +
                     blip(R"(r:embed="rIdB")")) +
           paragraph("<w:r>" + ole_object("Excel.Sheet.12", "rIdA") + "</w:r>") +
           paragraph(kingsoft_equation) +
           paragraph("<w:r>" + ole_object("equation.dsmt36", "rIdA") + "</w:r>"));
  doc.relationship("word/document.xml", "rIdA", kImage, "media/image1.wmf")
      .relationship("word/document.xml", "rIdB", kImage, "media/image2.png")
      .part("word/media/image1.wmf", "wmf")
      .part("word/media/image2.png", "png");
  Walked walked = walk(doc);
  const std::vector<std::vector<std::string>> lists = targets_of_each_paragraph(walked);
  ASSERT_EQ(lists.size(), 5u);
  EXPECT_THAT(lists[0], IsEmpty());
  EXPECT_THAT(lists[1], ElementsAre("word/media/image2.png"));  // the picture beside it counts
  EXPECT_THAT(lists[2], ElementsAre("word/media/image1.wmf"));  // a sheet's preview is a picture
  EXPECT_THAT(lists[3], IsEmpty());
  EXPECT_THAT(lists[4], IsEmpty());
}

// The pictures of a SmartArt diagram lie in its data and drawing parts, named by their own
// relationships; the paragraph holding the diagram shows them.
TEST(PictureTargets, SmartArtPictures) {
  DocxBuilder doc;
  const std::string same = add_smartart(doc, 1, "../media/photo.png", "../media/photo.png");
  const std::string two = add_smartart(doc, 2, "../media/photo.png", "../media/drawn.png");
  const std::string data_only = add_smartart(doc, 3, "../media/drawn.png", "");
  const std::string plain = add_smartart(doc, 4, "", "");
  const std::string in_header =
      add_smartart(doc, 5, "../media/photo.png", "../media/photo.png", "word/header1.xml");
  doc.body(paragraph("<w:r>" + same + "</w:r>") + paragraph("<w:r>" + two + "</w:r>") +
           paragraph("<w:r>" + data_only + "</w:r>" + blip(R"(r:embed="rIdA")")) +
           paragraph("<w:r>" + plain + "</w:r>"));
  doc.header(wrap_w("w:hdr", paragraph("<w:r>" + in_header + "</w:r>")));
  doc.relationship("word/document.xml", "rIdA", kImage, "media/image1.png")
      .part("word/media/photo.png", "p")
      .part("word/media/drawn.png", "d")
      .part("word/media/image1.png", "i");
  Walked walked = walk(doc);
  const std::vector<std::vector<std::string>> lists = targets_of_each_paragraph(walked);
  ASSERT_EQ(lists.size(), 5u);
  EXPECT_THAT(lists[0], ElementsAre("word/media/photo.png"));  // named by both parts: once
  EXPECT_THAT(lists[1], ElementsAre("word/media/photo.png", "word/media/drawn.png"));
  EXPECT_THAT(lists[2], ElementsAre("word/media/drawn.png", "word/media/image1.png"));
  EXPECT_THAT(lists[3], IsEmpty());
  EXPECT_THAT(lists[4], ElementsAre("word/media/photo.png"));  // through the header's parts
}

TEST(PictureTargets, UnreadableDiagramPartIsTheError) {
  DocxBuilder doc;
  const std::string diagram = add_smartart(doc, 1, "../media/photo.png", "");
  doc.part("word/diagrams/data1.xml", "<dgm:dataModel");
  doc.body(paragraph("<w:r>" + diagram + "</w:r>"));
  Walked walked = walk(doc);
  ASSERT_EQ(walked.paragraphs.size(), 1u);
  auto failed = picture_targets(*walked.docx.parts, walked.paragraphs[0]);
  ASSERT_FALSE(failed.ok());
  EXPECT_THAT(failed.error(), ::testing::HasSubstr("word/diagrams/data1.xml"));
}

TEST(PictureTargets, ResolvedAgainstTheStoryPart) {
  DocxBuilder doc;
  doc.body(paragraph(blip(R"(r:embed="rId1")")));
  doc.header(wrap_w("w:hdr", paragraph(blip(R"(r:embed="rId1")"))));
  doc.relationship("word/document.xml", "rId1", kImage, "media/body.png")
      .relationship("word/header1.xml", "rId1", kImage, "media/header.png")
      .part("word/media/body.png", "b")
      .part("word/media/header.png", "h");
  Walked walked = walk(doc);
  ASSERT_EQ(walked.paragraphs.size(), 2u);
  EXPECT_THAT(*picture_targets(*walked.docx.parts, walked.paragraphs[0]),
              ElementsAre("word/media/body.png"));
  EXPECT_THAT(*picture_targets(*walked.docx.parts, walked.paragraphs[1]),
              ElementsAre("word/media/header.png"));
}

TEST(PictureTargets, UnreadableRelationshipsAreTheError) {
  DocxBuilder doc;
  doc.body(paragraph("<w:r><w:t>x</w:t></w:r>"));
  doc.header(wrap_w("w:hdr", paragraph(blip(R"(r:embed="rId1")"))));
  doc.part("word/_rels/header1.xml.rels", "<Relationships");
  Walked walked = walk(doc);
  ASSERT_EQ(walked.paragraphs.size(), 2u);
  // A paragraph without pictures never reads the relationships.
  EXPECT_TRUE(picture_targets(*walked.docx.parts, walked.paragraphs[0]).ok());
  auto failed = picture_targets(*walked.docx.parts, walked.paragraphs[1]);
  ASSERT_FALSE(failed.ok());
  auto expected = read_relationships(*walked.docx.package, PartName("word/header1.xml"));
  ASSERT_FALSE(expected.ok());
  EXPECT_EQ(failed.error(), expected.error());
}

// The run's session lists the paragraphs that show pictures, stops at the first paragraph whose
// pictures cannot be located, and answers later groups from that one walk.
TEST(PictureTargets, SessionListsShownPicturesUpToTheFirstFailure) {
  DocxBuilder doc;
  doc.body(paragraph(blip(R"(r:embed="rIdA")")) + paragraph("<w:r><w:t>x</w:t></w:r>") +
           paragraph(blip(R"(r:embed="rIdB")") + blip(R"(r:embed="rIdA")")));
  doc.relationship("word/document.xml", "rIdA", kImage, "media/image1.png")
      .relationship("word/document.xml", "rIdB", kImage, "media/image2.png");
  doc.header(wrap_w("w:hdr", paragraph(blip(R"(r:embed="rId1")"))));
  doc.part("word/_rels/header1.xml.rels", "<Relationships");
  Walked walked = walk(doc);
  ASSERT_EQ(walked.paragraphs.size(), 4u);
  ASSERT_EQ(walked.paragraphs[3].part, "word/header1.xml");

  const StyleSheet sheet;
  PictureSession session;
  const ShownPictures& shown = session.shown(sheet, *walked.docx.parts, walked.paragraphs);
  ASSERT_EQ(shown.entries.size(), 2u);
  EXPECT_EQ(shown.entries[0].paragraph, 0u);
  EXPECT_THAT(shown.entries[0].pictures(), ElementsAre("word/media/image1.png"));
  EXPECT_EQ(shown.entries[1].paragraph, 2u);
  EXPECT_THAT(shown.entries[1].pictures(),
              ElementsAre("word/media/image2.png", "word/media/image1.png"));
  auto expected = read_relationships(*walked.docx.package, PartName("word/header1.xml"));
  ASSERT_FALSE(expected.ok());
  EXPECT_EQ(shown.failure, expected.error());
  EXPECT_EQ(&session.shown(sheet, *walked.docx.parts, walked.paragraphs), &shown);

  // Without the failing story every paragraph is looked at.
  PictureSession body_only;
  const ShownPictures& body = body_only.shown(
      sheet, *walked.docx.parts, std::span<const Paragraph>(walked.paragraphs).first(3));
  EXPECT_EQ(body.entries.size(), 2u);
  EXPECT_FALSE(body.failure);
}

// Elements that name one relationship each show its picture, under one name held once; a
// SmartArt diagram shown twice shows its pictures twice. The session lists each picture once, at
// the first paragraph that shows it, whichever relationships name it.
TEST(PictureTargets, ManyElementsNamingOneRelationship) {
  DocxBuilder doc;
  const std::string diagram = add_smartart(doc, 1, "../media/photo.png", "../media/drawn.png");
  const std::string vml_picture =
      R"(<w:r><w:pict><v:shape><v:imagedata r:id="rIdA"/></v:shape></w:pict></w:r>)";
  const std::string vml_fill =
      R"(<w:r><w:pict><v:rect><v:fill r:id="rIdA" type="frame"/></v:rect></w:pict></w:r>)";
  doc.body(paragraph(blip(R"(r:embed="rIdA")") + vml_picture) +
           paragraph(vml_fill + blip(R"(r:embed="rIdSame")")) +
           paragraph("<w:r>" + diagram + "</w:r>") + paragraph("<w:r>" + diagram + "</w:r>"));
  doc.relationship("word/document.xml", "rIdA", kImage, "media/image1.png")
      .relationship("word/document.xml", "rIdSame", kImage, "media/image1.png")
      .part("word/media/image1.png", "i")
      .part("word/media/photo.png", "p")
      .part("word/media/drawn.png", "d");
  Walked walked = walk(doc);
  ASSERT_EQ(walked.paragraphs.size(), 4u);
  const StyleSheet sheet;
  PictureSession session;
  const ShownPictures& shown = session.shown(sheet, *walked.docx.parts, walked.paragraphs);
  ASSERT_FALSE(shown.failure) << *shown.failure;
  ASSERT_EQ(shown.entries.size(), 4u);
  EXPECT_THAT(shown.entries[0].pictures(),
              ElementsAre("word/media/image1.png", "word/media/image1.png"));
  EXPECT_THAT(shown.entries[1].pictures(),
              ElementsAre("word/media/image1.png", "word/media/image1.png"));
  EXPECT_THAT(shown.entries[2].pictures(),
              ElementsAre("word/media/photo.png", "word/media/drawn.png"));
  EXPECT_EQ(shown.entries[3].pictures(), shown.entries[2].pictures());
  EXPECT_EQ(shown.entries[3].shown[0].diagram, shown.entries[2].shown[0].diagram);
  // The three elements naming rIdA share its one name.
  EXPECT_EQ(shown.entries[0].pictures()[0].data(), shown.entries[0].pictures()[1].data());
  EXPECT_EQ(shown.entries[0].pictures()[0].data(), shown.entries[1].pictures()[0].data());

  std::vector<std::pair<std::size_t, std::string>> distinct;
  for (const ShownPictures::Distinct& picture : shown.distinct) {
    distinct.emplace_back(picture.paragraph, picture.name);
  }
  EXPECT_THAT(distinct,
              ElementsAre(std::pair<std::size_t, std::string>{0, "word/media/image1.png"},
                          std::pair<std::size_t, std::string>{2, "word/media/photo.png"},
                          std::pair<std::size_t, std::string>{2, "word/media/drawn.png"}));
}

// A SmartArt diagram's pictures are listed once however many elements show it, through one
// relationship or several: each element points to that one list.
TEST(PictureTargets, ADiagramShownManyTimesIsListedOnce) {
  DocxBuilder doc;
  const std::string diagram = add_smartart(doc, 1, "../media/photo.png", "../media/drawn.png");
  std::string again = diagram;
  const std::size_t id = again.find("rIdDgmData1");
  ASSERT_NE(id, std::string::npos);
  again.replace(id, std::string_view("rIdDgmData1").size(), "rIdDgmDataAgain");
  doc.body(
      paragraph("<w:r>" + diagram + "</w:r><w:r>" + diagram + "</w:r><w:r>" + diagram + "</w:r>") +
      paragraph("<w:r>" + again + "</w:r>"));
  doc.relationship("word/document.xml", "rIdDgmDataAgain",
                   "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                   "diagramData",
                   "diagrams/data1.xml")
      .part("word/media/photo.png", "p")
      .part("word/media/drawn.png", "d");
  Walked walked = walk(doc);
  ASSERT_EQ(walked.paragraphs.size(), 2u);
  const StyleSheet sheet;
  PictureSession session;
  const ShownPictures& shown = session.shown(sheet, *walked.docx.parts, walked.paragraphs);
  ASSERT_FALSE(shown.failure) << *shown.failure;
  ASSERT_EQ(shown.entries.size(), 2u);
  ASSERT_EQ(shown.entries[0].shown.size(), 3u);
  ASSERT_EQ(shown.entries[1].shown.size(), 1u);
  const PictureList* list = shown.entries[0].shown[0].diagram;
  ASSERT_NE(list, nullptr);
  EXPECT_THAT(*list, ElementsAre("word/media/photo.png", "word/media/drawn.png"));
  EXPECT_EQ(shown.entries[0].shown[1].diagram, list);
  EXPECT_EQ(shown.entries[0].shown[2].diagram, list);
  EXPECT_EQ(shown.entries[1].shown[0].diagram, list);
  EXPECT_EQ(shown.diagrams.size(), 1u);
  EXPECT_THAT(shown.entries[0].pictures(),
              ElementsAre("word/media/photo.png", "word/media/drawn.png", "word/media/photo.png",
                          "word/media/drawn.png", "word/media/photo.png", "word/media/drawn.png"));
  EXPECT_THAT(*picture_targets(*walked.docx.parts, walked.paragraphs[1]),
              ElementsAre("word/media/photo.png", "word/media/drawn.png"));

  std::vector<std::pair<std::size_t, std::string>> distinct;
  for (const ShownPictures::Distinct& picture : shown.distinct) {
    distinct.emplace_back(picture.paragraph, picture.name);
  }
  EXPECT_THAT(distinct,
              ElementsAre(std::pair<std::size_t, std::string>{0, "word/media/photo.png"},
                          std::pair<std::size_t, std::string>{0, "word/media/drawn.png"}));
}

// The pictures a session lists, each with the paragraph it is listed at.
std::vector<std::pair<std::size_t, std::string>> distinct_of(const ShownPictures& shown) {
  std::vector<std::pair<std::size_t, std::string>> distinct;
  for (const ShownPictures::Distinct& picture : shown.distinct) {
    distinct.emplace_back(picture.paragraph, picture.name);
  }
  return distinct;
}

// A paragraph shows what the text boxes in it hold, and so does each box's own paragraph: a
// picture is listed once, at the outermost paragraph that shows it, in the order that paragraph
// shows it. An equation's preview is the formula, so a text box inside an equation shows its
// pictures only to its own paragraphs. A copy Word does not show (the fallback branch) is the
// holding paragraph's, text boxes and all, but its VML pictures are not shown.
TEST(PictureTargets, TextBoxPicturesListedOnceAtTheOutermostParagraph) {
  DocxBuilder doc;
  const std::string in_equation =
      "<w:r><w:object><v:shape><v:textbox><w:txbxContent>" + paragraph(blip(R"(r:embed="rIdE")")) +
      R"(</w:txbxContent></v:textbox></v:shape><w:objectEmbed w:progId="Equation.3" r:id="rIdO"/>)"
      "</w:object></w:r>";
  const std::string alternate =
      "<mc:AlternateContent><mc:Choice Requires=\"wps\">" +
      text_box_run(TextBoxKind::drawing, paragraph(blip(R"(r:embed="rIdF")"))) +
      "</mc:Choice><mc:Fallback>" +
      text_box_run(
          TextBoxKind::vml,
          paragraph(
              blip(R"(r:embed="rIdG")") +
              R"(<w:r><w:pict><v:shape><v:imagedata r:id="rIdH"/></v:shape></w:pict></w:r>)")) +
      "</mc:Fallback></mc:AlternateContent>";
  doc.body(paragraph(blip(R"(r:embed="rIdA")") +
                     text_box_run(TextBoxKind::vml,
                                  paragraph(blip(R"(r:embed="rIdB")") +
                                            text_box_run(TextBoxKind::bare,
                                                         paragraph(blip(R"(r:embed="rIdC")"))))) +
                     blip(R"(r:embed="rIdD")")) +
           paragraph(in_equation + blip(R"(r:embed="rIdI")") + blip(R"(r:embed="rIdA")")) +
           paragraph(alternate));
  for (std::string_view id : {"A", "B", "C", "D", "E", "F", "G", "H", "I"}) {
    doc.relationship("word/document.xml", "rId" + std::string(id), kImage,
                     "media/" + std::string(id) + ".png");
  }
  Walked walked = walk(doc);
  ASSERT_EQ(walked.paragraphs.size(), 7u);
  EXPECT_EQ(targets_of_each_paragraph(walked),
            (std::vector<std::vector<std::string>>{
                {"word/media/A.png", "word/media/B.png", "word/media/C.png", "word/media/D.png"},
                {"word/media/B.png", "word/media/C.png"},
                {"word/media/C.png"},
                {"word/media/I.png", "word/media/A.png"},
                {"word/media/E.png"},
                {"word/media/F.png", "word/media/G.png"},
                {"word/media/F.png"}}));

  const StyleSheet sheet;
  PictureSession session;
  const ShownPictures& shown = session.shown(sheet, *walked.docx.parts, walked.paragraphs);
  ASSERT_FALSE(shown.failure) << *shown.failure;
  using Listed = std::pair<std::size_t, std::string>;
  EXPECT_THAT(distinct_of(shown),
              ElementsAre(Listed{0, "word/media/A.png"}, Listed{0, "word/media/B.png"},
                          Listed{0, "word/media/C.png"}, Listed{0, "word/media/D.png"},
                          Listed{3, "word/media/I.png"}, Listed{4, "word/media/E.png"},
                          Listed{5, "word/media/F.png"}, Listed{5, "word/media/G.png"}));
}

// Text boxes nested deep: each element is read once whatever its depth, and whether a picture
// stands in a formula is known without climbing back from it. The yardstick is the same
// pictures one box deep, in the same run; the goal is three times for eight times the depth,
// held here to ten times that for deeper still. Searched by every paragraph around them, and
// climbed from by each, the deep pictures took 90 to 370 times as long.
TEST(PictureTargets, PicturesDeepInTextBoxesReadOnce) {
  constexpr int kPictures = 20'000;
  struct Case {
    TextBoxKind kind;
    int deep;  // within the reader's nesting limit
  };
  for (const Case& c :
       {Case{TextBoxKind::vml, 36}, Case{TextBoxKind::drawing, 24}, Case{TextBoxKind::bare, 70}}) {
    const auto shown_in = [&](int depth, std::size_t& listed) {
      std::string pictures;
      for (int i = 0; i < kPictures; ++i) {
        pictures +=
            i % 4 == 0 ? blip("")
            : i % 4 == 1
                ? R"(<w:r><w:pict><v:shape><v:imagedata r:id="rIdB"/></v:shape></w:pict></w:r>)"
                : blip(R"(r:embed="rIdA")");
      }
      DocxBuilder doc;
      doc.body(nested_text_boxes(c.kind, depth, pictures));
      doc.relationship("word/document.xml", "rIdA", kImage, "media/a.png")
          .relationship("word/document.xml", "rIdB", kImage, "media/b.png");
      Walked walked = walk(doc);
      EXPECT_EQ(walked.paragraphs.size(), static_cast<std::size_t>(depth) + 1);
      const StyleSheet sheet;
      std::chrono::steady_clock::duration best = std::chrono::hours(1);
      for (int round = 0; round < 3; ++round) {
        PictureSession session;
        const auto start = std::chrono::steady_clock::now();
        listed = session.shown(sheet, *walked.docx.parts, walked.paragraphs).distinct.size();
        best = std::min(best, std::chrono::steady_clock::now() - start);
      }
      return best;
    };
    std::size_t shallow_listed = 0;
    std::size_t deep_listed = 0;
    const auto shallow = shown_in(1, shallow_listed);
    const auto deep = shown_in(c.deep, deep_listed);
    EXPECT_EQ(shallow_listed, 2u);
    EXPECT_EQ(deep_listed, 2u);
    EXPECT_LT(deep, 30 * shallow) << static_cast<int>(c.kind) << ": "
                                  << std::chrono::duration<double, std::milli>(shallow).count()
                                  << " ms one deep, "
                                  << std::chrono::duration<double, std::milli>(deep).count()
                                  << " ms deep";
  }
}

// Word shows one branch of an mc:AlternateContent: a picture bullet written as a VML picture in
// many fallbacks and as a DrawingML picture in the choice after them is the choice's picture.
// Each VML picture is known as shown or not without reading its branch's siblings. The yardstick
// is the same branches with the choice first (found at once, whoever looks for it), read in the
// same run, so that a slow machine or a sanitizer build slows both alike; the goal is about the
// same time, the limit ten times that. Each picture looking for the choice among its branch's
// siblings took some 500 times as long.
TEST(PictureTargets, PictureBulletInManyBranchesEachReadOnce) {
  constexpr int kFallbacks = 10'000;
  const auto bullet_of = [&](bool choice_first, std::string& bullet) {
    std::string fallbacks;
    for (int i = 0; i < kFallbacks; ++i) {
      fallbacks += R"(<mc:Fallback><w:pict><v:shape><v:imagedata r:id="rIdOld"/></v:shape>)"
                   R"(</w:pict></mc:Fallback>)";
    }
    const std::string choice =
        R"(<mc:Choice Requires="wps"><w:drawing><wp:inline><a:graphic><a:graphicData><pic:pic>)"
        R"(<pic:blipFill><a:blip r:embed="rIdNew"/></pic:blipFill></pic:pic></a:graphicData>)"
        R"(</a:graphic></wp:inline></w:drawing></mc:Choice>)";
    DocxBuilder doc;
    doc.numbering(
        wrap_w("w:numbering", R"(<w:numPicBullet w:numPicBulletId="1"><mc:AlternateContent>)" +
                                  (choice_first ? choice + fallbacks : fallbacks + choice) +
                                  "</mc:AlternateContent></w:numPicBullet>"));
    doc.relationship("word/numbering.xml", "rIdNew", kImage, "media/new.png")
        .relationship("word/numbering.xml", "rIdOld", kImage, "media/old.png")
        .part("word/media/new.png", "n")
        .part("word/media/old.png", "o");
    Walked walked = walk(doc);
    auto best = std::chrono::steady_clock::duration::max();
    for (int round = 0; round < 3; ++round) {
      const auto start = std::chrono::steady_clock::now();
      auto bullets = picture_bullets(*walked.docx.parts);
      best = std::min(best, std::chrono::steady_clock::now() - start);
      EXPECT_TRUE(bullets.ok()) << bullets.error();
      bullet = bullets && bullets->contains(1) ? std::string(bullets->at(1)) : std::string();
    }
    return best;
  };
  std::string first_bullet;
  std::string last_bullet;
  const auto first = bullet_of(true, first_bullet);
  const auto last = bullet_of(false, last_bullet);
  EXPECT_EQ(first_bullet, "word/media/new.png");
  EXPECT_EQ(last_bullet, "word/media/new.png");
  EXPECT_LT(last, 10 * first) << "the choice first: "
                              << std::chrono::duration<double, std::milli>(first).count() << " ms";
}

// A picture bullet is a picture each paragraph of its list level shows, before the paragraph's
// own pictures.
TEST(PictureTargets, SessionListsPictureBulletsAtTheirParagraphs) {
  DocxBuilder doc;
  doc.numbering(picture_bullet_numbering());
  doc.relationship("word/numbering.xml", "rIdBullet", kImage, "media/bullet.png")
      .relationship("word/document.xml", "rIdA", kImage, "media/image1.png")
      .part("word/media/bullet.png", "b")
      .part("word/media/image1.png", "i");
  doc.styles(wrap_w("w:styles", R"(<w:style w:type="paragraph" w:styleId="PictureList">)"
                                R"(<w:pPr>)" +
                                    list_item(0) + R"(</w:pPr></w:style>)"));
  doc.body(
      paragraph("<w:r><w:t>正文</w:t></w:r>") + "<w:p><w:pPr>" + list_item(0) + "</w:pPr>" +
      blip(R"(r:embed="rIdA")") + "</w:p>" + "<w:p><w:pPr>" + list_item(1) +
      "</w:pPr><w:r><w:t>字符项目符号</w:t></w:r></w:p>" +
      R"(<w:p><w:pPr><w:pStyle w:val="PictureList"/></w:pPr><w:r><w:t>样式</w:t></w:r></w:p>)");
  Walked walked = walk(doc);
  auto sheet = build_style_sheet(*walked.docx.parts);
  ASSERT_TRUE(sheet.ok()) << sheet.error();
  PictureSession session;
  const ShownPictures& shown = session.shown(*sheet, *walked.docx.parts, walked.paragraphs);
  EXPECT_FALSE(shown.failure);
  ASSERT_EQ(shown.entries.size(), 2u);
  EXPECT_EQ(shown.entries[0].paragraph, 1u);
  EXPECT_THAT(shown.entries[0].pictures(),
              ElementsAre("word/media/bullet.png", "word/media/image1.png"));
  EXPECT_EQ(shown.entries[1].paragraph, 3u);  // the list level set by the paragraph's style
  EXPECT_THAT(shown.entries[1].pictures(), ElementsAre("word/media/bullet.png"));
}

// A list level of many children, shared by many paragraphs: its number format and picture bullet
// were read with the numbering part, so a paragraph asking for its picture bullet walks none of
// them. A level of few children, read in the same run, is the yardstick; the goal is a thousand
// times the children in about the time of few, held here to ten times three times that. Each
// paragraph walking the level's children for its format and bullet took a thousand times as long.
TEST(PictureTargets, PictureBulletOfALevelOfManyChildren) {
  constexpr int kParagraphs = 5000;
  const auto timed_bullets = [&](int children, int& found) {
    std::string padding;
    for (int k = 0; k < children; ++k) padding += "<w:lvlJc/>";
    DocxBuilder doc;
    doc.numbering(wrap_w(
        "w:numbering",
        R"(<w:numPicBullet w:numPicBulletId="7"><w:pict><v:shape><v:imagedata r:id="rIdBullet"/>)"
        R"(</v:shape></w:pict></w:numPicBullet><w:abstractNum w:abstractNumId="0"><w:lvl )"
        R"(w:ilvl="0">)" +
            padding +
            R"(<w:numFmt w:val="bullet"/><w:lvlPicBulletId w:val="7"/></w:lvl></w:abstractNum>)"
            R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)"));
    doc.relationship("word/numbering.xml", "rIdBullet", kImage, "media/bullet.png")
        .part("word/media/bullet.png", "b");
    std::string body;
    for (int k = 0; k < kParagraphs; ++k) {
      body += "<w:p><w:pPr>" + list_item(0) + "</w:pPr><w:r><w:t>要点</w:t></w:r></w:p>";
    }
    doc.body(body);
    Walked walked = walk(doc);
    auto sheet = build_style_sheet(*walked.docx.parts);
    auto bullets = picture_bullets(*walked.docx.parts);
    EXPECT_TRUE(sheet.ok() && bullets.ok());
    if (!sheet || !bullets) return std::chrono::microseconds::max();
    // The best of a few rounds; the first also folds each paragraph's properties.
    std::chrono::steady_clock::duration best = std::chrono::steady_clock::duration::max();
    for (int round = 0; round < 3; ++round) {
      found = 0;
      const auto started = std::chrono::steady_clock::now();
      for (const Paragraph& p : walked.paragraphs) {
        found += paragraph_picture_bullet(*sheet, *bullets, p) == "word/media/bullet.png";
      }
      best = std::min(best, std::chrono::steady_clock::now() - started);
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(best);
  };
  int few_found = 0;
  int many_found = 0;
  const auto few = timed_bullets(100, few_found);
  const auto many = timed_bullets(100000, many_found);
  EXPECT_EQ(few_found, kParagraphs);
  EXPECT_EQ(many_found, kParagraphs);
  const auto goal =
      std::chrono::ceil<std::chrono::milliseconds>(few * 3) + std::chrono::milliseconds(20);
  report_time("the picture bullets of 5,000 paragraphs of a level of 100,000 children",
              std::chrono::ceil<std::chrono::milliseconds>(many), goal);
  EXPECT_LT(many, goal_limit(goal));
}

TEST(PictureTargets, PictureBulletsOfTheNumberingPart) {
  DocxBuilder doc;
  doc.numbering(wrap_w(
      "w:numbering",
      R"(<w:numPicBullet w:numPicBulletId="3"><w:drawing><wp:inline><a:graphic><a:graphicData>)"
      R"(<pic:pic><pic:blipFill><a:blip r:embed="rIdNew"/></pic:blipFill></pic:pic>)"
      R"(</a:graphicData></a:graphic></wp:inline></w:drawing></w:numPicBullet>)"
      R"(<w:numPicBullet w:numPicBulletId="4"><w:pict><v:shape><v:imagedata r:id="rIdWeb"/>)"
      R"(</v:shape></w:pict></w:numPicBullet>)"
      R"(<w:numPicBullet w:numPicBulletId="x"><w:pict><v:shape><v:imagedata r:id="rIdNew"/>)"
      R"(</v:shape></w:pict></w:numPicBullet>)"));
  doc.relationship("word/numbering.xml", "rIdNew", kImage, "media/new.png")
      .relationship("word/numbering.xml", "rIdWeb", kImage, "http://example.com/b.png", true)
      .part("word/media/new.png", "n");
  Walked walked = walk(doc);
  auto bullets = picture_bullets(*walked.docx.parts);
  ASSERT_TRUE(bullets.ok()) << bullets.error();
  EXPECT_THAT(*bullets,
              ElementsAre(std::pair<const std::int64_t, std::string>(3, "word/media/new.png")));

  DocxBuilder broken;
  broken.numbering(picture_bullet_numbering());
  broken.part("word/_rels/numbering.xml.rels", "<Relationships");
  Walked unreadable = walk(broken);
  EXPECT_FALSE(picture_bullets(*unreadable.docx.parts).ok());
  DocxBuilder none;
  Walked without = walk(none);
  auto empty = picture_bullets(*without.docx.parts);
  ASSERT_TRUE(empty.ok());
  EXPECT_THAT(*empty, IsEmpty());
}

}  // namespace
}  // namespace velqor
