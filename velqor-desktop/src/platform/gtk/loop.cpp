#include "platform/gtk/loop.h"

#include <glib.h>

#include <utility>

namespace velqor::desktop {

void invoke_on_ui_thread(std::function<void()> work) {
  auto* heap = new std::function<void()>(std::move(work));
  // An idle source, never g_main_context_invoke: that runs the work on the calling thread
  // whenever the context happens to be free at that moment. Idle sources of one priority run
  // in the order they were added.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace velqor::desktop
