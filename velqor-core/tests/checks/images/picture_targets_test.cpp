#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "checks/images/pictures.h"
#include "loader/parts.h"
#include "model/walker.h"
#include "opened_docx.h"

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
  std::vector<std::vector<std::string>> lists;
  for (const Paragraph& p : walked.paragraphs) {
    auto pictures = picture_targets(*walked.docx.parts, p);
    ASSERT_TRUE(pictures.ok()) << pictures.error();
    lists.push_back(*pictures);
  }
  const std::string one = "word/media/image1.png";
  const std::string two = "word/media/image2.jpeg";
  ASSERT_EQ(lists.size(), 7u);                        // six body paragraphs and the text box's own
  EXPECT_THAT(lists[0], ElementsAre(one, two, one));  // the same picture twice stays twice
  EXPECT_THAT(lists[1], ElementsAre(two, one));  // empty embed falls back to link; neither: none
  EXPECT_THAT(lists[2], ElementsAre(one));       // external, unknown id, missing part skipped
  EXPECT_THAT(lists[3], IsEmpty());              // VML image data is not a blip
  EXPECT_THAT(lists[4], IsEmpty());              // strict-conformance namespace not matched
  // A text box anchored in a paragraph: its picture belongs to both paragraphs.
  std::vector<std::string> with_box = lists[5].size() == 2 ? lists[5] : lists[6];
  std::vector<std::string> box = lists[5].size() == 2 ? lists[6] : lists[5];
  EXPECT_THAT(with_box, ElementsAre(two, one));
  EXPECT_THAT(box, ElementsAre(two));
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
  auto expected = read_relationships(*walked.docx.package, "word/header1.xml");
  ASSERT_FALSE(expected.ok());
  EXPECT_EQ(failed.error(), expected.error());
}

}  // namespace
}  // namespace velqor
