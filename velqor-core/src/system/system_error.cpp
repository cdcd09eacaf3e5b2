#include "system/system_error.h"

#include <cerrno>
#include <string_view>

#include <fmt/format.h>

namespace velqor {

namespace {

// The Chinese words of one error number.
struct ChineseErrorText {
  int error_number;
  std::string_view text;
};

constexpr ChineseErrorText kChineseErrorTexts[] = {
    {ENOENT, "找不到文件或文件夹"},
    {EACCES, "没有权限"},
    {EPERM, "没有权限"},
    {ENOSPC, "磁盘空间不足"},
    {EDQUOT, "磁盘空间不足"},  // the user's quota is used up
    {EROFS, "文件系统是只读的"},
    {ENAMETOOLONG, "文件名太长"},
    {EISDIR, "这是一个文件夹"},
    {ENOTDIR, "路径中有一段不是文件夹"},
    {EEXIST, "已有同名的文件"},
    {EFBIG, "文件太大"},
};

// What a Chinese sentence calls an error it has no words of its own for.
constexpr std::string_view kOtherError = "系统错误";

}  // namespace

std::string system_error_text(int error_number) {
  const std::string english = std::error_code(error_number, std::generic_category()).message();
  for (const ChineseErrorText& known : kChineseErrorTexts) {
    if (known.error_number == error_number) return fmt::format("{}（{}）", known.text, english);
  }
  return fmt::format("{}（{}）", kOtherError, english);
}

std::string system_error_text(const std::error_code& error) {
  if (error.category() == std::generic_category() || error.category() == std::system_category()) {
    return system_error_text(error.value());
  }
  return error.message();
}

}  // namespace velqor
