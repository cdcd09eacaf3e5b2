// Writing the commented package: text edits, the comments part, splicing, and the copied archive.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "docx_builder.h"
#include "files.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "report/package_write.h"
#include "report_test_util.h"
#include "xml/xml.h"

namespace velqor {
namespace {

using reporttest::count_of;
using reporttest::find_entry;
using reporttest::read_archive;
using testdocx::DocxBuilder;
using testdocx::read_file_bytes;
using testdocx::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Namespace of the relationships part's root element; the expected relationship XML in the tests
// below is built from it and from the comments relationship type.
constexpr const char* kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kCommentsType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";

// Every expected output below starts with this declaration, because each writer path tested here
// either replaces a leading declaration or adds one.
std::string decl() { return std::string(STANDARD_XML_DECLARATION); }

TEST(NormalizeXmlDeclaration, Table) {
  // The standard declaration is 56 bytes long. The cases show two rules: a leading declaration and
  // the line breaks right after it are replaced by the standard one, and text without a complete
  // leading declaration keeps all its bytes and only gains the standard one in front.
  EXPECT_EQ(STANDARD_XML_DECLARATION.size(), 56u);
  // In the second case the old declaration and the "\n\r\n" after it go, but the two spaces before
  // <a/> remain. In the fourth, text that begins like a declaration but never closes it is kept
  // whole.
  const std::pair<std::string, std::string> cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a/>", decl() + "<a/>"},
      {"<?xml version='1.0'?>\n\r\n  <a/>\n", decl() + "  <a/>\n"},  // other white space stays
      {"<a/>", decl() + "<a/>"},
      {"<?xml version='1.0' <a/>", decl() + "<?xml version='1.0' <a/>"},  // no "?>" at all
      {"", decl()},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_xml_declaration(in), out) << in;
}

TEST(ApplyInsertions, OrderOverlapAndInvalidEdits) {
  // Even with no insertions, the text passes through declaration normalization, so the old
  // declaration and its CRLF are replaced.
  EXPECT_EQ(apply_insertions("<?xml version='1.0'?>\r\n<a/>", {}), decl() + "<a/>");

  // Equal positions keep list order; the text's end is a valid position.
  EXPECT_EQ(apply_insertions("<a></a>", {{"1", 3, 3}, {"E", 7, 7}, {"2", 3, 3}}),
            decl() + "<a>12</a>E");

  // Of two overlapping replacements the one sorting first wins; bytes 60..69 stay.
  std::string text;
  // Builds 80 bytes of repeating digits 0 to 9, so each byte shows its position modulo 10 and a
  // wrong cut shows in the result.
  for (int i = 0; i < 80; ++i) text.push_back(static_cast<char>('0' + i % 10));
  std::string expected = text.substr(0, 50) + "X" + text.substr(60);
  // The edits are given out of order. X (50..60) sorts first by start and applies. Y (55..70)
  // starts inside X and is dropped whole, so it removes nothing past 60. The result is bytes
  // 0..49, then X, then bytes 60 onward.
  EXPECT_EQ(apply_insertions(text, {{"Y", 55, 70}, {"X", 50, 60}}), decl() + expected);

  // Past the end, reversed, or inside a multi-byte character: dropped, the others still apply.
  const std::string chinese = "<a>中</a>";  // 中 is bytes 3..5
  // The text is 10 bytes long. x at 4 falls inside 中; y ends at 5, also inside 中; z ends at 20,
  // beyond 10; r has its start 6 after its end 3. Only ok, at 6 just after 中, applies.
  EXPECT_EQ(apply_insertions(chinese,
                             {{"x", 4, 4}, {"y", 3, 5}, {"z", 9, 20}, {"r", 6, 3}, {"ok", 6, 6}}),
            decl() + "<a>中ok</a>");

  // With a declaration: it is replaced whether the insertions lie after it or right at the start
  // of what follows it (where the line breaks after the declaration are dropped, inserted ones
  // too).
  const std::string declared = "<?xml version='1.0'?>\r\n<a></a>";  // <a> is bytes 23..25
  // The declaration and \r\n take bytes 0..22, so offset 26 is just after <a>. Offsets refer to
  // the original text even though the output's declaration is 56 bytes long.
  EXPECT_EQ(apply_insertions(declared, {{"x", 26, 26}}), decl() + "<a>x</a>");
  // The \n at the head of "\n<b/>" lands in the run of line breaks after the declaration, so it is
  // dropped along with the source's \r\n. <b/> then follows the declaration directly.
  EXPECT_EQ(apply_insertions(declared, {{"\n<b/>", 23, 23}, {"x", 26, 26}}),
            decl() + "<b/><a>x</a>");
}

// The insertions are given in reverse position order to show that insertion_pieces sorts them
// before cutting the text into views.
TEST(InsertionPieces, ViewTheTextAndTheInsertionsInOrder) {
  const std::string declared = "<?xml version='1.0'?>\r\n<a></a><b/>";  // <a> is bytes 23..25
  std::vector<Insertion> insertions = {{"y", 30, 30}, {"x", 26, 26}};
  std::string built;
  // The views point into declared and, as the second case shows, into built, so both must outlive
  // the pieces.
  const std::vector<std::string_view> pieces = insertion_pieces(declared, insertions, built);
  std::string joined;
  for (std::string_view piece : pieces) joined += piece;
  EXPECT_EQ(joined, decl() + "<a>x</a>y<b/>");
  EXPECT_TRUE(built.empty());  // nothing copied: the source's bytes are viewed where they lie
  // The last piece starts at offset 30 of declared itself, where the trailing <b/> begins, so it
  // is a view of the source and not a copy.
  EXPECT_EQ(pieces.back().data(), declared.data() + 30);

  // Without a declaration the result is built once and is the one piece.
  std::vector<Insertion> more = {{"x", 3, 3}};
  // The built string is reused here. It stayed empty after the first call, and this time the whole
  // result comes back as a single piece.
  const std::vector<std::string_view> one = insertion_pieces("<a></a>", more, built);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one.front(), decl() + "<a>x</a>");
}

// The first argument pairs the root's namespace attribute text (with its leading space) and its
// prefix, which names the root prefix:comments. An empty list still yields an open and a close
// tag, and comment elements are joined in order with nothing between them.
TEST(CommentsPartXml, EmptyRootHasEndTag) {
  EXPECT_EQ(comments_part_xml({" xmlns:w=\"u\"", "w"}, {}),
            decl() + "<w:comments xmlns:w=\"u\"></w:comments>");
  EXPECT_EQ(comments_part_xml({" xmlns:p=\"u\"", "p"}, {"<p:comment/>", "<p:comment/>"}),
            decl() + "<p:comments xmlns:p=\"u\"><p:comment/><p:comment/></p:comments>");
}

// The child text becomes the root's last child. It is placed by working on the raw text, with the
// parsed root used to find it. When the root is bound to the namespace only through a prefix, the
// child gets its own default namespace declaration.
TEST(SpliceChildElement, RootForms) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {R"(<R xmlns="urn:x"><a/></R>)", R"(<R xmlns="urn:x"><a/><c/></R>)"},
      {R"(<?xml version="1.0"?><R xmlns="urn:x" k="v" />)",
       R"(<?xml version="1.0"?><R xmlns="urn:x" k="v" ><c/></R>)"},
      // A prefixed empty root closes with its own name, and the child declares its namespace.
      {R"(<pr:R xmlns:pr="urn:x"/>)", R"(<pr:R xmlns:pr="urn:x"><c xmlns="urn:x"/></pr:R>)"},
      {R"(<pr:R xmlns:pr="urn:x"><pr:a/></pr:R>)",
       R"(<pr:R xmlns:pr="urn:x"><pr:a/><c xmlns="urn:x"/></pr:R>)"},
  };
  for (const Case& c : cases) {
    Result<XmlDocument> doc = parse_xml_tree(c.text);
    ASSERT_TRUE(doc.ok()) << c.text;
    // The second case shows that a self-closing root keeps everything before "/>", including the
    // space, which becomes the end of its open tag.
    const std::string out = splice_child_element(c.text, doc->root_element(), "<c/>", "urn:x");
    EXPECT_EQ(out, c.expected);
    // Reparsing proves the spliced text is well formed and that the child lands in urn:x, which a
    // bare <c/> under a prefixed root with no default namespace would not.
    Result<XmlDocument> again = parse_xml_tree(out);
    ASSERT_TRUE(again.ok()) << out;
    XmlNode last = again->root_element().last_child();
    EXPECT_TRUE(last.is("urn:x", "c")) << out;
  }
}

TEST(RelativeTarget, Table) {
  // Targets are written relative to the folder of the source part. The same folder gives the bare
  // file name, a source at the package root gives the full name, and a deeper target keeps only
  // the path below the source's folder.
  EXPECT_EQ(relative_target("word/document.xml", "word/comments.xml"), "comments.xml");
  EXPECT_EQ(relative_target("document.xml", "word/comments.xml"), "word/comments.xml");
  EXPECT_EQ(relative_target("a/b/doc.xml", "a/b/c/comments.xml"), "c/comments.xml");
  EXPECT_EQ(relative_target("a/doc.xml", "ab/comments.xml"), "ab/comments.xml");
}

// Opens a written package and writes its copy with fixed replacement texts.
class WritePackageTest : public ::testing::Test {
 protected:
  // out_path_ is built from dir_, so dir_ must be declared before it: members are initialized in
  // declaration order.
  TempDir dir_;
  // Kept as members so the parts returned by open, and the package they were collected from, stay
  // alive for the rest of the test. Being optional lets a later open call replace them.
  std::optional<Result<DocxPackage>> package_;
  std::optional<Result<DocumentParts>> parts_;
  std::string source_path_;
  std::string out_path_ = dir_.path() + "/out/copy.docx";

  // Writes the bytes to in.docx, opens that file and collects its standard parts. Each call
  // replaces the previous package and parts.
  const DocumentParts& open(const std::string& bytes) {
    source_path_ = dir_.write("in.docx", bytes);
    package_.emplace(open_docx_package(source_path_));
    EXPECT_TRUE(package_->ok()) << package_->error();
    parts_.emplace(collect_standard_parts(**package_));
    EXPECT_TRUE(parts_->ok()) << parts_->error();
    return **parts_;
  }
  // Creates the out folder first because a missing folder makes the write fail, as
  // UnwritableOutputIsReported shows. Returns the path actually written, which differs from
  // out_path_ when that name is taken.
  Result<std::filesystem::path> write(const std::string& bytes,
                                      const std::string& document = "<doc/>",
                                      const std::string& comments = "<comments/>") {
    const DocumentParts& parts = open(bytes);
    std::filesystem::create_directories(dir_.path() + "/out");
    return write_annotated_package(parts, document, comments, out_path_);
  }
};

TEST_F(WritePackageTest, AddsRelationshipsAndCommentsAtTheEndWithFixedEntryOptions) {
  DocxBuilder builder;
  builder.part("media/raw.bin", std::string("\x01\x02\x00\x03", 4));
  std::vector<testdocx::ZipEntrySpec> entries = builder.entries();
  // With every source entry stored, method 8 on every output entry can only come from the writer
  // compressing them anew.
  for (auto& e : entries) e.deflate = false;  // every source entry stored
  ASSERT_TRUE(write(testdocx::zip_bytes(entries)).ok());

  auto out = read_archive(out_path_);
  std::vector<std::string> expected_names;
  for (const auto& e : entries) expected_names.push_back(e.name);
  // The builder's package has no document relationships part, so both that part and the comments
  // part are new, and they follow all source entries in this order.
  expected_names.push_back("word/_rels/document.xml.rels");
  expected_names.push_back("word/comments.xml");
  EXPECT_EQ(reporttest::entry_names(out), expected_names);
  // Every entry, copied or new, gets deflate, the normal-level flags, one fixed DOS time stamp,
  // Unix mode 0100644 with a Unix made-by host, and no extra field. The output therefore does not
  // depend on the source's entry options.
  for (const auto& e : out) {
    EXPECT_EQ(e.method, 8u) << e.name;
    EXPECT_EQ(e.flag & 0x0006u, 0u) << e.name;  // normal compression (level 6)
    EXPECT_EQ(e.dos_date, 0x00210000u) << e.name;
    EXPECT_EQ(e.external_fa >> 16, 0100644u) << e.name;
    EXPECT_EQ(e.version_made_by >> 8, 3u) << e.name;
    EXPECT_EQ(e.extra_size, 0u) << e.name;
  }
  // Local headers, walked one after the other: no extra fields, no data descriptors.
  const std::string raw = read_file_bytes(out_path_);
  // Reads a little-endian 16-bit field at a byte offset of the raw archive.
  const auto u16 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(raw[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(raw[at + 1])) << 8;
  };
  std::size_t at = 0;
  std::size_t local_headers = 0;
  // A local header is 30 fixed bytes followed by the name and the data. The walk stops at the
  // first other signature, which is where the central directory begins.
  while (at + 30 <= raw.size() && raw.compare(at, 4, "PK\x03\x04") == 0) {
    EXPECT_EQ(u16(at + 6) & 0x0008u, 0u);  // sizes are in the local header
    EXPECT_EQ(u16(at + 28), 0u);           // extra field length
    // Offsets 18 and 20 form the 32-bit compressed size, and offset 26 holds the name length.
    // Stepping this way reaches the next header only when the size is in the header, there is no
    // extra field and no descriptor follows the data.
    const std::size_t compressed = u16(at + 18) | static_cast<std::size_t>(u16(at + 20)) << 16;
    at += 30 + u16(at + 26) + compressed;
    ++local_headers;
  }
  // Counting as many local headers as the central directory lists proves the walk met every entry,
  // back to back.
  EXPECT_EQ(local_headers, out.size());
  EXPECT_EQ(find_entry(out, "media/raw.bin")->data, std::string("\x01\x02\x00\x03", 4));
  EXPECT_EQ(find_entry(out, "word/document.xml")->data, "<doc/>");
  EXPECT_EQ(find_entry(out, "word/comments.xml")->data, "<comments/>");
  // The new relationships part gets the standard declaration, the first free id rId1, and a target
  // relative to word/.
  EXPECT_EQ(find_entry(out, "word/_rels/document.xml.rels")->data,
            decl() + "<Relationships xmlns=\"" + kRelsNs + "\"><Relationship Id=\"rId1\" Type=\"" +
                kCommentsType + "\" Target=\"comments.xml\"/></Relationships>");
  // The content types part gets the standard declaration, and the comments override is added as
  // the last child of Types.
  const std::string types = find_entry(out, "[Content_Types].xml")->data;
  EXPECT_THAT(types, ::testing::StartsWith(decl()));
  EXPECT_THAT(
      types,
      HasSubstr(
          R"(<Override PartName="/word/comments.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml"/></Types>)"));
}

// Little-endian header fields of a written archive.
struct RawZip {
  std::string bytes;
  // Assembles two bytes, low byte first; u32 below joins two such reads the same way.
  unsigned u16(std::size_t at) const {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
  }
  unsigned long u32(std::size_t at) const {
    return u16(at) | static_cast<unsigned long>(u16(at + 2)) << 16;
  }
};

// The source entries use options the writer never produces itself: level 1, mode 0100755, DOS
// attributes, the UTF-8 flag and data descriptors. Each can then be checked as replaced in the
// copy.
TEST_F(WritePackageTest, UntouchedDeflatedEntriesKeepTheirCompressedBytesUnderFixedOptions) {
  DocxBuilder builder;
  builder.styles(testdocx::wrap_w("w:styles", "<w:style w:styleId=\"a\"/>"));
  builder.part("word/media/image1.png", testdocx::noise_bytes(70000, 7));
  builder.part("word/media/图2.png", testdocx::noise_bytes(3000, 7));
  builder.part("word/media/raw.bin", std::string("\x01\x02\x00\x03", 4));
  builder.part("docProps/custom.xml", "<Properties>" + std::string(2000, 'x') + "</Properties>");
  std::vector<testdocx::ZipEntrySpec> entries = builder.entries();
  for (auto& e : entries) {
    e.unix_mode = 0100755;
    e.dos_attributes = 0x20;
    e.deflate_level = 1;  // not what the copy's own level 6 would make of compressible data
    if (e.name == "word/media/raw.bin") e.deflate = false;
    if (e.name == "word/media/图2.png") e.utf8_flag = true;
    // A streaming writer's entry: CRC and sizes only in the descriptor after the data.
    if (e.name == "docProps/custom.xml" || e.name == "word/media/image1.png") {
      e.data_descriptor = true;
    }
  }
  ASSERT_TRUE(write(testdocx::zip_bytes(entries)).ok());

  const auto source = read_archive(source_path_);
  const auto out = read_archive(out_path_);
  // Entries line up by index because copied entries keep their source order and the only new one,
  // the comments part, comes last.
  ASSERT_EQ(out.size(), source.size() + 1);  // and the comments part
  for (std::size_t i = 0; i < source.size(); ++i) {
    const auto& from = source[i];
    const auto& to = out[i];
    ASSERT_EQ(to.name, from.name);
    EXPECT_EQ(to.method, 8u) << to.name;
    // Only the UTF-8 name flag survives from the source. The descriptor flag on the two streamed
    // entries is cleared because the copy writes sizes in the local header.
    EXPECT_EQ(to.flag, from.name == "word/media/图2.png" ? 0x0800u : 0u) << to.name;
    EXPECT_EQ(to.dos_date, 0x00210000u) << to.name;
    EXPECT_EQ(to.external_fa, 0100644ul << 16) << to.name;
    EXPECT_EQ(to.extra_size, 0u) << to.name;
    if (from.name == "word/document.xml" || from.name == "[Content_Types].xml" ||
        from.name == "word/_rels/document.xml.rels") {
      continue;  // replaced
    }
    EXPECT_EQ(to.data, from.data) << to.name;
    EXPECT_EQ(to.crc, from.crc) << to.name;
    // A deflated source entry keeps its compressed bytes even though they were made at level 1.
    // The stored raw.bin is compressed anew, so its stored bytes differ.
    if (from.method == 8) {
      EXPECT_TRUE(to.stored == from.stored) << to.name << ": compressed again";
    } else {
      EXPECT_NE(to.stored, from.stored) << to.name << ": left uncompressed";
    }
  }

  // Every local header holds the CRC and sizes its central record holds; none defers them to a
  // data descriptor.
  const RawZip zip{read_file_bytes(out_path_)};
  // When the archive has no comment, the end of central directory record is the last 22 bytes; its
  // offset 16 holds where the central directory starts.
  std::size_t central = zip.u32(zip.bytes.size() - 22 + 16);
  for (std::size_t n = 0; n < out.size(); ++n) {
    ASSERT_EQ(zip.u32(central), 0x02014b50ul);
    // Offset 42 of a central record holds its entry's local header offset.
    const std::size_t local = zip.u32(central + 42);
    ASSERT_EQ(zip.u32(local), 0x04034b50ul);
    SCOPED_TRACE(out[n].name);
    EXPECT_EQ(zip.u16(local + 6) & 0x0008u, 0u);
    EXPECT_EQ(zip.u32(local + 14), zip.u32(central + 16));  // CRC-32
    EXPECT_EQ(zip.u32(local + 18), zip.u32(central + 20));  // compressed size
    EXPECT_EQ(zip.u32(local + 22), zip.u32(central + 24));  // uncompressed size
    EXPECT_EQ(zip.u32(local + 14), out[n].crc);
    // A central record is 46 fixed bytes followed by the name, extra field and comment, whose
    // lengths sit at offsets 28, 30 and 32.
    central += 46 + zip.u16(central + 28) + zip.u16(central + 30) + zip.u16(central + 32);
  }
}

// Each damaged entry is one the copy would otherwise pass through untouched. The write still fails
// with the reader's message naming the entry and leaves no output file, so untouched entries are
// verified while being copied.
TEST_F(WritePackageTest, DamagedUntouchedEntryFailsTheCopyWithTheReadersMessage) {
  const std::string name = "word/media/x.bin";
  auto make = [&](std::string data, bool deflate) {
    testdocx::ZipEntrySpec e;
    e.name = name;
    e.data = std::move(data);
    e.deflate = deflate;
    return e;
  };
  struct Case {
    const char* what;
    testdocx::ZipEntrySpec entry;
    std::string message;
  };
  std::vector<Case> cases;
  // Three kinds of damage are each tried deflated and stored.
  for (bool deflate : {true, false}) {
    auto liar = make(std::string(5000, 'a'), deflate);
    liar.declared_uncompressed = 100;  // in both headers, so the scan cannot tell
    cases.push_back({"inflates beyond its size", liar,
                     "读取 word/media/x.bin 失败：实际解压大小超过上限，疑似 zip bomb"});
    auto bad_crc = make(testdocx::noise_bytes(3000, 7), deflate);
    bad_crc.declared_crc32 = 0x12345678;
    cases.push_back({"CRC mismatch", bad_crc,
                     "读取 word/media/x.bin 失败：文件已损坏（解压后的数据与校验值不符）"});
    auto secret = make("secret", deflate);
    secret.encrypted = true;
    cases.push_back({"encrypted", secret, "读取 word/media/x.bin 失败：条目已加密，无法读取"});
  }
  // Only deflated: declaring 20 compressed bytes cuts the stream of 5000 noise bytes short, while
  // the declared uncompressed size stays true.
  auto cut = make(testdocx::noise_bytes(5000, 7), true);
  cut.declared_compressed = 20;
  cut.declared_uncompressed = 5000;
  cases.push_back({"stream cut short", cut,
                   "读取 word/media/x.bin 失败：文件已损坏或不完整（压缩数据提前结束）"});

  // A failed write leaves no file at out_path_, so every case writes to the same name instead of a
  // numbered one.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.entry.deflate ? ", deflated" : ", stored"));
    std::vector<testdocx::ZipEntrySpec> entries = DocxBuilder().entries();
    entries.push_back(c.entry);
    auto status = write(testdocx::zip_bytes(entries));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), c.message);
    EXPECT_FALSE(std::filesystem::exists(out_path_));
  }
}

// The first case shows that nine taken ids lead to rId10. The second shows that ids match
// case-sensitively, so RID3 does not occupy rId3.
TEST_F(WritePackageTest, ChoosesTheSmallestFreeRelationshipId) {
  struct Case {
    std::vector<std::string> ids;
    std::string expected;
  } cases[] = {
      {{"rId1", "rId2", "rId3", "rId4", "rId5", "rId6", "rId7", "rId8", "rId9"}, "rId10"},
      {{"rId1", "rId2", "rId4", "RID3"}, "rId3"},
  };
  for (const Case& c : cases) {
    DocxBuilder builder;
    for (const auto& id : c.ids) {
      // The ids sit on external hyperlinks, so they are taken without pointing at any part of the
      // package.
      builder.relationship(
          "word/document.xml", id,
          "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink",
          "http://example.com/" + id, true);
    }
    auto written = write(builder.bytes());
    ASSERT_TRUE(written.ok()) << written.error();
    const std::string rels =
        find_entry(read_archive(written->string()), "word/_rels/document.xml.rels")->data;
    EXPECT_THAT(rels, HasSubstr("<Relationship Id=\"" + c.expected + "\" Type=\"" + kCommentsType +
                                "\" Target=\"comments.xml\"/></Relationships>"));
  }
}

// With a comments part already related to the main part, no entry is added or removed. Content
// types and relationships differ from the source only by the normalized declaration, and an
// unrelated part stays byte for byte.
TEST_F(WritePackageTest, ExistingCommentsPartChangesOnlyTheHeads) {
  DocxBuilder builder;
  builder.comments(testdocx::wrap_w("w:comments", ""));
  builder.styles(testdocx::wrap_w("w:styles", ""));
  const std::string bytes = builder.bytes();
  ASSERT_TRUE(write(bytes).ok());
  const auto source = read_archive(source_path_);
  const auto out = read_archive(out_path_);
  EXPECT_EQ(reporttest::entry_names(out), reporttest::entry_names(source));
  for (const char* name : {"[Content_Types].xml", "word/_rels/document.xml.rels"}) {
    const std::string& before = find_entry(source, name)->data;
    const std::string& after = find_entry(out, name)->data;
    EXPECT_EQ(after, normalize_xml_declaration(before)) << name;
    // The source parts must differ from their normalized form, or the equality above would prove
    // nothing.
    EXPECT_NE(after, before) << name;
  }
  EXPECT_EQ(find_entry(out, "word/styles.xml")->data, find_entry(source, "word/styles.xml")->data);
}

// word/comments.xml exists but no relationship reaches it. A relationship is added, the entry
// keeps its place with the new comments text, and content types name the part only once.
TEST_F(WritePackageTest, UnreachedCommentsEntryIsReplacedInPlace) {
  DocxBuilder builder;
  builder.part("word/comments.xml", "<old/>");
  builder.styles(testdocx::wrap_w("w:styles", ""));
  ASSERT_TRUE(write(builder.bytes()).ok());
  const auto out = read_archive(out_path_);
  EXPECT_EQ(find_entry(out, "word/comments.xml")->data, "<comments/>");
  EXPECT_EQ(reporttest::entry_names(out), reporttest::entry_names(read_archive(source_path_)));
  EXPECT_THAT(find_entry(out, "word/_rels/document.xml.rels")->data,
              HasSubstr(std::string("Type=\"") + kCommentsType + "\" Target=\"comments.xml\"/>"));
  EXPECT_EQ(count_of(find_entry(out, "[Content_Types].xml")->data, "/word/comments.xml"), 1u);
}

// Reopens the written copy and tells which part the loader takes as its comments part.
std::optional<PartName> comments_part_of(const std::string& path) {
  Result<DocxPackage> package = open_docx_package(path);
  EXPECT_TRUE(package.ok()) << package.error();
  if (!package) return std::nullopt;
  Result<DocumentParts> parts = collect_standard_parts(*package);
  EXPECT_TRUE(parts.ok()) << parts.error();
  if (!parts) return std::nullopt;
  return parts->comments;
}

// The main part sits at the package root, so the comments part goes beside it as comments.xml with
// its relationships under _rels/. Reopening the copy finds that part as the comments part.
TEST_F(WritePackageTest, MainPartOutsideWordGetsItsCommentsBesideIt) {
  DocxBuilder builder;
  // The default package relationships are replaced so that the main-document relationship points
  // at the root-level document.xml.
  builder.omit("word/document.xml");
  builder.part("document.xml", testdocx::document_xml("<w:p/>"),
               "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
  builder.omit("_rels/.rels");
  builder.relationship(
      "", "rId1",
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
      "document.xml");
  ASSERT_TRUE(write(builder.bytes()).ok());
  const auto out = read_archive(out_path_);
  ASSERT_NE(find_entry(out, "comments.xml"), nullptr);
  EXPECT_THAT(find_entry(out, "_rels/document.xml.rels")->data,
              HasSubstr("Target=\"comments.xml\""));
  EXPECT_EQ(comments_part_of(out_path_), "comments.xml");
}

// A comments relationship that is external, or whose target part is absent, does not count as an
// existing comments part. Its id stays taken, so rId2 is used, and word/comments.xml is added as
// usual.
TEST_F(WritePackageTest, ExternalOrDanglingCommentsRelationshipIsNotTakenAsPresent) {
  for (bool external : {true, false}) {
    DocxBuilder builder;
    builder.relationship("word/document.xml", "rId1", kCommentsType,
                         external ? "http://example.com/c.xml" : "missing.xml", external);
    ASSERT_TRUE(write(builder.bytes()).ok());
    const auto out = read_archive(out_path_);
    EXPECT_THAT(find_entry(out, "word/_rels/document.xml.rels")->data,
                HasSubstr(std::string("<Relationship Id=\"rId2\" Type=\"") + kCommentsType +
                          "\" Target=\"comments.xml\"/>"));
    EXPECT_EQ(comments_part_of(out_path_), "word/comments.xml");
  }
}

// The prefixed root is self-closing, so the splice opens it and closes it with
// </pr:Relationships>. The new Relationship gets a default namespace declaration so that it lands
// in the relationships namespace.
TEST_F(WritePackageTest, PrefixedEmptyRelationshipsRootIsClosedWithItsName) {
  DocxBuilder builder;
  builder.part(
      "word/_rels/document.xml.rels",
      std::string("<?xml version=\"1.0\"?>\r\n<pr:Relationships xmlns:pr=\"") + kRelsNs + "\"/>");
  ASSERT_TRUE(write(builder.bytes()).ok());
  const std::string rels =
      find_entry(read_archive(out_path_), "word/_rels/document.xml.rels")->data;
  EXPECT_EQ(rels, decl() + "<pr:Relationships xmlns:pr=\"" + kRelsNs + "\"><Relationship xmlns=\"" +
                      kRelsNs + "\" Id=\"rId1\" Type=\"" + kCommentsType +
                      "\" Target=\"comments.xml\"/></pr:Relationships>");
  EXPECT_EQ(comments_part_of(out_path_), "word/comments.xml");
}

// An existing override for the comments part name with a different content type is left as written
// and not duplicated.
TEST_F(WritePackageTest, OverrideWithAnotherContentTypeIsKept) {
  DocxBuilder builder;
  builder.part("word/comments.xml", "<x/>", "application/xml");
  ASSERT_TRUE(write(builder.bytes()).ok());
  const std::string types = find_entry(read_archive(out_path_), "[Content_Types].xml")->data;
  EXPECT_EQ(count_of(types, "PartName=\"/word/comments.xml\""), 1u);
  EXPECT_THAT(types, HasSubstr("PartName=\"/word/comments.xml\" ContentType=\"application/xml\""));
}

// The reader refuses a package that holds a name twice; the writer still refuses a second entry
// of one name, and names it as a message quotes a document's text.
TEST_F(WritePackageTest, ASecondEntryOfOneNameFailsNamingItAndLeavesNoPartialFile) {
  // An earlier result under the output name stays as it was.
  std::filesystem::create_directories(dir_.path() + "/out");
  { std::ofstream(out_path_) << "earlier"; }
  {
    // A writer is created on a name that already exists. The checks after this block show that
    // dropping it without finishing leaves the earlier file unchanged and adds no other file to
    // the folder.
    auto writer = ZipWriter::create(out_path_);
    ASSERT_TRUE(writer.ok()) << writer.error();
    // The name holds an ESC sequence and the two-byte UTF-8 control character U+0085. The error
    // message shows both as \x escapes.
    const std::string name = "word/\x1B[31mstyles\xC2\x85.xml";
    ASSERT_TRUE(write_package_entry(**writer, name, "<a/>").ok());
    auto status = write_package_entry(**writer, name, "<b/>");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "写出 word/\\x1b[31mstyles\\x85.xml 失败：压缩包内已有同名条目");
  }
  EXPECT_EQ(read_file_bytes(out_path_), "earlier");
  // Only the earlier file is in the folder, so nothing partial is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path() + "/out"), {}), 1);
}

TEST_F(WritePackageTest, NeverReplacesAnExistingOutputNorTheSource) {
  DocxBuilder builder;
  std::filesystem::create_directories(dir_.path() + "/out");
  { std::ofstream(out_path_) << "earlier"; }
  // The output name is taken, so the copy gets a numbered name instead of overwriting the earlier
  // file.
  auto written = write(builder.bytes());
  ASSERT_TRUE(written.ok()) << written.error();
  // The name was taken: the copy goes to the next number and the earlier file stays.
  EXPECT_EQ(written->filename().string(), "copy (2).docx");
  EXPECT_EQ(read_file_bytes(out_path_), "earlier");
  EXPECT_EQ(find_entry(read_archive(written->string()), "word/document.xml")->data, "<doc/>");

  const std::string source_bytes = read_file_bytes(source_path_);
  const DocumentParts& parts = open(builder.bytes());
  const std::string link = dir_.path() + "/link.docx";
  // A hard link gives the source's file a second name. Both names are refused, so the check goes
  // by file identity, not by path text.
  ASSERT_EQ(::link(source_path_.c_str(), link.c_str()), 0);
  for (const std::string& target : {source_path_, link}) {
    auto status = write_annotated_package(parts, "<doc/>", "<c/>", target);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "写出 " + target + " 失败：不能覆盖源文档本身");
  }
  EXPECT_EQ(read_file_bytes(source_path_), source_bytes);
}

TEST_F(WritePackageTest, UnwritableOutputIsReported) {
  DocxBuilder builder;
  const DocumentParts& parts = open(builder.bytes());
  // The folders in this path do not exist; the error must begin with the target path.
  const std::string target = dir_.path() + "/no/such/folder/x.docx";
  auto status = write_annotated_package(parts, "<doc/>", "<c/>", target);
  ASSERT_FALSE(status.ok());
  EXPECT_THAT(status.error(), ::testing::StartsWith("写出 " + target + " 失败："));
}

}  // namespace
}  // namespace velqor
