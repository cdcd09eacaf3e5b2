#include "platform/gtk/window.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// The menu of a right click: of what WebKit offers on a selection in a text field of a page that
// has been navigated, only cut, copy, paste and select all stay, in Chinese and in WebKit's
// order; a menu with none of them (a right click on a link, on the page) is left empty.
TEST(PageMenu, OnlyTheEditingActionsStayInChinese) {
  const WebKitContextMenuAction offered[] = {
      WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,    WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
      WEBKIT_CONTEXT_MENU_ACTION_STOP,       WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
      WEBKIT_CONTEXT_MENU_ACTION_CUT,        WEBKIT_CONTEXT_MENU_ACTION_COPY,
      WEBKIT_CONTEXT_MENU_ACTION_PASTE,      WEBKIT_CONTEXT_MENU_ACTION_DELETE,
      WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
      WEBKIT_CONTEXT_MENU_ACTION_UNICODE,    WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
  };
  const auto shown = [](const std::vector<WebKitContextMenuAction>& actions) {
    WebKitContextMenu* menu = webkit_context_menu_new();
    for (WebKitContextMenuAction action : actions) {
      webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(action));
      webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
    }
    keep_editing_items(menu);
    std::vector<std::pair<WebKitContextMenuAction, std::string>> items;
    for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
      auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
      // The label is kept only on the item's GTK action (deprecated, but the one place).
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      GtkAction* action = webkit_context_menu_item_get_action(entry);
      const char* label = action != nullptr ? gtk_action_get_label(action) : "";
      G_GNUC_END_IGNORE_DEPRECATIONS
      items.emplace_back(webkit_context_menu_item_get_stock_action(entry), label);
    }
    g_object_unref(menu);
    return items;
  };
  EXPECT_EQ(shown({std::begin(offered), std::end(offered)}),
            (std::vector<std::pair<WebKitContextMenuAction, std::string>>{
                {WEBKIT_CONTEXT_MENU_ACTION_CUT, "剪切"},
                {WEBKIT_CONTEXT_MENU_ACTION_COPY, "复制"},
                {WEBKIT_CONTEXT_MENU_ACTION_PASTE, "粘贴"},
                {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, "全选"},
            }));
  EXPECT_TRUE(shown({WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
                     WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
                     WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
                     WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_RELOAD})
                  .empty());
}

}  // namespace
}  // namespace velqor::desktop
