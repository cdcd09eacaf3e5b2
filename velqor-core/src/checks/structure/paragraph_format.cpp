#include "checks/structure/paragraph_format.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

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

XmlNode style_ppr(const Style& style) { return style.node.child(ns::w, "pPr"); }

using LeaderPositions = std::set<std::int64_t>;

// Applies the w:tabs of a w:pPr in order to `set(pos, has_leader)`: a stop at a position
// replaces the one there, a "clear" stop or one without a leader leaves none with a leader.
// Stops are keyed by position in twips.
template <class Set>
void apply_tabs(XmlNode tabs, Set set) {
  if (!tabs) return;
  for (XmlNode tab = tabs.first_element_child(); tab; tab = tab.next_element_sibling()) {
    if (!tab.is(ns::w, "tab")) continue;
    const std::optional<std::int64_t> pos = parse_int_fullwidth(tab.attribute(ns::w, "pos"));
    if (!pos) continue;
    const bool cleared = tab.attribute(ns::w, "val").value_or("") == "clear";
    set(*pos, !cleared && tab.attribute(ns::w, "leader").value_or("none") != "none");
  }
}

XmlNode tabs_of(XmlNode ppr) { return ppr ? ppr.child(ns::w, "tabs") : XmlNode(); }

void apply_tabs(XmlNode tabs, LeaderPositions& positions) {
  apply_tabs(tabs, [&](std::int64_t pos, bool leader) {
    if (leader) {
      positions.insert(pos);
    } else {
      positions.erase(pos);
    }
  });
}

// The leader positions the document defaults and then the style's chain leave set, shared by
// every style of the chain that sets no tabs of its own.
std::shared_ptr<const LeaderPositions> chain_tab_leaders(const StyleSheet& sheet,
                                                         const Style* style) {
  return sheet.chain_folds.write([&](StyleChainFolds& folds) {
    if (!folds.default_tab_leaders) {
      LeaderPositions defaults;
      apply_tabs(tabs_of(sheet.styles.doc_defaults_ppr), defaults);
      folds.default_tab_leaders = std::make_shared<const LeaderPositions>(std::move(defaults));
    }
    std::shared_ptr<const LeaderPositions> folded =
        fold_style_chain(sheet.styles, style, folds.tab_leaders,
                         [&](const std::shared_ptr<const LeaderPositions>& below, const Style& s) {
                           const XmlNode tabs = tabs_of(style_ppr(s));
                           if (!tabs) return below;
                           LeaderPositions positions = below ? *below : *folds.default_tab_leaders;
                           apply_tabs(tabs, positions);
                           return std::make_shared<const LeaderPositions>(std::move(positions));
                         });
    return folded ? folded : folds.default_tab_leaders;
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
                              const XmlNode frame = style_ppr(s).child(ns::w, "framePr");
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
  const std::shared_ptr<const LeaderPositions> chain =
      chain_tab_leaders(sheet, paragraph_style(sheet, ppr));
  // The paragraph's own stops decide their positions; the chain's stand elsewhere.
  std::map<std::int64_t, bool> own;
  apply_tabs(tabs_of(ppr), [&](std::int64_t pos, bool leader) { own[pos] = leader; });
  for (const auto& [pos, leader] : own) {
    if (leader) return true;
  }
  // At most `own.size()` of the chain's positions are overridden, so this stops early.
  for (const std::int64_t pos : *chain) {
    if (!own.contains(pos)) return true;
  }
  return false;
}

}  // namespace velqor
