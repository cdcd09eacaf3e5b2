#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "checks/common/scoping.h"
#include "docx_builder.h"
#include "opened_docx.h"
#include "pipeline/engine_thread.h"
#include "pipeline/pipeline.h"
#include "ruleset/baseline.h"
#include "ruleset/services.h"

namespace velqor {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ---- Four scripted groups ----

// What each scripted group does in the current test; set before the run, read by the groups.
std::array<std::function<FindingsResult()>, 4> g_script;

template <std::size_t I>
FindingsResult scripted_group(const CheckContext&) {
  return g_script[I]();
}

constexpr std::array<CheckGroup, 4> kScriptedGroups = {{
    {"a", "甲", &scripted_group<0>},
    {"b", "乙", &scripted_group<1>},
    {"c", "丙", &scripted_group<2>},
    {"d", "丁", &scripted_group<3>},
}};

std::vector<Finding> findings_with_ids(std::initializer_list<const char*> ids) {
  std::vector<Finding> findings;
  for (const char* id : ids) {
    Finding finding;
    finding.rule_id = id;
    findings.push_back(std::move(finding));
  }
  return findings;
}

std::vector<std::string> rule_ids(const std::vector<Finding>& findings) {
  std::vector<std::string> ids;
  for (const Finding& finding : findings) ids.push_back(finding.rule_id);
  return ids;
}

// A flag one group raises and another waits for. The wait gives up after a while, so that a
// scheduling fault fails the test instead of hanging it.
class Signal {
 public:
  void raise() { raised_ = true; }
  bool wait() const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!raised_) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool raised() const { return raised_; }

 private:
  std::atomic<bool> raised_{false};
};

// Records every call with the thread it came on; answers is_cancelled with true from its
// `cancel_at`-th question on (never with 0).
class ThreadRecordingSink final : public ProgressSink {
 public:
  explicit ThreadRecordingSink(std::size_t cancel_at = 0) : cancel_at_(cancel_at) {}
  std::vector<std::string> calls;
  std::vector<std::thread::id> threads;

  void progress(std::string_view display, std::size_t done, std::size_t total) override {
    calls.push_back(std::string(display) + " " + std::to_string(done) + "/" +
                    std::to_string(total));
    threads.push_back(std::this_thread::get_id());
  }
  bool is_cancelled() override {
    calls.push_back("?");
    threads.push_back(std::this_thread::get_id());
    return cancel_at_ != 0 && ++asked_ >= cancel_at_;
  }
  std::vector<std::string> reports() const {
    std::vector<std::string> out;
    for (const std::string& call : calls) {
      if (call != "?") out.push_back(call);
    }
    return out;
  }

 private:
  std::size_t cancel_at_;
  std::size_t asked_ = 0;
};

class GroupRun : public ::testing::Test {
 protected:
  void SetUp() override {
    testdocx::DocxBuilder doc;
    doc.body(R"(<w:p><w:r><w:t>第一章 总体方案</w:t></w:r></w:p>)");
    opened = testdocx::open_built(doc);
    ASSERT_TRUE(opened.parts);
    auto built = build_check_context(*opened.parts, rules);
    ASSERT_TRUE(built.ok());
    context = std::make_unique<CheckContext>(std::move(built).value());
  }
  void TearDown() override { g_script = {}; }

  testdocx::OpenedDocx opened;
  RuleSet rules;
  std::unique_ptr<CheckContext> context;
};

TEST_F(GroupRun, LaterGroupsFinishingFirstChangeNeitherOrderNorReports) {
  Signal others_done[3];
  std::atomic<bool> first_gave_up{false};
  std::vector<std::string> worker_names(4);
  std::vector<std::size_t> worker_stacks(4);
  auto note_thread = [&](std::size_t i) {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    worker_names[i] = name;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      pthread_attr_getstacksize(&attributes, &worker_stacks[i]);
      pthread_attr_destroy(&attributes);
    }
  };
  g_script[0] = [&]() -> FindingsResult {
    note_thread(0);
    for (const Signal& done : others_done) {
      if (!done.wait()) first_gave_up = true;
    }
    return findings_with_ids({"a.1", "a.2"});
  };
  for (std::size_t i = 1; i < 4; ++i) {
    g_script[i] = [&, i]() -> FindingsResult {
      note_thread(i);
      auto found = findings_with_ids({i == 1 ? "b.1" : i == 2 ? "c.1" : "d.1"});
      others_done[i - 1].raise();
      return found;
    };
  }
  ThreadRecordingSink sink;
  auto run = run_group_table(kScriptedGroups, *context, sink, 4);
  ASSERT_TRUE(run.ok()) << fmt_run_error(run.error());
  EXPECT_FALSE(first_gave_up) << "the groups did not run side by side";
  EXPECT_THAT(rule_ids(*run), ElementsAre("a.1", "a.2", "b.1", "c.1", "d.1"));
  // Every group was asked for before the first finished, and none is reported before 甲.
  EXPECT_THAT(sink.calls, ElementsAre("?", "?", "?", "?", "甲 1/4", "乙 2/4", "丙 3/4", "丁 4/4"));
  EXPECT_THAT(sink.threads, Each(std::this_thread::get_id()));
  EXPECT_THAT(worker_names, Each(std::string(kWorkerThreadName)));
  EXPECT_THAT(worker_stacks, Each(::testing::Ge(kEngineStackBytes)));
}

TEST_F(GroupRun, OneThreadRunsTheGroupsInTurnOnTheCallingThread) {
  std::vector<std::thread::id> ran_on;
  for (std::size_t i = 0; i < 4; ++i) {
    g_script[i] = [&ran_on]() -> FindingsResult {
      ran_on.push_back(std::this_thread::get_id());
      return std::vector<Finding>{};
    };
  }
  ThreadRecordingSink sink;
  auto run = run_group_table(kScriptedGroups, *context, sink, 1);
  ASSERT_TRUE(run.ok());
  EXPECT_THAT(sink.calls, ElementsAre("?", "甲 1/4", "?", "乙 2/4", "?", "丙 3/4", "?", "丁 4/4"));
  EXPECT_THAT(ran_on, ElementsAre(std::this_thread::get_id(), std::this_thread::get_id(),
                                  std::this_thread::get_id(), std::this_thread::get_id()));
}

// The outcome of a run is the one running the groups in turn gives, whatever finishes first.
class GroupRunThreads : public GroupRun, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(GroupRunThreads, FirstFailureInTableOrderDecides) {
  Signal third_failed;
  g_script[0] = [] { return FindingsResult(findings_with_ids({"a.1"})); };
  g_script[1] = [&]() -> FindingsResult {
    third_failed.wait();
    return unexpected(RunError::message("乙出错"));
  };
  g_script[2] = [&]() -> FindingsResult {
    third_failed.raise();
    return unexpected(RunError::message("丙出错"));
  };
  std::atomic<bool> fourth_ran{false};
  g_script[3] = [&]() -> FindingsResult {
    fourth_ran = true;
    return std::vector<Finding>{};
  };
  if (GetParam() == 1) third_failed.raise();  // in turn, the third never runs
  ThreadRecordingSink sink;
  auto run = run_group_table(kScriptedGroups, *context, sink, GetParam());
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), RunError::message("乙出错"));
  EXPECT_THAT(sink.reports(), ElementsAre("甲 1/4"));
  if (GetParam() == 1) {
    EXPECT_FALSE(fourth_ran);
  }
}

TEST_P(GroupRunThreads, AThrownExceptionReachesTheCallerUnlessAnEarlierGroupFailed) {
  g_script[0] = [] { return FindingsResult(std::vector<Finding>{}); };
  g_script[1] = []() -> FindingsResult { throw std::runtime_error("乙抛出"); };
  g_script[2] = [] { return FindingsResult(std::vector<Finding>{}); };
  g_script[3] = [] { return FindingsResult(std::vector<Finding>{}); };
  ThreadRecordingSink sink;
  EXPECT_THROW((void)run_group_table(kScriptedGroups, *context, sink, GetParam()),
               std::runtime_error);
  EXPECT_THAT(sink.reports(), ElementsAre("甲 1/4"));
  EXPECT_THAT(sink.threads, Each(std::this_thread::get_id()));

  // The first group fails after the second has thrown: its error is the outcome.
  Signal second_threw;
  g_script[0] = [&]() -> FindingsResult {
    second_threw.wait();
    return unexpected(RunError::message("甲出错"));
  };
  g_script[1] = [&]() -> FindingsResult {
    second_threw.raise();
    throw std::runtime_error("乙抛出");
  };
  if (GetParam() == 1) second_threw.raise();
  ThreadRecordingSink second_sink;
  auto run = run_group_table(kScriptedGroups, *context, second_sink, GetParam());
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), RunError::message("甲出错"));
  EXPECT_THAT(second_sink.reports(), IsEmpty());
}

TEST_P(GroupRunThreads, CancellationStartsNoFurtherGroupAndLetsRunningOnesFinish) {
  std::array<std::atomic<bool>, 4> ran{};
  for (std::size_t i = 0; i < 4; ++i) {
    g_script[i] = [&ran, i]() -> FindingsResult {
      // Slow enough that the third question comes while the first two still run side by side.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ran[i] = true;
      return findings_with_ids({"x"});
    };
  }
  ThreadRecordingSink sink(3);
  auto run = run_group_table(kScriptedGroups, *context, sink, GetParam());
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), RunError::cancelled());
  EXPECT_TRUE(ran[0] && ran[1]);
  EXPECT_FALSE(ran[2] || ran[3]);
  EXPECT_THAT(sink.reports(), ElementsAre("甲 1/4", "乙 2/4"));
  EXPECT_EQ(std::count(sink.calls.begin(), sink.calls.end(), "?"), 3);
}

INSTANTIATE_TEST_SUITE_P(Threads, GroupRunThreads, ::testing::Values(1u, 4u));

TEST(CheckGroupThreads, BetweenOneAndFour) {
  EXPECT_GE(check_group_threads(), 1u);
  EXPECT_LE(check_group_threads(), kMaxCheckGroupThreads);
  EXPECT_EQ(kMaxCheckGroupThreads, 4u);
}

// The real groups on the sample bid give the same findings side by side as in turn.
TEST(CheckGroupsSideBySide, SameFindingsAsInTurn) {
  const std::filesystem::path sample =
      std::filesystem::path(VELQOR_SOURCE_DIR) / "samples" / "样例技术标.docx";
  if (!std::filesystem::exists(sample)) GTEST_SKIP() << "no sample bid at " << sample;
  auto rules = load_baseline_rule_set();
  ASSERT_TRUE(rules.ok());
  std::vector<std::vector<Finding>> outcomes;
  for (std::size_t threads : {1u, 4u}) {
    auto package = open_docx_package(sample.string());
    ASSERT_TRUE(package.ok());
    auto parts = collect_standard_parts(*package);
    ASSERT_TRUE(parts.ok());
    auto context = build_check_context(*parts, *rules);
    ASSERT_TRUE(context.ok());
    ThreadRecordingSink sink;
    auto found = run_group_table(CHECK_GROUPS, *context, sink, threads);
    ASSERT_TRUE(found.ok()) << fmt_run_error(found.error());
    EXPECT_THAT(sink.reports(),
                ElementsAre("字体 1/9", "身份痕迹 2/9", "版面 3/9", "页面 4/9", "段落 5/9",
                            "标点与空白 6/9", "签章 7/9", "结构 8/9", "表格 9/9"));
    outcomes.push_back(std::move(found).value());
  }
  EXPECT_FALSE(outcomes[0].empty());
  EXPECT_EQ(outcomes[0], outcomes[1]);
}

}  // namespace
}  // namespace velqor
