// The dynamic rule value (None, bool, int, float, str, date, list, map) with Python-compatible
// equality, deep copy, type names and text forms. Rule data travel in it from YAML or from the
// interface's choices until validation reads them into the typed rule set.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velqor {

class PyValue;
struct PyMapEntry;

using PyList = std::vector<PyValue>;
// Insertion-ordered pairs with linear lookup; never a hash map.
using PyMap = std::vector<PyMapEntry>;

// A YAML timestamp kept exactly as written in the source, never parsed into a date.
struct PyDate {
  std::string text;
};

class PyValue {
 public:
  // The variant order is the tag value; every dispatch follows it.
  enum class Kind : std::uint8_t { None = 0, Bool, Int, Float, Str, Date, List, Map };

  PyValue() = default;  // None
  // Defined below PyMapEntry: clang needs the element types complete to build the containers.
  static PyValue none();
  static PyValue boolean(bool b);
  static PyValue integer(std::int64_t i);
  static PyValue floating(double f);
  static PyValue str(std::string s);
  static PyValue date(std::string text);
  static PyValue list();
  static PyValue list(PyList items);
  static PyValue map();
  static PyValue map(PyMap entries);

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_none() const { return kind() == Kind::None; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_int() const { return kind() == Kind::Int; }
  bool is_float() const { return kind() == Kind::Float; }
  bool is_str() const { return kind() == Kind::Str; }
  bool is_date() const { return kind() == Kind::Date; }
  bool is_list() const { return kind() == Kind::List; }
  bool is_map() const { return kind() == Kind::Map; }

  // Payload access; the caller has checked the kind (a wrong kind throws std::bad_variant_access).
  bool as_bool() const { return std::get<1>(v_); }
  std::int64_t as_int() const { return std::get<2>(v_); }
  double as_float() const { return std::get<3>(v_); }
  const std::string& as_str() const { return std::get<4>(v_); }
  std::string& as_str() { return std::get<4>(v_); }
  const std::string& as_date() const { return std::get<5>(v_).text; }
  const PyList& as_list() const { return std::get<6>(v_); }
  PyList& as_list() { return std::get<6>(v_); }
  const PyMap& as_map() const { return std::get<7>(v_); }
  PyMap& as_map() { return std::get<7>(v_); }

  // Map lookup in insertion order, first equal key (pyvalue_eq); null when absent or not a Map.
  const PyValue* find(const PyValue& key) const;
  PyValue* find(const PyValue& key);
  // Shorthand for a Str key.
  const PyValue* get(std::string_view key) const;
  PyValue* get(std::string_view key);
  // Map insert: an equal key has its value replaced in place, else the entry is appended.
  // Precondition: is_map().
  void set(PyValue key, PyValue value);
  void set(std::string_view key, PyValue value);

 private:
  using Storage =
      std::variant<std::monostate, bool, std::int64_t, double, std::string, PyDate, PyList, PyMap>;
  explicit PyValue(Storage v);
  Storage v_;
};

struct PyMapEntry {
  PyValue key;
  PyValue value;
};

inline PyValue::PyValue(Storage v) : v_(std::move(v)) {}
inline PyValue PyValue::none() { return PyValue(); }
inline PyValue PyValue::boolean(bool b) { return PyValue(Storage(std::in_place_index<1>, b)); }
inline PyValue PyValue::integer(std::int64_t i) {
  return PyValue(Storage(std::in_place_index<2>, i));
}
inline PyValue PyValue::floating(double f) { return PyValue(Storage(std::in_place_index<3>, f)); }
inline PyValue PyValue::str(std::string s) {
  return PyValue(Storage(std::in_place_index<4>, std::move(s)));
}
inline PyValue PyValue::date(std::string text) {
  return PyValue(Storage(std::in_place_index<5>, PyDate{std::move(text)}));
}
inline PyValue PyValue::list() { return list(PyList()); }
inline PyValue PyValue::list(PyList items) {
  return PyValue(Storage(std::in_place_index<6>, std::move(items)));
}
inline PyValue PyValue::map() { return map(PyMap()); }
inline PyValue PyValue::map(PyMap entries) {
  return PyValue(Storage(std::in_place_index<7>, std::move(entries)));
}

// Python type names of the non-mapping variants, in tag order.
inline constexpr std::array<std::string_view, 7> PY_TYPE_NAMES = {
    "NoneType", "bool", "int", "float", "str", "date", "list"};

// Structural equality: same variant and equal payload; NaN is unequal to itself; map order matters.
bool pyvalue_eq(const PyValue& a, const PyValue& b);
inline bool operator==(const PyValue& a, const PyValue& b) { return pyvalue_eq(a, b); }
// An independent deep copy (texts, lists and maps copied, map order kept).
PyValue pyvalue_clone(const PyValue& v);
// Single-line debug text: Int(5), Float(1.0), Str("a\n"), Map([(Int(1), Str("a"))]).
std::string pyvalue_debug(const PyValue& v);
// Short Python-like repr for messages: None, True, 12, 2.54, 'text', datetime.date(…), […], {…}.
std::string value_repr(const PyValue& v);
// The Python type name ("NoneType" … "list"); "dict" for a Map, which messages never name.
std::string_view py_type_name(const PyValue& v);
// Text form of a double as the debug form writes it inside Float(…): 1.0, 1e16, 1.5e-5, NaN.
std::string float_debug_text(double f);
// Text form of a double as value_repr writes it: positional, no point when integral (12, -0).
std::string float_repr_text(double f);

}  // namespace velqor
