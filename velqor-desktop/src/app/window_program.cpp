#include "app/window_program.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/entry.h"
#include "app/instance_lock.h"
#include "bridge/check.h"
#include "bridge/scripts.h"
#include "bridge/source_commands.h"
#include "bridge/transport.h"
#include "platform/console.h"
#include "platform/window_layer.h"

namespace velqor::desktop {

std::string web_view_failure_text(std::string_view error) {
  return fmt::format(
      "创建界面失败：{}\n\n"
      "                 本程序的界面需要「WebKitGTK 4.1 运行库」（libwebkit2gtk-4.1-0）。\n"
      "                 Debian 12 请用 sudo apt install libwebkit2gtk-4.1-0 安装后重试。",
      error);
}

bool PageRestarts::allow(std::chrono::steady_clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= kPageRestartWindow) recent_.pop_front();
  if (recent_.size() >= kPageRestartsAllowed) return false;
  recent_.push_back(now);
  return true;
}

namespace {

// What happened to the page's web process, as the user is told.
std::string_view page_end_text(PageEnd end) {
  switch (end) {
    case PageEnd::kMemoryLimit:
      return "界面的网页进程超出内存上限，已被结束";
    case PageEnd::kEnded:
      return "界面的网页进程被结束";
    case PageEnd::kCrashed:
    default:
      return "界面的网页进程意外退出";
  }
}

}  // namespace

std::string page_restart_note(PageEnd end, bool check_cancelled) {
  return fmt::format("{}，已重新载入界面。{}", page_end_text(end),
                     check_cancelled ? "正在进行的检查已取消，请重新开始检查。" : "");
}

std::string page_failure_text(PageEnd end) {
  return fmt::format(
      "{}，一分钟内重新载入了 {} 次仍不能恢复，程序只好退出。请重新打开程序；若一再如此，请检查"
      "内存是否够用，或重新安装 WebKitGTK 4.1 运行库（libwebkit2gtk-4.1-0）。",
      page_end_text(end), kPageRestartsAllowed);
}

#ifdef VELQOR_HAVE_GTK

namespace {
// An unattended run (--self-test-ui, or a window driven by WebDriver) has nobody to close a box:
// its errors go to standard error only, so that it ends instead of waiting.
bool g_unattended = false;
// The window module once loaded; before that there are no boxes.
WindowLayer* g_layer = nullptr;

// The window's event loop as the bridge sees it: events posted from any thread are queued in
// order and handed to the UI thread. One wake-up per event; a wake-up that finds the queue
// already drained does nothing, so the order of the queue alone decides the order of the events.
// The proxy outlives the loop: the process ends without destroying it.
class WindowLoopProxy final : public EventLoopProxy {
 public:
  WindowLoopProxy(WindowLayer& layer, std::function<void(UserEvent)> handler)
      : layer_(layer), handler_(std::move(handler)) {}

  bool post_user_event(UserEvent event) override {
    if (!queue_.post_user_event(std::move(event))) return false;
    layer_.invoke_on_ui_thread([this] {
      for (UserEvent& queued : queue_.drain()) handler_(std::move(queued));
    });
    return true;
  }
  // The loop has ended: later events are dropped.
  void close() { queue_.close(); }

 private:
  WindowLayer& layer_;
  FifoEventProxy queue_;
  std::function<void(UserEvent)> handler_;
};

// What the program keeps of the page's web process ending: how often the page was loaded again,
// the note for the page loaded again (once it has loaded), why it was not loaded again.
struct PageEnds {
  PageRestarts restarts;
  std::string restart_note;
  std::string failure;
};

// The page's hooks: its messages, drops and loads to the bridge; an end of its web process
// cancels the check that runs and loads the page again, as PageRestarts allows.
PageHooks page_hooks(const IpcHandlerContext& ipc, PageEnds& ends) {
  PageHooks hooks;
  hooks.on_message = [ipc](std::string_view body) { handle_ipc_message(ipc, body); };
  hooks.on_drop = [proxy = ipc.proxy](std::vector<std::filesystem::path> paths) {
    proxy->post_user_event(UserEvent::eval(on_file_drop(paths)));
  };
  hooks.on_page_load = [ipc] { (void)on_page_load(ipc); };
  hooks.on_page_ready = [&ends, proxy = ipc.proxy] {
    if (ends.restart_note.empty()) return;
    proxy->post_user_event(
        UserEvent::eval(event_script("velqor-error", nlohmann::ordered_json(ends.restart_note))));
    ends.restart_note.clear();
  };
  hooks.on_page_gone = [&ends, ipc](PageEnd end) {
    const bool cancelled = cancel_running_check(ipc);
    if (!ends.restarts.allow(std::chrono::steady_clock::now())) {
      ends.failure = page_failure_text(end);
      return false;
    }
    ends.restart_note = page_restart_note(end, cancelled);
    return true;
  };
  return hooks;
}

// The window has gone: a check still running is cancelled, and the program waits (a moment at
// most) for it to take away what it was writing, so nothing of a check the user walked away from
// stays behind. Then the process ends; command threads are never joined.
[[noreturn]] void end_window_program(const IpcHandlerContext& ipc, int code,
                                     const std::string& failure) {
  if (cancel_running_check(ipc)) (void)ipc.checks->wait_until_free(kClosingCheckWait);
  if (!failure.empty()) report_fatal(failure);
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(failure.empty() ? code : kExitFailure);
}

}  // namespace

void report_fatal(std::string_view message) {
  write_stderr(fmt::format("{}\n", message));
  if (g_layer != nullptr && g_layer->display_is_open() && !g_unattended) {
    g_layer->show_message_box(MessageKind::kError, message);
  }
}

int run_gui(std::span<const std::string> args) {
  const bool self_test_ui = std::ranges::find(args, kSelfTestUiFlag) != args.end();
  const bool automation = std::ranges::find(args, kAutomationFlag) != args.end();
  g_unattended = self_test_ui || automation;
  auto loaded_layer = load_window_layer();
  if (!loaded_layer) {
    report_fatal(fmt::format("创建窗口失败：{}", loaded_layer.error()));
    return kExitFailure;
  }
  WindowLayer& layer = **loaded_layer;
  g_layer = &layer;
  // Boxes need the display; without one they go to standard error only, same exit codes.
  layer.open_display();

  const InstanceLock lock = acquire_instance_lock();
  if (lock.state == LockState::kAlreadyRunning) {
    write_stderr(fmt::format("{}\n", kAlreadyRunningMessage));
    // An unattended self-test must neither wait for a click nor pass having tested nothing.
    if (self_test_ui) return kExitFailure;
    if (layer.display_is_open()) layer.show_message_box(MessageKind::kInfo, kAlreadyRunningMessage);
    return kExitOk;
  }

  auto loaded = load_app_state();
  if (!loaded) {
    report_fatal(loaded.error());
    return kExitFailure;
  }
  std::shared_ptr<AppState> state = std::move(*loaded);
  // Run folders of earlier runs whose results were never moved out go; those of a copy that
  // still runs stay. The hold lasts as long as the process.
  (void)claim_cache_dir(state->settings.cache_dir, lock);

  std::unique_ptr<LayerWindow> window;
  IpcHandlerContext ipc;
  ipc.state = state;
  ipc.self_test_ui = self_test_ui;
  // Scripts meant for a page that has since been replaced are dropped here, on the UI thread.
  auto proxy =
      std::make_shared<WindowLoopProxy>(layer, [&window, loads = ipc.page_loads](UserEvent event) {
        if (!window || !is_for_page(event, loads->current())) return;
        if (auto* eval = std::get_if<UserEvent::Eval>(&event.value)) {
          window->evaluate_script(eval->script);
        } else {
          window->close();
        }
      });
  ipc.proxy = proxy;
  // The window gets what the self-test prints in full only in part: the workbook holds it all.
  state->examples_per_group = kWindowExamplesPerGroup;

  auto created = layer.create_window();
  if (!created) {
    report_fatal(fmt::format("创建窗口失败：{}", created.error()));
    return kExitFailure;
  }
  window = std::move(*created);
  state->platform = window->platform();

  PageEnds ends;
  if (Status built = window->build_web_view(page_hooks(ipc, ends), automation); !built) {
    report_fatal(web_view_failure_text(built.error()));
    return kExitFailure;
  }

  const int code = window->run();
  proxy->close();
  if (!window->start_failure().empty()) {
    report_fatal(web_view_failure_text(window->start_failure()));
    return kExitFailure;
  }
  end_window_program(ipc, code, ends.failure);
}

#else

void report_fatal(std::string_view message) { write_stderr(fmt::format("{}\n", message)); }

int run_gui(std::span<const std::string>) {
  report_fatal("本版本没有带窗口程序（构建时缺少 GTK 3 或 WebKitGTK 4.1）");
  return kExitFailure;
}

#endif

}  // namespace velqor::desktop
