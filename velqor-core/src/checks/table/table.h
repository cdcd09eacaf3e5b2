// The table check group: header-row repeat, width against the text area, cell vertical
// alignment, coloured shading, overall alignment and the colour, width and line style of the
// borders of every top-level table of the main document body.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "checks/common/context.h"
#include "checks/common/tables.h"
#include "checks/table/shading.h"
#include "xml/xml.h"

namespace velqor {

// The group function (id table, 表格). Returns at once, without reading the document, when the
// rule set's table section asks for nothing; otherwise fails only when the main part has no
// readable w:body.
FindingsResult check_tables(const CheckContext& context);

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
