#include "app/window_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "docx_builder.h"
#include "env_guard.h"
#include "subprocess.h"

namespace velqor::desktop {
namespace {

namespace fs = std::filesystem;
using testdocx::ProcessOutcome;
using testdocx::run_process;
using testdocx::TempDir;
using testing::EnvGuard;

const std::string kProgramExe = VELQOR_CHECK_EXE;

// A fresh user without any display: the window program gets as far as it can without one.
class NoDisplayUser {
 public:
  NoDisplayUser() {
    env_.set("HOME", home_.path());
    env_.set("XDG_CONFIG_HOME", home_.path() + "/config");
    env_.set("XDG_CACHE_HOME", home_.path() + "/cache");
    env_.set("DISPLAY", std::nullopt);
    env_.set("WAYLAND_DISPLAY", std::nullopt);
  }
  fs::path lock_file() const { return fs::path(home_.path()) / "config/velqor-check/running.lock"; }
  // A result of an earlier run left in the cache folder.
  fs::path leftover() const {
    return home_.write("cache/velqor-check/cache/run-7/报告-带批注.docx", "results");
  }

 private:
  TempDir home_;
  EnvGuard env_;
};

class HeldLock {
 public:
  explicit HeldLock(const fs::path& path) {
    fs::create_directories(path.parent_path());
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~HeldLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool locked() const { return locked_; }

 private:
  int fd_ = -1;
  bool locked_ = false;
};

TEST(RunGui, SecondCopyIsSentAwayAndLeavesTheCacheAlone) {
  NoDisplayUser user;
  const fs::path leftover = user.leftover();
  HeldLock running(user.lock_file());
  ASSERT_TRUE(running.locked());

  const ProcessOutcome plain = run_process({kProgramExe});
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(plain.err, "程序已经在运行了，请切换到已打开的窗口。\n");
  EXPECT_EQ(plain.out, "");

  // Unattended: no box to wait on, and a failure, since nothing was tested.
  const ProcessOutcome self_test = run_process({kProgramExe, "--self-test-ui"});
  EXPECT_EQ(self_test.exit_code, 1);
  EXPECT_EQ(self_test.err, "程序已经在运行了，请切换到已打开的窗口。\n");

  EXPECT_TRUE(fs::exists(leftover));
}

TEST(RunGui, StaleLockFileDoesNotBlockAndTheCacheIsWiped) {
  NoDisplayUser user;
  const fs::path leftover = user.leftover();
  fs::create_directories(user.lock_file().parent_path());
  {
    std::FILE* stale = std::fopen(user.lock_file().c_str(), "w");
    std::fclose(stale);
  }

  // Gets past the lock and the state; without a display the window cannot be made.
  const ProcessOutcome outcome = run_process({kProgramExe, "--self-test-ui"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_TRUE(outcome.err.starts_with("创建窗口失败：")) << outcome.err;
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_FALSE(fs::exists(leftover.parent_path()));
}

// Whether another process holds a flock on the file or folder (asked without waiting).
bool held_elsewhere(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

bool wait_until(const std::function<bool()>& ready, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    ::usleep(50'000);
  }
  return true;
}

// Needs a display: scripts/test runs it under a virtual one.
TEST(RunGuiTwoCopies, ASecondCopyAfterTheLockFileWasDeletedLeavesTheFirstCopysResults) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  TempDir home;
  EnvGuard env;
  env.set("HOME", home.path());
  env.set("XDG_CONFIG_HOME", home.path() + "/config");
  env.set("XDG_CACHE_HOME", home.path() + "/cache");
  const fs::path lock_file = fs::path(home.path()) / "config/velqor-check/running.lock";
  const fs::path cache = fs::path(home.path()) / "cache/velqor-check/cache";
  const std::string log = home.path() + "/first.log";

  const pid_t first = ::fork();
  if (first == 0) {
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    ::execl(kProgramExe.c_str(), kProgramExe.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(first, 0);
  const auto stop_first = [&] {
    ::kill(first, SIGTERM);
    int status = 0;
    ::waitpid(first, &status, 0);
  };
  if (!wait_until([&] { return held_elsewhere(lock_file) && held_elsewhere(cache); },
                  std::chrono::seconds(60))) {
    stop_first();
    FAIL() << "the first copy never held its lock and its cache folder";
  }
  // A run folder as the first copy's check leaves it, its results not moved out yet.
  const fs::path result = home.write("cache/velqor-check/cache/1-0/甲-带批注.docx", "results");

  ASSERT_TRUE(fs::remove(lock_file));
  const ProcessOutcome second =
      run_process({kProgramExe, "--self-test-ui"}, std::chrono::seconds(120));
  stop_first();
  // The second copy cannot tell that the first runs: it starts, answers the page and ends.
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_TRUE(fs::is_regular_file(result));
}

TEST(RunGui, SelfTestFlagAnywhereButFirstStartsTheWindowProgram) {
  NoDisplayUser user;
  const ProcessOutcome outcome =
      run_process({kProgramExe, "--self-test-ui", "--self-test", "a.docx", "out"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_TRUE(outcome.err.starts_with("创建窗口失败：")) << outcome.err;
}

TEST(WebViewFailureText, HintLinesIndentedBySeventeenSpaces) {
  const std::string text = web_view_failure_text("没有网页进程");
  EXPECT_TRUE(text.starts_with("创建界面失败：没有网页进程\n\n                 本程序的界面需要"));
  EXPECT_NE(text.find("\n                 Debian 12 "), std::string::npos);
  EXPECT_FALSE(text.ends_with("\n"));
}

// The page is loaded again after its web process ended three times within any minute; a fourth
// end within a minute of the first of those ends the program.
TEST(PageRestarts, ThreeWithinAMinuteThenTheProgramEnds) {
  using std::chrono::seconds;
  const auto start = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
  const struct {
    const char* what;
    std::vector<int> ends;  // seconds after the start
    std::vector<bool> allowed;
  } cases[] = {
      {"four ends in a minute", {0, 10, 20, 30}, {true, true, true, false}},
      {"the fourth a minute after the first", {0, 10, 20, 60}, {true, true, true, true}},
      {"a crash that comes back at once", {0, 1, 2, 3, 4}, {true, true, true, false, false}},
      {"one end every half minute",
       {0, 30, 60, 90, 120, 150},
       {true, true, true, true, true, true}},
      {"refused ends are not counted", {0, 1, 2, 3, 61}, {true, true, true, false, true}},
  };
  for (const auto& c : cases) {
    PageRestarts restarts;
    std::vector<bool> allowed;
    for (int at : c.ends) allowed.push_back(restarts.allow(start + seconds(at)));
    EXPECT_EQ(allowed, c.allowed) << c.what;
  }
}

TEST(PageRestarts, TheNoteAndTheFailureSayWhatHappened) {
  EXPECT_EQ(page_restart_note(PageEnd::kCrashed, false),
            "界面的网页进程意外退出，已重新载入界面。");
  EXPECT_EQ(page_restart_note(PageEnd::kMemoryLimit, true),
            "界面的网页进程超出内存上限，已被结束，已重新载入界面。正在进行的检查已取消，请重新开始"
            "检查。");
  EXPECT_EQ(
      page_failure_text(PageEnd::kEnded),
      "界面的网页进程被结束，一分钟内重新载入了 3 次仍不能恢复，程序只好退出。请重新打开程序；"
      "若一再如此，请检查内存是否够用，或重新安装 WebKitGTK 4.1 运行库（libwebkit2gtk-4.1-0）"
      "。");
}

}  // namespace
}  // namespace velqor::desktop
