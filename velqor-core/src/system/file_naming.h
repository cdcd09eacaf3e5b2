// Files made before they have a name and given one without replacing anything, and the small
// steps of writing such files: locking, writing whole, telling whether a name still holds a file.
#pragma once

#include <filesystem>
#include <string_view>

namespace velqor {

// A new file with no name in a folder (O_TMPFILE), open for reading and writing.
struct UnnamedFile {
  int fd = -1;    // the descriptor; -1 with error 0 when the folder's file system (or the
                  // process, without its view of its descriptors) gives no unnamed files that can
                  // be named later: the caller makes a named file instead
  int error = 0;  // the system's error number of any other failure
};

// A new unnamed file in `folder`, mode 0666 less the umask, as any other program's file gets.
UnnamedFile open_unnamed_file(const std::filesystem::path& folder);

// Gives the unnamed file open at `fd` the name `to`; never replaces: a name that is taken is
// EEXIST. 0 or the system's error number.
int link_unnamed_file(int fd, const std::filesystem::path& to);

// Whether the file open at `fd` is still the one at `path` (device and inode), `path` not
// followed when it is a link.
bool still_at(int fd, const std::filesystem::path& path);

// Takes the exclusive lock (flock) on the file open at `fd`, waiting for it. 0 or the error.
int lock_waiting(int fd);

// Writes all of `text` at the file's position. 0 or the error.
int write_all(int fd, std::string_view text);

}  // namespace velqor
