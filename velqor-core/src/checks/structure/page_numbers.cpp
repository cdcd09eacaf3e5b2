#include "checks/structure/page_numbers.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checks/common/patterns.h"
#include "checks/common/terms.h"
#include "model/content_wrappers.h"
#include "text/pystr.h"
#include "xml/xml_ns.h"

namespace velqor {

namespace {

// What stands for a page field's result while the typed pieces around it are looked for: a
// character XML text can never hold, so no typed text is taken for a field.
constexpr char kShownPageNumber = '\x01';

// The typed page numbers a footer may show besides its page field: 第 … 页 and 共 … 页 around a
// number (Arabic, Roman or Chinese, as a PAGE field's format switch writes it), and, standing
// apart from other words, - 3 -, 3/9, or a number alone (a dash on either side allowed). A
// field's result is kShownPageNumber. Digits elsewhere (a telephone number, a date, a document
// number) are the writer's text.
const LinearPattern kPageNumberPieces{
    R"((?:第|共)[{0}]*[\x01\dIVXLCivxlc一二三四五六七八九十百千零〇]+[{0}]*页)"
    R"(|(?:^|[{0}])[-—–][{0}]*[\x01\d]+[{0}]*[-—–](?:[{0}]|$))"
    R"(|(?:^|[{0}])[\x01\d]+[{0}]*[/／][{0}]*[\x01\d]+(?:[{0}]|$))"
    R"(|^[{0}]*[-—–]?[{0}]*[\x01\d]+[{0}]*[-—–]?[{0}]*$)"};
// White space, commas and slashes left between two such pieces are no content either.
const LinearPattern kPageNumberGlue{R"(^[{0},，、/／]*$)"};

// The field types whose result is a page number or a count of pages.
bool is_page_number_field(std::string_view type) {
  return type == "PAGE" || type == "NUMPAGES" || type == "SECTIONPAGES";
}

// The longest of those names, in letters, and the most bytes of the one character after it.
constexpr std::size_t kLongestPageFieldName = 12;
constexpr std::size_t kMaxCharBytes = 4;

// Whether a field's instruction names a page-number field. Only as much of the instruction as
// the longest such name and the character after it is read: a longer first word names none.
bool shows_page_number(std::string_view instruction) {
  const std::string_view text = py_lstrip(instruction);
  return is_page_number_field(field_type(text.substr(0, kLongestPageFieldName + kMaxCharBytes)));
}

// How many characters of the paragraph text one content child of a run adds, by the rules of
// the paragraph text (a t its text, a break, tab or symbol one character, a text box nothing).
std::size_t shown_chars(XmlNode child) {
  const std::string_view local = child.local_name();
  if (local == "br" || local == "cr" || local == "tab" || local == "sym" ||
      local == "noBreakHyphen") {
    return 1;
  }
  if (local == "softHyphen" || wml::is_w(child, local, "txbxContent")) return 0;
  std::string text;
  if (local == "t") {
    wml::append_leading_text(child, text);
  } else {
    append_run_text(child, text);
  }
  return py_char_count(text);
}

// Whether runs of a paragraph, asked in document order, lie in a simple field (w:fldSimple) that
// shows a page number. The elements between the paragraph and the last run asked about are kept
// with their answers, so each field is judged once for all the runs inside it.
class SimplePageFields {
 public:
  explicit SimplePageFields(XmlNode paragraph) : paragraph_(paragraph) {}

  bool contains(XmlNode run) {
    while (!path_.empty() && !path_.back().element.is_ancestor_of(run)) path_.pop_back();
    const XmlNode kept = path_.empty() ? XmlNode() : path_.back().element;
    above_.clear();
    XmlNode up = run.parent();
    for (; up && up != paragraph_ && up != kept; up = up.parent()) above_.push_back(up);
    // Stopped at the paragraph: what is kept lies around it (an earlier run was outside it).
    if (up != kept) path_.clear();
    for (auto it = above_.rbegin(); it != above_.rend(); ++it) {
      const bool inside = (!path_.empty() && path_.back().in_page_field) ||
                          (it->is(ns::w, "fldSimple") &&
                           shows_page_number(it->attribute(ns::w, "instr").value_or("")));
      path_.push_back({*it, inside});
    }
    return !path_.empty() && path_.back().in_page_field;
  }

 private:
  struct Step {
    XmlNode element;
    bool in_page_field;  // the element or one around it, below the paragraph, shows one
  };
  XmlNode paragraph_;
  std::vector<Step> path_;      // from the paragraph's child down to the last run's parent
  std::vector<XmlNode> above_;  // the run's ancestors below what is kept, innermost first
};

// The fields open at a point of a paragraph, read from its w:fldChar and w:instrText in order.
class OpenFields {
 public:
  // Whether the text at this point is the result of a page-number field.
  bool in_page_number() const { return showing_ > 0; }

  void read(XmlNode child) {
    if (child.is(ns::w, "instrText")) {
      if (!open_.empty() && !open_.back().in_result) {
        wml::append_leading_text(child, open_.back().code);
      }
      return;
    }
    const std::string_view type = child.attribute(ns::w, "fldCharType").value_or("");
    if (type == "begin") {
      open_.emplace_back();
    } else if (type == "separate" && !open_.empty() && !open_.back().in_result) {
      Field& field = open_.back();
      field.in_result = true;
      // { = { PAGE } + 1 } shows a page number too.
      field.shows_page = field.holds_page_field || shows_page_number(field.code);
      if (field.shows_page) ++showing_;
    } else if (type == "end" && !open_.empty()) {
      const Field done = std::move(open_.back());
      open_.pop_back();
      if (done.shows_page) --showing_;
      const bool page = done.shows_page || shows_page_number(done.code);
      if (page && !open_.empty() && !open_.back().in_result) open_.back().holds_page_field = true;
    }
  }

 private:
  struct Field {
    std::string code;
    bool in_result = false;
    bool holds_page_field = false;
    bool shows_page = false;
  };
  std::vector<Field> open_;
  std::size_t showing_ = 0;  // open fields in their result that show a page number
};

// The character ranges [begin, end) of the paragraph text that page-number fields show, in
// order, touching ranges joined.
std::vector<std::pair<std::size_t, std::size_t>> page_field_results(const Paragraph& paragraph) {
  const std::vector<RunRef>& runs = paragraph_runs(paragraph);
  const std::vector<RunSpan>& spans = paragraph_text(paragraph).spans;
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  const auto mark = [&ranges](std::size_t begin, std::size_t end) {
    if (begin >= end) return;
    if (!ranges.empty() && ranges.back().second == begin) {
      ranges.back().second = end;
    } else {
      ranges.emplace_back(begin, end);
    }
  };
  OpenFields fields;
  SimplePageFields simple_fields(paragraph.node);
  std::size_t next_span = 0;
  for (const RunRef& run : runs) {
    const RunSpan* span = next_span < spans.size() && spans[next_span].run == run.index
                              ? &spans[next_span++]
                              : nullptr;
    const bool simple = span != nullptr && simple_fields.contains(run.element);
    std::size_t at = span != nullptr ? span->start : 0;
    const auto visit = [&](XmlNode child) {
      if (child.is(ns::w, "fldChar") || child.is(ns::w, "instrText")) {
        fields.read(child);
        return;
      }
      if (span == nullptr) return;
      const std::size_t end = std::min<std::size_t>(span->end, at + shown_chars(child));
      if (simple || fields.in_page_number()) mark(at, end);
      at = end;
    };
    wml::for_each_content_child(run.element, visit);
  }
  return ranges;
}

// The paragraph text with each page field's result replaced by one kShownPageNumber.
std::string text_with_page_fields_marked(const Paragraph& paragraph) {
  const std::string_view text = paragraph_text(paragraph).text;
  const std::vector<std::pair<std::size_t, std::size_t>> ranges = page_field_results(paragraph);
  if (ranges.empty()) return std::string(text);
  std::string marked;
  marked.reserve(text.size());
  std::size_t range = 0;
  std::size_t index = 0;
  for (std::size_t pos = 0; pos < text.size(); ++index) {
    const std::size_t start = pos;
    utf8_next(text, pos);
    while (range < ranges.size() && ranges[range].second <= index) ++range;
    if (range < ranges.size() && ranges[range].first <= index) {
      if (ranges[range].first == index) marked += kShownPageNumber;
      continue;
    }
    marked.append(text.substr(start, pos - start));
  }
  return marked;
}

struct FormatName {
  std::string_view format;  // the w:fmt value (ST_NumberFormat)
  std::string_view name;    // what a writer sees in Word's list of page-number formats
};

// Every ST_NumberFormat value a section's page numbers can take.
constexpr std::array<FormatName, 59> kFormatNames = {{
    {"decimal", "阿拉伯数字（1, 2, 3…）"},
    {"numberInDash", "带连字符的阿拉伯数字（- 1 -, - 2 -, - 3 -…）"},
    {"decimalHalfWidth", "半角阿拉伯数字（1, 2, 3…）"},
    {"decimalZero", "补零的阿拉伯数字（01, 02, 03…）"},
    {"decimalFullWidth", "全角数字（１, ２, ３…）"},
    {"decimalFullWidth2", "全角数字（１, ２, ３…）"},
    {"upperRoman", "大写罗马数字（I, II, III…）"},
    {"lowerRoman", "小写罗马数字（i, ii, iii…）"},
    {"upperLetter", "大写字母（A, B, C…）"},
    {"lowerLetter", "小写字母（a, b, c…）"},
    {"ordinal", "英文序数（1st, 2nd, 3rd…）"},
    {"cardinalText", "英文基数词（One, Two, Three…）"},
    {"ordinalText", "英文序数词（First, Second, Third…）"},
    {"hex", "十六进制数字（8, 9, A, B…）"},
    {"chicago", "脚注符号（*, †, ‡…）"},
    {"chineseCounting", "中文数字（一, 二, 三…）"},
    {"chineseCountingThousand", "中文数字（一, 二, 三…）"},
    {"chineseLegalSimplified", "中文大写数字（壹, 贰, 叁…）"},
    {"ideographDigital", "中文逐位数字（一, 二, 三…一〇）"},
    {"ideographTraditional", "天干（甲, 乙, 丙…）"},
    {"ideographZodiac", "地支（子, 丑, 寅…）"},
    {"ideographZodiacTraditional", "干支（甲子, 乙丑, 丙寅…）"},
    {"ideographEnclosedCircle", "带圈中文数字（㊀, ㊁, ㊂…）"},
    {"ideographLegalTraditional", "繁体中文大写数字（壹, 貳, 參…）"},
    {"taiwaneseCounting", "繁体中文数字（一, 二, 三…）"},
    {"taiwaneseCountingThousand", "繁体中文数字（一, 二, 三…）"},
    {"taiwaneseDigital", "繁体中文逐位数字（一, 二, 三…一〇）"},
    {"decimalEnclosedCircle", "带圈数字（①, ②, ③…）"},
    {"decimalEnclosedCircleChinese", "带圈数字（①, ②, ③…）"},
    {"decimalEnclosedFullstop", "带点数字（⒈, ⒉, ⒊…）"},
    {"decimalEnclosedParen", "带括号数字（⑴, ⑵, ⑶…）"},
    {"japaneseCounting", "日文数字（一, 二, 三…）"},
    {"japaneseLegal", "日文大写数字（壱, 弐, 参…）"},
    {"japaneseDigitalTenThousand", "日文逐位数字（一, 二, 三…一〇）"},
    {"aiueo", "日文假名（ア, イ, ウ…）"},
    {"aiueoFullWidth", "全角日文假名（ア, イ, ウ…）"},
    {"iroha", "日文伊吕波（イ, ロ, ハ…）"},
    {"irohaFullWidth", "全角日文伊吕波（イ, ロ, ハ…）"},
    {"koreanDigital", "韩文数字（일, 이, 삼…）"},
    {"koreanCounting", "韩文数字（일, 이, 삼…）"},
    {"koreanLegal", "韩文固有数词（하나, 둘, 셋…）"},
    {"koreanDigital2", "韩文汉字数字（一, 二, 三…）"},
    {"ganada", "韩文字母（가, 나, 다…）"},
    {"chosung", "韩文辅音（ㄱ, ㄴ, ㄷ…）"},
    {"vietnameseCounting", "越南文数词（một, hai, ba…）"},
    {"russianLower", "俄文小写字母（а, б, в…）"},
    {"russianUpper", "俄文大写字母（А, Б, В…）"},
    {"hebrew1", "希伯来文数字（א, ב, ג…）"},
    {"hebrew2", "希伯来文字母（א, ב, ג…）"},
    {"arabicAlpha", "阿拉伯文字母（أ, ب, ت…）"},
    {"arabicAbjad", "阿拉伯文字母（أ, ب, ج…）"},
    {"hindiVowels", "印地文元音字母（अ, आ, इ…）"},
    {"hindiConsonants", "印地文辅音字母（क, ख, ग…）"},
    {"hindiNumbers", "印地文数字（१, २, ३…）"},
    {"hindiCounting", "印地文数词（एक, दो, तीन…）"},
    {"thaiLetters", "泰文字母（ก, ข, ฃ…）"},
    {"thaiNumbers", "泰文数字（๑, ๒, ๓…）"},
    {"thaiCounting", "泰文数词（หนึ่ง, สอง, สาม…）"},
    {"none", "不显示页码数字"},
}};

}  // namespace

Result<void, RunError> page_number_patterns_ready() {
  return patterns_ready({&kPageNumberPieces, &kPageNumberGlue});
}

std::string text_besides_page_number(const Paragraph& paragraph) {
  const std::string text = text_with_page_fields_marked(paragraph);
  std::string rest;
  std::size_t from = 0;
  for (const MatchSpan& span : kPageNumberPieces.get().find_all(text)) {
    rest.append(text, from, span.begin - from);
    // A space keeps the words on either side of a removed number apart.
    rest += ' ';
    from = span.end;
  }
  rest.append(text, from);
  // A field's result between words ("共 {PAGE} 册") is a page number all the same.
  std::replace(rest.begin(), rest.end(), kShownPageNumber, ' ');
  if (kPageNumberGlue.get().found_in(rest)) return {};
  std::string shown;
  bool space = false;
  const std::string_view kept = py_strip(rest);
  for (std::size_t pos = 0; pos < kept.size();) {
    const std::size_t start = pos;
    if (is_py_space(utf8_next(kept, pos))) {
      space = true;
      continue;
    }
    if (space) shown += ' ';
    space = false;
    shown.append(kept.substr(start, pos - start));
  }
  return shown;
}

std::string page_number_format_name(std::string_view format) {
  for (const FormatName& row : kFormatNames) {
    if (row.format == format) return std::string(row.name);
  }
  return fmt::format("其他编号格式（{}）", format);
}

}  // namespace velqor
