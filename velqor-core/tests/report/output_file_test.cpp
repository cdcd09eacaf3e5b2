#include "report/output_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "docx_builder.h"

namespace velqor {
namespace {

namespace fs = std::filesystem;
using testdocx::TempDir;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(NumberedOutputName, PutsTheNumberBeforeTheExtensionOfTheStemAsItIs) {
  struct Case {
    std::string wanted;
    unsigned long number;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"/o/甲-带批注.docx", 1, "/o/甲-带批注.docx"},
      {"/o/甲-带批注.docx", 2, "/o/甲-带批注 (2).docx"},
      {"/o/甲-带批注.docx", 1000, "/o/甲-带批注 (1000).docx"},
      // A number of the name's own is part of its stem.
      {"/o/报告 (2).xlsx", 2, "/o/报告 (2) (2).xlsx"},
      {"/o/a.b.docx", 3, "/o/a.b (3).docx"},
      {"/o/noext", 2, "/o/noext (2)"},
      {"甲.docx", 2, "甲 (2).docx"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numbered_output_name(c.wanted, c.number).string(), c.out) << c.wanted;
  }
}

// The first guess made by looking and the name the move takes follow one numbering.
TEST(FirstFreePath, AndTheMoveAgreeOnTheNextName) {
  TempDir dir;
  const fs::path folder(dir.path());
  dir.write("报告 (2).xlsx", "own");
  dir.write("报告 (2) (2).xlsx", "earlier");
  fs::create_symlink(folder / "missing", folder / "报告 (2) (3).xlsx");  // dangling: taken
  EXPECT_EQ(first_free_path(folder / "报告 (2).xlsx"), folder / "报告 (2) (4).xlsx");
  EXPECT_EQ(first_free_path(folder / "新.xlsx"), folder / "新.xlsx");

  const fs::path temp = dir.write(".t.tmp", "new");
  auto moved = move_to_free_name(temp, folder / "报告 (2).xlsx");
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(*moved, folder / "报告 (2) (4).xlsx");
  EXPECT_EQ(read_text(folder / "报告 (2).xlsx"), "own");
}

TEST(SameExistingFile, SeesOneFileUnderTwoSpellings) {
  TempDir dir;
  const fs::path folder(dir.path());
  const fs::path file = dir.write("甲.docx", "x");
  dir.write("乙.docx", "x");
  fs::create_symlink(file, folder / "link.docx");
  EXPECT_TRUE(same_existing_file(file, folder / "." / "甲.docx"));
  EXPECT_TRUE(same_existing_file(file, folder / "link.docx"));
  EXPECT_FALSE(same_existing_file(file, folder / "乙.docx"));
  EXPECT_FALSE(same_existing_file(folder / "none.docx", folder / "none.docx"));
}

TEST(MoveToFreeName, TakesTheWantedNameWhenFree) {
  TempDir dir;
  const fs::path temp = dir.write(".t.tmp", "new");
  auto moved = move_to_free_name(temp, fs::path(dir.path()) / "甲.docx");
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->filename().string(), "甲.docx");
  EXPECT_EQ(read_text(*moved), "new");
  EXPECT_FALSE(fs::exists(temp));
}

TEST(MoveToFreeName, NeverReplacesAFileAFolderOrALink) {
  TempDir dir;
  const fs::path folder(dir.path());
  dir.write("甲.docx", "old");
  fs::create_directory(folder / "甲 (2).docx");
  const fs::path target = dir.write("target.txt", "precious");
  fs::create_symlink(target, folder / "甲 (3).docx");
  fs::create_symlink(folder / "missing", folder / "甲 (4).docx");  // dangling

  const fs::path temp = dir.write(".t.tmp", "new");
  auto moved = move_to_free_name(temp, folder / "甲.docx");
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->filename().string(), "甲 (5).docx");
  EXPECT_EQ(read_text(folder / "甲.docx"), "old");
  EXPECT_EQ(read_text(target), "precious");
  EXPECT_TRUE(fs::is_symlink(folder / "甲 (4).docx"));
  EXPECT_EQ(read_text(*moved), "new");
}

TEST(MoveToFreeName, ANameTooLongIsThatErrorNotATakenName) {
  TempDir dir;
  const fs::path temp = dir.write(".t.tmp", "new");
  std::string long_name;
  for (int i = 0; i < 90; ++i) long_name += "标";  // 270 bytes
  auto moved = move_to_free_name(temp, fs::path(dir.path()) / (long_name + ".docx"));
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), "文件名太长");
  EXPECT_TRUE(fs::exists(temp));  // left for the caller
}

TEST(MoveToFreeName, ConcurrentMovesIntoOneNameEachKeepTheirOwnFile) {
  TempDir dir;
  const fs::path folder(dir.path());
  constexpr int kWriters = 16;
  std::vector<fs::path> temps;
  for (int i = 0; i < kWriters; ++i) {
    temps.push_back(dir.write(".t" + std::to_string(i) + ".tmp", "content " + std::to_string(i)));
  }
  std::vector<fs::path> placed(kWriters);
  std::vector<std::thread> threads;
  for (int i = 0; i < kWriters; ++i) {
    threads.emplace_back([&, i] {
      auto moved = move_to_free_name(temps[i], folder / "甲-问题清单.xlsx");
      if (moved) placed[i] = *moved;
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<std::string> distinct;
  for (int i = 0; i < kWriters; ++i) {
    ASSERT_FALSE(placed[i].empty()) << i;
    distinct.insert(placed[i].filename().string());
    EXPECT_EQ(read_text(placed[i]), "content " + std::to_string(i));
  }
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kWriters));
  EXPECT_EQ(distinct.count("甲-问题清单.xlsx"), 1u);
  EXPECT_EQ(distinct.count("甲-问题清单 (16).xlsx"), 1u);
}

TEST(CreateTempSibling, MakesAFreshEmptyHiddenFileBesideTheTarget) {
  TempDir dir;
  auto a = create_temp_sibling(fs::path(dir.path()) / "甲.docx", "docx");
  auto b = create_temp_sibling(fs::path(dir.path()) / "甲.docx", "docx");
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->parent_path(), fs::path(dir.path()));
  EXPECT_TRUE(a->filename().string().starts_with(".docx-"));
  EXPECT_EQ(fs::file_size(*a), 0u);
  auto missing = create_temp_sibling(fs::path(dir.path()) / "no" / "甲.docx", "docx");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "找不到文件或文件夹");
}

TEST(CopyFileReplacing, ReplacesAFileAndALinkButNeverWritesThroughTheLink) {
  TempDir dir;
  const fs::path folder(dir.path());
  const fs::path source = dir.write("src/甲.docx", "document bytes");
  const fs::path earlier = dir.write("甲.docx", "earlier copy");
  ASSERT_TRUE(copy_file_replacing(source, earlier));
  EXPECT_EQ(read_text(earlier), "document bytes");

  const fs::path victim = dir.write("victim.txt", "must stay");
  fs::create_symlink(victim, folder / "乙.docx");
  ASSERT_TRUE(copy_file_replacing(source, folder / "乙.docx"));
  EXPECT_FALSE(fs::is_symlink(folder / "乙.docx"));
  EXPECT_EQ(read_text(folder / "乙.docx"), "document bytes");
  EXPECT_EQ(read_text(victim), "must stay");
  // No temporary file is left behind.
  EXPECT_EQ(names_in(folder),
            (std::vector<std::string>{"src", "victim.txt", "乙.docx", "甲.docx"}));
}

TEST(CopyFileReplacing, FailuresLeaveNothingBehind) {
  TempDir dir;
  const fs::path folder(dir.path());
  auto missing = copy_file_replacing(folder / "none.docx", folder / "copy.docx");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "找不到文件或文件夹");
  fs::create_directory(folder / "sub");
  auto directory = copy_file_replacing(folder / "sub", folder / "copy.docx");
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error(), "这是一个文件夹");
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"sub"}));
}

}  // namespace
}  // namespace velqor
