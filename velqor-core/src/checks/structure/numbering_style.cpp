#include "checks/structure/numbering_style.h"

#include <fmt/format.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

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

// The longest start of a text made of characters the form patterns take. Each of them is anchored
// at the start and reads no further than the first character after it, so what they find in a
// text they find in that start and the one character after it. A character a form pattern comes
// to take belongs here too.
const LinearPattern kFormCharacters{R"(^[0-9.．(（)）一二三四五六七八九十百零〇①-⑳]*)"};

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

// The first form found at the start of a subject, where its number ends and what follows it.
struct FoundForm {
  const FormPattern* form = nullptr;  // none: no form found
  std::size_t end = 0;
  NumberingSeparator separator = NumberingSeparator::None;
};

FoundForm find_form(std::string_view subject) {
  for (const FormPattern& candidate : kFormPatterns) {
    if (std::optional<MatchSpan> match = candidate.pattern.get().search(subject)) {
      return {&candidate, match->end, separator_at(subject, match->end)};
    }
  }
  return {};
}

// The start of a text the form patterns read: up to and including the first character they do
// not take (closed), else the whole text.
struct FormWindow {
  std::string_view text;
  bool closed = false;
};

FormWindow form_window(std::string_view text) {
  const std::optional<MatchSpan> run = kFormCharacters.get().search(text);
  std::size_t end = run ? run->end : 0;
  if (end >= text.size()) return {text, false};
  utf8_next(text, end);
  return {text.substr(0, end), true};
}

// What the form patterns find in a Word numbering label; none when they read past its end, into
// the heading's text.
struct LabelForm {
  std::shared_ptr<const std::string> label;  // keeps the key's address taken
  std::optional<FoundForm> found;
};
// By label: the headings of one list level share its label, which is then read once, however
// long it is.
using LabelForms = std::unordered_map<const std::string*, LabelForm>;

// A heading's number as the reader sees it, and the start of the heading shown in a finding.
struct HeadingNumber {
  FoundForm found;
  std::string excerpt;
};

// The number of a heading whose text follows Word's label.
HeadingNumber word_numbered_heading(const std::shared_ptr<const std::string>& label,
                                    std::string_view text, LabelForms& label_forms) {
  LabelForm& known = label_forms[label.get()];
  if (!known.label) {
    known.label = label;
    const FormWindow window = form_window(*label);
    if (window.closed) known.found = find_form(window.text);
  }
  HeadingNumber number;
  if (known.found) {
    number.found = *known.found;
  } else {
    std::string subject = *label;
    subject += form_window(text).text;
    number.found = find_form(subject);
  }
  // The excerpt's characters lie in the first bytes of the label and text.
  std::string head = label->substr(0, kHeadingExcerptBytes);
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
    const std::shared_ptr<const std::string> label =
        shared_list_label(context.style_sheet.numbering, props.num_id, props.ilvl.value_or(0));
    if (!label) return;
    number = word_numbered_heading(label, text, label_forms);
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
  return patterns_ready({&kFormCharacters, &kChineseNumeral, &kDottedNumber, &kAllDigits,
                         &kLeadingNumeral, &kTypedChinese, &kTypedDotted, &kTypedPlain});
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
