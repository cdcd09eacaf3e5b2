// The file and folder dialogs of the window program: native choosers (the desktop portal where
// there is one) shown on the UI thread while the command thread that asked waits for the answer.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/linux_platform.h"

namespace velqor::desktop {

class GtkPlatform final : public LinuxPlatform {
 public:
  // The dialogs are modal for `parent`, which lives as long as the program.
  explicit GtkPlatform(GtkWindow* parent) : parent_(parent) {}

  std::optional<std::filesystem::path> choose_output_dir_dialog(
      const std::filesystem::path& start) override;
  std::optional<std::filesystem::path> pick_docx_dialog() override;
  std::optional<std::vector<std::filesystem::path>> pick_docx_many_dialog() override;
  std::optional<std::filesystem::path> pick_folder_dialog() override;

 private:
  GtkWindow* parent_;
};

// Adds the one filter of the open-file dialogs: "Word 文档", .docx in any letter case.
void word_file_filter(GtkFileChooser* chooser);

}  // namespace velqor::desktop
