// One running copy per user: an exclusive flock on running.lock next to the presets folder.
// Only the lock matters, never the file's content, so a file left behind by a crashed copy
// blocks nothing.
#pragma once

#include <filesystem>
#include <string_view>

namespace velqor::desktop {

inline constexpr std::string_view kLockFileName = "running.lock";
inline constexpr std::string_view kAlreadyRunningMessage =
    "程序已经在运行了，请切换到已打开的窗口。";

enum class LockState {
  kHeld,            // this process holds the lock
  kAlreadyRunning,  // another process holds it
  kUnavailable,     // the file could not be opened: the program runs without a lock
};

struct InstanceLock {
  LockState state = LockState::kUnavailable;
  int fd = -1;  // open while held, for as long as the process lives
  std::filesystem::path path;
};

// The parent of presets_dir() joined with running.lock (the temporary folder when the presets
// folder has no parent).
std::filesystem::path instance_lock_path();

// Creates the lock file's folder, opens the file without truncating it and asks for the lock
// without waiting. A held lock's descriptor is never closed.
InstanceLock try_lock_file(const std::filesystem::path& path);

// try_lock_file of instance_lock_path(), once per process: later calls return the lock already
// held.
InstanceLock acquire_instance_lock();

// True while `lock` is held and its path still names the locked file: a copy that lost the
// file to an unlink, and locked a new one in its place, must not act as the one owner.
bool lock_still_owns_path(const InstanceLock& lock);

// This process's hold on the cache folder: a shared flock on the folder itself, for as long as
// the descriptor stays open (the window program never closes it).
struct CacheDirClaim {
  int fd = -1;           // -1 when the folder could not be opened
  bool emptied = false;  // the run folders left by earlier copies were deleted
};

// Creates the cache folder and holds it. First, when `lock` owns its path and no other copy
// holds the folder, empties it: the run folders in it are results earlier copies never moved
// out. A copy that took running.lock anew after the file was deleted under a running copy still
// finds the folder held by that copy, and leaves its results alone. Failures are ignored.
CacheDirClaim claim_cache_dir(const std::filesystem::path& cache_dir, const InstanceLock& lock);

}  // namespace velqor::desktop
