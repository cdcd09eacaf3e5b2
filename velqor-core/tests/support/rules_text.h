// A rule set from YAML text, for the tests that need one without a document.
#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "ruleset/services.h"

namespace velqor::testdocx {

// The rule set of a YAML text; one that does not load is reported to GoogleTest and gives the
// empty rule set.
inline RuleSet rules_from_yaml(std::string_view yaml) {
  RuleFileResult rules = rule_set_from_yaml(yaml);
  EXPECT_TRUE(rules.ok()) << (rules.ok() ? "" : fmt_rule_file_error(rules.error()));
  return rules.ok() ? std::move(rules).value() : RuleSet{};
}

}  // namespace velqor::testdocx
