// A cell that read-only holders of a structure may change, for the memos the resolver keeps.
#pragma once

#include <cstdlib>
#include <utility>

namespace velqor {

// A cell that read-only holders may change, guarded against re-entry (not against threads):
// taking it for writing while it is held, or for reading while it is written, is a program
// fault that stops the run.
template <class T>
class BorrowCell {
 public:
  BorrowCell() = default;
  BorrowCell(BorrowCell&& other) noexcept : value_(std::move(other.value_)) {}
  BorrowCell& operator=(BorrowCell&& other) noexcept {
    value_ = std::move(other.value_);
    return *this;
  }

  // Calls fn(const T&) with the cell held for reading and returns its result.
  template <class Fn>
  decltype(auto) read(Fn&& fn) const {
    if (writing_) std::abort();
    ++readers_;
    struct Release {
      int& readers;
      ~Release() { --readers; }
    } release{readers_};
    return std::forward<Fn>(fn)(static_cast<const T&>(value_));
  }

  // Calls fn(T&) with the cell held for writing and returns its result.
  template <class Fn>
  decltype(auto) write(Fn&& fn) const {
    if (writing_ || readers_ != 0) std::abort();
    writing_ = true;
    struct Release {
      bool& writing;
      ~Release() { writing = false; }
    } release{writing_};
    return std::forward<Fn>(fn)(value_);
  }

 private:
  mutable T value_{};
  mutable int readers_ = 0;
  mutable bool writing_ = false;
};

}  // namespace velqor
