#include "system/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>

namespace velqor {
namespace {

TEST(SystemErrorText, CommonErrorsInChineseWithTheSystemsTextAsDetail) {
  const struct {
    int error_number;
    const char* expected;
  } cases[] = {
      {ENOENT, "找不到文件或文件夹（No such file or directory）"},
      {EACCES, "没有权限（Permission denied）"},
      {ENOSPC, "磁盘空间不足（No space left on device）"},
      {EROFS, "文件系统是只读的（Read-only file system）"},
      {ENAMETOOLONG, "文件名太长（File name too long）"},
      {EISDIR, "这是一个文件夹（Is a directory）"},
      // Without words of its own.
      {EIO, "系统错误（Input/output error）"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(system_error_text(c.error_number), c.expected) << c.error_number;
  }
}

TEST(SystemErrorText, ErrorCodesOfTheSystemAndOfOtherCategories) {
  EXPECT_EQ(system_error_text(std::error_code(ENOSPC, std::system_category())),
            "磁盘空间不足（No space left on device）");
  EXPECT_EQ(system_error_text(std::make_error_code(std::errc::permission_denied)),
            "没有权限（Permission denied）");
  const std::error_code other = std::make_error_code(std::future_errc::no_state);
  EXPECT_EQ(system_error_text(other), other.message());
}

}  // namespace
}  // namespace velqor
