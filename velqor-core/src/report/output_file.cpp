#include "report/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "system/file_kind.h"
#include "text/path_text.h"

namespace velqor {

namespace fs = std::filesystem;

namespace {

// The file an output name's placeholder is, while this process holds it.
struct Placeholder {
  dev_t device = 0;
  ino_t inode = 0;
};

// The placeholders of every reservation this process holds, by path: only these may be replaced
// by a finished output. Runs on several threads (a check and a test's own threads) share them.
struct PlaceholderRegistry {
  std::mutex mutex;
  std::map<std::string, Placeholder> held;
};

PlaceholderRegistry& placeholders() {
  static PlaceholderRegistry registry;
  return registry;
}

// Whether the name still holds the placeholder this process created there: the same file, still
// empty (nobody replaced or wrote it meanwhile).
bool is_own_placeholder(const std::string& path, const Placeholder& placeholder) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0 &&
         info.st_dev == placeholder.device && info.st_ino == placeholder.inode;
}

// Creates an empty placeholder at the path, exclusively and never through a link, and records
// it. 0, or the error (EEXIST when anything stands there).
int create_placeholder(const fs::path& path) {
  // 0666 less the umask, as the finished file will have.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  struct stat info {};
  const int error = ::fstat(fd, &info) == 0 ? 0 : errno;
  ::close(fd);
  if (error != 0) {
    ::unlink(path.c_str());
    return error;
  }
  PlaceholderRegistry& registry = placeholders();
  std::lock_guard lock(registry.mutex);
  registry.held[path.native()] = Placeholder{info.st_dev, info.st_ino};
  return 0;
}

// Removes the placeholder at the path unless a finished file has taken its place.
void remove_placeholder(const fs::path& path) {
  PlaceholderRegistry& registry = placeholders();
  std::lock_guard lock(registry.mutex);
  const auto it = registry.held.find(path.native());
  if (it == registry.held.end()) return;
  if (is_own_placeholder(it->first, it->second)) ::unlink(it->first.c_str());
  registry.held.erase(it);
}

// Renames `temp` over this process's placeholder at `wanted`: the rename's result (0 or the
// error), or none when `wanted` holds no placeholder of this process (any more).
std::optional<int> fill_placeholder(const fs::path& temp, const fs::path& wanted) {
  PlaceholderRegistry& registry = placeholders();
  std::lock_guard lock(registry.mutex);
  const auto it = registry.held.find(wanted.native());
  if (it == registry.held.end()) return std::nullopt;
  if (!is_own_placeholder(it->first, it->second)) {
    // Removed or replaced by someone else: the name is not this run's to write any more.
    registry.held.erase(it);
    return std::nullopt;
  }
  if (::rename(temp.c_str(), wanted.c_str()) != 0) return errno;
  registry.held.erase(it);
  return 0;
}

// Fresh temporary names tried before giving up (each is random, so a clash means a busy folder).
constexpr int kTempNameAttempts = 16;

// Bytes copied per read and write of copy_file_replacing.
constexpr std::size_t kCopyChunkBytes = 1 << 20;

// rename without replacing: EEXIST when anything stands at `to`. Where the file system cannot
// rename that way, a hard link gives the same guarantee.
int rename_no_replace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
  if (::link(from, to) != 0) return errno;
  ::unlink(from);
  return 0;
}

int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

// Copies everything readable from `in` to `out`; 0 or the first error.
int copy_descriptor(int in, int out) {
  std::string buffer(kCopyChunkBytes, '\0');
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    if (int error = write_all(out, buffer.data(), static_cast<std::size_t>(got)); error != 0) {
      return error;
    }
  }
}

}  // namespace

fs::path numbered_output_name(const fs::path& wanted, unsigned long number) {
  if (number < 2) return wanted;
  return wanted.parent_path() /
         fmt::format("{} ({}){}", wanted.stem().native(), number, wanted.extension().native());
}

bool path_taken(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  return !error && fs::exists(status);
}

fs::path first_free_path(const fs::path& wanted) {
  fs::path candidate = wanted;
  for (unsigned long n = 2; n <= kMaxOutputNumber && path_taken(candidate); ++n) {
    candidate = numbered_output_name(wanted, n);
  }
  return candidate;
}

bool same_existing_file(const fs::path& a, const fs::path& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

OutputNamesReservation::OutputNamesReservation(OutputNamesReservation&& other) noexcept
    : first_(std::move(other.first_)),
      second_(std::move(other.second_)),
      number_(std::exchange(other.number_, 0)) {}

OutputNamesReservation& OutputNamesReservation::operator=(OutputNamesReservation&& other) noexcept {
  if (this != &other) {
    release();
    first_ = std::move(other.first_);
    second_ = std::move(other.second_);
    number_ = std::exchange(other.number_, 0);
  }
  return *this;
}

OutputNamesReservation::~OutputNamesReservation() { release(); }

void OutputNamesReservation::release() {
  if (number_ == 0) return;
  remove_placeholder(first_);
  remove_placeholder(second_);
  number_ = 0;
}

Result<OutputNamesReservation> reserve_output_names(const fs::path& first_wanted,
                                                    const fs::path& second_wanted) {
  const auto failed = [](const fs::path& name, int error) {
    return fail(fmt::format("写出 {} 失败：{}", path_text(name), system_error_text(error)));
  };
  if (first_wanted.lexically_normal() == second_wanted.lexically_normal()) {
    return failed(second_wanted, EEXIST);
  }
  for (unsigned long n = 1; n <= kMaxOutputNumber; ++n) {
    const fs::path first = numbered_output_name(first_wanted, n);
    const fs::path second = numbered_output_name(second_wanted, n);
    if (const int error = create_placeholder(first); error == EEXIST) {
      continue;
    } else if (error != 0) {
      return failed(first, error);
    }
    if (const int error = create_placeholder(second); error != 0) {
      remove_placeholder(first);
      if (error == EEXIST) continue;
      return failed(second, error);
    }
    OutputNamesReservation reservation;
    reservation.first_ = first;
    reservation.second_ = second;
    reservation.number_ = n;
    return reservation;
  }
  return failed(first_wanted, EEXIST);
}

Result<fs::path> move_to_free_name(const fs::path& temp, const fs::path& wanted) {
  if (const std::optional<int> filled = fill_placeholder(temp, wanted)) {
    if (*filled != 0) return fail(system_error_text(*filled));
    return wanted;
  }
  for (unsigned long n = 1; n <= kMaxOutputNumber; ++n) {
    const fs::path candidate = numbered_output_name(wanted, n);
    const int error = rename_no_replace(temp.c_str(), candidate.c_str());
    if (error == 0) return candidate;
    if (error != EEXIST) return fail(system_error_text(error));
  }
  return fail(system_error_text(EEXIST));
}

Result<fs::path> create_temp_sibling(const fs::path& target, std::string_view kind) {
  static std::atomic<std::uint64_t> counter{0};
  std::random_device entropy;
  const fs::path folder = target.parent_path();
  int last_error = EEXIST;
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    // Short and independent of the target's own name, which may be near the limit on name length.
    const std::string name =
        fmt::format(".{}-{:08x}{:x}.tmp", kind, static_cast<unsigned>(entropy()),
                    counter.fetch_add(1, std::memory_order_relaxed));
    fs::path candidate = folder.empty() ? fs::path(name) : folder / name;
    // 0666 less the umask, as a file created by any other program would get.
    const int fd =
        ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    last_error = errno;
    if (last_error != EEXIST) break;
  }
  return fail(system_error_text(last_error));
}

Status copy_file_replacing(const fs::path& source, const fs::path& target) {
  const Result<int, OpenRefusal> opened = open_regular_file(source.c_str());
  if (!opened) {
    if (const auto kind = opened.error().special_kind) {
      return fail(special_file_message("文件", file_name_display_text(source), *kind, ""));
    }
    return fail(system_error_text(opened.error().error_number));
  }
  const int in = *opened;
  Result<fs::path> temp = create_temp_sibling(target, "copy");
  if (!temp) {
    ::close(in);
    return fail(temp.error());
  }
  // The temporary file was created a moment ago by this call; O_NOFOLLOW keeps a link planted in
  // its place meanwhile from redirecting the copy.
  const int out = ::open(temp->c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  int error = out < 0 ? errno : copy_descriptor(in, out);
  ::close(in);
  if (out >= 0 && ::close(out) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp->c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp->c_str());
    return fail(system_error_text(error));
  }
  return {};
}

Result<fs::path> copy_file_to_free_name(const fs::path& source, const fs::path& wanted) {
  Result<fs::path> temp = create_temp_sibling(wanted, "copy");
  if (!temp) return fail(temp.error());
  if (Status copied = copy_file_replacing(source, *temp); !copied) {
    ::unlink(temp->c_str());
    return fail(copied.error());
  }
  Result<fs::path> moved = move_to_free_name(*temp, wanted);
  if (!moved) ::unlink(temp->c_str());
  return moved;
}

}  // namespace velqor
