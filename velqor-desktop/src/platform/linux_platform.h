// The platform actions of a Linux desktop that need no window: opening with xdg-open, revealing
// through the file manager's D-Bus interface. Without a window there are no dialogs: they answer
// as cancelled, and the window program supplies its own.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "result.h"

namespace velqor::desktop {

// The maker's contact address behind `open_email_link`: the build setting VELQOR_CONTACT_EMAIL,
// the same address the feedback tab shows.
#ifndef VELQOR_CONTACT_EMAIL
#define VELQOR_CONTACT_EMAIL "tarnwick@example.com"
#endif
inline constexpr std::string_view kContactMailto = "mailto:" VELQOR_CONTACT_EMAIL;

// Runs `program` (looked up on PATH) with `args` from an argument vector, never a shell, and waits
// for it. Its standard input is /dev/null and its standard output goes to our standard error, so
// nothing it prints can mix with what this program writes. Nothing, or why it failed: the
// system's error text when it cannot be started, "{program} 退出码 {n}" or "{program} 被信号 {n}
// 终止" when it ends otherwise than with 0.
Status run_program(std::string_view program, const std::vector<std::string>& args);

// `xdg-open` with the path made absolute, so a name that begins with "-" is never an option.
Status xdg_open_path(const std::filesystem::path& path);

// org.freedesktop.FileManager1.ShowItems on the session bus with the file's file:// URI.
Status show_item_over_dbus(const std::filesystem::path& path);

class LinuxPlatform : public Platform {
 public:
  std::optional<std::filesystem::path> choose_output_dir_dialog(
      const std::filesystem::path& start) override;
  std::optional<std::filesystem::path> pick_docx_dialog() override;
  std::optional<std::vector<std::filesystem::path>> pick_docx_many_dialog() override;
  std::optional<std::filesystem::path> pick_folder_dialog() override;

  // xdg-open of the path.
  Status open_with_default_app(const std::filesystem::path& path) override;
  // The file manager's ShowItems; when that fails, xdg-open of the parent folder.
  Status reveal_in_explorer(const std::filesystem::path& path) override;
  // xdg-open of kContactMailto.
  Status open_email_link() override;
};

}  // namespace velqor::desktop
