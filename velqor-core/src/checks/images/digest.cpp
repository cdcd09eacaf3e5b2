#include "checks/images/digest.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace velqor {
namespace {

using Words = std::array<std::uint64_t, 16>;

constexpr std::array<std::uint64_t, 8> kIv = {
    0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
    0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};

// The message word order of each round; rounds 10 and 11 repeat rounds 0 and 1.
constexpr std::uint8_t kSigma[10][16] = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                                         {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
                                         {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
                                         {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
                                         {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
                                         {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
                                         {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
                                         {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
                                         {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
                                         {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0}};

constexpr std::size_t kBlockBytes = 128;
constexpr std::size_t kDigestBytes = 32;
constexpr int kRounds = 12;

constexpr std::uint64_t rotate_right(std::uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

std::uint64_t load_le64(const unsigned char* p) {
  std::uint64_t value = 0;
  std::memcpy(&value, p, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

inline void mix(std::uint64_t& a, std::uint64_t& b, std::uint64_t& c, std::uint64_t& d,
                std::uint64_t x, std::uint64_t y) {
  a = a + b + x;
  d = rotate_right(d ^ a, 32);
  c = c + d;
  b = rotate_right(b ^ c, 24);
  a = a + b + y;
  d = rotate_right(d ^ a, 16);
  c = c + d;
  b = rotate_right(b ^ c, 63);
}

// Folds one 128-byte block into the state; `counted` is the number of message bytes up to the
// block's end (no message near 2^64 bytes is ever hashed: the high word of the counter stays 0).
void compress(std::array<std::uint64_t, 8>& h, const unsigned char* block, std::uint64_t counted,
              bool last) {
  Words m{};
  for (std::size_t i = 0; i < 16; ++i) m[i] = load_le64(block + 8 * i);
  Words v{};
  for (std::size_t i = 0; i < 8; ++i) {
    v[i] = h[i];
    v[i + 8] = kIv[i];
  }
  v[12] ^= counted;
  if (last) v[14] = ~v[14];
    // Unrolled, so that the word order is known when compiling and the state stays in registers.
#pragma GCC unroll 12
  for (int round = 0; round < kRounds; ++round) {
    const std::uint8_t* s = kSigma[round % 10];
    mix(v[0], v[4], v[8], v[12], m[s[0]], m[s[1]]);
    mix(v[1], v[5], v[9], v[13], m[s[2]], m[s[3]]);
    mix(v[2], v[6], v[10], v[14], m[s[4]], m[s[5]]);
    mix(v[3], v[7], v[11], v[15], m[s[6]], m[s[7]]);
    mix(v[0], v[5], v[10], v[15], m[s[8]], m[s[9]]);
    mix(v[1], v[6], v[11], v[12], m[s[10]], m[s[11]]);
    mix(v[2], v[7], v[8], v[13], m[s[12]], m[s[13]]);
    mix(v[3], v[4], v[9], v[14], m[s[14]], m[s[15]]);
  }
  for (std::size_t i = 0; i < 8; ++i) h[i] ^= v[i] ^ v[i + 8];
}

}  // namespace

Digest blake2b_256(std::string_view bytes) {
  std::array<std::uint64_t, 8> h = kIv;
  // Parameter block: digest length, no key, fan-out and depth 1.
  h[0] ^= 0x01010000u ^ kDigestBytes;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  std::uint64_t counted = 0;
  // Every full block but the last is folded as it comes; the last block, full or not (an empty
  // message has one empty block), is padded with zeros and marked as the last.
  while (left > kBlockBytes) {
    counted += kBlockBytes;
    compress(h, data, counted, false);
    data += kBlockBytes;
    left -= kBlockBytes;
  }
  unsigned char tail[kBlockBytes] = {};
  if (left > 0) std::memcpy(tail, data, left);
  counted += left;
  compress(h, tail, counted, true);
  Digest digest{};
  for (std::size_t i = 0; i < kDigestBytes; ++i) {
    digest[i] = static_cast<std::uint8_t>(h[i / 8] >> (8 * (i % 8)));
  }
  return digest;
}

}  // namespace velqor
