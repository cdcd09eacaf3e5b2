// Paragraph and run property records: what a w:pPr or w:rPr writes, read into flat records, the
// overlays that fold one record over another, labelled property layers, and the fold of a run's
// layers (with Word's toggle rule and the font slots) into its effective properties.
//
// A record holds what the document writes and nothing else: a property that is missing or
// cannot be read is unset, and an unset field never overrides a lower layer in a fold. Values are
// not normalised (texts as written, numbers in the document's own units). Texts are shared: a
// value written once is held once by every fold that inherits it, however many styles,
// paragraphs and runs stand on it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resolver/fonts.h"
#include "text/shared_text.h"
#include "xml/xml.h"

namespace velqor {

// Tri-state of an on/off property; unset is the default of every on/off field.
enum class OnOff : std::uint8_t { off = 0, on = 1, unset = 2 };

// What a w:pPr writes. Integers are signed 64-bit, read by parse_int_fullwidth.
struct ParagraphProps {
  std::optional<SharedText> p_style;
  std::optional<SharedText> jc;
  std::optional<std::int64_t> outline_lvl;           // 0-based, as written
  std::optional<std::int64_t> spacing_before;        // twips
  std::optional<std::int64_t> spacing_after;         // twips
  std::optional<std::int64_t> spacing_before_lines;  // hundredths of a line
  std::optional<std::int64_t> spacing_after_lines;   // hundredths of a line
  std::optional<std::int64_t> line;                  // 240ths of a line (auto) or twips
  std::optional<SharedText> line_rule;
  std::optional<std::int64_t> ind_left;        // twips; w:left, else w:start
  std::optional<std::int64_t> ind_right;       // twips; w:right, else w:end
  std::optional<std::int64_t> ind_left_chars;  // hundredths of a character
  std::optional<std::int64_t> ind_right_chars;
  std::optional<std::int64_t> ind_first_line;  // twips
  std::optional<std::int64_t> ind_first_line_chars;
  std::optional<std::int64_t> ind_hanging;  // twips
  std::optional<std::int64_t> ind_hanging_chars;
  std::optional<std::int64_t> num_id;
  std::optional<std::int64_t> ilvl;
  OnOff widow_control = OnOff::unset;
  OnOff keep_next = OnOff::unset;
  OnOff keep_lines = OnOff::unset;
  OnOff page_break_before = OnOff::unset;
  std::optional<SharedText> shd_fill;
  OnOff bidi = OnOff::unset;
  bool operator==(const ParagraphProps&) const = default;
};

// What a w:rPr writes. Font sizes in half-points.
struct RunProps {
  std::optional<SharedText> ascii;
  std::optional<SharedText> h_ansi;
  std::optional<SharedText> east_asia;
  std::optional<SharedText> cs;
  std::optional<SharedText> hint;
  std::optional<SharedText> ascii_theme;
  std::optional<SharedText> h_ansi_theme;
  std::optional<SharedText> east_asia_theme;
  std::optional<SharedText> cs_theme;
  std::optional<std::int64_t> sz;
  std::optional<std::int64_t> sz_cs;
  std::optional<SharedText> color;
  std::optional<SharedText> highlight;
  std::optional<SharedText> em;
  std::optional<SharedText> shd_fill;
  std::optional<SharedText> u;
  std::optional<std::int64_t> spacing;   // twips (character spacing)
  std::optional<std::int64_t> w;         // percent; never 0
  std::optional<std::int64_t> position;  // half-points
  std::optional<SharedText> r_style;
  OnOff bold = OnOff::unset;
  OnOff bold_cs = OnOff::unset;
  OnOff italic = OnOff::unset;
  OnOff italic_cs = OnOff::unset;
  OnOff caps = OnOff::unset;
  OnOff small_caps = OnOff::unset;
  OnOff strike = OnOff::unset;
  OnOff double_strike = OnOff::unset;
  OnOff emboss = OnOff::unset;
  OnOff imprint = OnOff::unset;
  OnOff outline = OnOff::unset;
  OnOff shadow = OnOff::unset;
  OnOff vanish = OnOff::unset;
  bool operator==(const RunProps&) const = default;
};

// One toggle property of RunProps: its name, the w: element it is read from, and its field.
struct RunToggle {
  std::string_view name;     // "bold", "bold_cs", ...
  std::string_view element;  // local name: "b", "bCs", ...
  OnOff RunProps::*field;
  OnOff get(const RunProps& props) const { return props.*field; }
  void set(RunProps& props, OnOff value) const { props.*field = value; }
};

// Number of toggle properties of a run.
inline constexpr std::size_t kRunToggleCount = 13;

// The toggles in the fixed order in which they are resolved and walked.
inline constexpr std::array<RunToggle, kRunToggleCount> RUN_TOGGLES = {{
    {"bold", "b", &RunProps::bold},
    {"bold_cs", "bCs", &RunProps::bold_cs},
    {"italic", "i", &RunProps::italic},
    {"italic_cs", "iCs", &RunProps::italic_cs},
    {"caps", "caps", &RunProps::caps},
    {"small_caps", "smallCaps", &RunProps::small_caps},
    {"strike", "strike", &RunProps::strike},
    {"double_strike", "dstrike", &RunProps::double_strike},
    {"emboss", "emboss", &RunProps::emboss},
    {"imprint", "imprint", &RunProps::imprint},
    {"outline", "outline", &RunProps::outline},
    {"shadow", "shadow", &RunProps::shadow},
    {"vanish", "vanish", &RunProps::vanish},
}};

// The source of a property layer. The values are fixed: the toggle rule groups layers by them.
enum class LayerKind : std::uint8_t {
  BuiltIn = 0,         // Word's built-in defaults
  DocDefaults = 1,     // w:docDefaults of the styles part
  TableStyle = 2,      // a table style of the chain, or its first-row formatting
  ParagraphStyle = 3,  // a paragraph style of the chain
  Numbering = 4,       // the w:lvl of the paragraph's list numbering
  Direct = 5,          // a paragraph's w:pPr, or a run's (or paragraph mark's) w:rPr
  CharacterStyle = 6,  // a character style of the chain of a run's w:rStyle
};

// One labelled source of formatting; the label is shown to users as the origin of a value.
struct PropertyLayer {
  RunProps run_props;
  ParagraphProps paragraph_props;
  std::string label;
  LayerKind kind = LayerKind::BuiltIn;
};

// A run's folded properties (toggles resolved, possibly still unset), its resolved fonts, and
// the layers folded, lowest priority first.
struct EffectiveRunProps {
  RunProps run_props;
  FontSlots fonts;
  std::vector<PropertyLayer> layers;
};

// ---- Readers ----------------------------------------------------------------------------------

// An on/off child w:<name> of `parent`: unset without parent or child; on without w:val;
// else the stripped, lower-cased w:val: 1/on/true on, 0/off/false off, anything else unset.
OnOff read_toggle_child(XmlNode parent, std::string_view name);

// A document integer: stripped, full-width digits mapped, "_" allowed between digits, read as a
// decimal float and truncated toward zero. Unset when it does not read, is not finite or its
// magnitude is 2^63 or more.
std::optional<std::int64_t> parse_int_fullwidth(std::optional<std::string_view> text);

// The strict outline level of a w:pPr: w:outlineLvl/@w:val of ASCII digits only, 0 to 9.
std::optional<std::uint32_t> read_outline_lvl(XmlNode ppr);

// The records of a w:pPr / w:rPr element; a missing element gives the empty record.
ParagraphProps read_paragraph_props(XmlNode ppr);
RunProps read_run_props(XmlNode rpr);

// ---- Folds ------------------------------------------------------------------------------------

// `lower` with every field set in `upper` replacing it (a set value always wins, 0 included).
ParagraphProps merge_paragraph_props(const ParagraphProps& lower, const ParagraphProps& upper);
// The same overlay, except that a script's font name and theme font travel together: when
// `upper` sets either, both come from `upper`.
RunProps merge_run_props(const RunProps& lower, const RunProps& upper);
// In-place forms of the two overlays (the fold of a long layer list avoids a copy per step).
void overlay_paragraph_props(ParagraphProps& acc, const ParagraphProps& upper);
void overlay_run_props(RunProps& acc, const RunProps& upper);

// The fold of resolve_run_props taken one layer at a time, lowest priority first. A copy taken
// part way goes on independently, so the layers that many runs share (a paragraph's) are folded
// once and each run adds its own to a copy; the result equals resolve_run_props over the whole
// list, except that it holds no layers.
class RunPropsFold {
 public:
  RunPropsFold();
  void add(const RunProps& layer, LayerKind kind);
  // The effective properties; the fold is spent.
  EffectiveRunProps finish(const ThemeFonts& theme) &&;

 private:
  // The toggle rule's groups of layer kinds; BuiltIn and Numbering take no part.
  enum Group : std::uint8_t { kDoc, kTable, kParagraph, kCharacter, kDirect, kGroups };
  RunProps folded_;
  // Per group, the last set value of each toggle.
  std::array<std::array<OnOff, kRunToggleCount>, kGroups> toggles_;
  bool east_asia_builtin_only_ = true;
  bool ascii_builtin_only_ = true;
};

// Folds a run's layers (taken over) into its effective properties: field overlay in list
// order, toggles by Word's toggle rule, font slots through the theme.
EffectiveRunProps resolve_run_props(const ThemeFonts& theme, std::vector<PropertyLayer> layers);

}  // namespace velqor
