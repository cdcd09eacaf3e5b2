#include "text/shared_text.h"

#include <array>
#include <cstring>
#include <functional>
#include <new>
#include <ostream>

namespace velqor {

SharedText::Block* SharedText::make(std::string_view text) {
  if (text.empty()) return nullptr;
  auto* block = new (::operator new(sizeof(Block) + text.size())) Block{1, text.size()};
  std::memcpy(bytes(block), text.data(), text.size());
  return block;
}

void SharedText::destroy(Block* block) {
  block->~Block();
  ::operator delete(block);
}

namespace {

// Slots of the table of recent texts, chosen by hash; a text that lands on a taken slot takes it
// over. Many more than the distinct texts of a run, so they rarely collide.
constexpr std::size_t kRecentSlots = 512;
// Longer texts are rarely repeated word for word and are not worth holding on to. A name or a
// value of the document that findings show is cut to 64 code points, so the texts made of one,
// such as a style's colour that every paragraph inherits, still fit and are held once.
constexpr std::size_t kRecentMaxBytes = 512;

}  // namespace

SharedText recurring_text(std::string_view text) {
  if (text.empty() || text.size() > kRecentMaxBytes) return SharedText(text);
  thread_local std::array<SharedText, kRecentSlots> recent;
  SharedText& slot = recent[std::hash<std::string_view>{}(text) % kRecentSlots];
  if (slot.view() != text) slot = SharedText(text);
  return slot;
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) {
  return out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace velqor
