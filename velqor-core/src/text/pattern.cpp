// Pattern compilation for both engines with Unicode \s and \d, and searches by byte offset.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "text/pattern.h"

#include <pcre2.h>
#include <re2/re2.h>

#include "text/decimal.h"
#include "text/pystr.h"

namespace velqor {

// ---- Rewriting \s and \d ----

namespace {

// Unicode White_Space as class items, written with escapes only so that extended mode and
// case folding leave them alone.
constexpr std::string_view kWhiteSpaceItems =
    R"(\x{9}-\x{d}\x{20}\x{85}\x{a0}\x{1680}\x{2000}-\x{200a}\x{2028}\x{2029}\x{202f}\x{205f}\x{3000})";
constexpr std::string_view kPySpaceItems =
    R"(\x{9}-\x{d}\x{1c}-\x{20}\x{85}\x{a0}\x{1680}\x{2000}-\x{200a}\x{2028}\x{2029}\x{202f}\x{205f}\x{3000})";
// Their complements, for \S inside a class where a negated class cannot nest.
constexpr std::string_view kNotWhiteSpaceItems =
    R"(\x{0}-\x{8}\x{e}-\x{1f}\x{21}-\x{84}\x{86}-\x{9f}\x{a1}-\x{167f}\x{1681}-\x{1fff})"
    R"(\x{200b}-\x{2027}\x{202a}-\x{202e}\x{2030}-\x{205e}\x{2060}-\x{2fff}\x{3001}-\x{10ffff})";
constexpr std::string_view kNotPySpaceItems =
    R"(\x{0}-\x{8}\x{e}-\x{1b}\x{21}-\x{84}\x{86}-\x{9f}\x{a1}-\x{167f}\x{1681}-\x{1fff})"
    R"(\x{200b}-\x{2027}\x{202a}-\x{202e}\x{2030}-\x{205e}\x{2060}-\x{2fff}\x{3001}-\x{10ffff})";

// Rewrites one pattern; origin[i] is the source offset of output byte i, so that an engine's
// error position can be reported against what the user wrote. One step reads one item at `at_`:
// an escape, a bracket-class member, the opening of a class, a comment or a plain character.
class ClassRewriter {
 public:
  ClassRewriter(std::string_view pattern, SpaceClass space, std::vector<std::size_t>* origin)
      : p_(pattern),
        ws_(space == SpaceClass::PythonIsSpace ? kPySpaceItems : kWhiteSpaceItems),
        not_ws_(space == SpaceClass::PythonIsSpace ? kNotPySpaceItems : kNotWhiteSpaceItems),
        origin_(origin) {
    out_.reserve(p_.size() + 16);
  }

  std::string run() && {
    while (at_ < p_.size()) {
      const char c = p_[at_];
      if (c == '\\') {
        escape();
      } else if (in_class_) {
        class_member();
      } else if (c == '[') {
        open_class();
      } else if (c == '(' && p_.substr(at_, 3) == "(?#") {
        const std::size_t e = p_.find(')', at_);
        copy_to(e == std::string_view::npos ? p_.size() : e + 1);
      } else {
        copy_to(at_ + 1);
      }
    }
    return std::move(out_);
  }

 private:
  void emit(std::string_view s, std::size_t from) {
    out_.append(s);
    if (origin_) origin_->insert(origin_->end(), s.size(), from);
  }
  // Copies the source up to `to` as it stands and moves on there.
  void copy_to(std::size_t to) {
    for (; at_ < to; ++at_) emit(p_.substr(at_, 1), at_);
  }

  void escape() {
    if (at_ + 1 >= p_.size()) {
      copy_to(at_ + 1);
      return;
    }
    const char d = p_[at_ + 1];
    if (d == 'Q') {
      // Quoted text runs to \E (or the end) and is copied as it stands.
      const std::size_t e = p_.find("\\E", at_ + 2);
      copy_to(e == std::string_view::npos ? p_.size() : e + 2);
      return;
    }
    if (d == 's' || d == 'S') {
      // Inside a class the items join the class; \S there takes the complement's items, since a
      // negated class cannot nest.
      if (in_class_) {
        emit(d == 's' ? ws_ : not_ws_, at_);
      } else {
        emit(d == 's' ? "[" : "[^", at_);
        emit(ws_, at_);
        emit("]", at_);
      }
    } else if (d == 'd') {
      emit(R"(\p{Nd})", at_);
    } else if (d == 'D') {
      emit(R"(\P{Nd})", at_);
    } else {
      // \cX takes the next character as its argument, whatever it is.
      copy_to(at_ + ((d == 'c' && at_ + 2 < p_.size()) ? 3 : 2));
      return;
    }
    at_ += 2;
  }

  void class_member() {
    const char c = p_[at_];
    if (c == '[' && at_ + 1 < p_.size() &&
        (p_[at_ + 1] == ':' || p_[at_ + 1] == '=' || p_[at_ + 1] == '.')) {
      // A POSIX class such as [:alpha:] keeps its own "]".
      const char kind = p_[at_ + 1];
      const std::size_t e = p_.find(std::string{kind, ']'}, at_ + 2);
      if (e != std::string_view::npos) {
        copy_to(e + 2);
        return;
      }
    }
    if (c == ']' && at_ != class_first_) in_class_ = false;
    copy_to(at_ + 1);
  }

  void open_class() {
    in_class_ = true;
    copy_to(at_ + 1);
    if (at_ < p_.size() && p_[at_] == '^') copy_to(at_ + 1);
    class_first_ = at_;
  }

  std::string_view p_;
  std::string_view ws_;
  std::string_view not_ws_;
  std::vector<std::size_t>* origin_;
  std::string out_;
  std::size_t at_ = 0;
  bool in_class_ = false;
  std::size_t class_first_ = 0;  // where a "]" is still a literal member of the class
};

std::string rewrite(std::string_view p, SpaceClass space, std::vector<std::size_t>* origin) {
  return ClassRewriter(p, space, origin).run();
}

}  // namespace

std::string rewrite_unicode_classes(std::string_view pattern, SpaceClass space) {
  return rewrite(pattern, space, nullptr);
}

namespace {

// Looks for a template placeholder one item at a time: an escape, a bracket-class member, a
// group's opening syntax, a repetition count, or any other character.
class PlaceholderScanner {
 public:
  explicit PlaceholderScanner(std::string_view pattern) : p_(pattern) {}

  std::optional<std::size_t> run() && {
    for (; i_ < p_.size() && !done_; ++i_) step();
    return found_;
  }

 private:
  // Ends the scan: with the placeholder at `at`, or with none where the rest cannot be read.
  void finish(std::optional<std::size_t> at = std::nullopt) {
    found_ = at;
    done_ = true;
  }
  bool is_digit(std::size_t k) const { return k < p_.size() && p_[k] >= '0' && p_[k] <= '9'; }

  void step() {
    const char c = p_[i_];
    if (c == '\\') {
      escape();
    } else if (in_class_) {
      if (c == '{' || c == '}') finish(i_);
      if (c == ']') in_class_ = false;
    } else if (c == '[') {
      in_class_ = true;
      // A "]" right after "[" or "[^" is a member, not the end.
      if (i_ + 1 < p_.size() && p_[i_ + 1] == '^') ++i_;
      if (i_ + 1 < p_.size() && p_[i_ + 1] == ']') ++i_;
      after_atom_ = true;
    } else if (c == '(') {
      after_atom_ = false;
      if (i_ + 1 < p_.size() && p_[i_ + 1] == '?') group_syntax();
    } else if (c == '|' || c == '^') {
      after_atom_ = false;
    } else if (c == '{') {
      count();
    } else if (c == '}') {
      finish(i_);
    } else {
      after_atom_ = true;
    }
  }

  void escape() {
    if (i_ + 1 >= p_.size()) return finish();
    const char e = p_[i_ + 1];
    if (e == 'Q') {
      const std::size_t end = p_.find("\\E", i_ + 2);
      if (end == std::string_view::npos) return finish();
      i_ = end + 1;
    } else if ((e == 'x' || e == 'p' || e == 'P' || e == 'N') && i_ + 2 < p_.size() &&
               p_[i_ + 2] == '{') {
      const std::size_t end = p_.find('}', i_ + 3);
      if (end == std::string_view::npos) return finish(i_ + 2);
      i_ = end;
    } else {
      ++i_;
    }
    after_atom_ = true;
  }

  // A group's own syntax after "(?" is no atom: (?:, (?=, (?<!, (?<name>, (?P<name>, (?i), (?#…).
  void group_syntax() {
    if (i_ + 2 < p_.size() && p_[i_ + 2] == '#') {
      const std::size_t end = p_.find(')', i_);
      if (end == std::string_view::npos) return finish();
      i_ = end;
      return;
    }
    i_ += 2;
    if (i_ < p_.size() && (p_[i_] == '<' || p_[i_] == 'P')) {
      if (p_[i_] == 'P') ++i_;
      if (i_ + 1 < p_.size() && (p_[i_ + 1] == '=' || p_[i_ + 1] == '!')) {
        ++i_;
      } else {
        const std::size_t end = p_.find('>', i_);
        if (end == std::string_view::npos) return finish();
        i_ = end;
      }
    } else {
      while (i_ < p_.size() && p_[i_] != ':' && p_[i_] != ')' && p_[i_] != '=' && p_[i_] != '!' &&
             p_[i_] != '>') {
        ++i_;
      }
    }
  }

  // A "{" is a repetition count only after an atom and as {n}, {n,} or {n,m}.
  void count() {
    std::size_t k = i_ + 1;
    if (!after_atom_ || !is_digit(k)) return finish(i_);
    while (is_digit(k)) ++k;
    if (k < p_.size() && p_[k] == ',') ++k;
    while (is_digit(k)) ++k;
    if (k >= p_.size() || p_[k] != '}') return finish(i_);
    i_ = k;
  }

  std::string_view p_;
  std::size_t i_ = 0;
  bool in_class_ = false;
  // Whether the last item can be repeated: a count after "(", "|", "^" or at the start is none.
  bool after_atom_ = false;
  bool done_ = false;
  std::optional<std::size_t> found_;
};

}  // namespace

std::optional<std::size_t> leftover_placeholder(std::string_view pattern) {
  return PlaceholderScanner(pattern).run();
}

CharSpan to_char_span(std::string_view text, MatchSpan span) {
  const std::size_t begin = char_index_of_byte(text, span.begin);
  const std::size_t end =
      begin + py_char_count(text.substr(std::min(span.begin, text.size()),
                                        span.end > span.begin ? span.end - span.begin : 0));
  return {begin, end};
}

// ---- PCRE2 ----

struct Pcre2Pattern::Code {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  std::size_t groups = 0;
  ~Code() {
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }
};

namespace {

std::string pcre2_message(int code) {
  PCRE2_UCHAR buf[256];
  const int n = pcre2_get_error_message(code, buf, sizeof buf);
  if (n < 0) return "error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

// Compile failures that say nothing about the pattern's syntax.
bool is_resource_error(int code) {
  return code == PCRE2_ERROR_PATTERN_TOO_LARGE || code == PCRE2_ERROR_HEAP_FAILED ||
         code == PCRE2_ERROR_PATTERN_TOO_COMPLICATED || code == PCRE2_ERROR_INTERNAL_STUDY_ERROR ||
         code == PCRE2_ERROR_INTERNAL_PARSED_OVERFLOW ||
         code == PCRE2_ERROR_INTERNAL_CODE_OVERFLOW ||
         code == PCRE2_ERROR_INTERNAL_UNEXPECTED_REPEAT ||
         code == PCRE2_ERROR_INTERNAL_OVERRAN_WORKSPACE ||
         code == PCRE2_ERROR_INTERNAL_MISSING_SUBPATTERN ||
         code == PCRE2_ERROR_INTERNAL_BAD_CODE_LOOKBEHINDS ||
         code == PCRE2_ERROR_INTERNAL_BAD_CODE ||
         code == PCRE2_ERROR_INTERNAL_BAD_CODE_AUTO_POSSESS ||
         code == PCRE2_ERROR_INTERNAL_BAD_CODE_IN_SKIP ||
         code == PCRE2_ERROR_INTERNAL_UNKNOWN_NEWLINE;
}

struct MatchData {
  explicit MatchData(const pcre2_code* code)
      : data(pcre2_match_data_create_from_pattern(code, nullptr)) {}
  ~MatchData() { pcre2_match_data_free(data); }
  MatchData(const MatchData&) = delete;
  MatchData& operator=(const MatchData&) = delete;
  pcre2_match_data* data;
};

// Runs one match; > 0 on a match, PCRE2_ERROR_NOMATCH, or another (run-time) error code.
int run_match(const pcre2_code* code, const pcre2_match_context* context, std::string_view text,
              std::size_t start, std::uint32_t options, MatchData& md) {
  if (md.data == nullptr) return PCRE2_ERROR_NOMEMORY;
  return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, options,
                     md.data, const_cast<pcre2_match_context*>(context));
}

MatchSpan span_of(const PCRE2_SIZE* ov, std::size_t group) {
  MatchSpan s{ov[2 * group], ov[2 * group + 1]};
  if (s.end < s.begin) s.begin = s.end;  // \K can put the start after the end
  return s;
}

}  // namespace

Result<Pcre2Pattern> Pcre2Pattern::compile(std::string_view pattern, PatternOptions options) {
  std::vector<std::size_t> origin;
  const std::string rewritten = rewrite(pattern, options.space, &origin);
  // \C would match single bytes and cut characters apart.
  std::uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C;
  if (options.caseless) flags |= PCRE2_CASELESS;
  if (options.multiline) flags |= PCRE2_MULTILINE;
  if (options.dotall) flags |= PCRE2_DOTALL;
  int error = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(rewritten.data()), rewritten.size(),
                                   flags, &error, &error_offset, nullptr);
  if (code == nullptr) {
    const std::string message = pcre2_message(error);
    if (is_resource_error(error)) return fail("Error compiling regex: " + message);
    const std::size_t at = error_offset < origin.size() ? origin[error_offset] : pattern.size();
    return fail("Parsing error at position " + decimal_text(at) + ": " + message);
  }
  auto owned = std::make_shared<Code>();
  owned->code = code;
  owned->context = pcre2_match_context_create(nullptr);
  if (owned->context == nullptr)
    return fail("Error compiling regex: " + pcre2_message(PCRE2_ERROR_NOMEMORY));
  pcre2_set_match_limit(owned->context, kPatternMatchLimit);
  std::uint32_t captures = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
  owned->groups = captures;
  Pcre2Pattern out;
  out.code_ = std::move(owned);
  out.source_ = std::string(pattern);
  return out;
}

std::size_t Pcre2Pattern::group_count() const { return code_ ? code_->groups : 0; }

Result<std::optional<MatchSpan>> Pcre2Pattern::try_search_with(std::string_view text,
                                                               std::size_t start,
                                                               std::uint32_t options) const {
  if (!code_ || start > text.size()) return std::optional<MatchSpan>();
  MatchData md(code_->code);
  const int rc = run_match(code_->code, code_->context, text, start, options, md);
  if (rc == PCRE2_ERROR_NOMATCH) return std::optional<MatchSpan>();
  if (rc < 0) return fail("Error executing regex: " + pcre2_message(rc));
  return std::optional<MatchSpan>(span_of(pcre2_get_ovector_pointer(md.data), 0));
}

Result<std::optional<MatchSpan>> Pcre2Pattern::try_search(std::string_view text,
                                                          std::size_t start) const {
  return try_search_with(text, start, 0);
}

std::optional<MatchSpan> Pcre2Pattern::search(std::string_view text, std::size_t start) const {
  auto r = try_search(text, start);
  if (!r.ok()) return std::nullopt;
  return *r;
}

std::optional<MatchGroups> Pcre2Pattern::search_groups(std::string_view text,
                                                       std::size_t start) const {
  return search_groups_with(text, start, 0);
}

std::optional<MatchGroups> Pcre2Pattern::search_groups_with(std::string_view text,
                                                            std::size_t start,
                                                            std::uint32_t options) const {
  if (!code_ || start > text.size()) return std::nullopt;
  MatchData md(code_->code);
  const int rc = run_match(code_->code, code_->context, text, start, options, md);
  if (rc < 0) return std::nullopt;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.data);
  MatchGroups groups(code_->groups + 1);
  for (std::size_t g = 0; g <= code_->groups && g < static_cast<std::size_t>(rc); ++g) {
    if (ov[2 * g] != PCRE2_UNSET) groups[g] = span_of(ov, g);
  }
  return groups;
}

namespace {

// PCRE2's own check of a text is needed only where this one knows nothing: a text not all
// well-formed (PCRE2 checks the part a search reads and tells what it finds), or a start inside
// a character (which PCRE2 refuses).
std::uint32_t checked_options(const CheckedText& text, std::size_t start) {
  const std::string_view bytes = text.text();
  const bool at_character =
      start >= bytes.size() || (static_cast<unsigned char>(bytes[start]) & 0xC0) != 0x80;
  return text.valid() && at_character ? PCRE2_NO_UTF_CHECK : 0;
}

}  // namespace

bool CheckedText::valid() const {
  if (!valid_) valid_ = is_valid_utf8(text_);
  return *valid_;
}

std::optional<MatchSpan> Pcre2Pattern::search(const CheckedText& text, std::size_t start) const {
  auto r = try_search(text, start);
  if (!r.ok()) return std::nullopt;
  return *r;
}

std::optional<MatchGroups> Pcre2Pattern::search_groups(const CheckedText& text,
                                                       std::size_t start) const {
  return search_groups_with(text.text(), start, checked_options(text, start));
}

Result<std::optional<MatchSpan>> Pcre2Pattern::try_search(const CheckedText& text,
                                                          std::size_t start) const {
  return try_search_with(text.text(), start, checked_options(text, start));
}

std::vector<MatchSpan> Pcre2Pattern::find_all(std::string_view text) const {
  std::vector<MatchSpan> out;
  if (!code_) return out;
  MatchData md(code_->code);
  std::size_t start = 0;
  std::uint32_t options = 0;
  while (start <= text.size()) {
    const int rc = run_match(code_->code, code_->context, text, start, options, md);
    if (rc < 0) break;
    const MatchSpan m = span_of(pcre2_get_ovector_pointer(md.data), 0);
    out.push_back(m);
    // The text was checked as UTF-8 by the first search; later searches skip that pass.
    options = PCRE2_NO_UTF_CHECK;
    if (m.end == m.begin) {
      // After an empty match, look for a non-empty one at the same place before moving on.
      options |= PCRE2_NOTEMPTY_ATSTART;
    }
    start = m.end;
  }
  return out;
}

// ---- RE2 ----

Result<Re2Pattern> Re2Pattern::compile(std::string_view pattern, PatternOptions options) {
  std::string rewritten;
  if (options.multiline) rewritten += "(?m)";
  if (options.dotall) rewritten += "(?s)";
  rewritten += rewrite(pattern, options.space, nullptr);
  RE2::Options opts;
  opts.set_encoding(RE2::Options::EncodingUTF8);
  opts.set_log_errors(false);
  opts.set_case_sensitive(!options.caseless);
  auto re = std::make_shared<const RE2>(rewritten, opts);
  if (!re->ok()) return fail("Error compiling regex: " + re->error());
  Re2Pattern out;
  out.re_ = std::move(re);
  out.source_ = std::string(pattern);
  return out;
}

std::size_t Re2Pattern::group_count() const {
  return re_ ? static_cast<std::size_t>(re_->NumberOfCapturingGroups()) : 0;
}

namespace {

std::optional<MatchGroups> re2_match(const RE2& re, std::string_view text, std::size_t start,
                                     RE2::Anchor anchor, std::size_t wanted) {
  if (start > text.size()) return std::nullopt;
  std::vector<re2::StringPiece> pieces(wanted);
  const re2::StringPiece subject(text.data(), text.size());
  if (!re.Match(subject, start, text.size(), anchor, pieces.data(), static_cast<int>(wanted)))
    return std::nullopt;
  MatchGroups groups(wanted);
  for (std::size_t g = 0; g < wanted; ++g) {
    if (pieces[g].data() == nullptr) continue;
    const auto begin = static_cast<std::size_t>(pieces[g].data() - text.data());
    groups[g] = MatchSpan{begin, begin + pieces[g].size()};
  }
  return groups;
}

}  // namespace

std::optional<MatchSpan> Re2Pattern::search(std::string_view text, std::size_t start) const {
  if (!re_) return std::nullopt;
  auto g = re2_match(*re_, text, start, RE2::UNANCHORED, 1);
  if (!g) return std::nullopt;
  return (*g)[0];
}

bool Re2Pattern::found_in(std::string_view text) const {
  if (!re_) return false;
  return re_->Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::UNANCHORED,
                    nullptr, 0);
}

std::optional<MatchSpan> Re2Pattern::match_at(std::string_view text, std::size_t start) const {
  if (!re_) return std::nullopt;
  auto g = re2_match(*re_, text, start, RE2::ANCHOR_START, 1);
  if (!g) return std::nullopt;
  return (*g)[0];
}

bool Re2Pattern::full_match(std::string_view text) const {
  if (!re_) return false;
  return re_->Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::ANCHOR_BOTH,
                    nullptr, 0);
}

std::optional<MatchGroups> Re2Pattern::full_match_groups(std::string_view text) const {
  if (!re_) return std::nullopt;
  return re2_match(*re_, text, 0, RE2::ANCHOR_BOTH, group_count() + 1);
}

std::optional<MatchGroups> Re2Pattern::search_groups(std::string_view text,
                                                     std::size_t start) const {
  if (!re_) return std::nullopt;
  return re2_match(*re_, text, start, RE2::UNANCHORED, group_count() + 1);
}

std::vector<MatchSpan> Re2Pattern::find_all(std::string_view text) const {
  std::vector<MatchSpan> out;
  if (!re_) return out;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto g = re2_match(*re_, text, start, RE2::UNANCHORED, 1);
    if (!g) break;
    const MatchSpan m = *(*g)[0];
    out.push_back(m);
    if (m.begin != m.end) {
      start = m.end;
      continue;
    }
    // An empty match: the next one starts at least one code point further on.
    if (m.end >= text.size()) break;
    std::size_t next = m.end;
    utf8_next(text, next);
    start = next;
  }
  return out;
}

}  // namespace velqor
