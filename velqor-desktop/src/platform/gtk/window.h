// The window program's one window: a GTK window holding a WebKitGTK web view that shows the
// embedded page under app://ui, talks to the host through the bridge, and is kept inside the
// page's own origin.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window_layer.h"
#include "result.h"

namespace velqor::desktop {

inline constexpr std::string_view kWindowTitle = "Tarnwick";

// Connects to the display once (later calls give the first answer). Only the window program
// asks: the self-test never needs a display.
bool open_display();
// True after open_display() succeeded.
bool display_is_open();

// A modal box titled "Tarnwick" with one OK button; returns when the user closes it. Needs
// open_display().
void show_message_box(MessageKind kind, std::string_view text);

// A width and a height in logical pixels.
struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

// The inner size a window may take on a monitor: its work area (the monitor less panels and
// docks) less the window frame (`frame`: what the decorations add); none when the work area is
// not known.
std::optional<WindowSize> window_room(std::optional<WindowSize> work_area, WindowSize frame);

// `size` made no larger than the room in either dimension, and at least 1 pixel. The window's
// first size and its minimum size both fit the room: where the work area is smaller than the
// minimum, the window fits the work area and the page scrolls inside it.
WindowSize fit_window_size(WindowSize size, std::optional<WindowSize> room);

// Of the menu WebKit offers for a right click, keeps only cut, copy, paste and select all, in
// WebKit's order and labelled 剪切, 复制, 粘贴, 全选: no navigation (Back, Forward, Stop,
// Reload), no inspector, no separators.
void keep_editing_items(WebKitContextMenu* menu);

// The name of the channel the page posts through: window.webkit.messageHandlers.<name>.
inline constexpr std::string_view kMessageChannel = "velqor";

// The script injected before the page's own: window.ipc.postMessage(text) over the channel,
// then the bridge's page half.
std::string page_init_script();

class AppWindow final : public LayerWindow {
 public:
  // The top-level window (title, default and minimum size); the error text when it cannot be
  // made.
  static Result<std::unique_ptr<AppWindow>> create();

  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  Status build_web_view(PageHooks hooks, bool automation) override;
  int run() override;
  std::string start_failure() const override { return start_failure_; }
  void evaluate_script(const std::string& script) override;
  void close() override;
  std::shared_ptr<Platform> platform() override;

  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }

 private:
  explicit AppWindow(GtkWidget* window) : window_(window) {}
  // The page's loads and the end of its web process, told to page_hooks_.
  void connect_page_life(GtkWidget* view);

  GtkWidget* window_ = nullptr;
  GtkWidget* web_view_ = nullptr;
  bool fitted_ = false;  // the first map has checked the frame against the work area
  bool running_ = false;
  bool page_loaded_ = false;    // the page has loaded once
  bool page_given_up_ = false;  // its web process ended and it was not loaded again
  PageHooks page_hooks_;
  std::string start_failure_;
};

}  // namespace velqor::desktop
