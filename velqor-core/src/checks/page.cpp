/*
 * Checks the page setup of each section of the main document against the rule set's page section
 * and gathers the results as findings. check_page reads the body and lists its sections. It builds
 * one SettingsRoot and one accepted-paper list, then runs a SectionChecker for each section,
 * calling paper size, orientation, margins, distances, gutter range and gutter position in that
 * order, all appending to one list. The settings part is read at most once, and only when a gutter
 * position must be decided. If that read fails, the group returns the error instead of any
 * findings. Page values are compared in twips and shown in centimetres.
 */
#include "checks/page.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "checks/common/labels.h"
#include "checks/common/sections.h"
#include "loader/parts.h"
#include "resolver/props.h"
#include "text/pystr.h"
#include "text/text_case.h"

namespace velqor {

namespace {

// Whether a paper name (already upper-cased) is a known paper whose sides match the page's.
bool paper_matches(std::string_view name, double short_side, double long_side) {
  // The first entry with the exact upper-cased name decides. A name missing from PAPER_SIZES
  // always yields false, so such a rule flags every section that has both sides set.
  for (const PaperSize& paper : PAPER_SIZES) {
    if (paper.name != name) continue;
    return std::fabs(short_side - paper.short_side) <= kPaperSideToleranceTwips &&
           std::fabs(long_side - paper.long_side) <= kPaperSideToleranceTwips;
  }
  return false;
}

// One margin side: the rule field, the w:pgMar attribute, the Chinese side name.
struct MarginSide {
  // A member pointer into MarginRule, so MARGIN_SIDES can drive one loop; a side the rule leaves
  // unset is skipped.
  std::optional<double> MarginRule::*rule;
  std::string_view attribute;
  std::string_view label;
  std::string_view rule_id;
};

// The array order is the order in which a section's margin findings are reported.
constexpr std::array<MarginSide, 4> MARGIN_SIDES = {{
    {&MarginRule::top, "top", "上", "page.margin.top"},
    {&MarginRule::bottom, "bottom", "下", "page.margin.bottom"},
    {&MarginRule::left, "left", "左", "page.margin.left"},
    {&MarginRule::right, "right", "右", "page.margin.right"},
}};

// One distance compared with distance_tolerance.
struct DistanceItem {
  std::optional<double> PageRules::*rule;
  std::string_view attribute;
  std::string_view label;
  std::string_view rule_id;
};

constexpr std::array<DistanceItem, 3> DISTANCE_ITEMS = {{
    {&PageRules::header_distance, "header", "页眉距边界", "page.header_distance"},
    {&PageRules::footer_distance, "footer", "页脚距边界", "page.footer_distance"},
    {&PageRules::gutter, "gutter", "装订线", "page.gutter"},
}};

std::string_view position_label(GutterPosition position) {
  return position == GutterPosition::Top ? "靠上" : "靠左";
}

// What the settings say of every section's gutter.
struct GutterSettings {
  bool mirror_margins = false;  // mirrored margins: the gutter lies on the inside
  bool at_top = false;          // the gutter lies at the top of the page
};

// Settings of the whole document, read the first time a section needs the gutter position.
class SettingsRoot {
 public:
  explicit SettingsRoot(const DocumentParts& parts) : parts_(parts) {}

  // Whether the settings switch on w:mirrorMargins and w:gutterAtTop (both off without a
  // settings part), or the message of a settings part that cannot be read or parsed. Read once
  // for every section that asks: a settings part may hold many children.
  Result<GutterSettings> gutter() {
    // loaded_ is set before the read, so a failed read is not retried; the stored message is
    // returned on every later call.
    if (!loaded_) {
      loaded_ = true;
      // With no settings part, both switches stay off and no error is recorded.
      if (parts_.settings) {
        Result<const XmlDocument*> tree = part_xml(parts_, *parts_.settings);
        if (!tree.ok()) {
          error_ = tree.error();
        } else {
          const XmlNode root = (*tree)->root_element();
          gutter_.mirror_margins = read_toggle_child(root, "mirrorMargins") == OnOff::on;
          gutter_.at_top = read_toggle_child(root, "gutterAtTop") == OnOff::on;
        }
      }
    }
    if (error_) return fail(*error_);
    return gutter_;
  }

 private:
  const DocumentParts& parts_;
  bool loaded_ = false;
  GutterSettings gutter_;
  std::optional<std::string> error_;
};

// The paper names a page may have, upper-cased, and their text for messages ("A4 或 B5").
struct AcceptedPapers {
  std::vector<std::string> names;
  std::string text;
};

AcceptedPapers accepted_papers(const PageRules& rules) {
  AcceptedPapers accepted;
  // Without a size, or with an empty one, names stays empty and paper_size says nothing;
  // allowed_sizes alone never takes effect.
  if (!rules.size || rules.size->empty()) return accepted;
  accepted.names.push_back(py_upper(*rules.size));
  for (const std::string& name : rules.allowed_sizes) accepted.names.push_back(py_upper(name));
  // For size "a4" and allowed_sizes {"b5"}, names is {"A4", "B5"} and text is "A4 或 B5".
  for (std::size_t i = 0; i < accepted.names.size(); ++i) {
    if (i > 0) accepted.text += " 或 ";
    accepted.text += accepted.names[i];
  }
  return accepted;
}

// The page setup of one section against the rules, one method per topic, in report order.
class SectionChecker {
 public:
  SectionChecker(const CheckContext& context, const PageRules& rules, const AcceptedPapers& papers,
                 SettingsRoot& settings, XmlNode sect_pr, std::string label,
                 std::vector<Finding>& out)
      : context_(context),
        rules_(rules),
        papers_(papers),
        settings_(settings),
        sect_pr_(sect_pr),
        pg_sz_(sect_pr.child(kWordNamespace, "pgSz")),
        pg_mar_(sect_pr.child(kWordNamespace, "pgMar")),
        label_(std::move(label)),
        out_(out) {}

  // Paper size, whichever way round the page is.
  void paper_size() {
    if (papers_.names.empty()) return;
    const std::optional<double> width = read_twips_attribute(pg_sz_, "w");
    const std::optional<double> height = read_twips_attribute(pg_sz_, "h");
    // A missing or zero dimension leaves the paper unknown, so no finding is made.
    if (!width || !height || *width == 0 || *height == 0) return;
    // Sorting the sides makes orientation irrelevant: a landscape 16838 × 11906 page becomes 11906
    // and 16838 and still matches A4.
    const double short_side = std::min(*width, *height);
    const double long_side = std::max(*width, *height);
    for (const std::string& name : papers_.names) {
      if (paper_matches(name, short_side, long_side)) return;
    }
    add("page.size", Severity::Major,
        fmt::format("{}的纸张尺寸不是 {}，请在页面设置中改正。", label_, papers_.text),
        papers_.text, fmt::format("{} × {}", centimetre_text(*width), centimetre_text(*height)));
  }

  // Orientation as declared; the page's dimensions play no part.
  void orientation() {
    if (!rules_.orientation || rules_.orientation->empty()) return;
    // A missing w:pgSz, a missing orient, or an empty orient all count as portrait; the comparison
    // with the rule's text is exact and case-sensitive.
    std::string_view orient = "portrait";
    if (std::optional<std::string_view> value =
            pg_sz_ ? pg_sz_.attribute(kWordNamespace, "orient") : std::nullopt;
        value && !value->empty()) {
      orient = *value;
    }
    if (orient == *rules_.orientation) return;
    const std::string_view expected = orientation_label(*rules_.orientation);
    add("page.orientation", Severity::Major, fmt::format("{}的纸张方向应为{}。", label_, expected),
        expected, orientation_label(orient));
  }

  void margins() {
    if (!rules_.margin) return;
    for (const MarginSide& side : MARGIN_SIDES) {
      // Applies the member pointer to the rule's MarginRule to get this side's wanted value.
      const std::optional<double>& wanted = (*rules_.margin).*side.rule;
      if (!wanted) continue;
      const std::optional<double> value = read_twips_attribute(pg_mar_, side.attribute);
      // A margin absent from w:pgMar is not reported; a difference exactly equal to the tolerance
      // passes.
      if (!value || std::fabs(*value - *wanted) <= rules_.margin->tolerance) continue;
      const std::string expected = centimetre_text(*wanted);
      add(side.rule_id, Severity::Major,
          fmt::format("{}的{}页边距不符，请在页面设置中改为{}。", label_, side.label, expected),
          expected, centimetre_text(*value));
    }
  }

  // Header and footer distances and the gutter width, each against one tolerance.
  void distances() {
    for (const DistanceItem& item : DISTANCE_ITEMS) {
      const std::optional<double>& wanted = rules_.*item.rule;
      if (!wanted) continue;
      const std::optional<double> value = read_twips_attribute(pg_mar_, item.attribute);
      // All three items share distance_tolerance and report at Minor, unlike margins, which have
      // their own tolerance and report at Major.
      if (!value || std::fabs(*value - *wanted) <= rules_.distance_tolerance) continue;
      const std::string expected = centimetre_text(*wanted);
      add(item.rule_id, Severity::Minor,
          fmt::format("{}的{}不符，请改为{}。", label_, item.label, expected), expected,
          centimetre_text(*value));
    }
  }

  void gutter_range() {
    if (!rules_.gutter_range) return;
    const GutterRange& range = *rules_.gutter_range;
    const double gutter = gutter_width();
    const double t = range.tolerance;
    std::optional<std::string> range_text;
    // The tolerance widens each bound outward. With max 567 and t 20, a gutter of 590 exceeds 587
    // and is reported. A range with neither bound never reports.
    if (range.min && range.max) {
      if (gutter < *range.min - t || gutter > *range.max + t) {
        range_text = fmt::format("{}–{}", centimetre_text(*range.min), centimetre_text(*range.max));
      }
    } else if (range.min) {
      if (gutter < *range.min - t) range_text = fmt::format("≥ {}", centimetre_text(*range.min));
    } else if (range.max) {
      if (gutter > *range.max + t) range_text = fmt::format("≤ {}", centimetre_text(*range.max));
    }
    if (!range_text) return;
    add("page.gutter", Severity::Minor,
        fmt::format("{}的装订线应为 {}，请在「布局 → 页边距 → 装订线」中修改。", label_,
                    *range_text),
        *range_text, centimetre_text(gutter));
  }

  // Where the gutter lies; only a section that has one is asked. Fails only when the settings
  // part cannot be read.
  Result<void, RunError> gutter_position() {
    if (!rules_.gutter_range) return {};
    const GutterRange& range = *rules_.gutter_range;
    // When any position is accepted, or the gutter is zero or absent, the settings part is never
    // read.
    if (range.position == GutterPosition::Any || !(gutter_width() > 0)) return {};
    Result<GutterSettings> settings = settings_.gutter();
    if (!settings.ok()) return unexpected(RunError::message(settings.error()));
    const std::string_view expected = position_label(range.position);
    // With mirrored margins the gutter is on the inside whatever position is wanted, so the
    // finding is a Review marked uncertain rather than a mismatch.
    if (settings->mirror_margins) {
      Finding& finding = add("page.gutter_position", Severity::Review,
                             "设了对称页边距，装订线位于内侧，请人工确认是否符合要求。", expected,
                             "对称页边距（装订线在内侧）");
      finding.certain = false;
      return {};
    }
    // Left is the default. gutterAtTop from the settings takes precedence over the section's own
    // rtlGutter, and a right-hand gutter never matches a wanted position.
    std::string_view actual = "靠左";
    bool differs = range.position != GutterPosition::Left;
    if (settings->at_top) {
      actual = "靠上";
      differs = range.position != GutterPosition::Top;
    } else if (read_toggle_child(sect_pr_, "rtlGutter") == OnOff::on) {
      actual = "靠右";
      differs = true;
    }
    if (!differs) return {};
    add("page.gutter_position", Severity::Minor,
        fmt::format("{}的装订线位置应为{}，请在「布局 → 页边距 → 装订线位置」中修改。", label_,
                    expected),
        expected, actual);
    return {};
  }

 private:
  // A missing gutter attribute counts as a width of 0.
  double gutter_width() const { return read_twips_attribute(pg_mar_, "gutter").value_or(0.0); }

  // Returns a reference to the pushed finding so the caller can adjust it. The reference is valid
  // only until the next push into out_.
  Finding& add(std::string_view rule_id, Severity severity, std::string message,
               std::string_view expected, std::string_view actual) {
    Finding finding = finding_new(context_, std::string(rule_id), severity,
                                  page_setup_location(label_), std::move(message));
    out_.push_back(
        finding_with_values(std::move(finding), std::string(expected), std::string(actual)));
    return out_.back();
  }

  // References to objects owned by check_page; a checker must not outlive the loop iteration that
  // creates it.
  const CheckContext& context_;
  const PageRules& rules_;
  const AcceptedPapers& papers_;
  SettingsRoot& settings_;
  XmlNode sect_pr_;
  XmlNode pg_sz_;
  XmlNode pg_mar_;
  std::string label_;
  std::vector<Finding>& out_;
};

}  // namespace

FindingsResult check_page(const CheckContext& context) {
  std::vector<Finding> findings;
  if (!context.rules.page) return findings;
  const PageRules& rules = *context.rules.page;

  Result<XmlNode> body = document_body(context.parts);
  // A missing or unreadable body stops the group before any section is checked.
  if (!body.ok()) return unexpected(RunError::message(body.error()));
  const std::vector<XmlNode> sections = document_sections(*body);
  SettingsRoot settings(context.parts);
  const AcceptedPapers papers = accepted_papers(rules);

  for (std::size_t index = 0; index < sections.size(); ++index) {
    // The label is built from a 1-based section number and the section count, and it appears in
    // every message and location.
    SectionChecker section(context, rules, papers, settings, sections[index],
                           section_label(index + 1, sections.size()), findings);
    section.paper_size();
    section.orientation();
    section.margins();
    section.distances();
    section.gutter_range();
    // The first settings failure ends the run, and the findings of earlier sections are not
    // returned.
    if (auto positioned = section.gutter_position(); !positioned) {
      return unexpected(positioned.error());
    }
  }
  return findings;
}

}  // namespace velqor
