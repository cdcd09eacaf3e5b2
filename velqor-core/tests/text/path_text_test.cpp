#include "text/path_text.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace velqor {
namespace {

namespace fs = std::filesystem;

TEST(PathText, ReplacesInvalidBytes) {
  EXPECT_EQ(path_text(fs::path("/tmp/a\xFF"
                               "b")),
            "/tmp/a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(path_text(fs::path("/tmp/甲")), "/tmp/甲");
}

}  // namespace
}  // namespace velqor
