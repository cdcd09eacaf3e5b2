/*
 * Classifies the drawings inside paragraphs, reads how shape-like drawings are outlined, and
 * checks those outlines against the configured shape-border rule. classify_drawing looks at the
 * element's namespace and sends DrawingML shapes to classify_word_shape and VML to classify_vml.
 * for_each_drawing walks below an element and stops at each drawing and formula; both
 * collect_drawings and shape_outlines are built on it. shape_outlines fills width, style and
 * visibility through read_word_outline or read_vml_outline. check_shape_borders turns the rule
 * into a BorderWanted and compares each paragraph's visible outlines with it.
 */
#include "checks/layout/drawings.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "checks/common/tables.h"
#include "checks/common/terms.h"
#include "checks/layout/layout.h"
#include "model/formulas.h"
#include "model/walker.h"
#include "text/numbers.h"
#include "text/pystr.h"
#include "xml/xml_ns.h"

namespace velqor {

namespace {

// A DrawingML a:ln width of 12700 EMU is one point, so w="9525" reads as 0.75 pt.
constexpr double kEmuPerPoint = 12700.0;
// A CSS pixel is three quarters of a point.
constexpr double kPointsPerPixel = 0.75;

// VML shape types Word writes for text boxes, connectors and straight lines.
constexpr std::string_view kVmlTextBoxType = "#_x0000_t202";
// Matched against the v:shape type attribute by exact string, so no other spelling counts.
constexpr std::string_view kVmlConnectorType = "#_x0000_t32";
constexpr std::string_view kVmlLineType = "#_x0000_t20";

// ShapeOutline::style keeps a string_view into these constants, which last for the whole program,
// so the outline never points at freed text.
constexpr std::string_view kStyleSingle = "single";
constexpr std::string_view kStyleDouble = "double";
constexpr std::string_view kStyleDotted = "dotted";
constexpr std::string_view kStyleDashed = "dashed";

// is_line_preset scans these names in order; a name is a line only on an exact match.
constexpr std::array<std::string_view, 10> kLinePresets = {"line",
                                                           "straightConnector1",
                                                           "bentConnector2",
                                                           "bentConnector3",
                                                           "bentConnector4",
                                                           "bentConnector5",
                                                           "curvedConnector2",
                                                           "curvedConnector3",
                                                           "curvedConnector4",
                                                           "curvedConnector5"};

// An attribute that is present but empty counts the same as a missing one.
bool non_empty(std::optional<std::string_view> value) { return value && !value->empty(); }

// An empty content handle gives has_text false without walking anything.
Drawing text_box_drawing(XmlNode textbox_content) {
  Drawing drawing = new_drawing("文本框", DrawingKind::TextBox);
  drawing.has_text = textbox_content && textbox_has_text(textbox_content);
  return drawing;
}

// Custom geometry is tested first, so a freeform that holds a wps:txbx is "任意多边形" and not a text
// box. Among the presets, only "rect" with a txbx becomes a text box; for example an ellipse
// holding text is still "椭圆", with has_text false.
Drawing classify_word_shape(XmlNode shape) {
  const XmlNode textbox = shape.child(ns::wps, "txbx");
  // The w:txbxContent lookup happens only on the paths that choose a text box.
  const auto as_text_box = [&] { return text_box_drawing(textbox.child(ns::w, "txbxContent")); };
  const XmlNode properties = shape.child(ns::wps, "spPr");
  if (properties.child(ns::a, "custGeom"))
    return new_drawing("任意多边形", DrawingKind::OtherShape);
  const std::optional<std::string_view> preset =
      properties.child(ns::a, "prstGeom").attribute("prst");
  if (preset) {
    const std::string_view geometry = *preset;
    if (geometry == "rect") {
      if (textbox) return as_text_box();
      return new_drawing("矩形", DrawingKind::Rectangle);
    }
    // Line presets are tested before the "Arrow" substring test, so connectors never get the arrow
    // label.
    if (is_line_preset(geometry)) return new_drawing("直线", DrawingKind::Line);
    if (geometry == "ellipse") return new_drawing("椭圆", DrawingKind::OtherShape);
    if (geometry == "roundRect") return new_drawing("圆角矩形", DrawingKind::OtherShape);
    // A substring match: "rightArrow" and "leftRightArrow" both become "箭头".
    if (geometry.find("Arrow") != std::string_view::npos) {
      return new_drawing("箭头", DrawingKind::OtherShape);
    }
    // Any other preset uses its geometry name as the label, for example "triangle".
    return new_drawing(geometry, DrawingKind::OtherShape);
  }
  if (textbox) return as_text_box();
  return new_drawing("形状", DrawingKind::OtherShape);
}

// A v:textbox takes precedence over v:imagedata. An imagedata with neither r:id nor o:relid is not
// a picture and falls through to the type checks.
Drawing classify_vml_shape(XmlNode shape) {
  const XmlNode textbox = shape.child(ns::v, "textbox");
  const XmlNode image = shape.child(ns::v, "imagedata");
  if (image && !textbox &&
      (non_empty(image.attribute(ns::r, "id")) || non_empty(image.attribute(ns::o, "relid")))) {
    return new_drawing("图片", DrawingKind::Picture);
  }
  if (textbox) return text_box_drawing(textbox.child(ns::w, "txbxContent"));
  // A missing type becomes "", which matches none of the known types.
  const std::string_view type = shape.attribute("type").value_or("");
  if (type == kVmlTextBoxType) return new_drawing("文本框", DrawingKind::TextBox);
  if (type == kVmlConnectorType || type == kVmlLineType) {
    return new_drawing("直线", DrawingKind::Line);
  }
  return new_drawing("形状", DrawingKind::OtherShape);
}

// Returns none for VML elements that are not listed here, such as a group. for_each_drawing then
// walks into them and finds the member shapes.
std::optional<Drawing> classify_vml(XmlNode element, std::string_view local) {
  if (local == "shape") return classify_vml_shape(element);
  if (local == "rect") {
    Drawing drawing = new_drawing("矩形", DrawingKind::Rectangle);
    // When v:textbox or w:txbxContent is missing, the chain yields an empty handle, so has_text
    // stays false.
    const XmlNode content = element.child(ns::v, "textbox").child(ns::w, "txbxContent");
    drawing.has_text = content && textbox_has_text(content);
    return drawing;
  }
  if (local == "line") return new_drawing("直线", DrawingKind::Line);
  if (local == "oval") return new_drawing("椭圆", DrawingKind::OtherShape);
  if (local == "roundrect") return new_drawing("圆角矩形", DrawingKind::OtherShape);
  if (local == "polyline") return new_drawing("任意多边形", DrawingKind::OtherShape);
  if (local == "arc" || local == "curve") return new_drawing("形状", DrawingKind::OtherShape);
  return std::nullopt;
}

// Calls visit(element, drawing) for every drawing below `root` in document order, without
// entering a drawing or a formula. An explicit stack: the parser's depth limit bounds it, not the
// call stack.
template <class Visit>
void for_each_drawing(XmlNode root, Visit&& visit) {
  std::vector<XmlNode> children;
  children_through_wrappers(root, children);
  // The children are pushed in reverse so that pop_back returns them in document order, which
  // makes the walk pre-order.
  std::vector<XmlNode> pending(children.rbegin(), children.rend());
  while (!pending.empty()) {
    const XmlNode node = pending.back();
    pending.pop_back();
    // A formula is text, though an equation is written as an embedded object with a picture.
    if (is_formula(node)) continue;
    // Once an element is classified as a drawing, its inside is never visited.
    if (std::optional<Drawing> drawing = classify_drawing(node)) {
      visit(node, std::move(*drawing));
      continue;
    }
    // The children buffer is reused for every node; pushing it reversed keeps the pre-order.
    children.clear();
    children_through_wrappers(node, children);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

// Without an a:ln, width and style stay unset and visible stays true. A rule that asks for them
// then counts this outline as unreadable.
void read_word_outline(XmlNode shape, ShapeOutline& outline) {
  const XmlNode line = shape.child(ns::wps, "spPr").child(ns::a, "ln");
  if (!line) return;  // width and style from the shape style or the theme
  outline.visible = !line.child(ns::a, "noFill");
  if (std::optional<std::string_view> width = line.attribute("w")) {
    // A w value that does not read leaves width unset.
    if (std::optional<double> emu = py_float(*width)) outline.width = *emu / kEmuPerPoint;
  }
  // A double compound line is reported as double whatever dash it has.
  if (line.attribute("cmpd") == std::optional<std::string_view>("dbl")) {
    outline.style = kStyleDouble;
    return;
  }
  const XmlNode dash = line.child(ns::a, "prstDash");
  const std::optional<std::string_view> value = dash.attribute("val");
  // A missing prstDash or "solid" is single. Any other dash except dot and sysDot, such as
  // "sysDash" or "lgDash", is dashed.
  if (!dash || !value || *value == "solid") {
    outline.style = kStyleSingle;
  } else if (*value == "dot" || *value == "sysDot") {
    outline.style = kStyleDotted;
  } else {
    outline.style = kStyleDashed;
  }
}

// "1pt", "2px", "12700" (EMU) → points; none when the number does not read.
std::optional<double> vml_stroke_weight(std::string_view text) {
  const std::string lower_text = ascii_lower(py_strip(text));
  const std::string_view lower = lower_text;
  // Requiring more than one character means a bare "t" or "x" is never taken as a unit. For
  // example "2px" gives 2 × 0.75 = 1.5, "1.5pt" gives 1.5, and "25400" gives 2.
  const bool has_unit = py_char_count(lower) > 1;
  if (has_unit && lower.ends_with("pt")) return py_float(lower.substr(0, lower.size() - 2));
  if (has_unit && lower.ends_with("px")) {
    std::optional<double> pixels = py_float(lower.substr(0, lower.size() - 2));
    if (!pixels) return std::nullopt;
    return *pixels * kPointsPerPixel;
  }
  std::optional<double> emu = py_float(lower);
  if (!emu) return std::nullopt;
  return *emu / kEmuPerPoint;
}

void read_vml_outline(XmlNode element, ShapeOutline& outline) {
  // When stroked is absent, visible stays true; only "f" or "false", in any case, hide the
  // outline.
  const std::optional<std::string_view> stroked = element.attribute("stroked");
  if (stroked) {
    const std::string hidden = ascii_lower(*stroked);
    outline.visible = hidden != "f" && hidden != "false";
  }
  const XmlNode stroke = element.child(ns::v, "stroke");
  // A strokeweight on the element is preferred over the weight of v:stroke. A weight that does not
  // read sets width to none.
  std::optional<std::string_view> weight = element.attribute("strokeweight");
  if (!weight) weight = stroke.attribute("weight");
  if (weight) outline.width = vml_stroke_weight(*weight);
  // Without a v:stroke VML draws a plain line whatever else the shape says.
  outline.style = kStyleSingle;
  if (!stroke) return;
  if (std::optional<std::string_view> line_style = stroke.attribute("linestyle")) {
    const std::string lower = ascii_lower(*line_style);
    // Any linestyle other than empty or "single", for example "thinThin", is reported as double.
    if (!lower.empty() && lower != "single") {
      outline.style = kStyleDouble;
      return;
    }
  }
  const std::optional<std::string_view> dash = stroke.attribute("dashstyle");
  if (!dash || dash->empty()) return;
  const std::string lower = ascii_lower(*dash);
  // "dot" and "shortdot" are dotted. Any other value except "solid", for example "longDashDot", is
  // dashed.
  if (lower == "dot" || lower == "shortdot") {
    outline.style = kStyleDotted;
  } else if (lower != "solid") {
    outline.style = kStyleDashed;
  }
}

}  // namespace

// has_text starts false; text box and rectangle callers set it themselves.
Drawing new_drawing(std::string_view label, DrawingKind kind) {
  return Drawing{std::string(label), false, kind};
}

bool is_line_preset(std::string_view preset) {
  for (std::string_view line : kLinePresets) {
    if (preset == line) return true;
  }
  return false;
}

bool textbox_has_text(XmlNode textbox_content) {
  // The stripped concatenation is empty exactly when every piece is all white space.
  for (XmlNode text : textbox_content.descendants(ns::w, "t")) {
    if (!py_strip(text.text_content()).empty()) return true;
  }
  return false;
}

// The checks run in order, and the first match wins.
std::optional<Drawing> classify_drawing(XmlNode element) {
  const std::string_view local = element.local_name();
  const std::string_view space = element.namespace_uri();
  if (space == ns::pic && local == "pic") return new_drawing("图片", DrawingKind::Picture);
  if (space == ns::w && local == "object") {
    return new_drawing("嵌入对象", DrawingKind::EmbeddedObject);
  }
  // Only chart and SmartArt graphicData count as drawings. Any other graphicData gives none, so
  // the walk goes down to the pic:pic it may wrap.
  if (space == ns::a && local == "graphicData") {
    const std::optional<std::string_view> uri = element.attribute("uri");
    if (uri == std::optional<std::string_view>(ns::dgm)) {
      return new_drawing("SmartArt", DrawingKind::OtherShape);
    }
    if (uri == std::optional<std::string_view>(ns::c)) {
      return new_drawing("图表", DrawingKind::OtherShape);
    }
    return std::nullopt;
  }
  if (space == ns::wps && local == "wsp") return classify_word_shape(element);
  // Every element in the VML namespace is passed to classify_vml, which returns none for the ones
  // it does not recognise.
  if (space == ns::v) return classify_vml(element, local);
  return std::nullopt;
}

std::vector<Drawing> collect_drawings(XmlNode element) {
  std::vector<Drawing> drawings;
  for_each_drawing(element,
                   [&](XmlNode, Drawing drawing) { drawings.push_back(std::move(drawing)); });
  return drawings;
}

std::vector<ShapeOutline> shape_outlines(XmlNode element) {
  std::vector<ShapeOutline> outlines;
  for_each_drawing(element, [&](XmlNode node, Drawing drawing) {
    // Charts and SmartArt arrive here with the OtherShape kind, so the kind filter below would not
    // remove them.
    if (node.is(ns::a, "graphicData")) return;  // charts and SmartArt draw no outline
    if (drawing.kind != DrawingKind::TextBox && drawing.kind != DrawingKind::Rectangle &&
        drawing.kind != DrawingKind::OtherShape) {
      return;
    }
    ShapeOutline outline;
    outline.drawing = std::move(drawing);
    // Pictures, objects and lines have already been dropped, so anything that is not wps:wsp here
    // is a VML element.
    if (node.is(ns::wps, "wsp")) {
      read_word_outline(node, outline);
    } else {
      read_vml_outline(node, outline);
    }
    outlines.push_back(std::move(outline));
  });
  return outlines;
}

namespace {

// What the shape-border rule asks for; at least one of width and style is set.
struct BorderWanted {
  std::optional<double> width;
  std::optional<std::string_view> style;
  // Measured in points. The comparison uses a strict greater-than, so a difference exactly equal
  // to the tolerance passes.
  double tolerance = 0.0;
  std::string expected;  // "0.5 磅 单实线"
};

// A width printed with two decimals and read back, as the finding shows it.
double two_decimals(double width) {
  // For example 0.7499 prints as "0.75" and reads back as 0.75. If it cannot be read back, the raw
  // width is used.
  const std::optional<double> read = py_float(fmt::format("{:.2f}", width));
  return read ? *read : width;
}

bool width_differs(const BorderWanted& wanted, double width) {
  // Precondition: wanted.width is set.
  return std::fabs(width - *wanted.width) > wanted.tolerance;
}

// Whether the outline lacks a configured attribute (it comes from the theme or a default).
bool unreadable(const BorderWanted& wanted, const ShapeOutline& outline) {
  return (wanted.width && !outline.width) || (wanted.style && !outline.style);
}

bool differs(const BorderWanted& wanted, const ShapeOutline& outline) {
  // An unreadable outline is never reported as differing; it is counted for
  // layout.shape_border_unknown instead.
  if (unreadable(wanted, outline)) return false;
  if (wanted.width && width_differs(wanted, *outline.width)) return true;
  return wanted.style && *outline.style != *wanted.style;
}

std::string outline_text(const BorderWanted& wanted, const ShapeOutline& outline) {
  std::string text;
  // Called only after differs is true, which excludes unreadable outlines, so outline.width is set
  // whenever the rule asks for a width.
  if (wanted.width) text = fmt::format("{} 磅", py_format_g(two_decimals(*outline.width)));
  if (wanted.style && outline.style) {
    if (!text.empty()) text += ' ';
    text += border_style_label(*outline.style);
  }
  return text;
}

}  // namespace

void check_shape_borders(const CheckContext& context, std::vector<Finding>& findings) {
  const std::optional<BorderSpec>& spec = context.rules.layout.shape_border;
  // Returns without findings when there is no rule, or when the rule names neither a width nor a
  // style.
  if (!spec || (!spec->width && !spec->style)) return;
  BorderWanted wanted;
  wanted.width = spec->width;
  // The style is a view into context.rules, so wanted must not outlive the context.
  if (spec->style) wanted.style = *spec->style;
  wanted.tolerance = spec->tolerance;
  if (wanted.width) wanted.expected = fmt::format("{} 磅", py_format_g(*wanted.width));
  if (wanted.style) {
    if (!wanted.expected.empty()) wanted.expected += ' ';
    wanted.expected += border_style_label(*wanted.style);
  }

  for (const Paragraph& paragraph : document_paragraphs(context)) {
    // Paragraphs inside text boxes are skipped. Shapes come from the paragraph that holds the
    // drawing, and the walk never enters a drawing.
    if (paragraph.in_textbox) continue;
    std::vector<ShapeOutline> outlines = shape_outlines(paragraph.node);
    // Outlines that are not drawn are removed before either count, so they raise neither finding.
    std::erase_if(outlines, [](const ShapeOutline& outline) { return !outline.visible; });
    if (outlines.empty()) continue;

    std::size_t unknown = 0;
    for (const ShapeOutline& outline : outlines) unknown += unreadable(wanted, outline) ? 1 : 0;
    // A paragraph gets one unknown finding, whose text gives the number of unreadable outlines.
    if (unknown > 0) {
      findings.push_back(paragraph_finding(
          context, "layout.shape_border_unknown", Severity::Review, paragraph, wanted.expected,
          fmt::format("{} 个图形的边框写法程序认不出", unknown),
          fmt::format(
              "这些图形的边框线宽 / 线型来自主题或默认值，程序判不准，请人工确认是否为 {}。",
              wanted.expected)));
    }
    for (const ShapeOutline& outline : outlines) {
      if (!differs(wanted, outline)) continue;
      findings.push_back(paragraph_finding(
          context, "layout.shape_border", Severity::Minor, paragraph, wanted.expected,
          outline_text(wanted, outline),
          fmt::format("招标文件要求框图边框为{}，请在「形状格式 → 形状轮廓」中修改。",
                      wanted.expected)));
      // A paragraph gets at most one layout.shape_border finding, and it shows the first outline
      // that differs.
      break;
    }
  }
}

}  // namespace velqor
