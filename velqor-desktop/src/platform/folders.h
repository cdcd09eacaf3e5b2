// Where per-user files live on this platform: the configuration, cache and Documents folders
// (XDG), the temporary folder, and path-to-text conversion for what the page is shown.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velqor::desktop {

// Name of the program's own folder inside the configuration and cache folders.
inline constexpr std::string_view kAppFolderName = "velqor-check";

// The folder of per-user settings (what Windows calls APPDATA): $XDG_CONFIG_HOME when set and
// absolute, else $HOME/.config with an absolute $HOME; none when neither is usable. A relative
// value is treated as missing so that nothing lands relative to wherever the program started.
std::optional<std::filesystem::path> config_home();

// The folder of disposable per-user data (LOCALAPPDATA): $XDG_CACHE_HOME when set and absolute,
// else $HOME/.cache with an absolute $HOME; none otherwise.
std::optional<std::filesystem::path> cache_home();

// The user's Documents folder: XDG_DOCUMENTS_DIR as `xdg-user-dir DOCUMENTS` reads it from the
// user-dirs file (the environment value when the file does not set it), else $HOME/Documents,
// else the temporary folder. Never fails.
std::filesystem::path documents_dir();

// The value of XDG_DOCUMENTS_DIR in a user-dirs file's text, with "$HOME" expanded from `home`;
// none when the file does not set it or sets something that is not an absolute path.
std::optional<std::filesystem::path> documents_dir_from_user_dirs(std::string_view text,
                                                                  std::string_view home);

// The system's temporary folder ($TMPDIR when absolute, else /tmp).
std::filesystem::path temp_dir();

// A path as UTF-8 text that text_path turns back into the same bytes: what the page is given
// to send back. A path that is valid UTF-8 is its own text; otherwise each byte that begins no
// valid sequence becomes U+FFFD followed by the byte's two upper-case hex digits, and a U+FFFD
// of the name itself is written twice, so that no two paths share a text.
std::string page_path_text(const std::filesystem::path& path);

// The extension of the path's file name as text: what follows its last "."; none when the name
// has no ".", when its only "." is its first character, and for "..".
std::optional<std::string> file_extension_text(const std::filesystem::path& path);

// A text from the page as a path: the bytes of page_path_text's escapes restored, every other
// byte unchanged (a U+FFFD followed by anything else stays as it is).
std::filesystem::path text_path(std::string_view text);

}  // namespace velqor::desktop
