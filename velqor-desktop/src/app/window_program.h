// The window program: one running copy per user, the shared state, and the window with the page.
#pragma once

#include <span>
#include <string>
#include <string_view>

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

}  // namespace velqor::desktop
