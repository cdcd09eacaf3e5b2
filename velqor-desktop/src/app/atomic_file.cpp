#include "app/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "system/file_naming.h"
#include "system/system_error.h"

namespace velqor::desktop {

namespace fs = std::filesystem;

namespace {

// Numbers the temporary files of this process.
std::atomic<std::uint64_t> temp_counter{0};

// Tries before a save gives up finding a free temporary name.
constexpr int kTempNameAttempts = 100;

// The sibling of `path` that a save names "<stem>.<pid>-<n>.tmp".
fs::path temp_name(const fs::path& path, long pid, std::uint64_t n) {
  fs::path temp = path;
  temp.replace_extension(fmt::format("{}-{}.tmp", pid, n));
  return temp;
}

// Whether `name` is the name of a temporary of a save of `path` (temp_name).
bool is_temp_name_of(const fs::path& path, const std::string& name) {
  const std::string prefix = path.stem().native() + ".";
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() <= prefix.size() + kSuffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(kSuffix)) {
    return false;
  }
  const std::string_view middle =
      std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
  const std::size_t dash = middle.find('-');
  const auto digits = [](std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  return dash != std::string_view::npos && digits(middle.substr(0, dash)) &&
         digits(middle.substr(dash + 1));
}

// Removes the temporaries of saves of `path` that ended before they renamed theirs (a process
// killed in between): every save holds a lock on its temporary for as long as it has a name, so
// one of the running user's that can be locked is a dead save's. Anything else (another user's
// file, a link, a live save's temporary) stays.
void remove_dead_temporaries(const fs::path& path) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path temp = it->path();
    if (!is_temp_name_of(path, temp.filename().native())) continue;
    const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        info.st_nlink == 1 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && still_at(fd, temp)) {
      ::unlink(temp.c_str());
    }
    ::close(fd);
  }
}

// The new text, written to the disk and locked, under the temporary name `temp`: where the file
// system allows it the file is written and locked before it gets the name, so a save killed
// while it writes leaves nothing. The descriptor, or -1 with the error number in `error` (EEXIST
// when the name is taken).
int write_locked_temp(const fs::path& temp, std::string_view text, int& error) {
  const UnnamedFile unnamed =
      open_unnamed_file(temp.has_parent_path() ? temp.parent_path() : fs::path("."));
  error = unnamed.error;
  if (error != 0) return -1;
  int fd = unnamed.fd;
  if (fd < 0) {
    // Without unnamed files the temporary is locked right after it is made, and made again
    // under another name if a cleaner took it meanwhile.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      error = errno;
      return -1;
    }
  }
  error = lock_waiting(fd);
  if (error == 0 && unnamed.fd < 0 && !still_at(fd, temp)) error = EEXIST;
  if (error == 0) error = write_all(fd, text);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (error == 0 && unnamed.fd >= 0) error = link_unnamed_file(fd, temp);
  if (error != 0) {
    if (unnamed.fd < 0 && still_at(fd, temp)) ::unlink(temp.c_str());
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

Status replace_file_atomically(const fs::path& path, std::string_view text) {
  remove_dead_temporaries(path);
  // A name of its own per save, so no save ever renames another one's half-written file. A
  // name left behind by an earlier process with the same id is passed over.
  fs::path temp;
  int fd = -1;
  for (int attempt = 0;; ++attempt) {
    temp = temp_name(path, static_cast<long>(::getpid()), temp_counter.fetch_add(1));
    int error = 0;
    fd = write_locked_temp(temp, text, error);
    if (fd >= 0) break;
    if (error == EEXIST && attempt < kTempNameAttempts) continue;
    return fail(system_error_text(error));
  }
  // The lock is let go only once the name is gone: renamed over `path`, or removed.
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) ::unlink(temp.c_str());
  ::close(fd);
  if (ec) return fail(system_error_text(ec));
  return {};
}

}  // namespace velqor::desktop
