/*
 * Resolves the table-style values the table checks read along a style's basedOn chain. table_style
 * looks the style up by id and records any basedOn cycle its chain ends in. nearest_set then folds
 * that chain through fold_style_chain, memoizing each style's result in the caller's
 * TableStyleChainCache. Alignment and borders each keep their own map there, so one cache serves
 * one style sheet only.
 */
#include "checks/table/style_chain.h"

#include "xml/xml_ns.h"

namespace velqor {

namespace {

// What the nearest style of the basedOn chain of `start`, itself first, that sets a value sets:
// `own(style)` is the style's own value, unset (false) when it sets none.
template <class Value, class Own>
Value nearest_set(const StyleTable& table, const Style* start,
                  std::unordered_map<const Style*, Value>& memo, Own own) {
  return fold_style_chain(table, start, memo, [&](const Value& below, const Style& style) {
    Value value = own(style);
    // An unset optional or an empty XmlNode handle tests false, so the first style that sets a
    // value hides every farther one; nothing from farther styles is merged in.
    return value ? value : below;
  });
}

XmlNode tbl_borders(const Style& style) {
  return style.node.child(ns::w, "tblPr").child(ns::w, "tblBorders");
}

}  // namespace

const Style* table_style(const StyleSheet& sheet, std::string_view style_id) {
  const Style* style = style_by_id(sheet, style_id);
  // The cycle is noted only when the id is found; a null style still goes on to nearest_set.
  if (style) note_based_on_cycle(sheet.styles, *style);
  return style;
}

std::optional<std::string_view> table_jc(XmlNode holder) {
  const std::optional<std::string_view> value =
      holder.child(ns::w, "tblPr").child(ns::w, "jc").attribute(ns::w, "val");
  // An empty w:val counts as unset, so a style with val="" falls through to its base's value.
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::optional<std::string_view> table_style_alignment(const StyleSheet& sheet,
                                                      std::string_view style_id,
                                                      TableStyleChainCache& cache) {
  return nearest_set(sheet.styles, table_style(sheet, style_id), cache.alignment,
                     [](const Style& style) { return table_jc(style.node); });
}

XmlNode table_style_borders(const StyleSheet& sheet, std::string_view style_id,
                            TableStyleChainCache& cache) {
  return nearest_set(sheet.styles, table_style(sheet, style_id), cache.borders, tbl_borders);
}

}  // namespace velqor
