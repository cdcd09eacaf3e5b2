/*
 * Sends the program's text to standard output or standard error through one helper that writes
 * every byte, flushes at once and ignores any failure.
 */
#include "platform/console.h"

#include <cstdio>

namespace velqor::desktop {

namespace {

void write_stream(std::FILE* stream, std::string_view text) {
  (void)std::fwrite(text.data(), 1, text.size(), stream);
  (void)std::fflush(stream);
}

}  // namespace

void write_stdout(std::string_view text) { write_stream(stdout, text); }

void write_stderr(std::string_view text) { write_stream(stderr, text); }

}  // namespace velqor::desktop
