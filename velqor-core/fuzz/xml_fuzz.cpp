// libFuzzer target: every input is decoded and parsed as a part, and the tree's invariants checked.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "xml_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string broken = velqor::xml_fuzz::check_input(bytes);
  if (!broken.empty()) {
    std::fprintf(stderr, "broken property: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
