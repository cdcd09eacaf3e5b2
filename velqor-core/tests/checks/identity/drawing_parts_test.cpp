// The texts a reader sees on a chart or a SmartArt diagram kept in parts of their own: every
// label, the text boxes drawn on a chart, the Office 2016 charts, each searched at the paragraph
// that shows it; and a part that cannot be read, said rather than passed over.
#include <string>
#include <string_view>
#include <vector>

#include "identity_fixture.h"

namespace velqor::identity_test::drawing_parts {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr std::string_view kChartRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart";
constexpr std::string_view kChartExRel =
    "http://schemas.microsoft.com/office/2014/relationships/chartEx";
constexpr std::string_view kUserShapesRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartUserShapes";
constexpr std::string_view kDiagramDataRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/diagramData";
constexpr std::string_view kDiagramDrawingRel =
    "http://schemas.microsoft.com/office/2007/relationships/diagramDrawing";
constexpr std::string_view kHyperlinkRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
constexpr std::string_view kImageRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
constexpr std::string_view kOleObjectRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/oleObject";

// A paragraph that shows the chart rIdChart.
std::string chart_paragraph() {
  return R"(<w:p><w:r><w:drawing><wp:inline><wp:docPr id="1" name="图表 1"/><a:graphic>)"
         R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">)"
         R"(<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
         R"(r:id="rIdChart"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>)";
}

// An Office 2016 chart (rIdChartEx) as Word writes it: in the first branch of an
// mc:AlternateContent, a picture of it for older readers in the other.
std::string chartex_drawing() {
  return R"(<w:drawing><wp:inline><wp:docPr id="2" name="图表 2"/><a:graphic>)"
         R"(<a:graphicData uri="http://schemas.microsoft.com/office/drawing/2014/chartex">)"
         R"(<cx:chart xmlns:cx="http://schemas.microsoft.com/office/drawing/2014/chartex" )"
         R"(r:id="rIdChartEx"/></a:graphicData></a:graphic></wp:inline></w:drawing>)";
}
std::string chartex_paragraph() {
  return R"(<w:p><w:r><mc:AlternateContent )"
         R"(xmlns:cx1="http://schemas.microsoft.com/office/drawing/2015/9/8/chartex">)"
         R"(<mc:Choice Requires="cx1">)" +
         chartex_drawing() +
         R"(</mc:Choice><mc:Fallback><w:t>此图表在此版本的 Word 中不可用</w:t></mc:Fallback>)"
         R"(</mc:AlternateContent></w:r></w:p>)";
}

// A paragraph that shows the SmartArt diagram whose data part is rIdDm.
std::string diagram_paragraph() {
  return R"(<w:p><w:r><w:drawing><wp:inline><wp:docPr id="3" name="图示 1"/><a:graphic>)"
         R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/diagram">)"
         R"(<dgm:relIds xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" )"
         R"(r:dm="rIdDm" r:lo="rIdLo" r:qs="rIdQs" r:cs="rIdCs"/></a:graphicData></a:graphic>)"
         R"(</wp:inline></w:drawing></w:r></w:p>)";
}

std::string chart_part(std::string_view content) {
  return R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
         R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
         R"(xmlns:c15="http://schemas.microsoft.com/office/drawing/2012/chart" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)" +
         std::string(content) + "</c:chartSpace>";
}

std::string chartex_part(std::string_view content) {
  return R"(<cx:chartSpace xmlns:cx="http://schemas.microsoft.com/office/drawing/2014/chartex" )"
         R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)" +
         std::string(content) + "</cx:chartSpace>";
}

// The text boxes drawn on a chart, one holding `text`, its alt text `alt`.
std::string user_shapes_part(std::string_view text, std::string_view alt = "") {
  return R"(<c:userShapes xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
         R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
         R"(xmlns:cdr="http://schemas.openxmlformats.org/drawingml/2006/chartDrawing">)"
         R"(<cdr:relSizeAnchor><cdr:from><cdr:x>0.1</cdr:x><cdr:y>0.1</cdr:y></cdr:from>)"
         R"(<cdr:to><cdr:x>0.4</cdr:x><cdr:y>0.2</cdr:y></cdr:to><cdr:sp macro="" textlink="">)"
         R"(<cdr:nvSpPr><cdr:cNvPr id="2" name="文本框 1" descr=")" +
         std::string(alt) +
         R"("/><cdr:cNvSpPr txBox="1"/></cdr:nvSpPr>)"
         R"(<cdr:spPr/><cdr:txBody><a:bodyPr/><a:p><a:r><a:t>)" +
         std::string(text) +
         "</a:t></a:r></a:p></cdr:txBody></cdr:sp></cdr:relSizeAnchor></c:userShapes>";
}

// A bar chart of one series, written as `series` says.
std::string bar_chart(std::string_view series) {
  return R"(<c:chart><c:plotArea><c:barChart><c:ser><c:idx val="0"/><c:order val="0"/>)" +
         std::string(series) + "</c:ser></c:barChart></c:plotArea></c:chart>";
}

// A SmartArt data part holding `text` in its one point (its run's properties `rpr`), naming its
// drawing rIdDsp.
std::string diagram_data_part(std::string_view text, std::string_view rpr = "") {
  return R"(<dgm:dataModel xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" )"
         R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
         R"(<dgm:ptLst><dgm:pt modelId="1"><dgm:t><a:bodyPr/><a:p><a:r>)" +
         std::string(rpr) + "<a:t>" + std::string(text) +
         R"(</a:t></a:r></a:p></dgm:t></dgm:pt></dgm:ptLst><dgm:extLst>)"
         R"(<a:ext uri="http://schemas.microsoft.com/office/drawing/2008/diagram">)"
         R"(<dsp:dataModelExt xmlns:dsp="http://schemas.microsoft.com/office/drawing/2008/diagram" )"
         R"(relId="rIdDsp" minVer="http://schemas.openxmlformats.org/drawingml/2006/diagram"/>)"
         R"(</a:ext></dgm:extLst></dgm:dataModel>)";
}

// The drawing Word keeps of a SmartArt diagram, its one shape holding `text`.
std::string diagram_drawing_part(std::string_view text) {
  return R"(<dsp:drawing xmlns:dsp="http://schemas.microsoft.com/office/drawing/2008/diagram" )"
         R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><dsp:spTree>)"
         R"(<dsp:sp modelId="{1}"><dsp:nvSpPr><dsp:cNvPr id="0" name=""/><dsp:cNvSpPr/>)"
         R"(</dsp:nvSpPr><dsp:spPr/><dsp:txBody><a:bodyPr/><a:p><a:r><a:t>)" +
         std::string(text) + "</a:t></a:r></a:p></dsp:txBody></dsp:sp></dsp:spTree></dsp:drawing>";
}

// A part of the package and a relationship of one.
struct Part {
  std::string name;
  std::string xml;
};
struct Rel {
  std::string source, id;
  std::string_view type;
  std::string target;
  bool external = false;
};

DocxBuilder package(const std::string& body, const std::vector<Part>& parts,
                    const std::vector<Rel>& rels) {
  DocxBuilder doc;
  doc.body(body);
  for (const Part& part : parts) doc.part(part.name, part.xml);
  for (const Rel& rel : rels) {
    doc.relationship(rel.source, rel.id, std::string(rel.type), rel.target, rel.external);
  }
  return doc;
}

const Rel kShowsChart{"word/document.xml", "rIdChart", kChartRel, "charts/chart1.xml"};
const Rel kShowsChartEx{"word/document.xml", "rIdChartEx", kChartExRel, "charts/chartEx1.xml"};
const Rel kChartTextBoxes{"word/charts/chart1.xml", "rIdShapes", kUserShapesRel,
                          "../drawings/drawing1.xml"};

constexpr std::string_view kRules =
    "  blacklist: [星河建设, 张三, '2023']\n  check_field_codes: true\n";

// A case of the tables below: a body, the parts and relationships it comes with, and the findings
// it gives.
struct DrawingCase {
  std::string name;
  std::string body;
  std::vector<Part> parts;
  std::vector<Rel> rels;
  std::vector<std::string> found;
};

std::vector<std::string> where_and_what(const DocxBuilder& doc) {
  const BuiltContext built = build_context(doc, only(kRules));
  if (!built.context) return {"NO CONTEXT"};
  const FindingsResult findings = check_identity(*built.context);
  if (!findings) return {"ERROR: " + fmt_run_error(findings.error())};
  return testdocx::flat_all(*findings, "{where} | {actual}");
}

// Every text Word draws on a chart is searched as the chart's cached labels are, at the paragraph
// that shows the chart: categories of two levels, a text box drawn on it, labels taken from
// cells, an Office 2016 chart's categories, series names, titles and the workbook it links. Its
// numbers are values, not text. So are the targets of the links in a SmartArt diagram's text and
// the text of the drawing Word keeps of it.
TEST(IdentityDrawingParts, EveryTextDrawnOnAChartIsSearched) {
  const std::string keyword = "正文 第1段 | 图形里的文字中出现“星河建设”";
  const std::string person = "正文 第1段 | 图形里的文字中出现“张三”";
  const DrawingCase cases[] = {
      {"categories of two levels, 星河建设 the outer label",
       chart_paragraph(),
       {{"word/charts/chart1.xml",
         chart_part(bar_chart(
             R"(<c:cat><c:multiLvlStrRef><c:f>Sheet1!$A$2:$B$3</c:f><c:multiLvlStrCache>)"
             R"(<c:ptCount val="2"/><c:lvl><c:pt idx="0"><c:v>一月</c:v></c:pt><c:pt idx="1">)"
             R"(<c:v>二月</c:v></c:pt></c:lvl><c:lvl><c:pt idx="0"><c:v>星河建设</c:v></c:pt>)"
             R"(</c:lvl></c:multiLvlStrCache></c:multiLvlStrRef></c:cat>)"))}},
       {kShowsChart},
       {keyword}},
      {"a text box drawn on the chart",
       chart_paragraph(),
       {{"word/charts/chart1.xml",
         chart_part(bar_chart("") + R"(<c:userShapes r:id="rIdShapes"/>)")},
        {"word/drawings/drawing1.xml", user_shapes_part("编制：张三")}},
       {kShowsChart, kChartTextBoxes},
       {person}},
      {"data labels taken from cells",
       chart_paragraph(),
       {{"word/charts/chart1.xml",
         chart_part(bar_chart(
             R"(<c:extLst><c:ext uri="{02D57815-91ED-43cb-92C2-25804820EDAC}"><c15:datalabelsRange>)"
             R"(<c15:f>Sheet1!$D$2:$D$3</c15:f><c15:dlblRangeCache><c:ptCount val="1"/>)"
             R"(<c:pt idx="0"><c:v>星河建设</c:v></c:pt></c15:dlblRangeCache>)"
             R"(</c15:datalabelsRange></c:ext></c:extLst>)"))}},
       {kShowsChart},
       {keyword}},
      {"an Office 2016 chart's categories and series name, not its numbers",
       chartex_paragraph(),
       {{"word/charts/chartEx1.xml",
         chartex_part(
             R"(<cx:chartData><cx:data id="0"><cx:strDim type="cat"><cx:f>Sheet1!$A$2:$A$3</cx:f>)"
             R"(<cx:lvl ptCount="2"><cx:pt idx="0">一月</cx:pt><cx:pt idx="1">星河建设</cx:pt>)"
             R"(</cx:lvl></cx:strDim><cx:numDim type="val"><cx:f>Sheet1!$B$2:$B$3</cx:f>)"
             R"(<cx:lvl ptCount="2" formatCode="General"><cx:pt idx="0">2023</cx:pt>)"
             R"(<cx:pt idx="1">12</cx:pt></cx:lvl></cx:numDim></cx:data></cx:chartData>)"
             R"(<cx:chart><cx:plotArea><cx:plotAreaRegion><cx:series layoutId="waterfall">)"
             R"(<cx:tx><cx:txData><cx:f>Sheet1!$B$1</cx:f><cx:v>张三</cx:v></cx:txData></cx:tx>)"
             R"(<cx:dataId val="0"/></cx:series></cx:plotAreaRegion></cx:plotArea></cx:chart>)")}},
       {kShowsChartEx},
       {keyword, person}},
      {"an Office 2016 chart's title",
       chartex_paragraph(),
       {{"word/charts/chartEx1.xml",
         chartex_part(
             R"(<cx:chart><cx:title pos="t"><cx:tx><cx:rich><a:bodyPr/><a:p><a:r>)"
             R"(<a:t>星河建设</a:t></a:r></a:p></cx:rich></cx:tx></cx:title></cx:chart>)")}},
       {kShowsChartEx},
       {keyword}},
      {"an Office 2016 chart's linked workbook",
       chartex_paragraph(),
       {{"word/charts/chartEx1.xml",
         chartex_part(R"(<cx:chartData><cx:externalData r:id="rIdData" cx:autoUpdate="0"/>)"
                      R"(<cx:data id="0"/></cx:chartData><cx:chart/>)")}},
       {kShowsChartEx,
        {"word/charts/chartEx1.xml", "rIdData", kOleObjectRel,
         R"(file:///C:\Users\liming\星河建设.xlsx)", true}},
       {"正文 第1段 | 链接图表的数据文件地址中出现“星河建设”",
        R"(正文 第1段 | 链接图表的数据文件地址中出现本机路径：C:\Users\liming\星河建设.xlsx)"}},
      {"an Office 2016 chart in a branch Word does not show",
       R"(<w:p><w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:t>图</w:t></mc:Choice>)"
       R"(<mc:Fallback>)" +
           chartex_drawing() + R"(</mc:Fallback></mc:AlternateContent></w:r></w:p>)",
       {{"word/charts/chartEx1.xml",
         chartex_part(R"(<cx:chart><cx:title><cx:tx><cx:txData><cx:v>星河建设</cx:v>)"
                      R"(</cx:txData></cx:tx></cx:title></cx:chart>)")}},
       {kShowsChartEx},
       {}},
      {"a link in a SmartArt diagram's text",
       diagram_paragraph(),
       {{"word/diagrams/data1.xml",
         diagram_data_part("项目部", R"(<a:rPr><a:hlinkClick r:id="rIdLink"/></a:rPr>)")}},
       {{"word/document.xml", "rIdDm", kDiagramDataRel, "diagrams/data1.xml"},
        {"word/diagrams/data1.xml", "rIdLink", kHyperlinkRel, "http://www.xinghe.cn/星河建设/",
         true}},
       {"正文 第1段 | 超链接地址中出现“星河建设”"}},
      {"the alt text of a text box drawn on the chart",
       chart_paragraph(),
       {{"word/charts/chart1.xml",
         chart_part(bar_chart("") + R"(<c:userShapes r:id="rIdShapes"/>)")},
        {"word/drawings/drawing1.xml", user_shapes_part("说明", "编制人张三")}},
       {kShowsChart, kChartTextBoxes},
       {"正文 第1段 | 图片的替代文字中出现“张三”"}},
      {"a picture of a SmartArt diagram linked to its file",
       diagram_paragraph(),
       {{"word/diagrams/data1.xml",
         R"(<dgm:dataModel xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" )"
         R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
         R"(<dgm:ptLst><dgm:pt modelId="1"><dgm:spPr><a:blipFill><a:blip r:link="rIdPic"/>)"
         R"(</a:blipFill></dgm:spPr><dgm:t><a:bodyPr/><a:p><a:r><a:t>项目部</a:t></a:r></a:p>)"
         R"(</dgm:t></dgm:pt></dgm:ptLst></dgm:dataModel>)"}},
       {{"word/document.xml", "rIdDm", kDiagramDataRel, "diagrams/data1.xml"},
        {"word/diagrams/data1.xml", "rIdPic", kImageRel,
         R"(file:///C:\Users\liming\星河建设\logo.png)", true}},
       {"正文 第1段 | 链接图片的文件地址中出现“星河建设”",
        R"(正文 第1段 | 链接图片的文件地址中出现本机路径：C:\Users\liming\星河建设\logo.png)"}},
      {"a SmartArt diagram's text as last drawn",
       diagram_paragraph(),
       {{"word/diagrams/data1.xml", diagram_data_part("项目部")},
        {"word/diagrams/drawing1.xml", diagram_drawing_part("星河建设项目部")}},
       {{"word/document.xml", "rIdDm", kDiagramDataRel, "diagrams/data1.xml"},
        {"word/document.xml", "rIdDsp", kDiagramDrawingRel, "diagrams/drawing1.xml"}},
       {keyword}},
  };
  for (const DrawingCase& c : cases) {
    EXPECT_THAT(where_and_what(package(c.body, c.parts, c.rels)), ElementsAreArray(c.found))
        << c.name;
  }
}

// A chart with a text box drawn on it and an Office 2016 chart, each shown by two paragraphs:
// what their texts hold is reported at each paragraph that shows them.
TEST(IdentityDrawingParts, ChartTextBoxesAndOffice2016ChartsAtEachParagraph) {
  const DocxBuilder doc =
      package(chart_paragraph() + chartex_paragraph() + chart_paragraph() + chartex_paragraph(),
              {{"word/charts/chart1.xml",
                chart_part(bar_chart("") + R"(<c:userShapes r:id="rIdShapes"/>)")},
               {"word/drawings/drawing1.xml", user_shapes_part("编制：张三")},
               {"word/charts/chartEx1.xml",
                chartex_part(R"(<cx:chart><cx:title><cx:tx><cx:txData><cx:v>星河建设</cx:v>)"
                             R"(</cx:txData></cx:tx></cx:title></cx:chart>)")}},
              {kShowsChart, kShowsChartEx, kChartTextBoxes});
  EXPECT_THAT(where_and_what(doc), ElementsAre("正文 第1段 | 图形里的文字中出现“张三”",
                                               "正文 第2段 | 图形里的文字中出现“星河建设”",
                                               "正文 第3段 | 图形里的文字中出现“张三”",
                                               "正文 第4段 | 图形里的文字中出现“星河建设”"));
}

// A chart or diagram whose part cannot be read is said at the first paragraph that shows it, once
// however many show it, and the check goes on: a keyword after it is still found.
TEST(IdentityDrawingParts, APartThatCannotBeReadIsSaid) {
  // A chart part with one broken start tag, 星河科技有限公司 in its title, shown twice.
  const DocxBuilder broken = package(
      chart_paragraph() + chart_paragraph() + para("星河建设"),
      {{"word/charts/chart1.xml",
        chart_part(R"(<c:chart><c:title x=><c:tx><c:rich><a:p><a:r><a:t>星河科技有限公司</a:t>)"
                   R"(</a:r></a:p></c:rich></c:tx></c:title></c:chart>)")}},
      {kShowsChart});
  const BuiltContext built = build_context(broken, only(kRules));
  ASSERT_TRUE(built.context);
  const FindingsResult findings = check_identity(*built.context);
  ASSERT_TRUE(findings);
  EXPECT_THAT(
      testdocx::flat_all(*findings, kIdentityFindingText),
      ElementsAre(StartsWith("identity.blacklist | blocking | certain | document | 正文 第3段 |"),
                  "identity.drawing_text.unread | review | uncertain | document | 正文 第1段 | - | "
                  "- | 这个图表保存在文档里的数据已损坏，程序读不出图表里的文字，没有在其中查找身份"
                  "关键词、联系方式和本机路径。请人工查看图表里的文字，确认没有公司名称、人员姓名"
                  "或联系方式。 | 图表里的文字不出现投标人身份信息 | "
                  "未检查该图表里的文字（chart1.xml）"));

  const std::string unread_chart = "正文 第1段 | 未检查该图表里的文字（";
  const DrawingCase cases[] = {
      {"a SmartArt diagram's data part",
       diagram_paragraph() + diagram_paragraph(),
       {{"word/diagrams/data1.xml", "<dgm:dataModel"}},
       {{"word/document.xml", "rIdDm", kDiagramDataRel, "diagrams/data1.xml"}},
       {"正文 第1段 | 未检查该SmartArt 图形里的文字（data1.xml）"}},
      {"the text boxes drawn on a chart: the chart's own text is still searched",
       chart_paragraph(),
       {{"word/charts/chart1.xml", chart_part(bar_chart(R"(<c:tx><c:v>星河建设</c:v></c:tx>)") +
                                              R"(<c:userShapes r:id="rIdShapes"/>)")},
        {"word/drawings/drawing1.xml", "<c:userShapes><cdr:sp>"}},
       {kShowsChart, kChartTextBoxes},
       {unread_chart + "drawing1.xml）", "正文 第1段 | 图形里的文字中出现“星河建设”"}},
      {"a chart's relationships, which name its text boxes",
       chart_paragraph(),
       {{"word/charts/chart1.xml", chart_part(bar_chart(R"(<c:tx><c:v>星河建设</c:v></c:tx>)") +
                                              R"(<c:userShapes r:id="rIdShapes"/>)")},
        {"word/charts/_rels/chart1.xml.rels", "<Relationships"}},
       {kShowsChart},
       {unread_chart + "chart1.xml.rels）", "正文 第1段 | 图形里的文字中出现“星河建设”"}},
      {"an Office 2016 chart's part",
       chartex_paragraph(),
       {{"word/charts/chartEx1.xml", chartex_part("<cx:chart><cx:title x=></cx:chart>")}},
       {kShowsChartEx},
       {unread_chart + "chartEx1.xml）"}},
      {"a chart part the package does not hold",
       chart_paragraph(),
       {},
       {kShowsChart},
       {unread_chart + "chart1.xml）"}},
  };
  for (const DrawingCase& c : cases) {
    EXPECT_THAT(where_and_what(package(c.body, c.parts, c.rels)), ElementsAreArray(c.found))
        << c.name;
  }
}

// A chart's relationships are its own; those of a story part, which name its links, its charts
// and its linked files, are part of the story: when they cannot be read the group cannot check
// the story's links and says so, as it does when the story's pictures cannot be located.
TEST(IdentityDrawingParts, AStorysRelationshipsThatCannotBeReadEndTheGroup) {
  DocxBuilder doc;
  doc.body(para("正文") +
           R"(<w:sectPr><w:headerReference w:type="default" r:id="rIdHeader1"/></w:sectPr>)");
  doc.header(testdocx::header_xml(
      R"(<w:p><w:hyperlink r:id="rIdSite"><w:r><w:t>官网</w:t></w:r></w:hyperlink></w:p>)"));
  doc.part("word/_rels/header1.xml.rels", "<Relationships");
  const std::vector<std::string> out = run_identity(doc, only(kRules));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_THAT(out[0], StartsWith("ERROR: 部件 word/_rels/header1.xml.rels"));

  // Without a link, a chart or a linked file the story's relationships are never needed.
  DocxBuilder plain;
  plain.body(para("正文") +
             R"(<w:sectPr><w:headerReference w:type="default" r:id="rIdHeader1"/></w:sectPr>)");
  plain.header(testdocx::header_xml(para("页眉")));
  plain.part("word/_rels/header1.xml.rels", "<Relationships");
  EXPECT_THAT(run_identity(plain, only(kRules)), IsEmpty());
}

// The alt text of a shape or a group inside a group of them is its own, as that of a picture in a
// group is: each is searched as the drawing's alt text.
TEST(IdentityDrawingParts, AltTextsOfShapesInAGroup) {
  const auto group = [](std::string_view members) {
    return R"(<w:p><w:r><w:drawing><wp:anchor><wp:docPr id="1" name="组合 1"/><a:graphic>)"
           R"(<a:graphicData uri="http://schemas.microsoft.com/office/word/2010/wordprocessingGroup">)"
           R"(<wpg:wgp><wpg:cNvGrpSpPr/><wpg:grpSpPr/>)" +
           std::string(members) +
           "</wpg:wgp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r></w:p>";
  };
  const std::string cases[] = {
      group(R"(<wps:wsp><wps:cNvPr id="2" name="矩形 2" descr="星河建设 logo"/><wps:cNvSpPr/>)"
            R"(<wps:spPr/><wps:bodyPr/></wps:wsp>)"),
      group(R"(<wps:wsp><wps:cNvPr id="2" name="矩形 2" title="星河建设"/><wps:cNvSpPr/>)"
            R"(<wps:spPr/><wps:bodyPr/></wps:wsp>)"),
      group(R"(<wpg:grpSp><wpg:cNvPr id="3" name="组合 3" descr="星河建设"/><wpg:cNvGrpSpPr/>)"
            R"(<wpg:grpSpPr/></wpg:grpSp>)"),
  };
  for (const std::string& body : cases) {
    EXPECT_THAT(where_and_what(package(body, {}, {})),
                ElementsAre("正文 第1段 | 图片的替代文字中出现“星河建设”"))
        << body;
  }
}

}  // namespace
}  // namespace velqor::identity_test::drawing_parts
