// How a refused document is told to the user: the document named by its file name, what is
// wrong, and what to do about it.
#pragma once

#include <string>
#include <string_view>

namespace velqor {

// What to do with a document whose package Word would repair: the user's way out of every
// refusal of a damaged or oddly written package.
inline constexpr std::string_view kResaveAdvice =
    "请在 Word 中打开它并另存为 .docx，再检查另存的文件。";

// The file name of a path (its last component, as Path.name gives it) as a message quotes it
// (name_message_text); empty when the path has none.
std::string document_name_text(std::string_view path);

// The reason followed by kResaveAdvice, with a full stop between them when the reason has none.
std::string with_resave_advice(std::string_view reason);

// "文档「{name}」无法检查：{reason}": a refusal whose reason is about the inside of the package
// and does not name the document itself.
std::string document_refusal(std::string_view path, std::string_view reason);

// The message for a path that names no regular file (missing, moved, a folder): a folder is
// said to be one (the path is looked at again to tell).
std::string missing_file_message(std::string_view path);

// The message for a regular file that the system would not open for reading (errno given).
std::string unopenable_file_message(std::string_view path, int error_number);

// The message for a file of 0 bytes.
std::string empty_file_message(std::string_view path);

// The message for a file that begins as a ZIP archive but cannot be opened as one: damaged, or
// cut short while it was downloaded or copied.
std::string damaged_file_message(std::string_view path);

}  // namespace velqor
