// Running work in a forked child that the test kills at a chosen point: at a call that puts a file
// at a name (or, when asked, takes a name away), or where the work stops itself. For tests of what
// a process killed there leaves behind.
#pragma once

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <functional>
#include <vector>

namespace velqor::testdocx {

// The signal a child's work raises where it wants to be killed (kill_here).
inline constexpr int kKillHereSignal = SIGUSR2;

// Called by the work of run_child: the child is killed here.
inline void kill_here() { ::raise(kKillHereSignal); }

struct ChildEnd {
  bool killed = false;   // killed by the test, at the chosen point
  int exit_code = -1;    // when it ended by itself
  int naming_calls = 0;  // calls that put a file at a name (or take one away, when traced),
                         // entered before the end
};

namespace child_run_detail {

// A filter on the process's system calls: with `trace_naming` every call that puts a file at a
// name stops it for its tracer, and with `trace_removals` every call that takes a name away too;
// with `refuse_unnamed`, opening an unnamed file fails as on a file system that has none.
inline std::vector<sock_filter> filter(bool trace_naming, bool refuse_unnamed,
                                       bool trace_removals = false) {
  std::vector<sock_filter> f;
  f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  std::vector<long> naming;
  if (trace_naming) naming = {SYS_linkat, SYS_renameat2};
#ifdef SYS_link
  if (trace_naming) naming.insert(naming.end(), {SYS_link, SYS_rename, SYS_renameat});
#endif
  if (trace_removals) naming.push_back(SYS_unlinkat);
#ifdef SYS_unlink
  if (trace_removals) naming.push_back(SYS_unlink);
#endif
  for (long nr : naming) {
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(nr), 0, 1));
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
  }
  if (refuse_unnamed) {
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 3));
    f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])));
    // The bit of its own (O_TMPFILE also carries O_DIRECTORY, which every folder listing sets).
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, __O_TMPFILE & ~O_DIRECTORY, 0, 1));
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP));
  }
  f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return f;
}

// Puts the filter on the calling process for good; false when the system refuses.
inline bool install(bool trace_naming, bool refuse_unnamed, bool trace_removals = false) {
  std::vector<sock_filter> f = filter(trace_naming, refuse_unnamed, trace_removals);
  const sock_fprog program{static_cast<unsigned short>(f.size()), f.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace child_run_detail

// Makes the system refuse this process unnamed files from now on, for good (open with O_TMPFILE
// fails with EOPNOTSUPP, as on a file system without them). For a forked child.
inline bool refuse_unnamed_files() { return child_run_detail::install(false, true); }

// Runs `work` (its result is the exit code) in a forked child traced by this process. The child
// is killed (SIGKILL) as it enters its `kill_at`-th call that puts a file at a name (link or
// rename; 1 for the first), before the call takes effect, or where its work calls kill_here,
// whichever comes first; with kill_at 0 only the latter. With `refuse_unnamed_files` the system
// refuses the child unnamed files (open with O_TMPFILE fails with EOPNOTSUPP); with
// `count_removals` the calls that take a name away (unlink) count among those calls.
inline ChildEnd run_child(const std::function<int()>& work, int kill_at,
                          bool refuse_unnamed_files = false, bool count_removals = false) {
  ChildEnd end;
  const pid_t pid = ::fork();
  if (pid < 0) return end;
  if (pid == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(120);
    ::raise(SIGSTOP);  // until the tracer has set its options
    if (!child_run_detail::install(true, refuse_unnamed_files, count_removals)) ::_exit(121);
    // Whatever happens, the child never returns into the test that forked it.
    try {
      ::_exit(work());
    } catch (const std::exception& error) {
      std::fprintf(stderr, "child: %s\n", error.what());
    } catch (...) {
    }
    ::_exit(125);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return end;
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           PTRACE_O_TRACESECCOMP | PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE);
  ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  for (;;) {
    const pid_t stopped = ::waitpid(-1, &status, __WALL);
    if (stopped < 0) break;
    if (stopped == pid && (WIFEXITED(status) || WIFSIGNALED(status))) {
      if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
      break;
    }
    if (!WIFSTOPPED(status)) continue;
    const int event = status >> 16;
    int deliver = 0;
    if (event == PTRACE_EVENT_SECCOMP) {
      if (++end.naming_calls == kill_at) {
        end.killed = true;
        ::kill(pid, SIGKILL);
        continue;
      }
    } else if (event == 0 && WSTOPSIG(status) == kKillHereSignal) {
      end.killed = true;
      ::kill(pid, SIGKILL);
      continue;
    } else if (event == 0 && WSTOPSIG(status) != SIGSTOP && WSTOPSIG(status) != SIGTRAP) {
      deliver = WSTOPSIG(status);
    }
    ::ptrace(PTRACE_CONT, stopped, nullptr, deliver);
  }
  // Reaps whatever is left of the child once it is killed.
  while (::waitpid(pid, &status, __WALL) > 0) {
  }
  return end;
}

}  // namespace velqor::testdocx
