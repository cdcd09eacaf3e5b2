/*
 * Runs the built check program as a child process under a throwaway home with no display, and
 * checks how it starts. A second copy is turned away while another process holds the lock. A lock
 * file that nobody holds does not block start-up, and the cache is then wiped. NoDisplayUser
 * points HOME and the XDG config and cache variables into a temporary folder and clears both
 * display variables. HeldLock must take the program's own lock file before run_process is called.
 */
#include "gui.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "docx_builder.h"
#include "env_guard.h"
#include "subprocess.h"

namespace velqor::desktop {
namespace {

namespace fs = std::filesystem;
using testdocx::TempDir;
using testing::EnvGuard;
using testing::ProcessOutcome;
using testing::run_process;

// The program path is filled in by the build through the VELQOR_CHECK_EXE macro.
const std::string kExe = VELQOR_CHECK_EXE;

// A fresh user without any display: the window program gets as far as it can without one.
class NoDisplayUser {
 public:
  NoDisplayUser() {
    env_.set("HOME", home_.path());
    env_.set("XDG_CONFIG_HOME", home_.path() + "/config");
    env_.set("XDG_CACHE_HOME", home_.path() + "/cache");
    // With both display variables unset no window can be made, so a run that gets past the lock
    // stops at window creation.
    env_.set("DISPLAY", std::nullopt);
    env_.set("WAYLAND_DISPLAY", std::nullopt);
  }
  // Sits under the config home set above, so it is the same lock file the program checks.
  fs::path lock_file() const { return fs::path(home_.path()) / "config/velqor-check/running.lock"; }
  // A result of an earlier run left in the cache folder.
  fs::path leftover() const {
    // The non-ASCII file name checks that wiping also copes with such names.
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
    // O_CLOEXEC keeps this descriptor from being inherited by the child that run_process starts.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // LOCK_NB makes a taken lock fail at once instead of waiting. locked_ stays false if either
    // open or flock fails.
    locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~HeldLock() {
    // Closing the descriptor releases the flock.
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

  // Being sent away counts as a normal end on a plain start, hence exit code 0.
  const ProcessOutcome plain = run_process({kExe});
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(plain.err, "程序已经在运行了，请切换到已打开的窗口。\n");
  EXPECT_EQ(plain.out, "");

  // Unattended: no box to wait on, and a failure, since nothing was tested.
  const ProcessOutcome self_test = run_process({kExe, "--self-test-ui"});
  EXPECT_EQ(self_test.exit_code, 1);
  EXPECT_EQ(self_test.err, "程序已经在运行了，请切换到已打开的窗口。\n");

  // The cache is left alone because this copy never won the lock.
  EXPECT_TRUE(fs::exists(leftover));
}

TEST(RunGui, StaleLockFileDoesNotBlockAndTheCacheIsWiped) {
  NoDisplayUser user;
  const fs::path leftover = user.leftover();
  fs::create_directories(user.lock_file().parent_path());
  {
    // The file exists, but no process holds a flock on it.
    std::FILE* stale = std::fopen(user.lock_file().c_str(), "w");
    std::fclose(stale);
  }

  // Gets past the lock and the state; without a display the window cannot be made.
  const ProcessOutcome outcome = run_process({kExe, "--self-test-ui"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_TRUE(outcome.err.starts_with("创建窗口失败：")) << outcome.err;
  EXPECT_FALSE(fs::exists(leftover));
  // The whole run folder is removed, not just the file inside it.
  EXPECT_FALSE(fs::exists(leftover.parent_path()));
}

TEST(RunGui, SelfTestFlagAnywhereButFirstStartsTheWindowProgram) {
  NoDisplayUser user;
  // --self-test is not the first argument here, so the window program starts and then fails for
  // lack of a display.
  const ProcessOutcome outcome =
      run_process({kExe, "--self-test-ui", "--self-test", "a.docx", "out"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_TRUE(outcome.err.starts_with("创建窗口失败：")) << outcome.err;
}

TEST(WebViewFailureText, HintLinesIndentedBySeventeenSpaces) {
  const std::string text = web_view_failure_text("没有网页进程");
  // Hint lines start after a newline and seventeen spaces, and the text has no final newline.
  EXPECT_TRUE(text.starts_with("创建界面失败：没有网页进程\n\n                 本程序的界面需要"));
  EXPECT_NE(text.find("\n                 Debian 12 "), std::string::npos);
  EXPECT_FALSE(text.ends_with("\n"));
}

}  // namespace
}  // namespace velqor::desktop
