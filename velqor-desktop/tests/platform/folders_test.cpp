/*
 * Tests how folders and system names are worked out. Config and cache folders come from the XDG
 * variables, then fall back to HOME, and only absolute values count. Loading the app state needs
 * both folders. The Documents folder is read from user-dirs text, and paths are turned into page
 * text and back. Windows ver output and Linux release strings become version text. Each EnvGuard
 * restores the variables it changed when the test ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/app_state.h"
#include "docx_builder.h"
#include "env_guard.h"
#include "platform/folders.h"
#include "platform/os_info.h"

namespace velqor::desktop {
namespace {

namespace fs = std::filesystem;
using testdocx::TempDir;
using testing::EnvGuard;

TEST(Folders, ConfigAndCacheFollowXdgThenHome) {
  EnvGuard env;
  env.set("HOME", "/home/甲");
  env.set("XDG_CONFIG_HOME", "/etc/cfg");
  env.set("XDG_CACHE_HOME", std::nullopt);
  EXPECT_EQ(config_home(), fs::path("/etc/cfg"));
  // XDG_CACHE_HOME is unset, so the cache falls back to HOME plus ".cache".
  EXPECT_EQ(cache_home(), fs::path("/home/甲/.cache"));
}

TEST(Folders, RelativeOrEmptyValuesCountAsMissing) {
  // A relative cache folder would land wherever the program was started.
  EnvGuard env;
  env.set("XDG_CONFIG_HOME", "relative/cfg");
  env.set("XDG_CACHE_HOME", "");
  env.set("HOME", "/home/u");
  EXPECT_EQ(config_home(), fs::path("/home/u/.config"));
  EXPECT_EQ(cache_home(), fs::path("/home/u/.cache"));
  // With a relative HOME both lookups give nullopt, so nothing falls back to the current folder.
  env.set("HOME", "home/u");
  EXPECT_EQ(config_home(), std::nullopt);
  EXPECT_EQ(cache_home(), std::nullopt);
  env.set("HOME", std::nullopt);
  EXPECT_EQ(cache_home(), std::nullopt);
}

TEST(Folders, AppStateNeedsBothFolders) {
  EnvGuard env;
  env.set("HOME", std::nullopt);
  env.set("XDG_CONFIG_HOME", std::nullopt);
  env.set("XDG_CACHE_HOME", std::nullopt);
  // With everything unset the config error comes first, so the config folder is checked before the
  // cache folder.
  auto state = load_app_state();
  ASSERT_FALSE(state.ok());
  EXPECT_EQ(state.error(), "读不到配置文件夹：XDG_CONFIG_HOME 和 HOME 都不是绝对路径");
  env.set("XDG_CONFIG_HOME", "/c");
  state = load_app_state();
  ASSERT_FALSE(state.ok());
  EXPECT_EQ(state.error(), "读不到缓存文件夹：XDG_CACHE_HOME 和 HOME 都不是绝对路径");
  env.set("XDG_CACHE_HOME", "/k");
  // TMPDIR stands in for Documents, because HOME is unset and so no user-dirs file can be found.
  env.set("TMPDIR", "/scratch");
  state = load_app_state();
  ASSERT_TRUE(state.ok()) << state.error();
  EXPECT_EQ((*state)->settings.settings_file, fs::path("/c/velqor-check/settings.json"));
  EXPECT_EQ((*state)->settings.cache_dir, fs::path("/k/velqor-check/cache"));
  // No HOME and no user-dirs file: Documents falls back to the temporary folder.
  EXPECT_EQ((*state)->settings.default_output_dir, fs::path("/scratch/技术标检查结果"));
  EXPECT_EQ((*state)->presets_dir, fs::path("/c/velqor-check/presets"));
  EXPECT_FALSE((*state)->catalog.categories.empty());
  // Loading only works out the paths; it does not create the config folder on disk.
  EXPECT_FALSE(fs::exists("/c"));
}

TEST(Folders, PresetsFallBackToTemporaryFolder) {
  EnvGuard env;
  env.set("HOME", std::nullopt);
  env.set("XDG_CONFIG_HOME", std::nullopt);
  env.set("TMPDIR", "/scratch");
  // Unlike load_app_state, this lookup does not fail without a config home; it falls back to
  // TMPDIR.
  EXPECT_EQ(presets_dir(), fs::path("/scratch/velqor-check/presets"));
}

TEST(Folders, DocumentsFromUserDirsText) {
  struct Case {
    std::string text;
    std::optional<std::string> expected;
  };
  // $HOME and ${HOME} expand to the given home, a CRLF ending is trimmed, and only absolute
  // results are kept. When the key repeats, the last line wins. A missing key or empty text gives
  // nullopt.
  const Case cases[] = {
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/文档\"\n",
       "/home/u/文档"},
      {"XDG_DOCUMENTS_DIR=\"${HOME}/Docs\"\n", "/home/u/Docs"},
      {"XDG_DOCUMENTS_DIR=\"/data/My Docs\"\r\n", "/data/My Docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOMEDIR/x\"\n", std::nullopt},  // not $HOME: stays relative text
      {"XDG_DOCUMENTS_DIR=\"docs\"\n", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"/a\"\nXDG_DOCUMENTS_DIR=\"/b\"\n", "/b"},
      {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    // The home is passed in, so parsing does not read the environment.
    const auto found = documents_dir_from_user_dirs(c.text, "/home/u");
    if (c.expected) {
      EXPECT_EQ(found, fs::path(*c.expected)) << c.text;
    } else {
      EXPECT_EQ(found, std::nullopt) << c.text;
    }
  }
}

TEST(Folders, DocumentsReadsUserDirsFileThenHome) {
  TempDir dir;
  EnvGuard env;
  env.set("HOME", dir.path());
  env.set("XDG_CONFIG_HOME", std::nullopt);
  env.set("XDG_DOCUMENTS_DIR", std::nullopt);
  // No user-dirs file exists yet, so the result is HOME/Documents.
  EXPECT_EQ(documents_dir(), fs::path(dir.path()) / "Documents");
  // The file goes under HOME/.config because XDG_CONFIG_HOME is unset.
  dir.write(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/我的文档\"\n");
  EXPECT_EQ(documents_dir(), fs::path(dir.path()) / "我的文档");
}

TEST(Folders, PagePathTextGivesBackTheSameBytes) {
  // path bytes → the text the page is given.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/甲/标书.docx", "/home/甲/标书.docx"},
      // 第一章.docx in GBK: D2 BB happens to read as U+04BB.
      {"/tmp/\xB5\xDA\xD2\xBB\xD5\xC2.docx", "/tmp/\uFFFDB5\uFFFDDA\u04BB\uFFFDD5\uFFFDC2.docx"},
      // A U+FFFD of the name itself is written twice, so it cannot pass for an escape.
      {"/tmp/\uFFFDB5.docx", "/tmp/\uFFFD\uFFFDB5.docx"},
      {"/tmp/\uFFFD\xB5", "/tmp/\uFFFD\uFFFD\uFFFDB5"},
      {"\xF0\x9F\x98", "\uFFFDF0\uFFFD9F\uFFFD98"},
      {"\xED\xA0\x80", "\uFFFDED\uFFFDA0\uFFFD80"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(page_path_text(fs::path(bytes)), text) << bytes;
    // text_path undoes page_path_text exactly and returns the original bytes.
    EXPECT_EQ(text_path(text).native(), bytes) << bytes;
  }
  // Texts the program never hands out are read as they stand.
  const std::pair<std::string, std::string> as_written[] = {
      {"/tmp/\uFFFDb5", "/tmp/\uFFFDb5"},
      {"/tmp/\uFFFD41", "/tmp/\uFFFD41"},
      {"/tmp/\uFFFD", "/tmp/\uFFFD"},
      {"/tmp/\uFFFDB", "/tmp/\uFFFDB"},
  };
  for (const auto& [text, bytes] : as_written) EXPECT_EQ(text_path(text).native(), bytes) << text;
}

TEST(OsInfo, WindowsVerOutput) {
  // The version is the first piece in brackets that holds a digit, and it must have at least three
  // numeric parts, of which three are kept. Pieces may be split by an ideographic space. With no
  // closing bracket, an empty part, or fewer parts, the result is bare "Windows".
  const std::pair<std::string, std::string> cases[] = {
      {"\r\nMicrosoft Windows [Version 10.0.19045.3803]\r\n", "Windows 10.0.19045"},
      {"Microsoft Windows [版本 10.0.22631.4460]", "Windows 10.0.22631"},
      {"[Version 10.0]", "Windows"},
      {"Microsoft Windows Version 10.0.1.2", "Windows"},
      {"[Version 10.0.1", "Windows"},
      {"[Version\u300010.0.17763.1]", "Windows 10.0.17763"},
      // Only the first piece with a digit is tried.
      {"[v2 10.0.19045.1]", "Windows"},
      {"[Version 10..19045]", "Windows"},
      {"[Version a.b.c 10.0.1]", "Windows 10.0.1"},
      {"", "Windows"},
  };
  for (const auto& [output, expected] : cases) {
    EXPECT_EQ(windows_version_from_ver(output), expected) << output;
  }
}

TEST(OsInfo, LinuxRelease) {
  // The first three dot-separated numbers are kept and any suffix is dropped. With fewer than
  // three, as in 6.8 or 6.8-rc1, only "Linux" is returned.
  const std::pair<std::string, std::string> cases[] = {
      {"6.1.0-18-amd64", "Linux 6.1.0"},
      {"5.15.133.1-microsoft-standard-WSL2", "Linux 5.15.133"},
      {"6.8.0", "Linux 6.8.0"},
      {"6.8", "Linux"},
      {"6.8-rc1", "Linux"},
      {"", "Linux"},
  };
  for (const auto& [release, expected] : cases) {
    EXPECT_EQ(linux_version_text(release), expected) << release;
  }
  // Reads the live system, so this test expects to run on Linux.
  EXPECT_TRUE(os_description().starts_with("Linux"));
}

}  // namespace
}  // namespace velqor::desktop
