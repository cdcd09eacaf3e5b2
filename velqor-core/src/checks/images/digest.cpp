#include "checks/images/digest.h"

#include <blake2.h>

namespace velqor {

Digest blake2b_256(std::string_view bytes) {
  Digest digest{};
  // Unkeyed, with an output of the digest's size, the call cannot fail.
  blake2b(digest.data(), bytes.data(), nullptr, digest.size(), bytes.size(), 0);
  return digest;
}

}  // namespace velqor
