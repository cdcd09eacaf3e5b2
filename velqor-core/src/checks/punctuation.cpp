#include "checks/punctuation.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "checks/common/patterns.h"
#include "checks/common/terms.h"
#include "findings/finding.h"
#include "model/content_wrappers.h"
#include "model/formulas.h"
#include "resolver/cascade.h"
#include "resolver/numbering.h"
#include "text/pattern.h"
#include "text/pystr.h"
#include "xml/xml_ns.h"

namespace velqor {

namespace {

// Spaces a typist uses to push text along; U+3000 and tabs are left to the other sub-checks.
const LinearPattern MULTIPLE_SPACES_RE(R"([ \x{a0}]{2,})");
// A unit or a short formula in half-width parentheses: (mm), (m2), ( kW ).
const LinearPattern UNIT_PARENTHESIS_RE(R"(\([{0}]*[A-Za-z0-9µΩ°%/·.\-+×*^ ]{1,12}[{0}]*\))");
// A web or e-mail address, whose colons, commas and question marks belong to it: a URL with its
// scheme or www., up to its last character that cannot be punctuation around it, or an address
// with @ (mailto: included).
const LinearPattern ADDRESS_RE(
    R"((?i)(?:(?:https?|ftp)://|www\.)[A-Za-z0-9\-._~:/?#\[\]@!$&'()*+,;=%]*[A-Za-z0-9/#=_~%\-])"
    R"(|(?:mailto:)?[A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)+)");
const LinearPattern LEADING_SPACE_RE(R"(^[ \x{3000}\x{a0}]+)");

// Characters a window looks at on each side of a mark.
constexpr std::size_t kContextWindow = 12;
// A mark stands in English context when both windows have a larger Latin share than this.
constexpr double kEnglishShare = 0.6;

// Most symbol labels the actual text lists before "等".
constexpr std::size_t kMaxSymbolLabels = 5;

constexpr char32_t kObjectReplacement = 0xFFFC;

struct MarkPair {
  char32_t half;
  char32_t full;
};

constexpr std::array<MarkPair, 7> kHalfWidthMarks = {{
    {U'!', U'！'},
    {U'(', U'（'},
    {U')', U'）'},
    {U',', U'，'},
    {U':', U'：'},
    {U';', U'；'},
    {U'?', U'？'},
}};

std::optional<char32_t> full_width_of(char32_t cp) {
  // Every half-width mark is ASCII; the rest of a Chinese text is answered by one comparison.
  if (cp >= 0x80) return std::nullopt;
  for (const MarkPair& pair : kHalfWidthMarks) {
    if (pair.half == cp) return pair.full;
  }
  return std::nullopt;
}

// Whether the text holds one of the half-width marks: in UTF-8 an ASCII byte is always the
// character itself, so the bytes tell. (A table, not find_first_of, which searches its set once
// per byte of the text.)
bool holds_half_width_mark(std::string_view text) {
  static constexpr std::array<bool, 256> kMarkBytes = [] {
    std::array<bool, 256> marks{};
    for (const MarkPair& pair : kHalfWidthMarks)
      marks[static_cast<unsigned char>(pair.half)] = true;
    return marks;
  }();
  return std::any_of(text.begin(), text.end(),
                     [](char byte) { return kMarkBytes[static_cast<unsigned char>(byte)]; });
}

// The length of the space (U+0020) or no-break space (U+00A0) at the byte, 0 for any other.
std::size_t typed_space_at(std::string_view text, std::size_t byte) {
  if (byte >= text.size()) return 0;
  if (text[byte] == ' ') return 1;
  if (text[byte] == '\xC2' && byte + 1 < text.size() && text[byte + 1] == '\xA0') return 2;
  return 0;
}

// Whether a space of the kind starting with `lead` stands right before another such space:
// without two side by side the multiple spaces pattern cannot match, and most paragraphs are
// passed over without a search.
bool space_pair_from(std::string_view text, char lead) {
  for (std::size_t byte = text.find(lead); byte != std::string_view::npos;
       byte = text.find(lead, byte + 1)) {
    const std::size_t first = typed_space_at(text, byte);
    if (first != 0 && typed_space_at(text, byte + first) != 0) return true;
  }
  return false;
}

bool holds_space_pair(std::string_view text) {
  return space_pair_from(text, ' ') || space_pair_from(text, '\xC2');
}

// Whether the text opens with a character of the leading-space pattern's class.
bool opens_with_leading_space(std::string_view text) {
  return text.starts_with(' ') || text.starts_with("\u3000") || text.starts_with("\u00A0");
}

bool in_range(char32_t cp, char32_t first, char32_t last) { return cp >= first && cp <= last; }

// Ideographs, kana and Hangul: a paragraph holding one of these is Chinese text.
bool is_chinese_text_char(char32_t cp) {
  return in_range(cp, 0x4E00, 0x9FFF) || in_range(cp, 0x3400, 0x4DBF) ||
         in_range(cp, 0x20000, 0x2FA1F) || in_range(cp, 0xF900, 0xFAFF) ||
         in_range(cp, 0x3040, 0x30FF) || in_range(cp, 0xAC00, 0xD7AF);
}

// CJK symbols, ideographs and full-width forms next to which no space belongs.
bool is_cjk_neighbour(char32_t cp) {
  return in_range(cp, 0x3000, 0x303F) || in_range(cp, 0x3400, 0x4DBF) ||
         in_range(cp, 0x4E00, 0x9FFF) || in_range(cp, 0xFF00, 0xFFEF);
}

bool is_no_spaces_space(char32_t cp) { return cp == 0x20 || cp == 0xA0 || cp == 0x3000; }

bool is_english_letter(char32_t cp) { return in_range(cp, U'A', U'Z') || in_range(cp, U'a', U'z'); }

bool is_chinese_separator(char32_t cp) { return cp == U'，' || cp == U'；' || cp == U'：'; }

bool is_ascii_digit(char32_t cp) { return cp >= U'0' && cp <= U'9'; }

// A mark that belongs to a number: the colon of a time or a ratio (10:30, 1:500), the comma of
// a thousands group (1,000 and 1,234.5, three digits and no fourth after it).
bool in_number(std::span<const char32_t> chars, std::size_t i) {
  if (i == 0 || !is_ascii_digit(chars[i - 1])) return false;
  const auto digit_at = [&](std::size_t k) { return k < chars.size() && is_ascii_digit(chars[k]); };
  if (chars[i] == U':') return digit_at(i + 1);
  if (chars[i] == U',') {
    return digit_at(i + 1) && digit_at(i + 2) && digit_at(i + 3) && !digit_at(i + 4);
  }
  return false;
}

// Whether the text may hold an address at all; most paragraphs are skipped on this alone.
bool may_hold_address(std::string_view text) {
  return text.find('@') != std::string_view::npos || text.find("://") != std::string_view::npos ||
         text.find("www.") != std::string_view::npos || text.find("WWW.") != std::string_view::npos;
}

std::string utf8_of(char32_t cp) { return utf8_encode(cp); }

// The Latin shares of the windows before and after index i both exceed kEnglishShare.
bool in_english_context(std::span<const char32_t> chars, std::size_t i) {
  const std::size_t before_start = i > kContextWindow ? i - kContextWindow : 0;
  const std::size_t after_end = std::min(chars.size(), i + 1 + kContextWindow);
  return latin_char_ratio(chars.subspan(before_start, i - before_start)) > kEnglishShare &&
         latin_char_ratio(chars.subspan(i + 1, after_end - (i + 1))) > kEnglishShare;
}

// The matches of a pattern as code-point spans, converting byte offsets in one pass.
std::vector<CharSpan> char_spans_of(std::string_view text, const std::vector<MatchSpan>& matches) {
  std::vector<CharSpan> spans;
  spans.reserve(matches.size());
  std::size_t byte = 0;
  std::size_t index = 0;
  auto advance_to = [&](std::size_t target) {
    while (byte < target && byte < text.size()) {
      utf8_next(text, byte);
      ++index;
    }
    return index;
  };
  for (const MatchSpan& match : matches) {
    const std::size_t begin = advance_to(match.begin);
    spans.push_back({begin, advance_to(match.end)});
  }
  return spans;
}

// The symbols the rule list names: its entries of exactly one character.
std::unordered_set<char32_t> listed_symbols(const std::vector<std::string>& entries) {
  std::unordered_set<char32_t> symbols;
  for (const std::string& entry : entries) {
    const std::u32string chars = utf8_decode(entry);
    if (chars.size() == 1) symbols.insert(chars.front());
  }
  return symbols;
}

// Whether an element stands in line with the text as an object of its own: a formula (Office
// Math, an equation object), any other embedded object, or a picture, drawing or VML shape that
// does not float.
bool is_inline_object(XmlNode element) {
  if (is_formula(element) || element.is(ns::w, "object")) return true;
  if (element.is(ns::w, "drawing")) return static_cast<bool>(element.child(ns::wp, "inline"));
  if (!element.is(ns::w, "pict")) return false;
  bool inline_shape = false;
  const auto visit = [&](XmlNode shape) {
    inline_shape = inline_shape || (shape.namespace_uri() == ns::v &&
                                    shape.local_name() != "shapetype" && !vml_shape_floats(shape));
  };
  wml::for_each_content_child(element, visit);
  return inline_shape;
}

// Whether the text of an instruction element starts an EQ field (a formula drawn by Word).
bool is_equation_field(XmlNode element) {
  if (element.is(ns::w, "fldSimple")) {
    return field_type(element.attribute(ns::w, "instr").value_or("")) == "EQ";
  }
  if (!element.is(ns::w, "instrText")) return false;
  std::string code;
  wml::append_leading_text(element, code);
  return field_type(code) == "EQ";
}

// Looks through a paragraph's content in text order for an object in line with the text among
// its first characters: spaces right after an object at the start of a paragraph separate it
// from the text and indent nothing.
class LeadingObjectScan {
 public:
  // `limit`: the number of leading characters looked at.
  explicit LeadingObjectScan(std::size_t limit) : limit_(limit) {}

  // The number of text characters before the first inline object, when one stands before the
  // limit; none otherwise.
  std::optional<std::size_t> chars_before_object(XmlNode paragraph) {
    if (in(paragraph) == Step::object) return chars_;
    return std::nullopt;
  }

 private:
  enum class Step : std::uint8_t { go_on, object, past_limit };

  // The children of a paragraph or of anything inside it, in document order: the walk of the
  // paragraph's text, which skips its properties, deleted runs and text boxes.
  Step in(XmlNode element) {
    for (XmlNode child = element.first_element_child(); child;
         child = child.next_element_sibling()) {
      const Step step = at(child);
      if (step != Step::go_on) return step;
    }
    return Step::go_on;
  }

  Step at(XmlNode child) {
    const std::string_view local = child.local_name();
    if (const wml::Wrapper kind = wml::wrapper_kind(child, local); kind != wml::Wrapper::none) {
      const XmlNode inner = wml::wrapper_content(child, kind);
      return inner ? in(inner) : Step::go_on;
    }
    if (is_inline_object(child) || is_equation_field(child)) return Step::object;
    if (child.namespace_uri() == ns::w &&
        (local == "pPr" || local == "rPr" || local == "del" || local == "txbxContent")) {
      return Step::go_on;
    }
    if (local == "t") {
      std::string text;
      wml::append_leading_text(child, text);
      chars_ += py_char_count(text);
      return chars_ >= limit_ ? Step::past_limit : Step::go_on;
    }
    // A break, tab, symbol or hyphen is a character that is no space: the leading run ends.
    if (local == "br" || local == "cr" || local == "tab" || local == "sym" ||
        local == "noBreakHyphen") {
      return Step::past_limit;
    }
    return in(child);
  }

  std::size_t limit_;
  std::size_t chars_ = 0;
};

// One paragraph under the rule set's punctuation section: one method per rule id, each adding
// at most one finding, called in report order.
class PunctuationChecker {
 public:
  PunctuationChecker(const CheckContext& context, const std::unordered_set<char32_t>& symbols,
                     std::vector<Finding>& findings)
      : context_(context),
        rules_(context.rules.punctuation),
        symbols_(symbols),
        findings_(findings) {}

  void run(const Paragraph& paragraph) {
    paragraph_ = &paragraph;
    location_.emplace(paragraph);
    text_ = paragraph_text(paragraph).text;
    if (py_is_blank(text_)) return;
    decoded_ = false;
    halfwidth();
    english_context();
    multiple_spaces();
    leading_space();
    no_spaces();
    special_symbols();
  }

 private:
  // Decodes the text into chars_ the first time a rule needs its characters: most paragraphs are
  // passed on byte tests alone.
  void decode() {
    if (decoded_) return;
    decoded_ = true;
    // Sized for as many characters as the text has bytes, then cut to those it holds: no test of
    // the capacity per character.
    chars_.resize(text_.size());
    char32_t* out = chars_.data();
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text_.size();) out[count++] = utf8_next(text_, pos);
    chars_.resize(count);
  }

  // The first run whose span overlaps the range; none when no span does.
  std::optional<std::uint32_t> run_at(std::size_t start, std::size_t end) const {
    const std::vector<std::uint32_t> runs = runs_overlapping_chars(*paragraph_, start, end);
    if (runs.empty()) return std::nullopt;
    return runs.front();
  }

  std::optional<std::uint32_t> first_run() const {
    const std::vector<RunRef>& runs = paragraph_runs(*paragraph_);
    if (runs.empty()) return std::nullopt;
    return runs.front().index;
  }

  void add(Finding finding, std::size_t start, std::size_t end) {
    finding.char_range = CharRange{start, end};
    findings_.push_back(std::move(finding));
  }

  // Characters stripped from the start of the text by py_strip.
  std::size_t leading_white_chars() const {
    std::size_t k = 0;
    while (k < chars_.size() && is_py_space(chars_[k])) ++k;
    return k;
  }

  void halfwidth() {
    if (!rules_.chinese_only) return;
    if (!holds_half_width_mark(text_)) return;
    decode();
    if (std::none_of(chars_.begin(), chars_.end(), is_chinese_text_char)) return;
    std::optional<std::vector<CharSpan>> units;
    std::optional<std::vector<CharSpan>> addresses;
    // The matches of a pattern come in text order without overlapping, and the marks are asked
    // about in text order: each list is walked once, by a cursor that passes every span ending
    // at or before the mark.
    std::size_t unit_cursor = 0;
    std::size_t address_cursor = 0;
    const auto covers = [](const std::vector<CharSpan>& spans, std::size_t& cursor, std::size_t i) {
      while (cursor < spans.size() && spans[cursor].end <= i) ++cursor;
      return cursor < spans.size() && spans[cursor].begin <= i;
    };
    for (std::size_t i = 0; i < chars_.size(); ++i) {
      const std::optional<char32_t> full = full_width_of(chars_[i]);
      if (!full) continue;
      if (in_english_context(chars_, i)) continue;
      if (in_number(chars_, i)) continue;
      if (chars_[i] == U'(' || chars_[i] == U')') {
        // Found only once the Latin windows leave a parenthesis unexempted.
        if (!units) units = char_spans_of(text_, UNIT_PARENTHESIS_RE.get().find_all(text_));
        if (covers(*units, unit_cursor, i)) continue;
      }
      if (!addresses) {
        addresses = may_hold_address(text_) ? char_spans_of(text_, ADDRESS_RE.get().find_all(text_))
                                            : std::vector<CharSpan>();
      }
      if (covers(*addresses, address_cursor, i)) continue;
      const std::string half = utf8_of(chars_[i]);
      const std::string full_text = utf8_of(*full);
      Finding finding = finding_new(
          context_, "punctuation.halfwidth", Severity::Minor, location_->at(run_at(i, i + 1)),
          fmt::format("招标文件要求全部使用中文标点。此处的「{}」应改为「{}」。（英文专有名词、"
                      "型号、公式内的半角标点是合法的，已自动排除。）",
                      half, full_text));
      add(finding_with_values(std::move(finding), fmt::format("中文标点「{}」", full_text),
                              fmt::format("半角标点「{}」", half)),
          i, i + 1);
      return;
    }
  }

  void english_context() {
    if (!rules_.english_context) return;
    decode();
    std::optional<std::size_t> first;
    std::size_t hits = 0;
    const std::size_t n = chars_.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (!is_chinese_separator(chars_[i])) continue;
      // Each scan stops at the next character that is not white space, at the latest the next
      // mark, so the scans together read the text a bounded number of times.
      std::size_t before = i;
      while (before > 0 && is_py_space(chars_[before - 1])) --before;
      std::size_t after = i + 1;
      while (after < n && is_py_space(chars_[after])) ++after;
      if (before == 0 || after == n) continue;
      if (!is_english_letter(chars_[before - 1]) || !is_english_letter(chars_[after])) continue;
      if (!in_english_context(chars_, i)) continue;
      if (!first) first = i;
      ++hits;
    }
    if (!first) return;
    const std::string mark = utf8_of(chars_[*first]);
    std::string actual = hits == 1 ? fmt::format("英文之间用了中文标点「{}」", mark)
                                   : fmt::format("英文之间用了中文标点「{}」等 {} 处", mark, hits);
    Finding finding = finding_new(context_, "punctuation.english_context", Severity::Minor,
                                  location_->at(run_at(*first, *first + 1)),
                                  "英文单词之间请用英文标点（半角），如「,」「.」。");
    add(finding_with_values(std::move(finding), "英文语境用英文标点", std::move(actual)), *first,
        *first + 1);
  }

  void multiple_spaces() {
    if (!rules_.forbid_multiple_spaces) return;
    const std::string_view stripped = py_strip(text_);
    if (!holds_space_pair(stripped)) return;
    const std::optional<MatchSpan> match = MULTIPLE_SPACES_RE.get().search(stripped);
    if (!match) return;
    decode();
    const std::size_t start = leading_white_chars() + char_index_of_byte(stripped, match->begin);
    const std::size_t length = py_char_count(match->in(stripped));
    Finding finding = finding_new(context_, "punctuation.multiple_spaces", Severity::Minor,
                                  location_->at(run_at(start, start + length)),
                                  "用连续空格排版在不同电脑上会错位，请改用缩进或制表位。");
    add(finding_with_values(std::move(finding), "不使用连续空格",
                            fmt::format("{} 个连续空格", length)),
        start, start + length);
  }

  // Whether the paragraph opens with a foot- or endnote's reference mark, after which Word puts
  // one space of its own.
  bool opens_with_note_mark() const {
    const std::vector<RunRef>& runs = paragraph_runs(*paragraph_);
    if (runs.empty()) return false;
    const XmlNode run = runs.front().element;
    return !run.descendants(ns::w, "footnoteRef").empty() ||
           !run.descendants(ns::w, "endnoteRef").empty();
  }

  void leading_space() {
    if (!rules_.forbid_leading_space) return;
    if (!opens_with_leading_space(text_)) return;
    const std::optional<MatchSpan> match = LEADING_SPACE_RE.get().search(text_);
    if (!match) return;
    const std::size_t length = py_char_count(match->in(text_));
    decode();
    const std::size_t start = chars_.front() == U' ' && opens_with_note_mark() ? 1 : 0;
    // Spaces after a picture, object or formula that opens the paragraph are no indent.
    const std::size_t end =
        LeadingObjectScan(length).chars_before_object(paragraph_->node).value_or(length);
    if (start >= end) return;
    Finding finding = finding_new(
        context_, "punctuation.leading_space", Severity::Minor, location_->at(first_run()),
        "招标文件要求首行缩进用段落设置，不得用空格顶。请删除段首空格，改用「段落 → "
        "特殊格式 → 首行缩进」。");
    add(finding_with_values(std::move(finding), "用首行缩进，不用空格",
                            fmt::format("段首有 {} 个空格", end - start)),
        start, end);
  }

  void no_spaces() {
    if (!rules_.forbid_spaces) return;
    decode();
    // The stripped text is [begin, end) of the characters; a run inside it has both neighbours.
    const std::size_t begin = leading_white_chars();
    std::size_t end = chars_.size();
    while (end > begin && is_py_space(chars_[end - 1])) --end;
    std::optional<CharSpan> first;
    std::size_t reported = 0;
    for (std::size_t i = begin; i < end;) {
      if (!is_no_spaces_space(chars_[i])) {
        ++i;
        continue;
      }
      const std::size_t run_start = i;
      while (i < end && is_no_spaces_space(chars_[i])) ++i;
      const bool cjk_before = run_start > begin && is_cjk_neighbour(chars_[run_start - 1]);
      const bool cjk_after = i < end && is_cjk_neighbour(chars_[i]);
      if (!cjk_before && !cjk_after) continue;
      if (!first) first = CharSpan{run_start, i};
      ++reported;
    }
    if (!first) return;
    Finding finding =
        finding_new(context_, "punctuation.no_spaces", Severity::Minor,
                    location_->at(run_at(first->begin, first->end)),
                    "招标文件要求字符间不得有空格，请删除多余空格；需要对齐请用段落缩进或制表位。");
    add(finding_with_values(std::move(finding), "字符间不加空格",
                            fmt::format("{} 处空格", reported)),
        first->begin, first->end);
  }

  // The label of the paragraph's list bullet, when its numbering level draws one. The paragraphs
  // of a list share their level, read once with the numbering part however many children it
  // has, and its text, which a finding shows as a value of the document: each of their findings
  // would carry it whole.
  std::optional<std::string> bullet_label() const {
    const ParagraphProps props = folded_paragraph_props(context_.style_sheet, *paragraph_);
    const ListLevel* level = list_level(context_.style_sheet.numbering, props.num_id, props.ilvl);
    if (level == nullptr || level->number_format != "bullet") return std::nullopt;
    return fmt::format("项目符号「{}」", shown_value(level->text.value_or("")));
  }

  void special_symbols() {
    if (rules_.special_symbols.empty()) return;
    decode();
    std::vector<std::string> labels;
    std::unordered_set<char32_t> labelled;
    std::optional<std::size_t> first_hit;
    for (std::size_t i = 0; i < chars_.size(); ++i) {
      const char32_t cp = chars_[i];
      // A w:sym character's glyph lives in a symbol font; the text only holds its placeholder.
      if (cp != kObjectReplacement && !symbols_.contains(cp)) continue;
      if (!first_hit) first_hit = i;
      if (!labelled.insert(cp).second) continue;
      labels.push_back(cp == kObjectReplacement ? std::string("符号字体字符") : utf8_of(cp));
    }
    if (std::optional<std::string> bullet = bullet_label()) labels.push_back(std::move(*bullet));
    if (labels.empty()) return;

    std::string actual;
    for (std::size_t i = 0; i < labels.size() && i < kMaxSymbolLabels; ++i) {
      if (i > 0) actual += "、";
      actual += labels[i];
    }
    if (labels.size() > kMaxSymbolLabels) actual += "等";

    std::optional<std::uint32_t> run;
    if (first_hit) run = run_at(*first_hit, *first_hit + 1);
    if (!run) run = first_run();
    Finding finding = finding_with_values(
        finding_new(context_, "punctuation.special_symbols", Severity::Review, location_->at(run),
                    "招标文件要求不得出现非文字需要的符号和标志。这里的符号是否属于内容需要（如表格"
                    "里的 √、×），请人工判断。"),
        "不使用与内容无关的符号", std::move(actual));
    finding.certain = false;
    if (first_hit) finding.char_range = CharRange{*first_hit, *first_hit + 1};
    findings_.push_back(std::move(finding));
  }

  const CheckContext& context_;
  const PunctuationRules& rules_;
  const std::unordered_set<char32_t>& symbols_;
  std::vector<Finding>& findings_;
  const Paragraph* paragraph_ = nullptr;
  std::optional<ParagraphLocation> location_;  // of paragraph_, shared by its findings
  std::string_view text_;
  std::u32string chars_;  // the paragraph's text as code points, once decode() has run
  bool decoded_ = false;
};

}  // namespace

double latin_char_ratio(std::span<const char32_t> chars) {
  std::size_t counted = 0;
  std::size_t latin = 0;
  for (char32_t cp : chars) {
    if (is_py_space(cp)) continue;
    ++counted;
    if (cp <= 0x7F || in_range(cp, 0xC0, 0x24F)) ++latin;
  }
  if (counted == 0) return 0.0;
  // One division, so a share of exactly 6 in 10 is 0.6 and not above it.
  return static_cast<double>(latin) / static_cast<double>(counted);
}

FindingsResult check_punctuation(const CheckContext& context) {
  const PunctuationRules& rules = context.rules.punctuation;
  if (!rules.chinese_only && !rules.english_context && !rules.forbid_multiple_spaces &&
      !rules.forbid_leading_space && !rules.forbid_spaces && rules.special_symbols.empty()) {
    return std::vector<Finding>{};
  }
  if (Result<void, RunError> ready = patterns_ready(
          {&MULTIPLE_SPACES_RE, &UNIT_PARENTHESIS_RE, &ADDRESS_RE, &LEADING_SPACE_RE});
      !ready) {
    return unexpected(ready.error());
  }
  const std::unordered_set<char32_t> symbols = listed_symbols(rules.special_symbols);
  std::vector<Finding> findings;
  PunctuationChecker checker(context, symbols, findings);
  for (const Paragraph& paragraph : context.paragraphs) checker.run(paragraph);
  return findings;
}

}  // namespace velqor
