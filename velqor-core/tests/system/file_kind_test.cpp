/*
 * Tests that open_regular_file and read_regular_file refuse FIFOs, sockets, character devices and
 * links to them at once, naming the kind in Chinese. The kind of a mode or a path comes from
 * special_file_kind and special_file_kind_at, and special_file_message builds the sentence shown
 * to the user. Other failures, such as a folder or a missing file, carry the system's errno with
 * no kind, and reads are checked against their byte limit.
 */
#include "system/file_kind.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "build_speed.h"
#include "docx_builder.h"

namespace velqor {
namespace {

using testdocx::TempDir;

// A socket file bound at `path`; the descriptor is closed, the file stays.
void make_socket_file(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path needs room for the path and its terminating NUL, which the memcpy copies as
  // path.size() + 1 bytes.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Binding creates the socket file on disk; it outlives the descriptor closed below.
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST(OpenRegularFile, SpecialFilesAreRefusedAtOnceAndNamedForWhatTheyAre) {
  TempDir dir;
  const std::string fifo = dir.path() + "/pipe.docx";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string socket = dir.path() + "/s.docx";
  make_socket_file(socket);
  const struct {
    std::string path;
    const char* kind;
  } cases[] = {
      {fifo, "命名管道（FIFO）"},
      {socket, "套接字（socket）"},
      {"/dev/null", "字符设备"},
  };
  for (const auto& c : cases) {
    // No writer ever opens the pipe: a blocking open would never return. The goal: at once, a
    // tenth of a second.
    const auto start = std::chrono::steady_clock::now();
    // The FIFO has no writer, so only an open that never blocks on it can return within the goal.
    const Result<int, OpenRefusal> opened = open_regular_file(c.path.c_str());
    const std::chrono::milliseconds goal(100);
    EXPECT_LT(testdocx::since(start).count(), testdocx::goal_limit(goal).count()) << c.path;
    ASSERT_FALSE(opened) << c.path;
    EXPECT_EQ(opened.error().special_kind, c.kind) << c.path;
    // The path is checked again without opening it, and must give the same kind as the refusal.
    EXPECT_EQ(special_file_kind_at(c.path.c_str()), c.kind) << c.path;
    const Result<std::string, OpenRefusal> read = read_regular_file(c.path.c_str());
    ASSERT_FALSE(read) << c.path;
    EXPECT_EQ(read.error().special_kind, c.kind) << c.path;
  }
  // A link to a pipe is the pipe.
  const std::string link = dir.path() + "/link.docx";
  ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
  EXPECT_EQ(open_regular_file(link.c_str()).error().special_kind, "命名管道（FIFO）");
}

TEST(OpenRegularFile, RegularFilesOpenAndOtherFailuresKeepTheSystemsError) {
  TempDir dir;
  const std::string file = dir.write("a.docx", "PK content");
  Result<int, OpenRefusal> opened = open_regular_file(file.c_str());
  ASSERT_TRUE(opened);
  char buffer[16] = {};
  // "PK content" is 10 bytes, so a 16-byte read returns 10.
  EXPECT_EQ(::read(*opened, buffer, sizeof buffer), 10);
  ::close(*opened);
  EXPECT_EQ(special_file_kind_at(file.c_str()), std::nullopt);

  const Result<int, OpenRefusal> folder = open_regular_file(dir.path().c_str());
  ASSERT_FALSE(folder);
  // A directory has no special kind, so the refusal keeps EISDIR from the system instead.
  EXPECT_EQ(folder.error().special_kind, std::nullopt);
  EXPECT_EQ(folder.error().error_number, EISDIR);
  const Result<int, OpenRefusal> missing = open_regular_file((dir.path() + "/none").c_str());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().error_number, ENOENT);
}

TEST(ReadRegularFile, ReadsTheWholeFileUpToItsLimit) {
  TempDir dir;
  const std::string big(200'000, 'x');
  const std::string file = dir.write("big.json", big);
  EXPECT_EQ(read_regular_file(file.c_str()).value(), big);
  EXPECT_EQ(read_regular_file(file.c_str(), big.size()).value(), big);
  // The limit is inclusive: a limit of exactly 200000 reads all 200000 bytes, while 199999 is
  // refused with EFBIG.
  const auto refused = read_regular_file(file.c_str(), big.size() - 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().error_number, EFBIG);
  EXPECT_EQ(read_regular_file(dir.write("empty", "").c_str()).value(), "");
}

TEST(SpecialFileMessage, NamesTheFileItsKindAndWhatToDo) {
  EXPECT_EQ(special_file_message("文件", "pipe.docx", "命名管道（FIFO）", "请另选文件。"),
            "文件「pipe.docx」是命名管道（FIFO），不是普通文件，程序不会打开它。请另选文件。");
  // Regular files and directories give no kind; only the other file types are named.
  EXPECT_EQ(special_file_kind(S_IFREG | 0644), std::nullopt);
  EXPECT_EQ(special_file_kind(S_IFDIR | 0755), std::nullopt);
  EXPECT_EQ(special_file_kind(S_IFBLK | 0660), "块设备");
}

}  // namespace
}  // namespace velqor
