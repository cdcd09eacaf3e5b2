// The story walk: order, context, indexes and location texts; the wrapper and table helpers.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/walker.h"
#include "model_fixture.h"
#include "peak_memory.h"
#include "sanitizer.h"
#include "wml_text.h"

namespace velqor {
namespace {

using model_test::open_built;
using model_test::parse_element;
using testdocx::DocxBuilder;
using testdocx::heading;
using testdocx::wrap_w;

// Builds one paragraph of one run. The text goes in unescaped, so callers pass only text without
// XML markup characters.
std::string para(std::string_view text) {
  return "<w:p><w:r><w:t>" + std::string(text) + "</w:t></w:r></w:p>";
}

// The fields expect_records checks for one record: visible text, row and cell (empty outside
// tables), table depth, the text box flag, the styles of all enclosing tables outer first, the
// innermost table's style, its first-row flag, and the location text.
struct Expected {
  std::string text;
  std::optional<std::uint32_t> row, cell;
  std::uint32_t depth;
  bool in_textbox;
  std::vector<std::string> table_styles;
  std::optional<std::string> table_style;
  bool first_row;
  std::string location;
};

// Copies the record's table styles into strings so they compare against plain string lists.
std::vector<std::string> styles_of(const Paragraph& record) {
  return {record.table_styles.begin(), record.table_styles.end()};
}

// Compares records to expectations in order. The size is asserted first so neither list is indexed
// past its end. Each record's index must equal its position, which holds when a single story is
// walked.
void expect_records(const std::vector<Paragraph>& records, const std::vector<Expected>& expected) {
  ASSERT_EQ(records.size(), expected.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Paragraph& r = records[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(testing::Message() << "record " << i << " " << e.text);
    EXPECT_EQ(paragraph_text(r).text, e.text);
    EXPECT_EQ(r.index, i);
    EXPECT_EQ(r.row, e.row);
    EXPECT_EQ(r.cell, e.cell);
    EXPECT_EQ(r.table_depth, e.depth);
    EXPECT_EQ(r.in_textbox, e.in_textbox);
    EXPECT_EQ(styles_of(r), e.table_styles);
    EXPECT_EQ(r.table_style, e.table_style);
    EXPECT_EQ(r.table_first_row, e.first_row);
    EXPECT_EQ(paragraph_location(r), e.location);
    EXPECT_TRUE(r.node.is(ns::w, "p"));
  }
}

// A body with text boxes (DrawingML with a VML fallback, and VML alone), nested tables,
// wrapped rows and cells, and block-level content controls, custom XML and alternate content.
const char* const kMixedBody =
    R"(<w:p><w:r><w:t>前言</w:t></w:r></w:p>)"
    R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t xml:space="preserve">  1 总则  </w:t></w:r></w:p>)"
    R"(<w:p><w:r><w:t>主段</w:t></w:r>)"
    R"(<w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wp:anchor><a:graphic><a:graphicData>)"
    R"(<wps:wsp><wps:txbx><w:txbxContent><w:p><w:r><w:t>框一</w:t></w:r></w:p></w:txbxContent></wps:txbx></wps:wsp>)"
    R"(</a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape><v:textbox>)"
    R"(<w:txbxContent><w:p><w:r><w:t>框一VML</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict>)"
    R"(</mc:Fallback></mc:AlternateContent></w:r>)"
    R"(<w:r><w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:t>框二</w:t></w:r></w:p>)"
    R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>框二表</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)"
    R"(</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>)"
    R"(<w:tbl><w:tblPr><w:tblStyle w:val="A"/></w:tblPr><w:tblGrid/>)"
    R"(<w:tr><w:tc><w:tcPr/><w:p><w:r><w:t>r0c0</w:t></w:r></w:p></w:tc>)"
    R"(<w:tc><w:p><w:r><w:t>r0c1</w:t></w:r></w:p>)"
    R"(<w:tbl><w:tblPr><w:tblStyle w:val="B"/><w:tblLook w:firstRow="0" w:val="04A0"/></w:tblPr>)"
    R"(<w:tr><w:tc><w:p><w:r><w:t>in00</w:t></w:r></w:p></w:tc></w:tr>)"
    R"(<w:tr><w:sdt><w:sdtContent><w:tc><w:p><w:r><w:t>in10</w:t></w:r></w:p></w:tc></w:sdtContent></w:sdt>)"
    R"(<w:tc><w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>in11</w:t></w:r></w:p></w:tc></w:tr>)"
    R"(</w:tbl><w:p><w:r><w:t>r0c1b</w:t></w:r></w:p></w:tc></w:tr>)"
    R"(<w:bookmarkStart w:id="0" w:name="x"/>)"
    R"(<w:customXml><w:tr><w:tc><w:p><w:r><w:t>r1c0</w:t></w:r></w:p></w:tc></w:tr></w:customXml>)"
    R"(</w:tbl>)"
    R"(<w:sdt><w:sdtPr><w:alias w:val="x"/></w:sdtPr><w:sdtContent>)"
    R"(<w:p><w:r><w:t>sdt</w:t></w:r></w:p></w:sdtContent></w:sdt>)"
    R"(<w:sdt><w:sdtPr><w:alias w:val="empty"/></w:sdtPr></w:sdt>)"
    R"(<w:customXml w:element="c"><w:p><w:r><w:t>custom</w:t></w:r></w:p></w:customXml>)"
    R"(<mc:AlternateContent><mc:Choice Requires="w14"><w:p><w:r><w:t>choice</w:t></w:r></w:p></mc:Choice>)"
    R"(<mc:Fallback><w:p><w:r><w:t>fallback</w:t></w:r></w:p></mc:Fallback></mc:AlternateContent>)"
    R"(<mc:AlternateContent><mc:Fallback><w:p><w:r><w:t>only fallback</w:t></w:r></w:p></mc:Fallback>)"
    R"(</mc:AlternateContent><w:sectPr/>)";

// Walking kMixedBody shows the following. Text box paragraphs follow the paragraph that holds
// them. Only the Choice of an AlternateContent is walked, so 框一VML never appears. sdt, customXml
// and AlternateContent wrappers at block, row and cell level are looked through. The bookmark
// between rows and the empty sdt give no record.
TEST(WalkStory, OrderContextAndLocations) {
  DocxBuilder builder;
  builder.body(kMixedBody);
  auto doc = open_built(builder);
  ASSERT_TRUE(doc.parts);
  auto records =
      walk_story(*doc.parts, "document", PartName("word/document.xml"), heading_level_closure);
  ASSERT_TRUE(records.ok()) << records.error();

  const std::vector<std::string> none;
  const std::vector<std::string> a = {"A"};
  const std::vector<std::string> ab = {"A", "B"};
  const auto n = std::nullopt;
  // Before any heading, a location starts with 正文 and the 1-based number. A heading reads its
  // trimmed title. Later paragraphs read the title, then 文本框内 and 表格内 as they apply, then their
  // number counted over the whole story. in11 has Heading1 style but stands in a table, so it
  // opens no title. in00 to in11 have no first-row flag because their table's tblLook sets
  // firstRow to 0.
  const std::vector<Expected> expected = {
      {"前言", n, n, 0, false, none, n, false, "正文 第1段"},
      {"  1 总则  ", n, n, 0, false, none, n, false, "1 总则"},
      {"主段", n, n, 0, false, none, n, false, "1 总则 > 第3段"},
      {"框一", n, n, 0, true, none, n, false, "1 总则 > 文本框内 第4段"},
      {"框二", n, n, 0, true, none, n, false, "1 总则 > 文本框内 第5段"},
      {"框二表", 0, 0, 1, true, none, n, true, "1 总则 > 文本框内 表格内 第6段"},
      {"r0c0", 0, 0, 1, false, a, "A", true, "1 总则 > 表格内 第7段"},
      {"r0c1", 0, 1, 1, false, a, "A", true, "1 总则 > 表格内 第8段"},
      {"in00", 0, 0, 2, false, ab, "B", false, "1 总则 > 表格内 第9段"},
      {"in10", 1, 0, 2, false, ab, "B", false, "1 总则 > 表格内 第10段"},
      {"in11", 1, 1, 2, false, ab, "B", false, "1 总则 > 表格内 第11段"},
      {"r0c1b", 0, 1, 1, false, a, "A", true, "1 总则 > 表格内 第12段"},
      {"r1c0", 1, 0, 1, false, a, "A", true, "1 总则 > 表格内 第13段"},
      {"sdt", n, n, 0, false, none, n, false, "1 总则 > 第14段"},
      {"custom", n, n, 0, false, none, n, false, "1 总则 > 第15段"},
      {"choice", n, n, 0, false, none, n, false, "1 总则 > 第16段"},
      {"only fallback", n, n, 0, false, none, n, false, "1 总则 > 第17段"},
  };
  expect_records(*records, expected);
  for (const Paragraph& r : *records) {
    EXPECT_EQ(r.label, "document");
    EXPECT_EQ(r.part, "word/document.xml");
  }

  // The walk depends only on the package: a second walk gives equal records.
  auto again =
      walk_story(*doc.parts, "document", PartName("word/document.xml"), heading_level_closure);
  ASSERT_TRUE(again.ok());
  ASSERT_EQ(again->size(), records->size());
  for (std::size_t i = 0; i < records->size(); ++i) {
    // Equal nodes show both walks reach the same elements of the package's tree.
    EXPECT_EQ((*again)[i].node, (*records)[i].node);
    EXPECT_EQ(paragraph_location((*again)[i]), paragraph_location((*records)[i]));
  }
}

// The inner table's tblStyle is empty: it adds nothing to table_styles and leaves table_style
// unset, yet depth still counts the table. The inner cell index is 1 because the empty <w:tc/>
// before it counts as cell 0. The trailing <w:p/> of the outer cell is back under style A.
TEST(WalkStory, InnerTableWithEmptyStyleKeepsOuterStylesOnly) {
  DocxBuilder builder;
  builder.body(R"(<w:tbl><w:tblPr><w:tblStyle w:val="A"/></w:tblPr><w:tr><w:tc>)"
               R"(<w:tbl><w:tblPr><w:tblStyle w:val=""/></w:tblPr><w:tr><w:tc/><w:tc>)" +
               para("x") + R"(</w:tc></w:tr></w:tbl><w:p/></w:tc></w:tr></w:tbl>)");
  auto doc = open_built(builder);
  ASSERT_TRUE(doc.parts);
  auto records =
      walk_story(*doc.parts, "document", PartName("word/document.xml"), heading_level_closure);
  ASSERT_TRUE(records.ok());
  ASSERT_EQ(records->size(), 2u);
  const Paragraph& inner = (*records)[0];
  EXPECT_EQ(styles_of(inner), std::vector<std::string>{"A"});
  EXPECT_EQ(inner.table_style, std::nullopt);
  EXPECT_EQ(inner.table_depth, 2u);
  EXPECT_EQ(inner.cell, 1u);
  EXPECT_EQ((*records)[1].table_style, "A");
}

// Each heading closes open headings of its own level or deeper: C2 replaces B2 under A1, and D1
// closes both. A skipped level leaves no gap, so E3 sits right under D1. The long title is trimmed
// and cut to 40 characters, all x here. The blank level-2 title adds an empty step, hence the
// doubled space in the last location. Numbers count headings too: p is paragraph 3.
TEST(WalkStory, HeadingStackAndTitles) {
  DocxBuilder builder;
  const std::string long_title = " " + std::string(45, 'x') + "中 ";
  builder.body(heading(1, "A1") + heading(2, "B2") + para("p") + heading(2, "C2") +
               heading(1, "D1") + heading(3, "E3") + para("q") + heading(1, long_title) +
               heading(2, "  ") + para("r"));
  auto doc = open_built(builder);
  ASSERT_TRUE(doc.parts);
  auto records =
      walk_story(*doc.parts, "document", PartName("word/document.xml"), heading_level_closure);
  ASSERT_TRUE(records.ok());
  std::vector<std::string> locations;
  for (const Paragraph& r : *records) locations.push_back(paragraph_location(r));
  const std::string cut(40, 'x');
  EXPECT_EQ(locations, (std::vector<std::string>{"A1", "A1 > B2", "A1 > B2 > 第3段", "A1 > C2",
                                                 "D1", "D1 > E3", "D1 > E3 > 第7段", cut,
                                                 cut + " > ", cut + " >  > 第10段"}));
}

TEST(WalkStory, LineBreaksAndTabsOfATitleReadAsSpaces) {
  DocxBuilder builder;
  builder.body(R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>第一章</w:t><w:br/>)"
               R"(<w:t>总则</w:t><w:tab/><w:t>说明</w:t></w:r></w:p>)");
  auto doc = open_built(builder);
  ASSERT_TRUE(doc.parts);
  auto records =
      walk_story(*doc.parts, "document", PartName("word/document.xml"), heading_level_closure);
  ASSERT_TRUE(records.ok());
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ(paragraph_location((*records)[0]), "第一章 总则 说明");
}

// The outline function is asked once per main-story paragraph outside tables, in order, before any
// location is set, hence the empty location inside it. The host paragraph @1 has empty text
// because text box text stays with the text box. Since tb counts as a heading, the table paragraph
// after it reads under tb. The header paragraph is not asked and starts from 页眉, with no title
// carried over.
TEST(WalkStory, OutlineFunctionSeesOnlyMainStoryParagraphsOutsideTables) {
  DocxBuilder builder;
  builder.body(para("a") + R"(<w:p><w:r><w:pict><v:shape><v:textbox><w:txbxContent>)" + para("tb") +
               R"(</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>)" +
               R"(<w:tbl><w:tr><w:tc>)" + para("cell") + R"(</w:tc></w:tr></w:tbl>)");
  builder.header(wrap_w("w:hdr", para("h")));
  auto doc = open_built(builder);
  ASSERT_TRUE(doc.parts);
  std::vector<std::string> asked;
  OutlineLevelFn every_paragraph_level_1 = [&](const Paragraph& p) -> std::optional<std::uint32_t> {
    EXPECT_TRUE(paragraph_location(p).empty());
    asked.push_back(std::string(paragraph_text(p).text) + "@" + std::to_string(p.index));
    return 1;
  };
  auto records = walk_all_stories(*doc.parts, every_paragraph_level_1);
  ASSERT_TRUE(records.ok());
  // The text box paragraph counts as a heading too; the table and header paragraphs are not asked.
  EXPECT_EQ(asked, (std::vector<std::string>{"a@0", "@1", "tb@2"}));
  ASSERT_EQ(records->size(), 5u);
  EXPECT_EQ(paragraph_location((*records)[2]), "tb");
  EXPECT_EQ(paragraph_location((*records)[3]), "tb > 表格内 第4段");
  EXPECT_EQ(paragraph_location((*records)[4]), "页眉 第1段");
}

// Stories come in this order: main document, header, footer, footnotes, endnotes, comments. Each
// has its own label and part name, and its paragraph index starts again at 0. Each location starts
// with the story's word (页眉, 页脚, 脚注, 尾注, 批注). The separator footnote's paragraph has no text but
// is still a record. The heading in the header gives no title, since only the main story is asked.
TEST(WalkAllStories, StoriesInOrderWithTheirOwnIndexes) {
  DocxBuilder builder;
  builder.body(para("正文"));
  builder.header(wrap_w("w:hdr", heading(1, "页眉标题") + para("h2")));
  builder.footer(wrap_w("w:ftr", para("f1")));
  builder.footnotes(wrap_w(
      "w:footnotes",
      R"(<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>)"
      R"(<w:footnote w:id="1">)" +
          para("注一") + para("注一续") + R"(</w:footnote>)" +
          R"(<w:footnote w:id="2"><w:tbl><w:tr><w:tc>)" + para("注表") +
          R"(</w:tc></w:tr></w:tbl></w:footnote>)"));
  builder.endnotes(wrap_w("w:endnotes", R"(<w:endnote w:id="1">)" + para("尾注") + "</w:endnote>"));
  builder.comments(wrap_w("w:comments", R"(<w:comment w:id="0">)" + para("批注") + "</w:comment>"));
  auto doc = open_built(builder);
  ASSERT_TRUE(doc.parts);
  auto records = walk_all_stories(*doc.parts, heading_level_closure);
  ASSERT_TRUE(records.ok()) << records.error();

  std::vector<std::string> seen;
  for (const Paragraph& r : *records) {
    seen.push_back(std::string(r.label) + "|" + std::string(r.part) + "|" +
                   std::to_string(r.index) + "|" + paragraph_location(r) + "|" +
                   std::string(paragraph_text(r).text));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "document|word/document.xml|0|正文 第1段|正文",
                      "header1|word/header1.xml|0|页眉 第1段|页眉标题",
                      "header1|word/header1.xml|1|页眉 第2段|h2",
                      "footer1|word/footer1.xml|0|页脚 第1段|f1",
                      "footnotes|word/footnotes.xml|0|脚注 第1段|",
                      "footnotes|word/footnotes.xml|1|脚注 第2段|注一",
                      "footnotes|word/footnotes.xml|2|脚注 第3段|注一续",
                      "footnotes|word/footnotes.xml|3|脚注 表格内 第4段|注表",
                      "endnotes|word/endnotes.xml|0|尾注 第1段|尾注",
                      "comments|word/comments.xml|0|批注 第1段|批注",
                  }));
}

// Location texts are kept in blocks the records share: many records fill several blocks, and
// a record copied out of its list keeps reading its own text once the list is gone.
TEST(WalkAllStories, LocationsOutliveTheirListAndSpanBlocks) {
  DocxBuilder builder;
  std::string body = heading(1, std::string(40, 'h'));
  constexpr int kParagraphs = 3000;
  for (int i = 0; i < kParagraphs; ++i) body += para("p");
  builder.body(body);
  auto doc = open_built(builder);
  ASSERT_TRUE(doc.parts);
  std::optional<Paragraph> first, last;
  {
    auto records = walk_all_stories(*doc.parts, heading_level_closure);
    ASSERT_TRUE(records.ok());
    ASSERT_EQ(records->size(), std::size_t{kParagraphs + 1});
    // Record 0 is the heading and reads only its title; record i reads the title and the number i
    // + 1, since the heading is paragraph 1.
    for (std::size_t i = 1; i < records->size(); ++i) {
      ASSERT_EQ(paragraph_location((*records)[i]),
                std::string(40, 'h') + " > 第" + std::to_string(i + 1) + "段");
    }
    // Copies are taken inside the scope; the list and its records are destroyed at the closing
    // brace, before the locations are read again.
    first = records->front();
    last = records->back();
  }
  EXPECT_EQ(paragraph_location(*first), std::string(40, 'h'));
  EXPECT_EQ(paragraph_location(*last),
            std::string(40, 'h') + " > 第" + std::to_string(kParagraphs + 1) + "段");
}

// The titles a paragraph stands under are held once, by their headings: a walk of many
// paragraphs, or of many headings, under nine (eight) headings of 40 Chinese characters holds
// what it holds under titles of one character. Each record kept a copy of the titles above it:
// some 90 to 100 MiB more here for either shape.
TEST(WalkAllStories, TitlesAboveARecordAreNotCopiedIntoIt) {
  if (testdocx::kAddressSanitizer) {
    GTEST_SKIP() << "the sanitizer holds freed memory back: the peak would measure its quarantine";
  }
  constexpr int kRecords = 100'000;
  // Two shapes that stress titles: many plain paragraphs below nine nested headings, or many
  // level-9 headings each standing under eight long ones.
  struct Shape {
    const char* what;
    int long_headings;     // headings of levels 1 up, each titled `title_chars` characters
    std::string repeated;  // what follows them, kRecords times
  };
  const Shape shapes[] = {{"paragraphs under nine headings", 9, "<w:p/>"},
                          {"level-9 headings under eight", 8, heading(9, "x")}};
  for (const Shape& shape : shapes) {
    // growth[0] holds the peak growth in KiB with one-character titles and growth[1] with
    // 40-character ones; title_chars == 40 picks the slot.
    long growth[2] = {};
    for (const int title_chars : {1, 40}) {
      std::string body;
      for (int level = 1; level <= shape.long_headings; ++level) {
        // The title of level n is the digit n followed by title_chars - 1 copies of 章: "1" for one
        // character, and "1" plus 39 章 for forty.
        std::string title = std::to_string(level);
        for (int k = 1; k < title_chars; ++k) title += "章";
        body += heading(level, title);
      }
      for (int i = 0; i < kRecords; ++i) body += shape.repeated;
      DocxBuilder builder;
      builder.body(body);
      auto doc = open_built(builder);
      ASSERT_TRUE(doc.parts);
      // The part is parsed before: only the walk is measured.
      ASSERT_TRUE(part_xml(*doc.parts, doc.parts->main).ok());
      growth[title_chars == 40] = testdocx::peak_growth_kib([&] {
        auto records = walk_all_stories(*doc.parts, heading_level_closure);
        // The expected count is every repeated record plus the long headings, 100000 + 9 or 100000
        // + 8. Any failed or wrongly sized walk ends the process with status 1 from inside the
        // measured function.
        if (!records.ok() || records->size() != std::size_t{kRecords} + shape.long_headings) {
          ::_exit(1);
        }
      });
      ASSERT_GE(growth[title_chars == 40], 0) << shape.what;
    }
    // Forty-character titles may cost less than 16 MiB (16 * 1024 KiB) of extra peak memory over
    // one-character titles for the same walk.
    EXPECT_LT(growth[1], growth[0] + 16 * 1024)
        << shape.what << ": " << growth[0] << " KiB with "
        << "one-character titles, " << growth[1] << " KiB with 40";
  }
}

// A record's label, part and table styles view the walk's own store: neither the caller's
// arguments nor the list of records need to live on.
TEST(WalkStory, RecordTextsOutliveTheArgumentsAndTheList) {
  // Two nested tables styled Outer and Inner: x sits in the inner cell, and the empty <w:p/> after
  // the inner table sits in the outer cell.
  DocxBuilder builder;
  builder.body(R"(<w:tbl><w:tblPr><w:tblStyle w:val="Outer"/></w:tblPr><w:tr><w:tc>)"
               R"(<w:tbl><w:tblPr><w:tblStyle w:val="Inner"/></w:tblPr><w:tr><w:tc>)" +
               para("x") + R"(</w:tc></w:tr></w:tbl><w:p/></w:tc></w:tr></w:tbl>)");
  auto doc = open_built(builder);
  ASSERT_TRUE(doc.parts);
  std::optional<Paragraph> inner, outer;
  {
    // Label and part live on the heap and are freed right after the walk, so the records can still
    // read them only if the walk keeps its own copies.
    auto label = std::make_unique<std::string>("document");
    auto part = std::make_unique<PartName>("word/document.xml");
    auto records = walk_story(*doc.parts, *label, *part, heading_level_closure);
    label.reset();
    part.reset();
    ASSERT_TRUE(records.ok());
    ASSERT_EQ(records->size(), 2u);
    // The records are copied out; the list dies at the closing brace.
    inner = (*records)[0];
    outer = (*records)[1];
  }
  EXPECT_EQ(inner->label, "document");
  EXPECT_EQ(inner->part, "word/document.xml");
  EXPECT_EQ(styles_of(*inner), (std::vector<std::string>{"Outer", "Inner"}));
  EXPECT_EQ(inner->table_style, "Inner");
  EXPECT_EQ(styles_of(*outer), std::vector<std::string>{"Outer"});
  EXPECT_EQ(outer->table_style, "Outer");
  EXPECT_EQ(paragraph_location(*outer), "正文 表格内 第2段");
}

// Each story in a list of its own, as walk_story walks it alone: the same records, named as a
// reader calls their story, all viewing one text store however many stories there are.
TEST(WalkEachStory, EachStoryAsWalkedAloneInOneStore) {
  // Two headers and a footer give four stories, and each header's list restarts at 页眉 第1段.
  DocxBuilder builder;
  builder.body(para("正文"))
      .header(wrap_w("w:hdr", para("页眉一") + para("页眉二")))
      .header(wrap_w("w:hdr", para("页眉三")))
      .footer(wrap_w("w:ftr", para("页脚")));
  auto doc = open_built(builder);
  ASSERT_TRUE(doc.parts);
  const std::vector<StoryRef> stories = list_stories(*doc.parts);
  ASSERT_EQ(stories.size(), 4u);
  // walk_each_story returns one list per story, in the order of stories.
  auto each = walk_each_story(*doc.parts, stories, heading_level_closure);
  ASSERT_TRUE(each.ok()) << each.error();
  ASSERT_EQ(each->size(), 4u);

  const std::vector<std::vector<std::string>> locations = {
      {"正文 第1段"}, {"页眉 第1段", "页眉 第2段"}, {"页眉 第1段"}, {"页脚 第1段"}};
  for (std::size_t k = 0; k < stories.size(); ++k) {
    SCOPED_TRACE(stories[k].label);
    auto alone = walk_story(*doc.parts, stories[k].label, stories[k].part, heading_level_closure);
    ASSERT_TRUE(alone.ok());
    const std::vector<Paragraph>& records = (*each)[k];
    ASSERT_EQ(records.size(), locations[k].size());
    ASSERT_EQ(alone->size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(paragraph_location(records[i]), locations[k][i]);
      EXPECT_EQ(paragraph_location(records[i]), paragraph_location((*alone)[i]));
      EXPECT_EQ(records[i].label, stories[k].label);
      EXPECT_EQ(records[i].part, stories[k].part.str());
      EXPECT_EQ(records[i].node, (*alone)[i].node);
      EXPECT_EQ(records[i].index, i);
      // Every record of every story shares one texts store, so each compares equal to the store of
      // the first record of the first story.
      EXPECT_EQ(records[i].texts, (*each)[0][0].texts);
    }
  }

  // The first story that cannot be read ends the walk with its message.
  const std::vector<StoryRef> missing = {stories[1], {"header9", PartName("word/header9.xml")}};
  auto failed = walk_each_story(*doc.parts, missing, heading_level_closure);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "文档内不存在该部件：word/header9.xml");
}

TEST(WalkAllStories, FirstBrokenStoryEndsTheWalk) {
  DocxBuilder builder;
  builder.body(para("a"));
  // A header that is not well-formed XML makes the whole walk fail, and its message starts with
  // the part name.
  builder.header("<w:hdr");  // not well-formed
  auto doc = open_built(builder);
  ASSERT_TRUE(doc.parts);
  auto records = walk_all_stories(*doc.parts, heading_level_closure);
  ASSERT_FALSE(records.ok());
  EXPECT_TRUE(records.error().starts_with("部件 word/header1.xml 不是合法 XML："))
      << records.error();

  // An empty outline function finds no headings.
  DocxBuilder plain;
  plain.body(heading(1, "标题"));
  auto plain_doc = open_built(plain);
  ASSERT_TRUE(plain_doc.parts);
  // A default-constructed OutlineLevelFn is empty, so a heading style alone marks no heading and
  // the location stays the plain 正文 第1段.
  auto unheaded = walk_all_stories(*plain_doc.parts, OutlineLevelFn());
  ASSERT_TRUE(unheaded.ok());
  EXPECT_EQ(paragraph_location((*unheaded)[0]), "正文 第1段");

  // walk_story on a part absent from the package fails with a message naming that part.
  auto missing =
      walk_story(*doc.parts, "header9", PartName("word/header9.xml"), heading_level_closure);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "文档内不存在该部件：word/header9.xml");
}

// With no w:body, the root's direct paragraphs are walked; 深处, inside the unknown w:other element,
// is not reached.
TEST(WalkStory, MainPartWithoutBodyWalksItsRoot) {
  DocxBuilder builder;
  builder.document(wrap_w("w:document", para("直接") + "<w:other>" + para("深处") + "</w:other>"));
  auto doc = open_built(builder);
  ASSERT_TRUE(doc.parts);
  auto records = walk_story(*doc.parts, "document", doc.parts->main, heading_level_closure);
  ASSERT_TRUE(records.ok());
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ(paragraph_text((*records)[0]).text, "直接");
}

// Two records result: the innermost cell's paragraph and the text box paragraph inside it. The
// text box paragraph keeps the context of the cell that holds it: depth 80, one style per level
// from T0 to T79, row 0 and cell 0. Here w:txbxContent stands right under w:pict and is still
// found.
TEST(WalkStory, DeepNestingWithinTheParserLimit) {
  // 80 tables inside one another (three elements a level), a text box in the innermost cell.
  constexpr int kLevels = 80;
  std::string body;
  for (int i = 0; i < kLevels; ++i) {
    body +=
        "<w:tbl><w:tblPr><w:tblStyle w:val=\"T" + std::to_string(i) + "\"/></w:tblPr><w:tr><w:tc>";
  }
  body += R"(<w:p><w:r><w:pict><w:txbxContent><w:p><w:r><w:t>深</w:t></w:r></w:p></w:txbxContent>)"
          R"(</w:pict></w:r></w:p>)";
  for (int i = 0; i < kLevels; ++i) body += "</w:tc></w:tr></w:tbl>";
  DocxBuilder builder;
  builder.body(body);
  auto doc = open_built(builder);
  ASSERT_TRUE(doc.parts);
  auto records =
      walk_story(*doc.parts, "document", PartName("word/document.xml"), heading_level_closure);
  ASSERT_TRUE(records.ok()) << records.error();
  ASSERT_EQ(records->size(), 2u);
  const Paragraph& inner = (*records)[1];
  EXPECT_EQ(paragraph_text(inner).text, "深");
  EXPECT_EQ(inner.table_depth, static_cast<std::uint32_t>(kLevels));
  EXPECT_EQ(inner.table_styles.size(), static_cast<std::size_t>(kLevels));
  EXPECT_EQ(inner.table_style, "T79");
  EXPECT_TRUE(inner.in_textbox);
  EXPECT_EQ(inner.row, 0u);
  EXPECT_EQ(inner.cell, 0u);
  EXPECT_EQ(paragraph_location(inner), "正文 文本框内 表格内 第2段");
}

// An sdt gives only what its sdtContent holds, so the p in sdtPr and the sdtEndPr are dropped.
// customXml is looked through. An AlternateContent gives its Choice, or its Fallback when it has
// no Choice, and nothing when empty. Comments and text nodes are skipped.
TEST(Wrappers, ChildrenAndParentThroughWrappers) {
  auto body = parse_element(
      "w:body",
      R"(<w:p/><w:sdt><w:sdtPr><w:p/></w:sdtPr><w:sdtContent><w:customXml><w:tbl/></w:customXml>)"
      R"(<mc:AlternateContent><mc:Choice><w:bookmarkStart/></mc:Choice></mc:AlternateContent>)"
      R"(</w:sdtContent><w:sdtEndPr/></w:sdt><!-- note -->text<mc:AlternateContent/>)"
      R"(<mc:AlternateContent><mc:Fallback><w:sectPr/></mc:Fallback></mc:AlternateContent>)");
  std::vector<XmlNode> children = children_through_wrappers(body.element());
  std::vector<std::string> names;
  for (XmlNode c : children) names.emplace_back(c.local_name());
  EXPECT_EQ(names, (std::vector<std::string>{"p", "tbl", "bookmarkStart", "sectPr"}));

  // Children found through wrappers report the body as their parent, skipping the sdt, customXml
  // and AlternateContent layers between. The parsed root has no parent, and the result tests
  // false.
  EXPECT_EQ(parent_through_wrappers(children[1]), body.element());
  EXPECT_EQ(parent_through_wrappers(children[2]), body.element());
  EXPECT_EQ(parent_through_wrappers(children[0]), body.element());
  EXPECT_FALSE(parent_through_wrappers(body.element()));

  // A wrapper in a foreign namespace is no wrapper.
  auto foreign = parse_element("w:body", R"(<x:sdt xmlns:x="urn:x"><w:p/></x:sdt>)");
  std::vector<XmlNode> kept = children_through_wrappers(foreign.element());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].local_name(), "sdt");
  // The sdt in the foreign namespace is an ordinary element, so it is the parent of its w:p.
  EXPECT_EQ(parent_through_wrappers(kept[0].first_element_child()), kept[0]);
}

// Only the Choice is searched, and a text box inside a found text box is not collected. The
// deleted run's text box is still collected, so deletion does not hide it.
TEST(Wrappers, TextboxContentsFoundOnceAndNotNested) {
  auto p = parse_element(
      "w:p",
      R"(<w:r><mc:AlternateContent><mc:Choice><w:drawing><w:txbxContent>)"
      R"(<w:p><w:r><w:pict><w:txbxContent/></w:pict></w:r></w:p></w:txbxContent></w:drawing>)"
      R"(</mc:Choice><mc:Fallback><w:pict><w:txbxContent/></w:pict></mc:Fallback></mc:AlternateContent></w:r>)"
      R"(<w:del><w:r><w:pict><w:txbxContent/></w:pict></w:r></w:del>)");
  std::vector<XmlNode> found;
  collect_textbox_contents(p.element(), found);
  ASSERT_EQ(found.size(), 2u);  // the choice's text box and the one in the deleted run
  // found[0] comes from the Choice's w:drawing, not the Fallback's w:pict; found[1] sits under
  // pict, then r, then del.
  EXPECT_TRUE(found[0].parent().is(ns::w, "drawing"));
  EXPECT_TRUE(found[1].parent().parent().parent().is(ns::w, "del"));
}

// A recognized firstRow wins over val: " True " and "on" give true even against val 0000, and "0"
// gives false against 04A0; "yes" gives false. Without firstRow, val is read as hex in either
// letter case, and the 0x0020 bit decides: 04A0 and ...0020 set it, 0400 and ...FFDF clear it.
// Empty, non-hex or space-led values, a bare tblLook and unprefixed attributes give false. No
// tblLook at all gives true.
TEST(Tables, FirstRowFlag) {
  struct Case {
    const char* table_content;
    bool first_row;
  };
  const std::vector<Case> cases = {
      {"", true},
      {"<w:tblPr/>", true},
      {R"(<w:tblPr><w:tblLook w:firstRow=" True " w:val="0000"/></w:tblPr>)", true},
      {R"(<w:tblPr><w:tblLook w:firstRow="on"/></w:tblPr>)", true},
      {R"(<w:tblPr><w:tblLook w:firstRow="0" w:val="04A0"/></w:tblPr>)", false},
      {R"(<w:tblPr><w:tblLook w:firstRow="yes"/></w:tblPr>)", false},
      {R"(<w:tblPr><w:tblLook w:val="04A0"/></w:tblPr>)", true},
      {R"(<w:tblPr><w:tblLook w:val="0400"/></w:tblPr>)", false},
      {R"(<w:tblPr><w:tblLook w:val="04a0"/></w:tblPr>)", true},
      {R"(<w:tblPr><w:tblLook w:val=""/></w:tblPr>)", false},
      {R"(<w:tblPr><w:tblLook w:val="04G0"/></w:tblPr>)", false},
      {R"(<w:tblPr><w:tblLook w:val=" 04A0"/></w:tblPr>)", false},
      {R"(<w:tblPr><w:tblLook w:val="FFFFFFFFFFFF0020"/></w:tblPr>)", true},
      {R"(<w:tblPr><w:tblLook w:val="FFFFFFFFFFFFFFDF"/></w:tblPr>)", false},
      {R"(<w:tblPr><w:tblLook/></w:tblPr>)", false},
      {R"(<w:tblPr><w:tblLook firstRow="1" val="0020"/></w:tblPr>)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table_content);
    auto table = parse_element("w:tbl", c.table_content);
    EXPECT_EQ(table_first_row_flag(table.element()), c.first_row);
  }
}

// Accepted: a Heading or 标题 prefix in any letter case, then optional space, then one digit from 1
// to 9, with surrounding whitespace trimmed; the escaped bytes between prefix and digit in the 5
// and 6 cases are skipped too. Rejected: two-digit or zero levels, anything after the digit such
// as Char or a second number, text before the prefix, a missing digit, a bare digit, and the
// escaped digit-like sequence after 标题.
TEST(Headings, LevelFromStyleId) {
  struct Case {
    const char* id;
    std::optional<std::uint32_t> level;
  };
  const std::vector<Case> cases = {
      {"Heading1", 1},
      {"heading 2", 2},
      {"HEADING 4", 4},
      {"标题3", 3},
      {" Heading9\n", 9},
      {"Heading\xE3\x80\x80\t5", 5},
      {"HeAdInG\x1C"
       "6",
       6},
      {"Heading 10", {}},
      {"1", {}},
      {"Heading1Char", {}},
      {"Heading0", {}},
      {"", {}},
      {"   ", {}},
      {"标题\xEF\xBC\x93", {}},
      {"Heading", {}},
      {"Heading 1 2", {}},
      {"xHeading1", {}},
      {"标题 7", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(heading_level_from_style(c.id), c.level);
  }
}

// Only w:pStyle inside w:pPr is read, and only its style id: a digit-only id, an outline level,
// and a pStyle standing directly in the paragraph each give no level.
TEST(Headings, ParagraphHeadingLevelReadsStyleIdOnly) {
  auto h2 = parse_element("w:p", R"(<w:pPr><w:pStyle w:val="Heading2"/></w:pPr>)");
  auto digit = parse_element("w:p", R"(<w:pPr><w:pStyle w:val="2"/></w:pPr>)");
  auto outline = parse_element("w:p", R"(<w:pPr><w:outlineLvl w:val="0"/></w:pPr>)");
  auto bare = parse_element("w:p", R"(<w:pStyle w:val="Heading2"/>)");
  EXPECT_EQ(heading_level_closure(model_test::record_of(h2)), 2u);
  EXPECT_EQ(paragraph_heading_level(model_test::record_of(digit)), std::nullopt);
  EXPECT_EQ(paragraph_heading_level(model_test::record_of(outline)), std::nullopt);
  EXPECT_EQ(paragraph_heading_level(model_test::record_of(bare)), std::nullopt);
}

}  // namespace
}  // namespace velqor
