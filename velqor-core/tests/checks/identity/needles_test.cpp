// Which of many texts stand in a longer one, however they overlap: all at once in one pass, and
// one at a time from an index of the longer one.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "checks/identity/needles.h"

namespace velqor::identity {
namespace {

std::vector<bool> found_in(const std::vector<std::string_view>& needles,
                           const std::vector<std::string_view>& texts) {
  NeedleSet set;
  for (std::string_view needle : needles) set.add(needle);
  for (std::string_view text : texts) set.read(text);
  std::vector<bool> found;
  for (std::size_t i = 0; i < set.size(); ++i) found.push_back(set.found(i));
  return found;
}

TEST(NeedleSet, WhichNeedlesStandInTheText) {
  struct Case {
    std::string_view name;
    std::vector<std::string_view> needles;
    std::vector<std::string_view> texts;
    std::vector<bool> expected;
  };
  const Case cases[] = {
      // Needles that end one inside another.
      {"suffixes", {"a.cn", "b.a.cn", "cb.a.cn"}, {"xxb.a.cnxx"}, {true, true, false}},
      {"overlapping", {"abc", "bcd", "cde"}, {"abcde"}, {true, true, true}},
      {"broken overlap", {"abc", "bcd", "cde"}, {"abxcde"}, {false, false, true}},
      {"inside, not at an end", {"bc", "abcd"}, {"abcd"}, {true, true}},
      // A failed match resumes from the longest part of it that begins a needle.
      {"restart", {"aab", "abac"}, {"aaab ababac"}, {true, true}},
      {"no restart", {"abab"}, {"abaab"}, {false}},
      {"at the very end", {"cn"}, {"a.cn"}, {true}},
      {"too long", {"a.cn/"}, {"a.cn"}, {false}},
      // The same needle twice, and the empty one.
      {"repeated", {"ab", "ab", "b"}, {"zab"}, {true, true, true}},
      {"empty", {"", "a"}, {""}, {true, false}},
      // Bytes, not characters: a needle may begin inside a character's bytes' run.
      {"UTF-8", {"星河", "河建", "建星"}, {"星河建设"}, {true, true, false}},
      {"high bytes", {"\xFF\x80", "\x80\xFF"}, {"a\xFF\x80z"}, {true, false}},
      // Several texts read in one pass: a needle is found in either, never across them.
      {"two texts", {"ab", "cd", "bc"}, {"ab", "cd"}, {true, true, false}},
      {"nothing read", {"ab"}, {}, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(found_in(c.needles, c.texts), c.expected);
  }
}

// What was read is forgotten at each forget(); needles added later are looked for too.
TEST(NeedleSet, ForgetAndAddMore) {
  NeedleSet set;
  set.add("www.a.cn");
  set.read("官网 www.a.cn");
  EXPECT_TRUE(set.found(0));
  set.forget();
  EXPECT_FALSE(set.found(0));
  set.read("www.b.cn");
  EXPECT_FALSE(set.found(0));
  EXPECT_EQ(set.add("www.b.cn"), 1U);
  set.forget();
  set.read("www.b.cn www.a.cn");
  EXPECT_TRUE(set.found(0));
  EXPECT_TRUE(set.found(1));
}

// The index answers as a search of the text would, whatever the text repeats.
TEST(TextIndex, WhetherTheTextHoldsANeedle) {
  struct Case {
    std::string_view text;
    std::string needle;
    bool expected;
  };
  const std::string many_a(1000, 'a');
  const std::string many_ab = [] {
    std::string text;
    for (int i = 0; i < 500; ++i) text += "ab";
    return text;
  }();
  const std::string many_a_and_b = many_a + "b";
  const std::string two_forms = std::string("a%41b") + '\0' + "aAb";
  const Case cases[] = {
      {"官网 www.a.cn/x", "www.a.cn", true},
      {"官网 www.a.cn/x", "www.a.cn/x", true},
      {"官网 www.a.cn/x", "www.a.cn/x/", false},
      {"官网 www.a.cn/x", "官网", true},
      {"官网 www.a.cn/x", "网 w", true},
      {"官网 www.a.cn/x", "www.b.cn", false},
      {"官网 www.a.cn/x", "", true},
      {"", "", true},
      {"", "a", false},
      {"a", "a", true},
      {"a", "b", false},
      {"ba", "ab", false},
      // Texts of one letter, and of one pair, repeated: every suffix a prefix of a longer one.
      {many_a, std::string(1000, 'a'), true},
      {many_a, std::string(1001, 'a'), false},
      {many_a, "aab", false},
      {many_a_and_b, std::string(999, 'a') + "b", true},
      {many_a_and_b, "ba", false},
      {many_ab, "babab", true},
      {many_ab, "abba", false},
      {many_ab, "bb", false},
      // Bytes above 0x7F sort after the letters.
      {"z\xFF\x80y", "\xFF\x80y", true},
      {"z\xFF\x80y", "\x80\xFF", false},
      // Two forms of a text in one index, apart: a needle holds no NUL and stands in either.
      {two_forms, "%41", true},
      {two_forms, "aAb", true},
      {two_forms, "baA", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.needle.substr(0, 20));
    EXPECT_EQ(TextIndex(c.text).holds(c.needle), c.expected);
  }
}

}  // namespace
}  // namespace velqor::identity
