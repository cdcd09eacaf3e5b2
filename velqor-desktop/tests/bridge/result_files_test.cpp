/*
 * Tests how the `open_path` and `reveal` commands find a row's copy (docx) or workbook (xlsx) and
 * hand it to the platform. A recording platform keeps the paths it is given, so each test can
 * compare them with the exact paths the command chose. Files under the settings' cache folder are
 * moved into the saved output folder the first time their row is asked for, and the row is
 * rewritten to point at the moved files; files anywhere else are used where they are. Absent rows,
 * gone files and failed moves or folder creation come back as error texts.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statfs.h>

#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "app/settings.h"
#include "bridge/result_files.h"
#include "bridge_fixture.h"
#include "file_text.h"

namespace velqor::desktop {
namespace {

using testing::read_text;

// Records what would be opened instead of opening it.
class RecordingPlatform final : public LinuxPlatform {
 public:
  // Reports success without opening anything, so a command's outcome depends only on its own
  // checks and moves.
  Status open_with_default_app(const fs::path& path) override {
    opened.push_back(path);
    return {};
  }
  Status reveal_in_explorer(const fs::path& path) override {
    revealed.push_back(path);
    return {};
  }
  // Paths in the order they were handed over; tests compare them whole, so an extra or repeated
  // call shows up.
  std::vector<fs::path> opened;
  std::vector<fs::path> revealed;
};

class ResultFilesTest : public Bridge {
 protected:
  // Every command these tests run goes through `state.platform`, so this is what makes the
  // overrides above receive the paths.
  ResultFilesTest() { state.platform = platform; }
  // A run folder of the cache holding a copy and a workbook of `stem`.
  ResultFiles cached_run(const std::string& stem) {
    // The run folder sits under `cache_dir`, which is what makes these files count as cached and
    // therefore movable; the "1-" prefix mirrors a run folder name.
    const fs::path run_folder = state.settings.cache_dir / ("1-" + stem);
    fs::create_directories(run_folder);
    const fs::path docx = run_folder / (stem + "-带批注.docx");
    const fs::path xlsx = run_folder / (stem + "-问题清单.xlsx");
    std::ofstream(docx) << "docx of " << stem;
    std::ofstream(xlsx) << "xlsx of " << stem;
    return {docx, xlsx};
  }
  // Only a path: the folder is not created here, and the moves make it when they need it.
  fs::path out() const { return fs::path(dir.path()) / "结果"; }
  std::shared_ptr<RecordingPlatform> platform = std::make_shared<RecordingPlatform>();
};

TEST_F(ResultFilesTest, RowsThatHaveNoSuchFile) {
  const fs::path copy = fs::path(dir.path()) / "a.docx";
  std::ofstream(copy) << "copy";
  // Row 0 has no files and row 1 has only a copy, so every case below hits an empty slot or a row
  // that does not exist.
  ASSERT_TRUE(state.results.replace({ResultFiles{}, ResultFiles{copy, {}}}).ok());
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"open_path", R"({"index":0})"},
      {"reveal", R"({"index":0})"},
      {"open_path", R"({"index":2})"},
      {"open_path", R"({"index":1,"which":"xlsx"})"},
  };
  for (const auto& [command, payload] : cases) {
    auto outcome = run(command, ordered_json::parse(payload));
    ASSERT_FALSE(outcome.ok()) << command << payload;
    EXPECT_EQ(outcome.error(), "还没有生成结果") << command << payload;
  }
  // A bad index reads as 0.
  ASSERT_TRUE(run("open_path", ordered_json::parse(R"({"index":-1})")).ok() == false);
  // 1.5 is not an integer, so it reads as row 0 like -1 does, and row 0 has no docx.
  ASSERT_TRUE(run("open_path", ordered_json::parse(R"({"index":1.5,"which":"docx"})")).ok() ==
              false);
  // A valid index with no `which` picks the docx; the command's value on success is null.
  EXPECT_TRUE(run("open_path", ordered_json::parse(R"({"index":1})"))->is_null());
  EXPECT_EQ(platform->opened, std::vector<fs::path>{copy});
}

TEST_F(ResultFilesTest, CachedFilesMoveOnceWithTheirRow) {
  const ResultFiles first = cached_run("甲");
  const ResultFiles second = cached_run("乙");
  ASSERT_TRUE(state.results.replace({first, second}).ok());
  // No output folder has been saved yet, so a cached file cannot be moved and the request is
  // refused with a prefixed code the page can test for.
  auto refused = run("reveal", ordered_json{{"index", 1}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "NEED_OUTPUT_DIR: 请先选择检查结果的存放位置");
  EXPECT_TRUE(fs::exists(*second.docx));

  ASSERT_TRUE(save_output_dir(state.settings.settings_file, out()).ok());
  // Takes the plain copy name in the output folder, so the pair has to take number 2 even though
  // the plain workbook name is still free.
  std::ofstream(out() / "乙-带批注.docx") << "earlier";
  ASSERT_TRUE(run("reveal", ordered_json{{"index", 1}, {"which", "xlsx"}}).ok());
  // The workbook's own name was free, but the two files of a run keep one number.
  EXPECT_EQ(platform->revealed, std::vector<fs::path>{out() / "乙-问题清单 (2).xlsx"});
  EXPECT_EQ(read_text(out() / "乙-带批注 (2).docx"), "docx of 乙");
  EXPECT_EQ(read_text(out() / "乙-问题清单 (2).xlsx"), "xlsx of 乙");
  EXPECT_EQ(read_text(out() / "乙-带批注.docx"), "earlier");
  EXPECT_FALSE(fs::exists(*second.docx));
  EXPECT_FALSE(fs::exists(*second.xlsx));
  // The other row stays in the cache until it is asked for.
  EXPECT_TRUE(fs::exists(*first.docx));
  // Row 1 now names the moved files; row 0 still names its cached ones.
  auto files = state.results.snapshot();
  EXPECT_EQ((*files)[1],
            (ResultFiles{out() / "乙-带批注 (2).docx", out() / "乙-问题清单 (2).xlsx"}));
  // Asked again, nothing moves twice.
  ASSERT_TRUE(run("open_path", ordered_json{{"index", 1}}).ok());
  // The second request finds the row already outside the cache and opens it where it is.
  EXPECT_EQ(platform->opened, std::vector<fs::path>{out() / "乙-带批注 (2).docx"});
  EXPECT_EQ(*state.results.snapshot(), *files);
}

TEST_F(ResultFilesTest, ARunsNumberedPairMovesUnderOneNewNumberNeverNumberedTwice) {
  // Two documents of one name in a batch: the second run's files carry the number 2 in the
  // cache.
  const fs::path run_folder = state.settings.cache_dir / "1-0";
  fs::create_directories(run_folder);
  // The cached names already end in " (2)", so a naive renumbering would give names with two
  // numbers.
  const ResultFiles files{run_folder / "戊-带批注 (2).docx", run_folder / "戊-问题清单 (2).xlsx"};
  std::ofstream(*files.docx) << "docx";
  std::ofstream(*files.xlsx) << "xlsx";
  ASSERT_TRUE(state.results.replace({files}).ok());
  ASSERT_TRUE(save_output_dir(state.settings.settings_file, out()).ok());
  std::ofstream(out() / "戊-带批注.docx") << "earlier";
  // With the plain name and " (2)" both taken, the next free number for the pair is 3.
  std::ofstream(out() / "戊-带批注 (2).docx") << "earlier";
  // An empty payload means row 0 and its docx.
  ASSERT_TRUE(run("open_path", ordered_json::object()).ok());
  const std::vector<ResultFiles> moved = {
      ResultFiles{out() / "戊-带批注 (3).docx", out() / "戊-问题清单 (3).xlsx"}};
  EXPECT_EQ(*state.results.snapshot(), moved);
  EXPECT_EQ(read_text(out() / "戊-带批注 (3).docx"), "docx");
  EXPECT_EQ(read_text(out() / "戊-问题清单 (3).xlsx"), "xlsx");
  EXPECT_EQ(read_text(out() / "戊-带批注 (2).docx"), "earlier");
}

TEST_F(ResultFilesTest, FilesOutsideTheCacheAreUsedWhereTheyAre) {
  const fs::path docx = fs::path(dir.path()) / "elsewhere" / "丙-带批注.docx";
  fs::create_directories(docx.parent_path());
  std::ofstream(docx) << "copy";
  // No output folder is saved, yet this succeeds: a file outside the cache needs no move.
  ASSERT_TRUE(state.results.replace({ResultFiles{docx, std::nullopt}}).ok());
  ASSERT_TRUE(run("open_path", ordered_json::object()).ok());
  EXPECT_EQ(platform->opened, std::vector<fs::path>{docx});
}

// A result file moved, renamed or deleted since the check (or its folder gone) is said to be gone,
// by name, with what to do, before anything is moved or handed to the shell; the other file of
// the row still opens.
TEST_F(ResultFilesTest, AFileNoLongerWhereTheCheckWroteItIsSaidToBeGone) {
  ASSERT_TRUE(save_output_dir(state.settings.settings_file, out()).ok());
  const ResultFiles in_cache = cached_run("甲");
  const ResultFiles in_folder{out() / "乙-带批注.docx", out() / "乙-问题清单.xlsx"};
  fs::create_directories(out());
  std::ofstream(*in_folder.docx) << "docx of 乙";
  std::ofstream(*in_folder.xlsx) << "xlsx of 乙";
  // Its parent folder is never created.
  const ResultFiles folder_gone{fs::path(dir.path()) / "已删" / "丙-带批注.docx", std::nullopt};
  // The cached row loses its copy and the output-folder row loses its workbook; each row keeps its
  // other file.
  fs::remove(*in_cache.docx);
  fs::remove(*in_folder.xlsx);
  ASSERT_TRUE(state.results.replace({in_cache, in_folder, folder_gone}).ok());
  const struct {
    const char* command;
    ordered_json payload;
    const char* name;
  } cases[] = {
      {"open_path", {{"index", 0}}, "甲-带批注.docx"},
      {"reveal", {{"index", 0}}, "甲-带批注.docx"},
      {"open_path", {{"index", 1}, {"which", "xlsx"}}, "乙-问题清单.xlsx"},
      {"reveal", {{"index", 1}, {"which", "xlsx"}}, "乙-问题清单.xlsx"},
      {"open_path", {{"index", 2}}, "丙-带批注.docx"},
  };
  for (const auto& c : cases) {
    auto outcome = run(c.command, c.payload);
    ASSERT_FALSE(outcome.ok()) << c.command << c.payload;
    EXPECT_EQ(outcome.error(), fmt::format("找不到检查结果「{}」，它可能已被移动、改名或删除。"
                                           "请重新检查这份文档，生成新的结果文件。",
                                           c.name));
  }
  // Each error came before any path was passed on.
  EXPECT_TRUE(platform->opened.empty());
  EXPECT_TRUE(platform->revealed.empty());
  // Nothing of the row was moved out of the cache.
  EXPECT_TRUE(fs::exists(*in_cache.xlsx));
  EXPECT_EQ((*state.results.snapshot())[0], in_cache);
  // The copy of row 1 is still present, so asking for it works.
  ASSERT_TRUE(run("open_path", ordered_json{{"index", 1}}).ok());
  EXPECT_EQ(platform->opened, std::vector<fs::path>{*in_folder.docx});
}

TEST_F(ResultFilesTest, FailedMoveLeavesTheFileInTheCache) {
  const ResultFiles files = cached_run("丁");
  ASSERT_TRUE(state.results.replace({files}).ok());
  ASSERT_TRUE(save_output_dir(state.settings.settings_file, out()).ok());
  fs::remove(*files.docx);  // the copy vanished from the cache; the workbook is still there
  auto moved = run("open_path", ordered_json{{"which", "xlsx"}});
  ASSERT_FALSE(moved.ok());
  // Only the workbook was asked for, but the copy is missing, so the move fails and the cached
  // workbook stays where it is.
  EXPECT_EQ(moved.error(), "移动检查结果失败：找不到文件或文件夹");
  EXPECT_TRUE(fs::exists(*files.xlsx));
  // `is_empty` requires the folder to exist, so the output folder was made before the move failed,
  // and nothing was left in it.
  EXPECT_TRUE(fs::is_empty(out()));

  // An output folder that cannot be made.
  std::ofstream(fs::path(dir.path()) / "blocker") << "x";
  // The output folder is then rewritten straight into the settings object to a path under
  // "blocker", a plain file, so that folder cannot be created.
  ASSERT_TRUE(save_output_dir(state.settings.settings_file, fs::path(dir.path())).ok());
  {
    ordered_json settings = load_settings_object(state.settings.settings_file);
    settings["output_dir"] = (fs::path(dir.path()) / "blocker" / "out").string();
    ASSERT_TRUE(store_settings_object(state.settings.settings_file, settings).ok());
  }
  // The workbook is still cached from above, so a move is attempted and has to create the output
  // folder first.
  auto blocked = run("open_path", ordered_json{{"which", "xlsx"}});
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), "创建存放目录失败：路径中有一段不是文件夹");
}

TEST(ResultFiles, PathInsideAFolder) {
  // A trailing slash on the folder changes nothing; a sibling that only shares the text prefix
  // ("cache2") and the folder itself do not count as inside.
  EXPECT_TRUE(path_inside("/c/cache/1-0/a.docx", "/c/cache"));
  EXPECT_TRUE(path_inside("/c/cache/1-0/a.docx", "/c/cache/"));
  EXPECT_FALSE(path_inside("/c/cache2/a.docx", "/c/cache"));
  EXPECT_FALSE(path_inside("/c/cache", "/c/cache"));
  EXPECT_FALSE(path_inside("/d/a.docx", "/c"));
}

TEST(ResultFiles, MoveAcrossFileSystemsCopiesThenRemoves) {
  struct statfs shm {};
  if (::statfs("/dev/shm", &shm) != 0) GTEST_SKIP() << "no /dev/shm";
  TempDir dir;
  const fs::path target(dir.path());
  struct stat a {};
  struct stat b {};
  // The test only means something when source and target are on different devices, where the move
  // has to copy then remove; otherwise it is skipped.
  if (::stat("/dev/shm", &a) != 0 || ::stat(target.c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    GTEST_SKIP() << "/dev/shm is on the same file system";
  }
  const fs::path source =
      fs::path("/dev/shm") / ("velqor-move-" + std::to_string(::getpid()) + ".xlsx");
  // 100,000 bytes plus a marker at the end, so a copy cut short would fail the comparison below.
  std::string content(100'000, 'x');
  content += "end";
  std::ofstream(source, std::ios::binary) << content;
  // Takes the plain name in the target, so the moved file has to come out as " (2)".
  std::ofstream(target / fs::path(source.filename())) << "taken";
  auto moved = move_into_folder(source, target);
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(moved->filename(), source.stem().string() + " (2).xlsx");
  EXPECT_EQ(read_text(*moved), content);
  EXPECT_FALSE(fs::exists(source));
  // The file that held the name is left as it was.
  EXPECT_EQ(read_text(target / source.filename()), "taken");
  // Nothing but the two files is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace velqor::desktop
