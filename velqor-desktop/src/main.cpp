// velqor-check: the window program, or with --self-test one check of one document.
#include <string>
#include <vector>

#include "app/entry.h"
#include "platform/heap.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  // The self-test's main thread only waits for the check's thread: nothing gains by keeping the
  // check off the main heap, whose reserve and huge pages it would lose.
  const bool self_test = !args.empty() && args.front() == velqor::desktop::kSelfTestFlag;
  velqor::desktop::prepare_heap(self_test ? velqor::desktop::ThreadHeaps::Shared
                                          : velqor::desktop::ThreadHeaps::OwnArenas);
  return velqor::desktop::desktop_main(args);
}
