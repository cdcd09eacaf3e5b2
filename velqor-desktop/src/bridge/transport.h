// The host's half of the bridge between the page and the program: requests the page posts are
// read on the UI thread, every command but `cancel` runs on a thread of its own, and replies and
// events travel back to the UI thread as scripts through the event loop's proxy, in posting
// order.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "bridge/request.h"

// BRIDGE_INIT_SCRIPT, the page half of the bridge, injected before the page's own scripts:
// window.velqor.call, window.__velqorReply (and __velqorReplyStart and __velqorReplyPiece for
// long replies) and window.__velqorEvent.
#include "bridge/bridge_init_script.h"  // IWYU pragma: export

namespace velqor::desktop {

// What the event loop is woken for.
struct UserEvent {
  // A script for the UI thread to evaluate in the page.
  struct Eval {
    std::string script;
  };
  // Ends the event loop with exit code 0.
  struct Exit {};
  std::variant<Eval, Exit> value;
  // The page load a script is meant for (PageLoads), or kAnyPageLoad for the page shown when it
  // is evaluated.
  std::uint64_t page_load = 0;

  static UserEvent eval(std::string script, std::uint64_t page_load = 0) {
    return UserEvent{Eval{std::move(script)}, page_load};
  }
  static UserEvent exit() { return UserEvent{Exit{}}; }
};

// The page load of a script written for whatever page is shown.
inline constexpr std::uint64_t kAnyPageLoad = 0;

// Counts the documents the web view has loaded: the first page is load 1, and each reload (or
// the page loaded again after its web process ended) the next. Request ids start again at 1 on
// every load, so a reply or an event of a command the page of an earlier load sent could settle
// an unrelated request of the new one: scripts carry the load they were written for, and the UI
// thread drops those of an earlier load.
class PageLoads {
 public:
  std::uint64_t current() const { return current_.load(); }
  // A new document replaced the page; its number.
  std::uint64_t next() { return ++current_; }

 private:
  std::atomic<std::uint64_t> current_{0};
};

// Whether the event is still meant for the page of load `current`.
bool is_for_page(const UserEvent& event, std::uint64_t current);

// The one `check` or `check_many` that runs at a time, and the gate its reply passes through. A
// cancel and the post of a check's reply pass the gate one after the other, so a cancel comes
// either before the post (the reply is not sent: the check is given up, its files withdrawn) or
// after it (nothing runs any more). The slot stays taken until the reply is posted or the check
// is given up, so the window, closing, can wait for the clean-up of a cancelled check.
class CheckSlot {
 public:
  // Takes the slot for a check of page load `page_load`; false when a check runs.
  bool admit(std::uint64_t page_load);
  bool busy() const;
  // Runs `body` inside the gate with the page load of the running check, none when none runs.
  void gated(const std::function<void(std::optional<std::uint64_t> running)>& body);
  // Inside the gate: unless `cancelled()`, frees the slot and runs `post`; true when it did.
  bool free_and_post(const std::function<bool()>& cancelled, const std::function<void()>& post);
  // Frees the slot (a check given up, or one that failed).
  void release();
  // Waits until no check runs, at most `limit`; true when none does.
  bool wait_until_free(std::chrono::milliseconds limit);

 private:
  mutable std::mutex gate_;
  std::condition_variable freed_;
  bool busy_ = false;
  std::uint64_t page_load_ = 0;  // of the running check
};

// Hands user events to the event loop from any thread. Posting never blocks.
class EventLoopProxy {
 public:
  virtual ~EventLoopProxy() = default;
  // False when the loop has ended: the event is dropped, and callers let it go.
  virtual bool post_user_event(UserEvent event) = 0;
};

// One first-in first-out queue: producers post from any thread, one consumer takes the events in
// posting order. The window program wakes its loop from here; tests and the harness drain it.
class FifoEventProxy final : public EventLoopProxy {
 public:
  bool post_user_event(UserEvent event) override;
  // The next event, waiting for one; none once the loop has ended and the queue is empty.
  std::optional<UserEvent> wait_next();
  // The events queued now, without waiting.
  std::vector<UserEvent> drain();
  // The loop has ended: later posts are dropped.
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<UserEvent> queue_;
  bool closed_ = false;
};

// The pieces of long replies (reply_scripts), kept from the reply's start until the page has
// asked for each. Command threads leave them; the UI thread hands them out. A reply is known by
// its request id and by a number of its own, which the page sends back with each piece request:
// request ids start again at 1 whenever the page loads, so an id alone may name a reply that a
// page before the last reload never finished reading.
class HeldReplies {
 public:
  // A number no earlier reply of this process was given.
  std::uint64_t new_reply();
  // Lets every held reply go: a new page asks for none of them.
  void clear();
  // Keeps the pieces of reply `reply` to request `id`; beyond kHeldRepliesMax replies the oldest
  // is let go.
  void hold(std::int64_t id, std::uint64_t reply, std::vector<std::string> pieces);
  // Piece `index` of that reply, once; the reply is let go once every piece has been taken. None
  // when no such piece is held, or it was taken before.
  std::optional<std::string> take(std::int64_t id, std::uint64_t reply, std::uint64_t index);

 private:
  struct Held {
    std::int64_t id;
    std::uint64_t reply;
    std::vector<std::optional<std::string>> pieces;  // none once taken
    std::size_t left;                                // pieces not yet taken
  };
  std::mutex mutex_;
  std::uint64_t last_reply_ = 0;
  std::deque<Held> held_;  // oldest first
};

// Long replies kept at once: a check and a few others; one the page never finished reading
// (a reloaded page) goes when newer ones come.
inline constexpr std::size_t kHeldRepliesMax = 4;

// The page's request for a piece of a long reply: {"id": request id, "command": "reply_piece",
// "payload": {"index": k, "reply": the reply's number from its start}}. Answered on the UI thread
// with the piece, or with missing_piece_script when there is no such piece; never by a reply of
// its own.
inline constexpr std::string_view kReplyPieceCommand = "reply_piece";

// Everything one command thread owns.
struct CommandJob {
  std::shared_ptr<EventLoopProxy> proxy;
  std::shared_ptr<AppState> state;
  std::string command;
  nlohmann::ordered_json payload;
  std::shared_ptr<CheckSlot> checks;
  std::shared_ptr<HeldReplies> held;
  std::int64_t id = 0;
  // The page load that sent the request: every script of the command is written for it.
  std::uint64_t page_load = kAnyPageLoad;
  bool exit_after_reply = false;
  // Called once the reply is ready, right before it passes the gate; tests put a late cancel
  // there. Empty in the program.
  std::function<void()> reply_ready;
};

// What the page's message handler holds.
struct IpcHandlerContext {
  std::shared_ptr<EventLoopProxy> proxy;
  std::shared_ptr<AppState> state;
  // Taken while a `check` or `check_many` runs.
  std::shared_ptr<CheckSlot> checks = std::make_shared<CheckSlot>();
  std::shared_ptr<PageLoads> page_loads = std::make_shared<PageLoads>();
  std::shared_ptr<HeldReplies> held = std::make_shared<HeldReplies>();
  // The `--self-test-ui` mode: the reply to `catalog` ends the program.
  bool self_test_ui = false;
  // Runs a command in place of a thread of its own (the fuzz target runs it on the calling
  // thread); empty in the program.
  std::function<void(CommandJob)> run_in_place;
};

// Stack of a command thread: a check runs on it, and deep documents and patterns recurse.
inline constexpr std::size_t kCommandStackBytes = 268435456;  // 256 MiB
inline constexpr const char* kCommandThreadName = "velqor-command";

// The page posted `body`. Runs on the UI thread and never waits for a command. A text that is no
// request gets an error reply with its id (read_posted_message); true when a reply will come,
// false only for a text that is not JSON and carries no id.
bool handle_ipc_message(const IpcHandlerContext& context, std::string_view body);

// The body of a command thread: dispatches, posts the reply (after every progress event of the
// command), and ends the program after it when asked to. A check's reply is posted only when no
// cancel came before it: a result given up that late is withdrawn with its files (a batch keeps
// its finished documents and says it was cancelled).
void run_command(CommandJob job);

// The window program's progress callback: a `velqor-progress` event for page load `page_load`
// through the proxy.
void emit_progress(EventLoopProxy& proxy, std::uint64_t page_load, double fraction,
                   std::string_view text, std::optional<std::uint32_t> file_index,
                   std::optional<std::uint32_t> file_total);

// Cancels the check that runs, if one does, as the page's `cancel` does; true when one ran.
bool cancel_running_check(const IpcHandlerContext& context);

// A new document replaced the page (the first load, a reload, the page loaded again after its
// web process ended): from now on scripts of earlier loads are dropped, the long replies held for
// them go, and a check an earlier load started is cancelled, so that the new page's check is
// admitted as soon as that one has ended. The new load's number.
std::uint64_t on_page_load(const IpcHandlerContext& context);

}  // namespace velqor::desktop
