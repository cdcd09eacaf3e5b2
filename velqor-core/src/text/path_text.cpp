#include "text/path_text.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <memory>

namespace velqor {

namespace {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// Where a name that is not UTF-8 goes when GB18030 does not read it either.
enum class Fallback : std::uint8_t {
  kReplaceInvalid,   // each invalid UTF-8 sequence as U+FFFD, valid ones kept
  kReplaceNonAscii,  // every byte outside ASCII as U+FFFD
};

std::string read_name(std::string_view name, Fallback fallback) {
  if (is_valid_utf8(name)) return std::string(name);
  if (auto decoded = read_gb18030(name)) return std::move(*decoded);
  if (fallback == Fallback::kReplaceInvalid) return utf8_with_replacement(name);
  std::string text;
  text.reserve(name.size() * 3);
  for (const char byte : name) {
    if (static_cast<unsigned char>(byte) < 0x80) {
      text += byte;
    } else {
      utf8_append(text, kReplacementChar);
    }
  }
  return text;
}

}  // namespace

std::optional<std::string> read_gb18030(std::string_view bytes) {
  if (bytes.empty()) return std::string();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open("gb18030", &status));
  if (U_FAILURE(status) || !converter) return std::nullopt;
  // Stop at the first sequence that is invalid or has no mapping, instead of substituting.
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // One UTF-16 unit per byte at most: a one-byte sequence gives one unit, a two-byte one one, a
  // four-byte one at most two.
  std::u16string units(bytes.size(), u'\0');
  const int32_t length =
      ucnv_toUChars(converter.get(), units.data(), static_cast<int32_t>(units.size()), bytes.data(),
                    static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status) || length < 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(length) * 3, '\0');
  int32_t written = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(text.data(), static_cast<int32_t>(text.size()), &written, units.data(), length,
              &status);
  if (U_FAILURE(status)) return std::nullopt;
  text.resize(static_cast<std::size_t>(written));
  return text;
}

std::string name_display_text(std::string_view name) {
  return read_name(name, Fallback::kReplaceInvalid);
}

std::string name_output_text(std::string_view name) {
  return read_name(name, Fallback::kReplaceNonAscii);
}

std::string path_display_text(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  if (is_valid_utf8(bytes)) return bytes;
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 2);
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = bytes.find('/', start);
    const std::size_t end = slash == std::string::npos ? bytes.size() : slash;
    text += name_display_text(std::string_view(bytes).substr(start, end - start));
    if (slash == std::string::npos) break;
    text += '/';
    start = slash + 1;
  }
  return text;
}

std::string file_name_display_text(const std::filesystem::path& path) {
  return name_display_text(path.filename().native());
}

std::string name_message_text(std::string_view name) {
  return escape_controls(name_display_text(name));
}

std::string file_name_message_text(const std::filesystem::path& path) {
  return name_message_text(path.filename().native());
}

std::string path_message_text(const std::filesystem::path& path) {
  return escape_controls(path_text(path));
}

std::string_view name_stem(std::string_view name) {
  if (name == "..") return name;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

}  // namespace velqor
