#include "pipeline/pipeline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "build_speed.h"
#include "check_run.h"
#include "child_run.h"
#include "docx_builder.h"
#include "files.h"
#include "loader/package.h"
#include "rules_text.h"
#include "ruleset/baseline.h"
#include "ruleset/services.h"
#include "system/system_error.h"

namespace velqor {
namespace {

namespace fs = std::filesystem;
using testdocx::DocxBuilder;
using testdocx::folder_names;
using testdocx::read_file_bytes;
using testdocx::TempDir;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

DocxBuilder small_bid() {
  DocxBuilder doc;
  doc.body(R"(<w:p><w:r><w:t>第一章 总体方案</w:t></w:r></w:p>)"
           R"(<w:p><w:r><w:t>本项目采用分层建设方式。</w:t></w:r></w:p>)");
  return doc;
}

// Records every call, and answers is_cancelled with true from its `cancel_at`-th question on.
class ScriptedSink final : public ProgressSink {
 public:
  explicit ScriptedSink(std::size_t cancel_at = 0) : cancel_at_(cancel_at) {}
  std::vector<std::string> calls;
  void progress(std::string_view display, std::size_t done, std::size_t total) override {
    calls.push_back(std::string(display) + " " + std::to_string(done) + "/" +
                    std::to_string(total));
  }
  bool is_cancelled() override {
    ++asked_;
    calls.push_back("?");
    return cancel_at_ != 0 && asked_ >= cancel_at_;
  }

 private:
  std::size_t cancel_at_;
  std::size_t asked_ = 0;
};

// ---- The group table ----

TEST(CheckGroups, NineGroupsInRunOrder) {
  std::vector<std::string> ids, displays;
  for (const CheckGroup& group : CHECK_GROUPS) {
    ids.emplace_back(group.id);
    displays.emplace_back(group.display);
    EXPECT_NE(group.check, nullptr);
  }
  EXPECT_THAT(ids, ElementsAre("font", "identity", "layout", "page", "paragraph", "punctuation",
                               "sealing", "structure", "table"));
  EXPECT_THAT(displays, ElementsAre("字体", "身份痕迹", "版面", "页面", "段落", "标点与空白",
                                    "签章", "结构", "表格"));
}

// ---- Progress and cancellation ----

class PipelineRun : public ::testing::Test {
 protected:
  TempDir dir;
  std::string source = small_bid().write(dir, "投标文件.docx");
  RuleSet rules = testdocx::rules_from_yaml("meta: {mode: 暗标}\n");
  fs::path out = fs::path(dir.path()) / "out";
};

TEST_F(PipelineRun, AsksBeforeAndReportsAfterEachGroup) {
  ScriptedSink sink;
  auto run = run_check_pipeline(source, rules, std::nullopt, 15, std::nullopt, sink);
  ASSERT_TRUE(run.ok()) << fmt_run_error(run.error());
  EXPECT_THAT(sink.calls, ElementsAre("?", "字体 1/9", "?", "身份痕迹 2/9", "?", "版面 3/9", "?",
                                      "页面 4/9", "?", "段落 5/9", "?", "标点与空白 6/9", "?",
                                      "签章 7/9", "?", "结构 8/9", "?", "表格 9/9"));
}

TEST_F(PipelineRun, CancelledAtOnceRunsNoGroupAndWritesNothing) {
  ScriptedSink sink(1);
  auto run = run_check_pipeline(source, rules, out, 15, std::nullopt, sink);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), RunError::cancelled());
  EXPECT_EQ(fmt_run_error(run.error()), "已取消");
  EXPECT_THAT(sink.calls, ElementsAre("?"));
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(PipelineRun, CancelledBetweenGroupsStopsBeforeTheNext) {
  ScriptedSink sink(4);
  auto run = run_check_pipeline(source, rules, out, 15, std::nullopt, sink);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().kind, RunError::Kind::Cancelled);
  EXPECT_THAT(sink.calls, ElementsAre("?", "字体 1/9", "?", "身份痕迹 2/9", "?", "版面 3/9", "?"));
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(PipelineRun, ContextFailureCallsNoSink) {
  RuleSet bad = testdocx::rules_from_yaml("scopes:\n  broken:\n    match: {regex: '('}\n");
  ScriptedSink sink;
  auto run = run_check_pipeline(source, bad, out, 15, std::nullopt, sink);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().kind, RunError::Kind::InvalidScopeRegex);
  EXPECT_EQ(run.error().scope, "broken");
  EXPECT_THAT(sink.calls, IsEmpty());
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(PipelineRun, UnreadablePackageIsAMessageAndWritesNothing) {
  const std::string not_zip = dir.write("坏文件.docx", "this is no zip archive");
  SilentProgress sink;
  auto run = run_check_pipeline(not_zip, rules, out, 15, std::nullopt, sink);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().kind, RunError::Kind::Message);
  EXPECT_FALSE(run.error().text.empty());
  EXPECT_FALSE(fs::exists(out));
}

// ---- Cancelling while the document is read ----

// A bid of `paragraphs` body paragraphs of some 150 bytes each: at 40,000 a main part of about
// 6 MB, whose reading, parsing and walk each take a while.
std::string long_bid(const TempDir& dir, std::size_t paragraphs) {
  std::string body;
  body.reserve(paragraphs * 160);
  for (std::size_t i = 0; i < paragraphs; ++i) {
    body += "<w:p><w:r><w:t>本项目采用分层分级的建设思路，在充分调研用户需求的基础上，第 " +
            std::to_string(i + 1) + " 段。</w:t></w:r></w:p>";
  }
  DocxBuilder doc;
  doc.body(body);
  return doc.write(dir, "长标书.docx");
}

class PipelineReading : public ::testing::Test {
 protected:
  PipelineReading() { fs::create_directories(out); }
  TempDir dir;
  std::string source = long_bid(dir, 40'000);
  RuleSet rules = testdocx::rules_from_yaml("meta: {mode: 暗标}\n");
  // Made before the run, as the desktop program makes its run folder.
  fs::path out = fs::path(dir.path()) / "out";
};

// Every question asked while the document is read stops the run at once: the answer is the
// cancel, no group has run, the sink is asked nothing more and the output folder stays empty.
TEST_F(PipelineReading, ACancelAtAnyQuestionWhileTheDocumentIsReadStopsTheRunThere) {
  ScriptedSink counting;
  ASSERT_TRUE(run_check_pipeline(source, rules, std::nullopt, 15, std::nullopt, counting).ok());
  // The questions before the first group's report, less the group's own.
  const auto first_report = std::find_if(counting.calls.begin(), counting.calls.end(),
                                         [](const std::string& call) { return call != "?"; });
  const auto reading = static_cast<std::size_t>(first_report - counting.calls.begin()) - 1;
  // Read, parsed and walked: each asks.
  ASSERT_GE(reading, 3u);
  for (std::size_t at : {std::size_t{1}, std::size_t{2}, reading / 2 + 1, reading}) {
    SCOPED_TRACE(at);
    ScriptedSink sink(at);
    auto run = run_check_pipeline(source, rules, out, 15, std::nullopt, sink);
    ASSERT_FALSE(run.ok());
    EXPECT_EQ(run.error(), RunError::cancelled());
    EXPECT_EQ(sink.calls, std::vector<std::string>(at, "?"));
    EXPECT_THAT(folder_names(out), IsEmpty());
  }
}

// Answers a flag that another thread sets once the sink has been asked for the first time, that
// is once the reading is under way, as the desktop program's cancel command sets its flag.
class FlagSink final : public ProgressSink {
 public:
  std::atomic<bool> asked{false};
  std::atomic<bool> cancelled{false};
  std::size_t reports = 0;
  void progress(std::string_view, std::size_t, std::size_t) override { ++reports; }
  bool is_cancelled() override {
    asked = true;
    return cancelled.load();
  }
};

TEST_F(PipelineReading, ACancelFromAnotherThreadWhileTheDocumentIsReadIsAnswered) {
  FlagSink sink;
  std::chrono::steady_clock::time_point cancelled_at;
  std::thread canceller([&] {
    while (!sink.asked) std::this_thread::sleep_for(std::chrono::microseconds(200));
    cancelled_at = std::chrono::steady_clock::now();
    sink.cancelled = true;
  });
  auto run = run_check_pipeline(source, rules, out, 15, std::nullopt, sink);
  const auto returned = std::chrono::steady_clock::now();
  canceller.join();
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), RunError::cancelled());
  EXPECT_EQ(sink.reports, 0u);
  EXPECT_THAT(folder_names(out), IsEmpty());
  // The goal of half a second is the cancel benchmark's figure.
  const auto answered_in =
      std::chrono::duration_cast<std::chrono::milliseconds>(returned - cancelled_at);
  const std::chrono::milliseconds goal(500);
  testdocx::report_time("a cancel answered while the document was read", answered_in, goal);
  EXPECT_LT(answered_in.count(), testdocx::goal_limit(goal).count());
}

// ---- Writing the outputs: cancel and progress ----

// A bid whose every body paragraph names the bidder: one finding each, all of them comments
// under the limit 0 (no limit).
std::string named_bid(const TempDir& dir, std::size_t paragraphs) {
  std::string body;
  for (std::size_t i = 0; i < paragraphs; ++i) {
    body +=
        "<w:p><w:r><w:t>某某公司的实施方案第 " + std::to_string(i + 1) + " 段。</w:t></w:r></w:p>";
  }
  DocxBuilder doc;
  doc.body(body);
  return doc.write(dir, "大标书.docx");
}

// Watches the run once its ninth group is reported: counts the questions asked while the
// outputs are written and records the writing's steps. Answers true from the `cancel_at`-th of
// those questions on (never when 0), or at the first question after the first step when
// `cancel_after_first_step`.
class WritingSink final : public ProgressSink {
 public:
  std::size_t cancel_at = 0;
  bool cancel_after_first_step = false;
  std::size_t groups_done = 0;
  std::size_t questions = 0;
  std::vector<std::pair<std::size_t, std::size_t>> steps;
  std::size_t steps_before_groups_end = 0;

  void progress(std::string_view, std::size_t done, std::size_t) override { groups_done = done; }
  bool is_cancelled() override {
    if (groups_done < CHECK_GROUPS.size()) return false;
    ++questions;
    if (cancel_after_first_step && !steps.empty()) return true;
    return cancel_at != 0 && questions >= cancel_at;
  }
  void writing(std::size_t done, std::size_t total) override {
    if (groups_done < CHECK_GROUPS.size()) ++steps_before_groups_end;
    steps.emplace_back(done, total);
  }
};

class PipelineWriting : public ::testing::Test {
 protected:
  TempDir dir;
  // 10,000 findings, each written into the copy and the workbook: the longest writing the
  // progress line is told in steps of.
  std::string source = named_bid(dir, 10'000);
  RuleSet rules =
      testdocx::rules_from_yaml("meta: {mode: 暗标}\nidentity: {blacklist: [某某公司]}\n");
  fs::path out = fs::path(dir.path()) / "out";
};

TEST_F(PipelineWriting, StepsRiseWhileTheOutputsAreWritten) {
  WritingSink sink;
  auto run = run_check_pipeline(source, rules, out, 0, std::nullopt, sink);
  ASSERT_TRUE(run.ok()) << fmt_run_error(run.error());
  ASSERT_GE(run->findings.size(), 10'000u);
  EXPECT_EQ(sink.steps_before_groups_end, 0u);
  // Twenty steps of the whole, told rising, each once; the last is the end of the writing.
  ASSERT_GE(sink.steps.size(), 10u);
  for (std::size_t i = 0; i < sink.steps.size(); ++i) {
    EXPECT_EQ(sink.steps[i].second, 20u);
    if (i > 0) {
      EXPECT_GT(sink.steps[i].first, sink.steps[i - 1].first);
    }
  }
  EXPECT_GE(sink.steps.back().first, 19u);
  // The cancel is asked between the steps, not only at their ends.
  EXPECT_GT(sink.questions, 2 * sink.steps.size());
  EXPECT_THAT(folder_names(out), ElementsAre("大标书-带批注.docx", "大标书-问题清单.xlsx"));
}

TEST_F(PipelineWriting, AShortWritingTellsNoStep) {
  WritingSink sink;
  auto run =
      run_check_pipeline(small_bid().write(dir, "短.docx"), rules, out, 0, std::nullopt, sink);
  ASSERT_TRUE(run.ok()) << fmt_run_error(run.error());
  EXPECT_THAT(sink.steps, IsEmpty());
}

TEST_F(PipelineWriting, ACancelAtAnyPointOfTheWritingStopsTheRunAndLeavesNothing) {
  WritingSink counting;
  ASSERT_TRUE(run_check_pipeline(source, rules, out, 0, std::nullopt, counting).ok());
  const std::size_t asked = counting.questions;
  ASSERT_GT(asked, 8u);
  fs::remove_all(out);
  // The first question, the next, in the copy's comments and package, in the workbook's rows and
  // strings (the copy is in place by then), and the last.
  for (std::size_t at : {std::size_t{1}, std::size_t{2}, asked / 8, asked / 4, asked / 2,
                         3 * asked / 4, asked - 1, asked}) {
    SCOPED_TRACE(at);
    WritingSink sink;
    sink.cancel_at = at;
    auto run = run_check_pipeline(source, rules, out, 0, std::nullopt, sink);
    ASSERT_FALSE(run.ok());
    EXPECT_EQ(run.error(), RunError::cancelled());
    EXPECT_EQ(sink.questions, at);
    // No output, no temporary file, no placeholder.
    EXPECT_THAT(folder_names(out), IsEmpty());
  }
  // Asked no more than that, the run completes.
  WritingSink late;
  late.cancel_at = asked + 1;
  ASSERT_TRUE(run_check_pipeline(source, rules, out, 0, std::nullopt, late).ok());
  EXPECT_EQ(folder_names(out).size(), 2u);
}

TEST_F(PipelineWriting, ACancelAfterTheFirstStepIsAnsweredBeforeTheNext) {
  WritingSink sink;
  sink.cancel_after_first_step = true;
  auto run = run_check_pipeline(source, rules, out, 0, std::nullopt, sink);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), RunError::cancelled());
  EXPECT_EQ(sink.steps.size(), 1u);
  EXPECT_THAT(folder_names(out), IsEmpty());
}

// ---- Runs killed while they write ----

// Kills the run at its `kill_at`-th question while the outputs are written.
class KillingSink final : public ProgressSink {
 public:
  explicit KillingSink(std::size_t kill_at) : kill_at_(kill_at) {}
  void progress(std::string_view, std::size_t done, std::size_t) override { groups_done_ = done; }
  bool is_cancelled() override {
    if (groups_done_ == CHECK_GROUPS.size() && ++questions_ == kill_at_) testdocx::kill_here();
    return false;
  }

 private:
  std::size_t kill_at_;
  std::size_t groups_done_ = 0;
  std::size_t questions_ = 0;
};

// A run killed at any moment of its writing, on a file system with unnamed files or without
// (the files are then written under hidden names), leaves nothing that stays: the next run
// takes its number, and afterwards the folder holds that run's two files and nothing else.
TEST(PipelineKilled, ARunKilledWhileWritingLeavesNothingOnceTheNextRunHasFinished) {
  // A thousand findings: the writing is asked about as often as for more, in a tenth of the time.
  TempDir dir;
  const std::string source = named_bid(dir, 1'000);
  const RuleSet rules =
      testdocx::rules_from_yaml("meta: {mode: 暗标}\nidentity: {blacklist: [某某公司]}\n");
  const fs::path out = fs::path(dir.path()) / "out";
  WritingSink counting;
  ASSERT_TRUE(run_check_pipeline(source, rules, out, 15, std::nullopt, counting).ok());
  const std::size_t asked = counting.questions;
  ASSERT_GT(asked, 8u);
  for (const bool unnamed_refused : {false, true}) {
    // In the copy's comments and package, in the workbook's rows and strings, and at the last
    // question, when both files are finished and about to be put in place.
    for (std::size_t at : {asked / 4, asked / 2, 3 * asked / 4, asked}) {
      SCOPED_TRACE(testing::Message() << at << (unnamed_refused ? " without unnamed files" : ""));
      fs::remove_all(out);
      const testdocx::ChildEnd end = testdocx::run_child(
          [&] {
            KillingSink sink(at);
            return run_check_pipeline(source, rules, out, 15, std::nullopt, sink).ok() ? 0 : 1;
          },
          0, unnamed_refused);
      ASSERT_TRUE(end.killed) << end.exit_code;
      SilentProgress sink;
      auto next = run_check_pipeline(source, rules, out, 15, std::nullopt, sink);
      ASSERT_TRUE(next.ok()) << fmt_run_error(next.error());
      EXPECT_THAT(folder_names(out), ElementsAre("大标书-带批注.docx", "大标书-问题清单.xlsx"));
    }
  }
}

// Killed as it puts its files in place, at each step of that, a run leaves both files or
// neither; once the next run has finished, nothing else.
TEST_F(PipelineRun, ARunKilledWhilePuttingItsFilesInPlaceLeavesBothOrNeither) {
  for (const bool unnamed_refused : {false, true}) {
    bool completed = false;
    for (int kill_at = 1; !completed; ++kill_at) {
      SCOPED_TRACE(testing::Message()
                   << kill_at << (unnamed_refused ? " without unnamed files" : ""));
      ASSERT_LE(kill_at, 10);
      fs::remove_all(out);
      const testdocx::ChildEnd end = testdocx::run_child(
          [&] {
            SilentProgress sink;
            return run_check_pipeline(source, rules, out, 15, std::nullopt, sink).ok() ? 0 : 1;
          },
          kill_at, unnamed_refused);
      completed = !end.killed;
      if (completed) {
        EXPECT_EQ(end.exit_code, 0);
        // Both files were put in place one after the other.
        EXPECT_GE(end.naming_calls, 2);
      }
      SilentProgress sink;
      auto next = run_check_pipeline(source, rules, out, 15, std::nullopt, sink);
      ASSERT_TRUE(next.ok()) << fmt_run_error(next.error());
      if (completed) {
        EXPECT_THAT(folder_names(out),
                    ElementsAre("投标文件-带批注 (2).docx", "投标文件-带批注.docx",
                                "投标文件-问题清单 (2).xlsx", "投标文件-问题清单.xlsx"));
      } else {
        EXPECT_THAT(folder_names(out),
                    ElementsAre("投标文件-带批注.docx", "投标文件-问题清单.xlsx"));
      }
    }
  }
}

// ---- Outputs ----

TEST_F(PipelineRun, WithoutOutputFolderNothingIsWritten) {
  const auto before = folder_names(dir.path());
  SilentProgress sink;
  auto run = run_check_pipeline(source, rules, std::nullopt, 15, std::nullopt, sink);
  ASSERT_TRUE(run.ok());
  EXPECT_FALSE(run->docx_path);
  EXPECT_FALSE(run->xlsx_path);
  EXPECT_THAT(run->notes, IsEmpty());
  EXPECT_EQ(run->comments_written, 0u);
  EXPECT_EQ(folder_names(dir.path()), before);
}

TEST_F(PipelineRun, WritesBothOutputsUnderDefaultNamesAndLeavesTheSourceAlone) {
  const std::string original = read_file_bytes(source);
  SilentProgress sink;
  auto run = run_check_pipeline(source, rules, out, 15, std::nullopt, sink);
  ASSERT_TRUE(run.ok()) << fmt_run_error(run.error());
  EXPECT_EQ(*run->docx_path, out / "投标文件-带批注.docx");
  EXPECT_EQ(*run->xlsx_path, out / "投标文件-问题清单.xlsx");
  EXPECT_THAT(folder_names(out), ElementsAre("投标文件-带批注.docx", "投标文件-问题清单.xlsx"));
  EXPECT_EQ(read_file_bytes(source), original);
  // The copy is a package the reader opens again.
  EXPECT_TRUE(open_docx_package(run->docx_path->string()).ok());
  EXPECT_EQ(run->findings.size(), run->summary.order.size());
}

TEST_F(PipelineRun, ASecondRunNeverReplacesTheFirstOutputs) {
  SilentProgress sink;
  auto first = run_check_pipeline(source, rules, out, 15, std::nullopt, sink);
  ASSERT_TRUE(first.ok());
  const std::string first_copy = read_file_bytes(*first->docx_path);
  auto second = run_check_pipeline(source, rules, out, 15, std::nullopt, sink);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second->docx_path, out / "投标文件-带批注 (2).docx");
  EXPECT_EQ(*second->xlsx_path, out / "投标文件-问题清单 (2).xlsx");
  EXPECT_EQ(read_file_bytes(*first->docx_path), first_copy);
}

TEST_F(PipelineRun, GivenNamesAreJoinedAsTheyAre) {
  SilentProgress sink;
  auto run = run_check_pipeline(source, rules, out, 0, OutputNames{"a b.docx", "清单.xlsx"}, sink);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(*run->docx_path, out / "a b.docx");
  EXPECT_EQ(*run->xlsx_path, out / "清单.xlsx");
  EXPECT_THAT(folder_names(out), ElementsAre("a b.docx", "清单.xlsx"));
}

TEST_F(PipelineRun, GivenNameOfAnExistingFileIsNeverReplaced) {
  const std::string kept = dir.write("out/清单.xlsx", "earlier workbook");
  SilentProgress sink;
  auto run = run_check_pipeline(source, rules, out, 15, OutputNames{"新.docx", "清单.xlsx"}, sink);
  ASSERT_TRUE(run.ok()) << fmt_run_error(run.error());
  // The copy's own name was free, but the two files of a run carry one number.
  EXPECT_EQ(*run->docx_path, out / "新 (2).docx");
  EXPECT_EQ(*run->xlsx_path, out / "清单 (2).xlsx");
  EXPECT_EQ(read_file_bytes(kept), "earlier workbook");
  EXPECT_THAT(folder_names(out), ElementsAre("新 (2).docx", "清单 (2).xlsx", "清单.xlsx"));

  // The source itself, named as an output, is never written either.
  const std::string original = read_file_bytes(source);
  auto onto_source = run_check_pipeline(source, rules, fs::path(dir.path()), 15,
                                        OutputNames{"投标文件.docx", "x.xlsx"}, sink);
  ASSERT_TRUE(onto_source.ok()) << fmt_run_error(onto_source.error());
  EXPECT_EQ(*onto_source->docx_path, fs::path(dir.path()) / "投标文件 (2).docx");
  EXPECT_EQ(read_file_bytes(source), original);
}

TEST_F(PipelineRun, OneNameForBothOutputsIsRefused) {
  SilentProgress sink;
  auto run = run_check_pipeline(source, rules, out, 15, OutputNames{"同名", "同名"}, sink);
  ASSERT_FALSE(run.ok());
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(PipelineRun, OutputNamesThatCannotBeTakenStopTheRunBeforeAnythingIsWritten) {
  // A plain file where the workbook's folder should be: both names are taken before either file
  // is written, so the run stops with nothing written.
  dir.write("out/blocker", "a file, not a folder");
  SilentProgress sink;
  auto run = run_check_pipeline(source, rules, out, 15,
                                OutputNames{"副本.docx", "blocker/清单.xlsx"}, sink);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().kind, RunError::Kind::Message);
  EXPECT_EQ(fmt_run_error(run.error()), "写出 " + (out / "blocker/清单.xlsx").string() + " 失败：" +
                                            system_error_text(ENOTDIR));
  EXPECT_THAT(folder_names(out), ElementsAre("blocker"));

  // The other way round: a copy that cannot be written stops the run before the workbook.
  auto no_copy = run_check_pipeline(source, rules, out, 15,
                                    OutputNames{"blocker/副本.docx", "清单.xlsx"}, sink);
  ASSERT_FALSE(no_copy.ok());
  EXPECT_EQ(no_copy.error().kind, RunError::Kind::Message);
  EXPECT_THAT(folder_names(out), ElementsAre("blocker"));
}

TEST_F(PipelineRun, ADocumentNamedInGbkGetsOutputsAndAWorkbookNamedAsItsOwnerWroteIt) {
  // 投标文件.docx in GBK, as unpacked from an archive made on Chinese Windows.
  const fs::path gbk = fs::path(dir.path()) / "\xCD\xB6\xB1\xEA\xCE\xC4\xBC\xFE.docx";
  fs::rename(source, gbk);
  SilentProgress sink;
  auto run = run_check_pipeline(gbk, rules, out, 15, std::nullopt, sink);
  ASSERT_TRUE(run.ok()) << fmt_run_error(run.error());
  EXPECT_THAT(folder_names(out), ElementsAre("投标文件-带批注.docx", "投标文件-问题清单.xlsx"));
  // The workbook names the document it lists the findings of.
  Result<DocxPackage> workbook = open_docx_package(run->xlsx_path->native());
  ASSERT_TRUE(workbook.ok()) << workbook.error();
  Result<std::string> strings = read_part_bytes(*workbook, PartName("xl/sharedStrings.xml"));
  ASSERT_TRUE(strings.ok()) << strings.error();
  EXPECT_NE(strings->find(">投标文件.docx<"), std::string::npos) << *strings;
  EXPECT_EQ(strings->find("\xEF\xBF\xBD"), std::string::npos);
}

TEST(OutputFileName, TheNamesOfTheProgramsOwnOutputs) {
  const std::pair<const char*, bool> cases[] = {
      {"/o/甲-带批注.docx", true},
      {"/o/甲-带批注 (12).docx", true},
      {"/o/甲-带批注 (2)-带批注.DOCX", true},
      {"/o/甲-问题清单.xlsx", true},
      {"/o/甲-问题清单 (3).xlsx", true},
      // In GBK, as a commented copy made on Chinese Windows is named.
      {"/o/\xB5\xDA\xD2\xBB\xD5\xC2-\xB4\xF8\xC5\xFA\xD7\xA2.docx", true},
      {"/o/甲-带批注版.docx", false},
      {"/o/甲-问题清单.docx", false},
      {"/o/甲-带批注.xlsx", false},
      {"/o/甲.docx", false},
      {"/o/-带批注", false},
  };
  for (const auto& [path, output] : cases) EXPECT_EQ(is_output_file_name(path), output) << path;
}

// ---- File names ----

TEST(SafeFileStem, Cases) {
  const std::string long_name = [] {
    std::string s;
    for (int i = 0; i < 150; ++i) s += "标";
    return s;
  }();
  // Three bytes a character: 66 of them are the most that fit 200 bytes.
  std::string first_66;
  for (int i = 0; i < 66; ++i) first_66 += "标";
  const std::string ascii_150(150, 'a');
  const std::string first_120(120, 'a');
  std::string dot_at_120(119, 'a');
  const std::string dot_trimmed = dot_at_120;
  dot_at_120 += ".x";
  // 60 characters, "a", 10 characters: the 200th byte falls inside the 67th character.
  std::string mid_character;
  for (int i = 0; i < 60; ++i) mid_character += "标";
  mid_character += "a";
  std::string mid_character_cut = mid_character;
  for (int i = 0; i < 10; ++i) mid_character += "标";
  for (int i = 0; i < 6; ++i) mid_character_cut += "标";
  std::string eighty;
  for (int i = 0; i < 80; ++i) eighty += "投";
  // Bytes 199 and 200 are dots: cut there, then stripped like any trailing dot.
  const std::string dots_at_byte_200 = eighty.substr(0, 66 * 3) + "..投投";

  struct Case {
    std::string name, expected;
  } cases[] = {
      {"a:b?c", "a_b_c"},
      {"  报告. . ", "报告"},
      {"...", "文档"},
      {"", "文档"},
      {"   ", "文档"},
      {"con", "文档"},
      {"Lpt3", "文档"},
      {"NUL", "文档"},
      {"COM0", "COM0"},
      {"CON1", "CON1"},
      {"con.txt", "con.txt"},
      {"a\"b*c/d<e>f\\g|h", "a_b_c_d_e_f_g_h"},
      {"tab\there\x01", "tab_here_"},
      {"\u3000投标\u3000", "投标"},  // ideographic spaces are Python white space
      {".docx", ".docx"},
      {long_name, first_66},
      {ascii_150, first_120},
      {dot_at_120, dot_trimmed},
      {mid_character, mid_character_cut},
      {eighty, eighty.substr(0, 66 * 3)},
      {dots_at_byte_200, eighty.substr(0, 66 * 3)},
      {"MiXeD Case", "MiXeD Case"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(safe_file_stem(c.name, "文档"), c.expected) << c.name;
  }
  EXPECT_EQ(safe_file_stem("prn", "方案"), "方案");
}

TEST(DefaultOutputPaths, Cases) {
  const fs::path folder = "/out";
  struct Case {
    fs::path source;
    std::string stem;
  } cases[] = {
      {"/docs/投标文件.docx", "投标文件"},
      {"/docs/a.b.docx", "a.b"},
      {"/docs/.docx", ".docx"},
      {"/docs/x.", "x"},
      {"/docs/无扩展名", "无扩展名"},
      {"/docs/", "文档"},
      {"/docs/CON.docx", "文档"},
      {"/docs/a:b.docx", "a_b"},
      {"/docs/bad\xff.docx", "bad\uFFFD"},
  };
  for (const Case& c : cases) {
    auto [docx, xlsx] = default_output_paths(c.source, folder);
    EXPECT_EQ(docx, folder / (c.stem + "-带批注.docx")) << c.source;
    EXPECT_EQ(xlsx, folder / (c.stem + "-问题清单.xlsx")) << c.source;
  }
}

TEST(XlsxErrorToRunError, CarriesTheWriterText) {
  const RunError error = xlsx_error_to_run_error(XlsxError{"磁盘已满"});
  EXPECT_EQ(error.kind, RunError::Kind::Excel);
  EXPECT_EQ(fmt_run_error(error), "写出 Excel 失败：磁盘已满");
}

// ---- Refusals ----

constexpr const char* kParagraph = "<w:p><w:r><w:t>正文</w:t></w:r></w:p>";

// A package the checks cannot read correctly is refused whatever the rule set: a named-bid rule
// set that reads neither the body nor the properties must not check it as an empty document.
TEST(Refusals, HoldForEveryRuleSet) {
  const std::string strict =
      R"(<w:document xmlns:w="http://purl.oclc.org/ooxml/wordprocessingml/main">)"
      R"(<w:body><w:p><w:r><w:t>正文</w:t></w:r></w:p></w:body></w:document>)";
  struct Case {
    const char* name;
    DocxBuilder doc;
    std::string error;  // the start of the refusal's message
  };
  std::vector<Case> cases;
  cases.push_back({"Strict Open XML", DocxBuilder().document(strict),
                   "文档「bid.docx」无法检查：这是 Strict Open XML 格式的文档，本程序不支持。请在 "
                   "Word 中「另存为」，保存类型选「Word 文档 (*.docx)」，再检查另存的文件。"});
  cases.push_back(
      {"no body",
       DocxBuilder().document("<w:document xmlns:w=\"" + std::string(testdocx::kW) + "\"/>"),
       "文档「bid.docx」无法检查：主文档缺少 w:body，包结构已损坏。请在 Word 中打开它并另存为 "
       ".docx，再检查另存的文件。"});
  cases.push_back({"broken settings", DocxBuilder().body(kParagraph).settings("<w:settings"),
                   "文档「bid.docx」无法检查：部件 word/settings.xml 不是合法 XML："});
  cases.push_back({"broken properties", DocxBuilder().body(kParagraph).app_props("<Properties"),
                   "文档「bid.docx」无法检查：部件 docProps/app.xml 不是合法 XML："});
  const std::string quiet =
      "meta: {mode: 明标}\n"
      "identity: {check_doc_properties: false, check_generic_patterns: false, "
      "check_revisions: false, check_comments: false, check_field_codes: false, "
      "check_image_exif: false, review_all_images: false}\n"
      "sealing: {require_seal: true}\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto baseline = testdocx::run_check_baseline(c.doc);
    ASSERT_FALSE(baseline.ok());
    EXPECT_THAT(baseline.error(), ::testing::StartsWith(c.error));
    auto named = testdocx::run_check(c.doc, quiet);
    ASSERT_FALSE(named.ok());
    EXPECT_EQ(named.error(), baseline.error());
  }
  // The same rule set checks a readable document.
  EXPECT_TRUE(testdocx::run_check(DocxBuilder().body(kParagraph), quiet).ok());
}

// ---- Each part checked once ----

// A thousand header relationships naming the main part, a thousand naming one header: the run's
// findings are those of the document that names each part once.
TEST(OnePartOneStory, ManyRelationshipsToOnePartChangeNoFinding) {
  const std::string header_type =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";
  const auto bid = [&](bool repeated) {
    DocxBuilder doc = small_bid();
    doc.header(testdocx::wrap_w("w:hdr", R"(<w:p><w:r><w:t>某某公司投标文件</w:t></w:r></w:p>)"));
    for (int i = 0; repeated && i < 1000; ++i) {
      doc.relationship("word/document.xml", "rIdMain" + std::to_string(i), header_type,
                       "document.xml");
      doc.relationship("word/document.xml", "rIdAgain" + std::to_string(i), header_type,
                       "header1.xml");
    }
    return doc;
  };
  const auto texts = [](const testdocx::CheckRun& run) {
    return testdocx::flat_all(run.summary.findings, "{rule} @{part} {where} | {actual}");
  };
  const std::string rules = "headerfooter: {header: forbid}\nidentity: {blacklist: [某某公司]}\n";
  auto once = testdocx::run_check(bid(false), rules);
  auto repeated = testdocx::run_check(bid(true), rules);
  ASSERT_TRUE(once.ok()) << once.error();
  ASSERT_TRUE(repeated.ok()) << repeated.error();
  EXPECT_EQ(texts(*repeated), texts(*once));
  const std::vector<std::string> ids = testdocx::rule_ids(once->summary.findings);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "structure.header.forbidden"), 1);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "identity.blacklist"), 1);
}

// ---- The test helper for the check groups' golden tests ----

TEST(CheckRunHelper, RunsTheWholeCheckWithARuleText) {
  auto run = testdocx::run_check(small_bid(), "meta: {mode: 明标}\n", {.write_outputs = true});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->progress.front(), "字体 1/9");
  EXPECT_EQ(run->progress.back(), "表格 9/9");
  EXPECT_EQ(run->result["docx_name"], "bid-带批注.docx");
  EXPECT_EQ(run->result["xlsx_name"], "bid-问题清单.xlsx");
  ASSERT_TRUE(run->summary.xlsx_path);
  EXPECT_TRUE(fs::exists(*run->summary.xlsx_path));

  auto bad = testdocx::run_check(small_bid(), "meta: [\n");
  ASSERT_FALSE(bad.ok());
  EXPECT_THAT(bad.error(), ::testing::StartsWith("rule text: "));
}

}  // namespace
}  // namespace velqor
