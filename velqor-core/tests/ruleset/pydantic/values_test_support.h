// Short names for the values the validation tests hand to the readers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "pyyaml/pyvalue.h"

namespace velqor {

inline PyValue S(std::string s) { return PyValue::str(std::move(s)); }
inline PyValue I(std::int64_t i) { return PyValue::integer(i); }

}  // namespace velqor
