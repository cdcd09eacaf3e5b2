#include "gui.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/instance_lock.h"
#include "bridge/transport.h"
#include "self_test.h"

#ifdef VELQOR_HAVE_GTK
#include "platform/gtk/dialogs.h"
#include "platform/gtk/loop.h"
#include "platform/gtk/window.h"
#endif

namespace velqor::desktop {

namespace {

void write_stderr(std::string_view text) {
  (void)std::fwrite(text.data(), 1, text.size(), stderr);
  (void)std::fflush(stderr);
}

}  // namespace

std::string web_view_failure_text(std::string_view error) {
  return fmt::format(
      "创建界面失败：{}\n\n"
      "                 本程序的界面需要「WebKitGTK 4.1 运行库」（libwebkit2gtk-4.1-0）。\n"
      "                 Debian 12 请用 sudo apt install libwebkit2gtk-4.1-0 安装后重试。",
      error);
}

#ifdef VELQOR_HAVE_GTK

namespace {
// An unattended run (--self-test-ui) has nobody to close a box: its errors go to standard error
// only, so that it ends instead of waiting.
bool g_unattended = false;
}  // namespace

void report_fatal(std::string_view message) {
  write_stderr(fmt::format("{}\n", message));
  if (display_is_open() && !g_unattended) show_message_box(MessageKind::kError, message);
}

int run_gui(std::span<const std::string> args) {
  const bool self_test_ui = std::ranges::find(args, kSelfTestUiFlag) != args.end();
  g_unattended = self_test_ui;
  const bool automation = std::ranges::find(args, kAutomationFlag) != args.end();
  // Boxes need the display; without one they go to standard error only, same exit codes.
  open_display();

  const InstanceLock lock = acquire_instance_lock();
  if (lock.state == LockState::kAlreadyRunning) {
    write_stderr(fmt::format("{}\n", kAlreadyRunningMessage));
    // An unattended self-test must neither wait for a click nor pass having tested nothing.
    if (self_test_ui) return kExitFailure;
    if (display_is_open()) show_message_box(MessageKind::kInfo, kAlreadyRunningMessage);
    return kExitOk;
  }

  auto loaded = load_app_state();
  if (!loaded) {
    report_fatal(loaded.error());
    return kExitFailure;
  }
  std::shared_ptr<AppState> state = std::move(*loaded);
  // Run folders of earlier runs whose results were never moved out; never those of a copy that
  // still runs, so only under the lock.
  remove_cache_dir(state->settings.cache_dir, lock);

  std::unique_ptr<AppWindow> window;
  auto proxy = std::make_shared<GtkLoopProxy>([&window](UserEvent event) {
    if (window) window->handle_event(std::move(event));
  });

  auto created = AppWindow::create();
  if (!created) {
    report_fatal(fmt::format("创建窗口失败：{}", created.error()));
    return kExitFailure;
  }
  window = std::move(*created);
  state->platform = std::make_shared<GtkPlatform>(window->gtk_window());

  IpcHandlerContext ipc;
  ipc.proxy = proxy;
  ipc.state = state;
  ipc.self_test_ui = self_test_ui;
  if (Status built = window->build_web_view(std::move(ipc), proxy, automation); !built) {
    report_fatal(web_view_failure_text(built.error()));
    return kExitFailure;
  }

  const int code = window->run();
  proxy->close();
  if (!window->start_failure().empty()) {
    report_fatal(web_view_failure_text(window->start_failure()));
    return kExitFailure;
  }
  // Command threads are never joined: end here, with what was written flushed.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}

#else

void report_fatal(std::string_view message) { write_stderr(fmt::format("{}\n", message)); }

int run_gui(std::span<const std::string>) {
  report_fatal("本版本没有带窗口程序（构建时缺少 GTK 3 或 WebKitGTK 4.1）");
  return kExitFailure;
}

#endif

}  // namespace velqor::desktop
