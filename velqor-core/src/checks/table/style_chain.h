// What a table style's basedOn chain gives the table checks, worked out once per style however
// many tables use it and however long its chain: any value folded along the chain (the shading
// check's fills), and the alignment or the borders the nearest style of the chain that sets them
// sets.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "resolver/style_fold.h"
#include "resolver/styles.h"
#include "xml/xml.h"

namespace velqor {

// The chain lookups already made for the tables of one document, for each style asked and every
// style of its chain: what the nearest style of its chain, itself first, that sets the property
// sets, so that a table asking costs no walk of a style's children, however many it has. Valid
// for one style sheet only.
struct TableStyleChainCache {
  // The w:val of the nearest w:tblPr/w:jc of a non-empty w:val; none when no style has one.
  std::unordered_map<const Style*, std::optional<std::string_view>> alignment;
  // The nearest w:tblPr/w:tblBorders; an empty handle when no style has one.
  std::unordered_map<const Style*, XmlNode> borders;
};

// The style a table names by this id (or name), with any basedOn cycle its chain ends in recorded
// as a walk of the chain would record it; null when no style has it.
const Style* table_style(const StyleSheet& sheet, std::string_view style_id);

// The w:val of the first w:jc of an element's w:tblPr (a table or a style), when present and not
// empty.
std::optional<std::string_view> table_jc(XmlNode holder);

// The alignment the table style `style_id` gives: the w:jc of the nearest style of its chain
// that has one; none when no style of the chain has one or no style has that id.
std::optional<std::string_view> table_style_alignment(const StyleSheet& sheet,
                                                      std::string_view style_id,
                                                      TableStyleChainCache& cache);

// The w:tblBorders of the nearest style of the chain of table style `style_id` that has one
// (the sides of farther styles are not merged in); an empty handle when none has.
XmlNode table_style_borders(const StyleSheet& sheet, std::string_view style_id,
                            TableStyleChainCache& cache);

}  // namespace velqor
