// Drawing kinds and shape outlines on DrawingML, VML and embedded-object markup.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/layout/drawings.h"
#include "layout_fixture.h"
#include "text/numbers.h"
#include "xml/xml.h"

namespace velqor {
namespace {

using namespace layout_test;

// A w:p with the usual namespaces around `content`, parsed.
struct ParsedParagraph {
  // Holds the parsed wrapper; its root element is the w:p itself.
  XmlDocument tree;
  XmlNode paragraph() const { return tree.root_element(); }
};

// On a parse failure the test is failed and a default-constructed ParsedParagraph is returned, so
// callers still get a value to walk.
ParsedParagraph parse_paragraph(std::string_view content) {
  Result<XmlDocument> tree = parse_xml_owned(testdocx::wrap_w("w:p", content));
  EXPECT_TRUE(tree.ok()) << (tree.ok() ? "" : tree.error());
  ParsedParagraph parsed;
  if (tree.ok()) parsed.tree = std::move(tree).value();
  return parsed;
}

// "label kind text" of each drawing.
std::vector<std::string> drawings_of(std::string_view content) {
  // Indexed by the numeric value of drawing.kind, so these six names must follow the order of that
  // enumeration.
  static constexpr std::string_view kKinds[] = {"Picture",   "EmbeddedObject", "TextBox",
                                                "Rectangle", "Line",           "OtherShape"};
  const ParsedParagraph parsed = parse_paragraph(content);
  std::vector<std::string> out;
  for (const Drawing& drawing : collect_drawings(parsed.paragraph())) {
    // A text box with text becomes, for example, "文本框 TextBox text"; " text" is appended only when
    // has_text is set.
    out.push_back(drawing.label + " " + std::string(kKinds[static_cast<int>(drawing.kind)]) +
                  (drawing.has_text ? " text" : ""));
  }
  return out;
}

// A word-processing shape inside an anchored graphic, wrapped in a run.
std::string wsp_in_anchor(std::string_view shape) {
  return "<w:r>" + anchor_drawing(graphic(kShapeUri, shape)) + "</w:r>";
}

// Wraps VML markup in a run and a w:pict.
std::string vml(std::string_view shape) {
  return "<w:r><w:pict>" + std::string(shape) + "</w:pict></w:r>";
}

// The label follows geometry, but a plain rect with a text body becomes a text box, while a
// roundRect with text stays a shape. custGeom wins over a preset, group members are listed in
// order without the group itself, and only the mc:Choice branch is read. Unknown graphic data
// lists nothing, and text of spaces alone, U+3000 included, leaves has_text false. A VML picture
// needs a non-empty r:id or o:relid.
TEST(CollectDrawings, ClassifiesEveryMarkupFamily) {
  struct Case {
    std::string_view name;
    std::string content;
    std::vector<std::string> expected;
  };
  const std::string txbx_body =
      R"(<v:textbox><w:txbxContent><w:p><w:r><w:t>门卫</w:t></w:r></w:p></w:txbxContent></v:textbox>)";
  const std::vector<Case> cases = {
      // DrawingML
      {"inline picture is one drawing",
       "<w:r>" + inline_picture("rId1") + "</w:r>",
       {"图片 Picture"}},
      {"anchored picture",
       "<w:r>" + anchor_drawing(graphic(kPictureUri, pic("rId1"))) + "</w:r>",
       {"图片 Picture"}},
      {"chart",
       "<w:r>" + inline_drawing(graphic(kChartUri, "<c:chart xmlns:c=\"x\"/>")) + "</w:r>",
       {"图表 OtherShape"}},
      {"SmartArt",
       "<w:r>" + inline_drawing(graphic(kDiagramUri, "")) + "</w:r>",
       {"SmartArt OtherShape"}},
      {"other graphic data is looked into",
       "<w:r>" + inline_drawing(graphic("urn:other", "")) + "</w:r>",
       {}},
      {"rectangle", wsp_in_anchor(word_shape(geometry("rect"))), {"矩形 Rectangle"}},
      {"rectangle with a text box body",
       wsp_in_anchor(word_shape(geometry("rect"), "门卫")),
       {"文本框 TextBox text"}},
      {"text box of spaces only",
       wsp_in_anchor(word_shape(geometry("rect"), " \u3000 ")),
       {"文本框 TextBox"}},
      {"rounded rectangle with text stays a shape",
       wsp_in_anchor(word_shape(geometry("roundRect"), "门卫")),
       {"圆角矩形 OtherShape"}},
      {"ellipse", wsp_in_anchor(word_shape(geometry("ellipse"))), {"椭圆 OtherShape"}},
      {"arrow", wsp_in_anchor(word_shape(geometry("rightArrow"))), {"箭头 OtherShape"}},
      {"other preset keeps its name",
       wsp_in_anchor(word_shape(geometry("triangle"))),
       {"triangle OtherShape"}},
      {"connector", wsp_in_anchor(word_shape(geometry("curvedConnector3"))), {"直线 Line"}},
      {"line", wsp_in_anchor(word_shape(geometry("line"))), {"直线 Line"}},
      {"freeform before preset",
       wsp_in_anchor(word_shape("<a:custGeom/>" + geometry("rect"))),
       {"任意多边形 OtherShape"}},
      {"no geometry, text box body",
       wsp_in_anchor(word_shape("", "说明")),
       {"文本框 TextBox text"}},
      {"no geometry, no text", wsp_in_anchor(word_shape("")), {"形状 OtherShape"}},
      {"group: its members, in order",
       "<w:r>" +
           anchor_drawing(
               graphic("http://schemas.microsoft.com/office/word/2010/wordprocessingGroup",
                       "<wpg:wgp><wpg:grpSpPr/>" + word_shape(geometry("rect"), "甲") +
                           word_shape(geometry("ellipse")) + "</wpg:wgp>")) +
           "</w:r>",
       {"文本框 TextBox text", "椭圆 OtherShape"}},
      {"alternate content: the choice only",
       "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">" +
           anchor_drawing(graphic(kShapeUri, word_shape(geometry("ellipse")))) +
           "</mc:Choice><mc:Fallback><w:pict><v:oval/></w:pict></mc:Fallback></"
           "mc:AlternateContent></w:r>",
       {"椭圆 OtherShape"}},
      {"embedded object",
       "<w:r><w:object><v:shape><v:imagedata r:id=\"rId9\"/></v:shape></w:object></w:r>",
       {"嵌入对象 EmbeddedObject"}},
      // VML
      {"VML picture", vml(R"(<v:shape><v:imagedata r:id="rId1"/></v:shape>)"), {"图片 Picture"}},
      {"VML picture by o:relid",
       vml(R"(<v:shape><v:imagedata r:id="" o:relid="rId2"/></v:shape>)"),
       {"图片 Picture"}},
      {"VML image data with an empty id",
       vml(R"(<v:shape><v:imagedata r:id=""/></v:shape>)"),
       {"形状 OtherShape"}},
      {"VML text box", vml("<v:shape>" + txbx_body + "</v:shape>"), {"文本框 TextBox text"}},
      {"VML text-box shape type", vml(R"(<v:shape type="#_x0000_t202"/>)"), {"文本框 TextBox"}},
      {"VML connector type", vml(R"(<v:shape type="#_x0000_t32"/>)"), {"直线 Line"}},
      {"VML rectangle with text",
       vml("<v:rect>" + txbx_body + "</v:rect>"),
       {"矩形 Rectangle text"}},
      {"VML rectangle without text", vml("<v:rect/>"), {"矩形 Rectangle"}},
      {"VML family",
       vml("<v:line/><v:oval/><v:roundrect/><v:polyline/><v:arc/><v:curve/>"),
       {"直线 Line", "椭圆 OtherShape", "圆角矩形 OtherShape", "任意多边形 OtherShape",
        "形状 OtherShape", "形状 OtherShape"}},
  };
  for (const Case& c : cases) EXPECT_EQ(drawings_of(c.content), c.expected) << c.name;
}

// The inline picture inside the box's content is not listed; only the box is, and without " text",
// because the box holds a picture and no characters.
TEST(CollectDrawings, NeverListsATextBoxsOwnContents) {
  const std::string inner = "<w:p><w:r>" + inline_picture("rId1") + "</w:r></w:p>";
  const std::string content = "<w:r><w:pict><v:shape><v:textbox><w:txbxContent>" + inner +
                              "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>";
  EXPECT_EQ(drawings_of(content), std::vector<std::string>{"文本框 TextBox"});
}

// "width style visible" of each outline; "-" for an absent value.
std::vector<std::string> outlines_of(std::string_view content) {
  const ParsedParagraph parsed = parse_paragraph(content);
  std::vector<std::string> out;
  for (const ShapeOutline& outline : shape_outlines(parsed.paragraph())) {
    std::string text = outline.width ? py_format_g(*outline.width) : "-";
    text += " ";
    text += outline.style ? std::string(*outline.style) : "-";
    text += outline.visible ? "" : " hidden";
    out.push_back(text);
  }
  return out;
}

// Widths are EMU at 12,700 per point, so 6350 gives 0.5 and 12700 gives 1. cmpd="dbl" makes the
// style double whatever the dash; lgDash reads as dashed and sysDot as dotted. A missing or
// non-numeric w leaves the width absent, and a:noFill keeps the width but marks the outline
// hidden. With no a:ln, both values stay absent.
TEST(ShapeOutlines, ReadsWidthAndDashOfDrawingMlOutlines) {
  struct Case {
    std::string_view line;  // the a:ln element, or empty for none
    std::string expected;
  };
  // A plain array is enough here, since each Case holds only a view and a string.
  const Case cases[] = {
      {R"(<a:ln w="6350"/>)", "0.5 single"},
      {R"(<a:ln w="12700"><a:prstDash val="solid"/></a:ln>)", "1 single"},
      {R"(<a:ln w="12700" cmpd="dbl"><a:prstDash val="dot"/></a:ln>)", "1 double"},
      {R"(<a:ln><a:prstDash val="lgDash"/></a:ln>)", "- dashed"},
      {R"(<a:ln><a:prstDash val="sysDot"/></a:ln>)", "- dotted"},
      {R"(<a:ln><a:prstDash/></a:ln>)", "- single"},
      {R"(<a:ln w="wide"/>)", "- single"},
      {R"(<a:ln w="12700"><a:noFill/></a:ln>)", "1 single hidden"},
      {"", "- -"},  // from the shape style: nothing stated on the shape
  };
  for (const Case& c : cases) {
    const std::string content = wsp_in_anchor(word_shape(geometry("rect") + std::string(c.line)));
    EXPECT_EQ(outlines_of(content), std::vector<std::string>{c.expected}) << c.line;
  }
}

// strokeweight is read in pt, in px at 0.75 pt each (2px gives 1.5), or as a bare EMU count (12700
// gives 1), with spaces and letter case ignored. stroked="False" or "f" hides the outline. A dash
// style counts only on a v:stroke child. That child's weight is used only when strokeweight is
// absent: 1pt wins over 3pt, and 2pt is taken when there is no strokeweight. linestyle thinThin
// reads as double.
TEST(ShapeOutlines, ReadsVmlStrokes) {
  struct Case {
    std::string_view shape;
    std::string expected;
  };
  const Case cases[] = {
      {R"(<v:rect strokeweight="1pt"/>)", "1 single"},
      {R"(<v:rect strokeweight="2px"/>)", "1.5 single"},
      {R"(<v:rect strokeweight="12700"/>)", "1 single"},
      {R"(<v:rect strokeweight=" 1.5 PT "/>)", "1.5 single"},
      {R"(<v:rect strokeweight="thick"/>)", "- single"},
      {R"(<v:rect stroked="False" strokeweight="1pt"/>)", "1 single hidden"},
      {R"(<v:rect stroked="f"/>)", "- single hidden"},
      {R"(<v:rect dashstyle="dash"/>)", "- single"},  // no v:stroke: a plain line
      {R"(<v:rect><v:stroke weight="2pt" dashstyle="dash"/></v:rect>)", "2 dashed"},
      {R"(<v:rect strokeweight="1pt"><v:stroke weight="3pt" dashstyle="ShortDot"/></v:rect>)",
       "1 dotted"},
      {R"(<v:rect><v:stroke dashstyle="Solid"/></v:rect>)", "- single"},
      {R"(<v:rect><v:stroke linestyle="thinThin" dashstyle="dot"/></v:rect>)", "- double"},
      {R"(<v:rect><v:stroke linestyle="Single" dashstyle=""/></v:rect>)", "- single"},
      {R"(<v:oval strokeweight=".75pt"/>)", "0.75 single"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(outlines_of(vml(c.shape)), std::vector<std::string>{c.expected}) << c.shape;
}

// The three 2 pt candidates are the VML line, the rect inside w:object and the ellipse, yet
// exactly one outline is expected; pictures, charts and lines of either markup add none.
TEST(ShapeOutlines, OnlyBoxesAndOtherShapesHaveOutlines) {
  const std::string content =
      "<w:r>" + inline_picture("rId1") + "</w:r>" + "<w:r>" +
      inline_drawing(graphic(kChartUri, "")) + "</w:r>" +
      wsp_in_anchor(word_shape(geometry("line") + R"(<a:ln w="25400"/>)")) +
      vml(R"(<v:line strokeweight="2pt"/><v:shape><v:imagedata r:id="rId1"/></v:shape>)") +
      "<w:r><w:object><v:rect strokeweight=\"2pt\"/></w:object></w:r>" +
      wsp_in_anchor(word_shape(geometry("ellipse") + R"(<a:ln w="25400"/>)"));
  EXPECT_EQ(outlines_of(content), std::vector<std::string>{"2 single"});
}

// The bent and curved connectors numbered 2 to 5, straightConnector1 and "line" are lines.
// bentConnector1, the capitalised "Line", lineInv, rect and the empty string are not.
TEST(IsLinePreset, ConnectorsAndLinesOnly) {
  for (std::string_view preset : {"line", "straightConnector1", "bentConnector2", "bentConnector5",
                                  "curvedConnector2", "curvedConnector5"}) {
    EXPECT_TRUE(is_line_preset(preset)) << preset;
  }
  for (std::string_view preset : {"bentConnector1", "Line", "lineInv", "rect", ""}) {
    EXPECT_FALSE(is_line_preset(preset)) << preset;
  }
}

}  // namespace
}  // namespace velqor
