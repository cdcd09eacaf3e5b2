/*
 * Checks how LinuxPlatform hands paths to xdg-open and how it words its failures. Each argument
 * must arrive whole, and a name that looks like an option is made absolute. A nonzero exit, a
 * missing program and a death by signal each give their own message. Revealing a file with no file
 * manager opens its parent folder. The fixture's environment changes go through its EnvGuard
 * member.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "docx_builder.h"
#include "env_guard.h"
#include "file_text.h"
#include "platform/linux_platform.h"

namespace velqor::desktop {
namespace {

namespace fs = std::filesystem;
using testdocx::TempDir;
using testing::EnvGuard;
using testing::read_text;

// A stub xdg-open first on PATH that records its arguments and ends with `status`; no session
// bus, so revealing falls back to opening the folder.
class LinuxActions : public ::testing::Test {
 protected:
  void stub(int status) {
    const fs::path bin = fs::path(dir.path()) / "bin";
    fs::create_directories(bin);
    const fs::path script = bin / "xdg-open";
    // Brackets around each argument show whether one was split or merged; the echo ends that
    // call's line in the log.
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\" >> '" << log()
                          << "'; done\necho >> '" << log() << "'\nexit " << status << "\n";
    // owner_all includes the execute bit, so the script can run as a program.
    fs::permissions(script, fs::perms::owner_all);
    // PATH holds only the stub's folder, so no other xdg-open can be found first.
    env.set("PATH", bin.string());
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.path() + "/no-bus");
  }
  std::string log() const { return dir.path() + "/opened.log"; }
  TempDir dir;
  EnvGuard env;
  LinuxPlatform platform;
};

TEST_F(LinuxActions, OpenPassesThePathAsOneArgument) {
  stub(0);
  // The path holds a space, a semicolon, $(x), both quote kinds and a backslash; the log must show
  // it as one unchanged argument.
  ASSERT_TRUE(platform.open_with_default_app("/tmp/a b;$(x) '\"\\c.docx").ok());
  // A name that looks like an option is made absolute.
  ASSERT_TRUE(platform.open_with_default_app("-n.docx").ok());
  // The relative option-like name is resolved against the current directory.
  EXPECT_EQ(read_text(log()),
            "[/tmp/a b;$(x) '\"\\c.docx]\n[" + (fs::current_path() / "-n.docx").string() + "]\n");
}

TEST_F(LinuxActions, Failures) {
  stub(4);
  auto status = platform.open_with_default_app("/tmp/x.docx");
  ASSERT_FALSE(status.ok());
  // The stub's exit status 4 is quoted in the message.
  EXPECT_EQ(status.error(), "打开失败：xdg-open 退出码 4");
  auto revealed = platform.reveal_in_explorer("/tmp/d/x.docx");
  ASSERT_FALSE(revealed.ok());
  EXPECT_EQ(revealed.error(), "打开资源管理器失败：xdg-open 退出码 4");
  // This folder is never created, so xdg-open cannot be found on PATH.
  env.set("PATH", dir.path() + "/empty");
  auto missing = platform.open_with_default_app("/tmp/x.docx");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "打开失败：找不到文件或文件夹");
  // sh kills itself with signal 9, which is reported by the program's path and the signal number.
  EXPECT_EQ(run_program("/bin/sh", {"-c", "kill -9 $$"}).error(), "/bin/sh 被信号 9 终止");
}

TEST_F(LinuxActions, RevealWithoutAFileManagerOpensTheFolder) {
  stub(0);
  ASSERT_TRUE(platform.reveal_in_explorer("/tmp/甲/乙-带批注.docx").ok());
  // Only the parent folder is passed, not the file itself.
  EXPECT_EQ(read_text(log()), "[/tmp/甲]\n");
}

}  // namespace
}  // namespace velqor::desktop
