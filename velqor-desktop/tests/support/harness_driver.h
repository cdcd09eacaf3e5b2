// Runs velqor-bridge-harness as a child process and talks to it a line at a time, as the page
// would: write a message, read the scripts that come back until its reply.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "subprocess.h"

namespace velqor::desktop::testing {

class HarnessDriver {
 public:
  // Starts the harness with the current environment; its standard error goes to `log_path`.
  HarnessDriver(const std::string& harness, const std::string& log_path) {
    int in_pipe[2];
    int out_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in_pipe[0], 0);
      ::dup2(out_pipe[1], 1);
      const int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (log >= 0) ::dup2(log, 2);
      ::execl(harness.c_str(), harness.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    in_ = in_pipe[1];
    out_ = out_pipe[0];
  }
  HarnessDriver(const HarnessDriver&) = delete;
  HarnessDriver& operator=(const HarnessDriver&) = delete;
  ~HarnessDriver() {
    if (in_ >= 0) ::close(in_);
    if (pid_ > 0) {
      // Give it the chance to end by itself after standard input has ended.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      int status = 0;
      while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          ::kill(pid_, SIGKILL);
          ::waitpid(pid_, &status, 0);
          break;
        }
        ::usleep(10'000);
      }
    }
    if (out_ >= 0) ::close(out_);
  }

  // Writes one message line.
  void send(const std::string& message) {
    const std::string line = message + "\n";
    (void)testdocx::write_to_pipe(in_, line);
  }

  // The lines written since the last call, up to and including the reply to `id`; empty when
  // no reply comes within the time limit.
  std::vector<std::string> until_reply(std::int64_t id,
                                       std::chrono::seconds limit = std::chrono::seconds(60)) {
    const std::string prefix = "window.__velqorReply(" + std::to_string(id) + ", ";
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      std::string line;
      if (!next_line(line, deadline)) return {};
      lines.push_back(line);
      if (line.starts_with(prefix)) return lines;
    }
  }

  // The request's whole exchange: send, then the lines until its reply.
  std::vector<std::string> request(const std::string& message, std::int64_t id) {
    send(message);
    return until_reply(id);
  }

 private:
  bool next_line(std::string& line, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      const auto newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fd{out_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};

}  // namespace velqor::desktop::testing
