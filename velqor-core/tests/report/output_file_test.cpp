#include "report/output_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <map>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "child_run.h"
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

// Runs `check` (its failures as text, empty for none) here, where the file system gives unnamed
// files, and in a child refused them, where outputs are written under hidden names.
void with_and_without_unnamed_files(const std::function<std::string()>& check) {
  EXPECT_EQ(check(), "") << "with unnamed files";
  const testdocx::ChildEnd end = testdocx::run_child(
      [&] {
        const std::string failures = check();
        if (!failures.empty())
          std::fprintf(stderr, "without unnamed files: %s\n", failures.c_str());
        return failures.empty() ? 0 : 1;
      },
      0, true);
  EXPECT_EQ(end.exit_code, 0) << "without unnamed files (the child's failures are above)";
}

// Collects what differs from what a check expects.
struct Failures {
  std::string text;
  void expect(bool holds, const std::string& what) {
    if (!holds) text += what + "; ";
  }
};

TEST(PendingOutput, StandsUnderNoOutputNameUntilPlacedAndLeavesNothingWhenDropped) {
  with_and_without_unnamed_files([] {
    Failures f;
    TempDir dir;
    const fs::path folder(dir.path());
    {
      auto pending = PendingOutput::create(folder / "甲.docx");
      f.expect(pending.ok(), "created");
      if (!pending) return f.text;
      f.expect(::write(pending->fd(), "bytes", 5) == 5, "written");
      for (const std::string& name : names_in(folder)) {
        f.expect(name.starts_with("."), "only hidden files meanwhile, not " + name);
      }
    }
    f.expect(names_in(folder).empty(), "nothing left once dropped");
    {
      auto pending = PendingOutput::create(folder / "甲.docx");
      if (!pending) return f.text + "created again";
      f.expect(::write(pending->fd(), "bytes", 5) == 5, "written again");
      auto placed = place_output(std::move(*pending));
      f.expect(placed.ok() && *placed == folder / "甲.docx", "placed at its name");
    }
    f.expect(names_in(folder) == std::vector<std::string>{"甲.docx"}, "only the placed file");
    f.expect(read_text(folder / "甲.docx") == "bytes", "with its bytes");
    auto missing = PendingOutput::create(folder / "no" / "甲.docx");
    f.expect(!missing && missing.error() == "找不到文件或文件夹", "a missing folder's error");
    return f.text;
  });
}

// The outputs of one run are put in place both or neither: when the second cannot be, the first
// is taken away again.
TEST(PlaceOutputPair, WhenTheSecondCannotBePutInPlaceTheFirstIsTakenAway) {
  with_and_without_unnamed_files([] {
    Failures f;
    TempDir dir;
    const fs::path folder(dir.path());
    fs::create_directories(folder / "a");
    fs::create_directories(folder / "b");
    auto reserved =
        reserve_output_names(folder / "a" / "甲-带批注.docx", folder / "b" / "甲-问题清单.xlsx");
    if (!reserved) return "reserved: " + reserved.error();
    auto first = PendingOutput::create(reserved->first());
    auto second = PendingOutput::create(reserved->second());
    if (!first || !second) return std::string("created");
    // The second's folder goes while the files are written.
    fs::remove_all(folder / "b");
    auto placed = place_output_pair(std::move(*first), std::move(*second));
    f.expect(!placed && placed.error().file == 1 && placed.error().text == "找不到文件或文件夹",
             "the second's failure");
    f.expect(!path_taken(reserved->first()), "the first taken away");
    return f.text;
  });
}

// A run killed between putting its first and its second file in place leaves the first; the next
// run that reclaims its claims removes it, but never a file someone else put at that name since.
TEST(PlaceOutputPair, AFileOfARunKilledHalfwayGoesButNeverAFileOfSomeoneElse) {
  for (const bool someone_else : {false, true}) {
    SCOPED_TRACE(someone_else ? "someone else's file" : "the run's own file");
    TempDir dir;
    const fs::path folder(dir.path());
    const fs::path docx = folder / "甲-带批注.docx";
    const fs::path xlsx = folder / "甲-问题清单.xlsx";
    const testdocx::ChildEnd end = testdocx::run_child(
        [&] {
          auto reserved = reserve_output_names(docx, xlsx);
          if (!reserved) return 1;
          auto first = PendingOutput::create(docx);
          auto second = PendingOutput::create(xlsx);
          if (!first || !second) return 2;
          (void)::write(first->fd(), "copy", 4);
          (void)::write(second->fd(), "workbook", 8);
          return place_output_pair(std::move(*first), std::move(*second)) ? 0 : 3;
        },
        // The two claims are linked in place, then the first file: killed as it links the second.
        4);
    ASSERT_TRUE(end.killed) << end.exit_code;
    ASSERT_EQ(read_text(docx), "copy");
    ASSERT_FALSE(path_taken(xlsx));
    if (someone_else) {
      // Put there by another program since, under the same name and with the same size.
      const fs::path theirs = dir.write("theirs.docx", "mine");
      fs::rename(theirs, docx);
    }
    {
      auto next = reserve_output_names(docx, xlsx);
      ASSERT_TRUE(next) << next.error();
      EXPECT_EQ(next->number(), someone_else ? 2u : 1u);
    }
    // The dead run's claims are gone, its lone file too unless it was replaced.
    if (someone_else) {
      EXPECT_EQ(names_in(folder), std::vector<std::string>{"甲-带批注.docx"});
      EXPECT_EQ(read_text(docx), "mine");
    } else {
      EXPECT_TRUE(names_in(folder).empty());
    }
  }
}

// A run killed at any step of putting its pair in place and giving back its claims, the last
// step between its two claims included, leaves nothing that the next run does not remove: once
// that run has put its own pair in place, the folder holds whole pairs and nothing else.
TEST(PlaceOutputPair, ARunKilledAtAnyStepLeavesNothingPastTheNextRun) {
  for (const bool unnamed_refused : {false, true}) {
    bool completed = false;
    for (int kill_at = 1; !completed; ++kill_at) {
      SCOPED_TRACE(testing::Message()
                   << kill_at << (unnamed_refused ? " without unnamed files" : ""));
      ASSERT_LE(kill_at, 20);
      TempDir dir;
      const fs::path folder(dir.path());
      const fs::path docx = folder / "甲-带批注.docx";
      const fs::path xlsx = folder / "甲-问题清单.xlsx";
      const auto run = [&](std::string_view copy, std::string_view workbook) {
        auto reserved = reserve_output_names(docx, xlsx);
        if (!reserved) return 1;
        auto first = PendingOutput::create(reserved->first());
        auto second = PendingOutput::create(reserved->second());
        if (!first || !second) return 2;
        (void)::write(first->fd(), copy.data(), copy.size());
        (void)::write(second->fd(), workbook.data(), workbook.size());
        return place_output_pair(std::move(*first), std::move(*second)) ? 0 : 3;
      };
      const testdocx::ChildEnd end = testdocx::run_child([&] { return run("copy", "workbook"); },
                                                         kill_at, unnamed_refused, true);
      completed = !end.killed;
      if (completed) {
        ASSERT_EQ(end.exit_code, 0);
      }
      ASSERT_EQ(run("next copy", "next workbook"), 0);
      std::vector<std::string> names = names_in(folder);
      if (names.size() == 4) {
        // The killed run's pair was whole: the next run took the next number.
        EXPECT_EQ(names, (std::vector<std::string>{"甲-带批注 (2).docx", "甲-带批注.docx",
                                                   "甲-问题清单 (2).xlsx", "甲-问题清单.xlsx"}));
        EXPECT_EQ(read_text(docx) + read_text(xlsx), "copyworkbook");
        EXPECT_EQ(read_text(folder / "甲-带批注 (2).docx"), "next copy");
      } else {
        EXPECT_EQ(names, (std::vector<std::string>{"甲-带批注.docx", "甲-问题清单.xlsx"}));
        EXPECT_EQ(read_text(docx) + read_text(xlsx), "next copynext workbook");
      }
    }
  }
}

// A claim's record line for the file at `path` as it stands: device, inode, size, modification
// time and the name.
std::string record_line(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "";
  const std::string name = path.filename().string();
  return std::to_string(info.st_dev) + " " + std::to_string(info.st_ino) + " " +
         std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + " " +
         std::to_string(info.st_mtim.tv_nsec) + " " + std::to_string(name.size()) + " " + name +
         "\n";
}

// Files found at a claim's name that the program did not recognisably write are someone else's:
// none is changed or removed, nor any file such a file names, and the outputs pass over the
// number. Only a claim of the program's own is removed, with no more than what it records of its
// own pair and its own ".part".
TEST(ReserveOutputNames, OnlyAClaimTheProgramWroteIsTrustedAndItRemovesOnlyItsOwnPair) {
  const std::string header = "velqor-check output name claim 1\n";
  const std::string copy_claim = ".甲-带批注.docx.claim";
  const std::string part = ".甲-带批注.docx.claim.part";
  struct Case {
    const char* what;
    // Plants the files in the folder; gives false when it cannot (another user's file).
    std::function<bool(const TempDir&)> plant;
    // The names that stay (each byte for byte as planted), and the number the outputs take.
    std::vector<std::string> kept;
    unsigned long number;
  };
  const auto put = [](const TempDir& dir, const std::string& name, const std::string& text) {
    dir.write(name, text);
    return true;
  };
  const std::vector<Case> cases = {
      {"a record naming another file of the folder, no header",
       [&](const TempDir& dir) {
         const fs::path contract = dir.write("合同.docx", "the contract");
         return put(dir, copy_claim, record_line(contract));
       },
       {copy_claim, "合同.docx"},
       2},
      {"a claim of ours whose record names another file of the folder",
       [&](const TempDir& dir) {
         const fs::path contract = dir.write("合同.docx", "the contract");
         return put(dir, copy_claim, header + record_line(contract));
       },
       {"合同.docx"},
       1},
      {"a claim of ours naming a file of the pair under another number",
       [&](const TempDir& dir) {
         const fs::path other = dir.write("甲-带批注 (2).docx", "an earlier copy");
         return put(dir, copy_claim, header + record_line(other));
       },
       {"甲-带批注 (2).docx"},
       1},
      {"a record naming the pair with a wrong header",
       [&](const TempDir& dir) {
         const fs::path docx = dir.write("甲-带批注.docx", "someone's copy");
         const fs::path xlsx = dir.write("甲-问题清单.xlsx", "someone's list");
         return put(dir, copy_claim,
                    "velqor-check output name claim 2\n" + record_line(docx) + record_line(xlsx));
       },
       {copy_claim, "甲-带批注.docx", "甲-问题清单.xlsx"},
       2},
      {"a claim of ours with more after its record",
       [&](const TempDir& dir) {
         const fs::path docx = dir.write("甲-带批注.docx", "someone's copy");
         return put(dir, copy_claim, header + record_line(docx) + "x");
       },
       {copy_claim, "甲-带批注.docx"},
       2},
      {"plain text at the copy's claim",
       [&](const TempDir& dir) { return put(dir, copy_claim, "my notes\n"); },
       {copy_claim},
       2},
      {"plain text at the workbook's claim",
       [&](const TempDir& dir) { return put(dir, ".甲-问题清单.xlsx.claim", ""); },
       {".甲-问题清单.xlsx.claim"},
       2},
      {"a .part alone",
       [&](const TempDir& dir) { return put(dir, part, "half a package"); },
       {part},
       2},
      {"a claim of ours that records no .part, beside one",
       [&](const TempDir& dir) {
         put(dir, part, "half a package");
         return put(dir, copy_claim, header);
       },
       {part},
       2},
      {"a link to a claim of ours",
       [&](const TempDir& dir) {
         const fs::path docx = dir.write("甲-带批注.docx", "someone's copy");
         const fs::path target = dir.write("elsewhere", header + record_line(docx));
         fs::create_symlink(target, fs::path(dir.path()) / copy_claim);
         return true;
       },
       {copy_claim, "elsewhere", "甲-带批注.docx"},
       2},
      {"a claim of another user's",
       [&](const TempDir& dir) {
         const fs::path docx = dir.write("甲-带批注.docx", "someone's copy");
         const fs::path claim = dir.write(copy_claim, header + record_line(docx));
         return ::chown(claim.c_str(), 4242, 4242) == 0;
       },
       {copy_claim, "甲-带批注.docx"},
       2},
      // What an ended run of the program leaves: removed, its half of the pair and its .part.
      {"a claim of ours recording its .part and a file of its pair",
       [&](const TempDir& dir) {
         put(dir, part, "half a package");
         const fs::path docx = dir.write("甲-带批注.docx", "the run's copy");
         return put(dir, copy_claim, header + "part\n" + record_line(docx));
       },
       {},
       1},
  };
  with_and_without_unnamed_files([&] {
    Failures f;
    for (const Case& c : cases) {
      TempDir dir;
      const fs::path folder(dir.path());
      if (!c.plant(dir)) continue;  // no other user's file can be made here
      std::map<std::string, std::string> planted;
      for (const std::string& name : c.kept) planted[name] = read_text(folder / name);
      const std::string what = std::string(c.what) + ": ";
      {
        auto reserved =
            reserve_output_names(folder / "甲-带批注.docx", folder / "甲-问题清单.xlsx");
        if (!reserved) {
          f.expect(false, what + reserved.error());
          continue;
        }
        f.expect(reserved->number() == c.number,
                 what + "number " + std::to_string(reserved->number()));
        auto first = PendingOutput::create(reserved->first());
        auto second = PendingOutput::create(reserved->second());
        if (!first || !second) {
          f.expect(false, what + "created");
          continue;
        }
        (void)::write(first->fd(), "copy", 4);
        (void)::write(second->fd(), "workbook", 8);
        f.expect(place_output_pair(std::move(*first), std::move(*second)).ok(), what + "placed");
      }
      std::set<std::string> expected(c.kept.begin(), c.kept.end());
      const std::string number = c.number == 1 ? "" : " (" + std::to_string(c.number) + ")";
      expected.insert("甲-带批注" + number + ".docx");
      expected.insert("甲-问题清单" + number + ".xlsx");
      const std::vector<std::string> present = names_in(folder);
      f.expect(std::set<std::string>(present.begin(), present.end()) == expected,
               what + "the folder's names");
      for (const auto& [name, text] : planted) {
        f.expect(read_text(folder / name) == text, what + name + " as planted");
      }
      f.expect(read_text(folder / ("甲-带批注" + number + ".docx")) == "copy", what + "the copy");
    }
    return f.text;
  });
}

TEST(CopyFileUnlessPresent, NeverReplacesAFileOrALinkAndTakesTheSameBytesForTheCopy) {
  TempDir dir;
  const fs::path folder(dir.path());
  const fs::path source = dir.write("src/甲.docx", "document bytes");
  dir.write("甲.docx", "an older version");
  const fs::path victim = dir.write("victim.txt", "must stay");
  fs::create_symlink(victim, folder / "甲 (2).docx");
  fs::create_directory(folder / "甲 (3).docx");
  dir.write("甲 (4).docx", "document bytez");  // the same size, other bytes
  auto copied = copy_file_unless_present(source, folder / "甲.docx");
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(*copied, folder / "甲 (5).docx");
  EXPECT_EQ(read_text(*copied), "document bytes");
  EXPECT_EQ(read_text(folder / "甲.docx"), "an older version");
  EXPECT_EQ(read_text(victim), "must stay");
  EXPECT_TRUE(fs::is_symlink(folder / "甲 (2).docx"));
  EXPECT_EQ(read_text(folder / "甲 (4).docx"), "document bytez");

  // Once there, it is the copy: nothing else is written.
  struct stat before {};
  ASSERT_EQ(::stat(copied->c_str(), &before), 0);
  auto again = copy_file_unless_present(source, folder / "甲.docx");
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, folder / "甲 (5).docx");
  struct stat after {};
  ASSERT_EQ(::stat(again->c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(names_in(folder),
            (std::vector<std::string>{"src", "victim.txt", "甲 (2).docx", "甲 (3).docx",
                                      "甲 (4).docx", "甲 (5).docx", "甲.docx"}));
}

TEST(CopyFileUnlessPresent, FailuresLeaveNothingBehind) {
  TempDir dir;
  const fs::path folder(dir.path());
  auto missing = copy_file_unless_present(folder / "none.docx", folder / "copy.docx");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "找不到文件或文件夹");
  fs::create_directory(folder / "sub");
  auto directory = copy_file_unless_present(folder / "sub", folder / "copy.docx");
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error(), "这是一个文件夹");
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"sub"}));
}

TEST(CopyFileUnlessPresent, ANamedPipeIsRefusedAtOnce) {
  TempDir dir;
  const fs::path folder(dir.path());
  ASSERT_EQ(::mkfifo((folder / "pipe.docx").c_str(), 0600), 0);
  // Nothing ever writes to the pipe: opening it to read would wait for ever.
  auto copied = copy_file_unless_present(folder / "pipe.docx", folder / "copy.docx");
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error(), "文件「pipe.docx」是命名管道（FIFO），不是普通文件，程序不会打开它。");
  auto placed = copy_file_to_free_name(folder / "pipe.docx", folder / "copy.docx");
  ASSERT_FALSE(placed);
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"pipe.docx"}));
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

// A file sent on past its reserved name (someone else's file stands there) never takes a name
// another run reserved, even one of this process.
TEST(ReserveOutputNames, AFileSentOnPassesOverTheNamesOfAnotherRun) {
  TempDir dir;
  const fs::path folder(dir.path());
  auto mine = reserve_output_names(folder / "甲-带批注.docx", folder / "甲-问题清单.xlsx");
  auto other = reserve_output_names(folder / "甲-带批注.docx", folder / "甲-问题清单.xlsx");
  ASSERT_TRUE(mine && other);
  ASSERT_EQ(other->number(), 2u);
  dir.write("甲-带批注.docx", "someone else's");
  auto pending = PendingOutput::create(mine->first());
  ASSERT_TRUE(pending) << pending.error();
  auto placed = place_output(std::move(*pending));
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_EQ(*placed, folder / "甲-带批注 (3).docx");
  EXPECT_FALSE(path_taken(other->first()));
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
// number it had, and with it removes what the dead run was writing.
TEST(ReserveOutputNames, ARunEndedByASignalLeavesNoFilesAndItsNumberIsTakenAgain) {
  for (const bool unnamed_refused : {false, true}) {
    for (const int signal : {SIGKILL, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(testing::Message()
                   << signal << (unnamed_refused ? " without unnamed files" : ""));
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
        if (unnamed_refused && !testdocx::refuse_unnamed_files()) ::_exit(3);
        auto reserved = reserve_output_names(docx, xlsx);
        if (!reserved || reserved->number() != 1) ::_exit(1);
        // Writing: the copy, not yet in place.
        auto pending = PendingOutput::create(docx);
        if (!pending) ::_exit(2);
        (void)::write(pending->fd(), "half a package", 14);
        (void)::write(ready[1], "r", 1);
        for (;;) ::pause();
      }
      ::close(ready[1]);
      char byte = 0;
      ASSERT_EQ(::read(ready[0], &byte, 1), 1);
      ::close(ready[0]);
      {
        // While the run lives its number is its own, though nothing stands under its names.
        EXPECT_FALSE(path_taken(docx));
        auto meanwhile = reserve_output_names(docx, xlsx);
        ASSERT_TRUE(meanwhile) << meanwhile.error();
        EXPECT_EQ(meanwhile->number(), 2u);
      }
      ASSERT_EQ(::kill(pid, signal), 0);
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_FALSE(path_taken(docx));
      EXPECT_FALSE(path_taken(xlsx));
      {
        auto next = reserve_output_names(docx, xlsx);
        ASSERT_TRUE(next) << next.error();
        EXPECT_EQ(next->number(), 1u);
        EXPECT_EQ(next->first(), docx);
        EXPECT_EQ(next->second(), xlsx);
      }
      // The dead run's claims went with the reclaiming, and so did the file it was writing.
      EXPECT_THAT(names_in(folder), ::testing::IsEmpty());
    }
  }
}

}  // namespace
}  // namespace velqor
