// The blank test of payloads and settings lives with the other text helpers (text/pystr.h); this
// header only keeps older includes compiling.
#pragma once

#include "text/pystr.h"

namespace velqor::desktop {

using velqor::is_white_space_blank;
using velqor::trim_white_space;

}  // namespace velqor::desktop
