// velqor-bridge-harness: drives the bridge without a window. Each line of standard input is one
// message as the page would post it; each script the host sends back is written as one line of
// standard output, in posting order. Dialogs answer from VELQOR_HARNESS_DIALOGS; opening and
// revealing run the real actions and are logged to standard error. The harness ends once
// standard input has ended and every request has its reply, or for a long reply its start (or a
// command ended the loop).
// With --self-test-ui the reply to `catalog` ends it, as in the window program.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "app/app_state.h"
#include "app/entry.h"
#include "bridge/check.h"
#include "bridge/transport.h"
#include "platform/console.h"
#include "scripted_platform.h"

namespace {

using namespace velqor::desktop;

// The scripts that answer a request: a reply, the start of a long reply, a piece of one.
constexpr std::string_view kReplyStarts[] = {"window.__velqorReply(", "window.__velqorReplyStart(",
                                             "window.__velqorReplyPiece("};

[[noreturn]] void finish(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Detached command threads may still be unwinding; nothing of theirs needs running down.
  std::_Exit(code);
}

}  // namespace

int main(int argc, char** argv) {
  ignore_file_size_signal();
  auto loaded = load_app_state();
  if (!loaded) {
    write_stderr(loaded.error() + "\n");
    return 1;
  }
  std::shared_ptr<AppState> state = std::move(*loaded);
  state->platform = ScriptedPlatform::from_environment();
  // What the window is sent.
  state->examples_per_group = kWindowExamplesPerGroup;

  auto proxy = std::make_shared<FifoEventProxy>();
  IpcHandlerContext context;
  context.proxy = proxy;
  context.state = state;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--self-test-ui") == 0) context.self_test_ui = true;
  }

  std::mutex mutex;
  std::condition_variable replied_changed;
  long replies = 0;
  std::thread printer([&] {
    while (auto event = proxy->wait_next()) {
      if (std::holds_alternative<UserEvent::Exit>(event->value)) finish(0);
      const std::string& script = std::get<UserEvent::Eval>(event->value).script;
      write_stdout(script + '\n');
      if (std::any_of(std::begin(kReplyStarts), std::end(kReplyStarts),
                      [&](std::string_view start) { return script.starts_with(start); })) {
        std::lock_guard lock(mutex);
        ++replies;
        replied_changed.notify_all();
      }
    }
  });

  // Every message gets exactly one reply, except a line that is not JSON and carries no id.
  long expected = 0;
  char* line = nullptr;
  std::size_t capacity = 0;
  ssize_t length = 0;
  while ((length = ::getline(&line, &capacity, stdin)) >= 0) {
    std::string_view body(line, static_cast<std::size_t>(length));
    if (body.ends_with('\n')) body.remove_suffix(1);
    if (handle_ipc_message(context, body)) ++expected;
  }
  std::free(line);

  {
    std::unique_lock lock(mutex);
    replied_changed.wait(lock, [&] { return replies >= expected; });
  }
  proxy->close();
  printer.join();
  finish(0);
}
