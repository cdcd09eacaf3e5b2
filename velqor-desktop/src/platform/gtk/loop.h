// The GTK main loop as the program's event loop: user events posted from any thread are queued
// in order and handed to the UI thread, which the main context wakes for them.
#pragma once

#include <functional>
#include <memory>

#include "bridge/transport.h"

namespace velqor::desktop {

class GtkLoopProxy final : public EventLoopProxy {
 public:
  // `handler` runs on the UI thread for every event, in posting order.
  explicit GtkLoopProxy(std::function<void(UserEvent)> handler);

  bool post_user_event(UserEvent event) override;
  // The loop has ended: later events are dropped.
  void close();

 private:
  static int drain(void* self);

  FifoEventProxy queue_;
  std::function<void(UserEvent)> handler_;
};

// Runs `work` on the UI thread (the thread that runs the default main context) and returns at
// once. `work` must not block: anything that waits for the user finishes through a callback.
void invoke_on_ui_thread(std::function<void()> work);

}  // namespace velqor::desktop
