// Replays the inputs the fuzzer found interesting: each is decoded and parsed as a part, and
// the tree it yields (if any) must keep its invariants.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "xml_fuzz_check.h"

namespace velqor {
namespace {

TEST(XmlFuzzCorpus, EveryInputKeepsTheInvariants) {
  const std::filesystem::path dir = std::filesystem::path(VELQOR_TEST_DATA_DIR) / "corpus";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(xml_fuzz::check_input(bytes), "") << entry.path();
    ++count;
  }
  EXPECT_GT(count, 0u);
}

}  // namespace
}  // namespace velqor
