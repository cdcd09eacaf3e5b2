// Rule values: equality, copies, type names and text forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "pyyaml/pyvalue.h"

namespace velqor {
namespace {

PyValue pair_map(PyValue k1, PyValue v1, PyValue k2, PyValue v2) {
  PyMap m;
  m.push_back({std::move(k1), std::move(v1)});
  m.push_back({std::move(k2), std::move(v2)});
  return PyValue::map(std::move(m));
}

TEST(PyValueTest, EqualityIsStrictAboutVariants) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(pyvalue_eq(PyValue(), PyValue::none()));
  EXPECT_FALSE(pyvalue_eq(PyValue::integer(1), PyValue::floating(1.0)));
  EXPECT_FALSE(pyvalue_eq(PyValue::boolean(true), PyValue::integer(1)));
  EXPECT_FALSE(pyvalue_eq(PyValue::str("1"), PyValue::integer(1)));
  EXPECT_FALSE(pyvalue_eq(PyValue::boolean(false), PyValue::none()));
  EXPECT_FALSE(pyvalue_eq(PyValue::str("2024-01-02"), PyValue::date("2024-01-02")));
  EXPECT_FALSE(pyvalue_eq(PyValue::floating(nan), PyValue::floating(nan)));
  EXPECT_TRUE(pyvalue_eq(PyValue::floating(0.0), PyValue::floating(-0.0)));
  EXPECT_TRUE(pyvalue_eq(PyValue::list({PyValue::integer(1), PyValue::str("a")}),
                         PyValue::list({PyValue::integer(1), PyValue::str("a")})));
  EXPECT_FALSE(pyvalue_eq(PyValue::list({PyValue::integer(1)}),
                          PyValue::list({PyValue::integer(1), PyValue::integer(2)})));
  const PyValue ab =
      pair_map(PyValue::str("a"), PyValue::integer(1), PyValue::str("b"), PyValue::integer(2));
  const PyValue ba =
      pair_map(PyValue::str("b"), PyValue::integer(2), PyValue::str("a"), PyValue::integer(1));
  EXPECT_FALSE(pyvalue_eq(ab, ba));
  EXPECT_TRUE(pyvalue_eq(ab, pyvalue_clone(ab)));
}

TEST(PyValueTest, MapLookupAndInsertKeepOrder) {
  PyValue m = PyValue::map();
  m.set("b", PyValue::integer(1));
  m.set(PyValue::integer(7), PyValue::str("seven"));
  m.set("a", PyValue::integer(2));
  m.set("b", PyValue::integer(3));  // replaced in place
  ASSERT_EQ(m.as_map().size(), 3u);
  EXPECT_EQ(m.as_map()[0].key.as_str(), "b");
  EXPECT_EQ(m.get("b")->as_int(), 3);
  EXPECT_EQ(m.find(PyValue::integer(7))->as_str(), "seven");
  EXPECT_EQ(m.find(PyValue::floating(7.0)), nullptr);
  EXPECT_EQ(m.get("missing"), nullptr);
  EXPECT_EQ(PyValue::integer(1).get("a"), nullptr);

  // A NaN key is never found again, so a second one is a new entry.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  m.set(PyValue::floating(nan), PyValue::integer(1));
  m.set(PyValue::floating(nan), PyValue::integer(2));
  EXPECT_EQ(m.as_map().size(), 5u);
  EXPECT_EQ(m.find(PyValue::floating(nan)), nullptr);
}

TEST(PyValueTest, CloneIsIndependent) {
  PyValue source = pair_map(PyValue::str("x"), PyValue::list({PyValue::integer(1)}),
                            PyValue::str("y"), PyValue::str("keep"));
  PyValue copy = pyvalue_clone(source);
  copy.get("x")->as_list().push_back(PyValue::integer(2));
  copy.get("y")->as_str() = "changed";
  EXPECT_EQ(source.get("x")->as_list().size(), 1u);
  EXPECT_EQ(source.get("y")->as_str(), "keep");
  EXPECT_EQ(copy.as_map()[0].key.as_str(), "x");
}

TEST(PyValueTest, TypeNames) {
  EXPECT_EQ(py_type_name(PyValue()), "NoneType");
  EXPECT_EQ(py_type_name(PyValue::boolean(true)), "bool");
  EXPECT_EQ(py_type_name(PyValue::integer(1)), "int");
  EXPECT_EQ(py_type_name(PyValue::floating(1)), "float");
  EXPECT_EQ(py_type_name(PyValue::str("")), "str");
  EXPECT_EQ(py_type_name(PyValue::date("2024-01-02")), "date");
  EXPECT_EQ(py_type_name(PyValue::list()), "list");
  EXPECT_EQ(static_cast<int>(PyValue::map().kind()), 7);
}

TEST(PyValueTest, DebugText) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    PyValue value;
    const char* text;
  };
  const Case cases[] = {
      {PyValue(), "None"},
      {PyValue::boolean(false), "Bool(false)"},
      {PyValue::integer(-12), "Int(-12)"},
      {PyValue::floating(3.0), "Float(3.0)"},
      {PyValue::floating(0.5), "Float(0.5)"},
      {PyValue::floating(-0.0), "Float(-0.0)"},
      {PyValue::floating(0.0001), "Float(0.0001)"},
      {PyValue::floating(1.5e-5), "Float(1.5e-5)"},
      {PyValue::floating(1e16), "Float(1e16)"},
      {PyValue::floating(-2.5e20), "Float(-2.5e20)"},
      {PyValue::floating(1e15), "Float(1000000000000000.0)"},
      {PyValue::floating(std::nan("")), "Float(NaN)"},
      {PyValue::floating(-inf), "Float(-inf)"},
      {PyValue::str("a\n\"b\"\t\\'中\r"), R"(Str("a\n\"b\"\t\\'中\r"))"},
      {PyValue::str(std::string("\0\x01\u0301\u00a0\u200b", 9)),
       R"(Str("\0\u{1}\u{301}\u{a0}\u{200b}"))"},
      {PyValue::date("2024-01-02"), R"(Date("2024-01-02"))"},
      {PyValue::list(), "List([])"},
      {PyValue::list({PyValue::integer(1), PyValue::list({PyValue()})}),
       "List([Int(1), List([None])])"},
      {pair_map(PyValue::integer(1), PyValue::str("a"), PyValue::str("k"), PyValue::map()),
       R"(Map([(Int(1), Str("a")), (Str("k"), Map([]))]))"},
  };
  for (const auto& c : cases) EXPECT_EQ(pyvalue_debug(c.value), c.text);
}

TEST(PyValueTest, ShortRepr) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    PyValue value;
    const char* text;
  };
  const Case cases[] = {
      {PyValue(), "None"},
      {PyValue::boolean(true), "True"},
      {PyValue::integer(-5), "-5"},
      {PyValue::floating(2.54), "2.54"},
      {PyValue::floating(100.0), "100"},
      {PyValue::floating(1e20), "100000000000000000000"},
      {PyValue::floating(1e-7), "0.0000001"},
      {PyValue::floating(-0.0), "-0"},
      {PyValue::floating(std::nan("")), "NaN"},
      {PyValue::floating(inf), "inf"},
      {PyValue::str("it's"), "'it's'"},
      {PyValue::date("2024-01-02"), "datetime.date(2024-01-02)"},
      {PyValue::list(), "[\u2026]"},
      {PyValue::list({PyValue::integer(1)}), "[\u2026]"},
      {PyValue::map(), "{\u2026}"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_repr(c.value), c.text);
}

TEST(PyValueTest, TextsOfEdgeValues) {
  EXPECT_EQ(value_repr(PyValue::floating(1e20)), "100000000000000000000");
  EXPECT_EQ(value_repr(PyValue::floating(1e-7)), "0.0000001");
  EXPECT_EQ(value_repr(PyValue::floating(-0.0)), "-0");
  EXPECT_EQ(value_repr(PyValue::floating(2.54)), "2.54");
  EXPECT_EQ(value_repr(PyValue::date("2024-01-02")), "datetime.date(2024-01-02)");
  EXPECT_EQ(value_repr(PyValue::str("it's")), "'it's'");
  EXPECT_EQ(pyvalue_debug(PyValue::floating(1e16)), "Float(1e16)");
  EXPECT_EQ(pyvalue_debug(PyValue::floating(1.5e-5)), "Float(1.5e-5)");
  EXPECT_EQ(pyvalue_debug(PyValue::floating(-2.5e20)), "Float(-2.5e20)");
  EXPECT_EQ(pyvalue_debug(PyValue::floating(1e15)), "Float(1000000000000000.0)");
  EXPECT_EQ(pyvalue_debug(PyValue::floating(-0.0)), "Float(-0.0)");
  EXPECT_EQ(pyvalue_debug(PyValue::str(std::string("a\0\"\x01\u0301'中", 10))),
            "Str(\"a\\0\\\"\\u{1}\\u{301}'中\")");
}

}  // namespace
}  // namespace velqor
