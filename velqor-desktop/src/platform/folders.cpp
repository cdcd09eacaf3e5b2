/*
 * Finds the per-user configuration, cache, Documents and temporary folders from XDG variables,
 * HOME and the user-dirs file, and turns paths into UTF-8 text for the page and back. Every
 * environment value goes through absolute_env, so an unset, empty or relative value counts as
 * missing. documents_dir tries the user-dirs file under config_home first, then the
 * XDG_DOCUMENTS_DIR variable, then HOME/Documents, then temp_dir. page_path_text and text_path are
 * a pair: the first escapes invalid bytes as U+FFFD plus two hex digits and doubles any literal
 * U+FFFD, and the second undoes both.
 */
#include "platform/folders.h"

#include <cctype>
#include <cstdlib>
#include <system_error>

#include "loader/entry_name.h"
#include "system/file_kind.h"
#include "text/pystr.h"

namespace velqor::desktop {

namespace fs = std::filesystem;

namespace {

// Biggest user-dirs file read; the real one is a few hundred bytes.
constexpr std::size_t kUserDirsMaxBytes = 1 << 20;

// U+FFFD in UTF-8: what an invalid byte reads as, and the start of its escape in a page path.
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// The byte of an escape's two hex digits at the start of `text`; only bytes that begin no valid
// UTF-8 sequence on their own (0x80 and above) are ever escaped.
std::optional<unsigned> escaped_byte(std::string_view text) {
  if (text.size() < 2) return std::nullopt;
  const std::size_t high = kHexDigits.find(text[0]);
  const std::size_t low = kHexDigits.find(text[1]);
  // high < 8 turns down escapes below 0x80, which page_path_text never writes, so such text stays
  // literal; only upper-case digits match because kHexDigits has no lower case.
  if (high == std::string_view::npos || low == std::string_view::npos || high < 8) {
    return std::nullopt;
  }
  // For example "C3" gives 12 * 16 + 3 = 195.
  return static_cast<unsigned>(high * 16 + low);
}

// An environment value usable as a folder: set, not empty and absolute.
std::optional<fs::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  fs::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

// The variable wins when it is absolute; the fallback needs an absolute HOME, so HOME=/home/a
// gives /home/a/.config.
std::optional<fs::path> xdg_folder(const char* variable, const char* home_relative) {
  if (auto path = absolute_env(variable)) return path;
  if (auto home = absolute_env("HOME")) return *home / home_relative;
  return std::nullopt;
}

std::optional<std::string> read_small_file(const fs::path& path) {
  // Any refusal from read_regular_file is treated the same as having no file.
  Result<std::string, OpenRefusal> text = read_regular_file(path.c_str(), kUserDirsMaxBytes);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::string_view trim_ascii(std::string_view text) {
  // Newline is not trimmed because the caller has already split at '\n'; '\r' is trimmed so that
  // CRLF lines still match.
  const auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// The shell word of a user-dirs value: a double-quoted text with backslash escapes, or a bare
// word. "$HOME" (also "${HOME}") is the only expansion the file format knows.
std::string expand_user_dirs_value(std::string_view value, std::string_view home) {
  std::string out;
  bool quoted = false;
  // Only an opening quote is looked for; a value with no closing quote runs to its end.
  if (!value.empty() && value.front() == '"') {
    quoted = true;
    value.remove_prefix(1);
  }
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (quoted && c == '"') break;
    // A backslash takes the next character literally, inside or outside quotes, so \" keeps a
    // quote and \$ keeps a dollar; a lone trailing backslash is kept as it is.
    if (c == '\\' && i + 1 < value.size()) {
      out += value[++i];
      continue;
    }
    if (c == '$') {
      std::string_view rest = value.substr(i);
      if (rest.starts_with("${HOME}")) {
        out += home;
        // Skips six more characters of "${HOME}"; the loop's ++i steps past the seventh.
        i += 6;
        continue;
      }
      // A bare $HOME expands only when the next character cannot continue a name, so "$HOMEDIR"
      // stays literal while "$HOME/Docs" becomes home followed by "/Docs".
      if (rest.starts_with("$HOME") &&
          (rest.size() == 5 ||
           !(std::isalnum(static_cast<unsigned char>(rest[5])) || rest[5] == '_'))) {
        out += home;
        // Together with the loop's ++i, this skips all five characters.
        i += 4;
        continue;
      }
    }
    // Any other "$" is copied literally.
    out += c;
  }
  return out;
}

}  // namespace

std::optional<fs::path> config_home() { return xdg_folder("XDG_CONFIG_HOME", ".config"); }

std::optional<fs::path> cache_home() { return xdg_folder("XDG_CACHE_HOME", ".cache"); }

std::optional<fs::path> documents_dir_from_user_dirs(std::string_view text, std::string_view home) {
  constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
  std::optional<fs::path> found;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = trim_ascii(text.substr(0, end));
    // The last line may have no newline; end is then npos and the rest of the text is consumed.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.starts_with("export ")) line = trim_ascii(line.substr(7));
    if (!line.starts_with(kKey)) continue;
    // found is reassigned on every matching line, so a later relative value clears an earlier
    // absolute one.
    fs::path value(expand_user_dirs_value(line.substr(kKey.size()), home));
    // The file is sourced by a shell, so a later assignment wins.
    found = value.is_absolute() ? std::optional<fs::path>(value) : std::nullopt;
  }
  return found;
}

fs::path documents_dir() {
  const auto home = absolute_env("HOME");
  if (auto config = config_home()) {
    if (auto text = read_small_file(*config / "user-dirs.dirs")) {
      // Without an absolute HOME, "$HOME" expands to empty text.
      if (auto documents = documents_dir_from_user_dirs(*text, home ? home->native() : "")) {
        return *documents;
      }
    }
  }
  // Reached when there is no config folder, no readable file, or no absolute assignment in it.
  if (auto from_env = absolute_env("XDG_DOCUMENTS_DIR")) return *from_env;
  if (home) return *home / "Documents";
  return temp_dir();
}

fs::path temp_dir() {
  if (auto tmp = absolute_env("TMPDIR")) return *tmp;
  return fs::path("/tmp");
}

std::optional<std::string> file_extension_text(const fs::path& path) {
  const std::string name = path.filename().native();
  // ".." would otherwise give an empty extension after its last dot; "." is caught by dot == 0.
  if (name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  // dot == 0 gives hidden names such as ".bashrc" no extension; "a.tar.gz" gives "gz".
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return utf8_with_replacement(std::string_view(name).substr(dot + 1));
}

std::string page_path_text(const fs::path& path) {
  const std::string& bytes = path.native();
  // The bytes are returned unchanged only when no escaping can be needed: valid UTF-8 with no
  // literal U+FFFD, which text_path would read as the start of an escape.
  if (is_valid_utf8(bytes) && bytes.find(kReplacementUtf8) == std::string::npos) return bytes;
  std::string text;
  // Each escaped byte grows from one byte to five, so about half again as much room is reserved.
  text.reserve(bytes.size() + bytes.size() / 2);
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t start = pos;
    // The length consumed tells the two cases apart: three bytes means a literal U+FFFD, and
    // anything else means an invalid start byte, whose single byte is escaped.
    if (utf8_next(bytes, pos) != kReplacementChar) {
      text.append(bytes, start, pos - start);
    } else if (pos - start == kReplacementUtf8.size()) {
      text += kReplacementUtf8;
      text += kReplacementUtf8;
    } else {
      // For example, byte 0xE9 becomes U+FFFD followed by "E9".
      const auto byte = static_cast<unsigned char>(bytes[start]);
      text += kReplacementUtf8;
      text += kHexDigits[byte >> 4];
      text += kHexDigits[byte & 0xF];
    }
  }
  return text;
}

fs::path text_path(std::string_view text) {
  // Text with no U+FFFD cannot hold an escape, so its bytes are already the path.
  if (text.find(kReplacementUtf8) == std::string_view::npos) return fs::path(std::string(text));
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    if (text.substr(pos, kReplacementUtf8.size()) != kReplacementUtf8) {
      bytes += text[pos++];
      continue;
    }
    const std::string_view rest = text.substr(pos + kReplacementUtf8.size());
    // A doubled U+FFFD stands for one literal U+FFFD of the original name.
    if (rest.starts_with(kReplacementUtf8)) {
      bytes += kReplacementUtf8;
      pos += 2 * kReplacementUtf8.size();
    } else if (const auto byte = escaped_byte(rest)) {
      bytes += static_cast<char>(*byte);
      pos += kReplacementUtf8.size() + 2;
    } else {
      bytes += kReplacementUtf8;
      pos += kReplacementUtf8.size();
    }
  }
  return fs::path(std::move(bytes));
}

}  // namespace velqor::desktop
