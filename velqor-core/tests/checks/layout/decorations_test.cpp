// Page backgrounds, watermarks (VML and DrawingML) and page borders per section.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/layout/decorations.h"
#include "layout_fixture.h"

namespace velqor {
namespace {

using namespace layout_test;
using ::testing::IsEmpty;

// Rule text that turns on the background, watermark and border checks; the last test shows that
// the same documents checked with "{}" give no findings, so every case here that expects a finding
// depends on it.
constexpr std::string_view kForbid = "{forbid_page_background: true}";

// A main part with the given w:background element (or none) before the body.
std::string document_with_background(std::string_view background, std::string_view body) {
  // Builds the main part by hand so that the w:background element sits before w:body as its
  // sibling; an empty `background` gives a document with no background element at all.
  return "<w:document " + std::string(testdocx::kDocumentNamespaces) + ">" +
         std::string(background) + "<w:body>" + std::string(body) + "</w:body></w:document>";
}

// Runs the whole layout group over a one-paragraph document and flattens each finding with
// kLayoutFindingText, so each case compares complete "rule @part:paragraph | expected | actual"
// lines.
std::vector<std::string> background_findings(std::string_view background) {
  DocxBuilder doc;
  doc.document(document_with_background(background, para("正文")));
  return flat_all(run_layout(doc, kForbid), kLayoutFindingText);
}

// No element, an element without a colour, white in either letter case and "AUTO" give nothing.
// Any other value is reported with its raw attribute text after "#", including a near-white, a
// three-digit form and an empty string. A VML background child is reported as a fill effect even
// when the colour is white.
TEST(PageBackground, ReportsColoursAndFillEffects) {
  struct Case {
    std::string_view background;
    std::vector<std::string> expected;
  };
  // Prefix shared by every expected line: the rule id, the main part at paragraph 0, then the
  // wanted state.
  const std::string fill = "layout.page_background @document:0 | 无页面背景 | ";
  const std::vector<Case> cases = {
      {"", {}},
      {R"(<w:background/>)", {}},
      {R"(<w:background w:color="FFFFFF"/>)", {}},
      {R"(<w:background w:color="ffffff"/>)", {}},
      {R"(<w:background w:color="AUTO"/>)", {}},
      {R"(<w:background w:color="FFFFFE"/>)", {fill + "页面颜色 #FFFFFE"}},
      {R"(<w:background w:color="fff"/>)", {fill + "页面颜色 #fff"}},
      {R"(<w:background w:color=""/>)", {fill + "页面颜色 #"}},
      {R"(<w:background w:color="FFFFFF"><v:background id="b" fillcolor="#fff"><v:fill type="tile"/></v:background></w:background>)",
       {fill + "页面填充效果"}},
  };
  // Streaming the background markup names the failing case, since one loop runs them all.
  for (const Case& c : cases)
    EXPECT_EQ(background_findings(c.background), c.expected) << c.background;
}

// The finding belongs to the page setup rather than to text: part "document", no run index, and
// Major severity, while page borders below are Minor.
TEST(PageBackground, LocationAndMessage) {
  DocxBuilder doc;
  doc.document(document_with_background(R"(<w:background w:color="FFFF00"/>)", para("正文")));
  const std::vector<Finding> findings = run_layout(doc, kForbid);
  // ASSERT rather than EXPECT, so that a wrong count stops the test before findings[0] is read.
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].location.location, "页面设置 · 页面颜色");
  EXPECT_EQ(findings[0].location.preview, "页面颜色");
  EXPECT_EQ(findings[0].location.part, "document");
  EXPECT_FALSE(findings[0].location.run_index.has_value());
  EXPECT_EQ(findings[0].message,
            "招标文件要求不得有背景等标识，请在「设计 → 页面颜色」中设为无颜色。");
  EXPECT_EQ(findings[0].severity, Severity::Major);
}

// The watermark description found in a header holding `content`.
std::optional<std::string> watermark_in(std::string_view content) {
  // Calls find_watermark on the header's root directly, outside any check run. A parse failure is
  // reported by the EXPECT and then returns nullopt, which would otherwise look the same as "no
  // watermark".
  Result<XmlDocument> tree = parse_xml_owned(header_xml(content));
  EXPECT_TRUE(tree.ok()) << (tree.ok() ? "" : tree.error());
  if (!tree.ok()) return std::nullopt;
  return find_watermark(tree->root_element());
}

// `depth` wp:anchor elements, each directly inside the one before, around `content`.
std::string nested_anchors(int depth, std::string_view content) {
  std::string xml;
  for (int i = 0; i < depth; ++i) xml += "<wp:anchor>";
  xml += content;
  for (int i = 0; i < depth; ++i) xml += "</wp:anchor>";
  return xml;
}

// A drawing property whose name carries the picture-watermark marker that the DrawingML cases
// match on.
std::string marked_name() { return R"(<wp:docPr id="7" name="WordPictureWatermark1"/>)"; }

// The marked name and a picture are siblings in one anchor, the shape that the nested cases expect
// to read as a picture watermark.
std::string marked_picture_anchor() {
  return "<wp:anchor>" + marked_name() + pic("rId1") + "</wp:anchor>";
}

// Wraps a v:shape in a paragraph, run and w:pict, so the cases differ only in the shape's
// attributes and children.
std::string vml_shape(std::string_view attributes, std::string_view children) {
  return R"(<w:p><w:r><w:pict><v:shape )" + std::string(attributes) + ">" + std::string(children) +
         "</v:shape></w:pict></w:r></w:p>";
}

// Any textpath makes a text watermark, whatever the id; its text loses the tab, spaces and
// next-line character around it and is cut to 20 characters, so a 26-character phrase keeps its
// first 20. A picture counts only when the id, o:spid or DrawingML name carries a marker. A marked
// shape with no picture gives the bare label "水印". The first watermark in document order is the
// one described.
TEST(FindWatermark, DescribesVmlAndDrawingMlWatermarks) {
  struct Case {
    std::string_view name;
    std::string content;
    std::optional<std::string> expected;
  };
  // VML image data with a relationship id; on an unmarked shape it is no watermark, as the "logo"
  // case shows.
  const std::string image = R"(<v:imagedata r:id="rId1" o:title="logo"/>)";
  const std::vector<Case> cases = {
      {"classic text watermark",
       vml_shape(R"(id="PowerPlusWaterMarkObject357" o:spid="_x0000_s2049")",
                 R"(<v:textpath style="font-family:&quot;宋体&quot;" string="机密"/>)"),
       "文字水印「机密」"},
      {"text is cleaned and cut to 20 characters",
       vml_shape(
           R"(id="x")",
           R"(<v:textpath string="&#9; 某某建设集团有限公司投标专用文件请勿外传谢谢合作 &#x85;"/>)"),
       "文字水印「某某建设集团有限公司投标专用文件请勿外传」"},
      {"any text path is a watermark",
       vml_shape(R"(id="shape1")", R"(<v:textpath string="样本"/>)"), "文字水印「样本」"},
      {"text path without text", vml_shape(R"(id="shape1")", "<v:textpath/>"), "文字水印「」"},
      {"picture watermark by id", vml_shape(R"(id="PowerPlusWaterMarkObject123")", image),
       "图片水印"},
      {"picture watermark by o:spid", vml_shape(R"(id="a" o:spid="WordPictureWatermark77")", image),
       "图片水印"},
      {"marked shape without picture", vml_shape(R"(id="PowerPlusWaterMarkObject123")", ""),
       "水印"},
      {"unmarked picture is no watermark", vml_shape(R"(id="logo")", image), std::nullopt},
      {"DrawingML picture watermark",
       "<w:p><w:r>" +
           anchor_drawing(graphic(kPictureUri, pic("rId1")), "WordPictureWatermark98765") +
           "</w:r></w:p>",
       "图片水印"},
      {"DrawingML marked shape",
       "<w:p><w:r>" +
           anchor_drawing(graphic(kShapeUri, word_shape(geometry("rect"))),
                          "PowerPlusWaterMarkObject1") +
           "</w:r></w:p>",
       "水印"},
      {"DrawingML logo is no watermark",
       "<w:p><w:r>" + inline_drawing(graphic(kPictureUri, pic("rId1")), "图片 3") + "</w:r></w:p>",
       std::nullopt},
      {"inside a content control and alternate content",
       "<w:sdt><w:sdtContent><w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">" +
           anchor_drawing(graphic(kPictureUri, pic("rId1")), "WordPictureWatermark1") +
           "</mc:Choice><mc:Fallback/></mc:AlternateContent></w:r></w:p></w:sdtContent></w:sdt>",
       "图片水印"},
      {"the first in document order wins",
       vml_shape(R"(id="PowerPlusWaterMarkObject1")", image) +
           vml_shape(R"(id="t")", R"(<v:textpath string="机密"/>)"),
       "图片水印"},
      {"plain header", para("某某项目技术标"), std::nullopt},
      // Drawings nested directly in drawings, as the reader accepts them.
      {"a marked drawing inside an unmarked one",
       "<w:p><w:r><w:drawing>" + nested_anchors(3, marked_picture_anchor()) +
           "</w:drawing></w:r></w:p>",
       "图片水印"},
      {"a picture beside the marked name counts for the outer drawing",
       "<w:p><w:r><w:drawing><wp:anchor>" + pic("rId1") + nested_anchors(2, marked_name()) +
           "</wp:anchor></w:drawing></w:r></w:p>",
       "图片水印"},
      {"a VML watermark inside nested drawings",
       "<w:p><w:r><w:drawing>" +
           nested_anchors(3, R"(<w:pict><v:shape id="t"><v:textpath string="机密"/></v:shape>)"
                             "</w:pict>") +
           "</w:drawing></w:r></w:p>",
       "文字水印「机密」"},
      {"unmarked nested drawings",
       "<w:p><w:r><w:drawing>" + nested_anchors(3, pic("rId1")) + "</w:drawing></w:r></w:p>",
       std::nullopt},
  };
  // Each case carries its name, so a failure identifies it within the single loop.
  for (const Case& c : cases) EXPECT_EQ(watermark_in(c.content), c.expected) << c.name;
}

// Each element of a header's drawings is read once, however many drawings it is nested in. The
// yardstick is the same elements below one drawing, searched in the same run, so that a slow
// machine or a sanitizer build slows both alike: the same work in both, the goal twice the time
// at most, the limit ten times that. Each name is all P's, where a look for a marker starts at
// every letter. Searched again from every drawing around them, they took over a hundred times
// as long.
TEST(FindWatermark, NestedDrawingsReadOnce) {
  constexpr int kDepth = 200;
  // With 200 P's per name, the 10,000 names add two million characters that the search must read
  // before it reaches the watermark.
  constexpr int kNames = 10'000;
  std::string names;
  for (int i = 0; i < kNames; ++i) {
    names += R"(<wp:docPr id="1" name=")" + std::string(200, 'P') + R"("/>)";
  }
  // The text watermark comes after every name, so neither search can stop early; both must pass
  // all names first.
  names += R"(<w:pict><v:shape id="t"><v:textpath string="机密"/></v:shape></w:pict>)";
  // Parses once outside the timing, then times find_watermark three times and keeps the fastest,
  // so parsing and one-off stalls stay out of the ratio. A parse failure returns zero time after
  // the EXPECT has reported it.
  const auto search = [&names](int depth, std::optional<std::string>& found) {
    Result<XmlDocument> tree = parse_xml_owned(header_xml(
        "<w:p><w:r><w:drawing>" + nested_anchors(depth, names) + "</w:drawing></w:r></w:p>"));
    EXPECT_TRUE(tree.ok());
    if (!tree.ok()) return std::chrono::nanoseconds(0);
    // Starting at the largest duration makes the first round always set `best`.
    auto best = std::chrono::nanoseconds::max();
    for (int round = 0; round < 3; ++round) {
      const auto start = std::chrono::steady_clock::now();
      found = find_watermark(tree->root_element());
      best = std::min(best, std::chrono::steady_clock::now() - start);
    }
    return best;
  };
  std::optional<std::string> shallow_found;
  std::optional<std::string> deep_found;
  // Depth 1 is the yardstick; depth 200 wraps the very same elements in 200 anchors.
  const std::chrono::nanoseconds shallow = search(1, shallow_found);
  const std::chrono::nanoseconds deep = search(kDepth, deep_found);
  EXPECT_EQ(shallow_found, "文字水印「机密」");
  EXPECT_EQ(deep_found, "文字水印「机密」");
  // 20 is the limit given in the comment above the test. The message prints the yardstick, so a
  // failure also shows the absolute time.
  EXPECT_LT(deep, 20 * shallow) << "one drawing: " << shallow.count() << " ns";
}

// Of three headers, the first has no watermark. Only one finding is expected, carrying the second
// header's text "内部资料" and not the third's, and it is located at the main part, paragraph 0,
// although the watermark lies in a header.
TEST(Watermark, OneFindingFromTheFirstHeaderWithOne) {
  DocxBuilder doc;
  doc.body(para("正文"));
  doc.header(header_xml(para("页眉")));
  doc.header(header_xml(
      vml_shape(R"(id="PowerPlusWaterMarkObject1")", R"(<v:textpath string="内部资料"/>)")));
  doc.header(
      header_xml(vml_shape(R"(id="PowerPlusWaterMarkObject2")", R"(<v:textpath string="机密"/>)")));
  const std::vector<Finding> findings = run_layout(doc, kForbid);
  EXPECT_EQ(
      flat_all(findings, kLayoutFindingText),
      std::vector<std::string>{"layout.watermark @document:0 | 无水印 | 文字水印「内部资料」"});
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].location.location, "页面设置 · 水印");
  EXPECT_EQ(findings[0].location.preview, "水印");
  EXPECT_EQ(findings[0].message, "招标文件要求不得有背景等标识，请在「设计 → 水印」中删除水印。");
}

// A bare w:sectPr placed at the end of the body holds the last section's settings.
std::string section(std::string_view borders) {
  return "<w:sectPr>" + std::string(borders) + "</w:sectPr>";
}

// A w:sectPr inside paragraph properties ends a section at that paragraph, so each call adds one
// section ahead of the final one.
std::string section_para(std::string_view borders) {
  return "<w:p><w:pPr>" + section(borders) + "</w:pPr></w:p>";
}

// A side draws unless its w:val is "nil" or "none" in any letter case; a side with no w:val, or an
// empty one, draws; w:pgBorders with no sides draws nothing. Sections are numbered from 1 in body
// order, one finding each. Settings kept under w:sectPrChange neither count as a section nor are
// reported.
TEST(PageBorders, OneFindingPerBorderedSection) {
  struct Case {
    std::string_view name;
    std::string body;
    std::vector<std::string> expected;
  };
  const std::string top = R"(<w:pgBorders><w:top w:val="single" w:sz="4"/></w:pgBorders>)";
  const std::string none =
      R"(<w:pgBorders><w:top w:val="nil"/><w:left w:val="NONE"/><w:bottom w:val="none"/><w:right w:val="Nil"/></w:pgBorders>)";
  // "second of three" has three sections: two closed by paragraph-level w:sectPr and the trailing
  // body-level one.
  const std::vector<Case> cases = {
      {"second of three",
       para("一") + section_para("") + para("二") + section_para(top) + para("三") + section(""),
       {"layout.page_border @document:0 | 无页面边框 | 第 2 节有页面边框"}},
      {"all sides nil or none", para("一") + section_para(none) + section(none), {}},
      {"a side without w:val draws",
       section(R"(<w:pgBorders><w:top w:val="nil"/><w:left/></w:pgBorders>)"),
       {"layout.page_border @document:0 | 无页面边框 | 第 1 节有页面边框"}},
      {"an empty w:val draws",
       section(R"(<w:pgBorders><w:top w:val=""/></w:pgBorders>)"),
       {"layout.page_border @document:0 | 无页面边框 | 第 1 节有页面边框"}},
      {"borders without sides", section("<w:pgBorders/>"), {}},
      {"every bordered section",
       section_para(top) + section(top),
       {"layout.page_border @document:0 | 无页面边框 | 第 1 节有页面边框",
        "layout.page_border @document:0 | 无页面边框 | 第 2 节有页面边框"}},
      // A tracked change keeps the former settings; they are no section of their own.
      {"former settings of a tracked change",
       para("一") + "<w:sectPr>" + top + R"(<w:sectPrChange w:id="1" w:author="a"><w:sectPr>)" +
           none + "</w:sectPr></w:sectPrChange></w:sectPr>",
       {"layout.page_border @document:0 | 无页面边框 | 第 1 节有页面边框"}},
      {"former bordered settings are not reported",
       para("一") + "<w:sectPr>" + R"(<w:sectPrChange w:id="1" w:author="a"><w:sectPr>)" + top +
           "</w:sectPr></w:sectPrChange></w:sectPr>",
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(check_body(kForbid, c.body), c.expected) << c.name;
}

// The location counts the sections: "of 3" is appended when there are several, while a single
// section is named without a total. Severity is Minor.
TEST(PageBorders, LocationNamesTheSection) {
  const std::string top = R"(<w:pgBorders><w:top w:val="single"/></w:pgBorders>)";
  std::vector<Finding> findings = run_layout(
      [&] {
        DocxBuilder doc;
        doc.body(para("一") + section_para("") + para("二") + section_para(top) + section(""));
        return doc;
      }(),
      kForbid);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].location.location, "页面设置 · 第 2 节（共 3 节）");
  EXPECT_EQ(findings[0].location.preview, "第 2 节（共 3 节）");
  EXPECT_EQ(findings[0].message, "招标文件要求不得有背景等标识，请在「设计 → 页面边框」中设为无。");
  EXPECT_EQ(findings[0].severity, Severity::Minor);

  // One paragraph plus the body-level w:sectPr makes a document with one section.
  DocxBuilder single;
  single.body(para("一") + section(top));
  findings = run_layout(single, kForbid);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].location.location, "页面设置 · 第 1 节");
}

TEST(PageDecorations, BackgroundThenWatermarkThenBorders) {
  DocxBuilder doc;
  doc.document(document_with_background(
      R"(<w:background w:color="FF0000"/>)",
      para("正文") + section(R"(<w:pgBorders><w:top w:val="single"/></w:pgBorders>)")));
  // The marked id plus a v:imagedata child makes this a picture watermark.
  doc.header(
      header_xml(vml_shape(R"(id="PowerPlusWaterMarkObject1")", R"(<v:imagedata r:id="rId1"/>)")));
  // The three findings come in this order: background, watermark, borders.
  EXPECT_EQ(flat_all(run_layout(doc, kForbid), kLayoutFindingText),
            (std::vector<std::string>{
                "layout.page_background @document:0 | 无页面背景 | 页面颜色 #FF0000",
                "layout.watermark @document:0 | 无水印 | 图片水印",
                "layout.page_border @document:0 | 无页面边框 | 第 1 节有页面边框"}));
  // With empty rules none of the three checks reports anything.
  EXPECT_THAT(run_layout(doc, "{}"), IsEmpty());
}

}  // namespace
}  // namespace velqor
