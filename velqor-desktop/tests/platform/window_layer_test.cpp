#include "platform/window_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docx_builder.h"
#include "env_guard.h"
#include "files.h"
#include "subprocess.h"

namespace velqor::desktop {
namespace {

namespace fs = std::filesystem;
using testdocx::ProcessOutcome;
using testdocx::run_process;
using testdocx::TempDir;
using testing::EnvGuard;

const fs::path kExe = VELQOR_CHECK_EXE;

// The shared libraries the program names in its dynamic section, as readelf lists them.
std::vector<std::string> needed_libraries(const fs::path& program) {
  std::vector<std::string> needed;
  const std::string command = "readelf -d '" + program.string() + "' 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return needed;
  std::array<char, 512> line{};
  while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
    const std::string text(line.data());
    if (text.find("(NEEDED)") == std::string::npos) continue;
    const auto open = text.find('[');
    const auto close = text.find(']', open);
    if (open != std::string::npos && close != std::string::npos) {
      needed.push_back(text.substr(open + 1, close - open - 1));
    }
  }
  ::pclose(pipe);
  return needed;
}

bool have_readelf() { return std::system("readelf --version >/dev/null 2>&1") == 0; }

TEST(WindowLayer, ProgramLoadsNoWindowLibraryAtStart) {
  if (!have_readelf()) GTEST_SKIP() << "readelf is not installed";
  const std::vector<std::string> needed = needed_libraries(kExe);
  ASSERT_FALSE(needed.empty()) << kExe;
  // GIO too: the file manager is asked through it only once a file is shown.
  for (const std::string& library : needed) {
    for (const std::string part : {"gtk", "gdk", "webkit", "javascriptcore", "soup", "gio"}) {
      EXPECT_EQ(library.find(part), std::string::npos) << library;
    }
  }
#ifdef VELQOR_HAVE_GTK
  // The module beside it is where the window libraries went.
  const std::vector<std::string> module = needed_libraries(kExe.parent_path() / kWindowLayerFile);
  EXPECT_TRUE(std::ranges::any_of(module, [](const std::string& library) {
    return library.starts_with("libwebkit2gtk-4.1.so");
  }));
#endif
}

#ifdef VELQOR_HAVE_GTK

// A copy of the program alone in a folder of its own, with whatever module a case puts beside
// it, run as the window program by a user without a display.
class CopiedProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("HOME", home_.path());
    env_.set("XDG_CONFIG_HOME", home_.path() + "/config");
    env_.set("XDG_CACHE_HOME", home_.path() + "/cache");
    env_.set("DISPLAY", std::nullopt);
    env_.set("WAYLAND_DISPLAY", std::nullopt);
    fs::create_directories(folder());
    fs::copy_file(kExe, program());
  }
  // The folder of the copy: a folder of the temporary one, named `name` (the temporary folder
  // itself when empty).
  void place_in(const std::string& name) { folder_name_ = name; }
  fs::path folder() const { return fs::path(folder_.path()) / folder_name_; }
  fs::path program() const { return folder() / "velqor-check"; }
  fs::path module() const { return folder() / kWindowLayerFile; }
  ProcessOutcome run(const std::vector<std::string>& args = {}) const {
    std::vector<std::string> argv{program().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv);
  }

 private:
  TempDir folder_;
  std::string folder_name_;
  TempDir home_;
  EnvGuard env_;
};

TEST_F(CopiedProgram, WithoutItsModuleTheWindowFailsWithAReasonAndTheSelfTestRuns) {
  const ProcessOutcome window = run({"--self-test-ui"});
  EXPECT_EQ(window.exit_code, 1);
  EXPECT_EQ(window.err, "创建窗口失败：找不到窗口模块 " + module().string() + "\n");
  EXPECT_EQ(window.out, "");

  // The module is looked for beside the program only, whatever the library path says.
  EnvGuard library_path;
  library_path.set("LD_LIBRARY_PATH", kExe.parent_path().string());
  EXPECT_EQ(run().err, window.err);

  const ProcessOutcome usage = run({"--self-test"});
  EXPECT_EQ(usage.exit_code, 2);
  EXPECT_EQ(usage.err, "用法：velqor-check --self-test <文档.docx> <输出目录>\n");
}

TEST_F(CopiedProgram, AModuleThatCannotBeLoadedIsReported) {
  {
    std::FILE* file = std::fopen(module().c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("not a library\n", file);
    std::fclose(file);
  }
  const ProcessOutcome outcome = run();
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_TRUE(outcome.err.starts_with("创建窗口失败：无法载入窗口模块：")) << outcome.err;
  EXPECT_NE(outcome.err.find(module().string()), std::string::npos) << outcome.err;
}

TEST_F(CopiedProgram, AModuleOfAnotherVersionIsRefused) {
  fs::copy_file(VELQOR_STALE_WINDOW_MODULE, module());
  const ProcessOutcome outcome = run({"--self-test-ui"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.err, "创建窗口失败：窗口模块 " + module().string() + " 与本程序的版本不符\n");
}

// The copy in a folder whose name holds terminal controls: each start-up failure quotes the folder
// with them as escapes, and nothing of the output acts on a terminal.
class CopiedProgramInAHostileFolder : public CopiedProgram {
 protected:
  CopiedProgramInAHostileFolder() { place_in(std::string(testdocx::kTerminalControls)); }
  // The module's path as the messages quote it.
  std::string quoted_module() const {
    const std::string path = module().string();
    const std::string_view controls = testdocx::kTerminalControls;
    return path.substr(0, path.find(controls)) + std::string(testdocx::kTerminalControlsEscaped) +
           path.substr(path.find(controls) + controls.size());
  }
};

TEST_F(CopiedProgramInAHostileFolder, StartUpFailuresQuoteTheFolderEscaped) {
  struct Case {
    const char* what;
    std::optional<std::string> module;  // the bytes of the module beside the program
    std::string err;                    // what standard error starts with
  };
  const Case cases[] = {
      {"no module", std::nullopt, "创建窗口失败：找不到窗口模块 " + quoted_module() + "\n"},
      {"a module of another version", testdocx::read_file_bytes(VELQOR_STALE_WINDOW_MODULE),
       "创建窗口失败：窗口模块 " + quoted_module() + " 与本程序的版本不符\n"},
      // In the loader's own words, which begin with the path.
      {"no library", "not a library\n", "创建窗口失败：无法载入窗口模块：" + quoted_module()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(module());
    if (c.module) std::ofstream(module(), std::ios::binary) << *c.module;
    const ProcessOutcome outcome = run({"--self-test-ui"});
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.err.substr(0, c.err.size()), c.err);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(testdocx::terminal_control_in(outcome.err), "");
  }
}

#endif

}  // namespace
}  // namespace velqor::desktop
