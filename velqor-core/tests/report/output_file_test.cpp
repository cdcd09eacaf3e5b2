#include "report/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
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

TEST(CopyFileReplacing, ANamedPipeIsRefusedAtOnce) {
  TempDir dir;
  const fs::path folder(dir.path());
  ASSERT_EQ(::mkfifo((folder / "pipe.docx").c_str(), 0600), 0);
  // Nothing ever writes to the pipe: opening it to read would wait for ever.
  auto copied = copy_file_replacing(folder / "pipe.docx", folder / "copy.docx");
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error(), "文件「pipe.docx」是命名管道（FIFO），不是普通文件，程序不会打开它。");
  auto placed = copy_file_to_free_name(folder / "pipe.docx", folder / "copy.docx");
  ASSERT_FALSE(placed);
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"pipe.docx"}));
}

TEST(CopyFileToFreeName, NeverReplacesWhatStandsAtTheName) {
  TempDir dir;
  const fs::path folder(dir.path());
  const fs::path source = dir.write("src/rep-带批注.docx", "document bytes");
  dir.write("rep-带批注.docx", "an earlier output");
  auto placed = copy_file_to_free_name(source, folder / "rep-带批注.docx");
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_EQ(*placed, folder / "rep-带批注 (2).docx");
  EXPECT_EQ(read_text(*placed), "document bytes");
  EXPECT_EQ(read_text(folder / "rep-带批注.docx"), "an earlier output");
  EXPECT_EQ(names_in(folder),
            (std::vector<std::string>{"rep-带批注 (2).docx", "rep-带批注.docx", "src"}));
}

// The two names a run's outputs take: the wanted ones, or the first number free for both.
TEST(ReserveOutputNames, BothNamesTakeOneNumber) {
  struct Case {
    const char* what;
    std::vector<std::string> present;
    std::string first;
    std::string second;
  };
  const std::vector<Case> cases = {
      {"an empty folder", {}, "甲-带批注.docx", "甲-问题清单.xlsx"},
      {"the copy's name taken", {"甲-带批注.docx"}, "甲-带批注 (2).docx", "甲-问题清单 (2).xlsx"},
      {"the workbook's name taken",
       {"甲-问题清单.xlsx"},
       "甲-带批注 (2).docx",
       "甲-问题清单 (2).xlsx"},
      {"different numbers taken",
       {"甲-带批注.docx", "甲-带批注 (2).docx", "甲-问题清单.xlsx", "甲-问题清单 (3).xlsx"},
       "甲-带批注 (4).docx",
       "甲-问题清单 (4).xlsx"},
      {"a gap is used",
       {"甲-带批注.docx", "甲-问题清单.xlsx", "甲-带批注 (3).docx"},
       "甲-带批注 (2).docx",
       "甲-问题清单 (2).xlsx"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path folder(dir.path());
    for (const std::string& name : c.present) dir.write(name, "earlier");
    auto reserved = reserve_output_names(folder / "甲-带批注.docx", folder / "甲-问题清单.xlsx");
    ASSERT_TRUE(reserved) << c.what << ": " << reserved.error();
    EXPECT_EQ(reserved->first(), folder / c.first) << c.what;
    EXPECT_EQ(reserved->second(), folder / c.second) << c.what;
    // Both names are held from now on, yet nothing stands under them until the finished files
    // are moved there.
    EXPECT_FALSE(path_taken(folder / c.first)) << c.what;
    EXPECT_FALSE(path_taken(folder / c.second)) << c.what;
    auto next = reserve_output_names(folder / "甲-带批注.docx", folder / "甲-问题清单.xlsx");
    ASSERT_TRUE(next) << c.what << ": " << next.error();
    EXPECT_GT(next->number(), reserved->number()) << c.what;
    for (const std::string& name : c.present) EXPECT_EQ(read_text(folder / name), "earlier");
  }
}

TEST(ReserveOutputNames, FinishedFilesTakeTheReservedNamesAndTheRestAreGivenBack) {
  TempDir dir;
  const fs::path folder(dir.path());
  dir.write("甲-带批注.docx", "earlier");
  {
    auto reserved = reserve_output_names(folder / "甲-带批注.docx", folder / "甲-问题清单.xlsx");
    ASSERT_TRUE(reserved) << reserved.error();
    EXPECT_EQ(reserved->number(), 2u);
    const fs::path temp = dir.write(".t.tmp", "the copy");
    // The writer asks for the reserved name and gets it, not the next number after it.
    auto moved = move_to_free_name(temp, reserved->first());
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(*moved, folder / "甲-带批注 (2).docx");
    // A second finished file for the same name takes the next free number: the reserved name
    // was filled once.
    auto again = move_to_free_name(dir.write(".u.tmp", "other"), reserved->first());
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, folder / "甲-带批注 (2) (2).docx");
    fs::remove(*again);
  }
  // The workbook was never written: its name went back with the reservation, and no claim is
  // left beside the files.
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"甲-带批注 (2).docx", "甲-带批注.docx"}));
  EXPECT_EQ(read_text(folder / "甲-带批注 (2).docx"), "the copy");
  EXPECT_EQ(read_text(folder / "甲-带批注.docx"), "earlier");
}

TEST(ReserveOutputNames, AFileSomeoneElsePutAtAReservedNameIsNeitherReplacedNorRemoved) {
  TempDir dir;
  const fs::path folder(dir.path());
  {
    auto reserved = reserve_output_names(folder / "甲-带批注.docx", folder / "甲-问题清单.xlsx");
    ASSERT_TRUE(reserved) << reserved.error();
    dir.write("甲-带批注.docx", "someone else's");
    auto moved = move_to_free_name(dir.write(".t.tmp", "the copy"), reserved->first());
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(*moved, folder / "甲-带批注 (2).docx");
    dir.write("甲-问题清单.xlsx", "written over");
  }
  EXPECT_EQ(read_text(folder / "甲-带批注.docx"), "someone else's");
  EXPECT_EQ(read_text(folder / "甲-问题清单.xlsx"), "written over");
}

TEST(ReserveOutputNames, Failures) {
  TempDir dir;
  const fs::path folder(dir.path());
  auto same = reserve_output_names(folder / "a.docx", folder / "./a.docx");
  ASSERT_FALSE(same);
  EXPECT_EQ(same.error(),
            "写出 " + (folder / "./a.docx").string() + " 失败：" + system_error_text(EEXIST));
  auto missing = reserve_output_names(folder / "no" / "a.docx", folder / "no" / "a.xlsx");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "写出 " + (folder / "no" / "a.docx").string() + " 失败：" + system_error_text(ENOENT));
  EXPECT_TRUE(names_in(folder).empty());
}

// Runs planning their names in one folder at the same moment, each putting its files in place
// before it lets its names go: each gets one number for both of its files, no number is handed
// out twice, and no name is numbered twice ("甲 (3) (2)").
TEST(ReserveOutputNames, TenThousandConcurrentRunsGetMatchingSingleNumbers) {
  constexpr int kThreads = 8;
  constexpr int kStems = 1250;  // 8 × 1250 = 10,000 runs
  TempDir dir;
  const fs::path folder(dir.path());
  // Every thread plans the names of every document in the same order, so that all eight race for
  // each document's names at once.
  // Per thread: the two paths written and the number they were reserved under.
  std::vector<std::vector<std::tuple<fs::path, fs::path, unsigned long>>> written(kThreads);
  std::vector<std::string> errors(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int s = 0; s < kStems; ++s) {
        const std::string stem = "标书" + std::to_string(s);
        auto reserved = reserve_output_names(folder / (stem + "-带批注.docx"),
                                             folder / (stem + "-问题清单.xlsx"));
        if (!reserved) {
          errors[t] = reserved.error();
          return;
        }
        const auto place = [&](const fs::path& name) -> Result<fs::path> {
          const fs::path temp = folder / (".t" + std::to_string(t) + ".tmp");
          std::ofstream(temp, std::ios::binary) << stem;
          return move_to_free_name(temp, name);
        };
        auto first = place(reserved->first());
        auto second = place(reserved->second());
        if (!first || !second) {
          errors[t] = first ? second.error() : first.error();
          return;
        }
        // Each file went to the name reserved for it, not to a number after it.
        if (*first != reserved->first() || *second != reserved->second()) {
          errors[t] = "moved elsewhere: " + first->string() + ", " + second->string();
          return;
        }
        written[t].emplace_back(*first, *second, reserved->number());
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::size_t runs = 0;
  std::set<std::string> names;
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(errors[t], "") << t;
    for (const auto& [docx, xlsx, n] : written[t]) {
      ++runs;
      const std::string first = docx.filename().string();
      const std::string second = xlsx.filename().string();
      const std::string number = n == 1 ? "" : " (" + std::to_string(n) + ")";
      const std::string stem = first.substr(0, first.find("-带批注"));
      EXPECT_EQ(first, stem + "-带批注" + number + ".docx");
      EXPECT_EQ(second, stem + "-问题清单" + number + ".xlsx");
      EXPECT_EQ(first.find(") ("), std::string::npos) << first;
      EXPECT_EQ(read_text(docx), stem);
      EXPECT_EQ(read_text(xlsx), stem);
      EXPECT_TRUE(names.insert(first).second) << first;
      EXPECT_TRUE(names.insert(second).second) << second;
    }
  }
  EXPECT_EQ(runs, 10'000u);
  EXPECT_EQ(names.size(), 2 * runs);
  // Each document's numbers run from 1 to 8 without a gap: none was lost to a clash.
  for (int s = 0; s < kStems; ++s) {
    EXPECT_EQ(names.count("标书" + std::to_string(s) + "-问题清单 (8).xlsx"), 1u) << s;
  }
  // Only the finished files: no claim or temporary file is left beside them.
  const std::vector<std::string> present = names_in(folder);
  EXPECT_EQ(std::set<std::string>(present.begin(), present.end()), names);
}

// A run killed while it writes (by the user, the session's end, the system) leaves nothing under
// the output names, and its claim on them holds only while it lives: the next run takes the
// number it had.
TEST(ReserveOutputNames, ARunEndedByASignalLeavesNoFilesAndItsNumberIsTakenAgain) {
  for (const int signal : {SIGKILL, SIGTERM, SIGHUP}) {
    TempDir dir;
    const fs::path folder(dir.path());
    const fs::path docx = folder / "甲-带批注.docx";
    const fs::path xlsx = folder / "甲-问题清单.xlsx";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[0]);
      auto reserved = reserve_output_names(docx, xlsx);
      if (!reserved || reserved->number() != 1) ::_exit(1);
      // Writing: a temporary file beside the names, not yet moved into place.
      auto temp = create_temp_sibling(docx, "docx");
      if (!temp) ::_exit(2);
      std::ofstream(*temp, std::ios::binary) << "half a package";
      (void)::write(ready[1], "r", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << signal;
    ::close(ready[0]);
    {
      // While the run lives its number is its own, though nothing stands under its names.
      EXPECT_FALSE(path_taken(docx)) << signal;
      auto meanwhile = reserve_output_names(docx, xlsx);
      ASSERT_TRUE(meanwhile) << meanwhile.error();
      EXPECT_EQ(meanwhile->number(), 2u) << signal;
    }
    ASSERT_EQ(::kill(pid, signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << signal;
    EXPECT_FALSE(path_taken(docx)) << signal;
    EXPECT_FALSE(path_taken(xlsx)) << signal;
    {
      auto next = reserve_output_names(docx, xlsx);
      ASSERT_TRUE(next) << next.error();
      EXPECT_EQ(next->number(), 1u) << signal;
      EXPECT_EQ(next->first(), docx);
      EXPECT_EQ(next->second(), xlsx);
    }
    // The dead run's claims went with the reclaiming; only its temporary file stays, hidden.
    const std::vector<std::string> left = names_in(folder);
    ASSERT_EQ(left.size(), 1u) << signal;
    EXPECT_TRUE(left[0].starts_with(".docx-") && left[0].ends_with(".tmp")) << left[0];
  }
}

}  // namespace
}  // namespace velqor
