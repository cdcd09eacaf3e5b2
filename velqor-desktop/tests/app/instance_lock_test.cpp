/*
 * Tests the single-instance lock and the cache-folder claim built on it. A lock is an exclusive
 * flock on a file; OtherHolder takes the same lock through a second open of the path, which stands
 * in for another running copy, since flock conflicts between separate opens even within one
 * process. The tests check that claim_cache_dir empties the cache only while this copy holds the
 * lock, the lock still owns the file at its path, and no other copy holds the cache. Each test
 * closes what it took, because a lock lasts until its descriptor is closed.
 */
#include "app/instance_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "docx_builder.h"
#include "file_text.h"

namespace velqor::desktop {
namespace {

namespace fs = std::filesystem;
using testdocx::TempDir;
using testing::read_text;

// An exclusive flock through a descriptor of its own: to flock, another holder.
class OtherHolder {
 public:
  // O_CREAT lets the holder make the file; LOCK_NB keeps the constructor from waiting, so a failed
  // open or a lock held elsewhere just leaves locked_ false.
  explicit OtherHolder(const fs::path& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  // Closing the descriptor drops the flock, so the other holder's lock ends with its scope.
  ~OtherHolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

// Closes the descriptor and sets it to -1, so a second release does nothing and the lock is given
// up mid-test.
void release(InstanceLock& lock) {
  if (lock.fd >= 0) ::close(lock.fd);
  lock.fd = -1;
}

// A file with content but no flock holder is what a crashed copy leaves; it must be locked again,
// not refused.
TEST(InstanceLock, StaleFileWithoutHolderIsTakenAndKept) {
  TempDir dir;
  const fs::path path = dir.write("velqor-check/running.lock", "left by a crashed copy");
  InstanceLock lock = try_lock_file(path);
  EXPECT_EQ(lock.state, LockState::kHeld);
  EXPECT_TRUE(lock_still_owns_path(lock));
  // The content is never truncated nor written.
  EXPECT_EQ(read_text(path), "left by a crashed copy");
  release(lock);
}

TEST(InstanceLock, MissingFolderIsCreated) {
  TempDir dir;
  const fs::path path = fs::path(dir.path()) / "a" / "b" / "running.lock";
  InstanceLock lock = try_lock_file(path);
  EXPECT_EQ(lock.state, LockState::kHeld);
  EXPECT_TRUE(fs::exists(path));
  release(lock);
}

TEST(InstanceLock, HolderElsewhereMeansAlreadyRunning) {
  TempDir dir;
  const fs::path path = fs::path(dir.path()) / "running.lock";
  OtherHolder other(path);
  ASSERT_TRUE(other.locked());
  // A refused lock keeps no descriptor, so it has nothing to close and owns no path.
  const InstanceLock lock = try_lock_file(path);
  EXPECT_EQ(lock.state, LockState::kAlreadyRunning);
  EXPECT_EQ(lock.fd, -1);
  EXPECT_FALSE(lock_still_owns_path(lock));
}

TEST(InstanceLock, UnopenableFileStartsWithoutLock) {
  TempDir dir;
  // A folder where the file should be cannot be opened for writing.
  const fs::path path = fs::path(dir.path()) / "running.lock";
  // A folder at the lock path makes the open fail, which must give kUnavailable rather than
  // kAlreadyRunning.
  fs::create_directories(path);
  const InstanceLock lock = try_lock_file(path);
  EXPECT_EQ(lock.state, LockState::kUnavailable);
  EXPECT_FALSE(lock_still_owns_path(lock));
}

// The same release for a cache claim, whose descriptor holds the cache folder.
void release(CacheDirClaim& claim) {
  if (claim.fd >= 0) ::close(claim.fd);
  claim.fd = -1;
}

// The four blocks run in order against the same cache content: two cases that must keep it, then
// one that empties it, then one where the folder is missing.
TEST(ClaimCacheDir, EmptiedOnlyUnderTheLockAndWhenNoOtherCopyHoldsIt) {
  TempDir dir;
  const fs::path lock_path = fs::path(dir.path()) / "running.lock";
  const fs::path cache = fs::path(dir.path()) / "cache";
  const auto fill_cache = [&] { dir.write("cache/run-1/报告-带批注.docx", "results"); };
  fill_cache();

  {
    // The lock file was unlinked under us and another copy locked a new one at the path.
    InstanceLock lock = try_lock_file(lock_path);
    ASSERT_EQ(lock.state, LockState::kHeld);
    // Once the path is unlinked, the lock's descriptor refers to a file no longer at the path, so
    // the claim must not empty the cache.
    fs::remove(lock_path);
    CacheDirClaim claim = claim_cache_dir(cache, lock);
    EXPECT_FALSE(claim.emptied);
    release(claim);
    // Now a new file at the path is locked by another holder; the cache must still be left alone.
    OtherHolder newer(lock_path);
    ASSERT_TRUE(newer.locked());
    claim = claim_cache_dir(cache, lock);
    EXPECT_FALSE(claim.emptied);
    EXPECT_TRUE(fs::exists(cache / "run-1" / "报告-带批注.docx"));
    release(claim);
    release(lock);
  }
  {
    // No lock at all: the folder is held, but nothing is deleted.
    CacheDirClaim claim = claim_cache_dir(cache, InstanceLock{});
    EXPECT_GE(claim.fd, 0);
    EXPECT_FALSE(claim.emptied);
    EXPECT_TRUE(fs::exists(cache / "run-1"));
    release(claim);
  }
  {
    // With all earlier claims closed and a lock that owns its path, the cache is emptied but the
    // folder itself stays.
    InstanceLock lock = try_lock_file(lock_path);
    ASSERT_EQ(lock.state, LockState::kHeld);
    CacheDirClaim claim = claim_cache_dir(cache, lock);
    EXPECT_TRUE(claim.emptied);
    EXPECT_TRUE(fs::is_directory(cache));
    EXPECT_TRUE(fs::is_empty(cache));
    release(claim);
    release(lock);
  }
  {
    // A cache folder that does not exist yet is made and held.
    fs::remove_all(cache);
    InstanceLock lock = try_lock_file(lock_path);
    CacheDirClaim claim = claim_cache_dir(cache, lock);
    EXPECT_GE(claim.fd, 0);
    EXPECT_TRUE(fs::is_directory(cache));
    release(claim);
    release(lock);
  }
}

TEST(ClaimCacheDir, ASecondCopyAfterTheLockFileWasDeletedKeepsTheFirstCopysResults) {
  TempDir dir;
  const fs::path lock_path = fs::path(dir.path()) / "running.lock";
  const fs::path cache = fs::path(dir.path()) / "cache";

  InstanceLock first_lock = try_lock_file(lock_path);
  ASSERT_EQ(first_lock.state, LockState::kHeld);
  CacheDirClaim first = claim_cache_dir(cache, first_lock);
  const fs::path result = dir.write("cache/run-1/报告-带批注.docx", "the first copy's results");

  // Removing the lock file lets a second copy lock a new file at the same path, while the first
  // copy still holds its claim on the cache; that claim alone must keep the second copy from
  // emptying it.
  fs::remove(lock_path);
  InstanceLock second_lock = try_lock_file(lock_path);
  ASSERT_EQ(second_lock.state, LockState::kHeld);
  CacheDirClaim second = claim_cache_dir(cache, second_lock);
  EXPECT_FALSE(second.emptied);
  EXPECT_EQ(read_text(result), "the first copy's results");
  release(second);
  release(second_lock);

  // Once the first copy has ended, the next start clears what it left.
  release(first);
  release(first_lock);
  InstanceLock next_lock = try_lock_file(lock_path);
  CacheDirClaim next = claim_cache_dir(cache, next_lock);
  EXPECT_TRUE(next.emptied);
  EXPECT_FALSE(fs::exists(result.parent_path()));
  release(next);
  release(next_lock);
}

}  // namespace
}  // namespace velqor::desktop
