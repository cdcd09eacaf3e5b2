// The table check group: header-row repeat, width against the text area, cell vertical
// alignment, coloured shading, overall alignment and the colour, width and line style of the
// borders of every top-level table of the main document body; plus the table helpers the
// structure and layout checks share.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "checks/mod.h"
#include "checks/table_shading.h"
#include "xml.h"

namespace velqor {

// The group function (id table, 表格). Returns at once, without reading the document, when the
// rule set's table section asks for nothing; otherwise fails only when the main part has no
// readable w:body.
FindingsResult check_tables(const CheckContext& context);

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

// "top" 顶端对齐, "center" 居中, "bottom" 底端对齐; any other text unchanged.
std::string_view vertical_alignment_label(std::string_view value);

// "left" 左对齐, "center" 居中, "right" 右对齐; any other text unchanged.
std::string_view table_alignment_label(std::string_view value);

// One border of a table or a cell (a child of w:tblBorders or w:tcBorders). The views point
// into the document's tree.
struct BorderAttrs {
  std::optional<std::string_view> val;    // line style; none when absent or empty
  std::optional<std::string_view> color;  // RRGGBB or "auto"; present even when empty
  std::optional<double> sz;               // eighths of a point; none when absent or unreadable
};

// Reads the border at or after `cursor` (a child node of a border container; non-elements are
// skipped, every element counts whatever its name) and moves the cursor past it. None at the end.
std::optional<BorderAttrs> next_border_attrs(XmlNode& cursor);

// Every border of a w:tblBorders or w:tcBorders element, in order; an empty handle gives none.
std::vector<BorderAttrs> border_attrs_of(XmlNode container);

}  // namespace velqor
