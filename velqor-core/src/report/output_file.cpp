#include "report/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "system/file_kind.h"
#include "system/file_naming.h"
#include "text/path_text.h"

namespace velqor {

namespace fs = std::filesystem;

namespace {

using Claim = OutputClaim;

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
// What the hidden file of an output being written adds to its claim's name, where the file
// system has no unnamed files.
constexpr std::string_view kPartSuffix = ".part";

// The hidden sibling that claims `name`: ".{file name}.claim", or, where that and its ".part"
// would be longer than a file name may be, ".{hash of the file name}.claim". Every process finds
// the same one.
fs::path claim_path_of(const fs::path& name) {
  const std::string file = name.filename().native();
  std::string claim;
  if (file.size() + 1 + kClaimSuffix.size() + kPartSuffix.size() <= NAME_MAX) {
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

// The hidden file an output is written to under the claim at `claim_path`, where the file system
// has no unnamed files: only the claim's holder writes it, so whoever removes an ended run's claim
// may remove it too.
fs::path part_path_of(const fs::path& claim_path) {
  return fs::path(claim_path.native() + std::string(kPartSuffix));
}

bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// ---- Naming without replacing ----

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

// Reads up to `size` bytes at `offset`, as many as there are; the count or -1.
ssize_t read_at(int fd, char* data, std::size_t size, off_t offset) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, data + got, size - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// ---- What a claim holds ----

// One file a run puts in place, as the first claim of its pair records it: enough to tell that
// very file from any other, even one made later under a reused inode number.
struct RecordedFile {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::uint64_t modified_s = 0;
  std::uint64_t modified_ns = 0;
  std::string name;  // a file name in the claim's folder
};

RecordedFile identity_of(const struct stat& info) {
  return RecordedFile{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino),
                      static_cast<std::uint64_t>(info.st_size),
                      static_cast<std::uint64_t>(info.st_mtim.tv_sec),
                      static_cast<std::uint64_t>(info.st_mtim.tv_nsec),
                      {}};
}

bool same_identity(const RecordedFile& a, const RecordedFile& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified_s == b.modified_s && a.modified_ns == b.modified_ns;
}

// What a claim says of its run's files: whether the run writes an output under the claim's
// ".part" name, and the files of its pair it puts in place.
struct ClaimRecord {
  bool part = false;
  std::vector<RecordedFile> files;
};

// The first line of every claim: a file at a claim's name without it is not one of ours.
constexpr std::string_view kClaimHeader = "velqor-check output name claim 1\n";
// The line that says the claim's ".part" name holds the run's output while it is written.
constexpr std::string_view kPartLine = "part\n";
// Most files a record names: the two of a pair.
constexpr std::size_t kMaxRecordedFiles = 2;
// Longest claim read back: two names of at most NAME_MAX bytes and their numbers fit many
// times over.
constexpr std::size_t kMaxClaimBytes = 4096;

// The claim's text: the header, the part line when the claim has a ".part", then per file
// "{device} {inode} {size} {seconds} {nanoseconds} {name length} {name}\n", so a name may hold
// any byte.
std::string claim_text(const ClaimRecord& record) {
  std::string text(kClaimHeader);
  if (record.part) text += kPartLine;
  for (const RecordedFile& file : record.files) {
    text += fmt::format("{} {} {} {} {} {} {}\n", file.device, file.inode, file.size,
                        file.modified_s, file.modified_ns, file.name.size(), file.name);
  }
  return text;
}

// Reads one decimal number and the space after it from the front of `text`.
std::optional<std::uint64_t> take_number(std::string_view& text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() + text.size() || *end != ' ') return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
  return value;
}

// A claim's text read back, only when it is exactly what claim_text writes: the header, at most
// one part line, at most two files with plain names (of the claim's own folder), and nothing
// else. Anything else is no claim of ours.
std::optional<ClaimRecord> parse_claim(std::string_view text) {
  if (!text.starts_with(kClaimHeader)) return std::nullopt;
  text.remove_prefix(kClaimHeader.size());
  ClaimRecord record;
  if (text.starts_with(kPartLine)) {
    record.part = true;
    text.remove_prefix(kPartLine.size());
  }
  while (!text.empty()) {
    if (record.files.size() == kMaxRecordedFiles) return std::nullopt;
    RecordedFile file;
    for (std::uint64_t* field :
         {&file.device, &file.inode, &file.size, &file.modified_s, &file.modified_ns}) {
      const std::optional<std::uint64_t> number = take_number(text);
      if (!number) return std::nullopt;
      *field = *number;
    }
    const std::optional<std::uint64_t> length = take_number(text);
    if (!length || *length >= text.size() || text[*length] != '\n') return std::nullopt;
    file.name = std::string(text.substr(0, *length));
    text.remove_prefix(*length + 1);
    if (file.name.empty() || file.name == "." || file.name == ".." ||
        file.name.find('/') != std::string::npos || file.name.find('\0') != std::string::npos) {
      return std::nullopt;
    }
    record.files.push_back(std::move(file));
  }
  return record;
}

// Writes `record` into the claim open at `fd`, in place of what it held. A claim's text only
// grows while its run lives (a part line, then the files under longer and longer numbered
// names), so no end of an earlier text is left behind it. Without it a run killed while it puts
// its pair in place could leave one file; it is still put in place.
void write_claim(int fd, const ClaimRecord& record) {
  const std::string text = claim_text(record);
  if (::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size())) {
    (void)::ftruncate(fd, static_cast<off_t>(text.size()));
  }
}

// Whether the file described by `info` may be a claim of this program's: a regular file of the
// running user's, under one name only.
bool ours(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
}

// What the claim open at `fd` holds, when it reads as one of ours.
std::optional<ClaimRecord> read_claim(int fd) {
  std::string text(kMaxClaimBytes + 1, '\0');
  const ssize_t got = read_at(fd, text.data(), text.size(), 0);
  if (got < 0 || static_cast<std::size_t>(got) > kMaxClaimBytes) return std::nullopt;
  text.resize(static_cast<std::size_t>(got));
  return parse_claim(text);
}

// Removes each recorded file that is one of `pair` (the output names of the claim's number,
// each in the claim's folder) only while the very file recorded stands at its name: a file
// someone else put there stays, and so does any other name, whatever the record says.
void remove_recorded_files(std::span<const RecordedFile> files, const fs::path& claim_path,
                           std::span<const fs::path> pair) {
  for (const RecordedFile& file : files) {
    const fs::path path = claim_path.parent_path() / file.name;
    if (std::find(pair.begin(), pair.end(), path) == pair.end()) continue;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        same_identity(identity_of(info), file)) {
      ::unlink(path.c_str());
    }
  }
}

// ---- Claims ----

// Removes the claim file at `path` when this program made it and the run that made it has
// ended, with what that run left under the claim: those of the files it recorded that are one
// of `pair` (the output names of the claim's number that the caller knows), and its ".part"
// when the claim records one. True when the claim is gone (removed here or meanwhile); false
// when a live run holds it, and when the file at the name is not one of this program's claims
// (another user's, a link, no header of ours, a record in another form): that file is left as it
// is, and its name counts as taken.
bool reclaim_if_ended(const fs::path& path, std::span<const fs::path> pair) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  bool gone = false;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && ours(info) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // Every run removes a claim only while it holds its lock, so once locked here the name keeps
    // this file until it is removed below; one no longer there was reclaimed meanwhile.
    if (!still_at(fd, path)) {
      gone = true;
    } else if (const std::optional<ClaimRecord> record = read_claim(fd)) {
      remove_recorded_files(record->files, path, pair);
      if (record->part) {
        const fs::path part = part_path_of(path);
        struct stat part_info {};
        if (::lstat(part.c_str(), &part_info) == 0 && ours(part_info)) ::unlink(part.c_str());
      }
      gone = ::unlink(path.c_str()) == 0 || errno == ENOENT;
    }
  }
  ::close(fd);
  return gone;
}

// Result of making a claim file: its descriptor, or the error (EAGAIN: made and lost at once,
// to be made again).
struct MadeClaim {
  int fd = -1;
  int error = 0;
};

// Makes the claim file at `path`, its header written and its lock held. Where the file system
// allows it the file is written and locked before it has a name, so no other run ever sees it
// half made and a run killed meanwhile leaves nothing; elsewhere it is created exclusively and
// then locked and written. EEXIST when anything stands at the name.
MadeClaim make_claim_file(const fs::path& path) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // 0666 less the umask: another user's run sharing the folder must be able to test the lock.
  const UnnamedFile unnamed = open_unnamed_file(folder);
  if (unnamed.error != 0) return {-1, unnamed.error};
  if (unnamed.fd >= 0) {
    int error = write_all(unnamed.fd, kClaimHeader);
    if (error == 0) error = lock_waiting(unnamed.fd);
    if (error == 0) error = link_unnamed_file(unnamed.fd, path);
    if (error == 0) return {unnamed.fd, 0};
    ::close(unnamed.fd);
    return {-1, error};
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return {-1, errno};
  // Until it is locked and written the new claim is no claim of ours to another run, which passes
  // over its number; a run that reclaimed a file at the name meanwhile (holding its lock just for
  // that) removed it only if it was a claim, which this file was not, so it is still at the name
  // unless it went some other way.
  if (const int locked = lock_waiting(fd); locked != 0 || !still_at(fd, path)) {
    ::close(fd);
    return {-1, locked != 0 ? locked : EAGAIN};
  }
  if (const int error = write_all(fd, kClaimHeader); error != 0) {
    ::unlink(path.c_str());
    ::close(fd);
    return {-1, error};
  }
  return {fd, 0};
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

// Takes the claim on `name` for this run. `pair` are the output names of the name's number the
// caller knows (the name itself, and the other output of a pair): what an ended run left under
// a claim it finds there is removed only under those names. 0, EEXIST when a live run holds the
// claim or a file that is no claim of this program's stands at its name or at its ".part" name,
// or the error.
int take_claim(const fs::path& name, Claim& claim, std::span<const fs::path> pair) {
  if (name.filename().native().size() > NAME_MAX) return ENAMETOOLONG;
  const fs::path path = claim_path_of(name);
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    const MadeClaim made = make_claim_file(path);
    if (made.error == EAGAIN) continue;
    if (made.error == EEXIST) {
      if (!reclaim_if_ended(path, pair)) return EEXIST;
      continue;
    }
    if (made.error != 0) return made.error;
    struct stat info {};
    if (::fstat(made.fd, &info) != 0) {
      const int error = errno;
      ::unlink(path.c_str());
      ::close(made.fd);
      return error;
    }
    claim = Claim{made.fd, info.st_dev, info.st_ino, path};
    // A file at the claim's ".part" name is not this run's, and only a claim that records it
    // removes it: its number is passed over.
    if (path_taken(part_path_of(path))) {
      drop_claim(claim);
      return EEXIST;
    }
    return 0;
  }
  return EEXIST;
}

// Claims `name` for a reservation of this process: 0, EEXIST when a live run (this process's
// or another's) holds it or a file stands at the name, or the error.
int claim_output_name(const fs::path& name, std::span<const fs::path> pair) {
  Claim claim;
  if (const int error = take_claim(name, claim, pair); error != 0) return error;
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

// The claim this process holds on `name` for a reservation: its descriptor and path, or none.
std::optional<Claim> held_claim(const fs::path& name) {
  ClaimRegistry& registry = claims();
  std::lock_guard lock(registry.mutex);
  const auto it = registry.held.find(name.native());
  if (it == registry.held.end()) return std::nullopt;
  return it->second;
}

// Records in `claim` that its ".part" name holds the output written under it, before that file
// is made: whoever reclaims the claim after this run ended removes the file with it. `reserved`
// names the reservation the claim belongs to, when it is one. 0 or the error.
int record_part(Claim& claim, const fs::path* reserved) {
  ClaimRecord record;
  record.part = true;
  const std::string text = claim_text(record);
  if (::pwrite(claim.fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    return errno != 0 ? errno : ENOSPC;
  }
  claim.part = true;
  if (reserved != nullptr) {
    ClaimRegistry& registry = claims();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.held.find(reserved->native());
    if (it != registry.held.end()) it->second.part = true;
  }
  return 0;
}

// ---- Copying ----

// Bytes copied or compared per read.
constexpr std::size_t kCopyChunkBytes = 1 << 20;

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
    if (int error = write_all(out, std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        error != 0) {
      return error;
    }
  }
}

// Whether a regular file of exactly the bytes of the file open at `fd` stands at `path`. Only a
// regular file is opened: a link there is not followed, and a device or pipe not touched.
bool same_bytes_at(const fs::path& path, int fd) {
  struct stat theirs_info {};
  struct stat mine_info {};
  if (::lstat(path.c_str(), &theirs_info) != 0 || !S_ISREG(theirs_info.st_mode) ||
      ::fstat(fd, &mine_info) != 0 || theirs_info.st_size != mine_info.st_size) {
    return false;
  }
  const int other = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (other < 0) return false;
  struct stat opened {};
  bool same = ::fstat(other, &opened) == 0 && same_inode(opened, theirs_info);
  std::string mine(same ? kCopyChunkBytes : 0, '\0');
  std::string theirs(mine.size(), '\0');
  for (off_t at = 0; same && at < mine_info.st_size; at += static_cast<off_t>(kCopyChunkBytes)) {
    const ssize_t got = read_at(fd, mine.data(), mine.size(), at);
    same = got > 0 && read_at(other, theirs.data(), static_cast<std::size_t>(got), at) == got &&
           std::memcmp(mine.data(), theirs.data(), static_cast<std::size_t>(got)) == 0;
  }
  ::close(other);
  return same;
}

// How a placement goes through the numbering of output names.
struct Numbering {
  // Gives the file the name: 0, EEXIST when anything stands there, or the error.
  std::function<int(const fs::path&)> move_to;
  // Told each name just before the move to it is tried.
  std::function<void(const fs::path&)> before_move;
  // A name this process holds a claim on apart from its reservations (a pending file's own).
  const Claim* own_claim = nullptr;
  // Whether a regular file of the same bytes as this descriptor's, found at a name, is taken as
  // the file placed.
  int same_bytes_as = -1;
};

// Puts a file at `wanted` or at the first name after it in the numbering of output names that is
// free: `wanted` itself, when this process reserved it, and the name of the file's own claim are
// tried as they are; any other name is claimed for the moment of the move (one a live run claims
// is passed over, being that run's, even another run of this process). The claims this process
// holds stay held.
Result<fs::path> place_in_numbering(const fs::path& wanted, const Numbering& how) {
  const bool reserved = held_claim(wanted).has_value();
  for (unsigned long n = 1; n <= kMaxOutputNumber; ++n) {
    const fs::path candidate = numbered_output_name(wanted, n);
    const bool held = (n == 1 && reserved) || (how.own_claim != nullptr && how.own_claim->fd >= 0 &&
                                               how.own_claim->path == claim_path_of(candidate));
    Claim claim;
    if (!held) {
      const int error = take_claim(candidate, claim, std::span(&candidate, 1));
      if (error == EEXIST) continue;
      if (error != 0) return fail(system_error_text(error));
    }
    if (how.before_move) how.before_move(candidate);
    const int error = how.move_to(candidate);
    if (!held) drop_claim(claim);
    if (error == 0) return candidate;
    if (error != EEXIST) return fail(system_error_text(error));
    if (how.same_bytes_as >= 0 && same_bytes_at(candidate, how.same_bytes_as)) {
      return candidate;
    }
  }
  return fail(system_error_text(EEXIST));
}

}  // namespace

// ---- Pending outputs ----

// What may touch a pending file's inside: putting it at a name, and taking it away again.
class PendingPlacement {
 public:
  // Puts `file` at `wanted` or the next free name (see place_in_numbering); `before_move` is told
  // each name tried.
  static Result<fs::path> place(PendingOutput& file,
                                const std::function<void(const fs::path&)>& before_move = {},
                                bool accept_same_bytes = false) {
    Numbering how;
    how.move_to = [&file](const fs::path& to) { return give_name(file, to); };
    how.before_move = before_move;
    how.own_claim = &file.own_claim_;
    how.same_bytes_as = accept_same_bytes ? file.fd_ : -1;
    return place_in_numbering(file.wanted_, how);
  }

  // Removes the name `path` when it still holds the file.
  static void take_away(const PendingOutput& file, const fs::path& path) {
    if (still_at(file.fd_, path)) ::unlink(path.c_str());
  }

  static std::optional<RecordedFile> identity(const PendingOutput& file) {
    struct stat info {};
    if (::fstat(file.fd_, &info) != 0) return std::nullopt;
    return identity_of(info);
  }

 private:
  // Gives the file the name `to` without replacing anything there: 0, EEXIST, or the error.
  static int give_name(PendingOutput& file, const fs::path& to) {
    if (file.named_.empty()) return link_unnamed_file(file.fd_, to);
    const int error = rename_no_replace(file.named_.c_str(), to.c_str());
    if (error == 0) file.named_.clear();
    return error;
  }
};

Result<PendingOutput> PendingOutput::create(const fs::path& wanted) {
  PendingOutput file;
  file.wanted_ = wanted;
  // Without unnamed files that can be named (a file system without them, no /proc) the file
  // takes a hidden name.
  const UnnamedFile unnamed =
      open_unnamed_file(wanted.has_parent_path() ? wanted.parent_path() : fs::path("."));
  if (unnamed.error != 0) return fail(system_error_text(unnamed.error));
  if (unnamed.fd >= 0) {
    file.fd_ = unnamed.fd;
    return file;
  }

  Claim claim;
  const fs::path* reserved_name = nullptr;
  if (const std::optional<Claim> reserved = held_claim(wanted)) {
    claim = *reserved;
    reserved_name = &wanted;
  } else {
    int error = EEXIST;
    for (unsigned long n = 1; n <= kMaxOutputNumber && error == EEXIST; ++n) {
      const fs::path name = numbered_output_name(wanted, n);
      error = take_claim(name, file.own_claim_, std::span(&name, 1));
    }
    if (error != 0) return fail(system_error_text(error));
    claim = file.own_claim_;
  }
  // Recorded first: a run killed once the file exists leaves it for the one that reclaims the
  // claim. Whatever stands under the name already is not this run's (the claim was taken only
  // with the name free), and stays.
  if (const int error =
          record_part(reserved_name != nullptr ? claim : file.own_claim_, reserved_name);
      error != 0) {
    return fail(system_error_text(error));
  }
  const fs::path part = part_path_of(claim.path);
  const int named = ::open(part.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (named < 0) return fail(system_error_text(errno));
  file.fd_ = named;
  file.named_ = part;
  return file;
}

PendingOutput::PendingOutput(PendingOutput&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      wanted_(std::move(other.wanted_)),
      named_(std::move(other.named_)),
      own_claim_(std::exchange(other.own_claim_, OutputClaim{})) {}

PendingOutput& PendingOutput::operator=(PendingOutput&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = std::exchange(other.fd_, -1);
    wanted_ = std::move(other.wanted_);
    named_ = std::move(other.named_);
    own_claim_ = std::exchange(other.own_claim_, OutputClaim{});
  }
  return *this;
}

PendingOutput::~PendingOutput() { discard(); }

void PendingOutput::discard() {
  if (fd_ >= 0) {
    // Only the file this run wrote, still under its hidden name, goes.
    if (!named_.empty() && still_at(fd_, named_)) ::unlink(named_.c_str());
    ::close(fd_);
    fd_ = -1;
  }
  named_.clear();
  drop_claim(own_claim_);
}

Result<fs::path> place_output(PendingOutput file) {
  Result<fs::path> placed = PendingPlacement::place(file);
  if (!placed) return fail(placed.error());
  // A reserved name is filled once; after that its claim has done its work.
  release_output_name(file.wanted());
  return std::move(*placed);
}

Result<std::pair<fs::path, fs::path>, PlacementFailure> place_output_pair(PendingOutput first,
                                                                          PendingOutput second) {
  // The record lives in the first name's claim, given back only once both files stand: a run
  // that ends before leaves it for the run that reclaims that claim.
  const std::optional<Claim> record_claim = held_claim(first.wanted());
  std::vector<RecordedFile> record;
  for (const PendingOutput* file : {&first, &second}) {
    RecordedFile identity = PendingPlacement::identity(*file).value_or(RecordedFile{});
    identity.name = file->wanted().filename().native();
    record.push_back(std::move(identity));
  }
  const auto recording = [&](std::size_t index) {
    return [&, index](const fs::path& name) {
      record[index].name = name.filename().native();
      if (record_claim) write_claim(record_claim->fd, ClaimRecord{record_claim->part, record});
    };
  };
  Result<fs::path> placed_first = PendingPlacement::place(first, recording(0));
  if (!placed_first) return unexpected(PlacementFailure{0, placed_first.error()});
  Result<fs::path> placed_second = PendingPlacement::place(second, recording(1));
  if (!placed_second) {
    PendingPlacement::take_away(first, *placed_first);
    return unexpected(PlacementFailure{1, placed_second.error()});
  }
  // Giving the first claim back, record and all, is the moment the pair is complete. A run
  // killed before it gives back the second claim too leaves that one to the next run that looks
  // at this number (reserve_output_names).
  release_output_name(first.wanted());
  release_output_name(second.wanted());
  return std::pair(std::move(*placed_first), std::move(*placed_second));
}

// ---- Names ----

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
    return fail(fmt::format("写出 {} 失败：{}", path_message_text(name), system_error_text(error)));
  };
  if (first_wanted.lexically_normal() == second_wanted.lexically_normal()) {
    return failed(second_wanted, EEXIST);
  }
  for (unsigned long n = 1; n <= kMaxOutputNumber; ++n) {
    const fs::path first = numbered_output_name(first_wanted, n);
    const fs::path second = numbered_output_name(second_wanted, n);
    const std::array<fs::path, 2> pair = {first, second};
    if (const int error = claim_output_name(first, pair); error == EEXIST) {
      // A run killed as it gave back its claims may have left the second one, which no run
      // would look at while the first name is taken.
      if (second.filename().native().size() <= NAME_MAX) {
        reclaim_if_ended(claim_path_of(second), pair);
      }
      continue;
    } else if (error != 0) {
      return failed(first, error);
    }
    if (const int error = claim_output_name(second, pair); error != 0) {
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

// ---- Moving and copying files into place ----

Result<fs::path> move_to_free_name(const fs::path& temp, const fs::path& wanted) {
  Numbering how;
  how.move_to = [&temp](const fs::path& to) { return rename_no_replace(temp.c_str(), to.c_str()); };
  Result<fs::path> placed = place_in_numbering(wanted, how);
  if (!placed) return fail(placed.error());
  // A reserved name is filled once; after that its claim has done its work. After a failure it
  // stays claimed, for the caller to fill it another way (a copy across disks).
  release_output_name(wanted);
  return std::move(*placed);
}

namespace {

// A pending file beside `wanted` holding the bytes of the regular file `source`, written to disk.
Result<PendingOutput> pending_copy_of(const fs::path& source, const fs::path& wanted) {
  const Result<int, OpenRefusal> opened = open_regular_file(source.c_str());
  if (!opened) {
    if (const auto kind = opened.error().special_kind) {
      return fail(special_file_message("文件", file_name_message_text(source), *kind, ""));
    }
    return fail(system_error_text(opened.error().error_number));
  }
  const int in = *opened;
  Result<PendingOutput> copy = PendingOutput::create(wanted);
  if (!copy) {
    ::close(in);
    return fail(copy.error());
  }
  int error = copy_descriptor(in, copy->fd());
  ::close(in);
  if (error == 0 && ::fsync(copy->fd()) != 0) error = errno;
  if (error != 0) return fail(system_error_text(error));
  return copy;
}

}  // namespace

Result<fs::path> copy_file_to_free_name(const fs::path& source, const fs::path& wanted) {
  Result<PendingOutput> copy = pending_copy_of(source, wanted);
  if (!copy) return fail(copy.error());
  return place_output(std::move(*copy));
}

Result<fs::path> copy_file_unless_present(const fs::path& source, const fs::path& wanted) {
  Result<PendingOutput> copy = pending_copy_of(source, wanted);
  if (!copy) return fail(copy.error());
  Result<fs::path> placed = PendingPlacement::place(*copy, {}, true);
  if (!placed) return fail(placed.error());
  return std::move(*placed);
}

}  // namespace velqor
