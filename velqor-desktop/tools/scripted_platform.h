// A platform whose dialogs answer from a script instead of a person, for driving the program
// from tests: the answers are consumed in order, one per dialog shown. Opening and revealing run
// the real Linux actions; every call is logged to standard error.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/linux_platform.h"

namespace velqor::desktop {

// The environment variable that holds the harness's dialog answers (a JSON array).
inline constexpr const char* kHarnessDialogsVariable = "VELQOR_HARNESS_DIALOGS";

class ScriptedPlatform final : public LinuxPlatform {
 public:
  // Each answer is a path text, an array of path texts, or null for a cancelled dialog; a
  // dialog shown after the last answer, or answered by anything else, is cancelled.
  explicit ScriptedPlatform(nlohmann::json answers);
  // The answers of kHarnessDialogsVariable; none when it is unset or not a JSON array.
  static std::shared_ptr<ScriptedPlatform> from_environment();

  std::optional<std::filesystem::path> choose_output_dir_dialog(
      const std::filesystem::path& start) override;
  std::optional<std::filesystem::path> pick_docx_dialog() override;
  std::optional<std::vector<std::filesystem::path>> pick_docx_many_dialog() override;
  std::optional<std::filesystem::path> pick_folder_dialog() override;

  Status open_with_default_app(const std::filesystem::path& path) override;
  Status reveal_in_explorer(const std::filesystem::path& path) override;
  Status open_email_link() override;

 private:
  // The next answer as a list of paths; none when cancelled.
  std::optional<std::vector<std::filesystem::path>> next_answer(std::string_view dialog);

  std::mutex mutex_;
  nlohmann::json answers_;
  std::size_t next_ = 0;
};

}  // namespace velqor::desktop
