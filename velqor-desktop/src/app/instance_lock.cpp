#include "app/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <vector>

#include "app/app_state.h"
#include "platform/folders.h"

namespace velqor::desktop {

namespace fs = std::filesystem;

namespace {

int flock_retrying(int fd, int operation) {
  int result = 0;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

// Deletes what the folder holds, never the folder: the locks of the other copies are on it.
bool remove_contents(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec) return false;
  std::vector<fs::path> held;
  for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(ec)) {
    if (ec) return false;
    held.push_back(it->path());
  }
  bool all = true;
  for (const fs::path& entry : held) {
    std::error_code removed;
    fs::remove_all(entry, removed);
    all = all && !removed;
  }
  return all;
}

}  // namespace

fs::path instance_lock_path() {
  const fs::path presets = presets_dir();
  const fs::path parent = presets.has_parent_path() ? presets.parent_path() : temp_dir();
  return parent / kLockFileName;
}

InstanceLock try_lock_file(const fs::path& path) {
  InstanceLock lock;
  lock.path = path;
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return lock;
  if (flock_retrying(fd, LOCK_EX | LOCK_NB) != 0) {
    // EWOULDBLOCK is another holder; any other refusal leaves us without a lock, which is not
    // a reason to refuse the start.
    const bool held_elsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    lock.state = held_elsewhere ? LockState::kAlreadyRunning : LockState::kUnavailable;
    return lock;
  }
  lock.state = LockState::kHeld;
  lock.fd = fd;
  return lock;
}

InstanceLock acquire_instance_lock() {
  static std::mutex mutex;
  static InstanceLock held;
  std::lock_guard guard(mutex);
  if (held.state == LockState::kHeld) return held;
  InstanceLock lock = try_lock_file(instance_lock_path());
  if (lock.state == LockState::kHeld) held = lock;
  return lock;
}

bool lock_still_owns_path(const InstanceLock& lock) {
  if (lock.state != LockState::kHeld || lock.fd < 0) return false;
  struct stat locked {};
  struct stat named {};
  if (::fstat(lock.fd, &locked) != 0 || ::stat(lock.path.c_str(), &named) != 0) return false;
  return locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
}

CacheDirClaim claim_cache_dir(const fs::path& cache_dir, const InstanceLock& lock) {
  CacheDirClaim claim;
  std::error_code ignored;
  fs::create_directories(cache_dir, ignored);
  claim.fd = ::open(cache_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (claim.fd < 0) return claim;
  // Exclusive only while no other copy holds the folder shared; then turned into a shared hold.
  // The moment between the two finds the folder empty, so another copy emptying it then loses
  // nothing.
  if (lock_still_owns_path(lock) && flock_retrying(claim.fd, LOCK_EX | LOCK_NB) == 0) {
    claim.emptied = remove_contents(cache_dir);
  }
  (void)flock_retrying(claim.fd, LOCK_SH);
  return claim;
}

}  // namespace velqor::desktop
