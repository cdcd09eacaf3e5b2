// The shared terms: main-story paragraphs, stripped text, field instructions, pictures and
// document-level locations.
#include "checks/common/terms.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "build_speed.h"
#include "checks/common/blocks.h"
#include "context_fixture.h"
#include "wml_text.h"

namespace velqor::common_test {
namespace {

using testdocx::build_context;
using testdocx::BuiltContext;
using testdocx::DocxBuilder;
using testdocx::para;

// The body holds a paragraph padded with spaces, a table cell paragraph and a paragraph whose only
// content is a text box, while the header and footer parts add paragraphs of their own that
// document_paragraphs must leave out.
TEST(Terms, DocumentParagraphsAreTheMainStoryOnly) {
  DocxBuilder doc;
  doc.body(para(" 正文 ") + R"(<w:tbl><w:tr><w:tc>)" + para("格") + R"(</w:tc></w:tr></w:tbl>)" +
           R"(<w:p><w:r><w:pict><v:shape><v:textbox><w:txbxContent>)" + para("框") +
           R"(</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>)");
  // wrap_w gives each part its w:hdr or w:ftr root, so these paragraphs belong to header and
  // footer stories rather than the main one.
  doc.header(testdocx::wrap_w("w:hdr", para("页眉")));
  doc.footer(testdocx::wrap_w("w:ftr", para("页脚")));
  BuiltContext built = build_context(doc);
  ASSERT_TRUE(built.context);
  std::vector<std::string> texts;
  // stripped_text trims the spaces around " 正文 ", and the box's holder paragraph, having no text
  // of its own, comes out as an empty string.
  for (const Paragraph& p : document_paragraphs(*built.context)) {
    texts.emplace_back(stripped_text(p));
  }
  // The text box's own paragraph follows the paragraph that holds it.
  EXPECT_EQ(texts, (std::vector<std::string>{"正文", "格", "", "框"}));
  // The context still holds the header and footer paragraphs, so it has more than the four
  // main-story ones; they were parsed and only filtered here.
  EXPECT_GT(built.context->paragraphs.size(), texts.size());
}

// A header part whose path also ends in document.xml, reached by a header relationship from the
// main part, must not pass for the main story just because of its file name.
TEST(Terms, HeaderPartNamedLikeTheMainPartIsNoDocumentParagraph) {
  DocxBuilder doc;
  doc.body(para("正文"));
  doc.part("word/extra/document.xml", testdocx::wrap_w("w:hdr", para("页眉")),
           "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml");
  // The relationship target is relative to word/, so "extra/document.xml" resolves to the part
  // added just above.
  doc.relationship("word/document.xml", "rIdOdd",
                   "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header",
                   "extra/document.xml");
  BuiltContext built = build_context(doc);
  ASSERT_TRUE(built.context);
  // One header paragraph and one body paragraph; the body's is second in context order and is the
  // only one document_paragraphs returns.
  ASSERT_EQ(built.context->paragraphs.size(), 2u);
  EXPECT_EQ(built.context->paragraphs[1].label, "document");
  EXPECT_EQ(document_paragraphs(*built.context).size(), 1u);
}

// Each case gives a paragraph's XML, the instructions expected from it in order, and whether a
// PAGE and a TOC field should be found in it.
struct FieldCase {
  const char* name;
  std::string paragraph;
  std::vector<std::string> instructions;
  bool page;
  bool toc;
};

TEST(Terms, FieldInstructionsAndWords) {
  // Instructions come from complex fields' w:instrText runs and from w:fldSimple's w:instr
  // attribute, kept as written, spaces included; the type matches only as the instruction's first
  // word, whatever its case, so PAGEREF, a citation's data and a piece opening with JSON are no
  // match, while "PAGE\* Arabic" is one; fields inside a text box or a w:del, and an empty
  // w:instr, yield no instruction at all.
  const std::vector<FieldCase> cases = {
      {"complex PAGE field",
       R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> PAGE \* MERGEFORMAT </w:instrText></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>)",
       {" PAGE \\* MERGEFORMAT "},
       true,
       false},
      {"simple PAGE field",
       R"(<w:p><w:fldSimple w:instr=" page "><w:r><w:t>3</w:t></w:r></w:fldSimple></w:p>)",
       {" page "},
       true,
       false},
      {"simple TOC field after a complex NUMPAGES",
       R"(<w:p><w:r><w:instrText>NUMPAGES</w:instrText></w:r><w:fldSimple w:instr="TOC \o &quot;1-3&quot;"/></w:p>)",
       {"NUMPAGES", "TOC \\o \"1-3\""},
       false,
       true},
      {"PAGEREF is not PAGE",
       R"(<w:p><w:fldSimple w:instr="PAGEREF _Toc1 \h"/></w:p>)",
       {"PAGEREF _Toc1 \\h"},
       false,
       false},
      {"nested simple fields in a hyperlink",
       R"(<w:p><w:hyperlink r:id="rId1"><w:fldSimple w:instr="TOC"><w:fldSimple w:instr="PAGE"/></w:fldSimple></w:hyperlink></w:p>)",
       {"TOC", "PAGE"},
       true,
       true},
      // Former faults: a field was a PAGE field when its code held the word anywhere.
      {"a citation whose data holds \"page\" is no PAGE field",
       R"(<w:p><w:r><w:instrText xml:space="preserve"> ADDIN ZOTERO_ITEM CSL_CITATION {"locator":"3","label":"page"} </w:instrText></w:r></w:p>)",
       {" ADDIN ZOTERO_ITEM CSL_CITATION {\"locator\":\"3\",\"label\":\"page\"} "},
       false,
       false},
      {"a code piece opening with JSON is no field type",
       R"(<w:p><w:r><w:instrText>"page": 3 TOC</w:instrText></w:r><w:r><w:instrText>PAGE\* Arabic</w:instrText></w:r></w:p>)",
       {"\"page\": 3 TOC", "PAGE\\* Arabic"},
       true,
       false},
      {"text box and deleted fields are not the paragraph's",
       R"(<w:p><w:r><w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:fldSimple w:instr="PAGE"/></w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r><w:del w:id="1" w:author="x"><w:fldSimple w:instr="TOC"/></w:del><w:fldSimple w:instr=""/></w:p>)",
       {},
       false,
       false},
  };
  // Each case gets its own document holding just that paragraph, and SCOPED_TRACE tags any failure
  // with the case name.
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    DocxBuilder doc;
    doc.body(c.paragraph);
    BuiltContext built = build_context(doc);
    ASSERT_TRUE(built.context);
    // The paragraph under test is the first main-story one; a text box paragraph, where there is
    // one, comes after it.
    const Paragraph& p = document_paragraphs(*built.context)[0];
    EXPECT_EQ(field_instructions(p), c.instructions);
    EXPECT_EQ(has_field_of_type(p, "PAGE"), c.page);
    EXPECT_EQ(has_field_of_type(p, "TOC"), c.toc);
  }
}

// The first paragraph holds an inline DrawingML picture and a second picture inside a text box it
// contains, so picture_count, which looks at the whole subtree, counts 2.
TEST(Terms, PicturesAndLocations) {
  DocxBuilder doc;
  doc.body(
      R"(<w:p><w:r><w:drawing><wp:inline><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:blipFill><a:blip r:embed="rId9"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)"
      R"(<w:r><w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:drawing><a:blip r:embed="rId8"/></w:drawing></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>)" +
      para("无图"));
  BuiltContext built = build_context(doc);
  ASSERT_TRUE(built.context);
  std::span<const Paragraph> paragraphs = document_paragraphs(*built.context);
  EXPECT_EQ(picture_count(paragraphs[0].node), 2u);
  EXPECT_TRUE(holds_picture(paragraphs[0].node));
  EXPECT_FALSE(holds_picture(paragraphs.back().node));
  // Neither picture is VML, so holds_vml_picture is false and no text paths are found.
  EXPECT_FALSE(holds_vml_picture(paragraphs[0].node));
  EXPECT_THAT(vml_text_paths(paragraphs[0].node), ::testing::IsEmpty());

  // document_location puts the given text into the "document" part as both the location and the
  // preview, with paragraph index 0 and no run index.
  const Location location = document_location("目录");
  EXPECT_EQ(location.part, "document");
  EXPECT_EQ(location.location, "目录");
  EXPECT_EQ(location.preview, "目录");
  EXPECT_EQ(location.paragraph_index, 0u);
  EXPECT_EQ(location.run_index, std::nullopt);

  // Only ASCII letters are lowered: Ü and ï stay as they are, and so does the CJK text.
  EXPECT_EQ(ascii_lower("PAGE Ünï 目录 X"), "page Ünï 目录 x");
}

// The list forms answer for each paragraph's whole subtree, a text box's content being below
// the box's paragraph and every paragraph around it; the excerpt takes each paragraph's text
// paths in turn and keeps what it shows; the first hard break paragraph is the outermost one
// around a page break, or a paragraph of its own section end, whichever comes first.
TEST(Terms, ListFormsAnswerForEachParagraphsSubtree) {
  // blip is a DrawingML picture run, vml a VML imagedata picture run, box wraps paragraphs in a
  // text box run, and wordart is a VML text path run.
  const std::string blip = R"(<w:r><w:drawing><a:blip r:embed="rId9"/></w:drawing></w:r>)";
  const std::string vml =
      R"(<w:r><w:pict><v:shape><v:imagedata r:id="rId7"/></v:shape></w:pict></w:r>)";
  const auto box = [](const std::string& paragraphs) {
    return "<w:r><w:pict><v:shape><v:textbox><w:txbxContent>" + paragraphs +
           "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>";
  };
  const auto wordart = [](std::string_view text) {
    return R"(<w:r><w:pict><v:shape><v:textpath string=")" + std::string(text) +
           R"("/></v:shape></w:pict></w:r>)";
  };
  DocxBuilder doc;
  // Traced: 0 is "前"; 1 holds a blip, 甲 and box A; A's paragraph 2 holds vml, " 乙 " and box B; B's
  // paragraph 3 holds a blip and 丙; 4 holds a box whose paragraph 5 carries a page break; 6 is
  // "后".
  doc.body(para("前") + "<w:p>" + blip + wordart("甲") +
           box("<w:p>" + vml + wordart(" 乙 ") + box("<w:p>" + blip + wordart("丙") + "</w:p>") +
               "</w:p>") +
           "</w:p>" + "<w:p>" + box(R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p>)") + "</w:p>" +
           para("后"));
  BuiltContext built = build_context(doc);
  ASSERT_TRUE(built.context);
  const std::span<const Paragraph> paragraphs = document_paragraphs(*built.context);
  ASSERT_EQ(paragraphs.size(), 7u);
  // picture_counts counts only DrawingML blips in each subtree (1: its own plus 3's = 2), while
  // shown_picture_counts also counts VML (1: blip, vml, blip = 3; 2: vml plus 3's blip = 2).
  EXPECT_THAT(picture_counts(paragraphs), ::testing::ElementsAre(0, 2, 1, 1, 0, 0, 0));
  EXPECT_THAT(shown_picture_counts(paragraphs), ::testing::ElementsAre(0, 3, 2, 1, 0, 0, 0));
  // Paragraph 1's subtree gives 甲 乙 丙, 2's gives 乙 丙 and 3's gives 丙, each trimmed and joined by
  // spaces; the limit of 7 keeps exactly seven characters, "甲 乙 丙 乙", so it counts characters, not
  // UTF-8 bytes.
  EXPECT_EQ(vml_text_excerpt(paragraphs, 40), "甲 乙 丙 乙 丙 丙");
  EXPECT_EQ(vml_text_excerpt(paragraphs, 7), "甲 乙 丙 乙");
  EXPECT_EQ(vml_text_excerpt(paragraphs.subspan(2), 40), "乙 丙 丙");
  // Paragraph 4 is the outermost paragraph around 5's page break; starting from 5 the break
  // paragraph itself is index 0; the first four paragraphs hold no break and no section end.
  EXPECT_EQ(first_section_or_page_break(paragraphs), 4u);
  EXPECT_EQ(first_section_or_page_break(paragraphs.subspan(5)), 0u);
  EXPECT_EQ(first_section_or_page_break(paragraphs.first(4)), std::nullopt);
}

// VML pictures are found by r:id or by o:relid, an empty r:id shows none, and text paths come back
// trimmed, with the blank one dropped.
TEST(Terms, OldStylePicturesAndTextPaths) {
  DocxBuilder doc;
  doc.body(
      // A VML picture by r:id, a WordArt text path, and one by o:relid.
      R"(<w:p><w:r><w:pict><v:shape><v:imagedata r:id="rId7"/></v:shape></w:pict></w:r></w:p>)"
      R"(<w:p><w:r><w:pict><v:shape><v:textpath string=" 机密 "/></v:shape><v:shape><v:textpath string=" "/></v:shape></w:pict></w:r></w:p>)"
      R"(<w:p><w:r><w:pict><v:shape><v:imagedata o:relid="rId6"/></v:shape></w:pict></w:r></w:p>)"
      // A v:imagedata naming no picture shows none.
      R"(<w:p><w:r><w:pict><v:shape><v:imagedata r:id=""/></v:shape></w:pict></w:r></w:p>)");
  BuiltContext built = build_context(doc);
  ASSERT_TRUE(built.context);
  std::span<const Paragraph> paragraphs = document_paragraphs(*built.context);
  ASSERT_EQ(paragraphs.size(), 4u);
  EXPECT_TRUE(holds_vml_picture(paragraphs[0].node));
  EXPECT_FALSE(holds_vml_picture(paragraphs[1].node));
  EXPECT_THAT(vml_text_paths(paragraphs[1].node), ::testing::ElementsAre("机密"));
  EXPECT_TRUE(holds_vml_picture(paragraphs[2].node));
  EXPECT_FALSE(holds_vml_picture(paragraphs[3].node));
}

// ---- A long main part name ----------------------------------------------------------------------

// A package whose main part is word/{name}.xml, holding `body`, with a header part.
DocxBuilder main_part_named(const std::string& name, const std::string& body) {
  const std::string main = "word/" + name + ".xml";
  DocxBuilder doc;
  // Omitting word/document.xml and writing _rels/.rels and [Content_Types].xml to point at
  // word/{name}.xml makes the renamed part the package's one main document.
  doc.omit("word/document.xml")
      .part(main, testdocx::document_xml(body))
      .header(testdocx::wrap_w("w:hdr", para("页眉")))
      .part(
          "_rels/.rels",
          R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
          R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
          R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
          R"(relationships/officeDocument" Target=")" +
              main + R"("/></Relationships>)")
      .part("[Content_Types].xml",
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
            R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
            R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.)"
            R"(relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>)"
            R"(<Override PartName="/)" +
                main +
                R"(" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.)"
                R"(document.main+xml"/></Types>)");
  return doc;
}

// `count` body paragraphs.
std::string body_paragraphs(int count) {
  std::string body;
  for (int i = 0; i < count; ++i) body += para("正文");
  return body;
}

// The body's paragraphs and blocks are the main part's, however long its name.
TEST(DocumentParagraphs, MainPartOfALongName) {
  // Eight characters give word/dddddddd.xml, and 60,000 give a name far longer than any usual part
  // name.
  for (const std::size_t chars : {std::size_t{8}, std::size_t{60'000}}) {
    SCOPED_TRACE(chars);
    const BuiltContext built =
        build_context(main_part_named(std::string(chars, 'd'), body_paragraphs(3)));
    ASSERT_TRUE(built.context);
    // The header part is added, but nothing relates it to the main part, so the context holds only
    // the three body paragraphs.
    EXPECT_EQ(built.context->paragraphs.size(), 3u);
    EXPECT_EQ(document_paragraphs(*built.context).size(), 3u);
    EXPECT_EQ(body_blocks(*built.context).blocks.size(), 3u);
  }
}

// The shortest of three times of forty asks for the body's paragraphs and one for its blocks, in a
// main part of 50,000 paragraphs named by `chars` characters.
std::chrono::milliseconds quickest_body_asks(std::size_t chars) {
  const BuiltContext built =
      build_context(main_part_named(std::string(chars, 'd'), body_paragraphs(50'000)));
  EXPECT_TRUE(built.context);
  // If the build fails, the EXPECT above has already recorded the failure, and zero is returned so
  // the caller's comparison still runs.
  if (!built.context) return {};
  // Starting at the maximum means the first round's time always replaces it.
  auto quickest = std::chrono::milliseconds::max();
  // Keeping the best of three rounds damps scheduling noise; each round times forty
  // document_paragraphs calls and one body_blocks call.
  for (int i = 0; i < 3; ++i) {
    const auto started = std::chrono::steady_clock::now();
    for (int ask = 0; ask < 40; ++ask) {
      EXPECT_EQ(document_paragraphs(*built.context).size(), 50'000u);
    }
    EXPECT_EQ(body_blocks(*built.context).blocks.size(), 50'000u);
    quickest = std::min(quickest, testdocx::since(started));
  }
  return quickest;
}

// The main part's name is compared once for the records that share it, not once per paragraph:
// ten times the name costs about what it costs once (the bound leaves room for a busy machine).
TEST(DocumentParagraphs, TenTimesTheMainPartsNameTakesLittleMoreTime) {
  // With 6,000 against 60,000 characters, a per-paragraph comparison of the name would cost about
  // ten times as much; the bound allows three times plus 500 ms.
  const auto once = quickest_body_asks(6'000);
  const auto ten_times = quickest_body_asks(60'000);
  EXPECT_LT(ten_times, 3 * once + std::chrono::milliseconds(500))
      << "once " << once.count() << " ms, ten times " << ten_times.count() << " ms";
}

}  // namespace
}  // namespace velqor::common_test
