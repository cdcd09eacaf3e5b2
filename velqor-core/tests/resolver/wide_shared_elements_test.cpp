// Elements many paragraphs share, the list level of a list, the document defaults and a paragraph
// style: a paragraph of its own formatting costs what it sets, however many children the shared
// element has and however long its style's name; and what each paragraph folds from them is what
// they say.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "build_speed.h"
#include "docx_builder.h"
#include "resolver/cascade.h"
#include "resolver_fixture.h"

namespace velqor {
namespace {

using resolver_test::styles_xml;
using testdocx::DocxBuilder;

constexpr int kListParagraphs = 4000;
constexpr int kWideChildren = 100000;
constexpr std::size_t kLongNameSpaces = 1000000;

// Where a wide element stands. A list level and a style no paragraph uses always hold the filler
// and a name as long.
enum class Wide {
  Unused,           // nowhere else (the yardstick)
  LevelChildren,    // children of the paragraphs' w:lvl, before its w:pPr
  LevelProperties,  // children of that level's w:pPr, before what it sets
  Defaults,         // children of the document defaults' w:pPr, before what they set
  StyleName,        // white space before the name of the paragraphs' style
};

// Elements no reader of formatting looks at, each a little different so that the package stays
// within the zip-bomb guard's ratio.
std::string filler_children() {
  std::string xml;
  xml.reserve(static_cast<std::size_t>(kWideChildren) * 40);
  for (int i = 0; i < kWideChildren; ++i) {
    xml += "<w:legacy w:legacySpace=\"" + std::to_string(i) + "\"/>";
  }
  return xml;
}

// Numbers counted up to `bytes` of text, which the zip-bomb guard lets through where as many
// spaces alone would not.
std::string counted_text(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 16);
  for (int i = 0; text.size() < bytes; ++i) text += std::to_string(i) + "-";
  return text;
}

// A list whose level 0 indents by 420 and announces outline level 2 (heading 3), document defaults
// of 120 twips after each paragraph, and paragraphs of the list and of one style each with its
// own first-line indent, so that no two share a fold.
DocxBuilder list_with_wide(Wide wide) {
  const std::string filler = filler_children();
  const std::string spaces(kLongNameSpaces, ' ');
  auto when = [&](Wide at) { return wide == at ? filler : std::string(); };
  const std::string numbering =
      "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\">" + when(Wide::LevelChildren) +
      "<w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/><w:pPr>" +
      when(Wide::LevelProperties) +
      "<w:ind w:left=\"420\" w:hanging=\"420\"/><w:outlineLvl w:val=\"2\"/></w:pPr></w:lvl>"
      "</w:abstractNum><w:abstractNum w:abstractNumId=\"2\"><w:lvl w:ilvl=\"0\">" +
      filler +
      "<w:pPr><w:ind w:left=\"999\"/></w:pPr></w:lvl></w:abstractNum>"
      "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num>"
      "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"2\"/></w:num>";
  const std::string styles =
      "<w:docDefaults><w:pPrDefault><w:pPr>" + when(Wide::Defaults) +
      "<w:spacing w:after=\"120\"/></w:pPr></w:pPrDefault></w:docDefaults>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Item\"><w:name w:val=\"" +
      (wide == Wide::StyleName ? spaces : std::string()) +
      "List 1\"/></w:style><w:style w:type=\"paragraph\" w:styleId=\"Unused\"><w:name w:val=\"" +
      counted_text(kLongNameSpaces) + "\"/></w:style>";
  std::string body;
  for (int k = 0; k < kListParagraphs; ++k) {
    body +=
        "<w:p><w:pPr><w:pStyle w:val=\"Item\"/><w:numPr><w:ilvl w:val=\"0\"/>"
        "<w:numId w:val=\"1\"/></w:numPr>"
        "<w:ind w:firstLine=\"" +
        std::to_string(k + 1) + "\"/></w:pPr><w:r><w:t>item</w:t></w:r></w:p>";
  }
  DocxBuilder b;
  b.styles(styles_xml(styles)).numbering(testdocx::wrap_w("w:numbering", numbering)).body(body);
  return b;
}

// The time to build the style sheet, walk the stories (asking each outline level) and fold every
// paragraph and its first run, once the package is open; checking on the way what each folds.
std::chrono::milliseconds resolve_list(Wide wide) {
  resolver_test::Model m;
  m.opened = testdocx::open_built(list_with_wide(wide));
  EXPECT_TRUE(m.opened.parts);
  if (!m.opened.parts) return {};
  const auto started = std::chrono::steady_clock::now();
  resolver_test::resolve_opened(m);
  if (!m.sheet) return {};
  const StyleSheet& sheet = *m.sheet;
  EXPECT_EQ(m.paragraphs.size(), static_cast<std::size_t>(kListParagraphs));
  std::int64_t first_line = 0;
  for (const Paragraph& p : m.paragraphs) {
    const ParagraphProps props = folded_paragraph_props(sheet, p);
    EXPECT_EQ(outline_level(sheet, p), 3u);
    EXPECT_EQ(props.num_id, 1);
    EXPECT_EQ(props.ind_left, 420);
    EXPECT_EQ(props.ind_hanging, 420);
    EXPECT_EQ(props.ind_first_line, ++first_line);
    EXPECT_EQ(props.spacing_after, 120);
    EXPECT_EQ(folded_first_run_props(sheet, p).run_props.sz, 21);
  }
  return testdocx::since(started);
}

TEST(WideSharedElements, AParagraphCostsWhatItSetsNotTheChildrenOfWhatItShares) {
  // Once each paragraph looked for the level's w:pPr among the level's children, read every
  // child of that w:pPr, looked for the document defaults' numbering among theirs and stripped
  // its style's name to see whether it names a heading: here seconds each where the yardstick
  // takes a fraction of one.
  const auto unused = resolve_list(Wide::Unused);
  const auto yardstick = std::max(unused, std::chrono::milliseconds(10));
  struct Case {
    std::string_view name;
    Wide wide;
  };
  const Case cases[] = {{"the list level's children", Wide::LevelChildren},
                        {"the list level's w:pPr", Wide::LevelProperties},
                        {"the document defaults' w:pPr", Wide::Defaults},
                        {"the name of the paragraphs' style", Wide::StyleName}};
  for (const Case& c : cases) {
    const auto shared = resolve_list(c.wide);
    EXPECT_LT(shared.count(), 10 * yardstick.count())
        << c.name << ": " << shared.count() << " ms, where no paragraph reads it " << unused.count()
        << " ms";
  }
}

}  // namespace
}  // namespace velqor
