// How a place's text is read: its %-escapes, the file URLs it holds and where a local path in it
// ends.
#include "checks/identity/place_text.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "checks/identity/identity.h"
#include "text/pystr.h"
#include "text/text_case.h"

namespace velqor::identity {

namespace {

// The value of a hexadecimal digit; none for any other character.
std::optional<unsigned> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

// Whether the text starts with the ASCII letters of `prefix`, in any case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii_lower(text.substr(0, prefix.size())) == prefix;
}

// The byte where the next "file:" (in any case) begins at or after `from`; npos when none.
std::size_t find_file_scheme(std::string_view text, std::size_t from) {
  constexpr std::string_view kScheme = "file";
  for (std::size_t colon = text.find(':', from); colon != std::string_view::npos;
       colon = text.find(':', colon + 1)) {
    if (colon < from + kScheme.size()) continue;
    const std::size_t at = colon - kScheme.size();
    if (ascii_lower(text.substr(at, kScheme.size())) == kScheme) return at;
  }
  return std::string_view::npos;
}

// A place's text with each file URL of a drive (file:///C:/Users/…, its slashes leaning either
// way) written as the path its writer would type: C:\\Users\\…, escapes decoded. The URL runs to
// the end of a text that is one address, otherwise to the next white space or double quote.
struct TypedPaths {
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> paths;  // [begin, end) of each, in `text`
};

// None when the text holds no file URL of a drive.
std::optional<TypedPaths> typed_file_paths(std::string_view text, PlaceText kind) {
  TypedPaths out;
  std::size_t copied = 0;
  for (std::size_t at = find_file_scheme(text, 0); at != std::string_view::npos;) {
    std::size_t drive = at + std::string_view("file:").size();
    while (drive < text.size() && (text[drive] == '/' || text[drive] == '\\')) ++drive;
    const bool drive_path = drive + 2 < text.size() && is_ascii_letter(text[drive]) &&
                            text[drive + 1] == ':' &&
                            (text[drive + 2] == '/' || text[drive + 2] == '\\');
    std::size_t end = drive;
    if (drive_path) {
      if (kind == PlaceText::Address) {
        end = text.size();  // already decoded
      } else {
        while (end < text.size() && text[end] != '"' &&
               !is_ascii_space(static_cast<unsigned char>(text[end]))) {
          ++end;
        }
      }
      out.text.append(text.substr(copied, at - copied));
      const std::string_view url_path = text.substr(drive, end - drive);
      std::string path =
          kind == PlaceText::Address ? std::string(url_path) : decode_percent_escapes(url_path);
      std::replace(path.begin(), path.end(), '/', '\\');
      out.paths.emplace_back(out.text.size(), out.text.size() + path.size());
      out.text += path;
      copied = end;
    }
    at = find_file_scheme(text, end);
  }
  if (out.paths.empty()) return std::nullopt;
  out.text.append(text.substr(copied));
  return out;
}

// Where the local paths found by the pattern in a place's text end, for matches taken in the
// order of the text: with the file URL a path was written as; at the end of a text that is one path
// or URL, or that begins with the path (all an alt text or a property often holds is a file's path,
// spaces and all); at the ";" ending its value in a connection string (or at the double quote
// closing it); else where the pattern's match ends. A path may run far past its match, so the marks
// that end paths and the white space before them are each looked for once, however many matches
// stand before them: a text of many paths is read in one pass.
class PathEnds {
 public:
  PathEnds(std::string_view text, PlaceText kind,
           const std::vector<std::pair<std::size_t, std::size_t>>& url_paths)
      : text_(text), kind_(kind), url_paths_(url_paths) {}

  std::string_view path_at(MatchSpan match) {
    // The URLs' paths stand in the order of the text: the one the match begins, if any, is found
    // by halves.
    const auto url = std::lower_bound(url_paths_.begin(), url_paths_.end(), match.begin,
                                      [](const std::pair<std::size_t, std::size_t>& path,
                                         std::size_t at) { return path.first < at; });
    if (url != url_paths_.end() && url->first == match.begin) {
      return py_strip(text_.substr(url->first, url->second - url->first));
    }
    if (kind_ == PlaceText::Connection) {
      const bool quoted = match.begin > 0 && text_[match.begin - 1] == '"';
      const std::size_t end =
          quoted ? next(next_quote_, '"', match.begin) : next(next_semicolon_, ';', match.begin);
      return stripped(match.begin, end == std::string_view::npos ? text_.size() : end);
    }
    if (kind_ == PlaceText::Address || match.begin == 0) return stripped(match.begin, text_.size());
    return match.in(text_);
  }

 private:
  // The first `mark` at or after `from`, kept in `found` for the matches up to it.
  std::size_t next(std::optional<std::size_t>& found, char mark, std::size_t from) {
    if (!found || *found < from) found = text_.find(mark, from);
    return *found;
  }

  // The text from `begin` to `end` without white space around it (py_strip); where the white
  // space before each `end` begins is found once.
  std::string_view stripped(std::size_t begin, std::size_t end) {
    auto [kept, added] = kept_ends_.try_emplace(end, 0);
    if (added) kept->second = py_rstrip(text_.substr(0, end)).size();
    const std::size_t kept_end = std::max(kept->second, begin);
    return py_lstrip(text_.substr(begin, kept_end - begin));
  }

  std::string_view text_;
  PlaceText kind_;
  const std::vector<std::pair<std::size_t, std::size_t>>& url_paths_;
  std::optional<std::size_t> next_quote_;
  std::optional<std::size_t> next_semicolon_;
  std::unordered_map<std::size_t, std::size_t> kept_ends_;  // end → where its white space begins
};

}  // namespace

std::string decode_percent_escapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::string bytes;
    std::size_t end = pos;
    while (end + 2 < text.size() && text[end] == '%') {
      const std::optional<unsigned> high = hex_digit(text[end + 1]);
      const std::optional<unsigned> low = hex_digit(text[end + 2]);
      if (!high || !low) break;
      bytes += static_cast<char>(*high * 16 + *low);
      end += 3;
    }
    if (bytes.empty()) {
      out += text[pos++];
      continue;
    }
    const bool typed = is_valid_utf8(bytes) && std::none_of(bytes.begin(), bytes.end(), [](char c) {
                         return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
                       });
    out += typed ? std::string_view(bytes) : text.substr(pos, end - pos);
    pos = end;
  }
  return out;
}

std::string_view as_written(std::string_view address) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (starts_with_ignoring_case(address, scheme)) address.remove_prefix(scheme.size());
  }
  if (address.size() > 1 && address.back() == '/') address.remove_suffix(1);
  return address;
}

std::optional<std::string> local_path_in(std::string_view stored, PlaceText kind) {
  const std::optional<TypedPaths> typed = typed_file_paths(stored, kind);
  const std::string_view text = typed ? std::string_view(typed->text) : stored;
  static const std::vector<std::pair<std::size_t, std::size_t>> kNone;
  const auto& url_paths = typed ? typed->paths : kNone;
  const bool one_address = kind == PlaceText::Address;
  PathEnds ends(text, kind, url_paths);
  for (std::optional<MatchSpan> match = search_local_path(text, 0, one_address); match;
       match = search_local_path(text, match->end, one_address)) {
    const std::string_view path = ends.path_at(*match);
    if (!names_nothing_of_the_author(path)) return std::string(path);
  }
  return std::nullopt;
}

std::string_view link_target_at(std::string_view text, PlaceText kind, MatchSpan match) {
  if (kind == PlaceText::Address) return py_strip(text.substr(match.begin));
  if (kind == PlaceText::Field && match.begin > 0 && text[match.begin - 1] == '"') {
    const std::size_t close = text.find('"', match.begin);
    if (close != std::string_view::npos) return text.substr(match.begin, close - match.begin);
  }
  return match.in(text);
}

}  // namespace velqor::identity
