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

namespace velqor::desktop {
namespace {

namespace fs = std::filesystem;
using testdocx::TempDir;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An exclusive flock through a descriptor of its own: to flock, another holder.
class OtherHolder {
 public:
  explicit OtherHolder(const fs::path& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~OtherHolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

void release(InstanceLock& lock) {
  if (lock.fd >= 0) ::close(lock.fd);
  lock.fd = -1;
}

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
  const InstanceLock lock = try_lock_file(path);
  EXPECT_EQ(lock.state, LockState::kAlreadyRunning);
  EXPECT_EQ(lock.fd, -1);
  EXPECT_FALSE(lock_still_owns_path(lock));
}

TEST(InstanceLock, UnopenableFileStartsWithoutLock) {
  TempDir dir;
  // A folder where the file should be cannot be opened for writing.
  const fs::path path = fs::path(dir.path()) / "running.lock";
  fs::create_directories(path);
  const InstanceLock lock = try_lock_file(path);
  EXPECT_EQ(lock.state, LockState::kUnavailable);
  EXPECT_FALSE(lock_still_owns_path(lock));
}

TEST(RemoveCacheDir, OnlyWhileTheLockOwnsItsPath) {
  TempDir dir;
  const fs::path lock_path = fs::path(dir.path()) / "running.lock";
  const fs::path cache = fs::path(dir.path()) / "cache";
  const auto fill_cache = [&] { dir.write("cache/run-1/报告-带批注.docx", "results"); };

  {
    // Another copy runs: its results stay.
    fill_cache();
    OtherHolder other(lock_path);
    ASSERT_TRUE(other.locked());
    const InstanceLock refused = try_lock_file(lock_path);
    remove_cache_dir(cache, refused);
    EXPECT_TRUE(fs::exists(cache / "run-1" / "报告-带批注.docx"));
  }
  {
    // The lock file was unlinked under us and another copy locked a new one at the path.
    InstanceLock lock = try_lock_file(lock_path);
    ASSERT_EQ(lock.state, LockState::kHeld);
    fs::remove(lock_path);
    EXPECT_FALSE(lock_still_owns_path(lock));
    remove_cache_dir(cache, lock);
    EXPECT_TRUE(fs::exists(cache / "run-1"));
    OtherHolder newer(lock_path);
    ASSERT_TRUE(newer.locked());
    EXPECT_FALSE(lock_still_owns_path(lock));
    remove_cache_dir(cache, lock);
    EXPECT_TRUE(fs::exists(cache / "run-1"));
    release(lock);
  }
  {
    // No lock at all: nothing is deleted either.
    remove_cache_dir(cache, InstanceLock{});
    EXPECT_TRUE(fs::exists(cache / "run-1"));
  }
  {
    InstanceLock lock = try_lock_file(lock_path);
    ASSERT_EQ(lock.state, LockState::kHeld);
    remove_cache_dir(cache, lock);
    EXPECT_FALSE(fs::exists(cache));
    // A cache folder that is already gone is no failure.
    remove_cache_dir(cache, lock);
    release(lock);
  }
}

}  // namespace
}  // namespace velqor::desktop
