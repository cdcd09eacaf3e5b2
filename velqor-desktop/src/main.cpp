// velqor-check: the window program, or with --self-test one check of one document.
#include <string>
#include <vector>

#include "app/entry.h"
#include "platform/heap.h"

int main(int argc, char** argv) {
  velqor::desktop::prepare_heap();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return velqor::desktop::desktop_main(args);
}
