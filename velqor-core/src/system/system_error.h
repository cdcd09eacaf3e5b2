// The system's error numbers in the words of a Chinese message: a Chinese text for the errors a
// user meets (a missing file, no permission, a full or read-only disk, a long name, a folder
// where a file was meant, a failing disk). The system's own descriptions are English and never
// reach a message.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <system_error>

namespace velqor {

// "找不到文件或文件夹" for ENOENT; an error without a Chinese text of its own reads
// "系统错误（错误号 N）".
std::string system_error_text(int error_number);

// The same for an error code of the system's or the generic category; an error of any other
// category reads "系统错误（错误号 N）" with its value.
std::string system_error_text(const std::error_code& error);

// Start of the failure text of an exception that escaped a check, before its exception_text.
inline constexpr std::string_view kInternalErrorPrefix = "内部错误：";

// What the user is told of an exception that ended a task: running out of memory in words of its
// own, with what to do; any other exception is a fault of the program, whose description
// (English, and meaningless to a user) is not shown.
std::string exception_text(const std::exception& error);

}  // namespace velqor
