// Helpers every check group may use.
#include "checks/common/context.h"

#include "xml/xml_ns.h"

namespace velqor {

// ---- Shared check helpers -----------------------------------------------------------------------

XmlNode outermost_enclosing_table(const Paragraph& paragraph) {
  // Climbs to the root and keeps the last w:tbl met, so the highest table wins, even across a text
  // box.
  XmlNode outermost;
  if (!paragraph.node) return outermost;
  for (XmlNode node = paragraph.node.parent(); node; node = node.parent()) {
    if (node.is(ns::w, "tbl")) outermost = node;
  }
  return outermost;
}

std::string_view alignment_label(std::string_view value) {
  if (value == "both") return "两端对齐";
  // "start" and "end" share the labels of "left" and "right".
  if (value == "left" || value == "start") return "左对齐";
  if (value == "right" || value == "end") return "右对齐";
  if (value == "center") return "居中";
  if (value == "distribute") return "分散对齐";
  return value;
}

}  // namespace velqor
