#include "loader/refusal.h"

#include <sys/stat.h>

#include <filesystem>

#include "system/system_error.h"
#include "text/path_text.h"

namespace velqor {
namespace {

// The last component of a path, as Path.name would give it; empty when there is none.
std::string_view last_component(std::string_view path) {
  while (true) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (last == "." && slash != std::string_view::npos) {
      path = path.substr(0, slash);
      continue;
    }
    if (last == "..") return {};
    return last;
  }
}

constexpr std::string_view kFullStop = "。";

}  // namespace

std::string document_name_text(std::string_view path) {
  // Through the one helper that turns file names into a message's text, so that every message
  // shows a name the way the rest of the program does, its control characters as escapes.
  return name_message_text(last_component(path));
}

std::string with_resave_advice(std::string_view reason) {
  std::string out(reason);
  if (!out.ends_with(kFullStop)) out += kFullStop;
  out += kResaveAdvice;
  return out;
}

std::string document_refusal(std::string_view path, std::string_view reason) {
  return "文档「" + document_name_text(path) + "」无法检查：" + std::string(reason);
}

std::string missing_file_message(std::string_view path) {
  // A folder whose name ends in .docx is there, and saying it cannot be found would send the
  // user looking for it.
  struct stat info {};
  if (path.find('\0') == std::string_view::npos && ::stat(std::string(path).c_str(), &info) == 0 &&
      S_ISDIR(info.st_mode)) {
    return "「" + document_name_text(path) +
           "」是一个文件夹，不是 Word 文档。请打开这个文件夹，选择其中要检查的 .docx 文件。";
  }
  return "找不到文件「" + document_name_text(path) +
         "」，它可能已被移动、改名或删除。请确认文件所在的位置后重新选择。";
}

std::string unopenable_file_message(std::string_view path, int error_number) {
  return "无法打开文档「" + document_name_text(path) + "」：" + system_error_text(error_number) +
         "。请确认有读取这个文件的权限、它所在的磁盘可以访问，然后再检查。";
}

std::string empty_file_message(std::string_view path) {
  return "文档「" + document_name_text(path) +
         "」是空文件（0 字节），没有任何内容。请确认选对了文件；若文件是下载或复制来的，"
         "请重新获取完整的文件。";
}

std::string damaged_file_message(std::string_view path) {
  return "文档「" + document_name_text(path) +
         "」已损坏或不完整，无法打开（可能没有下载或复制完整）。" + std::string(kResaveAdvice) +
         "若 Word 也打不开，请重新获取完整的文件。";
}

}  // namespace velqor
