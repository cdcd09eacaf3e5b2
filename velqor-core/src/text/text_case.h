// Python-compatible case mapping (content-type extensions and colour names compare this way).
#pragma once

#include <string>
#include <string_view>

namespace velqor {

// Python's str.lower(): full Unicode case mapping, not locale-dependent.
std::string py_lower(std::string_view text);
// Python's str.upper(), likewise.
std::string py_upper(std::string_view text);

}  // namespace velqor
