#include "report/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "system/file_kind.h"
#include "text/path_text.h"

namespace velqor {

namespace fs = std::filesystem;

namespace {

// A claim on an output name: the hidden file beside the name (claim_path_of) that a run creates
// exclusively and keeps locked (flock) while it means to write that name. A run that is killed
// loses its lock with its descriptors, so a later run that can lock a claim knows its run has
// ended and removes it. Nothing stands under the real name until a finished file is moved there.
struct Claim {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  fs::path path;
};

// The claims every reservation of this process holds, by output name: the names this process
// may fill. Runs on several threads (a check and a test's own threads) share them.
struct ClaimRegistry {
  std::mutex mutex;
  std::map<std::string, Claim> held;
};

ClaimRegistry& claims() {
  static ClaimRegistry registry;
  return registry;
}

// Tries at taking one claim before a name counts as taken: each retry follows a claim that was
// removed between two looks (its run ended, or another run reclaimed it).
constexpr int kClaimAttempts = 8;

constexpr std::string_view kClaimSuffix = ".claim";

// The hidden sibling that claims `name`: ".{file name}.claim", or, where that would be longer
// than a file name may be, ".{hash of the file name}.claim". Every process finds the same one.
fs::path claim_path_of(const fs::path& name) {
  const std::string file = name.filename().native();
  std::string claim;
  if (file.size() + 1 + kClaimSuffix.size() <= NAME_MAX) {
    claim = fmt::format(".{}{}", file, kClaimSuffix);
  } else {
    // FNV-1a: the same on every machine and in every process, unlike std::hash.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : file) {
      hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    claim = fmt::format(".{:016x}{}", hash, kClaimSuffix);
  }
  return name.has_parent_path() ? name.parent_path() / claim : fs::path(claim);
}

bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the file open at `fd` is still the one at `path`.
bool still_at(int fd, const fs::path& path) {
  struct stat open_file {};
  struct stat at_path {};
  return ::fstat(fd, &open_file) == 0 && ::lstat(path.c_str(), &at_path) == 0 &&
         same_inode(open_file, at_path);
}

int lock_waiting(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Removes the claim file at `path` when the run that made it has ended: true when it is gone
// (removed here or meanwhile), false when a live run holds it or it is something else.
bool reclaim_if_ended(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  bool gone = false;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // Every run removes a claim only while it holds its lock, so once locked here the name keeps
    // this file until it is removed below.
    gone = !still_at(fd, path) || ::unlink(path.c_str()) == 0 || errno == ENOENT;
  }
  ::close(fd);
  return gone;
}

// Takes the claim on `name` for this run. 0, EEXIST when a live run holds it, or the error.
int take_claim(const fs::path& name, Claim& claim) {
  if (name.filename().native().size() > NAME_MAX) return ENAMETOOLONG;
  const fs::path path = claim_path_of(name);
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    // 0666 less the umask: another user's run sharing the folder must be able to test the lock.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno != EEXIST) return errno;
      if (!reclaim_if_ended(path)) return EEXIST;
      continue;
    }
    // Until it is locked the new claim looks like an ended run's, and another run may remove it
    // meanwhile (holding its lock just for that): then the lock is had only after that run let
    // go, on a file no longer at the path, and the claim is made again. Where the file system
    // has no locks the claim stands by its name alone.
    const int locked = lock_waiting(fd);
    if (locked == 0 && !still_at(fd, path)) {
      ::close(fd);
      continue;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      const int error = errno;
      ::unlink(path.c_str());
      ::close(fd);
      return error;
    }
    claim = Claim{fd, info.st_dev, info.st_ino, path};
    return 0;
  }
  return EEXIST;
}

// Gives a claim back: its file is removed (while still locked) and its descriptor closed.
void drop_claim(Claim& claim) {
  if (claim.fd < 0) return;
  struct stat at_path {};
  if (::lstat(claim.path.c_str(), &at_path) == 0 && at_path.st_dev == claim.device &&
      at_path.st_ino == claim.inode) {
    ::unlink(claim.path.c_str());
  }
  ::close(claim.fd);
  claim.fd = -1;
}

// Claims `name` for a reservation of this process: 0, EEXIST when a live run (this process's
// or another's) holds it or a file stands at the name, or the error.
int claim_output_name(const fs::path& name) {
  Claim claim;
  if (const int error = take_claim(name, claim); error != 0) return error;
  // Looked at once the claim is held: every writer of an output name claims it first, so
  // nothing that is not already there arrives while the claim stands.
  if (path_taken(name)) {
    drop_claim(claim);
    return EEXIST;
  }
  ClaimRegistry& registry = claims();
  std::lock_guard lock(registry.mutex);
  registry.held[name.native()] = claim;
  return 0;
}

// Gives back this process's claim on `name`, if it holds one.
void release_output_name(const fs::path& name) {
  ClaimRegistry& registry = claims();
  std::lock_guard lock(registry.mutex);
  const auto it = registry.held.find(name.native());
  if (it == registry.held.end()) return;
  drop_claim(it->second);
  registry.held.erase(it);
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
  release_output_name(first_);
  release_output_name(second_);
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
    if (const int error = claim_output_name(first); error == EEXIST) {
      continue;
    } else if (error != 0) {
      return failed(first, error);
    }
    if (const int error = claim_output_name(second); error != 0) {
      release_output_name(first);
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
  {
    ClaimRegistry& registry = claims();
    std::lock_guard lock(registry.mutex);
    if (const auto it = registry.held.find(wanted.native()); it != registry.held.end()) {
      // This run's claimed name: filled once, then the claim has done its work. After another
      // failure it stays claimed, for the caller to fill it another way (a copy across disks).
      const int error = rename_no_replace(temp.c_str(), wanted.c_str());
      if (error != 0 && error != EEXIST) return fail(system_error_text(error));
      drop_claim(it->second);
      registry.held.erase(it);
      if (error == 0) return wanted;
      // Something was put there without a claim: the file goes on to the next free number.
    }
  }
  for (unsigned long n = 1; n <= kMaxOutputNumber; ++n) {
    const fs::path candidate = numbered_output_name(wanted, n);
    // A name another run has claimed is its own, even while nothing stands there yet.
    Claim claim;
    int error = take_claim(candidate, claim);
    if (error == 0) {
      error = rename_no_replace(temp.c_str(), candidate.c_str());
      drop_claim(claim);
    }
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
