// One way to compile and run every pattern of the system: PCRE2 for backtracking patterns
// (look-around, match limit), RE2 for linear-time ones; both with \s and \d meaning Unicode
// white space and Unicode decimal digits, which neither engine gives by itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace re2 {
class RE2;
}

namespace velqor {

// Which set \s stands for.
enum class SpaceClass : std::uint8_t {
  UnicodeWhiteSpace,  // Unicode White_Space, 25 code points (the default)
  PythonIsSpace,      // Python's str.isspace(), 29 code points (adds U+001C..U+001F)
};

struct PatternOptions {
  bool caseless = false;   // case-insensitive
  bool multiline = false;  // ^ and $ also at line feeds
  bool dotall = false;     // . also matches a line feed
  SpaceClass space = SpaceClass::UnicodeWhiteSpace;
};

// Rewrites \s \S \d \D (inside and outside character classes) into explicit Unicode classes
// (\d → \p{Nd}). Everything else, \Q…\E and (?#…) included, is copied unchanged.
std::string rewrite_unicode_classes(std::string_view pattern,
                                    SpaceClass space = SpaceClass::UnicodeWhiteSpace);

// Where a pattern still holds a template placeholder ("{0}", "{W}": a brace that opens no
// repetition count and no \x{…} \p{…} \P{…} \N{…} escape, or any brace inside a bracket
// class), as a byte offset; none when it holds none. The engines would take such a placeholder
// as literal braces and letters, so a template left unfilled would compile and match the wrong
// text.
std::optional<std::size_t> leftover_placeholder(std::string_view pattern);

// A match or group as byte offsets into the searched text.
struct MatchSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string_view in(std::string_view text) const { return text.substr(begin, end - begin); }
  friend bool operator==(const MatchSpan&, const MatchSpan&) = default;
};
// The same as code-point indexes.
struct CharSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  friend bool operator==(const CharSpan&, const CharSpan&) = default;
};
CharSpan to_char_span(std::string_view text, MatchSpan span);

// Group 0 is the whole match; an unset group is none.
using MatchGroups = std::vector<std::optional<MatchSpan>>;

// A text searched many times from starts further and further on, as a loop over its matches
// searches it: checked as UTF-8 once, by the first search, where PCRE2 would check it from each
// search's start to the text's end. The text must outlive it; it belongs to one thread.
class CheckedText {
 public:
  explicit CheckedText(std::string_view text) : text_(text) {}
  std::string_view text() const { return text_; }
  // Whether the whole text is well-formed UTF-8, found on the first asking.
  bool valid() const;

 private:
  std::string_view text_;
  mutable std::optional<bool> valid_;
};

// Steps a backtracking match may take before it is abandoned as no match.
inline constexpr std::uint32_t kPatternMatchLimit = 1'000'000;

// A compiled PCRE2 pattern (UTF, Unicode properties, $ only at the very end). Copies share the
// compiled code; searching is safe from several threads at once. A default-constructed pattern
// matches nothing.
class Pcre2Pattern {
 public:
  // Errors: "Parsing error at position {0}: {1}" or "Error compiling regex: {0}".
  static Result<Pcre2Pattern> compile(std::string_view pattern, PatternOptions options = {});

  // First match at or after byte offset start; none when there is none or the engine fails
  // (match limit reached, invalid UTF-8 text): a run-time failure counts as no match.
  std::optional<MatchSpan> search(std::string_view text, std::size_t start = 0) const;
  bool found_in(std::string_view text) const { return search(text).has_value(); }
  // Like search, with all groups.
  std::optional<MatchGroups> search_groups(std::string_view text, std::size_t start = 0) const;
  // Like search, but a run-time failure is an error "Error executing regex: {0}".
  Result<std::optional<MatchSpan>> try_search(std::string_view text, std::size_t start = 0) const;
  // All non-overlapping matches left to right (an empty match steps one code point on).
  // Stops at the first run-time failure, keeping the matches found before it.
  std::vector<MatchSpan> find_all(std::string_view text) const;
  // The same searches of a checked text, found and failing alike; one that starts at a
  // character's first byte of a well-formed text does not check the text again.
  std::optional<MatchSpan> search(const CheckedText& text, std::size_t start = 0) const;
  std::optional<MatchGroups> search_groups(const CheckedText& text, std::size_t start = 0) const;
  Result<std::optional<MatchSpan>> try_search(const CheckedText& text, std::size_t start = 0) const;

  std::size_t group_count() const;  // capturing groups, not counting group 0
  const std::string& source() const { return source_; }

 private:
  Result<std::optional<MatchSpan>> try_search_with(std::string_view text, std::size_t start,
                                                   std::uint32_t options) const;
  std::optional<MatchGroups> search_groups_with(std::string_view text, std::size_t start,
                                                std::uint32_t options) const;

  struct Code;
  std::shared_ptr<const Code> code_;
  std::string source_;
};

// A compiled RE2 pattern (UTF-8, linear time). Copies share the compiled program. A
// default-constructed pattern matches nothing (and has no engine()).
class Re2Pattern {
 public:
  // Error: "Error compiling regex: {0}" with RE2's own wording.
  static Result<Re2Pattern> compile(std::string_view pattern, PatternOptions options = {});

  std::optional<MatchSpan> search(std::string_view text, std::size_t start = 0) const;
  // The match that search would report were its leftmost match to begin at byte `start`: the
  // one that begins there, or none. It runs the pattern forwards only, so it never needs the
  // reversed program an unanchored search builds to find where its match begins (for large
  // Unicode classes that costs more than compiling the pattern).
  std::optional<MatchSpan> match_at(std::string_view text, std::size_t start) const;
  bool found_in(std::string_view text) const;
  // Whether the pattern matches the whole text.
  bool full_match(std::string_view text) const;
  // Groups of a match of the whole text; none when it does not match.
  std::optional<MatchGroups> full_match_groups(std::string_view text) const;
  std::optional<MatchGroups> search_groups(std::string_view text, std::size_t start = 0) const;
  std::vector<MatchSpan> find_all(std::string_view text) const;

  std::size_t group_count() const;
  const std::string& source() const { return source_; }
  const re2::RE2& engine() const { return *re_; }

 private:
  std::shared_ptr<const re2::RE2> re_;
  std::string source_;
};

}  // namespace velqor
