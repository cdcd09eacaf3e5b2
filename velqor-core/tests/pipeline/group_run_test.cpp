/*
 * Drives run_group_table over four scripted groups whose behaviour each test sets in g_script. A
 * sink records every call and the thread it came on. The tests pin the order: before each group
 * the sink is asked is_cancelled, and after it progress reports the group's display with
 * done/total. A failing result, a thrown exception or a cancel ends the run before any later
 * group. CheckContext::stop_requested reaches the run's sink only while a run is under way.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "checks/common/scoping.h"
#include "docx_builder.h"
#include "finding_text.h"
#include "opened_docx.h"
#include "pipeline/pipeline.h"

namespace velqor {
namespace {

using testdocx::rule_ids;
using ::testing::Each;
using ::testing::ElementsAre;

// ---- Four scripted groups ----

// What each scripted group does in the current test; set before the run, read by the groups.
std::array<std::function<FindingsResult()>, 4> g_script;

// Each instantiation is a plain function pointer forwarding to slot I, so the constexpr table can
// point at behaviour a test changes at run time.
template <std::size_t I>
FindingsResult scripted_group(const CheckContext&) {
  return g_script[I]();
}

// The second field is the display text the sink's progress calls carry.
constexpr std::array<CheckGroup, 4> kScriptedGroups = {{
    {"a", "甲", &scripted_group<0>},
    {"b", "乙", &scripted_group<1>},
    {"c", "丙", &scripted_group<2>},
    {"d", "丁", &scripted_group<3>},
}};

// Findings holding only a rule id, which is all rule_ids needs to compare order.
std::vector<Finding> findings_with_ids(std::initializer_list<const char*> ids) {
  std::vector<Finding> findings;
  for (const char* id : ids) {
    Finding finding;
    finding.rule_id = id;
    findings.push_back(std::move(finding));
  }
  return findings;
}

// Records every call with the thread it came on; answers is_cancelled with true from its
// `cancel_at`-th question on (never with 0).
class ThreadRecordingSink final : public ProgressSink {
 public:
  // With 3, the first two questions answer false and the third and every later one true.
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
    // Because && short-circuits, asked_ is counted only when cancel_at_ is nonzero.
    return cancel_at_ != 0 && ++asked_ >= cancel_at_;
  }
  // Keeps only the progress calls by dropping the question markers.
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
  // A fatal assertion here makes gtest skip the test body, so no test runs with a null context.
  void SetUp() override {
    testdocx::DocxBuilder doc;
    doc.body(R"(<w:p><w:r><w:t>第一章 总体方案</w:t></w:r></w:p>)");
    opened = testdocx::open_built(doc);
    ASSERT_TRUE(opened.parts);
    auto built = build_check_context(*opened.parts, rules);
    ASSERT_TRUE(built.ok());
    context = std::make_unique<CheckContext>(std::move(built).value());
  }
  // Empties every slot so no lambda capturing a finished test's locals by reference stays in the
  // global.
  void TearDown() override { g_script = {}; }

  testdocx::OpenedDocx opened;
  RuleSet rules;
  std::unique_ptr<CheckContext> context;
};

TEST_F(GroupRun, GroupsRunInTurnOnTheCallingThread) {
  std::vector<std::thread::id> ran_on;
  const std::array<std::vector<Finding>, 4> lists = {
      findings_with_ids({"a.1", "a.2"}), findings_with_ids({}), findings_with_ids({"c.1"}),
      findings_with_ids({"d.1"})};
  for (std::size_t i = 0; i < 4; ++i) {
    // i is captured by value so each slot returns its own list.
    g_script[i] = [&ran_on, &lists, i]() -> FindingsResult {
      ran_on.push_back(std::this_thread::get_id());
      return lists[i];
    };
  }
  ThreadRecordingSink sink;
  auto run = run_group_table(kScriptedGroups, *context, sink);
  ASSERT_TRUE(run.ok());
  EXPECT_THAT(rule_ids(*run), ElementsAre("a.1", "a.2", "c.1", "d.1"));
  // Each group gets a question and then a report, done running 1 to 4 of 4; group b's empty list
  // is still reported.
  EXPECT_THAT(sink.calls, ElementsAre("?", "甲 1/4", "?", "乙 2/4", "?", "丙 3/4", "?", "丁 4/4"));
  EXPECT_THAT(sink.threads, Each(std::this_thread::get_id()));
  EXPECT_THAT(ran_on, Each(std::this_thread::get_id()));
  EXPECT_EQ(ran_on.size(), 4u);
}

TEST_F(GroupRun, AFailingGroupEndsTheRun) {
  bool later_ran = false;
  g_script[0] = [] { return FindingsResult(findings_with_ids({"a.1"})); };
  g_script[1] = []() -> FindingsResult { return unexpected(RunError::message("乙出错")); };
  g_script[2] = [&]() -> FindingsResult {
    later_ran = true;
    return std::vector<Finding>{};
  };
  // Slot 3 copies slot 2's closure, so later_ran would show either one running.
  g_script[3] = g_script[2];
  ThreadRecordingSink sink;
  auto run = run_group_table(kScriptedGroups, *context, sink);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), RunError::message("乙出错"));
  // Group b was asked about, but its failure came before any report, and nothing is asked after
  // it.
  EXPECT_THAT(sink.calls, ElementsAre("?", "甲 1/4", "?"));
  EXPECT_FALSE(later_ran);
}

TEST_F(GroupRun, AThrownExceptionReachesTheCaller) {
  g_script[0] = [] { return FindingsResult(std::vector<Finding>{}); };
  g_script[1] = []() -> FindingsResult { throw std::runtime_error("乙抛出"); };
  ThreadRecordingSink sink;
  EXPECT_THROW((void)run_group_table(kScriptedGroups, *context, sink), std::runtime_error);
  // A thrown exception leaves the same trail as a returned failure: no report for the throwing
  // group.
  EXPECT_THAT(sink.calls, ElementsAre("?", "甲 1/4", "?"));
}

TEST_F(GroupRun, CancellationStartsNoFurtherGroup) {
  std::array<bool, 4> ran{};
  for (std::size_t i = 0; i < 4; ++i) {
    g_script[i] = [&ran, i]() -> FindingsResult {
      ran[i] = true;
      return findings_with_ids({"x"});
    };
  }
  // The third question, the one before group c, answers true, so only a and b run.
  ThreadRecordingSink sink(3);
  auto run = run_group_table(kScriptedGroups, *context, sink);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), RunError::cancelled());
  EXPECT_THAT(ran, ElementsAre(true, true, false, false));
  EXPECT_THAT(sink.calls, ElementsAre("?", "甲 1/4", "?", "乙 2/4", "?"));
}

// The slow steps inside a group (pictures) ask the run's sink through the context, so a cancel
// need not wait for the group's end; once the sink has said stop, the answer stays.
TEST_F(GroupRun, GroupsAskTheSinkFromInside) {
  std::vector<bool> answers;
  g_script[0] = [&]() -> FindingsResult {
    for (int i = 0; i < 3; ++i) answers.push_back(context->stop_requested());
    if (answers.back()) return unexpected(RunError::cancelled());
    return std::vector<Finding>{};
  };
  ThreadRecordingSink sink(3);
  auto run = run_group_table(kScriptedGroups, *context, sink);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), RunError::cancelled());
  // The run's question before group a is the sink's first. The group's first stop_requested is the
  // second (false), its second is the third (true), and its third answers true from the kept stop
  // without asking, so the sink sees three questions.
  EXPECT_THAT(answers, ElementsAre(false, true, true));
  EXPECT_THAT(sink.calls, ElementsAre("?", "?", "?"));
  // Outside a run the context answers by itself.
  EXPECT_FALSE(context->stop_requested());
  // After the run, the context no longer reaches the sink: calls stays at three.
  EXPECT_THAT(sink.calls, ElementsAre("?", "?", "?"));
}

}  // namespace
}  // namespace velqor
