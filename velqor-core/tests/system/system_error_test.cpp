#include "system/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <new>
#include <stdexcept>

namespace velqor {
namespace {

// The system's own descriptions are English: none of them may reach a message.
TEST(SystemErrorText, ChineseWordsOnly) {
  const struct {
    int error_number;
    const char* expected;
  } cases[] = {
      {ENOENT, "找不到文件或文件夹"},
      {EACCES, "没有权限"},
      {ENOSPC, "磁盘空间不足"},
      {EROFS, "文件系统是只读的"},
      {ENAMETOOLONG, "文件名太长"},
      {EISDIR, "这是一个文件夹"},
      {EIO, "读写出错（磁盘或网络故障）"},
      // Without words of its own: the number, which a person can look up.
      {EHOSTDOWN, "系统错误（错误号 112）"},
  };
  static_assert(EHOSTDOWN == 112);
  for (const auto& c : cases) {
    EXPECT_EQ(system_error_text(c.error_number), c.expected) << c.error_number;
  }
}

TEST(SystemErrorText, ErrorCodesOfTheSystemAndOfOtherCategories) {
  EXPECT_EQ(system_error_text(std::error_code(ENOSPC, std::system_category())), "磁盘空间不足");
  EXPECT_EQ(system_error_text(std::make_error_code(std::errc::permission_denied)), "没有权限");
  const std::error_code other = std::make_error_code(std::future_errc::no_state);
  EXPECT_EQ(system_error_text(other), "系统错误（错误号 " + std::to_string(other.value()) + "）");
}

// A rename across file systems is told apart from every other failure by its text.
TEST(SystemErrorText, CrossDeviceMoveHasAWordingOfItsOwn) {
  for (int other : {ENOENT, EACCES, EPERM, ENOSPC, EIO, EBUSY, EINVAL, 112}) {
    EXPECT_NE(system_error_text(EXDEV), system_error_text(other)) << other;
  }
}

TEST(ExceptionText, MemoryAndProgramFaultsInChinese) {
  EXPECT_EQ(exception_text(std::bad_alloc()),
            "内存不足，无法完成这次检查。请关闭其他程序后重试；文档很大时，可拆成几份分别检查。");
  EXPECT_EQ(exception_text(std::runtime_error("vector::_M_range_check")),
            "程序出错，这次检查没有完成。请重试；若问题一再出现，请把这份文档和这段提示一起反馈给"
            "我们。");
}

}  // namespace
}  // namespace velqor
