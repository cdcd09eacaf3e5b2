// The window program's one window: a GTK window holding a WebKitGTK web view that shows the
// embedded page under app://ui, talks to the host through the bridge, and is kept inside the
// page's own origin.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <string_view>

#include "bridge/transport.h"
#include "result.h"

namespace velqor::desktop {

inline constexpr std::string_view kWindowTitle = "Tarnwick";

// Connects to the display once (later calls give the first answer). Only the window program
// asks: the self-test never needs a display.
bool open_display();
// True after open_display() succeeded.
bool display_is_open();

enum class MessageKind { kInfo, kError };
// A modal box titled "Tarnwick" with one OK button; returns when the user closes it. Needs
// open_display().
void show_message_box(MessageKind kind, std::string_view text);

// The name of the channel the page posts through: window.webkit.messageHandlers.<name>.
inline constexpr std::string_view kMessageChannel = "velqor";

// The script injected before the page's own: window.ipc.postMessage(text) over the channel,
// then the bridge's page half.
std::string page_init_script();

class AppWindow {
 public:
  // The top-level window (title, default and minimum size); the error text when it cannot be
  // made.
  static Result<std::unique_ptr<AppWindow>> create();

  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  // The web view as the window's content, loading the start page. `ipc` receives every text the
  // page posts; `drop_proxy` carries the events of dropped files.
  // `automation` lets WebKitGTK's WebDriver drive this view (tests only).
  Status build_web_view(IpcHandlerContext ipc, std::shared_ptr<EventLoopProxy> drop_proxy,
                        bool automation = false);

  // Shows the window and runs the loop until the window is closed or an Exit event arrives
  // (exit code 0), or until the web view's page process ends before the page ever loaded: the
  // web view could not be started, and start_failure() says why (exit code 1).
  int run();
  const std::string& start_failure() const { return start_failure_; }

  // The event loop's handler for user events; UI thread only.
  void handle_event(UserEvent event);

  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }

 private:
  explicit AppWindow(GtkWidget* window) : window_(window) {}

  GtkWidget* window_ = nullptr;
  GtkWidget* web_view_ = nullptr;
  bool running_ = false;
  bool page_loaded_ = false;
  std::string start_failure_;
};

}  // namespace velqor::desktop
