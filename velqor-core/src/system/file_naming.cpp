#include "system/file_naming.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <fmt/format.h>

namespace velqor {

namespace {

// The path under which the process reaches its open descriptor `fd`: linking it gives an unnamed
// file its first name.
std::string descriptor_path(int fd) { return fmt::format("/proc/self/fd/{}", fd); }

// Errors with which a folder's file system refuses unnamed files (EISDIR from a kernel that does
// not know O_TMPFILE, which then reads as O_DIRECTORY).
bool unnamed_files_refused(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

}  // namespace

UnnamedFile open_unnamed_file(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return {-1, unnamed_files_refused(errno) ? 0 : errno};
  // The file is given its name through the process's view of its descriptors; without that
  // view (no /proc) it could never have one.
  if (::faccessat(AT_FDCWD, descriptor_path(fd).c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0) {
    ::close(fd);
    return {};
  }
  return {fd, 0};
}

int link_unnamed_file(int fd, const std::filesystem::path& to) {
  if (::linkat(AT_FDCWD, descriptor_path(fd).c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) ==
      0) {
    return 0;
  }
  return errno;
}

bool still_at(int fd, const std::filesystem::path& path) {
  struct stat open_file {};
  struct stat at_path {};
  return ::fstat(fd, &open_file) == 0 && ::lstat(path.c_str(), &at_path) == 0 &&
         open_file.st_dev == at_path.st_dev && open_file.st_ino == at_path.st_ino;
}

int lock_waiting(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace velqor
