#include "ruleset/baseline.h"

#include <utility>

namespace velqor {

std::string_view baseline_rule_text() {
  return embedded_data(BASELINE_DATA_NAME).value_or(std::string_view());
}

RuleFileResult load_baseline_rule_set() {
  // An empty text would load as the default rule set and quietly check almost nothing, so a
  // build that lost the file fails the load instead.
  if (!embedded_data(BASELINE_DATA_NAME)) {
    RuleFileError error;
    error.kind = RuleFileError::Kind::Yaml;
    error.yaml_error = "embedded file baseline.yaml is missing";
    return unexpected(std::move(error));
  }
  return rule_set_from_yaml(baseline_rule_text());
}

}  // namespace velqor
