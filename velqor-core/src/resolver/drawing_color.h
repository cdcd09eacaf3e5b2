// Theme colours and DrawingML/VML shape colours: resolves colour markup to six-digit RRGGBB
// texts through the theme, lists the outline and fill colours of the shapes under a paragraph,
// and tells a chromatic colour from black, white and grey.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"
#include "xml/xml.h"

namespace velqor {

struct DocumentParts;  // loader/parts.h

// Every colour text this module produces is six upper-case hexadecimal digits, without "#".

// The colour any colour element with an a:gray transform stands for.
inline constexpr std::string_view kGrayTransformColor = "808080";
// What a VML shape draws when it names no stroke or fill colour.
inline constexpr std::string_view kDefaultVmlStrokeColor = "000000";
inline constexpr std::string_view kDefaultVmlFillColor = "FFFFFF";
// A colour is chromatic when its largest channel exceeds its smallest by more than this.
inline constexpr int kChromaThreshold = 24;
// The scRGB component that means full intensity (255).
inline constexpr std::int64_t kScRgbFullScale = 100000;

// The document's theme colour scheme and the settings' colour-scheme mapping.
struct ThemeColors {
  // Slot name (dk1, lt1, dk2, lt2, accent1..accent6, hlink, folHlink, any other) → colour.
  // A slot whose colour cannot be resolved has no entry.
  std::map<std::string, std::string, std::less<>> colors;
  // "tx1", "bg1", "tx2", "bg2" → the w:clrSchemeMapping value as written ("dark1" ...); only
  // attributes present and not empty have an entry.
  std::map<std::string, std::string, std::less<>> mapping;
  bool operator==(const ThemeColors&) const = default;
};

// One colour element resolved.
struct DrawingColor {
  std::optional<std::string> hex;  // none when the colour cannot be resolved
  std::string source;              // what was read, for messages
  bool operator==(const DrawingColor&) const = default;
};

// Whether a shape colour is its outline (line, stroke) or its fill.
enum class ShapeColorKind : std::uint8_t {
  line = 0,
  fill = 1,
};

// One outline or fill colour of one shape.
struct ShapeColor {
  std::string source;              // as DrawingColor, or the fill element's name without colour
  std::optional<std::string> hex;  // none when the colour cannot be resolved
  std::uint64_t shape_index = 0;   // the caller's shape counter when the shape was met
  ShapeColorKind kind = ShapeColorKind::line;
  bool operator==(const ShapeColor&) const = default;
};

// The theme's colour scheme and the settings' mapping. A missing part or element leaves its map
// empty; a part that exists and cannot be read or parsed gives the error text of part_xml (the
// theme is read first).
Result<ThemeColors> read_theme_colors(const DocumentParts& parts);

// The colour a scheme colour name (tx1, bg2, accent1, hlink, dk1 ...) stands for; none when the
// theme has no colours or no such slot.
std::optional<std::string> theme_color(const ThemeColors& theme, std::string_view name);

// One DrawingML colour element (a:sysClr, a:srgbClr, a:prstClr, a:scrgbClr, a:schemeClr ...).
// Transforms are ignored except a:gray; scheme colours need `theme` (nullptr: unresolved).
DrawingColor resolve_drawing_color(XmlNode element, const ThemeColors* theme);

// The r, g and b attributes joined by "," when any is not blank, else the element's local name.
std::string drawing_color_source(XmlNode element);

// Exactly six characters, each 0-9, A-F or a-f.
bool is_hex6(std::string_view text);

// A VML colour text ("#ff0000 [3213]", "#f0a", "red"); the trimmed text is the source.
DrawingColor parse_vml_color(std::string_view text);

// Appends the colour of a fill holder (a:solidFill, a:gs, a:lnRef, a:fillRef): its first element
// child resolved, or the holder's own name without colour when it has no element child. An
// empty handle appends nothing.
void push_holder_color(XmlNode holder, const ThemeColors& theme, ShapeColorKind kind,
                       std::uint64_t shape_index, std::vector<ShapeColor>& out);

// Appends the line and fill colours of every Word (wps:wsp) and VML shape below `node`, a shape's
// records before those of shapes nested in it, its line before its fill. Text-box contents are
// not entered (their paragraphs are walked on their own), nor are formulas (the shape holding an
// equation object's preview is no drawn shape). `counter` numbers the shapes: each
// shape met takes its current value and advances it by one, whether or not it has a colour.
void shape_colors(XmlNode node, const ThemeColors& theme, std::vector<ShapeColor>& out,
                  std::uint64_t& counter);

// Six hexadecimal digits (either case, no "#") whose largest channel exceeds the smallest by
// more than kChromaThreshold. Anything else ("auto", "#FF0000", "F00") is false.
bool is_colored_hex(std::string_view text);

}  // namespace velqor
