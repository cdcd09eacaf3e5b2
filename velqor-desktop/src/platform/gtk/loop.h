// The GTK main loop as the program's event loop: work handed to the UI thread from any thread.
#pragma once

#include <functional>

namespace velqor::desktop {

// Runs `work` on the UI thread (the thread that runs the default main context) and returns at
// once; works posted one after another run in that order. `work` must not block: anything that
// waits for the user finishes through a callback.
void invoke_on_ui_thread(std::function<void()> work);

}  // namespace velqor::desktop
