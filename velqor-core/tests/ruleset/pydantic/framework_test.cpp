/*
 * Tests the field-reading primitives that every record validator is built from. begin_model opens
 * a mapping as a ModelView. Typed readers look up a field by its exact text key, convert it, and
 * on failure append a ValidationError located at the current ctx.loc plus the field name.
 * reject_unknown_fields, called after the readers, reports every key no reader claimed, in mapping
 * order. record_field nests this for a sub-record. Callers must balance ctx.push and ctx.pop,
 * which the tests check by expecting an empty location at the end.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ruleset/pydantic/validation.h"
#include "ruleset/records/types.h"
#include "values_test_support.h"

namespace velqor {
namespace {

using K = ValidationErrorKind;
using Loc = std::vector<std::string>;

PyValue N() { return PyValue::none(); }

// Builds a mapping in entry order. Duplicate keys and keys that are not text are kept as given, so
// tests can probe both.
PyValue M(std::vector<std::pair<PyValue, PyValue>> entries) {
  PyMap map;
  for (auto& [k, v] : entries) map.push_back(PyMapEntry{std::move(k), std::move(v)});
  return PyValue::map(std::move(map));
}

// Reads one field of a one-entry record {name: value} inside a context located at "rec".
template <class Read>
auto read_one(const PyValue& value, ValidationContext& ctx, Read&& read) {
  // Wraps the value as the single field "f" of a record and pushes "rec", so any error lands at
  // rec.f. The view is dereferenced without a check because the wrapper is always a mapping.
  const PyValue record = M({{S("f"), pyvalue_clone(value)}});
  ctx.push("rec");
  std::optional<ModelView> view = begin_model(record, ctx);
  auto result = read(*view);
  // Running the unknown-field check after the read means a reader that fails to claim "f" would
  // add a second error, which the single-error checks would catch.
  reject_unknown_fields(*view, ctx);
  ctx.pop();
  return result;
}

// A non-mapping record gives nullopt and one NotRecord error at the current location (here the
// empty one), and it pushes nothing onto ctx.loc.
TEST(Framework, NonMappingRecordIsOneErrorWithoutPush) {
  ValidationContext ctx;
  EXPECT_FALSE(begin_model(I(3), ctx).has_value());
  EXPECT_FALSE(begin_model(N(), ctx).has_value());
  ASSERT_EQ(ctx.errors.size(), 2u);
  EXPECT_EQ(ctx.errors[0], (ValidationError{{}, "应为映射", K::NotRecord}));
  EXPECT_TRUE(ctx.loc.empty());
}

// int_field runs before reject_unknown_fields, so the bad "priority" text comes first with default
// 0. That key counts as claimed and is not reported again. Non-text keys are named by a tagged
// rendering such as "Int(1)" and "Float(3.0)".
TEST(Framework, UnknownKeysComeAfterFieldErrorsInMappingOrder) {
  // Unknown keys of every variant, one text key that is also a known field with a bad value.
  const PyValue record = M({{I(1), S("x")},
                            {S("prio"), I(1)},
                            {S("priority"), S("high")},
                            {PyValue::boolean(true), N()},
                            {PyValue::floating(3.0), N()}});
  ValidationContext ctx;
  ctx.push("scopes");
  std::optional<ModelView> view = begin_model(record, ctx);
  ASSERT_TRUE(view);
  EXPECT_EQ(int_field(*view, ctx, "priority"), 0);
  reject_unknown_fields(*view, ctx);
  ctx.pop();
  const std::vector<ValidationError> expected = {
      {{"scopes", "priority"}, "应为整数", K::BadIntText},
      {{"scopes", "Int(1)"}, "未知字段（字段名是否写错？）", K::UnknownField},
      {{"scopes", "prio"}, "未知字段（字段名是否写错？）", K::UnknownField},
      {{"scopes", "Bool(true)"}, "未知字段（字段名是否写错？）", K::UnknownField},
      {{"scopes", "Float(3.0)"}, "未知字段（字段名是否写错？）", K::UnknownField},
  };
  EXPECT_EQ(ctx.errors, expected);
  EXPECT_TRUE(ctx.loc.empty());
}

// Lookup is exact in case and whitespace. "mode" finds the second entry, "mode " finds nothing and
// records nothing, and "Mode" stays unclaimed, so it is the one unknown field.
TEST(Framework, FieldLookupIsExactAndTakesTheFirstTextKey) {
  const PyValue record = M({{S("Mode"), S("a")}, {S("mode"), S("b")}});
  ValidationContext ctx;
  std::optional<ModelView> view = begin_model(record, ctx);
  EXPECT_EQ(opt_str_field(*view, ctx, "mode"), "b");
  EXPECT_EQ(opt_str_field(*view, ctx, "mode "), std::nullopt);
  reject_unknown_fields(*view, ctx);
  ASSERT_EQ(ctx.errors.size(), 1u);
  EXPECT_EQ(ctx.errors[0].loc, Loc{"Mode"});
}

// Absent, null and bad values of each reader: the value it gives and the one error it records.
TEST(Framework, ReadersTreatAbsenceNullAndBadValues) {
  const PyValue empty = M({});
  struct Outcome {
    std::string msg;  // empty: no error expected
    K kind = K::NotText;
  };
  // An empty expected message means no error. The errors are cleared after each check so every
  // case starts clean.
  auto check = [](ValidationContext& ctx, const Outcome& want) {
    if (want.msg.empty()) {
      EXPECT_TRUE(ctx.errors.empty());
    } else {
      ASSERT_EQ(ctx.errors.size(), 1u);
      EXPECT_EQ(ctx.errors[0].loc, (Loc{"rec", "f"}));
      EXPECT_EQ(ctx.errors[0].msg, want.msg);
      EXPECT_EQ(ctx.errors[0].kind, want.kind);
    }
    ctx.errors.clear();
  };
  ValidationContext ctx;

  // Optional readers: null is absent.
  EXPECT_EQ(read_one(N(), ctx, [&](ModelView& v) { return opt_str_field(v, ctx, "f"); }),
            std::nullopt);
  EXPECT_EQ(read_one(N(), ctx, [&](ModelView& v) { return opt_bool_field(v, ctx, "f"); }),
            std::nullopt);
  EXPECT_EQ(read_one(N(), ctx, [&](ModelView& v) { return opt_int_field(v, ctx, "f"); }),
            std::nullopt);
  EXPECT_EQ(read_one(N(), ctx, [&](ModelView& v) { return opt_length_field(v, ctx, "f"); }),
            std::nullopt);
  EXPECT_EQ(read_one(N(), ctx, [&](ModelView& v) { return opt_float_field(v, ctx, "f"); }),
            std::nullopt);
  check(ctx, {});

  // Readers with a default: null is refused and the default stays.
  EXPECT_EQ(read_one(N(), ctx, [&](ModelView& v) { return str_field(v, ctx, "f", "d"); }), "d");
  check(ctx, {"应为字符串", K::NotText});
  EXPECT_EQ(read_one(N(), ctx, [&](ModelView& v) { return bool_field(v, ctx, "f", true); }), true);
  check(ctx, {"应为 true 或 false", K::NotBool});
  EXPECT_EQ(read_one(N(), ctx, [&](ModelView& v) { return length_field(v, ctx, "f", 28.0); }),
            28.0);
  check(ctx, {"应为数值", K::NotNumber});
  EXPECT_EQ(read_one(N(), ctx, [&](ModelView& v) { return float_field(v, ctx, "f", 0.5); }), 0.5);
  check(ctx, {"应为数值", K::NotNumber});
  EXPECT_EQ(read_one(N(), ctx, [&](ModelView& v) { return int_field(v, ctx, "f"); }), 0);
  check(ctx, {"应为整数", K::NotInt});
  EXPECT_EQ(read_one(N(), ctx, [&](ModelView& v) { return str_list_field(v, ctx, "f", {"keep"}); }),
            std::vector<std::string>{"keep"});
  check(ctx, {"应为列表", K::NotList});
  EXPECT_EQ(read_one(N(), ctx,
                     [&](ModelView& v) {
                       return choice_field(v, ctx, "f", "auto", LINE_SPACING_RULE_CHOICES);
                     }),
            "auto");
  // The choice message lists the allowed values from LINE_SPACING_RULE_CHOICES in order.
  check(ctx, {"应为 auto / exact / atLeast 之一", K::NotAChoice});
  // A required float on null gives nullopt with a NotNumber error rather than a MissingField
  // error.
  EXPECT_EQ(read_one(N(), ctx, [&](ModelView& v) { return required_float_field(v, ctx, "f"); }),
            std::nullopt);
  check(ctx, {"应为数值", K::NotNumber});

  // Bad values of the optional readers give none with the validator's error.
  EXPECT_EQ(read_one(I(5), ctx, [&](ModelView& v) { return opt_str_field(v, ctx, "f"); }),
            std::nullopt);
  check(ctx, {"应为字符串", K::NotText});
  EXPECT_EQ(read_one(S("abc"), ctx, [&](ModelView& v) { return opt_length_field(v, ctx, "f"); }),
            std::nullopt);
  check(ctx, {"无法解析的长度：'abc'（可写 2.54cm / 25.4mm / 1in / 72pt）", K::BadValue});
  // The float reader refuses text with a unit as BadNumberText. Only the length reader parses
  // units such as "cm".
  EXPECT_EQ(read_one(S("2cm"), ctx, [&](ModelView& v) { return opt_float_field(v, ctx, "f"); }),
            std::nullopt);
  check(ctx, {"应为数值", K::BadNumberText});

  // Absent: defaults, and a required field records its absence at its own location.
  {
    ValidationContext c2;
    std::optional<ModelView> view = begin_model(empty, c2);
    EXPECT_EQ(int_field(*view, c2, "priority"), 0);
    EXPECT_EQ(bool_field(*view, c2, "forbid_hidden", true), true);
    EXPECT_EQ(length_field(*view, c2, "tolerance", 20.0), 20.0);
    EXPECT_TRUE(c2.errors.empty());
    c2.push("line_spacing");
    EXPECT_EQ(required_float_field(*view, c2, "value"), std::nullopt);
    c2.pop();
    ASSERT_EQ(c2.errors.size(), 1u);
    EXPECT_EQ(c2.errors[0],
              (ValidationError{{"line_spacing", "value"}, "缺少必填字段", K::MissingField}));
  }
}

// Elements that are not text are dropped with one error each, located by their index ("1", "3"),
// and the result is still ok with the text elements in order. A non-list input fails as a whole
// with a ScalarFailure.
TEST(Framework, StrListKeepsTextElementsAndRecordsTheOthers) {
  ValidationContext ctx;
  ctx.push("blacklist");
  ScalarResult<std::vector<std::string>> r =
      validate_str_list(PyValue::list({S("a"), I(3), S("b"), N()}), ctx);
  ctx.pop();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, (std::vector<std::string>{"a", "b"}));
  const std::vector<ValidationError> expected = {
      {{"blacklist", "1"}, "应为字符串", K::NotText},
      {{"blacklist", "3"}, "应为字符串", K::NotText},
  };
  EXPECT_EQ(ctx.errors, expected);
  ScalarResult<std::vector<std::string>> single = validate_str_list(S("甲"), ctx);
  ASSERT_FALSE(single.ok());
  EXPECT_EQ(single.error(), (ScalarFailure{K::NotList, "应为列表"}));
}

// If any error arises inside the nested record, record_field returns nullopt. The inner field
// errors come first, then the inner unknown keys, then one marker with an empty message and
// NotRecord at the record's own location. The integer 2 is accepted as a float value.
TEST(Framework, FailedNestedRecordLeavesItsErrorsThenOneMarker) {
  struct Inner {
    std::optional<double> value;
    double tolerance = 0.5;
  };
  auto read_inner = [](ValidationContext& ctx) {
    return [&ctx](ModelView& v, Inner& r) {
      r.value = required_float_field(v, ctx, "value");
      r.tolerance = float_field(v, ctx, "tolerance", 0.5);
    };
  };
  // Two unknown keys and one bad field.
  const PyValue outer =
      M({{S("inner"),
          M({{S("x"), I(1)}, {S("tolerance"), S("wide")}, {S("value"), I(2)}, {S("y"), I(2)}})}});
  ValidationContext ctx;
  std::optional<ModelView> view = begin_model(outer, ctx);
  std::optional<Inner> inner =
      record_field<Inner>(*view, ctx, "inner", NullRecord::Absent, read_inner(ctx));
  EXPECT_FALSE(inner.has_value());
  const std::vector<ValidationError> expected = {
      {{"inner", "tolerance"}, "应为数值", K::BadNumberText},
      {{"inner", "x"}, "未知字段（字段名是否写错？）", K::UnknownField},
      {{"inner", "y"}, "未知字段（字段名是否写错？）", K::UnknownField},
      {{"inner"}, "", K::NotRecord},
  };
  EXPECT_EQ(ctx.errors, expected);

  // Null: absent under one rule, refused under the other.
  const PyValue null_inner = M({{S("inner"), N()}});
  ValidationContext c2;
  std::optional<ModelView> v2 = begin_model(null_inner, c2);
  EXPECT_FALSE(record_field<Inner>(*v2, c2, "inner", NullRecord::Absent, read_inner(c2)));
  EXPECT_TRUE(c2.errors.empty());
  EXPECT_FALSE(record_field<Inner>(*v2, c2, "inner", NullRecord::Refused, read_inner(c2)));
  const std::vector<ValidationError> refused = {
      {{"inner"}, "应为映射", K::NotRecord},
      {{"inner"}, "", K::NotRecord},
  };
  EXPECT_EQ(c2.errors, refused);
  EXPECT_TRUE(c2.loc.empty());

  // A good record is returned with its values.
  const PyValue good = M({{S("inner"), M({{S("value"), S("1.5")}})}});
  ValidationContext c3;
  std::optional<ModelView> v3 = begin_model(good, c3);
  std::optional<Inner> ok =
      record_field<Inner>(*v3, c3, "inner", NullRecord::Absent, read_inner(c3));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->value, 1.5);
  EXPECT_EQ(ok->tolerance, 0.5);
  EXPECT_TRUE(c3.errors.empty());
}

// Segments are joined with dots and not escaped, so a key that contains a dot reads the same as a
// deeper path.
TEST(Framework, JoinLocation) {
  EXPECT_EQ(join_location({}), "");
  EXPECT_EQ(join_location({"severity_overrides", "identity.blacklist"}),
            "severity_overrides.identity.blacklist");
}

}  // namespace
}  // namespace velqor
