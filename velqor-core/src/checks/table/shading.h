// Whether Word shows a coloured fill in a table: shading of its own cells and table properties,
// and of its table style, whose conditional parts (header row, bands, corners) the table's style
// options switch on and off. Greys do not count as colour.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "checks/common/context.h"
#include "model/walker.h"
#include "xml/xml.h"

namespace velqor {

// A fill channel spread above this makes a shading a colour; below it is grey.
inline constexpr int kShadingChromaThreshold = 8;

// Fills as shown to the user, distinct and in ascending byte order: "FF0000",
// "4472C4（表格样式）", "4472C4（表格样式·首行）".
using ColorList = std::set<std::string>;

// The fills a table style chain gives: the whole table's fill and the fill of each conditional
// part, keyed by its w:type (ordered by type).
struct TableStyleShading {
  std::optional<std::string> whole_table;
  std::map<std::string, std::string> conditional;
};

// Style fills already read, by table style id, for the tables of one document: a style that many
// tables share is walked once. Valid for one style sheet only.
using TableStyleShadingCache = std::map<std::string, TableStyleShading, std::less<>>;

// Appends at most one table.shading finding for the table: major when a coloured fill is shown
// for certain, else review (certain cleared) when the table style has coloured conditional
// fills and the table declares no w:tblLook. `number` counts tables from 1.
void check_table_shading(const CheckContext& context, const Paragraph& first_paragraph,
                         XmlNode table, std::size_t number, std::vector<Finding>& findings);
// The same, reading each table style through `cache` (which must belong to context's styles).
void check_table_shading(const CheckContext& context, const Paragraph& first_paragraph,
                         XmlNode table, std::size_t number, std::vector<Finding>& findings,
                         TableStyleShadingCache& cache);

// Whether the w:fill of a w:shd element is a colour: six hexadecimal digits whose channels
// spread more than kShadingChromaThreshold. Pattern and pattern colour are ignored.
bool is_colored_shading(XmlNode shd);

// The entries joined with "、#" (the message templates put the first "#").
std::string join_color_list(const ColorList& colors);

// The children of the element through content wrappers that are WordprocessingML elements of
// this local name, in document order ("tr" for the rows of a table, "tc" for a row's cells).
std::vector<XmlNode> children_named(XmlNode element, std::string_view local_name);

// The label of a conditional table-style part by its w:type ("firstRow" 首行, "band1Horz" 镶边行
// ...); any other type text comes back unchanged.
std::string_view conditional_part_label(std::string_view type);

}  // namespace velqor
