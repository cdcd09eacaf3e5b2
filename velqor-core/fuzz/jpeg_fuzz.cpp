// libFuzzer target: every input is scanned as a JPEG header and, when accepted, decoded; a decoded
// picture must have exactly the header's size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "checks/images/codec/jpeg.h"

namespace {
// Larger frames are valid inputs but make each run slow; the decoder's own limits are tested
// elsewhere.
constexpr std::uint64_t kFuzzPixelLimit = 1u << 22;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto header = velqor::codec::scan_jpeg_header(bytes);
  if (!header) return 0;
  if (std::uint64_t{header->width} * header->height > kFuzzPixelLimit) return 0;
  const auto picture = velqor::codec::decode_jpeg_rgb(bytes, *header);
  if (picture && (picture->width != header->width || picture->height != header->height ||
                  picture->pixels.size() != std::size_t{header->width} * header->height * 3)) {
    std::fprintf(stderr, "broken property: picture size differs from the header\n");
    std::abort();
  }
  return 0;
}
