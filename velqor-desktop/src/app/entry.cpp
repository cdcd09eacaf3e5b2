/*
 * Ignores the file-size signal, then picks the mode: a leading --self-test needs exactly two more
 * arguments or prints usage and exits 2; any other arguments start the window program.
 */
#include "app/entry.h"

#include <csignal>

#include "app/self_test.h"
#include "app/window_program.h"
#include "platform/console.h"

namespace velqor::desktop {

void ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

int desktop_main(std::span<const std::string> args) {
  ignore_file_size_signal();
  if (!args.empty() && args.front() == kSelfTestFlag) {
    if (args.size() != 3) {
      write_stderr(kSelfTestUsage);
      return kExitUsage;
    }
    return run_self_test(args[1], args[2]);
  }
  return run_gui(args);
}

}  // namespace velqor::desktop
