// The needle finder: which of many texts stand in a longer one, however they overlap.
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

}  // namespace
}  // namespace velqor::identity
