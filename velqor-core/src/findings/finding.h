// The finding record with its location, severity labels and one total order, its constructors,
// and the run error: what the checks make and the reports and the run read.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/walker.h"
#include "result.h"
#include "ruleset/records/severity.h"
#include "ruleset/records/types.h"
#include "text/shared_text.h"
#include "xml/xml.h"

namespace velqor {

// ---- Severity labels ----------------------------------------------------------------------------

// What the commented copy and the workbook show for each severity, indexed by its value.
inline constexpr std::array<std::string_view, SEVERITY_COUNT> SEVERITY_LABELS = {
    "废标风险", "严重", "轻微", "需人工复核"};

constexpr std::string_view severity_label(Severity severity) {
  return SEVERITY_LABELS[static_cast<std::size_t>(severity)];
}

// ---- Findings -----------------------------------------------------------------------------------

// Where a finding is. The texts are shared: a paragraph's findings hold one copy of each.
struct Location {
  // Story label of the paragraph ("document", header1, "footnotes" ...), or the fixed label of
  // a finding not tied to a paragraph ("document", "comments", "docProps").
  SharedText part;
  SharedText location;  // for a person; may be empty
  SharedText preview;   // paragraph_excerpt, or a text chosen by the check
  // The run of the paragraph concerned (numbered as paragraph_runs numbers them); none when the
  // finding concerns the paragraph as a whole or no paragraph.
  std::optional<std::uint32_t> run_index;
  std::uint32_t paragraph_index = 0;  // within its story; 0 when not tied to a paragraph
  friend bool operator==(const Location&, const Location&) = default;
};

// Characters of the paragraph text a finding concerns, end exclusive. Held in 32 bits: the
// reader bounds every part far below 2^32 code points, and a bid's findings each carry one.
struct CharRange {
  CharRange() = default;
  CharRange(std::size_t start_char, std::size_t end_char)
      : start(static_cast<std::uint32_t>(start_char)), end(static_cast<std::uint32_t>(end_char)) {}
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  friend bool operator==(const CharRange&, const CharRange&) = default;
};

// One finding of a check. A plain value whose texts are shared, never changed, between copies:
// a bid may carry tens of thousands of findings, most of them repeating a rule id, a paragraph's
// location or a message.
struct Finding {
  Location location;
  SharedText rule_id;   // dotted, group first: page.size, font.eastasia.body
  SharedText expected;  // what the rule requires, in words; may be empty
  SharedText actual;    // what the document has, in words; may be empty
  SharedText message;
  // Left empty by the constructors; a check may set it. No report reads it.
  std::optional<CharRange> char_range;
  bool certain = true;                   // cleared where a person must confirm the verdict
  Severity severity = Severity::Review;  // settled when made, never changed afterwards
  friend bool operator==(const Finding&, const Finding&) = default;
};

// ---- Run errors ---------------------------------------------------------------------------------

// Why a check run stopped; also what the check context and a check group return on failure.
struct RunError {
  enum class Kind : std::uint8_t {
    Message = 0,            // a finished message of a lower layer, in `text`
    InvalidScopeRegex = 1,  // `scope` names the scope, `text` holds the engine's error
    Cancelled = 2,          // the user asked to stop
    Excel = 3,              // the workbook writer's error, in `text`
  };
  Kind kind = Kind::Message;
  std::string text;
  std::string scope;

  static RunError message(std::string text) { return {Kind::Message, std::move(text), {}}; }
  static RunError invalid_scope_regex(std::string scope, std::string engine_error) {
    return {Kind::InvalidScopeRegex, std::move(engine_error), std::move(scope)};
  }
  static RunError cancelled() { return {Kind::Cancelled, {}, {}}; }
  static RunError excel(std::string writer_error) {
    return {Kind::Excel, std::move(writer_error), {}};
  }
  friend bool operator==(const RunError&, const RunError&) = default;
};

// "{0}", "作用域「{0}」的 regex 无效：{1}", "已取消" or "写出 Excel 失败：{0}".
std::string fmt_run_error(const RunError& error);

// What a check group returns: its findings in the order it made them, or why it failed.
using FindingsResult = Result<std::vector<Finding>, RunError>;

// ---- Finding constructors -----------------------------------------------------------------------
// Severity = effective_severity(rules, rule id, default); expected and actual empty; certain.

Finding finding_new(const RuleSet& rules, std::string rule_id, Severity default_severity,
                    Location location, std::string message);

// The same finding with both expected and actual replaced.
Finding finding_with_values(Finding finding, std::string expected, std::string actual);

// ---- Locations and previews ---------------------------------------------------------------------

// The location of a finding in a paragraph (texts copied, preview = paragraph_excerpt).
Location finding_location(const Paragraph& paragraph,
                          std::optional<std::uint32_t> run_index = std::nullopt);

// The location of a paragraph's findings, built on the first one and copied into the others:
// a paragraph off its rules often breaks several, and its preview reads the whole text.
class ParagraphLocation {
 public:
  explicit ParagraphLocation(const Paragraph& paragraph) : paragraph_(&paragraph) {}
  Location at(std::optional<std::uint32_t> run_index = std::nullopt);

 private:
  const Paragraph* paragraph_;
  std::optional<Location> built_;
};

// A location not tied to a paragraph: no run index, paragraph index 0; the part label as
// shown_part_label gives it.
Location location_in_part(std::string_view part, std::string_view location,
                          std::string_view preview);

// ---- Names and values of the document -----------------------------------------------------------

// Longest name or value of the document, in code points, that a finding shows whole. A font, a
// colour or a part's file name in a real document is far shorter; a document may write one of
// tens of thousands once, in a style or a part name, and every paragraph's finding would carry it.
inline constexpr std::size_t kShownValueMaxChars = 64;

// A value of the document as a finding shows it: whole up to kShownValueMaxChars code points,
// else the first kShownValueMaxChars followed by "…". With `map` (py_lower, py_upper), only the
// part shown is mapped.
std::string shown_value(std::string_view value, std::string (*map)(std::string_view) = nullptr);

// A part label as the findings of its part carry it: whole up to kShownValueMaxChars code points;
// a longer one cut as shown_value cuts it and followed by "#" and 16 hexadecimal digits of a hash
// of the whole label, so that two long names that begin alike stay two parts.
std::string shown_part_label(std::string_view label);

// Longest preview in code points before it is cut and "…" appended.
inline constexpr std::size_t kPreviewMaxChars = 30;

// A text as a preview: stripped of Python white space, tab and line feed as one space each,
// cut to 30 code points followed by "…" when longer.
std::string text_excerpt(std::string_view text);
// text_excerpt of the paragraph's visible text.
std::string paragraph_excerpt(const Paragraph& paragraph);

// ---- Order --------------------------------------------------------------------------------------

// Severity, part (bytes), paragraph index, run index (none first), rule id (bytes).
std::weak_ordering compare_findings(const Finding& a, const Finding& b);

// A sorted copy (stable: findings equal in every key keep their check order).
std::vector<Finding> sorted_findings(const std::vector<Finding>& findings);

inline Finding finding_clone(const Finding& finding) { return finding; }

}  // namespace velqor
