// The helpers every group may use from the check context's header.
#include "checks/common/context.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace velqor {
namespace {

TEST(AlignmentLabel, ExactValuesOnly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"both", "两端对齐"},       {"left", "左对齐"},   {"start", "左对齐"},
      {"right", "右对齐"},        {"end", "右对齐"},    {"center", "居中"},
      {"distribute", "分散对齐"}, {"Center", "Center"}, {"", ""},
      {"justify", "justify"},
  };
  for (const auto& [value, label] : cases) EXPECT_EQ(alignment_label(value), label) << value;
}

}  // namespace
}  // namespace velqor
