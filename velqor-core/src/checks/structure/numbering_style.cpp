#include "checks/structure/numbering_style.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "checks/common/patterns.h"
#include "checks/common/terms.h"
#include "resolver/cascade.h"
#include "resolver/numbering.h"
#include "text/pystr.h"

namespace velqor {

namespace {

struct FormPattern {
  NumberingForm form;
  BacktrackingPattern pattern;
};

// Tried in this order: longer dotted numbers first, and "1)" before "1", whose digits it would
// also take.
const std::array<FormPattern, 9> kFormPatterns = {{
    {NumberingForm::Arabic4, BacktrackingPattern{R"(^[0-9]+(?:[.．][0-9]+){3}(?![.．][0-9]))"}},
    {NumberingForm::Arabic3, BacktrackingPattern{R"(^[0-9]+(?:[.．][0-9]+){2}(?![.．][0-9]))"}},
    {NumberingForm::Arabic2, BacktrackingPattern{R"(^[0-9]+[.．][0-9]+(?![.．][0-9]))"}},
    {NumberingForm::ParenChineseNumeral,
     BacktrackingPattern{R"(^[(（][一二三四五六七八九十百零〇]+[)）])"}},
    {NumberingForm::ParenArabic, BacktrackingPattern{R"(^[(（][0-9]+[)）])"}},
    {NumberingForm::ArabicParen, BacktrackingPattern{R"(^[0-9]+[)）])"}},
    {NumberingForm::Circled, BacktrackingPattern{R"(^[①-⑳])"}},
    {NumberingForm::ChineseNumeral, BacktrackingPattern{R"(^[一二三四五六七八九十百零〇]+)"}},
    {NumberingForm::Arabic, BacktrackingPattern{R"(^[0-9]+(?![.．][0-9]))"}},
}};

const LinearPattern kChineseNumeral{R"(^[一二三四五六七八九十]+$)"};
const LinearPattern kDottedNumber{R"(^\d+\.\d)"};
const LinearPattern kAllDigits{R"(^\d+$)"};
const LinearPattern kLeadingNumeral{R"(^[{0}]*[\d一二三四五六七八九十])"};

// The typed forms a plain-text entry may stand for.
const LinearPattern kTypedChinese{R"(^[{0}]*[一二三四五六七八九十]+[{0}]*[、.．])"};
const LinearPattern kTypedDotted{R"(^[{0}]*\d+(?:\.\d+)+[{0}]*[、.．]?[{0}])"};
const LinearPattern kTypedPlain{R"(^[{0}]*\d+[{0}]*[、.．])"};

// Characters of a heading shown in the actual text.
constexpr std::size_t kHeadingExcerptChars = 24;
// The most bytes that many characters take in UTF-8.
constexpr std::size_t kHeadingExcerptBytes = kHeadingExcerptChars * 4;

struct SeparatorInfo {
  std::string_view label;   // in messages
  std::string_view sample;  // after the form's label in the sample number
};

constexpr std::array<SeparatorInfo, 4> kSeparators = {{
    {"顿号「、」", "、"},
    {"点「.」", "."},
    {"空格", " "},
    {"无（直接接文字）", ""},
}};

const SeparatorInfo& separator_info(NumberingSeparator separator) {
  return kSeparators[static_cast<std::size_t>(separator)];
}

// What follows the number: the character at byte offset `at` of the subject.
NumberingSeparator separator_at(std::string_view subject, std::size_t at) {
  if (at >= subject.size()) return NumberingSeparator::None;
  switch (utf8_next(subject, at)) {
    case U'\t':
    case U' ':
    case U'\u00A0':
    case U'\u3000':
      return NumberingSeparator::Space;
    case U'.':
    case U'\uFF0E':
      return NumberingSeparator::Dot;
    case U'\u3001':
      return NumberingSeparator::Dunhao;
    default:
      return NumberingSeparator::None;
  }
}

std::string level_text(std::uint32_t level) { return fmt::format("{}", level); }

// The first form found at the start of a subject and what follows its number.
struct FoundForm {
  const FormPattern* form = nullptr;  // none: no form found
  NumberingSeparator separator = NumberingSeparator::None;
};

FoundForm find_form(std::string_view subject) {
  for (const FormPattern& candidate : kFormPatterns) {
    if (std::optional<MatchSpan> match = candidate.pattern.get().search(subject)) {
      return {&candidate, separator_at(subject, match->end)};
    }
  }
  return {};
}

// How the form patterns read a character. Digits and Chinese numerals come in runs, which a
// pattern takes whole, or for digits all but the last (before "[.．][0-9]"); the other characters
// they take are read one at a time; at the first character they do not take, every pattern has
// stopped. A character a form pattern comes to take belongs here too.
enum class FormChar : std::uint8_t { Digit, Numeral, Single, Outside };

FormChar form_char(char32_t c) {
  if (c >= U'0' && c <= U'9') return FormChar::Digit;
  if (c >= U'\u2460' && c <= U'\u2473') return FormChar::Single;  // ① to ⑳
  switch (c) {
    case U'一':
    case U'二':
    case U'三':
    case U'四':
    case U'五':
    case U'六':
    case U'七':
    case U'八':
    case U'九':
    case U'十':
    case U'百':
    case U'零':
    case U'〇':
      return FormChar::Numeral;
    case U'.':
    case U'．':
    case U'(':
    case U'（':
    case U')':
    case U'）':
      return FormChar::Single;
    default:
      return FormChar::Outside;
  }
}

FormChar form_char(std::string_view character) {
  std::size_t at = 0;
  return form_char(utf8_next(character, at));
}

// The characters of a run the patterns tell apart: one digit from two (a lone digit before
// "[.．][0-9]" is no number, two are), one numeral from none.
std::size_t kept_of_run(FormChar run) {
  switch (run) {
    case FormChar::Digit:
      return 2;
    case FormChar::Numeral:
      return 1;
    default:
      return std::numeric_limits<std::size_t>::max();
  }
}

// Characters of a shortened subject that make it complete. The patterns read at most 13 of them:
// four numbers of at most two digits, the three dots between them and two characters looked
// ahead to.
constexpr std::size_t kFormSubjectChars = 16;

// The start of a subject in which the form patterns find the form and separator they find in the
// whole: each run of digits cut to its first two and each run of Chinese numerals to its first,
// up to the first character no pattern takes (then complete) or kFormSubjectChars characters
// (then complete too, whatever follows). Its length is bounded whatever the subject's.
class FormSubject {
 public:
  // Adds the subject's next character, given by its bytes; nothing once complete.
  void add(std::string_view character) {
    if (complete_) return;
    const FormChar kind = form_char(character);
    run_length_ = kind == run_ ? run_length_ + 1 : 1;
    run_ = kind;
    if (run_length_ > kept_of_run(kind)) return;
    text_ += character;
    ++chars_;
    complete_ = kind == FormChar::Outside || chars_ == kFormSubjectChars;
  }
  bool complete() const { return complete_; }
  // The kind of the characters now left out: the run added last is as long as is kept.
  std::optional<FormChar> dropping() const {
    if (complete_ || run_length_ < kept_of_run(run_)) return std::nullopt;
    return run_;
  }
  std::string_view text() const { return text_; }

 private:
  std::string text_;
  std::size_t chars_ = 0;
  FormChar run_ = FormChar::Outside;
  std::size_t run_length_ = 0;
  bool complete_ = false;
};

// Where a level's text may end a run of digits or numerals, so that a label passes over a run in
// one step, whatever samples its placeholders show: the offsets of each level's placeholders,
// and of the other characters that are not digits, or not numerals.
struct LevelRuns {
  std::array<std::vector<std::size_t>, kListPlaceholderLevels> placeholders;
  std::vector<std::size_t> not_digits;
  std::vector<std::size_t> not_numerals;
};

LevelRuns level_runs(std::string_view text) {
  LevelRuns runs;
  for (std::size_t at = 0; at < text.size();) {
    const ListTextPiece piece = list_text_piece(text, at);
    if (piece.placeholder) {
      runs.placeholders[*piece.placeholder].push_back(at);
    } else {
      const FormChar kind = form_char(text.substr(at, piece.end - at));
      if (kind != FormChar::Digit) runs.not_digits.push_back(at);
      if (kind != FormChar::Numeral) runs.not_numerals.push_back(at);
    }
    at = piece.end;
  }
  return runs;
}

// The offset of the first piece of the label's text at or after `at` that does not continue a
// run of `run` (the text's size when none does).
std::size_t run_end(const LevelRuns& runs, const ListLabelSource& source, std::size_t at,
                    FormChar run) {
  std::size_t end = source.level->text->size();
  auto first_from = [at, &end](const std::vector<std::size_t>& offsets) {
    auto it = std::lower_bound(offsets.begin(), offsets.end(), at);
    if (it != offsets.end()) end = std::min(end, *it);
  };
  first_from(run == FormChar::Digit ? runs.not_digits : runs.not_numerals);
  for (std::size_t k = 0; k < kListPlaceholderLevels; ++k) {
    if (!runs.placeholders[k].empty() && form_char(source.samples[k]) != run) {
      first_from(runs.placeholders[k]);
    }
  }
  return end;
}

// A Word numbering label as the headings after it need it: the start of the excerpt, and what
// the form patterns read of it, with their finding when the label alone decides it.
struct LabelForm {
  std::string head;  // the label's first kHeadingExcerptBytes bytes
  FormSubject subject;
  std::optional<FoundForm> found;
};

// The labels read so far, by key: the headings of a list level with the same samples share one,
// read once however long it is; and the runs of each level's text, found when a label first
// passes over one.
struct LabelForms {
  std::unordered_map<std::uint64_t, LabelForm> labels;
  std::unordered_map<const ListLevel*, LevelRuns> runs;
};

// Reads a label only as far as the excerpt and the form patterns need it: the runs after its
// start are passed over, each in one step.
LabelForm read_label(const ListLabelSource& source, LabelForms& forms) {
  LabelForm label;
  auto add = [&label](std::string_view shown) {
    if (label.head.size() < kHeadingExcerptBytes) {
      label.head += shown.substr(0, kHeadingExcerptBytes - label.head.size());
    }
    label.subject.add(shown);
  };
  const std::string_view text = *source.level->text;
  std::size_t at = 0;
  while (at < text.size()) {
    if (label.subject.complete() && label.head.size() == kHeadingExcerptBytes) break;
    const ListTextPiece piece = list_text_piece(text, at);
    add(piece.placeholder ? source.samples[*piece.placeholder] : text.substr(at, piece.end - at));
    at = piece.end;
    const std::optional<FormChar> dropping = label.subject.dropping();
    if (dropping && label.head.size() == kHeadingExcerptBytes && at < text.size()) {
      auto runs = forms.runs.find(source.level);
      if (runs == forms.runs.end()) runs = forms.runs.emplace(source.level, level_runs(text)).first;
      at = run_end(runs->second, source, at, *dropping);
    }
  }
  if (at == text.size() && !source.suffix.empty()) add(source.suffix);
  if (label.subject.complete()) label.found = find_form(label.subject.text());
  return label;
}

// A heading's number as the reader sees it, and the start of the heading shown in a finding.
struct HeadingNumber {
  FoundForm found;
  std::string excerpt;
};

// The number of a heading whose text follows Word's label. A label the form patterns read to
// its end leaves the rest to the heading's text, which is read only as far as they read it.
HeadingNumber word_numbered_heading(const ListLabelSource& source, std::string_view text,
                                    LabelForms& forms) {
  auto known = forms.labels.find(source.key);
  if (known == forms.labels.end()) {
    known = forms.labels.emplace(source.key, read_label(source, forms)).first;
  }
  const LabelForm& label = known->second;
  HeadingNumber number;
  if (label.found) {
    number.found = *label.found;
  } else {
    FormSubject subject = label.subject;
    for (std::size_t at = 0; at < text.size() && !subject.complete();) {
      const std::size_t start = at;
      utf8_next(text, at);
      subject.add(text.substr(start, at - start));
    }
    number.found = find_form(subject.text());
  }
  // The excerpt's characters lie in the first bytes of the label and text.
  std::string head = label.head;
  if (head.size() < kHeadingExcerptBytes) {
    head += text.substr(0, kHeadingExcerptBytes - head.size());
  }
  number.excerpt = std::string(py_prefix_chars(head, kHeadingExcerptChars));
  return number;
}

void check_structured_heading(const CheckContext& context, const Paragraph& paragraph,
                              std::uint32_t level, const NumberingLevelSpec& spec,
                              LabelForms& label_forms, std::vector<Finding>& findings) {
  if (paragraph.table_depth > 0 || spec.separators.empty()) return;
  const ParagraphProps props = folded_paragraph_props(context.style_sheet, paragraph);
  // A list level that shows no label leaves the typed text to speak for itself.
  const bool word_numbering =
      shows_list_label(context.style_sheet.numbering, props.num_id, props.ilvl);
  const std::string_view text = paragraph_text(paragraph).text;
  HeadingNumber number;
  if (word_numbering) {
    const std::optional<ListLabelSource> source =
        list_label_source(context.style_sheet.numbering, props.num_id, props.ilvl.value_or(0));
    if (!source) return;
    number = word_numbered_heading(*source, text, label_forms);
  } else {
    const std::string_view subject = py_lstrip(text);
    number = {find_form(subject), std::string(py_prefix_chars(subject, kHeadingExcerptChars))};
  }
  const FormPattern* found = number.found.form;
  if (!found) return;
  const NumberingSeparator separator = number.found.separator;
  // Without Word numbering, a text that merely opens with a numeral character (一般, 十分) is
  // no numbered heading.
  if (separator == NumberingSeparator::None && !word_numbering &&
      found->form == NumberingForm::ChineseNumeral) {
    return;
  }
  const std::string sample = std::string(numbering_form_name(spec.format)) +
                             std::string(separator_info(spec.separators.front()).sample);
  const std::string level_number = level_text(level);
  if (found->form != spec.format) {
    Finding finding = finding_new(
        context, "structure.numbering_style", Severity::Minor, finding_location(paragraph),
        fmt::format("招标文件规定 {} 级编号应为「{}」这一形式，请统一编号样式。", level_number,
                    sample));
    findings.push_back(finding_with_values(std::move(finding),
                                           fmt::format("{} 级编号形式：{}", level_number, sample),
                                           std::move(number.excerpt)));
    return;
  }
  for (NumberingSeparator allowed : spec.separators) {
    if (allowed == separator) return;
  }
  std::string allowed_labels;
  for (NumberingSeparator allowed : spec.separators) {
    if (!allowed_labels.empty()) allowed_labels += "或";
    allowed_labels += separator_info(allowed).label;
  }
  Finding finding = finding_new(context, "structure.numbering_style", Severity::Minor,
                                finding_location(paragraph),
                                fmt::format("招标文件规定 {} 级编号「{}」后面应为{}，请统一。",
                                            level_number, sample, allowed_labels));
  findings.push_back(finding_with_values(
      std::move(finding), fmt::format("{} 级编号后为：{}", level_number, allowed_labels),
      fmt::format("编号后为：{}", separator_info(separator).label)));
}

}  // namespace

Result<void, RunError> numbering_style_patterns_ready() {
  for (const FormPattern& candidate : kFormPatterns) {
    if (Result<void, RunError> ready = candidate.pattern.ready(); !ready) return ready;
  }
  return patterns_ready({&kChineseNumeral, &kDottedNumber, &kAllDigits, &kLeadingNumeral,
                         &kTypedChinese, &kTypedDotted, &kTypedPlain});
}

const Re2Pattern* typed_number_regex(std::string_view entry) {
  const std::size_t dunhao = entry.find("、");
  const std::string_view head = py_strip(entry.substr(0, dunhao));
  if (kChineseNumeral.get().found_in(head)) return &kTypedChinese.get();
  if (kDottedNumber.get().found_in(head)) return &kTypedDotted.get();
  if (kAllDigits.get().found_in(head)) return &kTypedPlain.get();
  return nullptr;
}

const Re2Pattern& leading_numeral_regex() { return kLeadingNumeral.get(); }

void check_typed_heading_number(const CheckContext& context, const Paragraph& paragraph,
                                std::uint32_t level, std::string_view entry,
                                const Re2Pattern& pattern, std::vector<Finding>& findings) {
  const std::string_view text = stripped_text(paragraph);
  if (text.empty() || pattern.found_in(text)) return;
  // A heading that shows no number at all is not judged.
  if (!kLeadingNumeral.get().found_in(text)) return;
  const std::string level_number = level_text(level);
  Finding finding = finding_new(
      context, "structure.numbering_style", Severity::Minor, finding_location(paragraph),
      fmt::format("招标文件规定 {} 级编码应为「{}」这一形式，请统一编号样式。", level_number,
                  entry));
  findings.push_back(finding_with_values(std::move(finding),
                                         fmt::format("{} 级编号样式：{}", level_number, entry),
                                         std::string(py_prefix_chars(text, kHeadingExcerptChars))));
}

void check_numbering_style(const CheckContext& context, const std::vector<NumberingLevel>& levels,
                           std::vector<Finding>& findings) {
  if (levels.empty()) return;
  // Each plain-text entry's pattern, found once before the scan.
  std::vector<const Re2Pattern*> typed(levels.size(), nullptr);
  LabelForms label_forms;
  for (std::size_t k = 0; k < levels.size(); ++k) {
    if (const std::string* entry = std::get_if<std::string>(&levels[k])) {
      typed[k] = typed_number_regex(*entry);
    }
  }
  for (const Paragraph& paragraph : document_paragraphs(context)) {
    const std::optional<std::uint32_t> level = outline_level(context.style_sheet, paragraph);
    if (!level || *level == 0 || *level > levels.size()) continue;
    const NumberingLevel& rule = levels[*level - 1];
    if (const std::string* entry = std::get_if<std::string>(&rule)) {
      if (const Re2Pattern* pattern = typed[*level - 1]) {
        check_typed_heading_number(context, paragraph, *level, *entry, *pattern, findings);
      }
    } else {
      check_structured_heading(context, paragraph, *level, std::get<NumberingLevelSpec>(rule),
                               label_forms, findings);
    }
  }
}

}  // namespace velqor
