// Paragraph and run property records: readers, overlays and the fold of a run's layers.
#include "resolver/props.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "text/numbers.h"
#include "text/pystr.h"
#include "text/text_case.h"
#include "xml/xml_ns.h"

namespace velqor {

namespace {

// 2^63: the first magnitude a signed 64-bit integer cannot hold.
constexpr double kTwoPow63 = 9223372036854775808.0;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

std::optional<std::string_view> w_attr(XmlNode element, std::string_view local) {
  if (!element) return std::nullopt;
  return element.attribute(ns::w, local);
}

std::optional<SharedText> w_text(XmlNode element, std::string_view local) {
  auto value = w_attr(element, local);
  if (!value) return std::nullopt;
  return SharedText(*value);
}

std::optional<std::int64_t> w_int(XmlNode element, std::string_view local) {
  if (!element) return std::nullopt;
  return parse_int_fullwidth(element.attribute(ns::w, local));
}

// Equality of short names, most of which differ in length or first letter: those are told
// apart without a call to compare the bytes.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || (a[0] == b[0] && a == b));
}

// Whether `uri` is the WordprocessingML namespace. A parsed tree keeps one copy of each URI, so
// once one name's URI was found to be it (`known`), the others are recognised by address.
bool is_w_namespace(std::string_view uri, const char*& known) {
  if (known && uri.data() == known && uri.size() == ns::w.size()) return true;
  if (uri != ns::w) return false;
  known = uri.data();
  return true;
}

// Keeps `value` in the slot of `local` in a table of names while that slot is still empty: the
// first element (or attribute) of each name counts, later ones of the same name do not.
template <class Slot, std::size_t N>
void keep_first(std::array<Slot, N>& slots, const std::array<std::string_view, N>& names,
                std::string_view local, const Slot& value) {
  for (std::size_t i = 0; i < N; ++i) {
    if (same_name(local, names[i])) {
      if (!slots[i]) slots[i] = value;
      return;
    }
  }
}

// The first w: child element of each name of the table, at the name's position; an empty handle
// where there is none. One pass over the children.
template <std::size_t N>
std::array<XmlNode, N> first_w_children(XmlNode parent,
                                        const std::array<std::string_view, N>& names) {
  std::array<XmlNode, N> found{};
  const char* w_uri = nullptr;
  for (XmlNode c = parent.first_element_child(); c; c = c.next_element_sibling()) {
    if (is_w_namespace(c.namespace_uri(), w_uri)) keep_first(found, names, c.local_name(), c);
  }
  return found;
}

// The value of the first w: attribute of each name of the table, at the name's position; none
// where there is none or without element. One pass over the attributes.
template <std::size_t N>
std::array<std::optional<std::string_view>, N> first_w_attributes(
    XmlNode element, const std::array<std::string_view, N>& names) {
  std::array<std::optional<std::string_view>, N> found{};
  if (!element) return found;
  const char* w_uri = nullptr;
  for (const XmlAttribute& a : element.attributes()) {
    if (is_w_namespace(a.namespace_uri, w_uri)) {
      keep_first(found, names, a.local_name, std::optional<std::string_view>(a.value));
    }
  }
  return found;
}

// The children of a w:pPr that the paragraph record reads, and their local names.
enum ParagraphChild : std::size_t {
  kPStyle,
  kJc,
  kOutlineLvl,
  kParagraphSpacing,
  kInd,
  kNumPr,
  kWidowControl,
  kKeepNext,
  kKeepLines,
  kPageBreakBefore,
  kParagraphShd,
  kBidi,
  kParagraphChildCount
};
constexpr std::array<std::string_view, kParagraphChildCount> kParagraphChildNames = {
    "pStyle",       "jc",       "outlineLvl", "spacing",         "ind", "numPr",
    "widowControl", "keepNext", "keepLines",  "pageBreakBefore", "shd", "bidi"};

enum SpacingAttribute : std::size_t {
  kBefore,
  kAfter,
  kBeforeLines,
  kAfterLines,
  kLine,
  kLineRule,
  kSpacingAttributeCount
};
constexpr std::array<std::string_view, kSpacingAttributeCount> kSpacingAttributeNames = {
    "before", "after", "beforeLines", "afterLines", "line", "lineRule"};

enum IndentAttribute : std::size_t {
  kLeft,
  kStart,
  kRight,
  kEnd,
  kLeftChars,
  kStartChars,
  kRightChars,
  kEndChars,
  kFirstLine,
  kFirstLineChars,
  kHanging,
  kHangingChars,
  kIndentAttributeCount
};
constexpr std::array<std::string_view, kIndentAttributeCount> kIndentAttributeNames = {
    "left",     "start",     "right",          "end",     "leftChars",   "startChars", "rightChars",
    "endChars", "firstLine", "firstLineChars", "hanging", "hangingChars"};

// The children of a w:rPr that the run record reads, the toggles last in RUN_TOGGLES order.
enum RunChild : std::size_t {
  kRFonts,
  kSz,
  kSzCs,
  kColor,
  kHighlight,
  kEm,
  kRunShd,
  kU,
  kRunSpacing,
  kW,
  kPosition,
  kRStyle,
  kFirstToggle,
  kRunChildCount = kFirstToggle + kRunToggleCount
};
constexpr std::array<std::string_view, kRunChildCount> kRunChildNames = [] {
  std::array<std::string_view, kRunChildCount> names = {"rFonts",    "sz", "szCs",     "color",
                                                        "highlight", "em", "shd",      "u",
                                                        "spacing",   "w",  "position", "rStyle"};
  for (std::size_t t = 0; t < kRunToggleCount; ++t)
    names[kFirstToggle + t] = RUN_TOGGLES[t].element;
  return names;
}();

// The attributes of w:rFonts, in the order of the slots read_run_props fills.
constexpr std::array<std::string_view, 9> kRunFontAttributeNames = {
    "ascii",      "hAnsi",      "eastAsia",      "cs",     "hint",
    "asciiTheme", "hAnsiTheme", "eastAsiaTheme", "cstheme"};

// The on/off reading of one already found toggle element.
OnOff toggle_value(XmlNode child) {
  if (!child) return OnOff::unset;
  auto value = child.attribute(ns::w, "val");
  if (!value) return OnOff::on;
  // The values Word writes need neither stripping nor case mapping.
  if (*value == "1" || *value == "true" || *value == "on") return OnOff::on;
  if (*value == "0" || *value == "false" || *value == "off") return OnOff::off;
  const std::string lowered = py_lower(py_strip(*value));
  if (lowered == "1" || lowered == "on" || lowered == "true") return OnOff::on;
  if (lowered == "0" || lowered == "off" || lowered == "false") return OnOff::off;
  return OnOff::unset;
}

template <class T>
void overlay(std::optional<T>& acc, const std::optional<T>& upper) {
  if (upper) acc = upper;
}

void overlay(OnOff& acc, OnOff upper) {
  if (upper != OnOff::unset) acc = upper;
}

// A script's font name and theme font come from the same layer.
void overlay_pair(std::optional<SharedText>& name, std::optional<SharedText>& theme,
                  const std::optional<SharedText>& upper_name,
                  const std::optional<SharedText>& upper_theme) {
  if (upper_name || upper_theme) {
    name = upper_name;
    theme = upper_theme;
  }
}

bool non_empty(const std::optional<SharedText>& text) { return text && !text->empty(); }

}  // namespace

OnOff read_toggle_child(XmlNode parent, std::string_view name) {
  if (!parent) return OnOff::unset;
  return toggle_value(parent.child(ns::w, name));
}

std::optional<std::int64_t> parse_int_fullwidth(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  // Most values are a few plain digits, with nothing to strip: read them without the general
  // route.
  constexpr std::size_t kPlainDigitsMax = 18;  // 10^18 - 1 fits a signed 64-bit integer
  auto plain_digits = [](std::string_view digits) -> std::optional<std::int64_t> {
    if (digits.empty() || digits.size() > kPlainDigitsMax ||
        !std::all_of(digits.begin(), digits.end(), is_ascii_digit)) {
      return std::nullopt;
    }
    std::int64_t n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return n;
  };
  if (auto n = plain_digits(*text)) return n;
  std::string_view stripped = py_strip(*text);
  if (auto n = plain_digits(stripped)) return n;
  const std::optional<double> value = py_float(stripped, NumberDigits::full_width);
  if (!value || !std::isfinite(*value) || std::fabs(*value) >= kTwoPow63) return std::nullopt;
  return static_cast<std::int64_t>(std::trunc(*value));
}

std::optional<std::uint32_t> read_outline_lvl(XmlNode ppr) {
  if (!ppr) return std::nullopt;
  XmlNode lvl = ppr.child(ns::w, "outlineLvl");
  if (!lvl) return std::nullopt;
  auto value = lvl.attribute(ns::w, "val");
  if (!value || value->empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : *value) {
    if (!is_ascii_digit(c)) return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    if (n > 0xFFFFFFFFull) return std::nullopt;
  }
  if (n > 9) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

ParagraphProps read_paragraph_props(XmlNode ppr) {
  ParagraphProps p;
  if (!ppr) return p;
  const std::array<XmlNode, kParagraphChildCount> child =
      first_w_children(ppr, kParagraphChildNames);
  p.p_style = w_text(child[kPStyle], "val");
  p.jc = w_text(child[kJc], "val");
  p.outline_lvl = w_int(child[kOutlineLvl], "val");
  if (const XmlNode spacing = child[kParagraphSpacing]) {
    const auto v = first_w_attributes(spacing, kSpacingAttributeNames);
    p.spacing_before = parse_int_fullwidth(v[kBefore]);
    p.spacing_after = parse_int_fullwidth(v[kAfter]);
    p.spacing_before_lines = parse_int_fullwidth(v[kBeforeLines]);
    p.spacing_after_lines = parse_int_fullwidth(v[kAfterLines]);
    p.line = parse_int_fullwidth(v[kLine]);
    if (v[kLineRule]) p.line_rule = SharedText(*v[kLineRule]);
  }
  if (const XmlNode ind = child[kInd]) {
    const auto v = first_w_attributes(ind, kIndentAttributeNames);
    // The first of a pair counts only when non-zero: a w:left of 0 is taken as not written.
    auto pair = [&](std::size_t first, std::size_t second) -> std::optional<std::int64_t> {
      auto n = parse_int_fullwidth(v[first]);
      if (n && *n != 0) return n;
      return parse_int_fullwidth(v[second]);
    };
    p.ind_left = pair(kLeft, kStart);
    p.ind_right = pair(kRight, kEnd);
    p.ind_left_chars = pair(kLeftChars, kStartChars);
    p.ind_right_chars = pair(kRightChars, kEndChars);
    p.ind_first_line = parse_int_fullwidth(v[kFirstLine]);
    p.ind_first_line_chars = parse_int_fullwidth(v[kFirstLineChars]);
    p.ind_hanging = parse_int_fullwidth(v[kHanging]);
    p.ind_hanging_chars = parse_int_fullwidth(v[kHangingChars]);
  }
  if (const XmlNode num_pr = child[kNumPr]) {
    p.num_id = w_int(num_pr.child(ns::w, "numId"), "val");
    p.ilvl = w_int(num_pr.child(ns::w, "ilvl"), "val");
  }
  p.widow_control = toggle_value(child[kWidowControl]);
  p.keep_next = toggle_value(child[kKeepNext]);
  p.keep_lines = toggle_value(child[kKeepLines]);
  p.page_break_before = toggle_value(child[kPageBreakBefore]);
  p.shd_fill = w_text(child[kParagraphShd], "fill");
  p.bidi = toggle_value(child[kBidi]);
  return p;
}

RunProps read_run_props(XmlNode rpr) {
  RunProps r;
  if (!rpr) return r;
  const std::array<XmlNode, kRunChildCount> child = first_w_children(rpr, kRunChildNames);
  if (const XmlNode fonts = child[kRFonts]) {
    std::optional<SharedText>* const slots[] = {
        &r.ascii,       &r.h_ansi,       &r.east_asia,       &r.cs,      &r.hint,
        &r.ascii_theme, &r.h_ansi_theme, &r.east_asia_theme, &r.cs_theme};
    const auto v = first_w_attributes(fonts, kRunFontAttributeNames);
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (v[i]) *slots[i] = SharedText(*v[i]);
    }
  }
  r.sz = w_int(child[kSz], "val");
  r.sz_cs = w_int(child[kSzCs], "val");
  r.color = w_text(child[kColor], "val");
  r.highlight = w_text(child[kHighlight], "val");
  r.em = w_text(child[kEm], "val");
  r.shd_fill = w_text(child[kRunShd], "fill");
  r.u = w_text(child[kU], "val");
  r.spacing = w_int(child[kRunSpacing], "val");
  r.w = w_int(child[kW], "val");
  if (r.w && *r.w == 0) r.w.reset();
  r.position = w_int(child[kPosition], "val");
  r.r_style = w_text(child[kRStyle], "val");
  for (std::size_t t = 0; t < kRunToggleCount; ++t) {
    RUN_TOGGLES[t].set(r, toggle_value(child[kFirstToggle + t]));
  }
  return r;
}

void overlay_paragraph_props(ParagraphProps& acc, const ParagraphProps& u) {
  overlay(acc.p_style, u.p_style);
  overlay(acc.jc, u.jc);
  overlay(acc.outline_lvl, u.outline_lvl);
  overlay(acc.spacing_before, u.spacing_before);
  overlay(acc.spacing_after, u.spacing_after);
  overlay(acc.spacing_before_lines, u.spacing_before_lines);
  overlay(acc.spacing_after_lines, u.spacing_after_lines);
  overlay(acc.line, u.line);
  overlay(acc.line_rule, u.line_rule);
  overlay(acc.ind_left, u.ind_left);
  overlay(acc.ind_right, u.ind_right);
  overlay(acc.ind_left_chars, u.ind_left_chars);
  overlay(acc.ind_right_chars, u.ind_right_chars);
  overlay(acc.ind_first_line, u.ind_first_line);
  overlay(acc.ind_first_line_chars, u.ind_first_line_chars);
  overlay(acc.ind_hanging, u.ind_hanging);
  overlay(acc.ind_hanging_chars, u.ind_hanging_chars);
  overlay(acc.num_id, u.num_id);
  overlay(acc.ilvl, u.ilvl);
  overlay(acc.widow_control, u.widow_control);
  overlay(acc.keep_next, u.keep_next);
  overlay(acc.keep_lines, u.keep_lines);
  overlay(acc.page_break_before, u.page_break_before);
  overlay(acc.shd_fill, u.shd_fill);
  overlay(acc.bidi, u.bidi);
}

void overlay_run_props(RunProps& acc, const RunProps& u) {
  overlay_pair(acc.ascii, acc.ascii_theme, u.ascii, u.ascii_theme);
  overlay_pair(acc.h_ansi, acc.h_ansi_theme, u.h_ansi, u.h_ansi_theme);
  overlay_pair(acc.east_asia, acc.east_asia_theme, u.east_asia, u.east_asia_theme);
  overlay_pair(acc.cs, acc.cs_theme, u.cs, u.cs_theme);
  overlay(acc.hint, u.hint);
  overlay(acc.sz, u.sz);
  overlay(acc.sz_cs, u.sz_cs);
  overlay(acc.color, u.color);
  overlay(acc.highlight, u.highlight);
  overlay(acc.em, u.em);
  overlay(acc.shd_fill, u.shd_fill);
  overlay(acc.u, u.u);
  overlay(acc.spacing, u.spacing);
  overlay(acc.w, u.w);
  overlay(acc.position, u.position);
  overlay(acc.r_style, u.r_style);
  for (const RunToggle& t : RUN_TOGGLES) overlay(acc.*t.field, u.*t.field);
}

ParagraphProps merge_paragraph_props(const ParagraphProps& lower, const ParagraphProps& upper) {
  ParagraphProps out = lower;
  overlay_paragraph_props(out, upper);
  return out;
}

RunProps merge_run_props(const RunProps& lower, const RunProps& upper) {
  RunProps out = lower;
  overlay_run_props(out, upper);
  return out;
}

RunPropsFold::RunPropsFold() {
  for (auto& group : toggles_) group.fill(OnOff::unset);
}

void RunPropsFold::add(const RunProps& layer, LayerKind kind) {
  overlay_run_props(folded_, layer);
  if (kind != LayerKind::BuiltIn) {
    if (non_empty(layer.east_asia) || non_empty(layer.east_asia_theme)) {
      east_asia_builtin_only_ = false;
    }
    if (non_empty(layer.ascii) || non_empty(layer.ascii_theme)) ascii_builtin_only_ = false;
  }
  Group g = kGroups;
  switch (kind) {
    case LayerKind::DocDefaults:
      g = kDoc;
      break;
    case LayerKind::TableStyle:
      g = kTable;
      break;
    case LayerKind::ParagraphStyle:
      g = kParagraph;
      break;
    case LayerKind::CharacterStyle:
      g = kCharacter;
      break;
    case LayerKind::Direct:
      g = kDirect;
      break;
    case LayerKind::BuiltIn:
    case LayerKind::Numbering:
      break;
  }
  if (g == kGroups) return;
  for (std::size_t t = 0; t < kRunToggleCount; ++t) {
    const OnOff v = RUN_TOGGLES[t].get(layer);
    if (v != OnOff::unset) toggles_[g][t] = v;
  }
}

EffectiveRunProps RunPropsFold::finish(const ThemeFonts& theme) && {
  EffectiveRunProps result;
  result.run_props = std::move(folded_);
  RunProps& folded = result.run_props;
  // Toggle rule: direct formatting wins; else the styles' values toggle one another, with the
  // document defaults deciding an even count of ons.
  for (std::size_t t = 0; t < kRunToggleCount; ++t) {
    OnOff value;
    if (toggles_[kDirect][t] != OnOff::unset) {
      value = toggles_[kDirect][t];
    } else {
      const OnOff styles[3] = {toggles_[kTable][t], toggles_[kParagraph][t],
                               toggles_[kCharacter][t]};
      int on = 0;
      bool any_off = false;
      for (OnOff s : styles) {
        if (s == OnOff::on) ++on;
        if (s == OnOff::off) any_off = true;
      }
      if (on == 1 || on == 3) {
        value = OnOff::on;
      } else if (on == 2) {
        value = toggles_[kDoc][t] == OnOff::on ? OnOff::on : OnOff::off;
      } else if (any_off) {
        value = OnOff::off;
      } else {
        value = toggles_[kDoc][t];
      }
    }
    RUN_TOGGLES[t].set(folded, value);
  }
  result.fonts = resolve_font_slots(folded, theme, east_asia_builtin_only_, ascii_builtin_only_);
  return result;
}

EffectiveRunProps resolve_run_props(const ThemeFonts& theme, std::vector<PropertyLayer> layers) {
  RunPropsFold fold;
  for (const PropertyLayer& layer : layers) fold.add(layer.run_props, layer.kind);
  EffectiveRunProps result = std::move(fold).finish(theme);
  result.layers = std::move(layers);
  return result;
}

}  // namespace velqor
