/*
 * Tests the preset commands through the Bridge fixture's run, which takes a command name and a
 * JSON payload and returns a result, with the presets folder inside a fresh temporary folder. A
 * save writes the name and payload as JSON indented by two spaces, to a file named from the
 * preset's name. The list takes its names from the files, and the load returns the payload. The
 * tests cover how names map to files and when two names clash, the 16 MB limit on saving and
 * reading, a save that fails partway, files placed by other means, and the library's parse errors
 * as the user sees them.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/presets.h"
#include "bridge_fixture.h"
#include "file_text.h"

namespace velqor::desktop {
namespace {

using testing::read_text;

class Presets : public Bridge {
 protected:
  // The presets folder does not exist yet; a save or file() must create it.
  Presets() { state.presets_dir = fs::path(dir.path()) / "cfg" / "presets"; }
  // Writes raw bytes straight into the folder, so a test can place files that preset_save would
  // never write.
  void file(const std::string& name, const std::string& text) {
    fs::create_directories(state.presets_dir);
    std::ofstream(state.presets_dir / name, std::ios::binary) << text;
  }
  std::string list() { return run("presets_list")->dump(); }
};

// '/' and ':' become '_' in the file name, while the file, the list and the load keep the name as
// given.
TEST_F(Presets, SaveWritesTheFileFormat) {
  auto saved = run(
      "preset_save",
      ordered_json::parse(
          R"({"name":"投标/方案:一","payload":{"mode":"暗标","items":{"a.b":{"params":{"x":[1,2.5]}}},"meta":{}}})"));
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_TRUE(saved->is_null());
  EXPECT_EQ(read_text(state.presets_dir / "投标_方案_一.json"),
            "{\n"
            "  \"name\": \"投标/方案:一\",\n"
            "  \"payload\": {\n"
            "    \"mode\": \"暗标\",\n"
            "    \"items\": {\n"
            "      \"a.b\": {\n"
            "        \"params\": {\n"
            "          \"x\": [\n"
            "            1,\n"
            "            2.5\n"
            "          ]\n"
            "        }\n"
            "      }\n"
            "    },\n"
            "    \"meta\": {}\n"
            "  }\n"
            "}");
  EXPECT_EQ(list(), R"(["投标/方案:一"])");
  auto loaded = run("preset_load", ordered_json{{"name", "投标/方案:一"}});
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded->dump(),
            R"({"mode":"暗标","items":{"a.b":{"params":{"x":[1,2.5]}}},"meta":{}})");
}

TEST_F(Presets, NamesAndFiles) {
  // A name such as "..." leaves nothing usable for a file name, so the file falls back to 方案.json;
  // a save with no payload stores null.
  ASSERT_TRUE(run("preset_save", ordered_json{{"name", "..."}}).ok());
  EXPECT_EQ(read_text(state.presets_dir / "方案.json"),
            "{\n  \"name\": \"...\",\n  \"payload\": null\n}");
  // Surrounding spaces are dropped from the file name (乙.json), yet the name with its spaces still
  // loads the preset.
  ASSERT_TRUE(run("preset_save", ordered_json{{"name", " 乙 "}, {"payload", {{"items", 1}}}}).ok());
  EXPECT_TRUE(fs::exists(state.presets_dir / "乙.json"));
  // Saving a name again replaces its file.
  ASSERT_TRUE(run("preset_save", ordered_json{{"name", " 乙 "}, {"payload", {{"items", 2}}}}).ok());
  EXPECT_EQ(run("preset_load", ordered_json{{"name", " 乙 "}})->dump(), R"({"items":2})");
  // All three commands give the same refusal for a missing name, a non-string name and a name made
  // only of whitespace, the ideographic space U+3000 included.
  for (std::string_view command : {"preset_save", "preset_load", "preset_delete"}) {
    for (std::string_view payload : {R"({})", R"({"name":" \u3000"})", R"({"name":3})"}) {
      auto refused = run(command, ordered_json::parse(payload));
      ASSERT_FALSE(refused.ok()) << command << payload;
      EXPECT_EQ(refused.error(), "缺少参数 name");
    }
  }
}

// "a:b" and "a?b" both map to a_b.json; the second save is refused and the first preset keeps its
// content.
TEST_F(Presets, NamesSharingAFileDoNotReplaceEachOther) {
  ASSERT_TRUE(run("preset_save", ordered_json{{"name", "a:b"}, {"payload", {{"items", 1}}}}).ok());
  auto clash = run("preset_save", ordered_json{{"name", "a?b"}, {"payload", {{"items", 2}}}});
  ASSERT_FALSE(clash.ok());
  EXPECT_EQ(
      clash.error(),
      "方案名「a?b」与已有方案「a:b」冲突：两个名字会存成同一个文件 a_b.json（文件名里不能用的"
      "字符换成了 _，过长的部分会截去）。请换一个名字，或先删除方案「a:b」再保存。");
  EXPECT_EQ(run("preset_load", ordered_json{{"name", "a:b"}})->dump(), R"({"items":1})");
}

TEST_F(Presets, FilesWrittenByOtherMeans) {
  file("bare.json", R"({"items":{}})");
  file("甲.json", R"({"name":"甲","payload":{"mode":"暗标"}})");
  file("A.JSON", R"({"name":"upper","payload":{"items":{}}})");
  file("broken.json", "{\"name\":\n  \"x\",]");
  file("bom.json", "\xEF\xBB\xBF{\"name\":\"bom\",\"payload\":{\"items\":{}}}");
  file("empty-name.json", R"({"name":"","payload":{"items":{}}})");
  file("number-name.json", R"({"name":5,"payload":{"items":{}}})");
  file("array.json", "[1]");
  file("notes.txt", R"({"name":"txt"})");
  fs::create_directories(state.presets_dir / "folder.json");
  // Only files ending in lower-case .json that parse as JSON are listed, sorted; a file without a
  // string name is listed by its file stem, and an empty name is listed as "".
  EXPECT_EQ(list(), R"(["","array","bare","number-name","甲"])");

  // A file without the name and payload wrapper loads whole, as the payload itself.
  EXPECT_EQ(run("preset_load", ordered_json{{"name", "bare"}})->dump(), R"({"items":{}})");
  // A payload without items is refused, and a byte order mark is not skipped, so the parse fails
  // at column 1.
  const std::pair<const char*, const char*> failures[] = {
      {"甲", "方案文件里没有检查项（items）"},
      {"array", "方案文件里没有检查项（items）"},
      {"broken",
       "方案文件不是合法 JSON：syntax error while parsing object key - unexpected ']'; "
       "expected string literal at line 2 column 7"},
      {"bom", "方案文件不是合法 JSON：expected value at line 1 column 1"},
  };
  for (const auto& [name, message] : failures) {
    auto loaded = run("preset_load", ordered_json{{"name", name}});
    ASSERT_FALSE(loaded.ok()) << name;
    EXPECT_EQ(loaded.error(), message) << name;
  }
  auto missing = run("preset_load", ordered_json{{"name", "无"}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "读取方案失败：找不到文件或文件夹");
  // 0xE9 on its own is not valid UTF-8; the failure is reported as a read error rather than a JSON
  // one.
  file("latin1.json", "{\"items\":\"\xE9\"}");
  auto invalid = run("preset_load", ordered_json{{"name", "latin1"}});
  ASSERT_FALSE(invalid.ok());
  EXPECT_TRUE(invalid.error().starts_with("读取方案失败：")) << invalid.error();
}

TEST_F(Presets, DeleteAndAMissingFolder) {
  EXPECT_EQ(list(), "[]");
  auto missing = run("preset_delete", ordered_json{{"name", "无"}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "删除方案失败：找不到文件或文件夹");
  ASSERT_TRUE(run("preset_save", ordered_json{{"name", "丙"}, {"payload", {{"items", {}}}}}).ok());
  EXPECT_TRUE(run("preset_delete", ordered_json{{"name", "丙"}})->is_null());
  EXPECT_EQ(list(), "[]");
}

TEST_F(Presets, APresetTooLargeToReadBackIsNotSaved) {
  // Builds a payload with a note of the given size: 17 << 20 is 17,825,792 bytes, shown as 17.0
  // MB, which is over 16 MB; 15 << 20 is under it.
  const auto payload = [](std::size_t note_bytes) {
    return ordered_json{{"items", ordered_json::object()}, {"note", std::string(note_bytes, 'x')}};
  };
  ASSERT_TRUE(run("preset_save", ordered_json{{"name", "甲"}, {"payload", payload(1)}}).ok());
  const std::string before = read_text(state.presets_dir / "甲.json");

  auto refused = run("preset_save", ordered_json{{"name", "甲"}, {"payload", payload(17 << 20)}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "保存方案失败：方案有 17.0 MB，超过上限 16 MB");
  EXPECT_EQ(read_text(state.presets_dir / "甲.json"), before);

  // One a little under the limit is saved, listed and loaded.
  ASSERT_TRUE(
      run("preset_save", ordered_json{{"name", "乙"}, {"payload", payload(15 << 20)}}).ok());
  EXPECT_EQ(list(), R"(["乙","甲"])");
  auto loaded = run("preset_load", ordered_json{{"name", "乙"}});
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ((*loaded)["note"].get_ref<const std::string&>().size(), std::size_t{15} << 20);
}

TEST_F(Presets, ASaveThatFailsPartOfTheWayLeavesTheEarlierPreset) {
  ASSERT_TRUE(run("preset_save", ordered_json{{"name", "甲"}, {"payload", {{"items", 1}}}}).ok());
  const std::string before = read_text(state.presets_dir / "甲.json");
  // A disk that fills after 4 KB: a child process may write no file larger than that, and its
  // writes beyond it fail.
  const fs::path message_file = fs::path(dir.path()) / "message.txt";
  // The child gets a 4096-byte file size limit, and ignoring SIGXFSZ makes its writes past the
  // limit fail instead of killing it. Exit codes 10 and 11 report a setup fault, and the error
  // text goes through a file to the parent.
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
    const ordered_json payload{{"items", 2}, {"note", std::string(64 << 10, 'x')}};
    const Status saved = save_preset(state.presets_dir, "甲", payload);
    if (saved.ok()) _exit(11);
    std::ofstream(message_file, std::ios::binary) << saved.error();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "10: no file size limit, 11: the save succeeded";
  EXPECT_EQ(read_text(message_file), "保存方案失败：文件太大");

  EXPECT_EQ(read_text(state.presets_dir / "甲.json"), before);
  EXPECT_EQ(list(), R"(["甲"])");
  EXPECT_EQ(run("preset_load", ordered_json{{"name", "甲"}})->dump(), R"({"items":1})");
  // Nothing of the failed save is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(state.presets_dir), fs::directory_iterator()), 1);
}

TEST_F(Presets, FilesThatAreNoPresetsAreRefusedAndNotListed) {
  ASSERT_TRUE(run("preset_save", ordered_json{{"name", "甲"}, {"payload", {{"items", 1}}}}).ok());
  // A pipe nobody writes to would hold the reader forever; a device never ends.
  ASSERT_EQ(::mkfifo((state.presets_dir / "pipe.json").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", state.presets_dir / "zero.json");
  std::ofstream(state.presets_dir / "huge.json", std::ios::binary)
      << R"({"name":"huge","payload":{"items":{},"note":")" << std::string(17 << 20, 'x') << "\"}}";
  // A number too large for a double stops the file being JSON; it must not stop the list.
  file("overflow.json", R"({"name":"big","payload":{"items":{},"n":1e999}})");
  EXPECT_EQ(list(), R"(["甲"])");

  const std::pair<const char*, const char*> failures[] = {
      {"pipe", "读取方案失败：这不是普通文件"},
      {"zero", "读取方案失败：这不是普通文件"},
      {"huge", "读取方案失败：文件有 17.0 MB，超过上限 16 MB"},
      {"overflow", "方案文件不是合法 JSON：number overflow parsing '1e999' at line 1 column 45"},
  };
  for (const auto& [name, message] : failures) {
    auto loaded = run("preset_load", ordered_json{{"name", name}});
    ASSERT_FALSE(loaded.ok()) << name;
    EXPECT_EQ(loaded.error(), message) << name;
  }
}

TEST_F(Presets, FolderThatCannotBeMade) {
  // A regular file where the presets folder's parent must be makes creating the folder fail.
  file("../blocker", "x");
  state.presets_dir = state.presets_dir.parent_path() / "blocker" / "presets";
  auto saved = run("preset_save", ordered_json{{"name", "丁"}});
  ASSERT_FALSE(saved.ok());
  EXPECT_TRUE(saved.error().starts_with("创建方案目录失败：")) << saved.error();
}

// parse_json_text gives the library's parse message without its exception prefix, followed by the
// line and column; the newlines in the last-read text appear as <U+000A>.
TEST(PresetJson, ParserPositions) {
  const std::pair<std::string, std::string> cases[] = {
      {"",
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
       "literal at line 1 column 1"},
      {"{\n\n  x",
       "syntax error while parsing object key - invalid literal; last read: '{<U+000A>"
       "<U+000A>  x'; expected string literal at line 3 column 3"},
  };
  for (const auto& [text, message] : cases) {
    auto parsed = parse_json_text(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error(), message) << text;
  }
}

}  // namespace
}  // namespace velqor::desktop
