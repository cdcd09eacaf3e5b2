// Runs a program as a child process for the tests: argv vector (no shell), captured output,
// exit code, and a time limit after which the child is killed; and what of its output would act
// on a terminal.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <string>
#include <string_view>
#include <vector>

namespace velqor::testdocx {

struct ProcessOutcome {
  int exit_code = -1;  // -1 when the child did not exit normally
  int signal = 0;      // the signal that ended it, 0 when it exited
  bool timed_out = false;
  std::string out;
  std::string err;
};

// Writes `data` to a pipe whose reader may have ended: the write then fails (false) where SIGPIPE
// would end the whole test program. A child that exits before it reads all its input is a race a
// busy machine loses now and then; the test must see a missing answer, not stop halfway.
inline bool write_to_pipe(int fd, std::string_view data) {
  sigset_t pipe_signal;
  sigset_t old_mask;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
  bool written = true;
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      written = false;
      break;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  if (!written && errno == EPIPE) {
    // The failed write raised SIGPIPE for this thread, blocked: take it before unblocking.
    const timespec no_wait{0, 0};
    while (::sigtimedwait(&pipe_signal, nullptr, &no_wait) > 0) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  return written;
}

// `input` is written to the child's standard input, which is then closed (it must fit a pipe).
// `file_size_limit` is the largest file the child may write (RLIMIT_FSIZE, as `ulimit -f` sets
// it); the child gets no signal handling of its own for it. `address_space_limit` bounds the
// child's memory (RLIMIT_AS, as `ulimit -v` sets it, in bytes), so that an allocation past it
// fails.
inline ProcessOutcome run_process(const std::vector<std::string>& argv,
                                  std::chrono::milliseconds limit = std::chrono::seconds(60),
                                  const std::string& input = {},
                                  rlim_t file_size_limit = RLIM_INFINITY,
                                  rlim_t address_space_limit = RLIM_INFINITY) {
  ProcessOutcome outcome;
  int in_pipe[2];
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0) return outcome;
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return outcome;
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return outcome;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    if (file_size_limit != RLIM_INFINITY) {
      std::signal(SIGXFSZ, SIG_DFL);  // as a shell would start it, whatever this process does
      const rlimit size_limit{file_size_limit, file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &size_limit) != 0) ::_exit(126);
    }
    if (address_space_limit != RLIM_INFINITY) {
      const rlimit memory_limit{address_space_limit, address_space_limit};
      if (::setrlimit(RLIMIT_AS, &memory_limit) != 0) ::_exit(126);
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (!input.empty()) (void)write_to_pipe(in_pipe[1], input);
  ::close(in_pipe[1]);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_count = 2;
  while (open_count > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      outcome.timed_out = true;
      ::kill(pid, SIGKILL);
      break;
    }
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? outcome.out : outcome.err).append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (auto& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

// Controls a hostile name may hold, each of which acts on a terminal: set the window's title
// (ESC ] 0;… BEL), clear the screen, colour the text red, return the carriage, DEL, and U+009B
// (CSI as one C1 character).
inline constexpr std::string_view kTerminalControls =
    "\x1B]0;title\x07\x1B[2J\x1B[31m\r\x7F\xC2\x9B";
// The same as a message quotes them.
inline constexpr std::string_view kTerminalControlsEscaped =
    R"(\x1b]0;title\x07\x1b[2J\x1b[31m\x0d\x7f\x9b)";

// The first thing in a program's output that would act on a terminal rather than show: a C0
// control other than the line feed, DEL, a C1 control, or a byte that begins no UTF-8 character
// (a terminal not in UTF-8 takes 0x9B for CSI), told with its byte offset; empty when there is
// none.
inline std::string terminal_control_in(std::string_view text) {
  const auto told = [](const char* what, unsigned value, std::size_t at) {
    char hex[8] = {};
    const auto end = std::to_chars(hex, hex + sizeof hex, value, 16).ptr;
    return std::string(what) + std::string(hex, end) + " at byte " + std::to_string(at);
  };
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      length = 2;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      length = 4;
    }
    char32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0u;
      if ((next & 0xC0u) != 0x80u) {
        length = 0;
        break;
      }
      code = (code << 6) | (next & 0x3Fu);
    }
    if (length == 0) return told("byte 0x", lead, at);
    if ((code < 0x20 && code != '\n') || (code >= 0x7F && code <= 0x9F)) {
      return told("U+", static_cast<unsigned>(code), at);
    }
    at += length;
  }
  return {};
}

// The lines of a text, each without its line feed.
inline std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace velqor::testdocx
