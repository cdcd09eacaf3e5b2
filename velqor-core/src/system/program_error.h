// Stopping on a fault of the program's own code, never of a document or of the system.
#pragma once

namespace velqor {

// Writes "velqor: program error: <what>" to standard error and aborts. For misuse by a caller
// (re-entering an archive or a cache cell in use) that carrying on would turn into wrong results.
[[noreturn]] void program_error(const char* what);

}  // namespace velqor
