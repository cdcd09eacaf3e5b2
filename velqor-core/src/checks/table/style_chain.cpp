#include "checks/table/style_chain.h"

#include <cstddef>
#include <vector>

#include "xml/xml_ns.h"

namespace velqor {

namespace {

// The nearest style of the basedOn chain of `start`, itself first, of which `holds` is true;
// null when none is. Kept per style in `memo`: a style's answer is its own when it holds, else
// that of its basedOn style, so every style of a chain is read once. The members of a cycle
// each walk the cycle from themselves and are answered together.
template <class Holds>
const Style* nearest_holding(const StyleTable& table, const Style* start, NearestStyleMemo& memo,
                             Holds holds) {
  if (!start) return nullptr;
  if (auto it = memo.find(start); it != memo.end()) return it->second;
  std::vector<const Style*> path;  // styles whose answer waits for their basedOn style's
  const Style* below = nullptr;    // the answer of the style the path rests on
  for (const Style* current = start; current;) {
    if (auto it = memo.find(current); it != memo.end()) {
      below = it->second;
      break;
    }
    const BasedOnStep step = based_on_step(table, *current);
    if (!step.based_on) {
      path.push_back(current);
      break;
    }
    if (based_on_step(table, *step.based_on).chain_length + 1 == step.chain_length) {
      path.push_back(current);
      current = step.based_on;
      continue;
    }
    // `current` is on a cycle: two turns backwards answer every member.
    std::vector<const Style*> members{current};
    for (const Style* s = step.based_on; members.size() < step.chain_length && s;
         s = based_on_step(table, *s).based_on) {
      members.push_back(s);
    }
    std::vector<bool> member_holds;
    member_holds.reserve(members.size());
    for (const Style* member : members) member_holds.push_back(holds(*member));
    const Style* nearest = nullptr;
    for (std::size_t j = 2 * members.size(); j-- > 0;) {
      const std::size_t k = j % members.size();
      if (member_holds[k]) nearest = members[k];
      if (j < members.size()) memo.insert_or_assign(members[k], nearest);
    }
    below = memo.at(current);
    break;
  }
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    if (holds(**it)) below = *it;
    memo.insert_or_assign(*it, below);
  }
  return below;
}

// The style a table names, with any basedOn cycle its chain ends in recorded as a walk of the
// chain would record it.
const Style* table_style(const StyleSheet& sheet, std::string_view style_id) {
  const Style* style = style_by_id(sheet, style_id);
  if (style) note_based_on_cycle(sheet.styles, *style);
  return style;
}

XmlNode tbl_borders(const Style& style) {
  return style.node.child(ns::w, "tblPr").child(ns::w, "tblBorders");
}

}  // namespace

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
