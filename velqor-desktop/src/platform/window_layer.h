// The window layer as the program sees it. The GTK window, its web view and its dialogs live in a
// module of their own beside the program, loaded only when the window program starts: GTK,
// WebKitGTK and their libraries take longer to load and relocate than a whole self-test of a
// small document takes to run, and no window-less run needs them.
//
// Both sides are built from this one header in the same build; the module's entry refuses a
// program that expects another version of it, so a stale module is reported, never called.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "result.h"

namespace velqor::desktop {

// Raise with every change of the classes below.
inline constexpr std::uint32_t kWindowLayerVersion = 2;
// The module's file name; it lies in the program's own folder.
inline constexpr std::string_view kWindowLayerFile = "velqor-check-gui.so";
// Its one exported symbol, of type WindowLayerEntry.
inline constexpr const char* kWindowLayerEntry = "velqor_window_layer";

enum class MessageKind { kInfo, kError };

// How the web process that ran the page ended.
enum class PageEnd {
  kCrashed,      // it crashed
  kMemoryLimit,  // it went past the memory limit and was ended
  kEnded,        // it was ended from outside the page
};

// What the page and the window hand to the program, on the UI thread.
struct PageHooks {
  // A text the page posted.
  std::function<void(std::string_view)> on_message;
  // Local files dropped on the window from another program (possibly none usable).
  std::function<void(std::vector<std::filesystem::path>)> on_drop;
  // A new document has replaced the page (the first load, a reload, the page loaded again).
  std::function<void()> on_page_load;
  // That document has loaded, its scripts included.
  std::function<void()> on_page_ready;
  // The web process of a page that had loaded ended: true to load the page again, false to end
  // the window (run() then returns 1).
  std::function<bool(PageEnd)> on_page_gone;
};

// The one window with its web view.
class LayerWindow {
 public:
  virtual ~LayerWindow() = default;

  // The web view as the window's content, loading the start page. `automation` lets WebKitGTK's
  // WebDriver drive this view (tests only).
  virtual Status build_web_view(PageHooks hooks, bool automation) = 0;
  // Shows the window and runs the loop until the window is closed or close() is called (exit
  // code 0), or until the web view's page process ends before the page ever loaded (exit code
  // 1; start_failure() says why) or on_page_gone declines to load it again (exit code 1). A
  // closed window is hidden at once.
  virtual int run() = 0;
  virtual std::string start_failure() const = 0;
  // UI thread only; both do nothing once the loop has ended.
  virtual void evaluate_script(const std::string& script) = 0;
  virtual void close() = 0;
  // The dialogs modal for this window, with the desktop's other actions.
  virtual std::shared_ptr<Platform> platform() = 0;
};

class WindowLayer {
 public:
  // Connects to the display once (later calls give the first answer).
  virtual bool open_display() = 0;
  virtual bool display_is_open() const = 0;
  // A modal box titled "Tarnwick" with one OK button; returns when the user closes it. Needs
  // open_display().
  virtual void show_message_box(MessageKind kind, std::string_view text) = 0;
  // The top-level window; the error text when it cannot be made.
  virtual Result<std::unique_ptr<LayerWindow>> create_window() = 0;
  // Runs `work` on the UI thread, in posting order, and returns at once; from any thread.
  virtual void invoke_on_ui_thread(std::function<void()> work) = 0;

 protected:
  // The layer lives as long as the process.
  ~WindowLayer() = default;
};

// The module's entry: its layer, or null when `version` is not the one it was built with.
using WindowLayerEntry = WindowLayer* (*)(std::uint32_t version);

// Loads the module from the folder of the running program (never from a search path) once; the
// reason in words when it is missing or unusable.
Result<WindowLayer*> load_window_layer();

}  // namespace velqor::desktop
