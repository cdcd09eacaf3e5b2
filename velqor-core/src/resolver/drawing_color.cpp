/*
 * Resolves DrawingML and VML colour markup to six-digit upper-case hex strings paired with a
 * readable source text, and collects the line and fill colours of the shapes under a node.
 * read_theme_colors builds the ThemeColors (scheme slots plus the settings' clrSchemeMapping),
 * which theme_color and resolve_drawing_color consult for a:schemeClr. shape_colors walks content
 * with ShapeWalk, which hands wps shapes to record_wps_shape and VML shapes to record_vml_shape.
 * All colours of one shape carry the same index, taken from a counter the caller owns, so indices
 * keep rising across calls that share that counter. A colour whose hex is none is left unresolved
 * rather than guessed.
 */
#include "resolver/drawing_color.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <span>
#include <utility>

#include "loader/parts.h"
#include "model/content_wrappers.h"
#include "model/formulas.h"
#include "text/numbers.h"
#include "text/pystr.h"
#include "text/text_case.h"
#include "xml/xml_ns.h"

namespace velqor {
namespace {

// Largest value of one colour channel.
constexpr std::int64_t kChannelMax = 255;

// A colour name paired with its hex; the tables below hold upper-case hex so that found values
// need no further case change.
struct NamedColor {
  std::string_view name;
  std::string_view hex;
};

// a:prstClr names this module resolves (lower-cased); every other preset stays unresolved,
// which the layout check shows for review rather than guessing.
constexpr NamedColor kPresetColors[] = {
    {"red", "FF0000"},      {"blue", "0000FF"},      {"gray", "808080"},
    {"grey", "808080"},     {"black", "000000"},     {"white", "FFFFFF"},
    {"green", "008000"},    {"yellow", "FFFF00"},    {"silver", "C0C0C0"},
    {"orange", "FFA500"},   {"purple", "800080"},    {"darkgray", "A9A9A9"},
    {"darkgrey", "A9A9A9"}, {"lightgray", "D3D3D3"}, {"lightgrey", "D3D3D3"},
};

// VML colour names (lower-cased): the sixteen HTML names plus the two system colours Word writes.
constexpr NamedColor kVmlColors[] = {
    {"black", "000000"},  {"silver", "C0C0C0"},     {"white", "FFFFFF"},   {"gray", "808080"},
    {"red", "FF0000"},    {"maroon", "800000"},     {"lime", "00FF00"},    {"green", "008000"},
    {"blue", "0000FF"},   {"navy", "000080"},       {"yellow", "FFFF00"},  {"olive", "808000"},
    {"aqua", "00FFFF"},   {"teal", "008080"},       {"fuchsia", "FF00FF"}, {"purple", "800080"},
    {"window", "FFFFFF"}, {"windowtext", "000000"},
};

// Exact, case-sensitive match, so callers lower-case the name first; the first matching entry wins
// and an unknown name gives none.
std::optional<std::string> lookup_named(std::span<const NamedColor> table, std::string_view name) {
  for (const NamedColor& entry : table) {
    if (entry.name == name) return std::string(entry.hex);
  }
  return std::nullopt;
}

// The text before its first Unicode White_Space code point.
std::string_view first_token(std::string_view text) {
  // Steps one UTF-8 code point at a time, so a multi-byte space such as U+3000 also ends the
  // token; pos always sits on a code-point boundary.
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    // utf8_next advances next past the decoded code point, which leaves pos at that point's start
    // and makes the cut exclude the space.
    if (is_unicode_white_space(utf8_next(text, next))) return text.substr(0, pos);
    pos = next;
  }
  return text;
}

// An attribute without namespace, trimmed; empty when absent.
std::string_view trimmed_attribute(XmlNode element, std::string_view name) {
  // An absent attribute and one holding only white space both come out empty, and callers treat
  // both as missing.
  return trim_white_space(element.attribute(name).value_or(std::string_view{}));
}

// A signed decimal integer, optional leading "+" or "-", nothing else; none on overflow.
std::optional<std::int64_t> parse_signed_decimal(std::string_view text) {
  // A lone "+" is stripped here because from_chars does not accept it; "+-5" and a bare "+" are
  // rejected, "+7" gives 7, and "-3" goes straight to from_chars.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
  // Trailing text fails, so "12x" gives none; an out-of-range value sets ec and also gives none.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// One scRGB component as a channel: v / 100000 × 255 rounded half to even, clamped to 0..255.
// Integer arithmetic gives the exact quotient; between the clamps v × 255 cannot overflow.
std::int64_t scrgb_channel(std::int64_t v) {
  // Negative and zero inputs clamp to 0, and inputs at or above the full scale clamp to 255,
  // before any multiplication.
  if (v <= 0) return 0;
  if (v >= kScRgbFullScale) return kChannelMax;
  const std::int64_t scaled = v * kChannelMax;
  std::int64_t quotient = scaled / kScRgbFullScale;
  // Comparing twice the remainder with the divisor tests the fraction against one half without
  // floating point: above half rounds up, and exactly half rounds up only from an odd quotient.
  const std::int64_t twice_rest = (scaled % kScRgbFullScale) * 2;
  if (twice_rest > kScRgbFullScale || (twice_rest == kScRgbFullScale && quotient % 2 != 0)) {
    ++quotient;
  }
  return quotient;
}

// Appends two upper-case hex digits for a value in 0..255: 171 gives high nibble 10 and low nibble
// 11, so "AB".
void append_hex_byte(std::string& out, std::int64_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  out.push_back(kDigits[static_cast<std::size_t>(value >> 4) & 0xF]);
  out.push_back(kDigits[static_cast<std::size_t>(value) & 0xF]);
}

// All three components must parse, or the colour stays unresolved; the source then lists the raw
// trimmed texts joined by commas, for example "0,50000,100000".
DrawingColor resolve_scrgb(XmlNode element) {
  const std::string_view r = trimmed_attribute(element, "r");
  const std::string_view g = trimmed_attribute(element, "g");
  const std::string_view b = trimmed_attribute(element, "b");
  const auto rv = parse_signed_decimal(r);
  const auto gv = parse_signed_decimal(g);
  const auto bv = parse_signed_decimal(b);
  // An absent component reads as "", which does not parse.
  if (!rv || !gv || !bv) return {std::nullopt, drawing_color_source(element)};
  std::string hex;
  for (std::int64_t v : {*rv, *gv, *bv}) append_hex_byte(hex, scrgb_channel(v));
  std::string source;
  source.append(r).append(",").append(g).append(",").append(b);
  return {std::move(hex), std::move(source)};
}

// Presets Word draws as a line or connector: no fill is ever painted for them.
bool is_line_preset(std::string_view prst) {
  // Beyond these two names, a connector counts only as a stem followed by one digit 2 to 5, so
  // "bentConnector3" matches while "bentConnector" and "bentConnector6" do not.
  if (prst == "line" || prst == "straightConnector1") return true;
  for (std::string_view stem :
       {std::string_view("bentConnector"), std::string_view("curvedConnector")}) {
    if (prst.size() == stem.size() + 1 && prst.substr(0, stem.size()) == stem) {
      const char n = prst.back();
      if (n >= '2' && n <= '5') return true;
    }
  }
  return false;
}

// A style reference draws unless its idx is exactly "0" (an absent idx draws).
bool style_ref_draws(XmlNode ref) {
  // A missing reference never draws; only the literal "0" switches a present one off, so " 0" or
  // "00" still draw.
  if (!ref) return false;
  const auto idx = ref.attribute("idx");
  return !idx || *idx != "0";
}

// Declared ahead of push_gradient_stops, which must skip VML shapes nested in a fill.
bool is_vml_shape(XmlNode node);

// The stops below a gradient fill, in document order. A shape nested inside the fill (or a text
// box's content) holds colours of its own and is not entered: the walk meets it as a shape, and
// entering it here would list its stops once more for every shape around it. Recursion depth is
// bounded by the XML reader's nesting limit.
void push_gradient_stops(XmlNode grad_fill, const ThemeColors& theme, ShapeColorKind kind,
                         std::uint64_t index, std::vector<ShapeColor>& out) {
  for (XmlNode child : grad_fill.element_children()) {
    if (child.is(ns::wps, "wsp") || is_vml_shape(child) || wml::is_w(child, "txbxContent")) {
      continue;
    }
    // A stop is recorded, and the recursion still descends into it, so stops nested at any depth
    // under the fill are found too.
    if (child.is(ns::a, "gs")) push_holder_color(child, theme, kind, index, out);
    push_gradient_stops(child, theme, kind, index, out);
  }
}

// Records at most one line source and one fill source per shape; explicit spPr formatting always
// takes precedence over the wps:style references.
void record_wps_shape(XmlNode shape, const ThemeColors& theme, std::uint64_t index,
                      std::vector<ShapeColor>& out) {
  const XmlNode sp_pr = shape.child(ns::wps, "spPr");
  const XmlNode style = shape.child(ns::wps, "style");

  bool line_like = false;
  if (XmlNode geometry = sp_pr.child(ns::a, "prstGeom")) {
    line_like = is_line_preset(geometry.attribute("prst").value_or(std::string_view{}));
  }

  // The style's lnRef is used only when a:ln is absent or names none of noFill, solidFill or
  // gradFill.
  bool line_from_style = true;
  if (XmlNode ln = sp_pr.child(ns::a, "ln")) {
    if (ln.child(ns::a, "noFill")) {
      line_from_style = false;
    } else if (XmlNode solid = ln.child(ns::a, "solidFill")) {
      push_holder_color(solid, theme, ShapeColorKind::line, index, out);
      line_from_style = false;
    } else if (XmlNode grad = ln.child(ns::a, "gradFill")) {
      push_gradient_stops(grad, theme, ShapeColorKind::line, index, out);
      line_from_style = false;
    }
  }
  if (line_from_style) {
    XmlNode ref = style.child(ns::a, "lnRef");
    if (style_ref_draws(ref)) push_holder_color(ref, theme, ShapeColorKind::line, index, out);
  }

  // Line presets never get a fill, but their line colour above is still recorded.
  if (line_like) return;
  // No fill, a picture fill and a pattern fill all record no fill colour; only the second two
  // actually paint, yet neither has a single colour to report.
  if (sp_pr && (sp_pr.child(ns::a, "noFill") || sp_pr.child(ns::a, "blipFill") ||
                sp_pr.child(ns::a, "pattFill"))) {
    return;
  }
  if (XmlNode solid = sp_pr.child(ns::a, "solidFill")) {
    push_holder_color(solid, theme, ShapeColorKind::fill, index, out);
  } else if (XmlNode grad = sp_pr.child(ns::a, "gradFill")) {
    push_gradient_stops(grad, theme, ShapeColorKind::fill, index, out);
  } else {
    // fillRef is the fallback only when spPr names no fill at all.
    XmlNode ref = style.child(ns::a, "fillRef");
    if (style_ref_draws(ref)) push_holder_color(ref, theme, ShapeColorKind::fill, index, out);
  }
}

enum class VmlShape : std::uint8_t { none, line_like, filled };

// Only elements in the VML namespace count; line-like shapes get a stroke only, and filled shapes
// get a stroke and a fill.
VmlShape vml_shape_kind(XmlNode node) {
  if (node.namespace_uri() != ns::v) return VmlShape::none;
  const std::string_view local = node.local_name();
  if (local == "arc" || local == "line" || local == "curve" || local == "polyline") {
    return VmlShape::line_like;
  }
  if (local == "rect" || local == "oval" || local == "shape" || local == "roundrect") {
    return VmlShape::filled;
  }
  return VmlShape::none;
}

bool is_vml_shape(XmlNode node) { return vml_shape_kind(node) != VmlShape::none; }

// Only the literals "f" and "false" switch a part off; an absent attribute or any other value
// leaves it drawn.
bool vml_switched_off(XmlNode node, std::string_view attribute) {
  const auto value = node.attribute(attribute);
  return value && (*value == "f" || *value == "false");
}

// A blank or absent colour records the default as both source and hex; a present one goes through
// parse_vml_color, which may leave the hex none.
void push_vml_color(XmlNode node, std::string_view attribute, std::string_view fallback,
                    ShapeColorKind kind, std::uint64_t index, std::vector<ShapeColor>& out) {
  const auto value = node.attribute(attribute);
  if (value && !trim_white_space(*value).empty()) {
    DrawingColor color = parse_vml_color(*value);
    out.push_back({std::move(color.source), std::move(color.hex), index, kind});
  } else {
    out.push_back({std::string(fallback), std::string(fallback), index, kind});
  }
}

void record_vml_shape(XmlNode node, VmlShape shape, std::uint64_t index,
                      std::vector<ShapeColor>& out) {
  if (!vml_switched_off(node, "stroked")) {
    push_vml_color(node, "strokecolor", kDefaultVmlStrokeColor, ShapeColorKind::line, index, out);
  }
  if (shape == VmlShape::filled && !vml_switched_off(node, "filled")) {
    push_vml_color(node, "fillcolor", kDefaultVmlFillColor, ShapeColorKind::fill, index, out);
  }
}

// The walk of shape_colors; recursion depth is bounded by the XML reader's nesting limit.
struct ShapeWalk {
  const ThemeColors& theme;
  std::vector<ShapeColor>& out;
  std::uint64_t& counter;

  // Each shape takes the current counter as its index before the increment, so a shape's line and
  // fill share one index and the next shape gets the next one.
  void operator()(XmlNode child) {
    // A text box's shapes are its own paragraphs'; a formula's preview shape is no shape.
    if (wml::is_w(child, "txbxContent") || is_formula(child)) return;
    if (child.is(ns::wps, "wsp")) {
      record_wps_shape(child, theme, counter, out);
      ++counter;
    } else if (const VmlShape shape = vml_shape_kind(child); shape != VmlShape::none) {
      record_vml_shape(child, shape, counter, out);
      ++counter;
    }
    // Descends into every child, shapes included, so a nested shape is recorded under its own
    // index after its parent.
    wml::for_each_content_child(child, *this);
  }
};

}  // namespace

// A part that is present but cannot be read fails the whole call; an absent theme or settings part
// just leaves that half empty.
Result<ThemeColors> read_theme_colors(const DocumentParts& parts) {
  ThemeColors theme;
  if (parts.theme) {
    Result<const XmlDocument*> tree = part_xml(parts, *parts.theme);
    if (!tree.ok()) return fail(tree.error());
    const XmlNode scheme =
        (*tree)->root_element().child(ns::a, "themeElements").child(ns::a, "clrScheme");
    for (XmlNode slot : scheme.element_children()) {
      const XmlNode color = slot.first_element_child();
      if (!color) continue;
      // Resolved without a theme, so a scheme slot holding a:schemeClr stays out of the map; only
      // slots that yield a hex are stored, keyed by the slot's local name.
      DrawingColor resolved = resolve_drawing_color(color, nullptr);
      if (resolved.hex)
        theme.colors.insert_or_assign(std::string(slot.local_name()), *resolved.hex);
    }
  }
  if (parts.settings) {
    Result<const XmlDocument*> tree = part_xml(parts, *parts.settings);
    if (!tree.ok()) return fail(tree.error());
    // The text mappings are read as tx1/tx2, the names Word's own readers use; a settings part
    // writing only t1/t2 leaves the text colours on their default slots.
    if (const XmlNode mapping = (*tree)->root_element().child(ns::w, "clrSchemeMapping")) {
      // Only these four mapping names are read, and an empty value is ignored so that the default
      // slot still applies.
      for (std::string_view name : {"tx1", "bg1", "tx2", "bg2"}) {
        const auto value = mapping.attribute(ns::w, name);
        if (value && !value->empty())
          theme.mapping.insert_or_assign(std::string(name), std::string(*value));
      }
    }
  }
  return theme;
}

std::optional<std::string> theme_color(const ThemeColors& theme, std::string_view name) {
  // With no theme colours nothing resolves, even through a mapping.
  if (theme.colors.empty()) return std::nullopt;
  std::string_view slot = name;
  if (name == "tx1")
    slot = "dk1";
  else if (name == "bg1")
    slot = "lt1";
  else if (name == "tx2")
    slot = "dk2";
  else if (name == "bg2")
    slot = "lt2";
  // Only tx1, bg1, tx2 and bg2 consult the mapping: with tx1 mapped to "light1" the lookup reads
  // lt1. A mapping value outside the four known names is used as the slot name itself.
  if (slot != name) {
    if (const auto mapped = theme.mapping.find(name); mapped != theme.mapping.end()) {
      const std::string_view value = mapped->second;
      if (value == "light1")
        slot = "lt1";
      else if (value == "light2")
        slot = "lt2";
      else if (value == "dark1")
        slot = "dk1";
      else if (value == "dark2")
        slot = "dk2";
      else
        slot = value;
    }
  }
  const auto found = theme.colors.find(slot);
  if (found == theme.colors.end()) return std::nullopt;
  return found->second;
}

// A gray transform child overrides the colour's own value, whatever the element.
DrawingColor resolve_drawing_color(XmlNode element, const ThemeColors* theme) {
  if (element.child(ns::a, "gray")) {
    return {std::string(kGrayTransformColor), drawing_color_source(element)};
  }
  const std::string_view local = element.local_name();
  const bool drawing_ml = element.namespace_uri() == ns::a;
  if (drawing_ml && local == "sysClr") {
    const std::string_view val = trimmed_attribute(element, "val");
    const std::string last = py_upper(trimmed_attribute(element, "lastClr"));
    DrawingColor color{std::nullopt, std::string(val)};
    // A valid lastClr wins; otherwise only window and windowText get fixed fallbacks, and any
    // other system colour keeps no hex.
    if (is_hex6(last)) {
      color.hex = last;
    } else if (val == "window") {
      color.hex = "FFFFFF";
    } else if (val == "windowText") {
      color.hex = "000000";
    }
    return color;
  }
  if (drawing_ml && local == "srgbClr") {
    const std::string val = py_upper(trimmed_attribute(element, "val"));
    // With val absent, drawing_color_source returns the element name, since srgbClr has no r, g or
    // b.
    if (val.empty()) return {std::nullopt, drawing_color_source(element)};
    if (is_hex6(val)) return {val, val};
    return {std::nullopt, val};
  }
  if (drawing_ml && local == "prstClr") {
    const std::string_view val = trimmed_attribute(element, "val");
    return {lookup_named(kPresetColors, py_lower(val)), std::string(val)};
  }
  if (drawing_ml && local == "scrgbClr") return resolve_scrgb(element);
  if (drawing_ml && local == "schemeClr") {
    const std::string_view val = trimmed_attribute(element, "val");
    // Without a theme, as when the theme itself is read, scheme references keep their name but no
    // hex.
    if (!theme) return {std::nullopt, std::string(val)};
    return {theme_color(*theme, val), std::string(val)};
  }
  if (drawing_ml && local == "hslClr") return {std::nullopt, drawing_color_source(element)};
  // An element outside DrawingML, or an unknown colour element, is reported by its local name.
  return {std::nullopt, std::string(local)};
}

std::string drawing_color_source(XmlNode element) {
  const std::string_view r = trimmed_attribute(element, "r");
  const std::string_view g = trimmed_attribute(element, "g");
  const std::string_view b = trimmed_attribute(element, "b");
  // Without r, g or b the element name stands for the source, for example "hslClr".
  if (r.empty() && g.empty() && b.empty()) return std::string(element.local_name());
  std::string source;
  source.append(r).append(",").append(g).append(",").append(b);
  return source;
}

bool is_hex6(std::string_view text) {
  return text.size() == 6 && std::all_of(text.begin(), text.end(), is_hex_digit);
}

DrawingColor parse_vml_color(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  DrawingColor color{std::nullopt, std::string(trimmed)};
  const std::string_view token = first_token(trimmed);
  // Digits after "#" that are not all hex leave the hex none; a valid length other than 3 or 6
  // also leaves it none.
  if (!token.empty() && token.front() == '#') {
    const std::string_view digits = token.substr(1);
    if (!std::all_of(digits.begin(), digits.end(), is_hex_digit)) return color;
    if (digits.size() == 6) {
      color.hex = ascii_upper(digits);
    } else if (digits.size() == 3) {
      std::string hex;
      // Short form doubles each digit: "#f0a" becomes "ff00aa", then "FF00AA".
      for (char c : digits) hex.append(2, c);
      color.hex = ascii_upper(hex);
    }
    return color;
  }
  // Named colours match the first token only, lower-cased, so "Red [10]" resolves as "red".
  color.hex = lookup_named(kVmlColors, py_lower(token));
  return color;
}

void push_holder_color(XmlNode holder, const ThemeColors& theme, ShapeColorKind kind,
                       std::uint64_t shape_index, std::vector<ShapeColor>& out) {
  // A null holder records nothing; a holder with no colour element records its own name with no
  // hex.
  if (!holder) return;
  if (const XmlNode color = holder.first_element_child()) {
    DrawingColor resolved = resolve_drawing_color(color, &theme);
    out.push_back({std::move(resolved.source), std::move(resolved.hex), shape_index, kind});
  } else {
    out.push_back({std::string(holder.local_name()), std::nullopt, shape_index, kind});
  }
}

void shape_colors(XmlNode node, const ThemeColors& theme, std::vector<ShapeColor>& out,
                  std::uint64_t& counter) {
  // The node itself is not recorded as a shape, only what lies beneath it.
  ShapeWalk walk{theme, out, counter};
  wml::for_each_content_child(node, walk);
}

// Measures chroma as the spread between the largest and smallest channel: "FF8000" gives 255 − 0 =
// 255, while a gray such as "808080" gives 0, and only a spread above kChromaThreshold counts as
// coloured.
bool is_colored_hex(std::string_view text) {
  if (!is_hex6(text)) return false;
  int high = 0;
  int low = 255;
  for (std::size_t i = 0; i < 6; i += 2) {
    const int channel = hex_digit_value(text[i]) * 16 + hex_digit_value(text[i + 1]);
    high = std::max(high, channel);
    low = std::min(low, channel);
  }
  return high - low > kChromaThreshold;
}

}  // namespace velqor
