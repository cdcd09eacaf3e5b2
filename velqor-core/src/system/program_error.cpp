/*
 * Prints the fault to standard error, then aborts the process immediately.
 */
#include "system/program_error.h"

#include <cstdio>
#include <cstdlib>

namespace velqor {

void program_error(const char* what) {
  std::fprintf(stderr, "velqor: program error: %s\n", what);
  std::abort();
}

}  // namespace velqor
