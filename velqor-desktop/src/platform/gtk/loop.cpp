#include "platform/gtk/loop.h"

#include <glib.h>

#include <utility>

namespace velqor::desktop {

GtkLoopProxy::GtkLoopProxy(std::function<void(UserEvent)> handler) : handler_(std::move(handler)) {}

bool GtkLoopProxy::post_user_event(UserEvent event) {
  if (!queue_.post_user_event(std::move(event))) return false;
  // One wake-up per event; a wake-up that finds the queue already drained does nothing, so
  // the order of the queue alone decides the order of the events. The proxy outlives the loop:
  // the process ends without destroying it.
  g_idle_add_full(G_PRIORITY_DEFAULT, &GtkLoopProxy::drain, this, nullptr);
  return true;
}

void GtkLoopProxy::close() { queue_.close(); }

int GtkLoopProxy::drain(void* self) {
  auto* proxy = static_cast<GtkLoopProxy*>(self);
  for (UserEvent& event : proxy->queue_.drain()) proxy->handler_(std::move(event));
  return G_SOURCE_REMOVE;
}

void invoke_on_ui_thread(std::function<void()> work) {
  auto* heap = new std::function<void()>(std::move(work));
  // An idle source, never g_main_context_invoke: that runs the work on the calling thread
  // whenever the context happens to be free at that moment.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace velqor::desktop
