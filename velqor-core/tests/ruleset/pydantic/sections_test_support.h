// Shared helpers of the section tests: validate a YAML rule text into a rule set or its errors.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pyyaml/pyyaml.h"
#include "ruleset/pydantic/rule_set.h"

namespace velqor::section_tests {

using Lines = std::vector<std::string>;
using K = ValidationErrorKind;

// The rule set of a text that must validate; every error is a test failure.
inline RuleSet valid_rules(std::string_view yaml) {
  YamlResult value = load_single_document(yaml);
  EXPECT_TRUE(value.ok()) << value.error();
  if (!value.ok()) return {};
  RuleSetResult rules = rule_set_from_value(value.value());
  if (!rules.ok()) {
    for (const ValidationError& e : rules.error()) {
      ADD_FAILURE() << yaml << "\n  " << join_location(e.loc) << "：" << e.msg;
    }
    return {};
  }
  return std::move(rules.value());
}

// The errors of a text that must be refused, with their kinds.
inline std::vector<ValidationError> refused(std::string_view yaml) {
  YamlResult value = load_single_document(yaml);
  EXPECT_TRUE(value.ok()) << value.error();
  if (!value.ok()) return {};
  RuleSetResult rules = rule_set_from_value(value.value());
  EXPECT_FALSE(rules.ok()) << yaml;
  if (rules.ok()) return {};
  return std::move(rules.error());
}

// One "location：message" line per error, as the error report shows them.
inline Lines error_lines(std::string_view yaml) { return validation_probe(yaml); }

// A table row: a rule text and every line it must report, in order.
struct ErrorCase {
  std::string_view yaml;
  Lines expected;
};

inline void expect_error_cases(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(error_lines(c.yaml), c.expected) << c.yaml;
  }
}

}  // namespace velqor::section_tests
