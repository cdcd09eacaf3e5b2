// Decoded pixels as every picture decoder delivers them.
#pragma once

#include <cstdint>
#include <vector>

namespace velqor::codec {

// RGB, 3 bytes a pixel, rows top-down and left to right with no gap: exactly
// width × height × 3 bytes.
struct DecodedRgbImage {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace velqor::codec
