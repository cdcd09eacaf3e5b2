// Replays the messages the bridge's fuzzer keeps: each is read, dispatched and answered, and what
// comes back must keep the bridge's properties.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bridge_fuzz_check.h"

namespace velqor::desktop {
namespace {

TEST(BridgeFuzzCorpus, EveryMessageIsAnsweredAsTheBridgePromises) {
  const std::filesystem::path dir =
      std::filesystem::path(VELQOR_SOURCE_DIR) / "velqor-desktop" / "fuzz" / "corpus" / "bridge";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bridge_fuzz::check_input(bytes), "") << entry.path();
    ++count;
  }
  EXPECT_GT(count, 0u);
}

}  // namespace
}  // namespace velqor::desktop
