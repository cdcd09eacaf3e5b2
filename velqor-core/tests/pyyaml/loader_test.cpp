// Documents, mappings, anchors, merge keys, error texts and positions of the YAML loader.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "pyyaml/pyyaml.h"

namespace velqor {
namespace {

// The debug text of a loaded value, or "error: " and the message.
std::string load(std::string_view text) {
  YamlResult r = load_single_document(text);
  return r.ok() ? pyvalue_debug(*r) : "error: " + r.error();
}

struct LoadCase {
  std::string_view text;
  std::string_view want;  // debug text, or "error: " and the message
};

void check_cases(std::initializer_list<LoadCase> cases) {
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(load(c.text), c.want);
  }
}

TEST(PyYamlLoader, Documents) {
  check_cases({
      {"", "None"},
      {"# only a comment\n\n# and another\n", "None"},
      {"---\n", "None"},
      {"--- 5\n...\n", "Int(5)"},
      {"a:\n", "Map([(Str(\"a\"), None)])"},
      {"a: 1\n---\nb: 2\n",
       "error: expected a single document in the stream, but found another document"},
      {"---\n---\n", "error: expected a single document in the stream, but found another document"},
      {"[1, [2, {a: b}], {}]",
       "List([Int(1), List([Int(2), Map([(Str(\"a\"), Str(\"b\"))])]), Map([])])"},
      {"? a\n? b\n", "Map([(Str(\"a\"), None), (Str(\"b\"), None)])"},
      {"中文: 值\n", "Map([(Str(\"中文\"), Str(\"值\"))])"},
      {"\xEF\xBB\xBF"
       "a: 1\n",
       "Map([(Str(\"a\"), Int(1))])"},
      {"a: 1\r\nb: 2\r\n", "Map([(Str(\"a\"), Int(1)), (Str(\"b\"), Int(2))])"},
  });
}

TEST(PyYamlLoader, MappingKeys) {
  check_cases({
      // A repeated key keeps its first position and takes the last value.
      {"a: 1\nb: 2\na: 3\n", "Map([(Str(\"a\"), Int(3)), (Str(\"b\"), Int(2))])"},
      // yes and true are one key; 1 and 1.0 are two; "1" and 1 are two.
      {"yes: a\ntrue: b\n", "Map([(Bool(true), Str(\"b\"))])"},
      {"1: a\n1.0: b\n'1': c\n",
       "Map([(Int(1), Str(\"a\")), (Float(1.0), Str(\"b\")), (Str(\"1\"), Str(\"c\"))])"},
      // NaN never equals itself, so a second NaN key is a new entry.
      {".nan: a\n.nan: b\n", "Map([(Float(NaN), Str(\"a\")), (Float(NaN), Str(\"b\"))])"},
      {"? [a]\n: 1\n", "error: while constructing a mapping found unhashable key"},
      {"{[a]: 1}", "error: while constructing a mapping found unhashable key"},
      {"? {a: 1}\n: 1\n", "error: while constructing a mapping found unhashable key"},
  });
}

TEST(PyYamlLoader, AnchorsAndAliases) {
  check_cases({
      {"a: &x 5\nb: *x\n", "Map([(Str(\"a\"), Int(5)), (Str(\"b\"), Int(5))])"},
      {"a: &x [1, {k: v}]\nb: *x\n",
       "Map([(Str(\"a\"), List([Int(1), Map([(Str(\"k\"), Str(\"v\"))])])), "
       "(Str(\"b\"), List([Int(1), Map([(Str(\"k\"), Str(\"v\"))])]))])"},
      // A name refers to its latest definition.
      {"- &x 1\n- &x 2\n- *x\n", "List([Int(1), Int(2), Int(2)])"},
      // An alias inside the collection it names: the collection is not finished yet.
      {"x: &a {q: *a}\n", "error: found undefined alias"},
      {"- &a [*a]\n", "error: found undefined alias"},
      // A name never defined is an error of the text, with its position.
      {"a: 1\nb: *nope\n", "error: found undefined alias at byte 8 line 2 column 4"},
  });
}

TEST(PyYamlLoader, AliasesAreIndependentCopies) {
  YamlResult r = load_single_document("a: &x {k: [1]}\nb: *x\n");
  ASSERT_TRUE(r.ok()) << r.error();
  PyValue* b = r->get("b");
  ASSERT_NE(b, nullptr);
  b->get("k")->as_list().push_back(PyValue::integer(2));
  EXPECT_EQ(pyvalue_debug(*r->get("a")), "Map([(Str(\"k\"), List([Int(1)]))])");
  EXPECT_EQ(pyvalue_debug(*r->get("b")), "Map([(Str(\"k\"), List([Int(1), Int(2)]))])");
}

TEST(PyYamlLoader, MergeKeys) {
  check_cases({
      {"x: &x {p: 1}\ny: {<<: *x, q: 2}\n",
       "Map([(Str(\"x\"), Map([(Str(\"p\"), Int(1))])), "
       "(Str(\"y\"), Map([(Str(\"p\"), Int(1)), (Str(\"q\"), Int(2))]))])"},
      // Keys written before "<<" win and keep their place; merged keys come at the "<<".
      {"{q: 2, <<: {q: 3, r: 4}, s: 5}",
       "Map([(Str(\"q\"), Int(2)), (Str(\"r\"), Int(4)), (Str(\"s\"), Int(5))])"},
      // A key after "<<" replaces the merged value in place.
      {"{<<: {q: 3, r: 4}, q: 2}", "Map([(Str(\"q\"), Int(2)), (Str(\"r\"), Int(4))])"},
      // Among several merged maps the earliest wins.
      {"{<<: [{a: 1}, {a: 2, b: 3}]}", "Map([(Str(\"a\"), Int(1)), (Str(\"b\"), Int(3))])"},
      // A quoted "<<" merges too.
      {"{'<<': {a: 1}, b: 2}", "Map([(Str(\"a\"), Int(1)), (Str(\"b\"), Int(2))])"},
      {"{<<: {}}", "Map([])"},
      {"{<<: []}", "Map([])"},
      {"a: &b {x: 1}\nc:\n  <<: *b\n  <<: {y: 2}\n",
       "Map([(Str(\"a\"), Map([(Str(\"x\"), Int(1))])), "
       "(Str(\"c\"), Map([(Str(\"x\"), Int(1)), (Str(\"y\"), Int(2))]))])"},
      {"{<<: 5}", "error: expected a mapping or list of mappings for merging, but found int"},
      {"{<<: ~}", "error: expected a mapping or list of mappings for merging, but found NoneType"},
      {"{<<: 2024-01-01}",
       "error: expected a mapping or list of mappings for merging, but found date"},
      {"{<<: [1]}", "error: expected a mapping for merging, but found int"},
      {"{<<: [{a: 1}, []]}", "error: expected a mapping for merging, but found list"},
      {"{<<: [{a: 1}, 'x']}", "error: expected a mapping for merging, but found str"},
  });
}

TEST(PyYamlLoader, FirstConstructionFailureWinsButSyntaxErrorsComeFirst) {
  check_cases({
      {"a: 0b_\nb: !foo x\nc: {<<: 1}\n", "error: 整数超出范围：0b_"},
      {"a: !foo x\nb: 0b_\n", "error: could not determine a constructor for the tag '!foo'"},
      // Merge and key failures stay behind an earlier one too.
      {"a: {<<: 1}\nb: 0b_\n",
       "error: expected a mapping or list of mappings for merging, but found int"},
      {"a: 0b_\nb: [1\n", "error: did not find expected ',' or ']' at byte 13 line 3 column 1"},
      {"a: 0b_\nb: *nope\n", "error: found undefined alias at byte 10 line 2 column 4"},
      {"a: 0b_\n---\nb: 1\n", "error: 整数超出范围：0b_"},
      {"a: 1\n---\nb: 0b_\n", "error: 整数超出范围：0b_"},
  });
}

TEST(PyYamlLoader, ParserErrorsGiveByteLineAndColumn) {
  check_cases({
      // Column counts characters, the offset counts bytes.
      {"a: 1\n中文: b: c\n",
       "error: mapping values are not allowed in this context at byte 14 line 2 column 6"},
      {"@", "error: found character that cannot start any token at byte 0 line 1 column 1"},
      {"a:\r\n  - b\r\n c: d\r\n", "error: did not find expected key at byte 12 line 3 column 2"},
      // Invalid UTF-8: libyaml gives only a byte offset, line and column come from the text.
      {"ab\ncd: \"\xFF\"\n", "error: invalid leading UTF-8 octet at byte 8 line 2 column 6"},
      {"中: \xE4\xB8\n", "error: invalid trailing UTF-8 octet at byte 7 line 1 column 6"},
      {"a: 1\nb: \x01\n", "error: control characters are not allowed at byte 8 line 2 column 4"},
  });
}

TEST(PyYamlLoader, EscapedNulStaysInsideTheText) {
  YamlResult r = load_single_document("a: \"x\\0y\"\n");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->get("a")->as_str(), std::string("x\0y", 3));
}

TEST(PyYamlLoader, NestingBeyondTheLimitIsRefused) {
  std::string ok(kMaxYamlDepth, '[');
  ok += std::string(kMaxYamlDepth, ']');
  EXPECT_TRUE(load_single_document(ok).ok());

  std::string deep(kMaxYamlDepth + 1, '[');
  deep += std::string(kMaxYamlDepth + 1, ']');
  EXPECT_EQ(load(deep), "error: exceeded max depth of 1000 at byte 1000 line 1 column 1001");

  // Aliases cannot reach past the limit either.
  std::string nested = "a: &a " + std::string(kMaxYamlDepth - 1, '[') +
                       std::string(kMaxYamlDepth - 1, ']') + "\nb: [*a]\n";
  EXPECT_EQ(load(nested), "error: exceeded max depth of 1000");
}

TEST(PyYamlLoader, AliasExpansionIsBounded) {
  // Nine levels of ten aliases each would copy 10^9 nodes.
  std::string text = "l0: &l0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i <= 9; ++i) {
    std::string prev = "*l" + std::to_string(i - 1);
    text += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [";
    for (int k = 0; k < 10; ++k) text += (k ? ", " : "") + prev;
    text += "]\n";
  }
  EXPECT_EQ(load(text), "error: anchors and aliases expand to more than 1000000 nodes");
}

// The receiver can be fed directly: ids, not names, and ends without a frame are harmless.
TEST(PyYamlLoader, ConstructEventByHand) {
  auto ev = [](YamlEventKind kind, std::uint64_t anchor = 0, std::string_view text = {}) {
    YamlEvent e;
    e.kind = kind;
    e.anchor = anchor;
    e.text = text;
    return e;
  };
  PyYamlLoader loader;
  construct_event(loader, ev(YamlEventKind::StreamStart));
  construct_event(loader, ev(YamlEventKind::DocumentStart));
  construct_event(loader, ev(YamlEventKind::MappingStart));
  construct_event(loader, ev(YamlEventKind::Scalar, 0, "k"));
  construct_event(loader, ev(YamlEventKind::Scalar, 7, "017"));
  construct_event(loader, ev(YamlEventKind::Scalar, 0, "j"));
  construct_event(loader, ev(YamlEventKind::Alias, 7));
  // The end event of the other kind closes the frame all the same.
  construct_event(loader, ev(YamlEventKind::SequenceEnd));
  construct_event(loader, ev(YamlEventKind::MappingEnd));
  construct_event(loader, ev(YamlEventKind::DocumentEnd));
  ASSERT_FALSE(loader.first_error.has_value());
  ASSERT_EQ(loader.documents.size(), 1u);
  EXPECT_EQ(pyvalue_debug(loader.documents[0]),
            "Map([(Str(\"k\"), Int(15)), (Str(\"j\"), Int(15))])");

  construct_event(loader, ev(YamlEventKind::Alias, 99));
  ASSERT_TRUE(loader.first_error.has_value());
  EXPECT_EQ(*loader.first_error, "found undefined alias");
  // Once failed, every later event is discarded.
  construct_event(loader, ev(YamlEventKind::Scalar, 0, "x"));
  EXPECT_EQ(loader.documents.size(), 1u);
}

TEST(PyYamlLoader, MergeOrderAndErrors) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"x: &x {p: 1}\ny: {<<: *x, q: 2}\n",
       "Map([(Str(\"x\"), Map([(Str(\"p\"), Int(1))])), (Str(\"y\"), Map([(Str(\"p\"), Int(1)), "
       "(Str(\"q\"), Int(2))]))])"},
      {"{q: 2, <<: {q: 3, r: 4}}", "Map([(Str(\"q\"), Int(2)), (Str(\"r\"), Int(4))])"},
      {"{<<: {q: 3}, q: 2}", "Map([(Str(\"q\"), Int(2))])"},
      {"{<<: [{a: 1}, {a: 2, b: 3}]}", "Map([(Str(\"a\"), Int(1)), (Str(\"b\"), Int(3))])"},
      {"{'<<': {a: 1}}", "Map([(Str(\"a\"), Int(1))])"},
      {"{<<: 5}", "error: expected a mapping or list of mappings for merging, but found int"},
      {"{<<: [1]}", "error: expected a mapping for merging, but found int"},
      {"{<<: [[]]}", "error: expected a mapping for merging, but found list"},
      {"{<<: [{a: 1}, 2]}", "error: expected a mapping for merging, but found int"},
      {"{<<: 2024-01-01}",
       "error: expected a mapping or list of mappings for merging, but found date"},
      {"x: &a {q: *a}\n", "error: found undefined alias"},
      {"[a: 1, 08, 017, 0b_]", "error: 整数超出范围：0b_"},
      {"a: !!float abc\nb: !!float -abc\nc: !!bool maybe\nd: !!int '123'\n",
       "Map([(Str(\"a\"), Float(0.0)), (Str(\"b\"), Float(-0.0)), (Str(\"c\"), Bool(false)), "
       "(Str(\"d\"), Int(123))])"},
      {"[190:20:30, 1:30, -0, 1.5e3, 1.5e+3, +.nan, nULL, 2024-1-1, <, =]",
       "List([Int(685230), Int(90), Int(0), Str(\"1.5e3\"), Float(1500.0), Str(\"+.nan\"), "
       "Str(\"nULL\"), Str(\"2024-1-1\"), Str(\"<\"), Str(\"=\")])"},
      {"a: !!binary aGk=\n",
       "error: could not determine a constructor for the tag "
       "'tag:yaml.org,2002:binary'"},
      {"a: !foo x\n", "error: could not determine a constructor for the tag '!foo'"},
      {"[9223372036854775808]", "error: 整数超出范围：9223372036854775808"},
      {"[-9223372036854775808]", "error: 整数超出范围：-9223372036854775808"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(load(text), want) << text;
  EXPECT_EQ(load("[190:20:30.15]"), load("[!!float 685230.15]"));
}

}  // namespace
}  // namespace velqor

namespace velqor {
namespace {

// Every anchor keeps a copy of its subtree, so anchors nested a thousand deep around a list of
// two thousand items would keep two million nodes from a text of a few kilobytes.
TEST(PyYamlLoader, NestedAnchorCopiesAreBounded) {
  constexpr int kLevels = 1000;
  std::string text;
  for (int i = 0; i < kLevels - 1; ++i) text += "&a" + std::to_string(i) + " [";
  text += "[";
  for (int i = 0; i < 2000; ++i) text += i ? ",1" : "1";
  text += "]" + std::string(kLevels - 1, ']');
  EXPECT_EQ(load(text), "error: anchors and aliases expand to more than 1000000 nodes");

  // A few anchors around the same list are far within the budget.
  std::string few = "a: &a [&b [&c [1, 2, 3]]]\nb: *b\n";
  EXPECT_EQ(load(few),
            "Map([(Str(\"a\"), List([List([List([Int(1), Int(2), Int(3)])])])), (Str(\"b\"), "
            "List([List([Int(1), Int(2), Int(3)])]))])");
}

}  // namespace
}  // namespace velqor
