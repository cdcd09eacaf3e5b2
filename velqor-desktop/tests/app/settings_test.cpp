/*
 * Exercises the settings store: reading and saving the anchor limit and the output folder in a
 * JSON file, and picking the folder each run writes into. Each test works in a fresh temporary
 * folder. The fixture writes raw bytes into the settings file with put, and lists that file's
 * folder with folder_entries, which is how tests check that a save leaves no extra files behind.
 * Reads are expected to fall back to defaults on bad input. A save either replaces the file's text
 * whole or leaves it as it was, even with concurrent threads or a child process killed part-way
 * through.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "app/settings.h"
#include "child_run.h"
#include "docx_builder.h"
#include "file_text.h"

namespace velqor::desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testdocx::TempDir;
using testing::read_text;

class Settings : public ::testing::Test {
 protected:
  // Rebuilt on every call from the temporary folder, so each test sees its own path; the
  // cfg/velqor-check levels do not exist until put or a save creates them.
  fs::path file() const { return fs::path(dir.path()) / "cfg" / "velqor-check" / "settings.json"; }
  void put(std::string_view text) const {
    fs::create_directories(file().parent_path());
    // Binary mode keeps the bytes exactly, so leading odd bytes or broken JSON reach the reader
    // unchanged; the stream is a temporary, so it is flushed and closed before put returns.
    std::ofstream(file(), std::ios::binary) << text;
  }
  // Bare names in the settings folder, in whatever order the iterator yields; comparing against a
  // single entry makes any leftover temporary file fail the test.
  std::vector<std::string> folder_entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(file().parent_path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  TempDir dir;
};

// A missing file reads as the default limit and no output folder; the first save creates the
// folders and a compact file holding only the saved key.
TEST_F(Settings, MissingFileGivesDefaultsAndFirstSaveCreatesIt) {
  EXPECT_EQ(read_anchor_limit(file()), DEFAULT_ANCHOR_LIMIT);
  EXPECT_EQ(read_output_dir(file()), std::nullopt);
  auto saved = save_anchor_limit(file(), 50);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(*saved, 50u);
  EXPECT_EQ(read_text(file()), R"({"anchor_limit":50})");
  EXPECT_EQ(read_anchor_limit(file()), 50u);
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings.json"});
}

TEST_F(Settings, StoredAnchorLimitsThatReadAsDefault) {
  // Only 0 and 50 come back as themselves. A string, a negative, an unsupported number such as 20,
  // null, a non-object, unparsable text, leading extra bytes and truncated JSON all read as 15.
  // 15.0 also reads as 15, so these cases do not tell whether a float is accepted or falls back.
  const std::pair<std::string, std::uint64_t> cases[] = {
      {R"({"anchor_limit":0})", 0},
      {R"({"anchor_limit":50})", 50},
      {R"({"anchor_limit":15.0})", 15},
      {R"({"anchor_limit":"0"})", 15},
      {R"({"anchor_limit":-1})", 15},
      {R"({"anchor_limit":20})", 15},
      {R"({"anchor_limit":null})", 15},
      {R"([0])", 15},
      {"garbage", 15},
      {"\xEF\xBB\xBF{\"anchor_limit\":0}", 15},
      {R"({"anchor_limit":0)", 15},
  };
  // put overwrites the same file each round, so each case reads only its own text, which is
  // printed on failure.
  for (const auto& [text, expected] : cases) {
    put(text);
    EXPECT_EQ(read_anchor_limit(file()), expected) << text;
  }
}

TEST_F(Settings, SaveKeepsOtherKeysAndTheirOrder) {
  put(R"({"output_dir":"/x", "x": [1, {"k": true}]})");
  // Other keys keep their nesting and order; the limit is appended at the end on the first save
  // and updated in place on the next, while the original spacing is dropped for compact output.
  ASSERT_TRUE(save_anchor_limit(file(), 50).ok());
  EXPECT_EQ(read_text(file()), R"({"output_dir":"/x","x":[1,{"k":true}],"anchor_limit":50})");
  ASSERT_TRUE(save_anchor_limit(file(), 0).ok());
  EXPECT_EQ(read_text(file()), R"({"output_dir":"/x","x":[1,{"k":true}],"anchor_limit":0})");
}

TEST_F(Settings, RefusedLimitLeavesFileUntouched) {
  put(R"({"anchor_limit":50, "z":1})");
  // 16 is not an accepted value, so the save fails with a message naming it and the file keeps its
  // exact bytes, spacing included.
  auto saved = save_anchor_limit(file(), 16);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "不支持的批注上限：16");
  EXPECT_EQ(read_text(file()), R"({"anchor_limit":50, "z":1})");
}

TEST_F(Settings, NonObjectFilesCountAsEmpty) {
  // Each text is either not JSON or not an object, so it loads as an empty object and a save
  // replaces it with just the new key.
  for (std::string_view text : {"[1,2]", "garbage", "\xEF\xBB\xBF{\"a\":1}", "\"text\""}) {
    put(text);
    EXPECT_EQ(load_settings_object(file()), ordered_json::object()) << text;
    ASSERT_TRUE(save_anchor_limit(file(), 0).ok());
    EXPECT_EQ(read_text(file()), R"({"anchor_limit":0})") << text;
  }
}

TEST_F(Settings, OutputDirBlankOrPadded) {
  put(R"({"output_dir":" \u3000\t"})");
  EXPECT_EQ(read_output_dir(file()), std::nullopt);
  put(R"({"output_dir":" /data/out "})");
  EXPECT_EQ(read_output_dir(file()), fs::path(" /data/out "));
  put(R"({"output_dir":5})");
  EXPECT_EQ(read_output_dir(file()), std::nullopt);
}

TEST_F(Settings, SaveOutputDirCreatesTheFolder) {
  const fs::path out = fs::path(dir.path()) / "结果" / "深";
  // Both missing levels are created before the folder is stored; output_dir_state then reports it
  // beside the default given in SettingsPaths.
  ASSERT_TRUE(save_output_dir(file(), out).ok());
  EXPECT_TRUE(fs::is_directory(out));
  EXPECT_EQ(read_output_dir(file()), out);
  SettingsPaths paths{file(), fs::path(dir.path()) / "cache", "/默认"};
  EXPECT_EQ(output_dir_state(paths).dump(),
            ordered_json({{"dir", out.string()}, {"default", "/默认"}}).dump());
  // A folder that cannot be made: nothing written.
  const fs::path blocker = fs::path(dir.path()) / "file";
  std::ofstream(blocker) << "x";
  // The parent of sub is a plain file, so creating the folder fails, the error carries the folder
  // prefix and the earlier setting stays.
  auto refused = save_output_dir(file(), blocker / "sub");
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().starts_with("创建存放目录失败：")) << refused.error();
  EXPECT_EQ(read_output_dir(file()), out);
}

TEST_F(Settings, AnOutputFolderNamedInGbkKeepsItsBytes) {
  // 结果 in GBK: the folder the user chose, not one named after how it reads.
  const fs::path out = fs::path(dir.path()) / "\xBD\xE1\xB9\xFB";
  ASSERT_TRUE(save_output_dir(file(), out).ok());
  EXPECT_EQ(read_output_dir(file()), out);
  // prepare_run_output returns and creates the stored bytes as they are, while output_dir_state
  // reports the name converted for display, which differs from those bytes.
  auto folder = prepare_run_output(SettingsPaths{file(), fs::path(dir.path()) / "cache", "/d"});
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(*folder, out);
  EXPECT_TRUE(fs::is_directory(out));
  // The page is shown the name as its owner wrote it.
  EXPECT_EQ(output_dir_state(SettingsPaths{file(), "/c", "/d"})["dir"],
            (fs::path(dir.path()) / "结果").string());
}

TEST_F(Settings, ANamedPipeForTheSettingsFileIsNeverOpened) {
  fs::create_directories(file().parent_path());
  // The settings path becomes a named pipe: reads give defaults without opening it, and both saves
  // refuse with one message.
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  // Nothing ever writes to the pipe: the readers would wait for ever if they opened it.
  EXPECT_EQ(read_anchor_limit(file()), DEFAULT_ANCHOR_LIMIT);
  EXPECT_EQ(read_output_dir(file()), std::nullopt);
  EXPECT_TRUE(load_settings_object(file()).empty());
  const std::string refusal =
      "写设置失败：设置文件「settings.json」是命名管道（FIFO），不是普通文件，程序不会打开它。"
      "请删除或改名这个文件后重试。";
  auto limit = save_anchor_limit(file(), 50);
  ASSERT_FALSE(limit.ok());
  EXPECT_EQ(limit.error(), refusal);
  auto folder = save_output_dir(file(), fs::path(dir.path()) / "out");
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), refusal);
  struct stat info {};
  // lstat checks the entry itself: it is still a pipe, and no temporary file sits beside it.
  ASSERT_EQ(::lstat(file().c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings.json"});
}

TEST_F(Settings, OutputDirStateWithoutFolder) {
  SettingsPaths paths{file(), fs::path(dir.path()) / "cache", "/docs/技术标检查结果"};
  // With no settings file, dir is JSON null and default is the third SettingsPaths member, keys in
  // that order.
  EXPECT_EQ(output_dir_state(paths).dump(), R"({"dir":null,"default":"/docs/技术标检查结果"})");
}

TEST_F(Settings, SettingsFolderThatCannotBeMade) {
  const fs::path blocker = fs::path(dir.path()) / "plain";
  std::ofstream(blocker) << "x";
  // The settings folder would sit under a plain file, so the save fails while making the folder.
  auto saved = save_anchor_limit(blocker / "settings.json", 0);
  ASSERT_FALSE(saved.ok());
  EXPECT_TRUE(saved.error().starts_with("创建设置目录失败：")) << saved.error();
}

TEST_F(Settings, ConcurrentSavesNeverLoseOrCorruptTheFile) {
  // Every thread writes its own key's value through load-modify-store; the end state must be a
  // valid object holding both keys, with no temporary file left behind.
  const fs::path out = fs::path(dir.path()) / "out";
  std::vector<std::thread> threads;
  // Even threads alternate the limit between 0 and 50, odd ones store one output folder; every
  // reload in between must still parse as an object.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        if (t % 2 == 0) {
          ASSERT_TRUE(save_anchor_limit(file(), i % 2 == 0 ? 0 : 50).ok());
        } else {
          ASSERT_TRUE(save_output_dir(file(), out).ok());
        }
        const auto value = load_settings_object(file());
        ASSERT_TRUE(value.is_object());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const auto value = load_settings_object(file());
  // The final limit depends on which thread saved last, so only its presence is checked; the
  // folder has a single value, so it is compared.
  EXPECT_TRUE(value.contains("anchor_limit"));
  EXPECT_EQ(read_output_dir(file()), out);
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings.json"});
}

// A save killed at any step, the rename over the settings file included, leaves at most a
// temporary file that the next save removes; a temporary of another user's, or of a save still
// running, stays.
TEST_F(Settings, ASaveKilledAtAnyStepLeavesNothingPastTheNextSave) {
  // The sweep runs once for each value of run_child's last flag.
  for (const bool unnamed_refused : {false, true}) {
    bool completed = false;
    // kill_at counts up until the child finishes without being killed; the assertion caps the
    // sweep at five tries.
    for (int kill_at = 1; !completed; ++kill_at) {
      SCOPED_TRACE(::testing::Message()
                   << kill_at << (unnamed_refused ? " without unnamed files" : ""));
      ASSERT_LE(kill_at, 5);
      // Each round starts from a fresh folder with only the old text, so a previous round's
      // leftovers cannot hide this round's.
      fs::remove_all(file().parent_path());
      put(R"({"anchor_limit":50})");
      const testdocx::ChildEnd end = testdocx::run_child(
          [&] { return save_anchor_limit(file(), 0).ok() ? 0 : 1; }, kill_at, unnamed_refused);
      completed = !end.killed;
      if (completed) {
        ASSERT_EQ(end.exit_code, 0);
      }
      // The file holds the old text or the new one, never a mix.
      const std::string after_kill = read_text(file());
      EXPECT_TRUE(after_kill == R"({"anchor_limit":50})" || after_kill == R"({"anchor_limit":0})")
          << after_kill;
      // The follow-up save must remove whatever temporary the killed child left, leaving only the
      // settings file with the new value.
      ASSERT_TRUE(save_anchor_limit(file(), 15).ok());
      EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings.json"});
      EXPECT_EQ(read_text(file()), R"({"anchor_limit":15})");
    }
  }
  // Named like a temporary of a save: another user's, a link, and one held by a live save.
  const fs::path folder = file().parent_path();
  const fs::path theirs = folder / "settings.4242-0.tmp";
  std::ofstream(theirs) << "theirs";
  std::vector<std::string> kept = {"settings.4242-0.tmp", "settings.4242-1.tmp",
                                   "settings.4242-2.tmp", "settings.json"};
  // chown to another id needs privileges; when it fails, that file is dropped from the expected
  // list and the other two are still checked.
  if (::chown(theirs.c_str(), 4242, 4242) != 0) {  // no other user's file can be made here
    fs::remove(theirs);
    kept.erase(kept.begin());
  }
  // A link named like a temporary, pointing at the settings file, must be left in place.
  fs::create_symlink(file(), folder / "settings.4242-1.tmp");
  const fs::path held = folder / "settings.4242-2.tmp";
  std::ofstream(held) << "held";
  const int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The exclusive flock is held across the save, so this file counts as belonging to a running
  // save and must be kept with its contents.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  ASSERT_TRUE(save_anchor_limit(file(), 0).ok());
  ::close(fd);
  std::vector<std::string> entries = folder_entries();
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, kept);
  if (fs::exists(theirs)) {
    EXPECT_EQ(read_text(theirs), "theirs");
  }
  EXPECT_EQ(read_text(held), "held");
}

TEST_F(Settings, RunFoldersAreFreshAndDistinct) {
  // Without an output_dir each call makes a new folder directly under cache_dir, named as a
  // number, a dash and more; the number must exceed 1600000000000, and five calls give five
  // distinct names.
  SettingsPaths paths{file(), fs::path(dir.path()) / "cache" / "velqor-check" / "cache", "/d"};
  std::set<std::string> names;
  for (int i = 0; i < 5; ++i) {
    auto folder = prepare_run_output(paths);
    ASSERT_TRUE(folder.ok()) << folder.error();
    EXPECT_TRUE(fs::is_directory(*folder));
    EXPECT_EQ(folder->parent_path(), paths.cache_dir);
    const std::string name = folder->filename().string();
    const auto dash = name.find('-');
    ASSERT_NE(dash, std::string::npos) << name;
    EXPECT_GT(std::stoull(name.substr(0, dash)), 1600000000000ull) << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 5u);
}

TEST_F(Settings, RunFolderIsTheConfiguredFolder) {
  const fs::path out = fs::path(dir.path()) / "chosen";
  put(R"({"output_dir":")" + out.string() + R"("})");
  SettingsPaths paths{file(), fs::path(dir.path()) / "cache", "/d"};
  // With a folder configured, the run uses and creates it and never creates the cache folder.
  auto folder = prepare_run_output(paths);
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(*folder, out);
  EXPECT_TRUE(fs::is_directory(out));
  EXPECT_FALSE(fs::exists(paths.cache_dir));
}

TEST_F(Settings, CacheFolderThatCannotBeMade) {
  const fs::path blocker = fs::path(dir.path()) / "plain";
  std::ofstream(blocker) << "x";
  SettingsPaths paths{file(), blocker / "cache", "/d"};
  // cache_dir would sit under a plain file, so the error carries the cache-folder prefix.
  auto folder = prepare_run_output(paths);
  ASSERT_FALSE(folder.ok());
  EXPECT_TRUE(folder.error().starts_with("创建缓存目录失败：")) << folder.error();
}

}  // namespace
}  // namespace velqor::desktop
