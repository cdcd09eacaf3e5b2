// Files read by a name that comes from outside, opened without ever waiting on one that is no
// regular file: a named pipe, a socket or a device gets a message of its own instead of stalling
// the program.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace velqor {

// A special file's kind in a writer's words ("命名管道（FIFO）", "套接字（socket）", "字符设备",
// "块设备"); none for a regular file, a folder or a link.
std::optional<std::string_view> special_file_kind(mode_t mode);

// The special kind of what the path names, links followed; none when it is no special file or
// cannot be looked at. Only looks (stat): the file is never opened.
std::optional<std::string_view> special_file_kind_at(const char* path);

// "{what}「{name}」是{kind}，不是普通文件，程序不会打开它。{advice}", `name` as a message quotes
// it (file_name_message_text).
std::string special_file_message(std::string_view what, std::string_view name,
                                 std::string_view kind, std::string_view advice);

// Why open_regular_file gave no descriptor: the kind of special file found there, or else the
// system's error number (EISDIR for a folder).
struct OpenRefusal {
  std::optional<std::string_view> special_kind;
  int error_number = 0;
};

// The descriptor of the regular file at `path`, open for reading (close-on-exec, reads that
// block as usual). A special file is refused before it is opened, and the open itself never
// waits (O_NONBLOCK): a pipe put in the file's place meanwhile is seen on the open descriptor and
// refused too. The caller closes the descriptor.
Result<int, OpenRefusal> open_regular_file(const char* path);

// The whole content of the regular file at `path`, opened by open_regular_file. A file of more
// than `max_bytes` bytes is refused with EFBIG before its content is kept.
Result<std::string, OpenRefusal> read_regular_file(
    const char* path, std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

}  // namespace velqor
