// The window program: one running copy per user, the shared state, and the window with the page.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <span>
#include <string>
#include <string_view>

#include "platform/window_layer.h"

namespace velqor::desktop {

// Any argument equal to this makes the window program end by itself once the page has its
// catalog: an unattended proof that window, page, bridge and state work.
inline constexpr std::string_view kSelfTestUiFlag = "--self-test-ui";

// For the end-to-end tests only: lets WebKitGTK's WebDriver drive the window's own web view.
inline constexpr std::string_view kAutomationFlag = "--automation";

// The window program with the whole command line; the exit code when it does not start (1, or 0
// for a second copy sent away). After a successful start the process ends when the loop does.
int run_gui(std::span<const std::string> args);

// A start-up failure: the message on standard error (write failures ignored), then, when a
// display is open, a modal error box titled "Tarnwick" until the user closes it.
void report_fatal(std::string_view message);

// Text of the error box when the web view cannot be built, around the library's error text.
std::string web_view_failure_text(std::string_view error);

// When the page's web process ends after the page was up, the page is loaded again, at most
// kPageRestartsAllowed times within kPageRestartWindow; the next end within it ends the program
// as a failed start does: a crash that comes back at once would otherwise reload for ever.
inline constexpr std::size_t kPageRestartsAllowed = 3;
inline constexpr std::chrono::seconds kPageRestartWindow{60};

// Counts the loads of the page after its web process ended.
class PageRestarts {
 public:
  // Whether the page may be loaded again after an end at `now`; counts the load when it may.
  bool allow(std::chrono::steady_clock::time_point now);

 private:
  std::deque<std::chrono::steady_clock::time_point> recent_;  // loads within the window
};

// The note the page shows once it is loaded again after its web process ended: what happened,
// and that the check it ran was cancelled when one was running.
std::string page_restart_note(PageEnd end, bool check_cancelled);

// The error of a page whose web process keeps ending.
std::string page_failure_text(PageEnd end);

// How long the window program, closing, waits for a check it cancelled to end: the check stops
// and takes away what it was writing within a fraction of a second; past this the program ends
// anyway (and the next run removes what was left).
inline constexpr std::chrono::milliseconds kClosingCheckWait{1500};

}  // namespace velqor::desktop
