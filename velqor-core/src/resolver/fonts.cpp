// Theme fonts and font slots.
#include "resolver/fonts.h"

#include "resolver/props.h"
#include "text/pystr.h"
#include "xml/xml_ns.h"

namespace velqor {

namespace {

// The typeface attribute as written, or the empty text when the element or the attribute is
// absent; read_font_collection treats an empty result as the theme giving no typeface for that
// script.
SharedText typeface_of(XmlNode element) {
  if (!element) return {};
  auto face = element.attribute("typeface");
  return face ? SharedText(*face) : SharedText();
}

}  // namespace

// Walks root, then a:themeElements, then a:fontScheme. If either level is missing, both
// collections stay default, which is the six empty texts the header promises.
ThemeFonts read_theme_fonts(XmlNode theme_root) {
  ThemeFonts fonts;
  if (!theme_root) return fonts;
  XmlNode elements = theme_root.child(ns::a, "themeElements");
  XmlNode scheme = elements ? elements.child(ns::a, "fontScheme") : XmlNode();
  if (!scheme) return fonts;
  fonts.major = read_font_collection(scheme, "majorFont");
  fonts.minor = read_font_collection(scheme, "minorFont");
  return fonts;
}

FontCollection read_font_collection(XmlNode font_scheme, std::string_view collection) {
  FontCollection out;
  if (!font_scheme) return out;
  XmlNode node = font_scheme.child(ns::a, collection);
  if (!node) return out;
  out.ea = typeface_of(node.child(ns::a, "ea"));
  if (out.ea.empty()) {
    // Themes often leave a:ea empty and name the Chinese face only in the per-script list.
    for (XmlNode c = node.first_element_child(); c; c = c.next_element_sibling()) {
      if (!c.is(ns::a, "font")) continue;
      auto script = c.attribute("script");
      // The first a:font child of script Hans or Hant with a non-empty typeface wins, whichever of
      // the two scripts comes first in document order; children that are not a:font, or have an
      // empty face, are passed over.
      if (!script || (*script != "Hans" && *script != "Hant")) continue;
      auto face = c.attribute("typeface");
      if (face && !face->empty()) {
        out.ea = SharedText(*face);
        break;
      }
    }
  }
  out.latin = typeface_of(node.child(ns::a, "latin"));
  out.cs = typeface_of(node.child(ns::a, "cs"));
  return out;
}

namespace {

// What a theme attribute's value names: stripped, a "major" or "minor" prefix picks the
// collection (minor without one), and the rest "Bidi" or "EastAsia" the script (else Latin).
ThemeFontRef classify_theme_ref(std::string_view value) {
  // Trace: " majorEastAsia " strips to "majorEastAsia", sets major and leaves "EastAsia".
  // "minorHAnsi" leaves "HAnsi", which matches neither script and keeps Latin. A bare "Bidi" stays
  // minor and picks Bidi.
  std::string_view rest = py_strip(value);
  ThemeFontRef ref;
  if (rest.starts_with("major")) {
    ref.major = true;
    rest.remove_prefix(5);
  } else if (rest.starts_with("minor")) {
    rest.remove_prefix(5);
  }
  // The comparisons are exact and case-sensitive, so any other remainder keeps the Latin default.
  if (rest == "Bidi") ref.script = ThemeFontRef::Script::Bidi;
  if (rest == "EastAsia") ref.script = ThemeFontRef::Script::EastAsia;
  return ref;
}

// Bidi reads the collection's cs face, EastAsia its ea face, and Latin breaks out of the switch to
// return latin.
SharedText typeface_named(const ThemeFonts& theme, ThemeFontRef ref) {
  const FontCollection& collection = ref.major ? theme.major : theme.minor;
  switch (ref.script) {
    case ThemeFontRef::Script::Bidi:
      return collection.cs;
    case ThemeFontRef::Script::EastAsia:
      return collection.ea;
    case ThemeFontRef::Script::Latin:
      break;
  }
  return collection.latin;
}

}  // namespace

SharedText theme_font_lookup(const ThemeFonts& theme, std::optional<std::string_view> value) {
  // An absent or empty value returns before classification, so it never falls to the Latin
  // typeface of the minor collection.
  if (!value || value->empty()) return {};
  return typeface_named(theme, classify_theme_ref(*value));
}

FontSlots resolve_font_slots(const RunProps& props, const ThemeFonts& theme,
                             bool east_asia_builtin_only, bool ascii_builtin_only) {
  // An explicit non-empty name always wins. Only a non-empty theme reference consults the theme.
  auto slot = [&](const std::optional<SharedText>& name,
                  const std::optional<SharedText>& theme_ref) -> SharedText {
    if (name && !name->empty()) return *name;
    if (!theme_ref || theme_ref->empty()) return {};
    // Without a shared cell, the reference is classified afresh each call, with the same result
    // the memo would give.
    if (!theme.refs) return theme_font_lookup(theme, std::string_view(*theme_ref));
    const ThemeFontRef ref = theme.refs->write([&](ThemeFontRefs& refs) {
      // try_emplace adds an entry only for a buffer not seen before, and only then classifies.
      // Later runs inheriting the same buffer reuse the stored ref. Keeping the SharedText in the
      // entry keeps that buffer, and so its key, alive.
      auto [known, added] = refs.try_emplace(theme_ref->buffer_id(), *theme_ref, ThemeFontRef{});
      if (added) known->second.second = classify_theme_ref(*theme_ref);
      return known->second.second;
    });
    return typeface_named(theme, ref);
  };
  FontSlots out;
  out.east_asia = slot(props.east_asia, props.east_asia_theme);
  out.ascii = slot(props.ascii, props.ascii_theme);
  out.h_ansi = slot(props.h_ansi, props.h_ansi_theme);
  out.cs = slot(props.cs, props.cs_theme);
  // The hint and both flags pass through untouched; none of them affects how the slots above are
  // chosen.
  out.hint = props.hint;
  out.east_asia_builtin_only = east_asia_builtin_only;
  out.ascii_builtin_only = ascii_builtin_only;
  return out;
}

}  // namespace velqor
