// libFuzzer target: every input is loaded as a rule file (YAML, then validation into a rule set).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ruleset/services.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const velqor::RuleFileResult rules = velqor::rule_set_from_yaml(text);
  if (!rules && velqor::fmt_rule_file_error(rules.error()).empty()) {
    std::fprintf(stderr, "broken property: a refused rule file without a message\n");
    std::abort();
  }
  return 0;
}
