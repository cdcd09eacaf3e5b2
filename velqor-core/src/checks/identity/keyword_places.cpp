// What gives the bidder away outside the paragraph text: a keyword, a telephone number, an e-mail
// or web address, or a path on the author's computer in a watermark, a picture's alt text, a
// hyperlink, the file a linked picture, fill, object, chart or a subdocument is read from, a
// custom property, the author of a comment, the path of the template the document was written from
// or of its mail-merge data. Each finding says which of these places holds it.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "checks/common/terms.h"
#include "checks/identity/identity.h"
#include "checks/identity/needles.h"
#include "checks/identity/patterns.h"
#include "loader/parts.h"
#include "model/content_wrappers.h"
#include "model/own_elements.h"
#include "text/pystr.h"
#include "text/text_case.h"
#include "xml/xml_ns.h"

namespace velqor::identity {

namespace {

constexpr std::string_view kRelTypePeople =
    "http://schemas.microsoft.com/office/2011/relationships/people";

// The places, as the findings name them.
constexpr std::string_view kWatermark = "水印或艺术字";
constexpr std::string_view kDrawingText = "图形里的文字";
constexpr std::string_view kAltText = "图片的替代文字";
constexpr std::string_view kHyperlink = "超链接地址";
constexpr std::string_view kLinkedPicture = "链接图片的文件地址";
constexpr std::string_view kLinkedObject = "链接对象的文件地址";
constexpr std::string_view kChartData = "链接图表的数据文件地址";
constexpr std::string_view kSubdocument = "子文档的文件地址";
constexpr std::string_view kRevisionAuthor = "修订的作者名";
constexpr std::string_view kCommentAuthor = "批注的作者名";
constexpr std::string_view kPeople = "审阅者名单（people.xml）";
constexpr std::string_view kTemplate = "附加模板路径";
constexpr std::string_view kMailMerge = "邮件合并数据源";
constexpr std::string_view kHyperlinkBase = "超链接基础地址";

// The first characters of a local path shown in a finding.
constexpr std::size_t kPathShownChars = 80;
// The first characters of an address or number shown in a finding: far more than any real one
// has, but a bound, as each of many links that name one long target is reported.
constexpr std::size_t kPatternShownChars = 1000;

// How a place holds its text.
enum class PlaceText : std::uint8_t {
  Text,        // free text: a property, an alt text, a name, a data store's value
  Address,     // one path or URL, as a relationship's target: its %-escapes are decoded and a local
               // path in it runs to its end, spaces included
  Field,       // a HYPERLINK field's instruction: its %-escapes are decoded; its local paths are
               // the field-code check's
  Connection,  // a data source's connection string (Key=Value;...): a local path in it ends
               // with its value, at the ";" ending the key
  Name,        // a namespace or schema location of a data store: a name no reader follows, searched
               // for keywords alone
};

// What every place is searched for.
struct PlaceSearch {
  const std::vector<std::string>& keywords;
  std::vector<const PatternEntry*> patterns;  // none when the pattern switch is off
  bool local_paths = false;                   // the field-code switch
  bool pattern_failed = false;                // a pattern did not compile
};

// The value of a hexadecimal digit; none for any other character.
std::optional<unsigned> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

// A path or URL as its owner typed it: each run of %-escapes decoded when its bytes are UTF-8
// text without control characters, and kept as written otherwise (an escaped line break or a
// byte of another encoding is no character a reader typed).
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

// Whether the text starts with the ASCII letters of `prefix`, in any case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii_lower(text.substr(0, prefix.size())) == prefix;
}

// A web address as a text may show it: without its scheme and its closing slash.
std::string_view as_written(std::string_view address) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (starts_with_ignoring_case(address, scheme)) address.remove_prefix(scheme.size());
  }
  if (address.size() > 1 && address.back() == '/') address.remove_suffix(1);
  return address;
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

// The local path in a place's text that names something of the author, if any; a file URL
// names one however its slashes lean (file:///D:/Bids/…), and is shown as a path.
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

// A web address found in a link's target is shown as the whole target: the address a reader
// reaches, which holds no raw space (one decoded from %20 is the target's own). In a HYPERLINK
// field, the target is the quoted text the address begins.
std::string_view link_target_at(std::string_view text, PlaceText kind, MatchSpan match) {
  if (kind == PlaceText::Address) return py_strip(text.substr(match.begin));
  if (kind == PlaceText::Field && match.begin > 0 && text[match.begin - 1] == '"') {
    const std::size_t close = text.find('"', match.begin);
    if (close != std::string_view::npos) return text.substr(match.begin, close - match.begin);
  }
  return match.in(text);
}

// What a paragraph's own text shows of what the patterns find in its places (a link's address
// written out, most often without its scheme or closing slash): that is the paragraph's own
// finding. Each address is looked for once a paragraph, whichever of its places asks, and the
// many addresses of a chart's text in one pass over the text; past the first few addresses that
// come one at a time, the text is indexed and each is looked up in the index instead of read
// again (a paragraph may write out thousands, each named by an element). The text is also read in
// the form a link's target is searched in, its %-escapes decoded: a paragraph that writes out its
// link's address with "%20" for each space shows the same address as the target. That form is
// made once a paragraph.
class ShownAddresses {
 public:
  void begin(const Paragraph& paragraph) {
    paragraph_ = &paragraph;
    decoded_.reset();
    if (!answers_.empty()) answers_ = {};
    index_.reset();
    indexed_ = std::string();
  }

  // Whether the paragraph shows what a pattern found.
  bool shows(std::string_view found) {
    const std::string_view written = as_written(found);
    const std::string_view text = this->text();
    if (written.size() > text.size()) return false;  // nor does the decoded form, never longer
    auto [known, added] = answers_.try_emplace(std::string(written), false);
    if (added) known->second = look_up(written);
    return known->second;
  }

  // Reads the paragraph's text in both forms for the needles (what the patterns found, as
  // as_written gives them): their found() then tells which the paragraph shows.
  void read_into(NeedleSet& needles) {
    needles.forget();
    needles.read(text());
    needles.read(decoded());
  }

 private:
  // How many addresses are looked for by reading the paragraph's text before it is indexed: the
  // index takes some reads' time for each doubling of the text's length (its longest repeat's at
  // most), so a paragraph asked about few addresses is not indexed, and one asked about many
  // spends at most about as much reading as indexing.
  static constexpr std::size_t kReadsBeforeIndex = 8;
  static constexpr std::size_t kReadsPerDoubling = 2;

  std::string_view text() const { return paragraph_text(*paragraph_).text; }

  bool look_up(std::string_view written) {
    if (!index_ &&
        answers_.size() > kReadsBeforeIndex + kReadsPerDoubling * std::bit_width(text().size())) {
      // Both forms in one index, apart: no address holds a NUL, which no XML text holds and
      // decoding keeps escaped.
      if (!decoded().empty()) indexed_ = std::string(text()) + '\0' + std::string(decoded());
      index_.emplace(indexed_.empty() ? text() : std::string_view(indexed_));
    }
    if (index_ && written.find('\0') == std::string_view::npos) return index_->holds(written);
    // The C library's search (two-way for an address of more than a few hundred bytes): an
    // address that nearly stands at every position of the text (a paragraph of one letter, an
    // address of many of them) costs the two lengths, not their product.
    return find_bytes(text(), written, 0) != std::string_view::npos ||
           find_bytes(decoded(), written, 0) != std::string_view::npos;
  }

  std::string_view decoded() {
    if (!decoded_) {
      const std::string_view text = this->text();
      decoded_ =
          text.find('%') == std::string_view::npos ? std::string() : decode_percent_escapes(text);
    }
    return *decoded_;
  }

  const Paragraph* paragraph_ = nullptr;
  std::optional<std::string> decoded_;             // empty where the text holds no "%"
  std::unordered_map<std::string, bool> answers_;  // by the address as written
  std::string indexed_;                            // both forms, where the decoded one is not empty
  std::optional<TextIndex> index_;
};

// The bytes of the matches of a run of texts looked for in a paragraph in one pass: far more
// than a chart's or a diagram's addresses take, but a bound on what their automaton holds.
constexpr std::size_t kNeedleBytes = std::size_t{256} << 10;
constexpr std::size_t kNotANeedle = SIZE_MAX;

// Reports each keyword, each pattern and a local path found in the texts of one place once.
class PlaceScan {
 public:
  PlaceScan(const CheckContext& context, PlaceSearch& search, std::vector<Finding>& out)
      : context_(context), search_(search), out_(out) {}

  // Starts a place of the package: the texts searched until the next place are searched as one.
  void begin(std::string_view where, Location location) {
    owned_where_.assign(where);
    start(owned_where_);
    location_ = std::move(location);
  }
  // Starts a place of a paragraph, whose location is made only when something is found. The
  // name must outlive the place (the names of paragraph places are constants): a bid has many
  // paragraphs and few places that hold anything. `shown` answers for the paragraph's text.
  void begin(std::string_view where, const Paragraph& paragraph, ShownAddresses& shown) {
    start(where);
    paragraph_ = &paragraph;
    shown_ = &shown;
  }

  void search(std::string_view stored, PlaceText kind = PlaceText::Text) {
    report(find(stored, kind, false));
  }

  // What a text holds: each keyword, each pattern's first reported match and a local path.
  struct Hits {
    std::vector<std::size_t> keywords;
    std::vector<std::pair<std::size_t, std::string>> patterns;  // the pattern, what it matched
    std::optional<std::string> path;
  };
  // What a run of texts holds (a part many elements show), found once. Only what the run's
  // earlier texts do not already hold is kept: a place reports each keyword, each match of a
  // pattern and its path once.
  struct RunHits {
    std::vector<Hits> texts;
    std::set<std::size_t> keywords;
    std::set<std::pair<std::size_t, std::string>, std::less<>> patterns;
    bool path = false;
    // Where in `texts` each keyword, each match of a pattern (by pattern, in the order of the
    // run) and the path stand, as (text, index in its hits): a place looks up what it has not
    // reported yet without walking every match.
    std::vector<std::pair<std::size_t, std::size_t>> keyword_at;
    std::map<std::size_t, std::vector<std::pair<std::size_t, std::size_t>>> pattern_at;
    std::optional<std::size_t> path_at;
    // What each match of a pattern shows as a reader writes it (as_written): a paragraph is read
    // for all of them at once. The needle of each match in the order of `pattern_at`; none past
    // kNeedleBytes of them, where the paragraph is asked about each. Made when first asked.
    NeedleSet written;
    std::vector<std::size_t> written_needle;
    bool written_made = false;
  };

  // Searches the address of a relationship many elements may name once; what it holds is
  // reported at each of them, as a search of each would report it. Reported again at the same
  // place, it adds nothing (what it holds was reported there, or the paragraph shows it), so is
  // not looked at again.
  void search_once(const Relationship& rel, PlaceText kind) {
    auto [known, added] = addresses_.try_emplace(&rel);
    if (added) known->second.hits = find(rel.target, kind, true);
    if (std::exchange(known->second.place, place_) == place_) return;
    report(known->second.hits);
  }

  // Adds what a text holds to a run being found.
  void find_into(RunHits& run, std::string_view stored, PlaceText kind = PlaceText::Text) {
    Hits hits = find(stored, kind, true);
    std::erase_if(hits.keywords, [&](std::size_t k) { return !run.keywords.insert(k).second; });
    std::erase_if(hits.patterns, [&](const std::pair<std::size_t, std::string>& pattern) {
      return !run.patterns.insert(pattern).second;
    });
    if (hits.path && std::exchange(run.path, true)) hits.path.reset();
    if (hits.keywords.empty() && hits.patterns.empty() && !hits.path) return;
    const std::size_t at = run.texts.size();
    for (std::size_t i = 0; i < hits.keywords.size(); ++i) run.keyword_at.emplace_back(at, i);
    for (std::size_t i = 0; i < hits.patterns.size(); ++i) {
      run.pattern_at[hits.patterns[i].first].emplace_back(at, i);
    }
    if (hits.path) run.path_at = at;
    run.texts.push_back(std::move(hits));
  }

  // Reports what a run holds that this place has not reported yet, as reporting its texts in
  // turn would: each pattern at its first match the paragraph does not show. The matches of a
  // pattern already reported are not looked at, and a run reported again at the same place adds
  // nothing (what it holds was reported there, or the paragraph shows it), so is not read again.
  // A pattern's first match is most often not shown and is settled alone; where the paragraph
  // shows it, which of the others it shows is found in one pass over its text.
  void report(RunHits& run) {
    auto [last, first] = reported_runs_.try_emplace(&run, place_);
    if (!first && last->second == place_) return;
    last->second = place_;
    // What is due, by where it stands: (text, kind, index), with the kinds in the order a text's
    // hits are reported.
    enum Kind : std::uint8_t { Keyword, Pattern, Path };
    std::vector<std::tuple<std::size_t, Kind, std::size_t>> due;
    for (const auto& [text, i] : run.keyword_at) {
      if (reported_keyword_[run.texts[text].keywords[i]] != place_)
        due.emplace_back(text, Keyword, i);
    }
    bool read = false;
    std::size_t needle = 0;  // the number of the pattern's first match among the run's
    for (const auto& [p, matches] : run.pattern_at) {
      const std::size_t first = std::exchange(needle, needle + matches.size());
      if (reported_pattern_[p] == place_) continue;
      std::size_t unshown = 0;
      const auto& [text, i] = matches.front();
      if (shown_by_paragraph(run.texts[text].patterns[i].second)) {
        if (!std::exchange(read, true)) shown_->read_into(written_forms(run));
        unshown = 1;
        while (unshown < matches.size() && shown_in_run(run, first + unshown, matches[unshown])) {
          ++unshown;
        }
      }
      if (unshown < matches.size()) {
        due.emplace_back(matches[unshown].first, Pattern, matches[unshown].second);
      }
    }
    if (run.path_at && reported_path_ != place_) due.emplace_back(*run.path_at, Path, 0);
    std::sort(due.begin(), due.end());
    for (const auto& [text, kind, i] : due) {
      const Hits& hits = run.texts[text];
      if (kind == Keyword) {
        reported_keyword_[hits.keywords[i]] = place_;
        report_keyword(search_.keywords[hits.keywords[i]]);
      } else if (kind == Pattern) {
        const auto& [p, found] = hits.patterns[i];
        reported_pattern_[p] = place_;
        report_pattern(*search_.patterns[p], found);
      } else {
        reported_path_ = place_;
        report_path(*hits.path);
      }
    }
  }

 private:
  // What a text holds; `every` finds what this place has reported already too (for a text
  // found once and reported at many places).
  Hits find(std::string_view stored, PlaceText kind, bool every) {
    Hits hits;
    if (stored.empty()) return hits;
    std::string decoded;
    if ((kind == PlaceText::Address || kind == PlaceText::Field) &&
        stored.find('%') != std::string_view::npos) {
      decoded = decode_percent_escapes(stored);
      stored = decoded;
    }
    const std::string_view text = stored;
    const std::vector<std::string>& keywords = search_.keywords;
    for (std::size_t k = 0; k < keywords.size(); ++k) {
      if ((every || reported_keyword_[k] != place_) &&
          text.find(keywords[k]) != std::string_view::npos) {
        hits.keywords.push_back(k);
      }
    }
    if (kind == PlaceText::Name) return hits;
    for (std::size_t p = 0; p < search_.patterns.size(); ++p) {
      if (!every && reported_pattern_[p] == place_) continue;
      if (const std::optional<std::string_view> found =
              pattern_found(*search_.patterns[p], text, kind)) {
        hits.patterns.emplace_back(p, *found);
      }
    }
    if (search_.local_paths && kind != PlaceText::Field && (every || reported_path_ != place_)) {
      hits.path = local_path_in(text, kind);
    }
    return hits;
  }

  // Reports what a text holds that this place has not reported yet.
  void report(const Hits& hits) {
    for (const std::size_t k : hits.keywords) {
      if (reported_keyword_[k] == place_) continue;
      reported_keyword_[k] = place_;
      report_keyword(search_.keywords[k]);
    }
    for (const auto& [p, found] : hits.patterns) {
      if (reported_pattern_[p] == place_) continue;
      if (shown_by_paragraph(found)) continue;
      reported_pattern_[p] = place_;
      report_pattern(*search_.patterns[p], found);
    }
    if (hits.path && reported_path_ != place_) {
      reported_path_ = place_;
      report_path(*hits.path);
    }
  }

  // Whether the place's paragraph shows what a pattern found as its text: the paragraph's own
  // finding.
  bool shown_by_paragraph(std::string_view found) {
    return shown_ != nullptr && shown_->shows(found);
  }

  // The needles of a run's matches, for the matches as report(RunHits&) counts them. Their
  // automaton takes some tens of bytes a byte: past kNeedleBytes, the matches are asked about
  // one at a time.
  static NeedleSet& written_forms(RunHits& run) {
    if (std::exchange(run.written_made, true)) return run.written;
    std::size_t bytes = 0;
    for (const auto& [p, matches] : run.pattern_at) {
      for (const auto& [text, i] : matches) {
        const std::string_view written = as_written(run.texts[text].patterns[i].second);
        bytes += written.size();
        run.written_needle.push_back(bytes <= kNeedleBytes ? run.written.add(written)
                                                           : kNotANeedle);
      }
    }
    return run.written;
  }

  // Whether the paragraph shows the match numbered `number` of a run read for its needles.
  bool shown_in_run(const RunHits& run, std::size_t number,
                    const std::pair<std::size_t, std::size_t>& match) {
    const std::size_t needle = run.written_needle[number];
    if (needle != kNotANeedle) return run.written.found(needle);
    return shown_by_paragraph(run.texts[match.first].patterns[match.second].second);
  }

  void start(std::string_view where) {
    where_ = where;
    location_.reset();
    paragraph_ = nullptr;
    shown_ = nullptr;
    ++place_;  // forgets what the last place reported
  }

  const Location& location() {
    if (!location_) location_ = finding_location(*paragraph_);
    return *location_;
  }

  // What the entry matches in the text, if anything. Its literal texts or its candidate pattern,
  // which cost far less than its own search, pass over the texts where it cannot match.
  std::optional<std::string_view> pattern_found(const PatternEntry& entry, std::string_view text,
                                                PlaceText kind) {
    if (!holds_one_of(text, entry.needs_one_of)) return std::nullopt;
    if (!entry.regex.pattern().ready() || (entry.candidates && !entry.candidates->ready())) {
      search_.pattern_failed = true;
      return std::nullopt;
    }
    if (entry.candidates && !entry.candidates->get().search(text)) return std::nullopt;
    const std::optional<MatchSpan> match = first_reported_match(entry, text);
    if (!match) return std::nullopt;
    return entry.key == "url" ? link_target_at(text, kind, *match) : match->in(text);
  }

  void report_pattern(const PatternEntry& entry, std::string_view found) {
    Finding finding = finding_new(context_, pattern_rule_id(entry), Severity::Review, location(),
                                  fmt::format("{}中出现{}，{}", where_, entry.label, entry.advice));
    finding.certain = false;
    out_.push_back(finding_with_values(std::move(finding), "不出现可溯源信息",
                                       fmt::format("{}中出现{}：{}", where_, entry.label,
                                                   shown_prefix(found, kPatternShownChars))));
  }

  void report_keyword(std::string_view keyword) {
    Finding finding = finding_new(
        context_, "identity.blacklist", Severity::Blocking, location(),
        fmt::format("{}中出现身份关键词“{}”，必须删除或替换为中性表述。", where_, keyword));
    out_.push_back(finding_with_values(std::move(finding), "不出现投标人身份信息",
                                       fmt::format("{}中出现“{}”", where_, keyword)));
  }

  void report_path(std::string_view path) {
    Finding finding = finding_new(
        context_, "identity.field_path", Severity::Blocking, location(),
        fmt::format("{}中带着编制人电脑的文件路径，路径中常含用户名或公司名，请删除或改为不含"
                    "本机路径的内容。",
                    where_));
    out_.push_back(finding_with_values(
        std::move(finding), "不含本机路径",
        fmt::format("{}中出现本机路径：{}", where_, shown_prefix(path, kPathShownChars))));
  }

  const CheckContext& context_;
  PlaceSearch& search_;
  std::vector<Finding>& out_;
  std::string owned_where_;
  std::string_view where_;
  std::optional<Location> location_;
  const Paragraph* paragraph_ = nullptr;
  ShownAddresses* shown_ = nullptr;  // for a place of a paragraph
  // The place in which each keyword, each pattern and a path were last reported; places are
  // numbered from 1.
  std::uint64_t place_ = 0;
  std::vector<std::uint64_t> reported_keyword_ =
      std::vector<std::uint64_t>(search_.keywords.size(), 0);
  std::vector<std::uint64_t> reported_pattern_ =
      std::vector<std::uint64_t>(search_.patterns.size(), 0);
  std::uint64_t reported_path_ = 0;
  // What each address searched once holds, and the place at which it was last reported.
  struct Address {
    Hits hits;
    std::uint64_t place = 0;
  };
  std::unordered_map<const Relationship*, Address> addresses_;
  // The place at which each run was last reported.
  std::unordered_map<const RunHits*, std::uint64_t> reported_runs_;
};

// The relationships the places' elements name, found by id in each part's list. The files a story
// links are searched once each, where they are first named, however many elements name them (a
// VML picture and its fill, a chart shown twice).
class Relationships {
 public:
  explicit Relationships(const DocxPackage& package) : package_(package) {}

  // The relationship of the part named `part` with this id; none when unknown.
  const Relationship* find(std::string_view part, std::string_view id) {
    auto known = lists_.find(part);
    if (known == lists_.end()) {
      Result<RelationshipList> rels = read_relationships(package_, PartName(part));
      known = lists_.try_emplace(std::string(part), rels ? *rels : RelationshipList()).first;
    }
    return known->second ? known->second->find(id) : nullptr;
  }

  // Whether an element names the relationship for the first time; it is marked as named.
  bool first_named(const Relationship& rel) { return named_.insert(&rel).second; }

  // The external relationship of `part` with this id, the first time an element names it: the
  // file it names is searched then. An internal one names a part of the package (a picture, a
  // fill's texture or a chart's workbook kept in the document), no file of the author's computer.
  const Relationship* linked_file(std::string_view part, std::optional<std::string_view> id) {
    if (!id || id->empty()) return nullptr;
    const Relationship* rel = find(part, *id);
    if (rel == nullptr || !rel->external || !first_named(*rel)) return nullptr;
    return rel;
  }

 private:
  const DocxPackage& package_;
  std::map<std::string, RelationshipList, std::less<>> lists_;  // none where unreadable
  std::unordered_set<const Relationship*> named_;
};

// What the text of a SmartArt diagram's or a chart's part holds, found once.
struct DrawingPart {
  XmlNode root;
  PlaceScan::RunHits texts;
  bool chart_links_searched = false;
};

// The scans of one paragraph's places, kept for the whole walk.
struct ParagraphScans {
  ParagraphScans(const CheckContext& context, PlaceSearch& search, std::vector<Finding>& out)
      : watermark(context, search, out),
        drawing(context, search, out),
        alt(context, search, out),
        link(context, search, out),
        linked_picture(context, search, out),
        linked_object(context, search, out),
        subdocument(context, search, out),
        chart_data(context, search, out),
        relationships(*context.parts.package) {}

  PlaceScan watermark, drawing, alt, link, linked_picture, linked_object, subdocument, chart_data;
  ShownAddresses shown;
  Relationships relationships;
  // The drawing parts by their parsed trees, and by the relationships that name them (none where
  // the part does not parse).
  std::map<const XmlDocument*, DrawingPart> drawing_parts;
  std::unordered_map<const Relationship*, DrawingPart*> drawing_of;

  void begin(const Paragraph& paragraph) {
    shown.begin(paragraph);
    watermark.begin(kWatermark, paragraph, shown);
    drawing.begin(kDrawingText, paragraph, shown);
    alt.begin(kAltText, paragraph, shown);
    link.begin(kHyperlink, paragraph, shown);
    linked_picture.begin(kLinkedPicture, paragraph, shown);
    linked_object.begin(kLinkedObject, paragraph, shown);
    subdocument.begin(kSubdocument, paragraph, shown);
    chart_data.begin(kChartData, paragraph, shown);
  }
};

// Where a relationship's target is reported: at each element that names it (a link a reader
// follows, whose target is searched once however many links name it), or once, where an element
// first names it, as a file the story links.
enum class Naming : std::uint8_t { Each, Once };

// Searches the target of the element's relationship named by `id` (of the paragraph's own part),
// internal or external, as one address.
void search_target(Relationships& relationships, const Paragraph& paragraph,
                   std::optional<std::string_view> id, PlaceScan& scan,
                   Naming naming = Naming::Each) {
  if (!id || id->empty()) return;
  const Relationship* rel = relationships.find(paragraph.part, *id);
  if (rel == nullptr) return;
  if (naming == Naming::Each) {
    scan.search_once(*rel, PlaceText::Address);
  } else if (relationships.first_named(*rel)) {
    scan.search(rel->target, PlaceText::Address);
  }
}

// Searches the file an external relationship of `part` names as one address, the first time an
// element names it.
void search_linked_file(Relationships& relationships, std::string_view part,
                        std::optional<std::string_view> id, PlaceScan& scan) {
  if (const Relationship* rel = relationships.linked_file(part, id)) {
    scan.search(rel->target, PlaceText::Address);
  }
}

// Whether a field instruction is a HYPERLINK field (its first word, in any case): its target is
// what the reader reaches. Other instructions (REF, TOC, a picture's path) are not shown.
bool is_hyperlink_field(std::string_view code) {
  std::size_t begin = 0;
  while (begin < code.size() && (code[begin] == ' ' || code[begin] == '\t')) ++begin;
  std::size_t end = begin;
  while (end < code.size() && code[end] != ' ' && code[end] != '\t') ++end;
  return ascii_lower(code.substr(begin, end - begin)) == "hyperlink";
}

// Whether a chart's c:v holds the text of a label Word shows in the legend or on an axis: a
// series name written out (c:tx/c:v), or a point of the texts a series caches for its name or
// categories (c:strCache) or writes out itself (c:strLit). The numbers of c:numCache and c:numLit
// are values, drawn, not shown as text.
bool is_chart_label(XmlNode v) {
  const XmlNode parent = v.parent();
  if (parent.is(ns::c, "tx")) return true;
  const XmlNode points = parent.parent();
  return points.is(ns::c, "strCache") || points.is(ns::c, "strLit");
}

// The texts of a SmartArt data part or a chart part, in the order they begin: each DrawingML
// paragraph (a:p, its a:t joined) and each text of a chart's labels (is_chart_label). The part is
// walked once: the text of an a:t joins the innermost paragraph open around it, and an element's
// text is the text it holds itself, so text below elements nested in each other is read once, not
// once for each of them.
void find_drawing_text(XmlNode root, PlaceScan& scan, PlaceScan::RunHits& run) {
  using Open = std::vector<std::pair<XmlNode, std::size_t>>;  // elements open, and their texts
  std::vector<std::string> texts;  // in the order the paragraphs and labels begin
  Open paragraphs;
  Open labels;
  const auto close_before = [](Open& open, XmlNode node) {
    while (!open.empty() && !open.back().first.is_ancestor_of(node)) open.pop_back();
  };
  for (XmlNode node : root.descendants()) {
    close_before(paragraphs, node);
    close_before(labels, node);
    if (node.is_text()) {
      const XmlNode parent = node.parent();
      if (parent.is(ns::a, "t") && !paragraphs.empty()) {
        texts[paragraphs.back().second] += node.text();
      } else if (!labels.empty() && labels.back().first == parent) {
        texts[labels.back().second] += node.text();
      }
    } else if (node.is(ns::a, "p")) {
      paragraphs.emplace_back(node, texts.size());
      texts.emplace_back();
    } else if (node.is(ns::c, "v") && is_chart_label(node)) {
      labels.emplace_back(node, texts.size());
      texts.emplace_back();
    }
  }
  for (const std::string& text : texts) scan.find_into(run, text);
}

// The files a chart shown in the paragraph links: the workbook its data is drawn from (a chart
// pasted with a link to it, which Word names under 编辑数据 and 编辑链接), and pictures that fill
// its shapes.
void search_chart_links(const PartName& chart, XmlNode root, ParagraphScans& scans) {
  for (XmlNode element : root.descendant_elements()) {
    if (element.is(ns::c, "externalData")) {
      search_linked_file(scans.relationships, chart, element.attribute(ns::r, "id"),
                         scans.chart_data);
    } else if (element.is(ns::a, "blip")) {
      for (const std::string_view attribute : {"link", "embed"}) {
        search_linked_file(scans.relationships, chart, element.attribute(ns::r, attribute),
                           scans.linked_picture);
      }
    }
  }
}

// The text of a SmartArt diagram or a chart shown in the paragraph, kept in a part of its own
// (text drawn in the paragraph itself is paragraph text), and the files a chart links. A part
// shown by many elements is read once: what its text holds is reported at each, and the files a
// chart links where it is first shown.
void scan_drawing_part(const CheckContext& context, const Paragraph& paragraph, XmlNode element,
                       ParagraphScans& scans) {
  const bool chart = element.is(ns::c, "chart");
  const std::optional<std::string_view> id = element.attribute(ns::r, chart ? "id" : "dm");
  if (!id) return;
  const Relationship* rel = scans.relationships.find(paragraph.part, *id);
  if (rel == nullptr || rel->external || !rel->part_exists) return;
  auto [known, added] = scans.drawing_of.try_emplace(rel, nullptr);
  if (added) {
    Result<const XmlDocument*> tree = part_xml(context.parts, rel->part);
    if (!tree) return;  // a drawing's store that does not parse is passed over, like any other
    auto [part, first] = scans.drawing_parts.try_emplace(*tree);
    if (first) {
      part->second.root = (*tree)->root();
      find_drawing_text(part->second.root, scans.drawing, part->second.texts);
    }
    known->second = &part->second;
  }
  if (known->second == nullptr) return;
  DrawingPart& part = *known->second;
  scans.drawing.report(part.texts);
  if (chart && !std::exchange(part.chart_links_searched, true)) {
    search_chart_links(rel->part, part.root, scans);
  }
}

// A VML element of the paragraph: a picture, a shape's fill or its line drawn from a file of its
// own (a linked picture's path, or a relationship that is itself a file) rather than from a copy
// in the package, and the alt text and title of a shape or picture.
void scan_vml_element(const Paragraph& paragraph, XmlNode element, std::string_view local,
                      ParagraphScans& scans) {
  if (local == "imagedata") {
    search_target(scans.relationships, paragraph, element.attribute(ns::r, "href"),
                  scans.linked_picture, Naming::Once);
  }
  if (local == "imagedata" || local == "fill" || local == "stroke") {
    search_linked_file(scans.relationships, paragraph.part, element.attribute(ns::r, "id"),
                       scans.linked_picture);
  }
  const std::string_view alt_text = element.attribute("alt").value_or("");
  const std::string_view title =
      local == "imagedata" ? element.attribute(ns::o, "title").value_or("") : "";
  if (alt_text.empty() && title.empty()) return;
  scans.alt.search(alt_text);
  scans.alt.search(title);
}

// A place element of a paragraph, shown with it: what one of its elements names or holds that
// the reader sees outside its text.
void scan_element(const CheckContext& context, const Paragraph& paragraph, XmlNode element,
                  ParagraphScans& scans) {
  const std::string_view uri = element.namespace_uri();
  const std::string_view local = element.local_name();
  if (uri == ns::w) {
    if (local == "hyperlink") {
      search_target(scans.relationships, paragraph, element.attribute(ns::r, "id"), scans.link);
    } else if (local == "subDoc") {
      // A master document's subdocument is a file of its own, named by its full path.
      search_target(scans.relationships, paragraph, element.attribute(ns::r, "id"),
                    scans.subdocument, Naming::Once);
    }
  } else if (uri == ns::v && local == "textpath") {
    scans.watermark.search(decode_office_escapes(element.attribute("string").value_or("")));
  } else if ((uri == ns::dgm && local == "relIds") || (uri == ns::c && local == "chart")) {
    scan_drawing_part(context, paragraph, element, scans);
  } else if ((uri == ns::wp && local == "docPr") || (uri == ns::pic && local == "cNvPr")) {
    scans.alt.search(element.attribute("descr").value_or(""));
    scans.alt.search(element.attribute("title").value_or(""));
  } else if (uri == ns::a && local == "blip") {
    // A picture inserted with "link to file" keeps the path it was read from, the copy it
    // shows (r:embed) or not; a copy whose own relationship is a file is drawn from that file.
    search_target(scans.relationships, paragraph, element.attribute(ns::r, "link"),
                  scans.linked_picture, Naming::Once);
    search_linked_file(scans.relationships, paragraph.part, element.attribute(ns::r, "embed"),
                       scans.linked_picture);
  } else if (uri == ns::o && local == "OLEObject") {
    // A linked object (a worksheet pasted as a link) is read again from its file; an embedded
    // one's relationship names a part of the package.
    if (element.attribute("Type") != std::optional<std::string_view>("Link")) return;
    search_target(scans.relationships, paragraph, element.attribute(ns::r, "id"),
                  scans.linked_object, Naming::Once);
  } else if (uri == ns::v) {
    scan_vml_element(paragraph, element, local, scans);
  } else if (uri == ns::a && (local == "hlinkClick" || local == "hlinkHover")) {
    search_target(scans.relationships, paragraph, element.attribute(ns::r, "id"), scans.link);
  }
}

// Whether an element may be a place of its paragraph (see scan_element): the walk keeps only these.
// What a place names or holds is in its attributes, so an element without any is passed over.
bool is_place_element(const OwnElement& own, std::string_view uri) {
  if (own.element.attributes().empty()) return false;
  const std::string_view local = own.local;
  if (uri == ns::w) return local == "hyperlink" || local == "subDoc";
  if (uri == ns::v) {
    // A shape's fill or line, say, is a place only when it names a file or has an alt text.
    const XmlNode element = own.element;
    return local == "textpath" || element.attribute("alt") || element.attribute(ns::r, "id") ||
           element.attribute(ns::r, "href") || element.attribute(ns::o, "title");
  }
  if (uri == ns::a) return local == "blip" || local == "hlinkClick" || local == "hlinkHover";
  return (uri == ns::dgm && local == "relIds") || (uri == ns::c && local == "chart") ||
         (uri == ns::wp && local == "docPr") || (uri == ns::pic && local == "cNvPr") ||
         (uri == ns::o && local == "OLEObject");
}

// The place elements of the paragraphs, read in one walk of them: each element belongs to the
// paragraph it lies in, not to a paragraph around the text box that holds it (that one has a
// record of its own, as has each paragraph of the list), and only what Word shows counts, not a
// branch of mc:AlternateContent it does not show. An element below a w:p that is no paragraph of
// the list belongs to none. Grouped by paragraph, each paragraph's in document order.
struct PlaceElements {
  std::vector<std::pair<std::size_t, XmlNode>> elements;
  // Whether a field (w:instrText, w:fldSimple) lies below the paragraph, text boxes included.
  std::vector<bool> has_fields;
};

PlaceElements place_elements(std::span<const Paragraph> paragraphs) {
  PlaceElements found;
  std::vector<std::size_t> fields(paragraphs.size(), 0);
  // The w:p elements open around the element that are no paragraphs of the list, with the
  // paragraph they lie in.
  std::vector<std::pair<XmlNode, std::size_t>> unlisted;
  const ParagraphNesting nesting = for_each_own_element(paragraphs, [&](const OwnElement& own) {
    while (!unlisted.empty() && !unlisted.back().first.is_ancestor_of(own.element)) {
      unlisted.pop_back();
    }
    const std::string_view uri = own.element.namespace_uri();
    if (uri == ns::w && (own.local == "instrText" || own.local == "fldSimple")) {
      ++fields[own.paragraph];
    }
    if (!unlisted.empty() && unlisted.back().second == own.paragraph) return;
    if (uri == ns::w && own.local == "p") {
      unlisted.emplace_back(own.element, own.paragraph);
    } else if (!own.in_unshown_branch && is_place_element(own, uri)) {
      found.elements.emplace_back(own.paragraph, own.element);
    }
  });
  const std::vector<std::size_t> below = nesting.subtree_totals(std::move(fields));
  found.has_fields.reserve(below.size());
  for (const std::size_t count : below) found.has_fields.push_back(count > 0);
  // In document order, a paragraph's elements after a text box in it come after the box's own.
  const auto by_paragraph = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(found.elements.begin(), found.elements.end(), by_paragraph)) {
    std::stable_sort(found.elements.begin(), found.elements.end(), by_paragraph);
  }
  return found;
}

// The places of one paragraph of a story part: its place elements, then its fields.
void scan_paragraph(const CheckContext& context, const Paragraph& paragraph,
                    std::span<const std::pair<std::size_t, XmlNode>> elements, bool has_fields,
                    ParagraphScans& scans) {
  scans.begin(paragraph);
  for (const auto& [index, element] : elements) scan_element(context, paragraph, element, scans);
  if (!has_fields) return;
  for (const std::string& code : field_instructions(paragraph)) {
    if (is_hyperlink_field(code)) scans.link.search(code, PlaceText::Field);
  }
}

// The page background's fill, drawn from a picture file the document links.
void scan_page_background(const CheckContext& context, PlaceScan& scan,
                          Relationships& relationships) {
  Result<const XmlDocument*> tree = part_xml(context.parts, context.parts.main);
  if (!tree) return;  // the walk has read it already
  const XmlNode background = (*tree)->root_element().child(ns::w, "background");
  if (!background) return;
  for (XmlNode fill : background.descendants(ns::v, "fill")) {
    const Relationship* rel =
        relationships.linked_file(context.parts.main, fill.attribute(ns::r, "id"));
    if (rel == nullptr) continue;
    scan.begin(kLinkedPicture, location_in_part("document", "页面背景", text_excerpt(rel->target)));
    scan.search(rel->target, PlaceText::Address);
  }
}

// Custom document properties: each property's name and value. The properties are the root's
// children, each value all the text inside one: a property element nested in another is part of
// its value, so each text is searched once however deep the elements around it.
StepResult scan_custom_properties(const CheckContext& context, PlaceScan& scan) {
  if (!context.parts.custom_props) return {};
  Result<const XmlDocument*> tree = part_xml(context.parts, *context.parts.custom_props);
  if (!tree) return unexpected(RunError::message(tree.error()));
  const XmlNode root = (*tree)->root_element();
  if (!root) return {};
  for (XmlNode property : root.children(ns::custom_properties, "property")) {
    const std::string name = shown_text(property.attribute("name").value_or(""));
    const std::string value = shown_text(property.text_content());
    scan.begin(fmt::format("自定义文档属性「{}」", name),
               location_in_part("docProps", "自定义文档属性", text_excerpt(name + "：" + value)));
    scan.search(name);
    scan.search(value);
  }
  return {};
}

// Every author attribute of every story: those of comments, and those of revisions (insertions,
// deletions, moves, formatting changes) wherever they are.
// Only comments and revisions carry authors (a moved passage's range markers too).
StepResult scan_authors(AuthoredElements& authored, PlaceScan& revisions, PlaceScan& comments) {
  revisions.begin(kRevisionAuthor, location_in_part("document", "修订作者", "修订的作者名"));
  comments.begin(kCommentAuthor, location_in_part("comments", "批注作者", "批注"));
  Result<const std::vector<XmlNode>*, RunError> elements = authored.get();
  if (!elements) return unexpected(elements.error());
  for (XmlNode element : **elements) {
    const std::optional<std::string_view> author = element.attribute(ns::w, "author");
    if (!author) continue;
    if (element.is(ns::w, "comment")) {
      comments.search(*author);
      comments.search(element.attribute(ns::w, "initials").value_or(""));
    } else {
      revisions.search(*author);
    }
  }
  return {};
}

// The people part: the names and accounts of everyone who commented or revised.
void scan_people(const CheckContext& context, PlaceScan& scan) {
  const DocxPackage& package = *context.parts.package;
  Result<std::vector<PartName>> parts =
      rel_targets_by_type(package, context.parts.main, kRelTypePeople);
  if (!parts) return;
  for (const PartName& part : *parts) {
    Result<const XmlDocument*> tree = part_xml(context.parts, part);
    if (!tree) continue;  // Word's own bookkeeping: one that does not parse is passed over
    scan.begin(kPeople, location_in_part("docProps", "审阅者名单", "people.xml"));
    for (XmlNode element : (*tree)->root().descendant_elements()) {
      for (const XmlAttribute& attribute : element.attributes()) scan.search(attribute.value);
    }
  }
}

// The paths of the settings part: the template the document is attached to, which names the
// author's account and folders, and the data source of a mail merge, its file's path, its
// connection and its query.
StepResult scan_settings(const CheckContext& context, PlaceScan& scan,
                         Relationships& relationships) {
  if (!context.parts.settings) return {};
  const PartName& settings = *context.parts.settings;
  // The target of a relationship of the settings; empty when unknown.
  const auto target_of = [&](std::optional<std::string_view> id) -> std::string_view {
    const Relationship* rel = id ? relationships.find(settings, *id) : nullptr;
    return rel != nullptr ? std::string_view(rel->target) : std::string_view();
  };
  Result<const XmlDocument*> tree = part_xml(context.parts, settings);
  if (!tree) return unexpected(RunError::message(tree.error()));
  const XmlNode root = (*tree)->root_element();
  const std::string_view target =
      target_of(root.child(ns::w, "attachedTemplate").attribute(ns::r, "id"));
  if (!target.empty()) {
    scan.begin(kTemplate, location_in_part("settings", "附加模板", text_excerpt(target)));
    scan.search(target, PlaceText::Address);
  }
  const XmlNode merge = root.child(ns::w, "mailMerge");
  if (!merge) return {};
  const std::string_view source =
      target_of(merge.child(ns::w, "dataSource").attribute(ns::r, "id"));
  const std::string_view connect =
      merge.child(ns::w, "connectString").attribute(ns::w, "val").value_or("");
  const std::string_view query = merge.child(ns::w, "query").attribute(ns::w, "val").value_or("");
  if (source.empty() && connect.empty() && query.empty()) return {};
  const std::string_view shown = !source.empty() ? source : !query.empty() ? query : connect;
  scan.begin(kMailMerge, location_in_part("settings", "邮件合并", text_excerpt(shown)));
  // The data source's path first: the query names the same file, cut at its first space.
  scan.search(source, PlaceText::Address);
  scan.search(connect, PlaceText::Connection);
  scan.search(query);
  return {};
}

// The hyperlink base of the extended properties, where relative links start from: a folder of
// the author's computer or the bidder's site. A part that does not parse is the property
// check's to report.
void scan_hyperlink_base(const CheckContext& context, PlaceScan& scan) {
  if (!context.parts.app_props) return;
  Result<const XmlDocument*> tree = part_xml(context.parts, *context.parts.app_props);
  if (!tree) return;
  for (XmlNode element : (*tree)->root_element().element_children()) {
    if (element.local_name() != "HyperlinkBase") continue;
    const std::string value = shown_text(element.text_content());
    const std::string_view base = py_strip(value);
    if (base.empty()) continue;
    scan.begin(kHyperlinkBase, location_in_part("docProps", "超链接基础地址", text_excerpt(base)));
    scan.search(base, PlaceText::Address);
  }
}

// Whether a part name is a customXml data store (customXml/item1.xml), not its properties.
bool is_custom_xml_store(std::string_view name) {
  const std::string lower = ascii_lower(name);
  constexpr std::string_view kFolder = "customxml/";
  if (!lower.starts_with(kFolder) || !lower.ends_with(".xml")) return false;
  const std::string_view file = std::string_view(lower).substr(kFolder.size());
  return file.starts_with("item") && !file.starts_with("itemprops") &&
         file.find('/') == std::string_view::npos;
}

// Whether an attribute of a data store names a namespace or a schema's location (an XML Schema
// that a store carries, SharePoint's content-type schema).
bool names_a_schema(std::string_view local_name) {
  return local_name == "targetNamespace" || local_name == "namespace" ||
         local_name == "schemaLocation" || local_name == "noNamespaceSchemaLocation";
}

// The customXml data stores: what content controls are bound to, and what Word keeps of its own
// (cover-page fields, the backstage's dates and names).
void scan_custom_xml_stores(const CheckContext& context, PlaceScan& scan) {
  for (const auto& [name, entry] : context.parts.package->part_index) {
    if (!is_custom_xml_store(name)) continue;
    Result<const XmlDocument*> tree = part_xml(context.parts, name);
    if (!tree) continue;  // a store that does not parse binds nothing a reader sees
    scan.begin(fmt::format("自定义 XML 数据（{}）", name.str()),
               location_in_part("docProps", "自定义 XML 数据", name));
    for (XmlNode element : (*tree)->root().descendant_elements()) {
      for (const XmlAttribute& attribute : element.attributes()) {
        scan.search(attribute.value,
                    names_a_schema(attribute.local_name) ? PlaceText::Name : PlaceText::Text);
      }
      for (XmlNode child = element.first_child(); child; child = child.next_sibling()) {
        if (child.is_text()) scan.search(decode_office_escapes(child.text()));
      }
    }
  }
}

}  // namespace

StepResult scan_places(const CheckContext& context, const std::vector<std::string>& keywords,
                       AuthoredElements& authored, std::vector<Finding>& out) {
  const IdentityRules& rules = context.rules.identity;
  PlaceSearch search{keywords, {}, rules.check_field_codes};
  if (rules.check_generic_patterns) search.patterns = place_patterns();
  if (keywords.empty() && search.patterns.empty() && !search.local_paths) return {};
  if (search.local_paths) {
    if (auto ready = local_path_pattern().ready(); !ready) return unexpected(ready.error());
  }
  ParagraphScans scans(context, search, out);
  const PlaceElements places = place_elements(context.paragraphs);
  std::span<const std::pair<std::size_t, XmlNode>> left = places.elements;
  for (std::size_t i = 0; i < context.paragraphs.size(); ++i) {
    std::size_t own = 0;
    while (own < left.size() && left[own].first == i) ++own;
    scan_paragraph(context, context.paragraphs[i], left.first(own), places.has_fields[i], scans);
    left = left.subspan(own);
  }
  PlaceScan scan(context, search, out);
  scan_page_background(context, scan, scans.relationships);
  if (StepResult done = scan_custom_properties(context, scan); !done) return done;
  PlaceScan comments(context, search, out);
  if (StepResult done = scan_authors(authored, scan, comments); !done) return done;
  scan_people(context, scan);
  if (StepResult done = scan_settings(context, scan, scans.relationships); !done) return done;
  scan_hyperlink_base(context, scan);
  scan_custom_xml_stores(context, scan);
  if (search.pattern_failed) return unexpected(pattern_run_error());
  return {};
}

}  // namespace velqor::identity
