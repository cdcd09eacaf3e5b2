// Local file paths inside field instructions (INCLUDEPICTURE, LINK, HYPERLINK ...): a path
// under C:\Users, /Users or a Mac volume's Users folder usually carries the author's account
// name. Also what the other sub-checks share about paths: which ones name nothing of the author,
// and how a cut value is shown.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "checks/common/patterns.h"
#include "checks/identity/identity.h"
#include "text/excerpt.h"
#include "text/pattern.h"
#include "text/pystr.h"
#include "text/text_case.h"

namespace velqor::identity {

namespace {

// The first characters of a path shown in the finding.
constexpr std::size_t kPathShownChars = 80;

// A drive path, a macOS home folder or a network share (\\server\share: a JSON escape such as
// \\& in a citation field's data is none), up to white space or a double quote, straight, curly
// or full-width (见“D:\…\a.docx”: the quote is the sentence's, not the file name's): group 1. A
// drive's slash may lean either way (C:/Users/…); a letter or digit before the drive letter makes
// "p:/" or "p:\" the end of a URL's scheme.
//
// A web address (http, https, ftp or ftps and a host, "www." and a host, or a host with a
// top-level domain and a path) is passed over, so that no path is looked for inside it: its path
// is a folder of a server, not of the author's computer (portal.example.cn/Users/Login.aspx).
// The pattern finds where one begins and web_address_end where it ends: group 2 opens one in
// double quotes (matched only where the quote closes), group 3 one with a scheme (its slashes
// may lean the wrong way, doubled in a field code: http:\\www.… is a slip for http://www.…),
// group 4 one from "www." or from a host and its path's first slash, where no address character
// stands before it. A host's name may be written in any script's letters (http://星河建设.中国/…).
// "file:///C:/…" has no host and is no web address.
//
// A classic Mac path, as Word for Mac records an attached template or a linked file, puts colons
// between its folders and the volume's name first: Macintosh HD:Users:jkr:Library:…. Its
// volume's name may hold spaces, so the pattern finds only the account's home folder,
// ":Users:<account>:", and mac_path where the volume's name before it begins. It is the one
// alternative without a group (a match that sets none of groups 1 to 4): a group more would slow
// every search down.
const LinearPattern LOCAL_PATH_RE{
    R"((\b[A-Za-z]:[\\/][^"\x{201C}\x{201D}\x{FF02}{0}]+|/Users/[^"\x{201C}\x{201D}\x{FF02}{0}]+)"
    R"(|\\\\[A-Za-z0-9][A-Za-z0-9._$\-]*\\[^"\x{201C}\x{201D}\x{FF02}{0}]+))"
    R"(|"((?i:https?|ftps?):(?://|\\{2}|\\{4})[^/\\"{0}]|(?i:www)\.[\p{L}0-9\-])[^"]*")"
    R"(|((?i:https?|ftps?):(?://|\\{2}|\\{4})[\p{L}0-9%\[]))"
    R"(|(?:^|[^A-Za-z0-9_.@/\\\-])((?i:www)\.[\p{L}0-9\-])"
    R"(|[A-Za-z0-9][A-Za-z0-9\-]*(?:\.[A-Za-z0-9\-]+)*\.[A-Za-z]{2,}(?::[0-9]+)?/))"
    R"(|:Users:[^:/\\"\x{201C}\x{201D}\x{FF02}{0}]+:)"};

// The marks RFC 3986 lets a web address hold besides ASCII letters and digits. An unquoted one
// also holds the letters of a host's or folder's name written in another script (opens_name);
// anything else ends it: white space, a double quote, a backslash, a curly or full-width quote,
// any other mark of the Chinese sentence around it.
constexpr std::string_view kAddressMarks = "-._~:/?#[]@!$&'()*+,;=%";
// The marks of an address that also separate it from what follows in a sentence or a list: a
// local path right after one of them is the author's, not a part of the address
// ("(http://…/a)D:/Users/…", "http://…/a,C:/Users/…"). After any other, it is the address's own
// (http://files.example.cn/share/C:/Users/…, …?next=/Users/…).
constexpr std::string_view kAddressSeparators = ",;()'";

// How a web address is written, which decides what may stand in it.
enum class AddressForm : std::uint8_t {
  Plain,        // ASCII letters, digits and kAddressMarks
  Backslashed,  // the same and backslashes, after a scheme typed with them (http:\\www.…)
  Quoted,       // anything up to its closing quote, spaces and Chinese included
};

bool is_address_char(char c) {
  return is_ascii_alnum(c) || kAddressMarks.find(c) != std::string_view::npos;
}

// Whether a drive path begins at byte `at`, its first slash one of `slashes`: a drive letter
// where no letter, digit or underscore stands before it (the pattern's \b), a colon and a slash.
bool drive_at(std::string_view text, std::size_t at, std::string_view slashes) {
  return at + 2 < text.size() && is_ascii_letter(text[at]) && text[at + 1] == ':' &&
         slashes.find(text[at + 2]) != std::string_view::npos &&
         (at == 0 || !(is_ascii_alnum(text[at - 1]) || text[at - 1] == '_'));
}

bool share_at(std::string_view text, std::size_t at) { return text.substr(at).starts_with("\\\\"); }

// The longest name HFS+ and APFS give a volume, in characters: how far before a classic Mac
// path's first colon the start of its volume's name is looked for.
constexpr std::size_t kVolumeNameChars = 255;
// The most bytes a volume's name takes: kVolumeNameChars characters of up to four bytes each.
constexpr std::size_t kVolumeNameBytes = kVolumeNameChars * 4;
// The ASCII marks a volume's name holds, as a text shows it, besides letters and digits: "%" of
// an escaped space (Macintosh%20HD), an apostrophe (Bob's Disk). Any other (a double quote, a
// bracket, "=", ",", ";") stands before the name, not in it.
constexpr std::string_view kVolumeNameMarks = "-_.%&+#@~^$'";
// What stands before a folder of a path, not before a volume's name: the volume of
// "…/a:Users:b:…" or "x:a:Users:b:…" is not "a".
constexpr std::string_view kFolderSeparators = "/\\:";

// Whether a character may stand in a volume's name: a letter or digit of any script, one of
// kVolumeNameMarks, or the curly apostrophe macOS types for one (Bob’s Disk). A space between
// two words of the name is judged by name_words.
bool in_volume_name(char32_t c) {
  if (c < 0x80 && kVolumeNameMarks.find(static_cast<char>(c)) != std::string_view::npos) {
    return true;
  }
  return c == U'\u2019' || is_word_char(c);
}

// The character that ends at byte `end` (> 0), and the byte where it begins; a byte that ends
// no whole character reads as U+FFFD, which no name holds.
std::pair<char32_t, std::size_t> char_before(std::string_view text, std::size_t end) {
  std::size_t at = end - 1;
  while (at > 0 && end - at < 4 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  std::size_t next = at;
  const char32_t c = utf8_next(text, next);
  if (next != end) return {kReplacementChar, end - 1};
  return {c, at};
}

// Whether every byte of `text` is an ASCII digit (and there is one).
bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The marks a time of day writes after its hours and minutes (10:30 AM).
constexpr std::string_view kTimeOfDayMarks[] = {"am", "pm", "a.m.", "p.m."};

// The words read back from a classic Mac path's first colon as its volume's name: where the
// earliest begins and where the two after it begin (the colon where there is none).
struct NameWords {
  std::size_t begin;
  std::size_t second;
  std::size_t third;
  bool cut;  // the earliest word runs on past the longest name a volume has
};

// Reads back from the colon at byte `colon`, no further than byte `names_from`: words of the
// characters a name holds, one space between two of them, back to the first other character. A
// space after a character outside ASCII is the one Chinese text puts before a Latin word
// ("见 Macintosh HD:…"), not one of the name's.
NameWords name_words(std::string_view text, std::size_t colon, std::size_t names_from) {
  NameWords words{colon, colon, colon, false};
  std::size_t chars = 0;
  while (words.begin > names_from) {
    const auto [c, at] = char_before(text, words.begin);
    if (c == U' ' && words.begin < colon && at > names_from) {
      const char32_t word_end = char_before(text, at).first;
      if (word_end >= 0x80 || !in_volume_name(word_end)) break;
      words.third = words.second;
      words.second = words.begin;
    } else if (!in_volume_name(c)) {
      break;
    }
    if (++chars > kVolumeNameChars) {
      words.cut = true;
      break;
    }
    words.begin = at;
  }
  return words;
}

// The word that begins at byte `begin`, up to the space before the word at `next` or up to the
// colon at `next`.
std::string_view word_at(std::string_view text, std::size_t begin, std::size_t next,
                         std::size_t colon) {
  return text.substr(begin, (next == colon ? colon : next - 1) - begin);
}

// Where the volume's name begins in a classic Mac path whose first colon stands at byte `colon`
// (none of a text before byte `names_from` is a name's: the keyword of a field): the words
// name_words reads; none when no volume's name stands there. Words longer than any volume's name
// stand in a sentence: the name is the whole words within that length. A name of one character is
// a drive's letter or a note's label (C:Users:…, 注:Users:…). A first word after a slash, a
// backslash or a colon is a folder of another path, and so is the whole name; but a number after
// a number's colon or slash (10:30, 1:2, v1.2/2024) is a time, a ratio, a date or a version,
// with a time's AM or PM after it: the name begins after them.
std::optional<std::size_t> volume_start(std::string_view text, std::size_t colon,
                                        std::size_t names_from) {
  const NameWords words = name_words(text, colon, names_from);
  std::size_t begin = words.cut ? words.second : words.begin;
  if (!words.cut && begin > 0 &&
      kFolderSeparators.find(text[begin - 1]) != std::string_view::npos) {
    const char joint = text[begin - 1];
    const bool number = joint != '\\' && begin > 1 && text[begin - 2] >= '0' &&
                        text[begin - 2] <= '9' &&
                        all_digits(word_at(text, begin, words.second, colon));
    if (!number) return std::nullopt;
    begin = words.second;
    if (joint == ':' && begin < colon) {
      const std::string_view mark = word_at(text, begin, words.third, colon);
      if (std::any_of(std::begin(kTimeOfDayMarks), std::end(kTimeOfDayMarks),
                      [&](std::string_view m) { return equals_ascii_ci(mark, m); })) {
        begin = words.third;
      }
    }
  }
  if (begin >= colon) return std::nullopt;
  std::size_t second_char = begin;
  utf8_next(text, second_char);
  if (second_char >= colon) return std::nullopt;
  return begin;
}

// Whether a classic Mac path begins at a byte of a web address, asked for bytes in the order of
// the text. Such a path runs over a name's characters and spaces up to its first colon, so its
// home folder is the first one at or after that byte: the next home folder, and where its
// volume's name begins, are found once for all the bytes before it, looking no further ahead
// than a volume's name reaches. However many of an address's characters are its separators,
// each byte is read a bounded number of times.
class MacPathStarts {
 public:
  MacPathStarts(std::string_view text, std::size_t names_from)
      : text_(text), names_from_(names_from) {}

  // Whether a classic Mac path begins at byte `at`, no earlier than the last byte asked about.
  bool begins_at(std::size_t at) {
    if (!colon_ || *colon_ < at) find_home(at);
    return colon_ && start_ == at;
  }

 private:
  void find_home(std::size_t at) {
    colon_.reset();
    start_.reset();
    // A name that begins at `at` ends at its colon within kVolumeNameBytes.
    const std::size_t reach = std::min(text_.size(), at + kVolumeNameBytes + kHome.size());
    const std::size_t from = std::max(at, searched_to_);
    if (from >= reach) return;
    const std::size_t found = text_.substr(from, reach - from).find(kHome);
    if (found == std::string_view::npos) {
      // A home folder may begin in the last bytes looked at and end past them.
      searched_to_ = reach - std::min(reach - from, kHome.size() - 1);
      return;
    }
    colon_ = from + found;
    if (LOCAL_PATH_RE.get().match_at(text_, *colon_)) {
      start_ = volume_start(text_, *colon_, names_from_);
    }
  }

  static constexpr std::string_view kHome = ":Users:";

  std::string_view text_;
  std::size_t names_from_;
  std::size_t searched_to_ = 0;  // no home folder begins before this, from where it was looked for
  std::optional<std::size_t> colon_;  // the next home folder's first colon
  std::optional<std::size_t> start_;  // where the volume's name before it begins
};

// Where a path that runs to white space or a double quote (straight, curly or full-width) ends,
// from byte `at`: the end of the pattern's other local paths.
std::size_t path_end(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    std::size_t next = at;
    const char32_t c = utf8_next(text, next);
    if (c == U'"' || c == U'\u201C' || c == U'\u201D' || c == U'\uFF02' || is_py_space(c)) break;
    at = next;
  }
  return at;
}

// The classic Mac path whose home folder `home` the pattern found at or after byte `start`, from
// its volume's name up to white space or a double quote; none when no volume's name stands
// before the home folder, or when it begins before `start` (in a path or web address the search
// has passed).
std::optional<MatchSpan> mac_path(std::string_view text, std::size_t start, MatchSpan home,
                                  std::size_t names_from) {
  const std::optional<std::size_t> begin = volume_start(text, home.begin, names_from);
  if (!begin || *begin < start) return std::nullopt;
  return MatchSpan{*begin, path_end(text, home.end)};
}

// Whether one of the pattern's local paths begins at byte `at`.
bool path_at(std::string_view text, std::size_t at, MacPathStarts& mac_paths) {
  return drive_at(text, at, "\\/") || text.substr(at).starts_with("/Users/") ||
         share_at(text, at) || mac_paths.begins_at(at);
}

// Whether a letter of a script other than ASCII's stands in an unquoted address after the byte
// `before`: where a name of a host or a folder begins (after a mark of the address, or a backslash
// of one typed with them: http://星河建设.中国/, …/文件/…), or goes on in that script. Glued to an
// ASCII letter or digit, it is the sentence going on ("…/Login.aspx后见/Users/…"); so it is after
// a separator, which ended the address ("(http://…/a)见/Users/…", "http://…/a,另见…").
bool opens_name(char before, AddressForm form) {
  if (kAddressSeparators.find(before) != std::string_view::npos) return false;
  return kAddressMarks.find(before) != std::string_view::npos ||
         (form == AddressForm::Backslashed && before == '\\');
}

// Where a web address ends, from byte `at` after its opening: at the first character that cannot
// stand in it, at a drive path written with a backslash (no address holds one: the path in
// "…?file=C:\Users\…" is the author's), or at a local path after a separator or after a character
// no plain address holds (a quoted one's space, Chinese text). One pass over the text.
std::size_t web_address_end(std::string_view text, std::size_t at, AddressForm form,
                            MacPathStarts& mac_paths) {
  // Whether the character before `at` is a letter of another script that the address holds: the
  // opening's last character may be one (http://星…).
  bool after_letter = static_cast<unsigned char>(text[at - 1]) >= 0x80;
  while (at < text.size()) {
    const char c = text[at];
    std::size_t next = at;
    bool letter = false;
    bool holds = false;
    if (form == AddressForm::Quoted) {
      holds = c != '"';
      ++next;
    } else if (is_address_char(c) || (form == AddressForm::Backslashed && c == '\\')) {
      holds = true;
      ++next;
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      letter = is_letter(utf8_next(text, next));
      holds = letter && (after_letter || opens_name(text[at - 1], form));
    }
    if (!holds || drive_at(text, at, "\\")) break;
    const char before = text[at - 1];
    if (kAddressSeparators.find(before) != std::string_view::npos && path_at(text, at, mac_paths)) {
      break;
    }
    // After a character no plain address holds (a quoted one's space or Chinese text, a letter of
    // a name in another script), a drive or a share is no address's; a folder named Users may
    // still be a server's ("http://…/文件/Users/…").
    if (!is_address_char(before) && (drive_at(text, at, "\\/") || share_at(text, at))) break;
    after_letter = letter;
    at = next;
  }
  return at;
}

// Folders of a drive that hold only what Windows and the installed programs put there, or what
// every account of the computer shares.
constexpr std::string_view kSystemFolders[] = {"program files\\", "program files (x86)\\",
                                               "windows\\", "programdata\\"};
// The folders of an account's own profile, before its name.
constexpr std::string_view kProfileFolders[] = {"users\\", "documents and settings\\"};
// Profiles that belong to no one: what all accounts share, and the one new accounts are copied
// from.
constexpr std::string_view kSharedProfiles[] = {"all users", "public", "default", "default user"};
// Account names Windows sets up by itself (the property check passes over the same names).
constexpr std::string_view kDefaultAccounts[] = {"administrator", "user", "windows user",
                                                 "windows 用户"};
// Where Office keeps an account's templates, within its profile.
constexpr std::string_view kTemplateFolders[] = {"appdata\\roaming\\microsoft\\templates\\",
                                                 "application data\\microsoft\\templates\\"};

// The folder of a Mac's home folders, and the one every account shares.
constexpr std::string_view kMacHomes = "Users:";
constexpr std::string_view kMacSharedHome = "Users:Shared:";
// The same shared folder as a Mac's own path names it, in folder form.
constexpr std::string_view kUnixSharedHome = "\\users\\shared\\";

bool starts_with_one_of(std::string_view text, std::span<const std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view prefix) { return text.starts_with(prefix); });
}

bool is_one_of(std::string_view text, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), text) != names.end();
}

// How much of a path's folder form tells whether it names the author: the drive, the longest
// folder of the lists above, an account's name as long as the longest listed one, and the longest
// templates folder, with room to spare. A longer account is none of the listed ones.
constexpr std::size_t kFolderFormBytes = 128;

// The start of a path compared by its folders, at most kFolderFormBytes long: lower-case, every
// slash a backslash, a run of backslashes (a field instruction doubles them) one, and an escaped
// space (%20) a space. Only the start is read: a path may run to the end of a long text.
std::string folder_form(std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < path.size() && out.size() < kFolderFormBytes; ++i) {
    const char c = path[i] == '/' ? '\\' : ascii_lower(path[i]);
    if (c == '\\' && !out.empty() && out.back() == '\\') continue;
    if (c == '%' && path.compare(i, 3, "%20") == 0) {
      out += ' ';
      i += 2;
      continue;
    }
    out += c;
  }
  return out;
}

// search_local_path, where no volume's name begins before byte `names_from`.
std::optional<MatchSpan> find_local_path(std::string_view text, std::size_t start, bool one_address,
                                         std::size_t names_from) {
  const Re2Pattern& pattern = LOCAL_PATH_RE.get();
  MacPathStarts mac_paths(text, names_from);
  while (start < text.size()) {
    const std::optional<MatchGroups> groups = pattern.search_groups(text, start);
    if (!groups) return std::nullopt;
    if ((*groups)[1]) return (*groups)[1];
    if (!(*groups)[2] && !(*groups)[3] && !(*groups)[4]) {
      // A classic Mac path's home folder; when no volume's name stands before it, the search
      // goes on after its first colon.
      const MatchSpan home = *(*groups)[0];
      if (std::optional<MatchSpan> path = mac_path(text, start, home, names_from)) return path;
      start = home.begin + 1;
      continue;
    }
    // A web address: the search goes on after it, unless the rest of the text is that address.
    if (one_address) return std::nullopt;
    if ((*groups)[2]) {
      start = web_address_end(text, (*groups)[2]->end, AddressForm::Quoted, mac_paths);
    } else {
      const bool backslashed =
          (*groups)[3] && (*groups)[3]->in(text).find('\\') != std::string_view::npos;
      start =
          web_address_end(text, (*groups)[0]->end,
                          backslashed ? AddressForm::Backslashed : AddressForm::Plain, mac_paths);
    }
  }
  return std::nullopt;
}

// The fields whose instruction names a file or an address; a path may follow the keyword
// unquoted (INCLUDEPICTURE Macintosh HD:Users:…).
constexpr std::string_view kFileFields[] = {"HYPERLINK", "INCLUDEPICTURE", "INCLUDETEXT",
                                            "INCLUDE",   "IMPORT",         "LINK",
                                            "DDE",       "DDEAUTO",        "RD"};

// Where what follows the keyword of a field that names a file begins in its instruction, after
// the white space behind the keyword: no part of the keyword is a volume's name. 0 when the
// instruction (or the piece of it one run holds) begins with no such keyword.
std::size_t after_file_field_keyword(std::string_view code) {
  const std::string_view rest = py_lstrip(code);
  std::size_t end = 0;
  while (end < rest.size() && is_ascii_letter(rest[end])) ++end;
  if (end == 0 || end == rest.size() || !is_ascii_space(static_cast<unsigned char>(rest[end]))) {
    return 0;
  }
  const std::string_view keyword = rest.substr(0, end);
  if (std::none_of(std::begin(kFileFields), std::end(kFileFields),
                   [&](std::string_view field) { return equals_ascii_ci(keyword, field); })) {
    return 0;
  }
  return code.size() - py_lstrip(rest.substr(end)).size();
}

// The whole of a path the instruction quotes, spaces and all ("C:\Documents and Settings\…"),
// where the pattern's match stops at the first space; the match itself when it is not quoted.
// What follows the match inside the quotes is part of this path, never a path of its own: the
// rest of "C:\\Program Files\\Microsoft Office\\Clipart\\…" is no network share.
MatchSpan quoted_path(std::string_view code, MatchSpan match) {
  if (match.begin == 0 || code[match.begin - 1] != '"') return match;
  const std::size_t close = code.find('"', match.begin);
  return {match.begin, close == std::string_view::npos ? code.size() : close};
}

}  // namespace

const LinearPattern& local_path_pattern() { return LOCAL_PATH_RE; }

std::optional<MatchSpan> search_local_path(std::string_view text, std::size_t start,
                                           bool one_address) {
  return find_local_path(text, start, one_address, 0);
}

bool names_nothing_of_the_author(std::string_view path) {
  // A classic Mac path: its volume's name holds no colon and no slash, so the first colon opens
  // its folders. A name holds at most 255 characters: only the start of a long path is read, up
  // to the colon after the longest name.
  const std::size_t colon = path.substr(0, kVolumeNameBytes + 1).find(':');
  if (colon != std::string_view::npos &&
      path.substr(0, colon).find_first_of("/\\") == std::string_view::npos) {
    const std::string_view folders = path.substr(colon + 1);
    if (folders.starts_with(kMacHomes)) {
      return equals_ascii_ci(folders.substr(0, kMacSharedHome.size()), kMacSharedHome);
    }
  }
  const std::string folders = folder_form(path);
  if (folders.starts_with(kUnixSharedHome)) return true;
  if (folders.size() < 3 || folders[1] != ':' || folders[2] != '\\') return false;
  std::string_view rest = std::string_view(folders).substr(3);
  if (starts_with_one_of(rest, kSystemFolders)) return true;
  const auto* profile =
      std::find_if(std::begin(kProfileFolders), std::end(kProfileFolders),
                   [&](std::string_view folder) { return rest.starts_with(folder); });
  if (profile == std::end(kProfileFolders)) return false;
  rest.remove_prefix(profile->size());
  const std::size_t account_end = rest.find('\\');
  if (account_end == std::string_view::npos) return false;
  const std::string_view account = rest.substr(0, account_end);
  if (is_one_of(account, kSharedProfiles)) return true;
  return is_one_of(account, kDefaultAccounts) &&
         starts_with_one_of(rest.substr(account_end + 1), kTemplateFolders);
}

std::string shown_prefix(std::string_view value, std::size_t chars) {
  return bounded_excerpt(value, chars);
}

StepResult check_field_paths(const CheckContext& context, std::vector<Finding>& out) {
  if (auto ready = LOCAL_PATH_RE.ready(); !ready) return unexpected(ready.error());
  for (const Paragraph& paragraph : context.paragraphs) {
    for (const std::string& code : paragraph_field_codes(paragraph)) {
      // The first path that names something of the author.
      std::optional<MatchSpan> path;
      const std::size_t names_from = after_file_field_keyword(code);
      for (std::optional<MatchSpan> match = find_local_path(code, 0, false, names_from);
           match && !path;) {
        const MatchSpan whole = quoted_path(code, *match);
        if (names_nothing_of_the_author(whole.in(code))) {
          match = find_local_path(code, whole.end, false, names_from);
        } else {
          path = whole;
        }
      }
      if (!path) continue;
      Finding finding = finding_new(
          context, "identity.field_path", Severity::Blocking, finding_location(paragraph),
          "域代码里带着编制人电脑的文件路径，路径中常含用户名或公司名。请将该处改为"
          "普通图片或文本（选中后按 Ctrl+Shift+F9 取消域链接）。");
      out.push_back(finding_with_values(std::move(finding), "域代码不含本机路径",
                                        shown_prefix(path->in(code), kPathShownChars)));
    }
  }
  return {};
}

}  // namespace velqor::identity
