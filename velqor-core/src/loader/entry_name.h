// How the raw name bytes of a ZIP entry become the text the package calls the entry by.
#pragma once

#include <string>
#include <string_view>

// is_valid_utf8 and utf8_with_replacement, which callers of this header use on names and paths.
#include "text/pystr.h"

namespace velqor {

// General-purpose flag bit 11: the writer declares the name (and comment) to be UTF-8.
inline constexpr unsigned kZipFlagUtf8Name = 0x0800;

// The entry name as UTF-8 text. Names flagged as UTF-8, and names that already are valid UTF-8,
// stand as they are; anything else is read as code page 437, the ZIP format's historical default.
// A name flagged as UTF-8 that is not valid UTF-8 has its bad sequences replaced by U+FFFD, so no
// invalid text ever leaves the package.
std::string entry_name_text(std::string_view raw_name, bool utf8_flag);

}  // namespace velqor
