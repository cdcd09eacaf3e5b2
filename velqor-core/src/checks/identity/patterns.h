// Numbers and addresses of well-known forms that point at a bidder: credit codes, telephone
// numbers, e-mail and web addresses, identity-card numbers, postcodes, and the bidder's own
// enterprise standards, patents and construction-method numbers.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "checks/common/patterns.h"
#include "checks/identity/identity.h"

namespace velqor::identity {

// A fixed pattern of either engine: PCRE2 where look-around is needed (its match limit turns a
// runaway search into no match), RE2 elsewhere.
class PatternRegex {
 public:
  constexpr explicit PatternRegex(const BacktrackingPattern* backtracking)
      : engine_(backtracking) {}
  constexpr explicit PatternRegex(const LinearPattern* linear) : engine_(linear) {}
  // The leftmost match at or after byte `start`, as bytes; none when there is none or the engine
  // gave up.
  std::optional<MatchSpan> search(std::string_view text, std::size_t start = 0) const;
  // The same, in a text searched from match to match.
  std::optional<MatchSpan> search(const CheckedText& text, std::size_t start) const;
  const BuiltinPatternBase& pattern() const;

 private:
  std::variant<const BacktrackingPattern*, const LinearPattern*> engine_;
};

// Every match of a candidate pattern below holds an ASCII letter or digit and is 11 to 18
// characters long, none longer than four bytes: it stands within kCandidateReach bytes of the
// ASCII letter or digit it holds and spans at least kCandidateShortest bytes, so the search
// passes over text far from any and over short numbers.
constexpr std::size_t kCandidateReach = std::size_t{18} * 4;
constexpr std::size_t kCandidateShortest = 11;

// One row of a pattern table.
struct PatternEntry {
  PatternRegex regex;
  std::string_view key;     // the finding's rule id is identity.pattern.{key}
  std::string_view label;   // the kind of number, shown in the finding's actual text
  std::string_view advice;  // the finding's message
  // How the few paragraphs worth the entry's own search are found in the text of the whole
  // document, once: texts of which every match holds one (a byte search, the fastest), or else
  // a linear-time pattern that matches within every match of the entry's.
  std::span<const std::string_view> needs_one_of;
  const LinearPattern* candidates = nullptr;
  // A match the entry does not report (the search goes on after it); none: every match counts.
  bool (*passes_over)(std::string_view match) = nullptr;
  // A cheaper search that finds the same leftmost match as the entry's pattern from byte
  // `start`; none: the pattern's own search.
  std::optional<MatchSpan> (*search)(std::string_view text, std::size_t start) = nullptr;
};

// The rule id of an entry's findings (identity.pattern. and its key), wherever it was found.
std::string pattern_rule_id(const PatternEntry& entry);

// Whether the text holds at least one of the texts (always true for an empty list).
bool holds_one_of(std::string_view text, std::span<const std::string_view> needles);

// The two tables, in their order.
std::span<const PatternEntry> generic_patterns();
std::span<const PatternEntry> proprietary_code_patterns();

// The entries that are also looked for outside the paragraph text (telephone numbers, e-mail and
// web addresses), in table order.
std::vector<const PatternEntry*> place_patterns();

// The leftmost match of the entry in a paragraph's text that the entry reports, if any.
std::optional<MatchSpan> first_reported_match(const PatternEntry& entry, std::string_view text);

// Whether an eighteen-character text is an identity-card number whose check character holds
// (ISO 7064 MOD 11-2 over the first seventeen digits; X or x stands for 10).
bool is_valid_id_card_number(std::string_view text);

// Reports one match of an entry in the paragraph's text, at the paragraph's shared location.
void report_pattern(const CheckContext& context, const Paragraph& paragraph,
                    ParagraphLocation& location, const PatternEntry& entry, MatchSpan match,
                    std::vector<Finding>& out);

}  // namespace velqor::identity
