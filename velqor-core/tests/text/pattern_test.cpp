// The shared pattern helper: Unicode \s and \d in both engines, limits, errors and offsets.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "build_speed.h"
#include "text/pattern.h"
#include "text/pystr.h"

namespace velqor {
namespace {

// Both engines compiled from one pattern, so every case below checks them side by side.
struct Both {
  Pcre2Pattern pcre;
  Re2Pattern re2;
};

// Compiles the pattern with both engines and reports the error text of either that fails.
Both compile_both(std::string_view pattern, PatternOptions options = {}) {
  auto p = Pcre2Pattern::compile(pattern, options);
  auto r = Re2Pattern::compile(pattern, options);
  EXPECT_TRUE(p.ok()) << pattern << ": " << (p.ok() ? "" : p.error());
  EXPECT_TRUE(r.ok()) << pattern << ": " << (r.ok() ? "" : r.error());
  return {*p, *r};
}

// Checks that both engines agree on whether the text holds a match, naming the pattern each engine
// reports.
void expect_found(const Both& b, std::string_view text, bool found) {
  EXPECT_EQ(b.pcre.found_in(text), found) << b.pcre.source() << " on " << text;
  EXPECT_EQ(b.re2.found_in(text), found) << b.re2.source() << " on " << text;
}

// \d becomes \p{Nd}, \D inside brackets becomes \P{Nd}, and \s becomes an explicit list of
// white-space code points, so both engines share one Unicode meaning.
TEST(PatternRewriteTest, ClassesOutsideAndInsideBrackets) {
  EXPECT_EQ(rewrite_unicode_classes(R"(\d+)"), R"(\p{Nd}+)");
  EXPECT_EQ(rewrite_unicode_classes(R"([\D.])"), R"([\P{Nd}.])");
  EXPECT_EQ(
      rewrite_unicode_classes(R"(a\sb)"),
      R"(a[\x{9}-\x{d}\x{20}\x{85}\x{a0}\x{1680}\x{2000}-\x{200a}\x{2028}\x{2029}\x{202f}\x{205f}\x{3000}]b)");
  // Escaped backslashes, quoted text and comments are left alone.
  for (const char* same : {R"(\\s\\d)", R"(\Q\s\d\E)", R"((?#\s))", R"(\w\b\p{Han})"}) {
    EXPECT_EQ(rewrite_unicode_classes(same), same);
  }
}

// Gives the byte offset of the first brace that is not part of a count or an escape. In
// \([{W}]*mm\) the brace at byte 3 sits inside a class; {0} at the start or after (?i) or | has
// nothing to repeat; a lone } or an unclosed \x{ is reported too. In []{] the first ] is literal,
// so the brace at 2 is still inside the class.
TEST(LeftoverPlaceholder, BracesThatOpenNoCount) {
  struct Case {
    const char* pattern;
    std::optional<std::size_t> at;
  };
  const Case cases[] = {
      // Placeholders, wherever they stand.
      {R"(\([{W}]*mm\))", 3},
      {"[{0}]*", 1},
      {"{0}abc", 0},
      {"(?:x|{1})", 5},
      {"(?:{0})", 3},
      {"(?i){0}", 4},
      {"a}", 1},
      {R"(\x{3000)", 2},
      // Counts and escapes are no placeholders.
      {R"(\d{2,3}[\x{a0}\p{Han}]\P{Nd}{1,})", std::nullopt},
      {"(?:ab){3}x{0}", std::nullopt},
      {R"(\{W\}\Q{W}\E(?#{W}))", std::nullopt},
      {"(?<name>a){2}(?<!b){0}", std::nullopt},
      {"[]{]", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(leftover_placeholder(c.pattern), c.at) << c.pattern;
  }
}

// The information separators 0x1C to 0x1F, U+180E, the zero width space and the byte order mark
// are outside the default set. The Python option adds the separators but still leaves out U+180E.
TEST(PatternRewriteTest, WhiteSpaceSets) {
  const Both ws = compile_both(R"(^\s$)");
  for (char32_t cp : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A,
                      0x2028, 0x2029, 0x202F, 0x205F, 0x3000}) {
    expect_found(ws, utf8_encode(cp), true);
  }
  for (char32_t cp : {0x1C, 0x1F, 0x180E, 0x200B, 0xFEFF, 0x61}) {
    expect_found(ws, utf8_encode(cp), false);
  }
  const Both py = compile_both(R"(^\s$)", {.space = SpaceClass::PythonIsSpace});
  expect_found(py, "\x1c", true);
  expect_found(py, "\u180e", false);

  const Both not_ws = compile_both(R"(^\S$)");
  expect_found(not_ws, "\u3000", false);
  expect_found(not_ws, "\u200b", true);
  // A character beyond the BMP is one character, so ^\S$ matches it whole.
  expect_found(not_ws, "\U0001F600", true);
}

// The rewritten \S and \s must still work inside brackets beside other members, a leading literal
// ] and a POSIX class.
TEST(PatternRewriteTest, NegationsInsideClasses) {
  // White space other than a line feed.
  const Both b = compile_both(R"(^[^\S\n]+$)");
  expect_found(b, " \u3000\t", true);
  expect_found(b, " \n", false);
  expect_found(b, "a", false);
  const Both inner = compile_both(R"(^[\Sx]$)");
  expect_found(inner, "\x01", true);
  expect_found(inner, "\u00a0", false);
  const Both literal = compile_both(R"(^[]\s]+$)");
  expect_found(literal, "] ]", true);
  const Both posix = compile_both(R"(^[[:alpha:]\s]+$)");
  expect_found(posix, "ab\u3000c", true);
  expect_found(posix, "a1", false);
}

TEST(PatternRewriteTest, UnicodeDigits) {
  const Both b = compile_both(R"(^\d+$)");
  expect_found(b, "12\uff13\u0663", true);
  expect_found(b, "\u2460", false);
  expect_found(b, "\u4e03", false);
  const Both nd = compile_both(R"(^\D$)");
  expect_found(nd, "\uff13", false);
  expect_found(nd, "x", true);
}

// By default $ matches only at the very end, not before a final newline, and a dot does not match
// a newline; options turn on dotall, multiline and caseless matching.
TEST(Pcre2PatternTest, DefaultsMatchTheScopeEngine) {
  const Both end = compile_both("a$");
  expect_found(end, "a\n", false);  // $ only at the very end
  expect_found(end, "ba", true);
  const Both dot = compile_both("a.b");
  expect_found(dot, "a\nb", false);
  expect_found(compile_both("a.b", {.dotall = true}), "a\nb", true);
  expect_found(compile_both("^b", {.multiline = true}), "a\nb", true);
  auto look = Pcre2Pattern::compile(R"((?<=第)\d+(?=章))");
  ASSERT_TRUE(look.ok());
  const std::string text = "见第１２章";
  const auto m = look->search(text);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->in(text), "１２");
  // Match offsets are bytes; the character span counts code points. 见 and 第 take 3 bytes each, so
  // １２ spans bytes 6 to 12, which are characters 2 to 4.
  const CharSpan cs = to_char_span(text, *m);
  EXPECT_EQ(cs.begin, 2u);
  EXPECT_EQ(cs.end, 4u);
  const Both ci = compile_both("page", {.caseless = true});
  expect_found(ci, "PAGE", true);
}

// Positions refer to the pattern as written, not as rewritten: \s\d(?<x is 8 bytes long, so the
// error at its end is at position 8 even though the expanded \s is much longer.
TEST(Pcre2PatternTest, CompileErrorsNameThePositionInTheOriginalPattern) {
  auto lone = Pcre2Pattern::compile("[");
  ASSERT_FALSE(lone.ok());
  EXPECT_EQ(lone.error(), "Parsing error at position 1: missing terminating ] for character class");
  auto after_rewrite = Pcre2Pattern::compile(R"(\s\d(?<x)");
  ASSERT_FALSE(after_rewrite.ok());
  EXPECT_EQ(after_rewrite.error().rfind("Parsing error at position ", 0), 0u);
  EXPECT_NE(after_rewrite.error().find("position 8:"), std::string::npos) << after_rewrite.error();
  // A single-byte escape would cut characters apart.
  EXPECT_FALSE(Pcre2Pattern::compile(R"(\C)").ok());
  // A lookbehind is rejected by RE2, with its own error prefix.
  auto re = Re2Pattern::compile("(?<=a)b");
  ASSERT_FALSE(re.ok());
  EXPECT_EQ(re.error().rfind("Error compiling regex: ", 0), 0u);
}

// Nested repetition on a long run of a followed by b backtracks without end. search and find_all
// report no match, while try_search exposes the limit as an error.
TEST(Pcre2PatternTest, MatchLimitCountsAsNoMatchQuickly) {
  auto p = Pcre2Pattern::compile("(a+)+$");
  ASSERT_TRUE(p.ok());
  const std::string text = std::string(5000, 'a') + "b";
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(p->search(text).has_value());
  auto r = p->try_search(text);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Error executing regex: match limit exceeded");
  EXPECT_TRUE(p->find_all(text).empty());
  // Each search that reaches the limit gives up within the goal of a tenth of a second.
  const std::chrono::milliseconds goal(3 * 100);
  const auto took = testdocx::since(started);
  testdocx::report_time("three searches that reach the match limit", took, goal);
  // The limit is checked against a bound taken from the goal, not against the goal itself.
  EXPECT_LT(took.count(), testdocx::goal_limit(goal).count());
  // The text is still matched normally where it does not explode.
  EXPECT_TRUE(p->found_in("aaa"));
}

// A subject with an invalid byte, a start past the end and a default-constructed pattern of either
// engine each give no match.
TEST(Pcre2PatternTest, InvalidUtf8TextIsNoMatch) {
  auto p = Pcre2Pattern::compile("a");
  ASSERT_TRUE(p.ok());
  EXPECT_FALSE(p->search("a\xff").has_value());
  EXPECT_FALSE(p->try_search("a\xff").ok());
  EXPECT_FALSE(p->search("a", 5).has_value());
  EXPECT_FALSE(Pcre2Pattern().found_in("a"));
  EXPECT_FALSE(Re2Pattern().found_in("a"));
}

// A checked text is searched as the text itself, from every start: in well-formed text, in text
// whose ill-formed bytes lie before, after or at the start, and from inside a character, the
// match, the groups and the error are the plain search's.
TEST(Pcre2PatternTest, CheckedTextSearchesAsTheText) {
  // A digit run is matched only after a CJK ideograph, so a start inside a character or beside an
  // ill-formed byte changes what the lookbehind sees.
  auto p = Pcre2Pattern::compile("(?<=[一-鿿])(\\d+)|x");
  ASSERT_TRUE(p.ok());
  const std::vector<std::string> texts = {"",
                                          "x",
                                          "号12 x 码3",
                                          "\xff号12",
                                          "号12\xff",
                                          "号\xe5\x8f"
                                          "12",
                                          "x\xff"};
  for (const std::string& text : texts) {
    const CheckedText checked(text);
    // Starts run one past the end of the text, so the out-of-range case is compared as well.
    for (std::size_t start = 0; start <= text.size() + 1; ++start) {
      SCOPED_TRACE(testing::Message() << "\"" << text << "\" from " << start);
      const Result<std::optional<MatchSpan>> plain = p->try_search(text, start);
      const Result<std::optional<MatchSpan>> searched = p->try_search(checked, start);
      ASSERT_EQ(searched.ok(), plain.ok());
      if (plain.ok()) {
        EXPECT_EQ(*searched, *plain);
      } else {
        EXPECT_EQ(searched.error(), plain.error());
      }
      EXPECT_EQ(p->search(checked, start), p->search(text, start));
      EXPECT_EQ(p->search_groups(checked, start), p->search_groups(text, start));
    }
  }
  // A truncated three-byte sequence makes the checked text invalid.
  EXPECT_TRUE(CheckedText("号12").valid());
  EXPECT_FALSE(CheckedText("号\xe5\x8f"
                           "12")
                   .valid());
}

TEST(PatternTest, GroupsAndFindAll) {
  const Both b = compile_both(R"((\d+)(x)?)");
  // The full-width １２ occupies bytes 2 to 8 and the space byte 8, so a search from byte 9 begins
  // at 34x. Group 2 is absent in the first match because no x follows １２.
  const std::string text = "ab１２ 34x";
  auto pg = b.pcre.search_groups(text);
  auto rg = b.re2.search_groups(text);
  ASSERT_TRUE(pg && rg);
  EXPECT_EQ(*pg, *rg);
  ASSERT_EQ(pg->size(), 3u);
  EXPECT_EQ((*pg)[1]->in(text), "１２");
  EXPECT_FALSE((*pg)[2].has_value());
  EXPECT_EQ(b.pcre.group_count(), 2u);

  auto later = b.pcre.search_groups(text, 9);
  ASSERT_TRUE(later);
  EXPECT_EQ((*later)[0]->in(text), "34x");

  // In the full match of 12x, group 2 begins at byte 2; a trailing space makes the full match
  // fail.
  auto full = b.re2.full_match_groups("12x");
  ASSERT_TRUE(full);
  EXPECT_EQ((*full)[2]->begin, 2u);
  EXPECT_FALSE(b.re2.full_match("12x "));

  // Empty matches: both engines step like Python's finditer.
  const Both star = compile_both(R"(\d*)");
  const std::string s = "a12中";
  const std::vector<MatchSpan> p_all = star.pcre.find_all(s);
  const std::vector<MatchSpan> r_all = star.re2.find_all(s);
  auto flat = [](const std::vector<MatchSpan>& v) {
    std::vector<std::size_t> out;
    for (const auto& m : v) {
      out.push_back(m.begin);
      out.push_back(m.end);
    }
    return out;
  };
  // With \d* on a12中: an empty match at 0 before a, then 12 at 1 to 3, then an empty match at 3
  // right after it as Python 3 allows. The search steps over 中 as a whole character, so the next
  // match is the empty one at 6, with none at bytes 4 or 5.
  const std::vector<std::size_t> expected = {0, 0, 1, 3, 3, 3, 6, 6};
  EXPECT_EQ(flat(p_all), expected);
  EXPECT_EQ(flat(r_all), expected);
}

}  // namespace
}  // namespace velqor
