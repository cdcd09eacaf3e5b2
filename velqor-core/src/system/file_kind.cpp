/*
 * Opens and reads files named from outside while refusing special files. A special file is caught
 * by a stat before the open, by a non-blocking open, or by an fstat of the open descriptor.
 * read_regular_file builds on open_regular_file and closes the descriptor itself.
 */
#include "system/file_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace velqor {

namespace {

// Bytes read per step by read_regular_file.
constexpr std::size_t kReadChunkBytes = 1 << 16;

}  // namespace

std::optional<std::string_view> special_file_kind(mode_t mode) {
  if (S_ISFIFO(mode)) return "命名管道（FIFO）";
  if (S_ISSOCK(mode)) return "套接字（socket）";
  if (S_ISCHR(mode)) return "字符设备";
  if (S_ISBLK(mode)) return "块设备";
  return std::nullopt;
}

std::optional<std::string_view> special_file_kind_at(const char* path) {
  struct stat info {};
  // A stat failure gives none, leaving the open to report the error.
  if (::stat(path, &info) != 0) return std::nullopt;
  return special_file_kind(info.st_mode);
}

std::string special_file_message(std::string_view what, std::string_view name,
                                 std::string_view kind, std::string_view advice) {
  std::string message(what);
  message += "「";
  message += name;
  message += "」是";
  message += kind;
  message += "，不是普通文件，程序不会打开它。";
  message += advice;
  return message;
}

Result<int, OpenRefusal> open_regular_file(const char* path) {
  // Opening a device can act on it (a terminal, a tape): special files are not even opened.
  if (auto kind = special_file_kind_at(path)) return unexpected(OpenRefusal{kind, 0});
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    // If a special file was put at the path between the stat and the open, the refusal names its
    // kind along with the error.
    return unexpected(OpenRefusal{special_file_kind_at(path), error});
  }
  struct stat info {};
  OpenRefusal refusal;
  if (::fstat(fd, &info) != 0) {
    refusal.error_number = errno;
  } else if (auto kind = special_file_kind(info.st_mode)) {
    refusal.special_kind = kind;
  } else if (S_ISDIR(info.st_mode)) {
    refusal.error_number = EISDIR;
  } else if (!S_ISREG(info.st_mode)) {
    refusal.error_number = EINVAL;
  } else {
    // A regular file: reads block as for any other file from here on.
    const int flags = ::fcntl(fd, F_GETFL);
    // Only a regular file escapes the close below; every refusal branch closes the descriptor
    // first.
    if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) return fd;
    refusal.error_number = errno;
  }
  ::close(fd);
  return unexpected(refusal);
}

Result<std::string, OpenRefusal> read_regular_file(const char* path, std::size_t max_bytes) {
  Result<int, OpenRefusal> opened = open_regular_file(path);
  if (!opened) return unexpected(opened.error());
  const int fd = *opened;
  std::string text;
  std::array<char, kReadChunkBytes> chunk{};
  int error = 0;
  for (;;) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    // An interrupted read is retried; a failed read keeps its errno, and a read of zero bytes ends
    // the file.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    // text.size() never exceeds max_bytes, so the subtraction cannot wrap; with a maximum of 100,
    // 90 bytes kept and 20 read, 20 > 10 refuses with EFBIG.
    if (static_cast<std::size_t>(got) > max_bytes - text.size()) {
      error = EFBIG;
      break;
    }
    text.append(chunk.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (error != 0) return unexpected(OpenRefusal{std::nullopt, error});
  return text;
}

}  // namespace velqor
