#include "checks/structure/paragraph_format.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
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

// The paragraph style's basedOn chain, root first: the style w:pStyle names, else the default
// paragraph style.
std::vector<const Style*> paragraph_style_chain(const StyleSheet& sheet, XmlNode ppr) {
  if (XmlNode p_style = ppr ? ppr.child(ns::w, "pStyle") : XmlNode()) {
    if (const std::optional<std::string_view> id = p_style.attribute(ns::w, "val")) {
      return based_on_chain(sheet, *id);
    }
  }
  const Style* fallback = default_style_of_type(sheet.styles, "paragraph");
  if (fallback == nullptr) return {};
  return based_on_chain(sheet, std::string_view(fallback->id));
}

// Applies the w:tabs of a w:pPr to the stops set so far: a stop at a position replaces the one
// there, a "clear" stop removes it. Stops are keyed by position in twips.
void apply_tabs(XmlNode ppr, std::map<std::int64_t, std::string_view>& leaders) {
  const XmlNode tabs = ppr ? ppr.child(ns::w, "tabs") : XmlNode();
  if (!tabs) return;
  for (XmlNode tab = tabs.first_element_child(); tab; tab = tab.next_element_sibling()) {
    if (!tab.is(ns::w, "tab")) continue;
    const std::optional<std::int64_t> pos = parse_int_fullwidth(tab.attribute(ns::w, "pos"));
    if (!pos) continue;
    if (tab.attribute(ns::w, "val").value_or("") == "clear") {
      leaders.erase(*pos);
    } else {
      leaders[*pos] = tab.attribute(ns::w, "leader").value_or("none");
    }
  }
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
  std::map<std::int64_t, std::string_view> leaders;
  apply_tabs(sheet.styles.doc_defaults_ppr, leaders);
  for (const Style* style : paragraph_style_chain(sheet, ppr))
    apply_tabs(style_ppr(style), leaders);
  apply_tabs(ppr, leaders);
  for (const auto& [pos, leader] : leaders) {
    if (leader != "none") return true;
  }
  return false;
}

}  // namespace velqor
