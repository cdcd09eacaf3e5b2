// libFuzzer target: every input is a message the page posts, read, dispatched and answered.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bridge_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string broken = velqor::desktop::bridge_fuzz::check_input(bytes);
  if (!broken.empty()) {
    std::fprintf(stderr, "broken property: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
