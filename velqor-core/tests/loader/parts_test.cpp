// Content types, relationships, the main part, the standard parts, stories and parsed trees.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "docx_builder.h"
#include "loader/parts.h"
#include "stop_poll.h"
#include "system/system_error.h"

namespace velqor {
namespace {

using testdocx::DocxBuilder;
using testdocx::TempDir;

// The common prefix of the relationship types. The tests append names such as image or header to
// it.
const std::string kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const std::string kMainType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";

// Wraps relationship elements in the package-relationships root element.
std::string rels(const std::string& body) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         body + "</Relationships>";
}

class PartsTest : public ::testing::Test {
 protected:
  const DocxPackage& open(const DocxBuilder& doc) {
    // count_ gives each package its own file name, so files written for earlier packages are never
    // overwritten.
    auto p = open_docx_package(doc.write(dir_, "p" + std::to_string(count_++) + ".docx"));
    EXPECT_TRUE(p) << p.error();
    // The helper returns a reference, so a failed open throws to end the test instead of returning
    // nothing.
    if (!p) throw std::runtime_error(p.error());
    // unique_ptr keeps each package at a fixed address as the vector grows, so references handed
    // out earlier stay valid.
    packages_.push_back(std::make_unique<DocxPackage>(std::move(*p)));
    return *packages_.back();
  }
  TempDir dir_;
  int count_ = 0;
  std::vector<std::unique_ptr<DocxPackage>> packages_;
};

TEST_F(PartsTest, ContentTypeOfAPart) {
  DocxBuilder doc;
  doc.part("word/media/a.PNG", "x")
      .part("word/x.y/noext", "x")
      .part("word/data.bin", "x")
      .part("word/over.png", "x", "image/override");
  const DocxPackage& p = open(doc);
  EXPECT_EQ(content_type_of(p, PartName("/word/document.xml")), kMainType);
  // Default extensions match without regard to case, so .PNG takes the png Default.
  EXPECT_EQ(content_type_of(p, PartName("word/media/a.PNG")), "image/png");
  EXPECT_EQ(content_type_of(p, PartName("word/over.png")),
            "image/override");  // Override beats Default
  // With no Default for bin and no Override, the answer is the empty string.
  EXPECT_EQ(content_type_of(p, PartName("word/data.bin")), "");
  EXPECT_EQ(content_type_of(p, PartName("word/x.y/noext")), "");  // extension "y/noext"
  // A name with no entry still gets the Default of its extension; the lookup does not require the
  // part to exist.
  EXPECT_EQ(content_type_of(p, PartName("not/a/part.xml")), "application/xml");
}

// Every part of one extension shares its Default, which a package may write at any length: the
// answer is the package's own text, not a copy made for each part that asks.
TEST_F(PartsTest, ContentTypeIsThePackagesOwnText) {
  DocxBuilder doc;
  doc.part("word/media/a.png", "x").part("word/media/b.PNG", "x").part("word/o.bin", "x", "a/b");
  const DocxPackage& p = open(doc);
  const std::string_view first = content_type_of(p, PartName("word/media/a.png"));
  EXPECT_EQ(first, "image/png");
  // The view points into the package's Default map, one string shared by every png part.
  EXPECT_EQ(first.data(), p.default_types.at("png").data());
  EXPECT_EQ(content_type_of(p, PartName("word/media/b.PNG")).data(), first.data());
  EXPECT_EQ(content_type_of(p, PartName("word/o.bin")).data(),
            p.override_types.at(PartName("word/o.bin")).data());
}

TEST_F(PartsTest, MainPartByRelationshipThenByContentType) {
  {
    DocxBuilder doc;  // the usual case
    EXPECT_EQ(*find_main_part(open(doc)), "word/document.xml");
  }
  {
    DocxBuilder doc;  // external or missing targets are passed over
    // The first relationship is external and the second names an absent part. Neither is taken,
    // and the main part is found by its content type instead.
    doc.part("_rels/.rels", rels("<Relationship Id=\"a\" Type=\"" + kRelBase +
                                 "officeDocument\" "
                                 "Target=\"word/document.xml\" TargetMode=\"External\"/>"
                                 "<Relationship Id=\"b\" Type=\"" +
                                 kRelBase +
                                 "officeDocument\" "
                                 "Target=\"word/missing.xml\"/>"))
        .part("a/main.xml", testdocx::document_xml(""), kMainType);
    EXPECT_EQ(*find_main_part(open(doc)), "a/main.xml");  // first in byte order
  }
  {
    DocxBuilder doc;  // no root relationships at all
    doc.omit("_rels/.rels").part("alt/doc.xml", testdocx::document_xml(""), kMainType);
    EXPECT_EQ(*find_main_part(open(doc)), "alt/doc.xml");
  }
  {
    // Only the exact transitional main type counts. With no root relationships and no
    // word/document.xml, nothing is found.
    DocxBuilder doc;  // a macro-enabled main part is not found by content type
    doc.omit("_rels/.rels")
        .omit("word/document.xml")
        .part("word/doc.xml", testdocx::document_xml(""),
              "application/vnd.ms-word.document.macroEnabled.main+xml");
    auto r = find_main_part(open(doc));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "找不到主文档部件。该文件可能不是 Word 文档，或包结构已损坏。请在 Word "
              "中打开它并另存为 .docx，再检查另存的文件。");
    // collect_standard_parts needs the main part first, so it fails with the same message.
    EXPECT_EQ(collect_standard_parts(*packages_.back()).error(), r.error());
  }
}

TEST_F(PartsTest, RelationshipRecords) {
  DocxBuilder doc;
  // Five records: one repeats an id, one has neither Id nor Target, and one sits in another
  // namespace.
  doc.part("word/_rels/document.xml.rels",
           rels("<Relationship Id=\"r1\" Type=\"t1\" Target=\"a.xml\"/>"
                "<Relationship Id=\"r2\" Type=\"t2\" Target=\"b.xml\" TargetMode=\"external\"/>"
                "<Relationship Id=\"r1\" Type=\"t3\" Target=\"c.xml\" TargetMode=\"External\"/>"
                "<Relationship Type=\"t4\"/>"
                "<x:Relationship xmlns:x=\"urn:x\" Id=\"r5\" Type=\"t5\" Target=\"d.xml\"/>"));
  const DocxPackage& p = open(doc);
  auto list = read_relationships(p, PartName("/word/document.xml"));
  ASSERT_TRUE(list) << list.error();
  const auto& r = **list;
  // Five elements give four records. The second r1 overwrote the first in its slot, and the
  // element in the foreign namespace is still read.
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].id, "r1");  // replaced in place by the later r1
  EXPECT_EQ(r[0].rel_type, "t3");
  EXPECT_EQ(r[0].target, "c.xml");
  EXPECT_TRUE(r[0].external);
  EXPECT_FALSE(r[1].external);  // "external" is not "External"
  // Missing attributes read as empty strings.
  EXPECT_EQ(r[2].id, "");
  EXPECT_EQ(r[2].target, "");
  EXPECT_EQ(r[3].id, "r5");
  // Found by id, the last written winning; an internal target is resolved against the source.
  EXPECT_EQ(r.find("r1"), &r[0]);
  EXPECT_EQ(r.find("r5"), &r[3]);
  EXPECT_EQ(r.find("R1"), nullptr);
  // An external target gets no resolved part.
  EXPECT_TRUE(r[0].part.empty());
  // The internal target b.xml resolves against the source's folder, word/. No entry has that name,
  // so part_exists is false.
  EXPECT_EQ(r[1].part, "word/b.xml");
  EXPECT_FALSE(r[1].part_exists);
  // Shared: a second read hands out the same list.
  EXPECT_EQ(read_relationships(p, PartName("word/document.xml"))->get(), list->get());
  // A part without a relationships part has an empty list.
  auto none = read_relationships(p, PartName("word/styles.xml"));
  ASSERT_TRUE(none);
  EXPECT_TRUE((*none)->empty());
}

TEST_F(PartsTest, RelationshipLookups) {
  DocxBuilder doc;
  doc.part("word/media/image1.png", "png")
      .relationship("word/document.xml", "img", kRelBase + "image", "media/image1.png")
      .relationship("word/document.xml", "ext", kRelBase + "image", "media/image1.png", true)
      .relationship("word/document.xml", "gone", kRelBase + "image", "media/none.png")
      .relationship("word/document.xml", "img2", kRelBase + "image", "/word/media/image1.png")
      .relationship("word/document.xml", "up", kRelBase + "image", "../../word/media/image1.png");
  const DocxPackage& p = open(doc);
  // Returns the resolved part, or nullptr when there is none, and fails the test if the lookup
  // itself returns an error.
  const auto target = [&](std::string_view id) -> const PartName* {
    const auto found = rel_target_by_id(p, PartName("word/document.xml"), id);
    EXPECT_TRUE(found) << found.error();
    return found ? *found : nullptr;
  };
  ASSERT_NE(target("img"), nullptr);
  EXPECT_EQ(*target("img"), "word/media/image1.png");
  EXPECT_EQ(target("img"), target("img"));  // resolved once, held by the package
  // Each of these gives no part: an external target, a target with no entry, an id in the other
  // case, and a target that climbs above the root.
  EXPECT_EQ(target("ext"), nullptr);
  EXPECT_EQ(target("gone"), nullptr);
  EXPECT_EQ(target("IMG"), nullptr);
  EXPECT_EQ(target("up"), nullptr);  // climbs out
  // Only img and img2 resolve, and both to the same part. Both are listed, so repeated targets are
  // kept while unresolvable ones are dropped.
  auto all = rel_targets_by_type(p, PartName("word/document.xml"), kRelBase + "image");
  ASSERT_TRUE(all);
  EXPECT_EQ(*all, (std::vector<PartName>{PartName("word/media/image1.png"),
                                         PartName("word/media/image1.png")}));
  // The first resolvable target of the type comes back as an optional inside the Result.
  EXPECT_EQ(first_rel_target_by_type(p, PartName("word/document.xml"), kRelBase + "image")
                ->value_or(PartName("-")),
            "word/media/image1.png");
  // No footer relationship gives an empty optional, not a failure.
  EXPECT_FALSE(
      first_rel_target_by_type(p, PartName("word/document.xml"), kRelBase + "footer")->has_value());
}

TEST_F(PartsTest, StandardPartsAndStories) {
  DocxBuilder doc;
  // Two headers, a relationship that names header1 again, and a second styles relationship to
  // styles2.xml.
  doc.styles(testdocx::wrap_w("w:styles", ""))
      .theme("<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"/>")
      .header(testdocx::wrap_w("w:hdr", "<w:p/>"))
      .header(testdocx::wrap_w("w:hdr", "<w:p/>"))
      .footer(testdocx::wrap_w("w:ftr", "<w:p/>"))
      .footnotes(testdocx::wrap_w("w:footnotes", ""))
      .comments(testdocx::wrap_w("w:comments", ""))
      .core_props("<cp:coreProperties xmlns:cp=\"urn:cp\"/>")
      .relationship("word/document.xml", "again", kRelBase + "header", "header1.xml")
      .relationship("word/document.xml", "s2", kRelBase + "styles", "styles2.xml")
      .part("word/styles2.xml", testdocx::wrap_w("w:styles", ""));
  const DocxPackage& p = open(doc);
  auto parts = collect_standard_parts(p);
  ASSERT_TRUE(parts) << parts.error();
  EXPECT_EQ(parts->main, "word/document.xml");
  // The extra styles relationship does not replace word/styles.xml.
  EXPECT_EQ(parts->styles, "word/styles.xml");
  EXPECT_EQ(parts->theme, "word/theme/theme1.xml");
  EXPECT_FALSE(parts->numbering || parts->settings || parts->font_table || parts->endnotes);
  EXPECT_EQ(parts->headers,
            (std::vector<PartName>{PartName("word/header1.xml"), PartName("word/header2.xml")}));
  EXPECT_EQ(parts->footers, std::vector<PartName>{PartName("word/footer1.xml")});
  EXPECT_EQ(parts->core_props, "docProps/core.xml");
  EXPECT_FALSE(parts->app_props || parts->custom_props);
  // Like the text cache, xml_cache has a cell for every indexed part.
  EXPECT_EQ(parts->xml_cache.size(), p.part_index.size());

  std::vector<std::pair<std::string, std::string>> stories;
  // Stories run main, headers, footers, footnotes, then comments. Styles, theme and properties
  // parts are not stories.
  for (const StoryRef& s : list_stories(*parts)) stories.emplace_back(s.label, s.part);
  EXPECT_EQ(stories,
            (std::vector<std::pair<std::string, std::string>>{{"document", "word/document.xml"},
                                                              {"header1", "word/header1.xml"},
                                                              {"header2", "word/header2.xml"},
                                                              {"footer1", "word/footer1.xml"},
                                                              {"footnotes", "word/footnotes.xml"},
                                                              {"comments", "word/comments.xml"}}));
}

TEST_F(PartsTest, EachHeaderAndFooterPartIsOneStoryOfItsOwnKind) {
  // Word writes one relationship per section reference; a crafted package may name one part a
  // thousand times, or name parts of other kinds as headers and footers.
  DocxBuilder doc;
  doc.styles(testdocx::wrap_w("w:styles", ""))
      .header(testdocx::wrap_w("w:hdr", "<w:p/>"))
      .footer(testdocx::wrap_w("w:ftr", "<w:p/>"))
      .footnotes(testdocx::wrap_w("w:footnotes", ""))
      .part("word/plain.xml", testdocx::wrap_w("w:hdr", "<w:p/>"));
  // 3000 relationships between them name only three parts.
  for (int i = 0; i < 1000; ++i) {
    const std::string n = std::to_string(i);
    doc.relationship("word/document.xml", "h" + n, kRelBase + "header", "header1.xml")
        .relationship("word/document.xml", "m" + n, kRelBase + "header", "document.xml")
        .relationship("word/document.xml", "f" + n, kRelBase + "footer", "/word/footer1.xml");
  }
  struct Odd {
    const char* id;
    const char* type;
    const char* target;
  };
  // Each names no story: the main part, a part of another kind, a part of no known kind.
  const Odd odd[] = {
      {"o1", "footer", "document.xml"},  {"o2", "header", "styles.xml"},
      {"o3", "header", "footer1.xml"},   {"o4", "footer", "header1.xml"},
      {"o5", "header", "footnotes.xml"}, {"o6", "header", "plain.xml"},
  };
  for (const Odd& o : odd) {
    doc.relationship("word/document.xml", o.id, kRelBase + o.type, o.target);
  }
  const DocxPackage& p = open(doc);
  auto parts = collect_standard_parts(p);
  ASSERT_TRUE(parts) << parts.error();
  // A thousand repeats collapse to one entry each, and every odd target is dropped. plain.xml is
  // excluded even though its root is w:hdr.
  EXPECT_EQ(parts->headers, std::vector<PartName>{PartName("word/header1.xml")});
  EXPECT_EQ(parts->footers, std::vector<PartName>{PartName("word/footer1.xml")});
  std::vector<std::string> stories;
  for (const StoryRef& s : list_stories(*parts)) stories.push_back(s.label);
  EXPECT_EQ(stories, (std::vector<std::string>{"document", "header1", "footer1", "footnotes"}));
}

TEST_F(PartsTest, MinimalDocumentHasOnlyTheMainStory) {
  DocxBuilder doc;
  auto parts = collect_standard_parts(open(doc));
  ASSERT_TRUE(parts) << parts.error();
  auto stories = list_stories(*parts);
  ASSERT_EQ(stories.size(), 1u);
  EXPECT_EQ(stories[0].label, "document");
}

TEST_F(PartsTest, BrokenRelationshipsFailTheRecord) {
  DocxBuilder doc;
  // The unclosed <broken> element makes the relationships part malformed.
  doc.part("word/_rels/document.xml.rels", "<Relationships><broken></Relationships>");
  const DocxPackage& p = open(doc);
  auto parts = collect_standard_parts(p);
  ASSERT_FALSE(parts);
  EXPECT_EQ(parts.error().rfind("部件 word/_rels/document.xml.rels 不是合法 XML：", 0), 0u)
      << parts.error();
  // Nothing was stored, and the next attempt meets the same failure.
  EXPECT_EQ(p.rels_cache.count("word/document.xml"), 0u);
  EXPECT_EQ(read_relationships(p, PartName("word/document.xml")).error(), parts.error());
}

TEST_F(PartsTest, ParsedPartsAreCachedWithTheirFailures) {
  DocxBuilder doc;
  doc.body("<w:p><w:r><w:t>正文</w:t></w:r></w:p>").part("word/bad.xml", "<a><b></a>");
  const DocxPackage& p = open(doc);
  auto parts = collect_standard_parts(p);
  ASSERT_TRUE(parts) << parts.error();
  // With or without the leading slash, the same cached tree is returned.
  auto a = part_xml(*parts, PartName("/word/document.xml"));
  auto b = part_xml(*parts, PartName("word/document.xml"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  // document_body returns the root's w:body element.
  auto body = document_body(*parts);
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(body->local_name(), "body");
  EXPECT_EQ(body->text_content(), "正文");

  auto bad1 = part_xml(*parts, PartName("/word/bad.xml"));
  auto bad2 = part_xml(*parts, PartName("word/bad.xml"));
  ASSERT_FALSE(bad1);
  ASSERT_FALSE(bad2);
  EXPECT_EQ(bad1.error().rfind("部件 word/bad.xml 不是合法 XML：", 0), 0u) << bad1.error();
  // The cached failure gives the same message the second time.
  EXPECT_EQ(bad2.error(), bad1.error());
  // Parsed-part lookup is case-sensitive as well.
  EXPECT_EQ(part_xml(*parts, PartName("word/Document.xml")).error(),
            "文档内不存在该部件：word/Document.xml");
}

// Running out of memory while a part is parsed ends in the words the self-test and check_harness
// give it (what the thrown std::bad_alloc is told as), never in the part being called malformed;
// and the part is not kept as failed: asked again with memory to spare, it is read. The failure
// comes from the package's stop poll, which the parser asks as it goes.
TEST_F(PartsTest, RunningOutOfMemoryInAParseIsNoMalformedPart) {
  // 20000 paragraphs give the parser many chances to poll.
  std::string body;
  for (int i = 0; i < 20000; ++i)
    body += "<w:p><w:r><w:t>正文" + std::to_string(i) + "</w:t></w:r></w:p>";
  DocxBuilder doc;
  doc.body(body);
  const DocxPackage& p = open(doc);
  auto parts = collect_standard_parts(p);
  ASSERT_TRUE(parts) << parts.error();
  // The text is read before the poll fails, so that only the parse meets it.
  ASSERT_TRUE(part_text(p, parts->main));
  bool short_of_memory = true;
  // Replaces the package's stop poll with one that throws std::bad_alloc while short_of_memory is
  // set.
  p.stop_poll = StopPoll(
      [&] {
        if (short_of_memory) throw std::bad_alloc();
        return false;
      },
      1);
  // bad_alloc must leave part_xml as an exception. Any Result, whether a tree or an error, fails
  // the test.
  try {
    const auto tree = part_xml(*parts, parts->main);
    ADD_FAILURE() << "read without memory: " << (tree ? "a tree" : tree.error());
  } catch (const std::bad_alloc& error) {
    EXPECT_EQ(exception_text(error),
              "内存不足，无法完成这次检查。请关闭其他程序后重试；文档很大时，可拆成几份分别检查。");
  }
  // With memory back, the same part parses, so the interrupted parse stored no failure.
  short_of_memory = false;
  const auto tree = part_xml(*parts, parts->main);
  ASSERT_TRUE(tree) << tree.error();
  EXPECT_TRUE(document_body(*parts));
}

TEST_F(PartsTest, StrictDocumentsAreRefusedWithTheirOwnMessage) {
  DocxBuilder strict;
  // The root is in the Strict namespace.
  strict.document(
      "<w:document xmlns:w=\"http://purl.oclc.org/ooxml/wordprocessingml/main\">"
      "<w:body><w:p><w:r><w:t>正文</w:t></w:r></w:p></w:body></w:document>");
  auto parts = collect_standard_parts(open(strict));
  ASSERT_TRUE(parts) << parts.error();
  // Opening and collecting both succeed; only document_body refuses the document.
  EXPECT_EQ(
      document_body(*parts).error(),
      "这是 Strict Open XML 格式的文档，本程序不支持。请在 Word 中「另存为」，保存类型选「Word "
      "文档 (*.docx)」，再检查另存的文件。");
}

TEST_F(PartsTest, BodyMustBeAChildOfTheRoot) {
  DocxBuilder wrapped;
  // A w:body nested one level too deep is not found.
  wrapped.document(testdocx::wrap_w("w:document", "<w:wrap><w:body/></w:wrap>"));
  auto parts = collect_standard_parts(open(wrapped));
  ASSERT_TRUE(parts) << parts.error();
  EXPECT_EQ(
      document_body(*parts).error(),
      "主文档缺少 w:body，包结构已损坏。请在 Word 中打开它并另存为 .docx，再检查另存的文件。");

  DocxBuilder other_ns;  // the root's own name is not examined, the body's namespace is
  other_ns.document("<x:anything xmlns:x=\"urn:x\" xmlns:w=\"" + std::string(testdocx::kW) +
                    "\"><x:body/><w:body/></x:anything>");
  parts = collect_standard_parts(open(other_ns));
  ASSERT_TRUE(parts) << parts.error();
  auto body = document_body(*parts);
  ASSERT_TRUE(body) << body.error();
  // x:body comes first, but only the w:body in the WordprocessingML namespace is taken.
  EXPECT_EQ(body->namespace_uri(), testdocx::kW);
}

}  // namespace
}  // namespace velqor
