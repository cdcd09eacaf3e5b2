// What the commands ask of the desktop around them: the file and folder dialogs, and handing a
// file or link to the applications the user has chosen. An interface, so the window program, the
// window-less program and the test harness each supply their own.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "result.h"

namespace velqor::desktop {

// Titles of the dialogs.
inline constexpr std::string_view kChooseOutputDirTitle = "选择检查结果的存放位置";
inline constexpr std::string_view kPickDocxTitle = "选择要检查的技术标";
inline constexpr std::string_view kPickDocxManyTitle = "选择要检查的技术标（可多选）";
inline constexpr std::string_view kPickFolderTitle = "选择装着技术标的文件夹";

// The one file filter of the open-file dialogs (`word_file_filter`): its name and extension.
inline constexpr std::string_view kWordFilterName = "Word 文档";
inline constexpr std::string_view kWordFilterExtension = "docx";

class Platform {
 public:
  virtual ~Platform() = default;

  // Each dialog blocks only the calling thread; none means the user cancelled.
  // A folder dialog that opens in `start` when that folder exists.
  virtual std::optional<std::filesystem::path> choose_output_dir_dialog(
      const std::filesystem::path& start) = 0;
  // An open-file dialog for one .docx file.
  virtual std::optional<std::filesystem::path> pick_docx_dialog() = 0;
  // An open-file dialog for several .docx files.
  virtual std::optional<std::vector<std::filesystem::path>> pick_docx_many_dialog() = 0;
  // A folder dialog for a folder of documents.
  virtual std::optional<std::filesystem::path> pick_folder_dialog() = 0;

  // Opens the file with its default application; else "打开失败：{0}".
  virtual Status open_with_default_app(const std::filesystem::path& path) = 0;
  // Shows the file selected in the file manager; else "打开资源管理器失败：{0}".
  virtual Status reveal_in_explorer(const std::filesystem::path& path) = 0;
  // Opens a mail to the maker's contact address; else "打开失败：{0}".
  virtual Status open_email_link() = 0;
};

}  // namespace velqor::desktop
