// A value worked out along a style's basedOn chain, once per style however many paragraphs or
// tables ask and however long the chain.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "resolver/styles.h"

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

}  // namespace velqor
