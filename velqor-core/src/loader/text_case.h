// Python-compatible lower-casing of text (content-type extensions are compared this way).
#pragma once

#include <string>
#include <string_view>

namespace velqor {

// Python's str.lower(): full Unicode case mapping, not locale-dependent.
std::string py_lower(std::string_view text);

}  // namespace velqor
