#include "platform/gtk/window.h"

#include <gtest/gtest.h>

#include <optional>

namespace velqor::desktop {
namespace {

TEST(FirstWindowSize, TheDefaultClampedToTheWorkAreaLessTheFrame) {
  const WindowSize wanted{1240, 820};
  const WindowSize minimum{880, 600};
  const WindowSize title_bar{0, 40};
  struct Case {
    const char* what;
    std::optional<WindowSize> work_area;
    WindowSize frame;
    WindowSize expected;
  };
  const Case cases[] = {
      {"a large screen", WindowSize{1920, 1040}, title_bar, {1240, 820}},
      {"exactly room for window and frame", WindowSize{1240, 860}, title_bar, {1240, 820}},
      // A 1280×800 laptop with a 27 px panel.
      {"a laptop lower than the default", WindowSize{1280, 773}, title_bar, {1240, 733}},
      {"a narrow work area", WindowSize{1024, 900}, WindowSize{8, 40}, {1016, 820}},
      // The minimum holds even where the work area is smaller still.
      {"smaller than the minimum", WindowSize{800, 560}, title_bar, {880, 600}},
      {"no work area known", std::nullopt, title_bar, {1240, 820}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(first_window_size(wanted, minimum, c.work_area, c.frame), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace velqor::desktop
