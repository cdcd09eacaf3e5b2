/*
 * Flags page decorations: a page background in the main part, a watermark in any header, and page
 * borders in any section. Watermarks are found by find_watermark. It walks a header depth first in
 * document order and judges VML shapes by vml_watermark and DrawingML inline or anchor drawings by
 * drawing_watermark. Both rely on Word's marker names, and a VML text path alone also counts.
 * check_page_decorations runs the three reports in that order and returns the first part that
 * cannot be read as an error. At most one watermark finding is made, for the first header that has
 * one.
 */
#include "checks/layout/decorations.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "checks/common/labels.h"
#include "checks/common/sections.h"
#include "checks/common/terms.h"
#include "loader/parts.h"
#include "model/walker.h"
#include "text/pystr.h"
#include "xml/xml_ns.h"

namespace velqor {

namespace {

// The names Word gives a watermark shape (VML id or o:spid, DrawingML wp:docPr name), tried in
// this order.
constexpr std::array<std::string_view, 2> kWatermarkMarkers = {"PowerPlusWaterMarkObject",
                                                               "WordPictureWatermark"};
// A text watermark is shown by its first characters only.
constexpr std::size_t kWatermarkTextChars = 20;

// One message per decoration, each naming the Word menu that removes it.
constexpr std::string_view kBackgroundMessage =
    "招标文件要求不得有背景等标识，请在「设计 → 页面颜色」中设为无颜色。";
constexpr std::string_view kWatermarkMessage =
    "招标文件要求不得有背景等标识，请在「设计 → 水印」中删除水印。";
constexpr std::string_view kBorderMessage =
    "招标文件要求不得有背景等标识，请在「设计 → 页面边框」中设为无。";

// A substring test, so an id carrying a marker plus a suffix still matches; a missing attribute
// never does.
bool holds_marker(std::optional<std::string_view> value) {
  if (!value) return false;
  for (std::string_view marker : kWatermarkMarkers) {
    if (value->find(marker) != std::string_view::npos) return true;
  }
  return false;
}

bool has_marker(XmlNode shape) {
  // Each marker is looked for in both attributes before the next marker; either order finds
  // the same shapes.
  return holds_marker(shape.attribute("id")) || holds_marker(shape.attribute(ns::o, "spid"));
}

// The watermark text as a person would read it: control characters dropped, white space
// trimmed, the first characters kept.
std::string watermark_text(std::string_view raw) {
  // C0 controls, DEL and C1 controls are dropped by code point, and the original bytes of every
  // other code point are copied. Trimming and the character limit then apply to the cleaned text.
  std::string kept;
  kept.reserve(raw.size());
  for (std::size_t pos = 0; pos < raw.size();) {
    const std::size_t start = pos;
    const char32_t cp = utf8_next(raw, pos);
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) continue;
    kept.append(raw.substr(start, pos - start));
  }
  return std::string(py_prefix_chars(py_strip(kept), kWatermarkTextChars));
}

std::optional<std::string> vml_watermark(XmlNode shape) {
  // Any VML shape with a text path counts as a text watermark, marker or not. A missing string
  // attribute gives empty text.
  const XmlNode text_path = shape.child(ns::v, "textpath");
  if (text_path) {
    return fmt::format("文字水印「{}」",
                       watermark_text(text_path.attribute("string").value_or("")));
  }
  // Without a text path, a marker name is required; image data inside the shape marks it as a
  // picture watermark.
  if (has_marker(shape)) {
    return std::string(shape.child(ns::v, "imagedata") ? "图片水印" : "水印");
  }
  return std::nullopt;
}

// The element itself is tested before its descendants. The captureless lambdas passed in convert
// to this function pointer.
bool at_or_below(XmlNode element, std::string_view space, std::string_view local,
                 bool (*accept)(XmlNode)) {
  if (element.is(space, local) && accept(element)) return true;
  for (XmlNode node : element.descendants(space, local)) {
    if (accept(node)) return true;
  }
  return false;
}

std::optional<std::string> drawing_watermark(XmlNode drawing) {
  const auto named_as_watermark = [](XmlNode doc_pr) {
    return holds_marker(doc_pr.attribute("name"));
  };
  // Only a docPr name carrying a marker makes a drawing a watermark. A pic:pic anywhere below then
  // makes it a picture watermark.
  if (!at_or_below(drawing, ns::wp, "docPr", named_as_watermark)) return std::nullopt;
  const bool picture = at_or_below(drawing, ns::pic, "pic", [](XmlNode) { return true; });
  return std::string(picture ? "图片水印" : "水印");
}

void report_page_background(const CheckContext& context, XmlNode root,
                            std::vector<Finding>& findings) {
  const XmlNode background = root.child(ns::w, "background");
  if (!background) return;
  std::string actual;
  // A background with any child element, a fill effect, is always reported.
  if (background.first_element_child()) {
    actual = "页面填充效果";
  } else {
    const std::optional<std::string_view> color = background.attribute(ns::w, "color");
    if (!color) return;
    // An absent colour, white or "auto" is compared case-insensitively and not reported. "FF0000"
    // is reported with its case kept, as "页面颜色 #FF0000".
    if (ascii_lower(*color) == "ffffff" || ascii_lower(*color) == "auto") return;
    actual = fmt::format("页面颜色 #{}", *color);
  }
  Finding finding = finding_new(context, "layout.page_background", Severity::Major,
                                page_setup_location("页面颜色"), std::string(kBackgroundMessage));
  findings.push_back(finding_with_values(std::move(finding), "无页面背景", std::move(actual)));
}

Status report_watermark(const CheckContext& context, std::vector<Finding>& findings) {
  // Headers are read in order and the first watermark ends the loop, so headers after it are never
  // read and cannot fail the check.
  for (const PartName& header : context.parts.headers) {
    Result<const XmlDocument*> tree = part_xml(context.parts, header);
    if (!tree) return fail(std::move(tree).error());
    std::optional<std::string> description = find_watermark((*tree)->root_element());
    if (!description) continue;
    Finding finding = finding_new(context, "layout.watermark", Severity::Major,
                                  page_setup_location("水印"), std::string(kWatermarkMessage));
    findings.push_back(finding_with_values(std::move(finding), "无水印", std::move(*description)));
    return {};
  }
  return {};
}

bool draws_border(XmlNode borders) {
  for (XmlNode side : borders.element_children()) {
    // A side with no val attribute compares as "" and so counts as a drawn border; a borders
    // element with no sides draws none.
    const std::string value = ascii_lower(side.attribute(ns::w, "val").value_or(""));
    if (value != "nil" && value != "none") return true;
  }
  return false;
}

void report_page_borders(const CheckContext& context, XmlNode body,
                         std::vector<Finding>& findings) {
  const std::vector<XmlNode> sections = document_sections(body);
  // Sections are numbered from 1 in the message and location, and each section with borders gives
  // its own finding.
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const XmlNode borders = sections[i].child(ns::w, "pgBorders");
    if (!borders || !draws_border(borders)) continue;
    Finding finding = finding_new(context, "layout.page_border", Severity::Minor,
                                  page_setup_location(section_label(i + 1, sections.size())),
                                  std::string(kBorderMessage));
    findings.push_back(finding_with_values(std::move(finding), "无页面边框",
                                           fmt::format("第 {} 节有页面边框", i + 1)));
  }
}

}  // namespace

std::optional<std::string> find_watermark(XmlNode element) {
  std::vector<XmlNode> children;
  children_through_wrappers(element, children);
  // Children are pushed in reverse so that popping from the back visits them in document order,
  // giving a depth-first preorder walk with an explicit stack.
  std::vector<XmlNode> pending(children.rbegin(), children.rend());
  // A drawing is judged by every element below it, so a drawing inside one that names no
  // watermark names none either: only the outermost drawings are searched, each element once.
  XmlNode searched;
  while (!pending.empty()) {
    const XmlNode node = pending.back();
    pending.pop_back();
    std::optional<std::string> found;
    if (node.is(ns::v, "shape")) {
      found = vml_watermark(node);
    } else if ((node.is(ns::wp, "inline") || node.is(ns::wp, "anchor")) &&
               !searched.is_ancestor_of(node)) {
      searched = node;
      found = drawing_watermark(node);
    }
    if (found) return found;
    // Every node's children are pushed, including those of a drawing that named no watermark, so
    // VML shapes nested anywhere are still reached.
    children.clear();
    children_through_wrappers(node, children);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return std::nullopt;
}

Result<void, RunError> check_page_decorations(const CheckContext& context,
                                              std::vector<Finding>& findings) {
  // The background is read from the main part's root element, while page borders come from the
  // section properties under the body.
  Result<const XmlDocument*> main = part_xml(context.parts, context.parts.main);
  if (!main) return unexpected(RunError::message(std::move(main).error()));
  report_page_background(context, (*main)->root_element(), findings);
  if (Status watermark = report_watermark(context, findings); !watermark) {
    return unexpected(RunError::message(std::move(watermark).error()));
  }
  Result<XmlNode> body = document_body(context.parts);
  if (!body) return unexpected(RunError::message(std::move(body).error()));
  report_page_borders(context, *body, findings);
  return {};
}

}  // namespace velqor
