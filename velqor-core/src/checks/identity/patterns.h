// Numbers and addresses of well-known forms that point at a bidder: credit codes, telephone
// numbers, e-mail and web addresses, identity-card numbers, postcodes, and the bidder's own
// enterprise standards, patents and construction-method numbers.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <variant>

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
  // The leftmost match in the text, as bytes; none when there is none or the engine gave up.
  std::optional<MatchSpan> search(std::string_view text) const;
  const BuiltinPatternBase& pattern() const;

 private:
  std::variant<const BacktrackingPattern*, const LinearPattern*> engine_;
};

// One row of a pattern table.
struct PatternEntry {
  PatternRegex regex;
  std::string_view key;     // the finding's rule id is identity.pattern.{key}
  std::string_view label;   // the kind of number, shown in the finding's actual text
  std::string_view advice;  // the finding's message
  // Texts of which every match holds at least one; a paragraph holding none of them is not
  // searched. Empty: every paragraph is searched.
  std::span<const std::string_view> needs_one_of = {};
};

// Whether the text holds at least one of the texts (always true for an empty list).
bool holds_one_of(std::string_view text, std::span<const std::string_view> needles);

// The two tables, in their order.
std::span<const PatternEntry> generic_patterns();
std::span<const PatternEntry> proprietary_code_patterns();

// Reports the leftmost match of one entry in the paragraph's text, if any, at the paragraph's
// shared location.
void scan_pattern(const CheckContext& context, const Paragraph& paragraph,
                  ParagraphLocation& location, const PatternEntry& entry,
                  std::vector<Finding>& out);

}  // namespace velqor::identity
