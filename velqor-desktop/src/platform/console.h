// The program's own lines on standard output and standard error.
#pragma once

#include <string_view>

namespace velqor::desktop {

// Writes `text` to standard output and flushes it at once. A closed or full stream is not worth
// failing the program for: write errors are ignored.
void write_stdout(std::string_view text);

// The same for standard error.
void write_stderr(std::string_view text);

}  // namespace velqor::desktop
