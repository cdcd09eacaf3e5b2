// Forbidden tables and figures: which tables and paragraphs are reported, where, and with which
// counts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "checks/structure/content.h"
#include "content_fixture.h"
#include "loader/parts.h"
#include "object_text.h"
#include "xml/xml_ns.h"

namespace velqor::structure_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs check_forbidden_tables over the given body through check_body and returns one text line per
// finding, in the "part#index | rule | expected | actual" form that the tests compare.
std::vector<std::string> tables(const std::string& body) {
  return check_body(body, check_forbidden_tables);
}

// Runs check_forbidden_figures with forbid_figures switched on over the whole built document,
// headers included, and flattens each finding with kContentFindingText.
std::vector<std::string> figures(DocxBuilder& doc) {
  return flat_all(
      run_sub_check(doc, "structure: {forbid_figures: true}\n", check_forbidden_figures),
      kContentFindingText);
}

// An inline DrawingML picture. The picture uri in graphicData is what makes it count as one
// figure.
const std::string kInlinePicture =
    R"(<w:r><w:drawing><wp:inline><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:blipFill><a:blip r:embed="rId9"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)";
// A chart counts as a figure just as a picture does, so a paragraph with two pictures and this
// chart counts 3.
const std::string kChart =
    R"(<w:r><w:drawing><wp:inline><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart"><c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" r:id="rId8"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)";
// A VML picture inside w:pict counts as one figure.
const std::string kVmlPicture =
    R"(<w:r><w:pict><v:shape style="width:10pt;height:10pt"><v:imagedata r:id="rId7"/></v:shape></w:pict></w:r>)";
// A SmartArt diagram: its diagram uri is not counted, so a paragraph holding only this counts 0.
const std::string kSmartArt =
    R"(<w:r><w:drawing><wp:inline><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/diagram"><dgm:relIds xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" r:dm="rId6"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)";

// A text box (inside a DrawingML shape) whose one paragraph holds the given runs.
std::string text_box(const std::string& inner_runs) {
  // The box's w:txbxContent paragraph is walked as a paragraph of its own. In
  // EveryStoryAndTextBoxParagraph the outer paragraph is document#1 and the box's paragraph is
  // document#2, and a picture inside the box is counted for document#2.
  return R"(<w:r><w:drawing><wp:anchor><a:graphic><a:graphicData uri="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"><wps:wsp><wps:txbx><w:txbxContent><w:p>)" +
         inner_runs +
         R"(</w:p></w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>)";
}

// The nested table's paragraph comes first in document order. Table 1 is therefore reported at
// index 1 (内层), the first paragraph walked anywhere inside it. The nested table takes no number of
// its own, so the plain table is number 2.
TEST(ForbiddenTables, EachTopLevelTableAtItsFirstParagraph) {
  const std::string nested = table_of(para("内层"));
  // Table 1 starts with a nested table in its first cell; table 2 is plain.
  const std::string body =
      para("前言") + table_of(nested + para("外层")) + para("中间") + table_of(para("第二张"));
  const auto found = tables(body);
  // Paragraph indexes: 0 前言, 1 内层, 2 外层, 3 中间, 4 第二张.
  EXPECT_THAT(found,
              ElementsAre("document#1 | structure.table_forbidden | 不得出现表格 | 第 1 张表格",
                          "document#4 | structure.table_forbidden | 不得出现表格 | 第 2 "
                          "张表格"));
}

// A table finding points at a paragraph, not at a run, so run_index stays empty.
TEST(ForbiddenTables, MessageAndSeverity) {
  DocxBuilder doc;
  doc.body(table_of(para("甲")) + "<w:sectPr/>");
  const auto found =
      run_sub_check(doc, "structure: {forbid_tables: true}\n", check_forbidden_tables);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].message, "招标文件要求不得出现表格，请改为文字叙述。");
  EXPECT_EQ(found[0].severity, Severity::Major);
  EXPECT_TRUE(found[0].certain);
  EXPECT_FALSE(found[0].location.run_index.has_value());
}

TEST(ForbiddenTables, TablesOutsideTheBodyTopLevelAreNotCounted) {
  // A table inside a text box is not a top-level table of the body; one in a content control is.
  const std::string boxed = "<w:p>" + text_box("<w:r><w:t>框</w:t></w:r>") + "</w:p>";
  const std::string in_box_table =
      R"(<w:p><w:r><w:drawing><wp:anchor><a:graphic><a:graphicData uri="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"><wps:wsp><wps:txbx><w:txbxContent>)" +
      table_of(para("框内表")) +
      R"(</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r></w:p>)";
  const std::string in_sdt =
      "<w:sdt><w:sdtContent>" + table_of(para("控件内表")) + "</w:sdtContent></w:sdt>";
  // The text box's outer paragraph, its inner table and the content-control table are all walked.
  // Only the table in w:sdtContent is numbered, and it is table 1.
  const auto found = tables(boxed + in_box_table + in_sdt);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_THAT(found[0], ::testing::EndsWith("第 1 张表格"));
}

// Only the body is searched; a table in a header part yields no line here.
TEST(ForbiddenTables, TableInHeaderIsIgnored) {
  DocxBuilder doc;
  doc.body(para("正文") + "<w:sectPr/>");
  doc.header(testdocx::wrap_w("w:hdr", table_of(para("页眉表"))));
  EXPECT_THAT(
      flat_all(run_sub_check(doc, "structure: {}\n", check_forbidden_tables), kContentFindingText),
      IsEmpty());
}

// The empty table has no paragraph to point at, so it gives no finding but still takes number 1.
// The next table is reported as number 2, at document#0, which is its own first paragraph.
TEST(ForbiddenTables, TableWithoutParagraphKeepsItsNumber) {
  // A table with no walked paragraph (an empty cell) gives no finding but still counts.
  const std::string empty_table = "<w:tbl><w:tr><w:tc></w:tc></w:tr></w:tbl>";
  EXPECT_THAT(tables(empty_table + table_of(para("乙"))),
              ElementsAre("document#0 | structure.table_forbidden | "
                          "不得出现表格 | 第 2 张表格"));
}

// The document part has no w:body. The check must fail with exactly the error document_body gives
// for the same parts, and it must leave the findings vector empty.
TEST(ForbiddenTables, MissingBodyIsTheGroupsError) {
  DocxBuilder doc;
  doc.document(testdocx::wrap_w("w:document", ""));
  testdocx::OpenedDocx opened = testdocx::open_built(doc);
  ASSERT_TRUE(opened.parts);
  RuleFileResult rules = rule_set_from_yaml("structure: {forbid_tables: true}\n");
  ASSERT_TRUE(rules.ok());
  auto context = build_check_context(*opened.parts, *rules);
  ASSERT_TRUE(context.ok());
  std::vector<Finding> findings;
  const Status status = check_forbidden_tables(*context, findings);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.error(), document_body(*opened.parts).error());
  EXPECT_TRUE(findings.empty());
}

// count_figures is given the first body paragraph alone, so a text box's picture is not counted
// for the paragraph that holds the box. AlternateContent with a picture in both Choice and
// Fallback counts 1, not 2. Equation OLE previews count 0, while a sheet object's preview counts
// 1.
TEST(CountFigures, PicturesChartsAndTextBoxes) {
  struct Case {
    const char* name;
    std::string paragraph;
    std::size_t count;
  };
  const std::vector<Case> cases = {
      {"two pictures and a chart", "<w:p>" + kInlinePicture + kInlinePicture + kChart + "</w:p>",
       3},
      {"a VML picture", "<w:p>" + kVmlPicture + "</w:p>", 1},
      {"SmartArt is no figure", "<w:p>" + kSmartArt + "</w:p>", 0},
      {"a picture in a text box belongs to the box's paragraph",
       "<w:p>" + text_box(kInlinePicture) + "</w:p>", 0},
      {"a picture in alternate content counts once",
       "<w:p><mc:AlternateContent><mc:Choice Requires=\"wps\">" + kInlinePicture +
           "</mc:Choice><mc:Fallback>" + kVmlPicture + "</mc:Fallback></mc:AlternateContent></w:p>",
       1},
      {"text only", para("文字"), 0},
      // Former fault: the preview of every formula object counted as a picture.
      {"equation objects are text",
       "<w:p><w:r>" + testdocx::ole_object("Equation.3", "rId7") + "</w:r><w:r>" +
           testdocx::ole_object("Equation.DSMT4", "rId7") + "</w:r></w:p>",
       0},
      {"a sheet object's preview is a picture",
       "<w:p><w:r>" + testdocx::ole_object("Excel.Sheet.12", "rId7") + "</w:r></w:p>", 1},
      {"an Office Math formula", "<w:p>" + testdocx::office_math() + "</w:p>", 0},
  };
  for (const Case& c : cases) {
    DocxBuilder doc;
    doc.body(c.paragraph + "<w:sectPr/>");
    testdocx::OpenedDocx opened = testdocx::open_built(doc);
    ASSERT_TRUE(opened.parts);
    auto body = document_body(*opened.parts);
    ASSERT_TRUE(body.ok());
    // The first w:p child of the body; each case builds a body with just that one paragraph before
    // w:sectPr.
    const XmlNode p = body->child(ns::w, "p");
    EXPECT_EQ(count_figures(p), c.count) << c.name;
  }
}

// The header's paragraph is reported under its own part name as header1#0. The plain text
// paragraph gives no line.
TEST(ForbiddenFigures, EveryStoryAndTextBoxParagraph) {
  DocxBuilder doc;
  doc.body("<w:p>" + kInlinePicture + kInlinePicture + kChart + "</w:p>" +  // document#0
           "<w:p>" + text_box(kVmlPicture) + "</w:p>" +  // outer document#1, box document#2
           para("正文") + "<w:sectPr/>");
  doc.header(testdocx::wrap_w("w:hdr", "<w:p>" + kVmlPicture + "</w:p>"));
  const auto found = figures(doc);
  EXPECT_THAT(found,
              ElementsAre("document#0 | structure.figure_forbidden | 不得出现图表 | 3 张图片",
                          "document#2 | structure.figure_forbidden | 不得出现图表 | 1 张图片",
                          "header1#0 | structure.figure_forbidden | 不得出现图表 | 1 张图片"));
}

TEST(ForbiddenFigures, MessageAndOverride) {
  DocxBuilder doc;
  doc.body("<w:p>" + kInlinePicture + "</w:p><w:sectPr/>");
  // A per-rule override names the full rule id and sets that finding's severity to Blocking.
  const auto found = run_sub_check(doc,
                                   "structure: {forbid_figures: true}\nseverity_overrides: "
                                   "{structure.figure_forbidden: blocking}\n",
                                   check_forbidden_figures);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].message, "招标文件要求不得出现图表，请删除该图片。");
  EXPECT_EQ(found[0].severity, Severity::Blocking);
}

}  // namespace
}  // namespace velqor::structure_test
