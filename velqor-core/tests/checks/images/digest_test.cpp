// The fingerprint by which a run knows pictures of the same bytes, against digests of BLAKE2b-256
// computed once by another implementation (Python's hashlib.blake2b, digest_size=32): the empty
// message, one shorter than a block, exactly one block, one byte past it, several blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/images/digest.h"

namespace velqor {
namespace {

std::string hex_of(const Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

std::string counting(std::size_t size, unsigned modulus) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(i % modulus);
  return bytes;
}

TEST(Digest, Blake2b256OfKnownMessages) {
  struct Case {
    const char* name;
    std::string message;
    const char* digest;
  };
  const std::vector<Case> cases = {
      {"empty", "", "0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8"},
      {"abc", "abc", "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319"},
      {"one block", counting(128, 251),
       "c3582f71ebb2be66fa5dd750f80baae97554f3b015663c8be377cfcb2488c1d1"},
      {"one byte past a block", counting(129, 251),
       "f7f3c46ba2564ff4c4c162da1f5b605f9f1c4aa6a20652a9f9a337c1a2f5b9c9"},
      {"six blocks", counting(768, 256),
       "b8007121274217790e2923e0ad7027986e5a99d5531ef6ae7d294140fc81615d"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex_of(blake2b_256(c.message)), c.digest) << c.name;
}

}  // namespace
}  // namespace velqor
