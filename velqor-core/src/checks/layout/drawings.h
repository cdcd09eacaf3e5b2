// What kind of drawing an element of a paragraph is (picture, embedded object, text box,
// rectangle, line, other shape) and how its outline is drawn, for DrawingML (wps:wsp, pic:pic,
// charts, SmartArt), VML (v:shape, v:rect and friends) and embedded OLE objects (w:object).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/common/context.h"
#include "xml/xml.h"

namespace velqor {

enum class DrawingKind : std::uint8_t {
  Picture = 0,
  EmbeddedObject = 1,
  TextBox = 2,
  Rectangle = 3,
  Line = 4,
  OtherShape = 5,
};

struct Drawing {
  // The Chinese display name ("图片", "文本框", "椭圆" ...) or a DrawingML preset geometry name.
  std::string label;
  bool has_text = false;  // only ever set for text boxes and rectangles
  DrawingKind kind = DrawingKind::OtherShape;
  friend bool operator==(const Drawing&, const Drawing&) = default;
};

// The outline of one text box, rectangle or other shape. An absent width or style is one the
// document does not state on the shape (it comes from the theme, the shape style or a default).
struct ShapeOutline {
  Drawing drawing;
  std::optional<double> width;            // points
  std::optional<std::string_view> style;  // "single", "double", "dotted" or "dashed"
  bool visible = true;                    // an outline is drawn
  friend bool operator==(const ShapeOutline&, const ShapeOutline&) = default;
};

// The drawing an element is; none when it is not one (callers then look below it).
std::optional<Drawing> classify_drawing(XmlNode element);

Drawing new_drawing(std::string_view label, DrawingKind kind);

// A DrawingML line or connector preset ("line", "straightConnector1", "bentConnector3" ...).
bool is_line_preset(std::string_view preset);

// Whether a w:txbxContent holds text that is not all white space.
bool textbox_has_text(XmlNode textbox_content);

// The drawings below an element in document order, content wrappers seen through; a drawing's
// own inside (a group's members excepted, which are not drawings themselves) is not entered.
// A formula (an equation object, an Office Math formula) is no drawing and is not entered.
std::vector<Drawing> collect_drawings(XmlNode element);

// The outlines of the text boxes, rectangles and other shapes below an element, in document
// order (pictures, objects, lines, charts and SmartArt have none).
std::vector<ShapeOutline> shape_outlines(XmlNode element);

// layout.shape_border and layout.shape_border_unknown over the main-story paragraphs outside
// text boxes. Does nothing when the rule set names neither a width nor a style.
void check_shape_borders(const CheckContext& context, std::vector<Finding>& findings);

}  // namespace velqor
