/*
 * Checks that scripted dialog answers are consumed one per dialog in order, whatever dialog asks,
 * and that dialogs past the last answer cancel.
 */
#include "scripted_platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace velqor::desktop {
namespace {

namespace fs = std::filesystem;

TEST(ScriptedDialogs, AnswersInOrder) {
  ScriptedPlatform scripted(nlohmann::json::parse(R"(["/a", null, ["/b", "/c"], 5, ["/d"]])"));
  EXPECT_EQ(scripted.pick_folder_dialog(), fs::path("/a"));
  EXPECT_EQ(scripted.pick_docx_dialog(), std::nullopt);
  EXPECT_EQ(scripted.pick_docx_many_dialog(), (std::vector<fs::path>{"/b", "/c"}));
  // 5 is neither text nor an array: a cancel that still uses up its slot.
  EXPECT_EQ(scripted.choose_output_dir_dialog("/start"), std::nullopt);
  EXPECT_EQ(scripted.pick_docx_dialog(), fs::path("/d"));
  EXPECT_EQ(scripted.pick_docx_many_dialog(), std::nullopt);
  EXPECT_EQ(LinuxPlatform().pick_folder_dialog(), std::nullopt);
}

}  // namespace
}  // namespace velqor::desktop
