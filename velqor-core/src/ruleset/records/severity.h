// How grave a finding is, and how rule files spell the four grades.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ruleset/records/types.h"

namespace velqor {

// The value is the rank: a lower value is graver and sorts first.
enum class Severity : std::uint8_t {
  Blocking = 0,  // the bid risks rejection
  Major = 1,
  Minor = 2,
  Review = 3,  // the program cannot decide; a person must look
};

// Number of grades; arrays indexed by a severity have this size.
inline constexpr std::size_t SEVERITY_COUNT = 4;

// "blocking", "major", "minor" or "review": the rule-file spelling (SEVERITY_NAMES).
constexpr std::string_view severity_name(Severity severity) {
  return SEVERITY_NAMES[static_cast<std::size_t>(severity)];
}

// The grade a rule file's text names; exact and case-sensitive, none for any other text.
constexpr std::optional<Severity> severity_from_name(std::string_view name) {
  for (std::size_t i = 0; i < SEVERITY_NAMES.size(); ++i) {
    if (SEVERITY_NAMES[i] == name) return static_cast<Severity>(i);
  }
  return std::nullopt;
}

}  // namespace velqor
