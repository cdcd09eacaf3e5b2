// Findings: constructors, previews, their one order, run error texts and the shared helpers.
#include "findings/finding.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

#include <fmt/format.h>

#include "ruleset/services.h"
#include "text/excerpt.h"
#include "text/pystr.h"
#include "xml/xml_ns.h"

namespace velqor {

std::string fmt_run_error(const RunError& error) {
  switch (error.kind) {
    case RunError::Kind::Message:
      return error.text;
    case RunError::Kind::InvalidScopeRegex:
      return fmt::format("作用域「{0}」的 regex 无效：{1}", error.scope, error.text);
    case RunError::Kind::Cancelled:
      return "已取消";
    case RunError::Kind::Excel:
      return fmt::format("写出 Excel 失败：{0}", error.text);
  }
  return error.text;
}

// ---- Constructors -----------------------------------------------------------------------------

Finding finding_new(const RuleSet& rules, std::string rule_id, Severity default_severity,
                    Location location, std::string message) {
  Finding finding;
  finding.severity = effective_severity(rules, rule_id, default_severity);
  finding.location = std::move(location);
  finding.rule_id = recurring_text(rule_id);
  finding.message = recurring_text(message);
  finding.certain = true;
  return finding;
}

Finding finding_with_values(Finding finding, std::string expected, std::string actual) {
  finding.expected = recurring_text(expected);
  finding.actual = recurring_text(actual);
  return finding;
}

// ---- Locations and previews -------------------------------------------------------------------

namespace {

// The part label a record's findings show. The records of one walk view one copy of their story's
// label in the walk's store: while that store lives its bytes stay, so the same view is the same
// label, shown once for all the story's records however long it is, never compared again.
SharedText shown_story_label(const Paragraph& paragraph) {
  struct Memo {
    std::weak_ptr<const RecordTexts> texts;  // expired: nothing kept
    std::string_view label;
    SharedText shown;
  };
  thread_local Memo memo;
  const std::string_view label = paragraph.label;
  if (paragraph.texts && !memo.texts.expired() && !memo.texts.owner_before(paragraph.texts) &&
      !paragraph.texts.owner_before(memo.texts) && memo.label.data() == label.data() &&
      memo.label.size() == label.size()) {
    return memo.shown;
  }
  // Part labels are few: findings of other stories in between share theirs too.
  SharedText shown = recurring_text(shown_part_label(label));
  if (paragraph.texts) memo = Memo{paragraph.texts, label, shown};
  return shown;
}

}  // namespace

Location finding_location(const Paragraph& paragraph, std::optional<std::uint32_t> run_index) {
  Location location;
  location.run_index = run_index;
  location.part = shown_story_label(paragraph);
  // Composed in a text kept between calls, then copied once into the record, whose findings all
  // share it.
  if (paragraph.location_text.empty()) {
    thread_local std::string where;
    where.clear();
    append_paragraph_location(paragraph, where);
    paragraph.location_text = where;
  }
  location.location = paragraph.location_text;
  // Short paragraphs (a caption, a blank to sign) recur word for word.
  location.preview = recurring_text(paragraph_excerpt(paragraph));
  location.paragraph_index = paragraph.index;
  return location;
}

Location ParagraphLocation::at(std::optional<std::uint32_t> run_index) {
  if (!built_) built_ = finding_location(*paragraph_);
  Location location = *built_;
  location.run_index = run_index;
  return location;
}

Location location_in_part(std::string_view part, std::string_view location,
                          std::string_view preview) {
  Location result;
  result.part = shown_part_label(part);
  result.location = location;
  result.preview = preview;
  return result;
}

std::string shown_value(std::string_view value, std::string (*map)(std::string_view)) {
  return bounded_excerpt(value, kShownValueMaxChars, map);
}

namespace {

// FNV-1a over the bytes: the same label gives the same digits on every machine and in every run.
std::uint64_t label_hash(std::string_view label) {
  constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
  constexpr std::uint64_t kPrime = 0x100000001b3ULL;
  std::uint64_t hash = kOffsetBasis;
  for (const char c : label) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kPrime;
  }
  return hash;
}

}  // namespace

std::string shown_part_label(std::string_view label) {
  const ExcerptHead excerpt = excerpt_head(label, kShownValueMaxChars);
  if (!excerpt.cut) return std::string(label);
  // A long name's findings come paragraph after paragraph: it is hashed once and only compared
  // for the next ones, which is many times faster.
  thread_local std::string last_label;
  thread_local std::string last_shown;
  if (label != last_label) {
    last_shown = fmt::format("{}{}#{:016x}", excerpt.head, kExcerptCutMark, label_hash(label));
    last_label = label;
  }
  return last_shown;
}

std::string text_excerpt(std::string_view text) {
  // Only the first kPreviewMaxChars code points are kept, so the rest is never copied.
  std::string excerpt = bounded_excerpt(py_strip(text), kPreviewMaxChars);
  std::replace_if(
      excerpt.begin(), excerpt.end(), [](char c) { return c == '\t' || c == '\n'; }, ' ');
  return excerpt;
}

std::string paragraph_excerpt(const Paragraph& paragraph) {
  return text_excerpt(paragraph_text(paragraph).text);
}

// ---- Order --------------------------------------------------------------------------------------

namespace {

// Byte order with unsigned bytes; a prefix sorts first. std::string_view::compare uses
// char_traits<char>, which compares as unsigned char, so it already gives this order.
std::weak_ordering compare_bytes(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  if (c < 0) return std::weak_ordering::less;
  if (c > 0) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

}  // namespace

std::weak_ordering compare_findings(const Finding& a, const Finding& b) {
  if (a.severity != b.severity) {
    return static_cast<unsigned>(a.severity) <=> static_cast<unsigned>(b.severity);
  }
  if (auto c = compare_bytes(a.location.part, b.location.part); c != 0) return c;
  if (a.location.paragraph_index != b.location.paragraph_index) {
    return a.location.paragraph_index <=> b.location.paragraph_index;
  }
  // No run index counts as -1: before every run of the same paragraph.
  const auto& ra = a.location.run_index;
  const auto& rb = b.location.run_index;
  if (ra.has_value() != rb.has_value()) {
    return ra.has_value() ? std::weak_ordering::greater : std::weak_ordering::less;
  }
  if (ra && *ra != *rb) return *ra <=> *rb;
  return compare_bytes(a.rule_id, b.rule_id);
}

std::vector<Finding> sorted_findings(const std::vector<Finding>& findings) {
  std::vector<Finding> sorted = findings;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Finding& a, const Finding& b) { return compare_findings(a, b) < 0; });
  return sorted;
}

}  // namespace velqor
