// Rule values: equality, copies, type names and text forms.
#include "pyyaml/pyvalue.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>

#include "text/decimal.h"
#include "text/pystr.h"

namespace velqor {

// ---- Map access ----

const PyValue* PyValue::find(const PyValue& key) const {
  // Scans the entries in insertion order and returns the first key equal under pyvalue_eq. A value
  // that is not a Map gives null instead of throwing, so callers may probe any value. Because
  // kinds must match, Int(1) and Float(1.0) are different keys, and a NaN key is never found.
  if (!is_map()) return nullptr;
  for (const auto& e : as_map()) {
    if (pyvalue_eq(e.key, key)) return &e.value;
  }
  return nullptr;
}

// Reuses the const scan. Casting the result back is sound because *this is non-const in this
// overload.
PyValue* PyValue::find(const PyValue& key) {
  return const_cast<PyValue*>(std::as_const(*this).find(key));
}

// Matches only Str keys, by their text, so no PyValue has to be built for the key. A Date key with
// the same text does not match.
const PyValue* PyValue::get(std::string_view key) const {
  if (!is_map()) return nullptr;
  for (const auto& e : as_map()) {
    if (e.key.is_str() && e.key.as_str() == key) return &e.value;
  }
  return nullptr;
}

PyValue* PyValue::get(std::string_view key) {
  return const_cast<PyValue*>(std::as_const(*this).get(key));
}

// Replacing the value of an existing key keeps that entry's position, so the order stays that of
// each key's first insertion.
void PyValue::set(PyValue key, PyValue value) {
  if (PyValue* existing = find(key)) {
    *existing = std::move(value);
    return;
  }
  as_map().push_back(PyMapEntry{std::move(key), std::move(value)});
}

void PyValue::set(std::string_view key, PyValue value) {
  if (PyValue* existing = get(key)) {
    *existing = std::move(value);
    return;
  }
  as_map().push_back(PyMapEntry{PyValue::str(std::string(key)), std::move(value)});
}

// ---- Equality and copies ----

bool pyvalue_eq(const PyValue& a, const PyValue& b) {
  // Kinds are compared first: Bool(true) and Int(1) differ, and so do Int(1) and Float(1.0).
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case PyValue::Kind::None:
      return true;
    case PyValue::Kind::Bool:
      return a.as_bool() == b.as_bool();
    case PyValue::Kind::Int:
      return a.as_int() == b.as_int();
    case PyValue::Kind::Float:
      // Plain double comparison, so NaN is unequal to itself while 0.0 equals -0.0.
      return a.as_float() == b.as_float();
    case PyValue::Kind::Str:
      return a.as_str() == b.as_str();
    case PyValue::Kind::Date:
      return a.as_date() == b.as_date();
    case PyValue::Kind::List: {
      const PyList& x = a.as_list();
      const PyList& y = b.as_list();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!pyvalue_eq(x[i], y[i])) return false;
      }
      return true;
    }
    case PyValue::Kind::Map: {
      const PyMap& x = a.as_map();
      const PyMap& y = b.as_map();
      if (x.size() != y.size()) return false;
      // Entries are compared position by position, so two maps holding the same pairs in a
      // different order are unequal.
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!pyvalue_eq(x[i].key, y[i].key) || !pyvalue_eq(x[i].value, y[i].value)) return false;
      }
      return true;
    }
  }
  // Reached only for a kind outside the enum.
  return false;
}

// Copying the variant copies every string and, recursively, every list and map, which gives the
// deep copy.
PyValue pyvalue_clone(const PyValue& v) { return v; }

std::string_view py_type_name(const PyValue& v) {
  // Map is checked first because PY_TYPE_NAMES covers only tags 0 to 6, and Map's tag 7 would
  // index past its end.
  if (v.is_map()) return "dict";
  return PY_TYPE_NAMES[static_cast<std::size_t>(v.kind())];
}

// ---- Float texts ----

namespace {

// Large enough for the positional form of any double (the longest is about 330 characters).
constexpr std::size_t kFloatBuffer = 512;

std::string shortest(double f, std::chars_format format) {
  char buf[kFloatBuffer];
  // With no precision argument, to_chars writes the shortest text that reads back as the same
  // double in the chosen format.
  auto r = std::to_chars(buf, buf + sizeof buf, f, format);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string float_debug_text(double f) {
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
  const double m = std::fabs(f);
  constexpr double kExpAbove = 1e16;  // from here on the exponent form
  constexpr double kExpBelow = 1e-4;  // non-zero magnitudes below this take the exponent form
  // 1e16 goes to the exponent form: "1e+16" splits into mantissa "1" and exponent "+16", giving
  // "1e16". 1.5e-05 gives "1.5e-5". Zero takes the fixed form.
  if (m >= kExpAbove || (m != 0 && m < kExpBelow)) {
    // to_chars writes 1.5e-05 / 1e+16; the debug form has no "+" and no padded exponent.
    std::string s = shortest(f, std::chars_format::scientific);
    const std::size_t e = s.find('e');
    std::string mantissa = s.substr(0, e);
    std::string_view exp = std::string_view(s).substr(e + 1);
    bool negative = false;
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
      negative = exp[0] == '-';
      exp.remove_prefix(1);
    }
    while (exp.size() > 1 && exp[0] == '0') exp.remove_prefix(1);
    return mantissa + "e" + (negative ? "-" : "") + std::string(exp);
  }
  std::string s = shortest(f, std::chars_format::fixed);
  // Integral values gain ".0": 123.0 gives "123.0" and 0.0 gives "0.0".
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

std::string float_repr_text(double f) {
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
  // No point is added, so 12.0 gives "12" and -0.0 gives "-0".
  return shortest(f, std::chars_format::fixed);
}

// ---- Debug text ----

namespace {

// Code points the debug form writes as \u{…}: controls, format characters, surrogates,
// private use, unassigned, separators other than the space, and combining marks.
bool needs_unicode_escape(char32_t cp) {
  // The ordinary space is a space separator, but it stays literal; other spaces such as U+00A0 are
  // escaped.
  if (cp == ' ') return false;
  const auto c = static_cast<UChar32>(cp);
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    default:
      // Grapheme-extending marks are escaped so that none of them visibly joins the preceding
      // quote or character.
      return u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) != 0;
  }
}

void append_debug_text(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t cp = utf8_next(text, pos);
    switch (cp) {
      case '\\':
        out += "\\\\";
        continue;
      case '"':
        out += "\\\"";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case 0:
        out += "\\0";
        continue;
      default:
        break;
    }
    if (needs_unicode_escape(cp)) {
      char hex[16];
      auto r = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint32_t>(cp), 16);
      out += "\\u{";
      out.append(hex, r.ptr);
      out += '}';
    } else if (cp == kReplacementChar && pos - start == 1) {
      utf8_append(out, cp);  // a stray byte: keep the text valid UTF-8
    } else {
      // Every other character is copied as its original bytes.
      out.append(text.substr(start, pos - start));
    }
  }
  out.push_back('"');
}

void append_debug(std::string& out, const PyValue& v) {
  switch (v.kind()) {
    case PyValue::Kind::None:
      out += "None";
      return;
    case PyValue::Kind::Bool:
      out += v.as_bool() ? "Bool(true)" : "Bool(false)";
      return;
    case PyValue::Kind::Int:
      // decimal_text gives the integer's decimal digits, so Int(-5) is written as "Int(-5)".
      out += "Int(" + decimal_text(v.as_int()) + ")";
      return;
    case PyValue::Kind::Float:
      out += "Float(" + float_debug_text(v.as_float()) + ")";
      return;
    case PyValue::Kind::Str:
      out += "Str(";
      append_debug_text(out, v.as_str());
      out += ')';
      return;
    case PyValue::Kind::Date:
      out += "Date(";
      append_debug_text(out, v.as_date());
      out += ')';
      return;
    case PyValue::Kind::List: {
      out += "List([";
      bool first = true;
      for (const auto& item : v.as_list()) {
        if (!first) out += ", ";
        first = false;
        append_debug(out, item);
      }
      out += "])";
      return;
    }
    case PyValue::Kind::Map: {
      out += "Map([";
      bool first = true;
      for (const auto& e : v.as_map()) {
        if (!first) out += ", ";
        first = false;
        out += '(';
        append_debug(out, e.key);
        out += ", ";
        append_debug(out, e.value);
        out += ')';
      }
      out += "])";
      return;
    }
  }
}

}  // namespace

std::string pyvalue_debug(const PyValue& v) {
  std::string out;
  append_debug(out, v);
  return out;
}

std::string value_repr(const PyValue& v) {
  switch (v.kind()) {
    case PyValue::Kind::None:
      return "None";
    case PyValue::Kind::Bool:
      return v.as_bool() ? "True" : "False";
    case PyValue::Kind::Int:
      return decimal_text(v.as_int());
    case PyValue::Kind::Float:
      return float_repr_text(v.as_float());
    case PyValue::Kind::Str:
      // The string is quoted without escaping, so a quote or line break inside it appears as it
      // is.
      return "'" + v.as_str() + "'";
    case PyValue::Kind::Date:
      return "datetime.date(" + v.as_date() + ")";
    // Lists and maps are shortened to an ellipsis (U+2026), which keeps messages to one short line
    // whatever their size.
    case PyValue::Kind::List:
      return "[\u2026]";
    case PyValue::Kind::Map:
      return "{\u2026}";
  }
  // Reached only for a kind outside the enum.
  return {};
}

}  // namespace velqor
