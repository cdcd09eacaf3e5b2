// Loader cases whose exact value or message the rule validation depends on.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "pyyaml/pyyaml.h"

namespace velqor {
namespace {

std::string load(std::string_view text) {
  YamlResult r = load_single_document(text);
  return r.ok() ? pyvalue_debug(*r) : "error: " + r.error();
}

TEST(ReviewYaml, MergeOrderAndErrors) {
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
      {"{<<: 2024-01-01}", "error: expected a mapping or list of mappings for merging, but found date"},
      {"x: &a {q: *a}\n", "error: found undefined alias"},
      {"[a: 1, 08, 017, 0b_]", "error: 整数超出范围：0b_"},
      {"a: !!float abc\nb: !!float -abc\nc: !!bool maybe\nd: !!int '123'\n",
       "Map([(Str(\"a\"), Float(0.0)), (Str(\"b\"), Float(-0.0)), (Str(\"c\"), Bool(false)), "
       "(Str(\"d\"), Int(123))])"},
      {"[190:20:30, 1:30, -0, 1.5e3, 1.5e+3, +.nan, nULL, 2024-1-1, <, =]",
       "List([Int(685230), Int(90), Int(0), Str(\"1.5e3\"), Float(1500.0), Str(\"+.nan\"), "
       "Str(\"nULL\"), Str(\"2024-1-1\"), Str(\"<\"), Str(\"=\")])"},
      {"a: !!binary aGk=\n", "error: could not determine a constructor for the tag "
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
TEST(ReviewYaml, NestedAnchorCopiesAreBounded) {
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
