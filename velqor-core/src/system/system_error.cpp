#include "system/system_error.h"

#include <cerrno>
#include <new>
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
    {EIO, "读写出错（磁盘或网络故障）"},
    {ENOMEM, "内存不足"},
    {EMFILE, "同时打开的文件太多"},
    {ENFILE, "同时打开的文件太多"},
    {EBUSY, "文件或设备正被占用"},
    {ETXTBSY, "文件正被占用"},
    {EAGAIN, "资源暂时不可用，请稍后重试"},
    {ELOOP, "符号链接层数太多或形成了循环"},
    {ENOTEMPTY, "文件夹不是空的"},
    {EXDEV, "不能跨磁盘或分区移动"},  // rename across file systems; callers tell it apart
    {EINVAL, "参数无效"},
    {ENXIO, "设备不存在"},
    {ENODEV, "设备不存在"},
    {ESTALE, "网络文件已失效，请重新打开所在文件夹"},
    {ETIMEDOUT, "操作超时"},
    {EINTR, "操作被中断"},
};

}  // namespace

std::string system_error_text(int error_number) {
  for (const ChineseErrorText& known : kChineseErrorTexts) {
    if (known.error_number == error_number) return std::string(known.text);
  }
  // The system's own description is English; the number is what a person can look up.
  return fmt::format("系统错误（错误号 {}）", error_number);
}

std::string system_error_text(const std::error_code& error) {
  if (error.category() == std::generic_category() || error.category() == std::system_category()) {
    return system_error_text(error.value());
  }
  // Other categories (futures, streams) name their errors in English only.
  return fmt::format("系统错误（错误号 {}）", error.value());
}

std::string exception_text(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    return "内存不足，无法完成这次检查。请关闭其他程序后重试；文档很大时，可拆成几份分别检查。";
  }
  return "程序出错，这次检查没有完成。请重试；若问题一再出现，请把这份文档和这段提示一起反馈给我们"
         "。";
}

}  // namespace velqor
