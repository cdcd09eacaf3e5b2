// Runs, visible text, spans, field codes and character-range lookups of a paragraph.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/walker.h"
#include "model_fixture.h"

namespace velqor {
namespace {

using model_test::parse_element;
using model_test::record_of;

// One paragraph case: the markup placed inside <w:p>, then the visible text, spans and run count
// expected from it. In every case a span reads as start and end code-point offsets into the text,
// then the index of the run that gave them: 中文AB gives {0, 2, 0} and {2, 4, 1}.
struct TextCase {
  const char* name;
  const char* content;  // inside <w:p>
  std::string text;
  std::vector<RunSpan> spans;
  std::size_t runs;
};

// Each case fixes one rule of the text. Deleted text, sdtPr, a Fallback beside a Choice, text
// boxes and math runs give nothing. Inserted, moved, hyperlink, field, content-control and ruby
// runs count in document order. Offsets are code points, not bytes: 𠀀 is four bytes in UTF-8 yet
// spans 1..2, and zhōng中 spans 0..6.
TEST(ParagraphText, TextRulesAndSpans) {
  // In the breaks case, the span of four code points shows what each element gives: the page break
  // and the carriage return a newline each, the symbol one character, the non-breaking hyphen a
  // hyphen and the soft hyphen nothing. In the field case only run 3 holds text, so five runs give
  // the single span {0, 2, 3}.
  const std::vector<TextCase> cases = {
      {"tab between texts", "<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r>", "a\tb", {{0, 3, 0}}, 1},
      {"breaks and symbols",
       R"(<w:r><w:br w:type="page"/><w:cr/><w:sym w:font="Wingdings" w:char="F0FC"/>)"
       R"(<w:noBreakHyphen/><w:softHyphen/></w:r>)",
       "\n\n\xEF\xBF\xBC-",
       {{0, 4, 0}},
       1},
      {"deleted run is no run, inserted run is",
       R"(<w:del w:id="1"><w:r><w:delText>旧</w:delText></w:r></w:del>)"
       R"(<w:ins w:id="2"><w:r><w:t>新</w:t></w:r></w:ins>)",
       "新",
       {{0, 1, 0}},
       1},
      {"hyperlink, simple field and content control runs in order",
       R"(<w:r><w:t>A</w:t></w:r><w:hyperlink><w:r><w:t>B</w:t></w:r></w:hyperlink>)"
       R"(<w:fldSimple w:instr="PAGE"><w:r><w:t>C</w:t></w:r></w:fldSimple>)"
       R"(<w:sdt><w:sdtPr><w:r><w:t>X</w:t></w:r></w:sdtPr>)"
       R"(<w:sdtContent><w:r><w:t>D</w:t></w:r></w:sdtContent></w:sdt>)",
       "ABCD",
       {{0, 1, 0}, {1, 2, 1}, {2, 3, 2}, {3, 4, 3}},
       4},
      {"field instruction runs have no text",
       R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r>)"
       R"(<w:r><w:instrText xml:space="preserve"> TOC \o "1-3" </w:instrText></w:r>)"
       R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>目录</w:t></w:r>)"
       R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)",
       "目录",
       {{0, 2, 3}},
       5},
      {"text box text stays with the text box",
       R"(<w:r><w:t>x</w:t><w:drawing><wp:anchor><a:graphic><a:graphicData><wps:wsp><wps:txbx>)"
       R"(<w:txbxContent><w:p><w:r><w:t>框内</w:t></w:r></w:p></w:txbxContent>)"
       R"(</wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>)",
       "x",
       {{0, 1, 0}},
       1},
      {"phonetic guide: guide text then base text, one run",
       R"(<w:r><w:ruby><w:rubyPr/><w:rt><w:r><w:t>zhōng</w:t></w:r></w:rt>)"
       R"(<w:rubyBase><w:r><w:t>中</w:t></w:r></w:rubyBase></w:ruby></w:r>)",
       "zhōng中",
       {{0, 6, 0}},
       1},
      {"code-point spans",
       "<w:r><w:t>中文</w:t></w:r><w:r><w:t>AB</w:t></w:r>",
       "中文AB",
       {{0, 2, 0}, {2, 4, 1}},
       2},
      {"empty middle run gets no span",
       "<w:r><w:t>a</w:t></w:r><w:r><w:rPr><w:b/></w:rPr></w:r><w:r><w:t>𠀀</w:t></w:r>",
       "a𠀀",
       {{0, 1, 0}, {1, 2, 2}},
       3},
      {"empty paragraph", "<w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr>", "", {}, 0},
      {"alternate content: choice only",
       R"(<mc:AlternateContent><mc:Choice Requires="w14"><w:r><w:t>C</w:t></w:r></mc:Choice>)"
       R"(<mc:Fallback><w:r><w:t>F</w:t></w:r></mc:Fallback></mc:AlternateContent>)",
       "C",
       {{0, 1, 0}},
       1},
      {"alternate content: fallback when no choice",
       R"(<mc:AlternateContent><mc:Fallback><w:r><w:t>F</w:t></w:r></mc:Fallback>)"
       R"(</mc:AlternateContent><mc:AlternateContent/>)",
       "F",
       {{0, 1, 0}},
       1},
      {"custom XML and nested wrappers",
       R"(<w:customXml><w:smartTag><w:r><w:t>a</w:t></w:r></w:smartTag></w:customXml>)"
       R"(<w:sdt><w:sdtContent><w:customXml><w:r><w:t>b</w:t></w:r></w:customXml>)"
       R"(</w:sdtContent></w:sdt><w:sdt><w:sdtPr/></w:sdt>)",
       "ab",
       {{0, 1, 0}, {1, 2, 1}},
       2},
      {"text of a w:t ends at its first child element; loose run text is no text",
       R"(<w:r>loose<w:t>ab<w:x/>cd</w:t></w:r>)",
       "ab",
       {{0, 2, 0}},
       1},
      {"math zone runs are not w:r", "<m:oMath><m:r><m:t>x</m:t></m:r></m:oMath>", "", {}, 0},
      {"DrawingML text outside a text box counts by local name",
       "<w:r><w:drawing><a:p><a:r><a:t>图</a:t></a:r></a:p></w:drawing></w:r>",
       "图",
       {{0, 1, 0}},
       1},
      {"a text box standing directly in the paragraph gives it no runs",
       "<w:r><w:t>a</w:t></w:r><w:txbxContent><w:p><w:r><w:t>框</w:t></w:r></w:p></w:txbxContent>",
       "a",
       {{0, 1, 0}},
       1},
      {"moved-from and moved-to runs are runs",
       R"(<w:moveFrom><w:r><w:t>a</w:t></w:r></w:moveFrom><w:moveTo><w:r><w:t>b</w:t></w:r></w:moveTo>)",
       "ab",
       {{0, 1, 0}, {1, 2, 1}},
       2},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    // p stays alive for the whole iteration, since a record's text can view the bytes of its tree,
    // as the next test checks.
    auto p = parse_element("w:p", c.content);
    Paragraph record = record_of(p);
    const ParagraphText& text = paragraph_text(record);
    EXPECT_EQ(text.text, c.text);
    EXPECT_EQ(text.spans, c.spans);
    EXPECT_EQ(paragraph_runs(record).size(), c.runs);
    // Run indexes are dense from 0 to size - 1, and every run is a w:r element, even one reached
    // through a hyperlink, field, content control or Choice wrapper.
    for (std::size_t i = 0; i < paragraph_runs(record).size(); ++i) {
      EXPECT_EQ(paragraph_runs(record)[i].index, i);
      EXPECT_TRUE(paragraph_runs(record)[i].element.is(ns::w, "r"));
    }
  }
}

// A text that is one text node of the tree views the tree's bytes; any other text is the
// record's own: a copy of the record views its own copy, and a move takes the held bytes along,
// so both read their text after the original is gone.
TEST(ParagraphText, OneTextNodeIsViewedOthersAreHeld) {
  // viewed tells whether the text's bytes should lie inside the parsed paragraph's source rather
  // than in storage owned by the record.
  struct ViewCase {
    const char* name;
    const char* content;  // inside <w:p>
    std::string text;
    bool viewed;
  };
  const std::vector<ViewCase> cases = {
      {"one run", "<w:r><w:rPr><w:b/></w:rPr><w:t>甲乙</w:t></w:r>", "甲乙", true},
      {"one run among empty ones", "<w:r><w:t></w:t></w:r><w:r><w:t>甲</w:t></w:r><w:r/>", "甲",
       true},
      {"two runs", "<w:r><w:t>甲</w:t></w:r><w:r><w:t>乙</w:t></w:r>", "甲乙", false},
      {"two texts in one run", "<w:r><w:t>甲</w:t><w:t>乙</w:t></w:r>", "甲乙", false},
      {"a text and a tab", "<w:r><w:t>甲</w:t><w:tab/></w:r>", "甲\t", false},
      {"a tab alone", "<w:r><w:tab/></w:r>", "\t", false},
  };
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = parse_element("w:p", c.content);
    const std::string_view source = p.element().source();
    // The record lives on the heap so it can be destroyed below while its copy and its moved-to
    // twin still exist.
    auto record = std::make_unique<Paragraph>(record_of(p));
    const std::string_view text = paragraph_text(*record).text;
    EXPECT_EQ(text, c.text);
    const bool in_tree =
        text.data() >= source.data() && text.data() < source.data() + source.size();
    EXPECT_EQ(in_tree, c.viewed);

    // The copy is taken before the move, so it copies a full record; original comes from the view
    // read before either.
    Paragraph copied = *record;
    Paragraph moved = std::move(*record);
    const char* original = text.data();
    record.reset();
    for (const Paragraph* other : {&copied, &moved}) {
      const std::string_view kept = paragraph_text(*other).text;
      EXPECT_EQ(kept, c.text);
      // A held text may or may not keep its address through a move, so the moved record is checked
      // only for viewed texts. The copy must point at the tree's bytes when viewed and elsewhere
      // when held.
      if (c.viewed || other == &copied) {
        EXPECT_EQ(kept.data() == original, c.viewed);
      }
    }
  }
}

// Runs and text are filled on first request and then kept. Asking for the text fills the runs on
// the way, and a second request returns the same object, as the equal addresses show.
TEST(ParagraphText, CellsAreFilledOnceAndKept) {
  auto p = parse_element("w:p", "<w:r><w:t>a</w:t></w:r>");
  Paragraph record = record_of(p);
  EXPECT_FALSE(record.runs_filled);
  EXPECT_FALSE(record.text.has_value());
  const ParagraphText& first = paragraph_text(record);
  EXPECT_TRUE(record.runs_filled);  // the text fills the runs first
  EXPECT_EQ(&paragraph_text(record), &first);
  EXPECT_EQ(&paragraph_runs(record), &record.runs);
}

TEST(ParagraphText, RunTextOfSingleRun) {
  // The run mixes w:t, w:delText and w:tab: run_text keeps 甲 and the tab as \t and drops the
  // deleted text.
  auto p = parse_element("w:p", "<w:r><w:t>甲</w:t><w:delText>乙</w:delText><w:tab/></w:r>");
  Paragraph record = record_of(p);
  EXPECT_EQ(run_text(paragraph_runs(record)[0].element), "甲\t");
  std::string text = "前";
  // append_run_text adds to what the string already holds instead of replacing it.
  append_run_text(paragraph_runs(record)[0].element, text);
  EXPECT_EQ(text, "前甲\t");
}

// Each run holding instruction text gives one entry: its w:instrText pieces are joined (A and B
// become AB) and spaces are kept as written. Deleted instruction text, a simple field's w:instr
// attribute and instruction text inside a text box add nothing.
TEST(FieldCodes, OneEntryPerInstructionRunAsWritten) {
  auto p = parse_element(
      "w:p",
      R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r>)"
      R"(<w:r><w:instrText xml:space="preserve"> PAGE</w:instrText></w:r>)"
      R"(<w:r><w:instrText xml:space="preserve"> \* MERGEFORMAT </w:instrText></w:r>)"
      R"(<w:r><w:delInstrText> OLD </w:delInstrText></w:r>)"
      R"(<w:fldSimple w:instr=" NUMPAGES "><w:r><w:t>3</w:t></w:r></w:fldSimple>)"
      R"(<w:r><w:instrText>A</w:instrText><w:instrText>B</w:instrText></w:r>)"
      R"(<w:r><w:drawing><w:txbxContent><w:p><w:r><w:instrText>INBOX</w:instrText></w:r></w:p>)"
      R"(</w:txbxContent></w:drawing></w:r>)");
  Paragraph record = record_of(p);
  EXPECT_EQ(paragraph_field_codes(record),
            (std::vector<std::string>{" PAGE", R"( \* MERGEFORMAT )", "AB"}));

  auto empty = parse_element("w:p", "");
  EXPECT_TRUE(paragraph_field_codes(record_of(empty)).empty());
}

// Run 0 covers code points [0, 2), run 1 is empty, and run 2 covers [2, 4). A range yields each
// run it overlaps: 1..3 gives runs 0 and 2, and 4..9 lies past the end and gives none. An empty
// range at 1 falls inside run 0 and gives it. An empty range at 2, where run 0 ends and run 2
// starts, gives neither.
TEST(RunsOverlappingChars, HalfOpenRanges) {
  auto p = parse_element("w:p", "<w:r><w:t>中文</w:t></w:r><w:r/><w:r><w:t>AB</w:t></w:r>");
  Paragraph record = record_of(p);
  struct Case {
    std::size_t start, end;
    std::vector<std::uint32_t> runs;
  };
  const std::vector<Case> cases = {
      {1, 3, {0, 2}}, {2, 2, {}}, {1, 1, {0}}, {0, 4, {0, 2}}, {2, 4, {2}}, {4, 9, {}}, {0, 1, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
    EXPECT_EQ(runs_overlapping_chars(record, c.start, c.end), c.runs);
  }
}

}  // namespace
}  // namespace velqor
