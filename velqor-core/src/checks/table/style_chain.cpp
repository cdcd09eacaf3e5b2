#include "checks/table/style_chain.h"

#include "xml/xml_ns.h"

namespace velqor {

namespace {

// The nearest style of the basedOn chain of `start`, itself first, of which `holds` is true;
// null when none is.
template <class Holds>
const Style* nearest_holding(const StyleTable& table, const Style* start, NearestStyleMemo& memo,
                             Holds holds) {
  return fold_style_chain(table, start, memo, [&](const Style* below, const Style& style) {
    return holds(style) ? &style : below;
  });
}

XmlNode tbl_borders(const Style& style) {
  return style.node.child(ns::w, "tblPr").child(ns::w, "tblBorders");
}

}  // namespace

const Style* table_style(const StyleSheet& sheet, std::string_view style_id) {
  const Style* style = style_by_id(sheet, style_id);
  if (style) note_based_on_cycle(sheet.styles, *style);
  return style;
}

std::optional<std::string_view> table_jc(XmlNode holder) {
  const std::optional<std::string_view> value =
      holder.child(ns::w, "tblPr").child(ns::w, "jc").attribute(ns::w, "val");
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::optional<std::string_view> table_style_alignment(const StyleSheet& sheet,
                                                      std::string_view style_id,
                                                      TableStyleChainCache& cache) {
  const Style* nearest =
      nearest_holding(sheet.styles, table_style(sheet, style_id), cache.alignment,
                      [](const Style& style) { return table_jc(style.node).has_value(); });
  if (!nearest) return std::nullopt;
  return table_jc(nearest->node);
}

XmlNode table_style_borders(const StyleSheet& sheet, std::string_view style_id,
                            TableStyleChainCache& cache) {
  const Style* nearest =
      nearest_holding(sheet.styles, table_style(sheet, style_id), cache.borders,
                      [](const Style& style) { return static_cast<bool>(tbl_borders(style)); });
  if (!nearest) return XmlNode();
  return tbl_borders(*nearest);
}

}  // namespace velqor
