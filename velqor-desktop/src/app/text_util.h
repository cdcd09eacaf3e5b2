// Small text helpers of the desktop program's payloads and settings.
#pragma once

#include <string_view>

#include "text/pystr.h"

namespace velqor::desktop {

// The text without leading and trailing Unicode White_Space (the set a payload's blank test
// uses; U+001C..U+001F are not in it).
inline std::string_view trim_white_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = start;
    if (!is_unicode_white_space(utf8_next(text, next))) break;
    start = next;
  }
  std::size_t end = start;
  std::size_t pos = start;
  while (pos < text.size()) {
    if (!is_unicode_white_space(utf8_next(text, pos))) end = pos;
  }
  return text.substr(start, end - start);
}

inline bool is_white_space_blank(std::string_view text) { return trim_white_space(text).empty(); }

}  // namespace velqor::desktop
