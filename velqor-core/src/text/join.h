// Texts joined into one with a separator between neighbours.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace velqor {

// The items in order with `separator` between each two ("" for none).
inline std::string join_texts(std::span<const std::string> items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

}  // namespace velqor
