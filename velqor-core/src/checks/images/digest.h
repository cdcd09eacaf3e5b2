// A fingerprint of a byte string that no one can make two different strings share: BLAKE2b with a
// 32-byte digest, from libb2. A picture's verdicts are kept by it, so that a picture crafted to
// collide with another under a checksum cannot take the other's verdicts.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace velqor {

using Digest = std::array<std::uint8_t, 32>;

// BLAKE2b-256 of the bytes, unkeyed: one pass, about a nanosecond a byte.
Digest blake2b_256(std::string_view bytes);

}  // namespace velqor
