// An immutable text whose copies share one buffer: the findings of a paragraph carry its location
// and preview, and a run's findings repeat the same rule ids, once per copy otherwise; a value a
// style or the document defaults write is inherited by every style, paragraph and run below.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include <fmt/core.h>

namespace velqor {

// Reads as a std::string_view; assigned from any text. Copying takes a reference, never the
// bytes. The count is atomic: a run's findings may be read, copied and dropped on another thread
// than the one that made them.
class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string_view text) : block_(make(text)) {}  // NOLINT(google-explicit-constructor)
  SharedText(const std::string& text) : SharedText(std::string_view(text)) {}  // NOLINT
  SharedText(const char* text) : SharedText(std::string_view(text)) {}         // NOLINT

  SharedText(const SharedText& other) noexcept : block_(other.block_) { retain(block_); }
  SharedText(SharedText&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  SharedText& operator=(const SharedText& other) noexcept {
    if (this != &other) {
      retain(other.block_);
      release(block_);
      block_ = other.block_;
    }
    return *this;
  }
  SharedText& operator=(SharedText&& other) noexcept {
    if (this != &other) {
      release(block_);
      block_ = other.block_;
      other.block_ = nullptr;
    }
    return *this;
  }
  ~SharedText() { release(block_); }

  std::string_view view() const {
    return block_ ? std::string_view(bytes(block_), block_->size) : std::string_view();
  }
  operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)
  // A copy of the bytes, for code that keeps or edits the text.
  operator std::string() const { return str(); }  // NOLINT(google-explicit-constructor)
  std::string str() const { return std::string(view()); }

  const char* data() const { return view().data(); }
  std::size_t size() const { return block_ ? block_->size : 0; }
  bool empty() const { return block_ == nullptr; }
  bool starts_with(std::string_view prefix) const { return view().starts_with(prefix); }
  // Identifies the buffer while a copy of this text lives: copies of one text give the same
  // address, so a memo of what a value is keyed by it reads the value once, however long.
  const void* buffer_id() const { return block_; }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.block_ == b.block_ || a.view() == b.view();
  }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }
  // Spelled out so that comparing with a literal or a std::string is not ambiguous.
  friend bool operator==(const SharedText& a, const char* b) { return a.view() == b; }
  friend bool operator==(const SharedText& a, const std::string& b) { return a.view() == b; }

 private:
  // The count and the length, then the bytes; an empty text holds no block.
  struct Block {
    std::atomic<std::uint32_t> refs;
    std::size_t size;
  };

  static char* bytes(Block* block) { return reinterpret_cast<char*>(block + 1); }
  static Block* make(std::string_view text);
  static void retain(Block* block) {
    if (block) block->refs.fetch_add(1, std::memory_order_relaxed);
  }
  static void release(Block* block) {
    if (block && block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(block);
  }
  static void destroy(Block* block);

  Block* block_ = nullptr;
};

// A copy of `text` shared with the last texts made equal to it on this thread, or a new one.
// Rule ids, messages and expected and actual values repeat across thousands of findings with a
// few dozen distinct texts: this way each is held once.
SharedText recurring_text(std::string_view text);

// For test failure messages.
std::ostream& operator<<(std::ostream& out, const SharedText& text);

}  // namespace velqor

template <>
struct fmt::formatter<velqor::SharedText> : fmt::formatter<std::string_view> {
  template <typename FormatContext>
  auto format(const velqor::SharedText& text, FormatContext& ctx) const {
    return fmt::formatter<std::string_view>::format(text.view(), ctx);
  }
};
