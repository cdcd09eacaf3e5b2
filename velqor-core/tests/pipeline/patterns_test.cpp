// Every fixed pattern of the program (the whole library is linked here, as in the program):
// each compiles, and none holds a template placeholder left unfilled.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "checks/common/patterns.h"
#include "checks/groups.h"
#include "text/pattern.h"

namespace velqor {
namespace {

TEST(ProgramPatterns, EveryPatternCompilesWithEveryPlaceholderFilled) {
  // The groups' table pulls every group, and with it every pattern, into this test.
  ASSERT_FALSE(CHECK_GROUPS.empty());
  const std::vector<const BuiltinPatternBase*> patterns = builtin_patterns();
  EXPECT_GE(patterns.size(), 40u);
  for (const BuiltinPatternBase* pattern : patterns) {
    const std::string source = with_white_class(pattern->pattern_template());
    SCOPED_TRACE(source);
    EXPECT_EQ(leftover_placeholder(source), std::nullopt);
    EXPECT_EQ(pattern->compile_error(), std::nullopt);
  }
}

}  // namespace
}  // namespace velqor
