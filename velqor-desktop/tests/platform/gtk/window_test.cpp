#include "platform/gtk/window.h"

#include <gtest/gtest.h>

#include <optional>

namespace velqor::desktop {
namespace {

TEST(FirstWindowSize, TheDefaultAndTheMinimumFitTheWorkAreaLessTheFrame) {
  const WindowSize wanted{1240, 820};
  const WindowSize minimum{880, 600};
  const WindowSize title_bar{0, 40};
  struct Case {
    const char* what;
    std::optional<WindowSize> work_area;
    WindowSize frame;
    WindowSize first;
    WindowSize least;
  };
  const Case cases[] = {
      {"a large screen", WindowSize{1920, 1040}, title_bar, {1240, 820}, {880, 600}},
      {"exactly room for window and frame",
       WindowSize{1240, 860},
       title_bar,
       {1240, 820},
       {880, 600}},
      // A 1280×800 laptop with a 27 px panel.
      {"a laptop lower than the default",
       WindowSize{1280, 773},
       title_bar,
       {1240, 733},
       {880, 600}},
      {"a narrow work area", WindowSize{1024, 900}, WindowSize{8, 40}, {1016, 820}, {880, 600}},
      // A 1024×600 netbook with a 48 px panel and a 29 px title bar: the minimum would run 77 px
      // past the work area, so window and minimum fit it and the page scrolls.
      {"a work area lower than the minimum",
       WindowSize{1024, 552},
       WindowSize{0, 29},
       {1024, 523},
       {880, 523}},
      {"smaller than the minimum both ways",
       WindowSize{800, 560},
       title_bar,
       {800, 520},
       {800, 520}},
      {"a frame larger than the work area", WindowSize{100, 30}, title_bar, {100, 1}, {100, 1}},
      {"no work area known", std::nullopt, title_bar, {1240, 820}, {880, 600}},
  };
  for (const Case& c : cases) {
    const std::optional<WindowSize> room = window_room(c.work_area, c.frame);
    EXPECT_EQ(fit_window_size(wanted, room), c.first) << c.what;
    EXPECT_EQ(fit_window_size(minimum, room), c.least) << c.what;
  }
}

}  // namespace
}  // namespace velqor::desktop
