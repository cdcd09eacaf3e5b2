// Fixed patterns: the white-space class template, compile-once sharing and the failure path.
#include "checks/common/patterns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace velqor {
namespace {

// {0} is the white-class placeholder; the pattern accepts "a", any run of class characters, then
// "b".
const LinearPattern kBlankBetween{"^a[{0}]*b$"};
// A bare \s, kept to show how it differs from the class that {0} stands for.
const LinearPattern kBareSpace{R"(^a\s*b$)"};
// Holds a negative lookahead, so it uses BacktrackingPattern rather than LinearPattern.
const BacktrackingPattern kLookahead{R"(^[0-9]+(?![.．][0-9]))"};
const LinearPattern kCaseless{"seal", PatternOptions{.caseless = true}};

TEST(CheckPatterns, WhiteClassTemplate) {
  // {0} turns into \s plus the range \x1C-\x1F, placed inside the brackets that the template
  // already has.
  EXPECT_EQ(with_white_class("^[{0}]*x[{0}]$"), R"(^[\s\x1C-\x1F]*x[\s\x1C-\x1F]$)");
  // Only {0} is a placeholder; a counted repeat like {2,} passes through unchanged.
  EXPECT_EQ(with_white_class("[.…\\t]{2,}"), "[.…\\t]{2,}");  // other braces stay
  EXPECT_EQ(with_white_class(""), "");
}

// Ranges are shown by their ends and a middle value, such as U+2000, U+2005 and U+200A, so 21
// strings stand for the 29 code points.
TEST(CheckPatterns, ClassIsThePyStripSet) {
  // The 29 code points py_strip removes, and none of their neighbours.
  const std::vector<std::string> members = {
      "\t",     "\n",     "\v",     "\f",     "\r",     "\x1c",   "\x1d",
      "\x1e",   "\x1f",   " ",      "\u0085", "\u00a0", "\u1680", "\u2000",
      "\u2005", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};
  for (const std::string& space : members) {
    // Prints only the first byte, so multi-byte members show their UTF-8 lead byte.
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(space[0])));
    EXPECT_TRUE(kBlankBetween.get().full_match("a" + space + "b"));
  }
  // Close neighbours that must fail, among them U+200B, U+3001, underscore and the control
  // characters just below the class.
  for (const char* other : {"\x1b", "\u200b", "\u3001", "_", "\x08"}) {
    EXPECT_FALSE(kBlankBetween.get().full_match("a" + std::string(other) + "b"));
  }
  // A bare \s is Unicode White_Space without U+001C..U+001F.
  EXPECT_TRUE(kBareSpace.get().full_match("a\u3000b"));
  // The literal is split so that the hex escape \x1c does not swallow the following "b", itself a
  // hex digit.
  EXPECT_FALSE(
      kBareSpace.get().full_match("a\x1c"
                                  "b"));
}

TEST(CheckPatterns, EnginesAndOptions) {
  EXPECT_TRUE(kLookahead.get().found_in("12 x"));
  // In "1.2" the digits are followed by a dot and a digit, and the only shorter match is empty,
  // which + does not allow, so nothing is found.
  EXPECT_FALSE(kLookahead.get().found_in("1.2"));
  EXPECT_TRUE(kCaseless.get().found_in("SEAL"));
  // ready() succeeds for a pattern that compiles.
  EXPECT_TRUE(kCaseless.ready().ok());
}

// Eight threads call get() at once and must all receive the same compiled object, so compilation
// happens once and is shared.
TEST(CheckPatterns, SharedAcrossThreads) {
  const LinearPattern& pattern = kBlankBetween;
  std::vector<const Re2Pattern*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < seen.size(); ++k) {
    threads.emplace_back([&, k] { seen[k] = &pattern.get(); });
  }
  for (std::thread& t : threads) t.join();
  for (const Re2Pattern* p : seen) EXPECT_EQ(p, seen[0]);
}

// An unclosed group fails to compile; this shows up as an error value and a RunError, and get()
// still returns a pattern that matches nothing.
TEST(CheckPatterns, FailureIsARunErrorNotAnAbort) {
  const LinearPattern broken{"([{0}"};
  ASSERT_TRUE(broken.compile_error().has_value());
  Result<void, RunError> ready = broken.ready();
  ASSERT_FALSE(ready.ok());
  EXPECT_EQ(ready.error(), RunError::message("正则"));
  EXPECT_EQ(fmt_run_error(ready.error()), "正则");
  EXPECT_FALSE(broken.get().found_in("anything"));
  // One broken pattern in the list fails the whole group with pattern_run_error().
  Result<void, RunError> group = patterns_ready({&kBlankBetween, &broken, &kLookahead});
  ASSERT_FALSE(group.ok());
  EXPECT_EQ(group.error(), pattern_run_error());
  EXPECT_TRUE(patterns_ready({&kBlankBetween, &kLookahead}).ok());
}

// A placeholder other than {0} is left unfilled and counts as a compile failure, so the pattern
// does not even match the literal text "({mm)".
TEST(CheckPatterns, PlaceholderLeftIsACompileFailure) {
  const LinearPattern unfilled{R"(\([{W}]*mm\))"};
  ASSERT_TRUE(unfilled.compile_error().has_value());
  EXPECT_FALSE(unfilled.ready().ok());
  EXPECT_FALSE(unfilled.get().found_in("({mm)"));
  const LinearPattern filled{R"(\([{0}]*mm\))"};
  EXPECT_EQ(filled.compile_error(), std::nullopt);
  EXPECT_TRUE(filled.get().found_in("(\tmm)"));
}

// Constructing a pattern adds it to the registry and destroying it removes it, so the count rises
// by one inside the block and returns afterwards.
TEST(CheckPatterns, RegistryListsLivingPatterns) {
  const std::vector<const BuiltinPatternBase*> before = builtin_patterns();
  EXPECT_NE(std::find(before.begin(), before.end(), &kBlankBetween), before.end());
  {
    const LinearPattern local{"x"};
    const std::vector<const BuiltinPatternBase*> during = builtin_patterns();
    EXPECT_EQ(during.size(), before.size() + 1);
  }
  EXPECT_EQ(builtin_patterns().size(), before.size());
}

// Every fixed pattern linked into this program compiles (the shared helpers' own included).
TEST(CheckPatterns, EveryBuiltinPatternCompiles) {
  // Iterates the registry, so it covers every pattern object alive at this point, including the
  // file-level ones above.
  for (const BuiltinPatternBase* pattern : builtin_patterns()) {
    SCOPED_TRACE(std::string(pattern->pattern_template()));
    EXPECT_EQ(pattern->compile_error(), std::nullopt);
  }
}

}  // namespace
}  // namespace velqor
