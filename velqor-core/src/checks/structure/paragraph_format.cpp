#include "checks/structure/paragraph_format.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "resolver/props.h"
#include "resolver/style_fold.h"
#include "xml/xml_ns.h"

namespace velqor {

namespace {

// The paragraph's style: the style w:pStyle names, else the default paragraph style; null when
// there is none. Any basedOn cycle its chain ends in is recorded as a walk of the chain would
// record it.
const Style* paragraph_style(const StyleSheet& sheet, XmlNode ppr) {
  const Style* style = nullptr;
  const XmlNode p_style = ppr ? ppr.child(ns::w, "pStyle") : XmlNode();
  const std::optional<std::string_view> id =
      p_style ? p_style.attribute(ns::w, "val") : std::nullopt;
  if (id) {
    style = style_by_id(sheet, *id);
  } else {
    style = default_style_of_type(sheet.styles, "paragraph");
  }
  if (style) note_based_on_cycle(sheet.styles, *style);
  return style;
}

XmlNode style_ppr(const Style* style) {
  return style != nullptr ? style->node.child(ns::w, "pPr") : XmlNode();
}

// ---- Tab stops shared along a chain ----------------------------------------------------------
//
// The stops a style's chain sets are those of its basedOn style with its own w:tabs applied. Each
// style's stops are kept as a search tree that shares every untouched branch with the tree of its
// basedOn style, so that a style costs the stops it writes itself (each a path from the root),
// however long the chain above it, and a paragraph asks its style's tree once.

struct TabStopNode;
using TabStopTree = const TabStopNode*;  // null: no stop

// A tab stop at a position (twips) and whether it draws a leader; ordered by position, and a heap
// by priority.
struct TabStopNode {
  std::int64_t pos = 0;
  std::uint64_t priority = 0;
  bool leader = false;
  std::size_t leaders = 0;  // stops with a leader in this subtree
  TabStopTree left = nullptr;
  TabStopTree right = nullptr;
};

// Holds every node of a document's trees, which share them, until the document's formatting is
// dropped: a tree never changes, and a new one is made of the nodes it does not share.
class TabStopArena {
 public:
  TabStopTree add(const TabStopNode& node) {
    if (chunks_.empty() || used_ == kChunkNodes) {
      chunks_.push_back(std::make_unique<TabStopNode[]>(kChunkNodes));
      used_ = 0;
    }
    TabStopNode* slot = &chunks_.back()[used_++];
    *slot = node;
    return slot;
  }

 private:
  static constexpr std::size_t kChunkNodes = 1024;
  std::vector<std::unique_ptr<TabStopNode[]>> chunks_;
  std::size_t used_ = 0;
};

std::size_t leaders_of(TabStopTree tree) { return tree != nullptr ? tree->leaders : 0; }

TabStopTree with_children(TabStopArena& arena, const TabStopNode& node, TabStopTree left,
                          TabStopTree right) {
  TabStopNode copy = node;
  copy.leaders = leaders_of(left) + leaders_of(right) + (node.leader ? 1 : 0);
  copy.left = left;
  copy.right = right;
  return arena.add(copy);
}

// A priority a document cannot line up with its positions: the position hashed with a key drawn
// once per run of the program, so that no choice of positions makes the tree a list.
std::uint64_t stop_priority(std::int64_t pos) {
  static const std::uint64_t key =
      (std::uint64_t{std::random_device{}()} << 32) ^ std::uint64_t{std::random_device{}()};
  std::uint64_t x = static_cast<std::uint64_t>(pos) ^ key;
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// The stops before `pos` and those after it; none is at `pos`.
std::pair<TabStopTree, TabStopTree> split_stops(TabStopArena& arena, TabStopTree tree,
                                                std::int64_t pos) {
  if (tree == nullptr) return {};
  if (tree->pos < pos) {
    auto [low, high] = split_stops(arena, tree->right, pos);
    return {with_children(arena, *tree, tree->left, low), high};
  }
  auto [low, high] = split_stops(arena, tree->left, pos);
  return {low, with_children(arena, *tree, high, tree->right)};
}

// The stops of both trees, every one of `low` before every one of `high`.
TabStopTree merge_stops(TabStopArena& arena, TabStopTree low, TabStopTree high) {
  if (low == nullptr) return high;
  if (high == nullptr) return low;
  if (low->priority > high->priority) {
    return with_children(arena, *low, low->left, merge_stops(arena, low->right, high));
  }
  return with_children(arena, *high, merge_stops(arena, low, high->left), high->right);
}

// The tree with a stop at `pos` that does or does not draw a leader; the tree itself when it
// has that stop already.
TabStopTree set_stop(TabStopArena& arena, TabStopTree tree, std::int64_t pos, bool leader,
                     std::uint64_t priority) {
  // A stop at `pos` would have the same priority, so none is below a lower one.
  if (tree == nullptr || priority > tree->priority) {
    auto [low, high] = split_stops(arena, tree, pos);
    TabStopNode node;
    node.pos = pos;
    node.priority = priority;
    node.leader = leader;
    return with_children(arena, node, low, high);
  }
  if (tree->pos == pos) {
    if (tree->leader == leader) return tree;
    TabStopNode node = *tree;
    node.leader = leader;
    return with_children(arena, node, tree->left, tree->right);
  }
  if (pos < tree->pos) {
    TabStopTree left = set_stop(arena, tree->left, pos, leader, priority);
    return left == tree->left ? tree : with_children(arena, *tree, left, tree->right);
  }
  TabStopTree right = set_stop(arena, tree->right, pos, leader, priority);
  return right == tree->right ? tree : with_children(arena, *tree, tree->left, right);
}

// The tree without a stop at `pos`; the tree itself when it has none there.
TabStopTree clear_stop(TabStopArena& arena, TabStopTree tree, std::int64_t pos) {
  if (tree == nullptr) return tree;
  if (tree->pos == pos) return merge_stops(arena, tree->left, tree->right);
  if (pos < tree->pos) {
    TabStopTree left = clear_stop(arena, tree->left, pos);
    return left == tree->left ? tree : with_children(arena, *tree, left, tree->right);
  }
  TabStopTree right = clear_stop(arena, tree->right, pos);
  return right == tree->right ? tree : with_children(arena, *tree, tree->left, right);
}

// Whether the tree's stop at `pos` draws a leader (false when there is none).
bool leader_at(const TabStopNode* node, std::int64_t pos) {
  while (node != nullptr && node->pos != pos) node = pos < node->pos ? node->left : node->right;
  return node != nullptr && node->leader;
}

// One stop of a w:tabs: none for a "clear" stop, else whether it draws a leader.
struct TabStopEntry {
  std::int64_t pos = 0;
  std::optional<bool> leader;
};

// The stops of a w:pPr's w:tabs in their order, those without a position left out.
std::vector<TabStopEntry> tab_stop_entries(XmlNode ppr) {
  std::vector<TabStopEntry> entries;
  const XmlNode tabs = ppr ? ppr.child(ns::w, "tabs") : XmlNode();
  if (!tabs) return entries;
  for (XmlNode tab = tabs.first_element_child(); tab; tab = tab.next_element_sibling()) {
    if (!tab.is(ns::w, "tab")) continue;
    const std::optional<std::int64_t> pos = parse_int_fullwidth(tab.attribute(ns::w, "pos"));
    if (!pos) continue;
    TabStopEntry entry{*pos, std::nullopt};
    if (tab.attribute(ns::w, "val").value_or("") != "clear") {
      entry.leader = tab.attribute(ns::w, "leader").value_or("none") != "none";
    }
    entries.push_back(entry);
  }
  return entries;
}

// Applies the w:tabs of a w:pPr to the stops set so far: a stop at a position replaces the one
// there, a "clear" stop removes it. Stops are keyed by position in twips.
TabStopTree apply_tabs(TabStopArena& arena, XmlNode ppr, TabStopTree stops) {
  for (const TabStopEntry& entry : tab_stop_entries(ppr)) {
    stops = entry.leader
                ? set_stop(arena, stops, entry.pos, *entry.leader, stop_priority(entry.pos))
                : clear_stop(arena, stops, entry.pos);
  }
  return stops;
}

// Whether a stop with a leader is left once the w:tabs of a w:pPr are applied to `stops`,
// counted without building the tree: each position the w:pPr names ends as its last entry
// there leaves it.
bool leader_left(TabStopTree stops, XmlNode ppr) {
  std::vector<TabStopEntry> entries = tab_stop_entries(ppr);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TabStopEntry& a, const TabStopEntry& b) { return a.pos < b.pos; });
  std::size_t leaders = leaders_of(stops);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    if (k + 1 < entries.size() && entries[k + 1].pos == entries[k].pos) continue;
    if (leader_at(stops, entries[k].pos)) --leaders;
    if (entries[k].leader.value_or(false)) ++leaders;
  }
  return leaders > 0;
}

}  // namespace

struct ChainTabStops {
  std::shared_ptr<TabStopArena> arena;  // the document's, shared by every style's stops
  TabStopTree stops = nullptr;
};

namespace {

// The stops of the document defaults and of the style's chain (the defaults alone for no style),
// each style's worked out once.
TabStopTree chain_tab_stops(const StyleSheet& sheet, const Style* style) {
  return sheet.chain_folds.write([&](StyleChainFolds& folds) {
    std::shared_ptr<const ChainTabStops>& defaults = folds.tab_stops[nullptr];
    if (!defaults) {
      auto arena = std::make_shared<TabStopArena>();
      const TabStopTree stops = apply_tabs(*arena, sheet.styles.doc_defaults_ppr, nullptr);
      defaults = std::make_shared<const ChainTabStops>(ChainTabStops{std::move(arena), stops});
    }
    const std::shared_ptr<const ChainTabStops> base = defaults;
    if (style == nullptr) return base->stops;
    using Folded = std::shared_ptr<const ChainTabStops>;
    const Folded folded = fold_style_chain(
        sheet.styles, style, folds.tab_stops, [&](const Folded& below, const Style& s) {
          const TabStopTree under = below ? below->stops : base->stops;
          return std::make_shared<const ChainTabStops>(
              ChainTabStops{base->arena, apply_tabs(*base->arena, style_ppr(&s), under)});
        });
    return folded->stops;
  });
}

}  // namespace

XmlNode paragraph_frame(const StyleSheet& sheet, const Paragraph& paragraph) {
  const XmlNode ppr = paragraph_properties(paragraph);
  if (XmlNode own = ppr ? ppr.child(ns::w, "framePr") : XmlNode()) return own;
  const Style* style = paragraph_style(sheet, ppr);
  return sheet.chain_folds.write([&](StyleChainFolds& folds) {
    return fold_style_chain(sheet.styles, style, folds.frame,
                            [](const XmlNode& below, const Style& s) {
                              const XmlNode frame = style_ppr(&s).child(ns::w, "framePr");
                              return frame ? frame : below;
                            });
  });
}

bool frame_centres_its_text(XmlNode frame) {
  if (!frame) return false;
  const std::string_view drop_cap = frame.attribute(ns::w, "dropCap").value_or("none");
  if (drop_cap != "none") return false;
  if (frame.attribute(ns::w, "xAlign").value_or("") != "center") return false;
  // A frame of a set width holds its text where the paragraph's alignment puts it.
  return parse_int_fullwidth(frame.attribute(ns::w, "w")).value_or(0) == 0;
}

bool has_leader_tab_stop(const StyleSheet& sheet, const Paragraph& paragraph) {
  const XmlNode ppr = paragraph_properties(paragraph);
  return leader_left(chain_tab_stops(sheet, paragraph_style(sheet, ppr)), ppr);
}

}  // namespace velqor
