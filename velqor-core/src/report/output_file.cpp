#include "report/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <system_error>

#include <fmt/format.h>

namespace velqor {

namespace fs = std::filesystem;

namespace {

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

Result<fs::path> move_to_free_name(const fs::path& temp, const fs::path& wanted) {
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
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail(system_error_text(errno));
  struct stat info {};
  int error = 0;
  if (::fstat(in, &info) != 0) {
    error = errno;
  } else if (S_ISDIR(info.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(info.st_mode)) {
    error = EINVAL;
  }
  if (error != 0) {
    ::close(in);
    return fail(system_error_text(error));
  }
  Result<fs::path> temp = create_temp_sibling(target, "copy");
  if (!temp) {
    ::close(in);
    return fail(temp.error());
  }
  // The temporary file was created a moment ago by this call; O_NOFOLLOW keeps a link planted in
  // its place meanwhile from redirecting the copy.
  const int out = ::open(temp->c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  error = out < 0 ? errno : copy_descriptor(in, out);
  ::close(in);
  if (out >= 0 && ::close(out) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp->c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp->c_str());
    return fail(system_error_text(error));
  }
  return {};
}

}  // namespace velqor
