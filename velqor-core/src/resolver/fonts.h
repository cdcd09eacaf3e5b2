// Theme fonts and font slots: the theme's major and minor typefaces, and a run's four font names
// resolved from explicit names or theme references.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "resolver/borrow_cell.h"
#include "text/shared_text.h"
#include "xml/xml.h"

namespace velqor {

struct RunProps;  // resolver/props.h

// The typefaces of one theme font collection (a:majorFont or a:minorFont), stored as written.
// An empty text means the theme gives no typeface for that script.
struct FontCollection {
  SharedText latin;
  SharedText ea;  // a:ea, else the first non-empty a:font of script Hans or Hant
  SharedText cs;
  bool operator==(const FontCollection&) const = default;
};

// Which typeface of a theme a theme font reference (w:rFonts w:eastAsiaTheme and the like) names.
struct ThemeFontRef {
  enum class Script : std::uint8_t { Latin, EastAsia, Bidi };
  bool major = false;
  Script script = Script::Latin;
};

// What the references met so far name, by their buffers (kept, so that their addresses name
// them): a reference may be written with any amount of white space around it, and every run that
// inherits it has its fonts resolved, so each is read once.
using ThemeFontRefs = std::unordered_map<const void*, std::pair<SharedText, ThemeFontRef>>;

// The theme's two font collections; all empty without a theme or its font scheme.
struct ThemeFonts {
  FontCollection major;
  FontCollection minor;
  // Filled by resolve_font_slots, shared by copies; never changes a result.
  std::shared_ptr<BorrowCell<ThemeFontRefs>> refs = std::make_shared<BorrowCell<ThemeFontRefs>>();
  bool operator==(const ThemeFonts& o) const { return major == o.major && minor == o.minor; }
};

// The resolved fonts of one run. A slot without a font is the empty text, never absent. The
// texts are those of the run's folded record or of the theme, shared, not copied.
struct FontSlots {
  SharedText east_asia;
  SharedText ascii;
  SharedText h_ansi;
  SharedText cs;
  std::optional<SharedText> hint;  // the folded w:rFonts/@w:hint, as written
  // True when only Word's built-in default names the run's East Asian (ASCII) font.
  bool east_asia_builtin_only = false;
  bool ascii_builtin_only = false;
  bool operator==(const FontSlots&) const = default;
};

// The theme's font collections from the theme part's root element (any name); an empty handle
// (no theme part) gives six empty texts.
ThemeFonts read_theme_fonts(XmlNode theme_root);

// One collection ("majorFont" or "minorFont") of an a:fontScheme element.
FontCollection read_font_collection(XmlNode font_scheme, std::string_view collection);

// The typeface a theme font reference (majorEastAsia, minorHAnsi ...) names; empty when the
// value is absent or empty or the theme has no such typeface. Never fails.
SharedText theme_font_lookup(const ThemeFonts& theme, std::optional<std::string_view> value);

// The four slots of a folded run record: the explicit name when non-empty, else the theme font
// its theme attribute names. The hint is copied; the two flags are stored unchanged.
FontSlots resolve_font_slots(const RunProps& props, const ThemeFonts& theme,
                             bool east_asia_builtin_only, bool ascii_builtin_only);

}  // namespace velqor
