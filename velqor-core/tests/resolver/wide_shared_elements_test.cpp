// Elements many paragraphs share, the list level of a list, the document defaults and a paragraph
// style: a paragraph of its own formatting costs what it sets, however many children the shared
// element has and however long its style's name; and what each paragraph folds from them is what
// they say. Likewise the runs of one paragraph share its w:pPr: a run costs what it sets, however
// long that w:pPr.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "build_speed.h"
#include "docx_builder.h"
#include "long_values.h"
#include "resolver/cascade.h"
#include "resolver_fixture.h"
#include "xml/xml_ns.h"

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

// The runs of the one paragraph under a long w:pPr.
constexpr int kRuns = 50'000;

// The runs of one paragraph asked in turn, as the font check asks them: each finds the
// paragraph's fold and layers by the paragraph, never by comparing its w:pPr again. A hundred
// times the w:pPr costs the runs about what it costs once, where comparing it at each run took
// seconds.
TEST(WideSharedElements, TheRunsOfAParagraphFindItsFoldByTheParagraph) {
  const auto timed_runs = [](std::size_t letters) {
    const resolver_test::Model m =
        resolver_test::open_model(testdocx::runs_under_long_paragraph_format(letters, kRuns));
    if (!m.sheet || m.paragraphs.size() != 1) {
      ADD_FAILURE() << "the document did not open as one paragraph";
      return std::chrono::microseconds::max();
    }
    const StyleSheet& sheet = *m.sheet;
    const Paragraph& p = m.paragraphs.front();
    return testdocx::best_time(2, [&] {
      int wrong = 0;
      int i = 0;
      for (const RunRef& run : paragraph_runs(p)) {
        const XmlNode rpr = run.element.child(ns::w, "rPr");
        const std::int64_t size = 20 + i++ % 8;
        // The mark's font is the paragraph mark's alone: the runs keep Word's own.
        const auto folded = shared_folded_run_props(sheet, p, rpr);
        if (folded->run_props.sz != size || folded->run_props.east_asia != "宋体") ++wrong;
        const std::vector<PropertyLayer> layers = run_layers(sheet, p, rpr, kRunDirectLabel);
        if (layers.empty() || layers.back().run_props.sz != size) ++wrong;
      }
      EXPECT_EQ(i, kRuns);
      EXPECT_EQ(wrong, 0);
    });
  };
  const auto once = timed_runs(20'000);
  const auto hundred_times = timed_runs(2'000'000);
  // Goal: the same time, with 100 ms for the clock and the machine.
  const auto goal = testdocx::grown_goal(once, 1);
  testdocx::report_time("50,000 runs of a paragraph of a 2,000,000-letter w:pPr",
                        std::chrono::ceil<std::chrono::milliseconds>(hundred_times), goal);
  EXPECT_LT(hundred_times, testdocx::goal_limit(goal));
}

}  // namespace
}  // namespace velqor
