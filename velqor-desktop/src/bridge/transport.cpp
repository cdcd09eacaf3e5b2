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
// flag as it goes, as the check itself did: a cancel there gives the result up, with its files.
ReplyScripts reply_text(const CommandJob& job, std::uint64_t reply_number,
                        const ordered_json& value) {
  if (job.command != "check") return reply_scripts(job.id, reply_number, value);
  const std::function<bool()> cancelled = [&job] { return job.state->cancel_requested->load(); };
  if (auto scripts = reply_scripts(job.id, reply_number, value, cancelled)) {
    return std::move(*scripts);
  }
  return {reply_script(job.id, withdraw_check_result(*job.state)), {}};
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

std::uint64_t HeldReplies::new_reply() {
  std::lock_guard lock(mutex_);
  return ++last_reply_;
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
      piece ? std::move(*piece) : missing_piece_script(request.id, index.value_or(0))));
}

}  // namespace

bool handle_ipc_message(const IpcHandlerContext& context, std::string_view body) {
  PostedMessage posted = read_posted_message(body);
  if (posted.error) {
    if (!posted.answered) return false;
    (void)context.proxy->post_user_event(UserEvent::eval(
        error_reply_script(posted.request.id, request_error_message(*posted.error))));
    return true;
  }
  IpcRequest& request = posted.request;

  if (request.command == kReplyPieceCommand) {
    answer_piece_request(context, request);
    return true;
  }
  if (request.command == "cancel") {
    (void)dispatch_command(*context.state, "cancel", request.payload, ProgressCallback());
    (void)context.proxy->post_user_event(UserEvent::eval(reply_script(request.id, nullptr)));
    return true;
  }
  if (is_check_command(request.command)) {
    if (context.check_busy->exchange(true)) {
      (void)context.proxy->post_user_event(
          UserEvent::eval(error_reply_script(request.id, "上一次检查还没结束")));
      return true;
    }
    // Cleared here, at admission, and never on the command thread: a cancel sent right after
    // the request must reach the check, not be wiped out by its start.
    context.state->cancel_requested->store(false);
  }
  auto job = std::make_unique<CommandJob>();
  job->proxy = context.proxy;
  job->state = context.state;
  job->command = std::move(request.command);
  job->payload = std::move(request.payload);
  job->check_busy = context.check_busy;
  job->held = context.held;
  job->id = request.id;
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
  const ProgressCallback progress = [proxy](double fraction, std::string_view text,
                                            std::optional<std::uint32_t> file_index,
                                            std::optional<std::uint32_t> file_total) {
    emit_progress(*proxy, fraction, text, file_index, file_total);
  };
  ReplyScripts reply;
  const std::uint64_t reply_number = job.held ? job.held->new_reply() : 0;
  // Kept until the reply is posted: a result of a million examples takes a while to free.
  CommandOutcome outcome = ordered_json();
  try {
    outcome = dispatch_command(*job.state, job.command, job.payload, progress);
    reply = outcome ? reply_text(job, reply_number, *outcome)
                    : ReplyScripts{error_reply_script(job.id, outcome.error()), {}};
  } catch (const std::exception& error) {
    reply = ReplyScripts{error_reply_script(job.id, exception_text(error)), {}};
  } catch (...) {
    reply = ReplyScripts{error_reply_script(job.id, kUnknownFailure), {}};
  }
  // The pieces are in place before the page, having the start, asks for the first.
  if (!reply.pieces.empty() && job.held) {
    job.held->hold(job.id, reply_number, std::move(reply.pieces));
  }
  // Free before the page hears of it, so it may start the next check at once.
  if (is_check_command(job.command)) job.check_busy->store(false);
  (void)proxy->post_user_event(UserEvent::eval(std::move(reply.first)));
  if (job.exit_after_reply) (void)proxy->post_user_event(UserEvent::exit());
  outcome = ordered_json();
}

void emit_progress(EventLoopProxy& proxy, double fraction, std::string_view text,
                   std::optional<std::uint32_t> file_index,
                   std::optional<std::uint32_t> file_total) {
  (void)proxy.post_user_event(UserEvent::eval(
      event_script("velqor-progress", progress_detail(fraction, text, file_index, file_total))));
}

}  // namespace velqor::desktop
