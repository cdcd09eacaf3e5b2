// What a table style's basedOn chain gives the table checks, worked out once per style however
// many tables use it and however long its chain: any value folded along the chain (the shading
// check's fills), and the nearest style of the chain that sets the alignment or the borders.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "resolver/styles.h"
#include "xml/xml.h"

namespace velqor {

// The value of the basedOn chain of `start` folded base style first: `extend(below, style)`
// gives a style's value from the value `below` of the chain under it (`Value{}` under its base
// style). Kept per style in `memo`: a style's value is its own extension of its basedOn style's,
// so every style of a chain is extended once however many of them are asked. The members of a
// cycle each fold the whole cycle from themselves; two turns backwards answer every member (each
// extended twice). Value{} for a null start.
template <class Value, class Extend>
Value fold_style_chain(const StyleTable& table, const Style* start,
                       std::unordered_map<const Style*, Value>& memo, Extend extend) {
  if (!start) return Value{};
  if (auto it = memo.find(start); it != memo.end()) return it->second;
  std::vector<const Style*> path;  // styles whose value waits for their basedOn style's
  Value below{};                   // the value of the style the path rests on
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
    // `current` is on a cycle, whose walk from any member ends at the member itself.
    std::vector<const Style*> members{current};
    for (const Style* s = step.based_on; members.size() < step.chain_length && s;
         s = based_on_step(table, *s).based_on) {
      members.push_back(s);
    }
    Value value{};
    for (std::size_t j = 2 * members.size(); j-- > 0;) {
      const std::size_t k = j % members.size();
      value = extend(value, *members[k]);
      if (j < members.size()) memo.insert_or_assign(members[k], value);
    }
    below = memo.at(current);
    break;
  }
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    below = extend(below, **it);
    memo.insert_or_assign(*it, below);
  }
  return below;
}

// For each style already asked (and every style of its chain), the nearest style of its chain,
// itself first, that sets the property; null when none does.
using NearestStyleMemo = std::unordered_map<const Style*, const Style*>;

// The chain lookups already made for the tables of one document. Valid for one style sheet only.
struct TableStyleChainCache {
  NearestStyleMemo alignment;  // the nearest style with a w:tblPr/w:jc of a non-empty w:val
  NearestStyleMemo borders;    // the nearest style with a w:tblPr/w:tblBorders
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
