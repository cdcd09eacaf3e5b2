// The system's error numbers in the words of a Chinese message: a Chinese text for the errors a
// user meets (a missing file, no permission, a full or read-only disk, a long name, a folder
// where a file was meant), with the system's own English text kept only as a detail.
#pragma once

#include <string>
#include <system_error>

namespace velqor {

// "找不到文件或文件夹（No such file or directory）"; an error without a Chinese text of its own
// reads "系统错误（…）".
std::string system_error_text(int error_number);

// The same for an error code of the system's or the generic category; any other category's own
// message as it is.
std::string system_error_text(const std::error_code& error);

}  // namespace velqor
