// Entry-name decoding, part names, path normalisation, relationship naming and story labels.
#include <gtest/gtest.h>

#include "loader/entry_name.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "text/text_case.h"

namespace velqor {
namespace {

// The flag is the ZIP UTF-8 name flag. Valid UTF-8 is kept with or without it; otherwise unflagged
// bytes are read as CP437, and flagged invalid bytes become U+FFFD. The backslash passes through
// unchanged.
TEST(EntryName, Utf8AndCp437) {
  struct Case {
    std::string raw;
    bool flag;
    std::string expected;
  } cases[] = {
      {"word/document.xml", false, "word/document.xml"},
      {"word/\xE5\x9B\xBE.png", false, "word/\xE5\x9B\xBE.png"},  // valid UTF-8 without the flag
      {"word/\xE5\x9B\xBE.png", true, "word/\xE5\x9B\xBE.png"},
      {"a\x81\x9B.xml", false, "a\xC3\xBC\xC2\xA2.xml"},  // CP437 ü ¢
      {"\xE1\xFF", false, "\xC3\x9F\xC2\xA0"},            // CP437 ß, no-break space
      {"a\x81.xml", true, "a\xEF\xBF\xBD.xml"},           // flagged but invalid: U+FFFD
      {"\\", false, "\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(entry_name_text(c.raw, c.flag), c.expected) << c.raw;
    // Whatever the raw bytes and flag, the decoded name is valid UTF-8.
    EXPECT_TRUE(is_valid_utf8(entry_name_text(c.raw, c.flag)));
  }
}

TEST(EntryName, Utf8Validation) {
  // The empty string counts as valid, as does a complete four-byte sequence.
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("\xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_FALSE(is_valid_utf8("\xE5\x9B"));          // cut short
  // The literal is split so that "\xFF" does not absorb the following "b" into one longer hex
  // escape.
  EXPECT_EQ(utf8_with_replacement("a\xFF"
                                  "b"),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(NormalizePartPath, PosixNormpathRules) {
  // Empty becomes ".", leading ".." survives in relative paths but is dropped at the root, exactly
  // two leading slashes are kept, and three or more collapse to one.
  std::pair<std::string, std::string> cases[] = {
      {"", "."},
      {"word/./media//a.png", "word/media/a.png"},
      {"a/b/../../..", ".."},
      {"/../x", "/x"},
      {"word/", "word"},
      {"//a//b", "//a/b"},
      {"///a", "/a"},
      {"a/../b.xml", "b.xml"},
      {"../evil.xml", "../evil.xml"},
      {"./.", "."},
      {"a/./../../x", "../x"},
      {"/", "/"},
      {"//", "//"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_part_path(in), out) << in;
}

// A part name loses its leading "/" and nothing else: no normalisation, no case folding, no
// unescaping, so that a name matches a part only as the package writes it.
TEST(PartName, LeadingSlashesOnly) {
  std::pair<std::string, std::string> cases[] = {
      {"word/document.xml", "word/document.xml"},
      {"/word/document.xml", "word/document.xml"},
      {"///word/document.xml", "word/document.xml"},
      {"/", ""},
      {"", ""},
      {"word//a.xml", "word//a.xml"},
      {"word/../a.xml", "word/../a.xml"},
      {"./word/a.xml/", "./word/a.xml/"},
      {"/Word/Document.XML", "Word/Document.XML"},
      {"word/media/a%20b.png", "word/media/a%20b.png"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(PartName(in).str(), out) << in;
  // Names compare equal once leading slashes are gone; case and percent escapes still tell names
  // apart, and a default name equals "/".
  EXPECT_EQ(PartName("//word/a.xml"), PartName("word/a.xml"));
  EXPECT_NE(PartName("word/A.xml"), PartName("word/a.xml"));
  EXPECT_NE(PartName("word/a%2Eb"), PartName("word/a.b"));
  EXPECT_TRUE(PartName().empty());
  EXPECT_EQ(PartName(), PartName("/"));
  // Byte order, as the part index keeps its names: upper case first, UTF-8 after ASCII.
  EXPECT_LT(PartName("word/Z.xml"), PartName("word/a.xml"));
  EXPECT_LT(PartName("word/z.xml"), PartName("word/\xC3\xA9.xml"));
}

TEST(RelsPartName, SourcesAndRoot) {
  // The root, whether empty or "/", maps to the package relationships; any other part gets "_rels"
  // in its own folder and ".rels" after its file name.
  EXPECT_EQ(rels_part_name(PartName("")), "_rels/.rels");
  EXPECT_EQ(rels_part_name(PartName("/")), "_rels/.rels");
  EXPECT_EQ(rels_part_name(PartName("word/document.xml")), "word/_rels/document.xml.rels");
  EXPECT_EQ(rels_part_name(PartName("/word/document.xml")), "word/_rels/document.xml.rels");
  EXPECT_EQ(rels_part_name(PartName("document.xml")), "_rels/document.xml.rels");
  EXPECT_EQ(rels_part_name(PartName("word/sub/header1.xml")), "word/sub/_rels/header1.xml.rels");
}

// Relative targets join the source's folder and are normalised, so ".." past the root is kept
// once. Absolute targets only lose their leading slash, and percent escapes and a fragment stay as
// written.
TEST(ResolveRelTarget, RelativeAbsoluteAndEscaping) {
  struct Case {
    std::string source, target, expected;
  } cases[] = {
      {"word/document.xml", "media/image1.png", "word/media/image1.png"},
      {"word/document.xml", "../customXml/item1.xml", "customXml/item1.xml"},
      {"word/document.xml", "/word/styles.xml", "word/styles.xml"},
      {"word/document.xml", "/word/../styles.xml", "word/../styles.xml"},  // not normalised
      {"word/document.xml", "../../x.xml", "../x.xml"},
      {"", "word/document.xml", "word/document.xml"},
      {"", "/word/document.xml", "word/document.xml"},
      {"", "./word//document.xml", "word/document.xml"},
      {"document.xml", "styles.xml", "styles.xml"},
      {"word//document.xml", "styles.xml", "word/styles.xml"},
      {"word/document.xml", "media/a%20b.png#x", "word/media/a%20b.png#x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_rel_target(PartName(c.source), c.target), c.expected)
        << c.source << " + " << c.target;
  }
}

TEST(StoryLabel, FileStem) {
  // The label is the last path segment, ignoring a trailing slash, with only its final extension
  // removed; a name starting with a dot or with no extension is kept whole.
  std::pair<std::string, std::string> cases[] = {
      {"word/header1.xml", "header1"}, {"word/footnotes.xml", "footnotes"},
      {"word/header", "header"},       {"word/a.b.xml", "a.b"},
      {"word/.hidden", ".hidden"},     {"word/footer2.xml/", "footer2"},
      {"comments.xml", "comments"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(story_label(in), out) << in;
}

}  // namespace
}  // namespace velqor
