#include "bridge/transport.h"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <functional>
#include <utility>

#include <fmt/format.h>

#include "bridge/check.h"
#include "bridge/dispatch.h"
#include "bridge/scripts.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "system/system_error.h"

namespace velqor::desktop {

using nlohmann::ordered_json;

namespace {

// The fatal message when a command thread cannot be started.
constexpr std::string_view kThreadStartFailure = "启动命令线程";

// Reply of a command that ended by an exception that is no std::exception.
constexpr std::string_view kUnknownFailure = "内部错误";

bool is_check_command(std::string_view command) {
  return command == "check" || command == "check_many";
}

[[noreturn]] void stop_program() {
  write_stderr(fmt::format("{}\n", kThreadStartFailure));
  std::abort();
}

void* command_entry(void* argument) {
  (void)pthread_setname_np(pthread_self(), kCommandThreadName);
  std::unique_ptr<CommandJob> job(static_cast<CommandJob*>(argument));
  run_command(std::move(*job));
  return nullptr;
}

void start_command_thread(std::unique_ptr<CommandJob> job) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) stop_program();
  if (pthread_attr_setstacksize(&attributes, kCommandStackBytes) != 0 ||
      pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) != 0) {
    stop_program();
  }
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, &command_entry, job.get());
  pthread_attr_destroy(&attributes);
  if (created != 0) stop_program();
  (void)job.release();  // the thread owns it now
}

// The scripts of a command's reply. A check's result is put into its reply asking the cancel
// flag as it goes, as the check itself did; none once it says stop.
std::optional<ReplyScripts> reply_text(const CommandJob& job, std::uint64_t reply_number,
                                       const ordered_json& value) {
  if (job.command != "check") return reply_scripts(job.id, reply_number, value);
  const std::function<bool()> cancelled = [&job] { return job.state->cancel_requested->load(); };
  return reply_scripts(job.id, reply_number, value, cancelled);
}

// Whether a check's outcome is a result the page is yet to get: not an error, and no reply
// that says the check was cancelled before it had one.
bool is_result(const CommandOutcome& outcome) {
  if (!outcome) return false;
  const auto cancelled = outcome->find("cancelled");
  return outcome->is_object() && (cancelled == outcome->end() || *cancelled != true);
}

// The reply of a check whose result was given up for a cancel after it was ready: a single
// check's files are withdrawn; a batch keeps its finished documents and says it was cancelled.
ReplyScripts given_up_reply(const CommandJob& job, std::uint64_t reply_number,
                            CommandOutcome& outcome) {
  if (job.command == "check") {
    return {reply_script(job.id, withdraw_check_result(*job.state)), {}};
  }
  (*outcome)["cancelled"] = true;
  return reply_scripts(job.id, reply_number, *outcome);
}

// Posts the scripts of a command's reply to the page load that sent the command.
void post_reply(const CommandJob& job, std::uint64_t reply_number, ReplyScripts scripts) {
  // The pieces are in place before the page, having the start, asks for the first.
  if (!scripts.pieces.empty() && job.held) {
    job.held->hold(job.id, reply_number, std::move(scripts.pieces));
  }
  (void)job.proxy->post_user_event(UserEvent::eval(std::move(scripts.first), job.page_load));
}

// Posts the reply of a check: unless a cancel came first, the slot is freed and the reply posted
// inside the gate; else the result is given up and the slot freed only once its files are gone.
void post_check_reply(const CommandJob& job, std::uint64_t reply_number, CommandOutcome& outcome,
                      std::optional<ReplyScripts> reply) {
  const bool result = is_result(outcome);
  const auto cancelled = [&] { return !reply || (result && job.state->cancel_requested->load()); };
  // Free before the page hears of it, so it may start the next check at once.
  const auto post = [&] { post_reply(job, reply_number, std::move(*reply)); };
  if (job.checks->free_and_post(cancelled, post)) return;
  ReplyScripts given_up = given_up_reply(job, reply_number, outcome);
  job.checks->release();
  post_reply(job, reply_number, std::move(given_up));
}

}  // namespace

bool FifoEventProxy::post_user_event(UserEvent event) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    queue_.push_back(std::move(event));
  }
  ready_.notify_one();
  return true;
}

std::optional<UserEvent> FifoEventProxy::wait_next() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return !queue_.empty() || closed_; });
  if (queue_.empty()) return std::nullopt;
  UserEvent event = std::move(queue_.front());
  queue_.pop_front();
  return event;
}

std::vector<UserEvent> FifoEventProxy::drain() {
  std::lock_guard lock(mutex_);
  std::vector<UserEvent> events(std::make_move_iterator(queue_.begin()),
                                std::make_move_iterator(queue_.end()));
  queue_.clear();
  return events;
}

void FifoEventProxy::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

bool is_for_page(const UserEvent& event, std::uint64_t current) {
  return event.page_load == kAnyPageLoad || event.page_load == current;
}

bool CheckSlot::admit(std::uint64_t page_load) {
  std::lock_guard lock(gate_);
  if (busy_) return false;
  busy_ = true;
  page_load_ = page_load;
  return true;
}

bool CheckSlot::busy() const {
  std::lock_guard lock(gate_);
  return busy_;
}

void CheckSlot::gated(const std::function<void(std::optional<std::uint64_t>)>& body) {
  std::lock_guard lock(gate_);
  body(busy_ ? std::optional(page_load_) : std::nullopt);
}

bool CheckSlot::free_and_post(const std::function<bool()>& cancelled,
                              const std::function<void()>& post) {
  {
    std::lock_guard lock(gate_);
    if (cancelled()) return false;
    busy_ = false;
    post();
  }
  freed_.notify_all();
  return true;
}

void CheckSlot::release() {
  {
    std::lock_guard lock(gate_);
    busy_ = false;
  }
  freed_.notify_all();
}

bool CheckSlot::wait_until_free(std::chrono::milliseconds limit) {
  std::unique_lock lock(gate_);
  return freed_.wait_for(lock, limit, [this] { return !busy_; });
}

std::uint64_t HeldReplies::new_reply() {
  std::lock_guard lock(mutex_);
  return ++last_reply_;
}

void HeldReplies::clear() {
  std::lock_guard lock(mutex_);
  held_.clear();
}

void HeldReplies::hold(std::int64_t id, std::uint64_t reply, std::vector<std::string> pieces) {
  std::lock_guard lock(mutex_);
  while (held_.size() >= kHeldRepliesMax) held_.pop_front();
  Held held{id, reply, {}, pieces.size()};
  held.pieces.reserve(pieces.size());
  for (std::string& piece : pieces) held.pieces.emplace_back(std::move(piece));
  held_.push_back(std::move(held));
}

std::optional<std::string> HeldReplies::take(std::int64_t id, std::uint64_t reply,
                                             std::uint64_t index) {
  std::lock_guard lock(mutex_);
  const auto held = std::find_if(held_.begin(), held_.end(), [&](const Held& entry) {
    return entry.reply == reply && entry.id == id;
  });
  if (held == held_.end() || index >= held->pieces.size() || !held->pieces[index]) {
    return std::nullopt;
  }
  std::optional<std::string> piece = std::exchange(held->pieces[index], std::nullopt);
  if (--held->left == 0) held_.erase(held);
  return piece;
}

namespace {

// The unsigned integer member `name` of an object payload; none for anything else.
std::optional<std::uint64_t> unsigned_member(const ordered_json& payload, std::string_view name) {
  if (!payload.is_object()) return std::nullopt;
  const auto found = payload.find(name);
  if (found == payload.end() || !found->is_number_unsigned()) return std::nullopt;
  return found->get<std::uint64_t>();
}

// The page asks for piece `index` of reply `reply` to request `request.id`; it gets the piece, or
// word that there is none.
void answer_piece_request(const IpcHandlerContext& context, const IpcRequest& request) {
  const std::optional<std::uint64_t> index = unsigned_member(request.payload, "index");
  const std::optional<std::uint64_t> reply = unsigned_member(request.payload, "reply");
  std::optional<std::string> piece;
  if (index && reply && context.held) piece = context.held->take(request.id, *reply, *index);
  (void)context.proxy->post_user_event(UserEvent::eval(
      piece ? std::move(*piece) : missing_piece_script(request.id, index.value_or(0)),
      context.page_loads->current()));
}

}  // namespace

bool handle_ipc_message(const IpcHandlerContext& context, std::string_view body) {
  PostedMessage posted = read_posted_message(body);
  const std::uint64_t page_load = context.page_loads->current();
  if (posted.error) {
    if (!posted.answered) return false;
    (void)context.proxy->post_user_event(UserEvent::eval(
        error_reply_script(posted.request.id, request_error_message(*posted.error)), page_load));
    return true;
  }
  IpcRequest& request = posted.request;

  if (request.command == kReplyPieceCommand) {
    answer_piece_request(context, request);
    return true;
  }
  if (request.command == "cancel") {
    CommandOutcome outcome = ordered_json(nullptr);
    // Inside the gate: a check's reply is either posted before this or not at all.
    context.checks->gated([&](std::optional<std::uint64_t> running) {
      outcome = dispatch_command(*context.state, "cancel", request.payload, ProgressCallback());
      // A document removed while no batch runs is in none: nothing is kept of it.
      if (!running) context.state->batch_removals.clear();
    });
    (void)context.proxy->post_user_event(
        UserEvent::eval(outcome ? reply_script(request.id, *outcome)
                                : error_reply_script(request.id, outcome.error()),
                        page_load));
    return true;
  }
  if (is_check_command(request.command)) {
    if (!context.checks->admit(page_load)) {
      (void)context.proxy->post_user_event(
          UserEvent::eval(error_reply_script(request.id, "上一次检查还没结束"), page_load));
      return true;
    }
    // Cleared here, at admission, and never on the command thread: a cancel or a removal sent
    // right after the request must reach the check, not be wiped out by its start.
    context.state->cancel_requested->store(false);
    context.state->batch_removals.clear();
  }
  auto job = std::make_unique<CommandJob>();
  job->proxy = context.proxy;
  job->state = context.state;
  job->command = std::move(request.command);
  job->payload = std::move(request.payload);
  job->checks = context.checks;
  job->held = context.held;
  job->id = request.id;
  job->page_load = page_load;
  job->exit_after_reply = context.self_test_ui && job->command == "catalog";
  if (context.run_in_place) {
    context.run_in_place(std::move(*job));
  } else {
    start_command_thread(std::move(job));
  }
  return true;
}

void run_command(CommandJob job) {
  const std::shared_ptr<EventLoopProxy> proxy = job.proxy;
  const std::uint64_t page_load = job.page_load;
  const ProgressCallback progress = [proxy, page_load](double fraction, std::string_view text,
                                                       std::optional<std::uint32_t> file_index,
                                                       std::optional<std::uint32_t> file_total) {
    emit_progress(*proxy, page_load, fraction, text, file_index, file_total);
  };
  std::optional<ReplyScripts> reply;
  const std::uint64_t reply_number = job.held ? job.held->new_reply() : 0;
  // Kept until the reply is posted: a result of a million examples takes a while to free.
  CommandOutcome outcome = ordered_json();
  try {
    outcome = dispatch_command(*job.state, job.command, job.payload, progress);
    reply = outcome ? reply_text(job, reply_number, *outcome)
                    : ReplyScripts{error_reply_script(job.id, outcome.error()), {}};
  } catch (const std::exception& error) {
    outcome = fail(exception_text(error));
    reply = ReplyScripts{error_reply_script(job.id, outcome.error()), {}};
  } catch (...) {
    outcome = fail(std::string(kUnknownFailure));
    reply = ReplyScripts{error_reply_script(job.id, kUnknownFailure), {}};
  }
  const bool check = is_check_command(job.command);
  // The memory of a check's run goes back to the system, not only to the heap: the heap is set
  // up to keep what a check frees for the next one, some gigabytes after the largest bids. It
  // goes before the reply is posted: the UI thread frees each script it evaluates into the heap
  // of the thread that wrote it, and would wait for that heap's lock as long as the heap is
  // trimmed, a fifth of a second after the largest bids.
  if (check && is_result(outcome)) release_free_heap();
  if (job.reply_ready) job.reply_ready();
  if (check) {
    post_check_reply(job, reply_number, outcome, std::move(reply));
  } else {
    post_reply(job, reply_number, std::move(*reply));
  }
  if (job.exit_after_reply) (void)proxy->post_user_event(UserEvent::exit());
}

void emit_progress(EventLoopProxy& proxy, std::uint64_t page_load, double fraction,
                   std::string_view text, std::optional<std::uint32_t> file_index,
                   std::optional<std::uint32_t> file_total) {
  (void)proxy.post_user_event(UserEvent::eval(
      event_script("velqor-progress", progress_detail(fraction, text, file_index, file_total)),
      page_load));
}

bool cancel_running_check(const IpcHandlerContext& context) {
  bool running = false;
  context.checks->gated([&](std::optional<std::uint64_t> check) {
    if (!check) return;
    running = true;
    (void)dispatch_command(*context.state, "cancel", nullptr, ProgressCallback());
  });
  return running;
}

std::uint64_t on_page_load(const IpcHandlerContext& context) {
  const std::uint64_t load = context.page_loads->next();
  if (context.held) context.held->clear();
  context.checks->gated([&](std::optional<std::uint64_t> check) {
    if (check && *check < load) {
      (void)dispatch_command(*context.state, "cancel", nullptr, ProgressCallback());
    }
  });
  return load;
}

}  // namespace velqor::desktop
