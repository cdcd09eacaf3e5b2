// Table helpers the table, structure and layout checks share: the top-level tables of the body
// with their sections, the first paragraph of each, table style ids and border style labels.
#pragma once

#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "checks/common/context.h"
#include "xml/xml.h"

namespace velqor {

// One top-level table of the body and the section properties of its section.
struct BodyTable {
  XmlNode table;    // the w:tbl element
  XmlNode section;  // the w:sectPr that closes its section; an empty handle when none follows
};

// The w:tbl children of w:body (looking through content wrappers), in document order, each
// paired with the w:sectPr that follows it: that of a paragraph's own w:pPr, or the body's
// final one. Nested tables are not listed. An empty handle gives an empty list.
std::vector<BodyTable> body_tables_with_sections(XmlNode body);

// The w:val of the table's w:tblPr/w:tblStyle, as written (an empty value stays empty); none
// when any of the three is missing.
std::optional<std::string_view> table_style_id(XmlNode table);

// "single" 单实线, "double" 双线, "dotted" 点线, "dashed" 虚线, "thick" 粗线; any other text
// comes back unchanged (a view of the argument).
std::string_view border_style_label(std::string_view style);

// The first paragraph of every top-level body table, keyed by the table element: the first
// main-story paragraph in walk order whose outermost enclosing table is that table.
std::unordered_map<XmlNode, const Paragraph*> first_paragraphs(const CheckContext& context,
                                                               XmlNode body);

}  // namespace velqor
