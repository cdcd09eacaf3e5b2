#include "app/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "system/system_error.h"

namespace velqor::desktop {

namespace fs = std::filesystem;

namespace {

// Numbers the temporary files of this process.
std::atomic<std::uint64_t> temp_counter{0};

// Tries before a save gives up finding a free temporary name.
constexpr int kTempNameAttempts = 100;

// Writes the whole text to a file that did not exist before and flushes it to the disk; the
// error number, or 0.
int write_new_file(const fs::path& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  std::size_t written = 0;
  int error = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

Status replace_file_atomically(const fs::path& path, std::string_view text) {
  // A name of its own per save, so no save ever renames another one's half-written file. A
  // name left behind by an earlier process with the same id is passed over.
  fs::path temp;
  for (int attempt = 0;; ++attempt) {
    temp = path;
    temp.replace_extension(
        fmt::format("{}-{}.tmp", static_cast<long>(::getpid()), temp_counter.fetch_add(1)));
    const int error = write_new_file(temp, text);
    if (error == 0) break;
    if (error == EEXIST && attempt < kTempNameAttempts) continue;
    std::error_code ignored;
    if (error != EEXIST) fs::remove(temp, ignored);
    return fail(system_error_text(error));
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return fail(system_error_text(ec));
  }
  return {};
}

}  // namespace velqor::desktop
