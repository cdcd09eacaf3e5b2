#include "findings/shared_text.h"

#include <cstring>
#include <limits>
#include <new>
#include <ostream>

#include "system/program_error.h"

namespace velqor {

SharedText::Block* SharedText::make(std::string_view text) {
  if (text.empty()) return nullptr;
  // A finding's text comes from a part that the reader has already bounded far below this.
  if (text.size() > std::numeric_limits<std::uint32_t>::max() - sizeof(Block)) {
    program_error("SharedText: text too long");
  }
  auto* block = new (::operator new(sizeof(Block) + text.size())) Block{1, 0};
  block->size = static_cast<std::uint32_t>(text.size());
  std::memcpy(bytes(block), text.data(), text.size());
  return block;
}

void SharedText::destroy(Block* block) {
  block->~Block();
  ::operator delete(block);
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) {
  return out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace velqor
