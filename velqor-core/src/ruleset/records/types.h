// The validated rule set: every section record with its defaults, and the names of its choices.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velqor {

// ---------------------------------------------------------------------------------------------
// Choice lists: the texts a rule file may write, in the order the choice message names them.

// `meta.mode`: anonymous bid, named bid, general.
inline constexpr std::array<std::string_view, 3> META_MODE_CHOICES = {"暗标", "明标", "通用"};
// `page.orientation`.
inline constexpr std::array<std::string_view, 2> ORIENTATION_CHOICES = {"portrait", "landscape"};
// `page.gutter_range.position`, indexed by `GutterPosition`.
inline constexpr std::array<std::string_view, 3> GUTTER_POSITION_NAMES = {"left", "top", "any"};
// `paragraph.alignment` of a style rule.
inline constexpr std::array<std::string_view, 5> PARAGRAPH_ALIGNMENT_CHOICES = {
    "left", "center", "right", "both", "distribute"};
// `paragraph.line_spacing.rule`.
inline constexpr std::array<std::string_view, 3> LINE_SPACING_RULE_CHOICES = {"auto", "exact",
                                                                              "atLeast"};
// `structure.numbering_levels[].format`, indexed by `NumberingForm` (ASCII parentheses).
inline constexpr std::array<std::string_view, 9> NUMBERING_FORM_NAMES = {
    "一", "(一)", "1", "1.1", "1.1.1", "1.1.1.1", "(1)", "1)", "①"};
// `structure.numbering_levels[].separators[]`, indexed by `NumberingSeparator`.
inline constexpr std::array<std::string_view, 4> NUMBERING_SEPARATOR_NAMES = {"dunhao", "dot",
                                                                              "space", "none"};
// `headerfooter.header`, `.page_number` and `.toc`.
inline constexpr std::array<std::string_view, 3> HEADER_POLICY_CHOICES = {"forbid", "require",
                                                                          "ignore"};
// `headerfooter.footer`.
inline constexpr std::array<std::string_view, 4> FOOTER_POLICY_CHOICES = {
    "forbid", "require", "page_number_only", "ignore"};
// `layout.figures_placement`.
inline constexpr std::array<std::string_view, 3> FIGURES_PLACEMENT_CHOICES = {
    "at_end", "in_chapter", "ignore"};
// `style` of a border setting.
inline constexpr std::array<std::string_view, 5> BORDER_STYLE_CHOICES = {
    "single", "double", "dotted", "dashed", "thick"};
// `table.vertical_alignment`.
inline constexpr std::array<std::string_view, 3> TABLE_VERTICAL_ALIGNMENT_CHOICES = {
    "top", "center", "bottom"};
// `table.alignment`.
inline constexpr std::array<std::string_view, 3> TABLE_ALIGNMENT_CHOICES = {"left", "center",
                                                                            "right"};
// Values of `severity_overrides`.
inline constexpr std::array<std::string_view, 4> SEVERITY_NAMES = {"blocking", "major", "minor",
                                                                   "review"};

// ---------------------------------------------------------------------------------------------
// meta

struct RuleMeta {
  std::string project;
  std::string source;
  std::string created;
  std::string reviewer_name = "格式检查";  // author of the comments in the annotated copy
  std::string reviewer_initials = "FC";
  std::string mode = "暗标";  // one of META_MODE_CHOICES
  friend bool operator==(const RuleMeta&, const RuleMeta&) = default;
};

// The `meta` of a rule set that has none.
RuleMeta meta_default();

// ---------------------------------------------------------------------------------------------
// page (lengths in twips)

enum class GutterPosition : std::uint8_t { Left = 0, Top = 1, Any = 2 };

std::string_view gutter_position_name(GutterPosition position);
std::optional<GutterPosition> gutter_position_from_name(std::string_view name);

// Default of the three page tolerances: 1.4 pt, just under 0.05 cm.
inline constexpr double PAGE_TOLERANCE_TWIPS = 28.0;

struct MarginRule {
  std::optional<double> top;
  std::optional<double> bottom;
  std::optional<double> left;
  std::optional<double> right;
  double tolerance = PAGE_TOLERANCE_TWIPS;
  friend bool operator==(const MarginRule&, const MarginRule&) = default;
};

struct GutterRange {
  std::optional<double> min;
  std::optional<double> max;
  GutterPosition position = GutterPosition::Any;
  double tolerance = PAGE_TOLERANCE_TWIPS;
  friend bool operator==(const GutterRange&, const GutterRange&) = default;
};

struct PageRules {
  std::optional<std::string> size;  // paper-size name as written
  std::vector<std::string> allowed_sizes;
  std::optional<std::string> orientation;  // one of ORIENTATION_CHOICES
  std::optional<MarginRule> margin;
  std::optional<double> header_distance;
  std::optional<double> footer_distance;
  std::optional<double> gutter;
  std::optional<GutterRange> gutter_range;
  double distance_tolerance = PAGE_TOLERANCE_TWIPS;
  friend bool operator==(const PageRules&, const PageRules&) = default;
};

// ---------------------------------------------------------------------------------------------
// scopes: style rules

struct ScopeMatch {
  std::vector<std::string> style_in;
  std::vector<std::string> style_not_in;
  std::optional<std::int64_t> outline_level;
  std::optional<bool> in_table;
  std::optional<bool> in_textbox;
  std::optional<bool> in_header;
  std::optional<std::string> regex;  // compiled by the check run, not here
  friend bool operator==(const ScopeMatch&, const ScopeMatch&) = default;
};

struct FontRule {
  std::optional<std::string> eastasia;
  std::optional<std::string> ascii;
  std::optional<double> size;  // points
  std::optional<double> size_min;
  std::optional<double> size_max;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> underline;
  bool require_black = false;
  bool forbid_hidden = true;  // the one style-rule switch that is on by default
  bool standard_char_spacing = false;
  bool standard_char_position = false;
  bool standard_char_scale = false;
  bool forbid_decorations = false;
  bool forbid_highlight = false;
  friend bool operator==(const FontRule&, const FontRule&) = default;
};

struct LineSpacingRule {
  std::string rule = "auto";  // one of LINE_SPACING_RULE_CHOICES
  double value = 0.0;         // multiple of single spacing (auto) or points (exact, atLeast)
  double tolerance = 0.01;    // in the unit of `value`
  friend bool operator==(const LineSpacingRule&, const LineSpacingRule&) = default;
};

struct FirstLineIndentRule {
  double chars = 0.0;
  double tolerance = 0.5;
  friend bool operator==(const FirstLineIndentRule&, const FirstLineIndentRule&) = default;
};

struct SpacingRule {
  std::optional<double> before;  // twips
  std::optional<double> after;   // twips
  double tolerance = 20.0;       // twips
  friend bool operator==(const SpacingRule&, const SpacingRule&) = default;
};

struct IndentRule {
  std::optional<double> left;  // characters
  std::optional<double> right;
  double tolerance = 0.5;
  friend bool operator==(const IndentRule&, const IndentRule&) = default;
};

struct ParagraphRule {
  std::optional<LineSpacingRule> line_spacing;
  std::optional<FirstLineIndentRule> first_line_indent;
  std::optional<std::string> alignment;  // one of PARAGRAPH_ALIGNMENT_CHOICES
  std::optional<SpacingRule> spacing;
  std::optional<std::int64_t> outline_level;
  std::optional<IndentRule> indent;
  bool forbid_shading = false;
  bool require_ltr = false;
  friend bool operator==(const ParagraphRule&, const ParagraphRule&) = default;
};

struct StyleRule {
  ScopeMatch match;
  std::optional<FontRule> font;
  std::optional<ParagraphRule> paragraph;
  std::int64_t priority = 0;
  friend bool operator==(const StyleRule&, const StyleRule&) = default;
};

// ---------------------------------------------------------------------------------------------
// identity

struct IdentityRules {
  std::vector<std::string> blacklist;
  bool check_doc_properties = true;
  bool check_generic_patterns = true;
  bool check_revisions = true;
  bool check_comments = true;
  bool check_field_codes = true;
  bool check_image_exif = true;
  bool review_all_images = true;
  std::string cross_check_with;  // empty: no comparison
  bool check_proprietary_codes = false;
  // Absent: no place-name search; present and empty: a search that excuses no name.
  std::optional<std::vector<std::string>> place_names;
  friend bool operator==(const IdentityRules&, const IdentityRules&) = default;
};

// ---------------------------------------------------------------------------------------------
// structure

struct PageCountRule {
  std::int64_t max = 0;  // 0: no limit
  std::int64_t min = 0;
  friend bool operator==(const PageCountRule&, const PageCountRule&) = default;
};

enum class NumberingForm : std::uint8_t {
  ChineseNumeral = 0,       // 一
  ParenChineseNumeral = 1,  // (一)
  Arabic = 2,               // 1
  Arabic2 = 3,              // 1.1
  Arabic3 = 4,              // 1.1.1
  Arabic4 = 5,              // 1.1.1.1
  ParenArabic = 6,          // (1)
  ArabicParen = 7,          // 1)
  Circled = 8,              // ①
};

enum class NumberingSeparator : std::uint8_t {
  Dunhao = 0,  // 、
  Dot = 1,     // .
  Space = 2,
  None = 3,  // the text follows the number directly
};

std::string_view numbering_form_name(NumberingForm form);
std::optional<NumberingForm> numbering_form_from_name(std::string_view name);
std::string_view numbering_separator_name(NumberingSeparator separator);
std::optional<NumberingSeparator> numbering_separator_from_name(std::string_view name);

// The record form of a numbering level: a form and what may follow the number.
struct NumberingLevelSpec {
  NumberingForm format = NumberingForm::ChineseNumeral;
  std::vector<NumberingSeparator> separators;  // at least one after validation
  friend bool operator==(const NumberingLevelSpec&, const NumberingLevelSpec&) = default;
};

// One item of `numbering_levels`: a text as written, or a record.
using NumberingLevel = std::variant<std::string, NumberingLevelSpec>;

struct StructureRules {
  std::optional<PageCountRule> pages;
  std::vector<NumberingLevel> numbering_levels;
  bool heading_continuity = false;
  std::vector<std::string> required_phrases;
  bool chapter_new_page = false;
  bool forbid_blank_pages = false;
  bool forbid_tables = false;
  bool forbid_figures = false;
  bool manual_numbering = false;
  bool duplicate_paragraphs = false;
  std::vector<std::string> attachment_new_page;
  friend bool operator==(const StructureRules&, const StructureRules&) = default;
};

// ---------------------------------------------------------------------------------------------
// headerfooter, cover, sealing

struct HeaderFooterRules {
  std::string header = "ignore";       // one of HEADER_POLICY_CHOICES
  std::string footer = "ignore";       // one of FOOTER_POLICY_CHOICES
  std::string page_number = "ignore";  // one of HEADER_POLICY_CHOICES
  std::string toc = "ignore";          // one of HEADER_POLICY_CHOICES
  bool page_number_must_be_field = false;
  bool toc_must_be_field = false;
  friend bool operator==(const HeaderFooterRules&, const HeaderFooterRules&) = default;
};

// The `headerfooter` of a rule set that has none.
HeaderFooterRules header_footer_default();

struct CoverRules {
  bool must_be_blank = false;
  std::vector<std::string> required_keywords;
  bool forbid = false;
  friend bool operator==(const CoverRules&, const CoverRules&) = default;
};

struct SealingRules {
  bool forbid_seal = false;
  bool require_seal = false;
  bool report_rsid = false;
  friend bool operator==(const SealingRules&, const SealingRules&) = default;
};

// ---------------------------------------------------------------------------------------------
// layout, punctuation, table

struct BorderSpec {
  std::optional<double> width;       // points, as written
  std::optional<std::string> style;  // one of BORDER_STYLE_CHOICES
  double tolerance = 0.1;            // points
  friend bool operator==(const BorderSpec&, const BorderSpec&) = default;
};

struct LayoutRules {
  std::optional<std::int64_t> max_consecutive_empty;
  std::string figures_placement = "ignore";  // one of FIGURES_PLACEMENT_CHOICES
  bool figures_at_end = false;
  bool require_grayscale_images = false;
  std::vector<std::string> drawing_regions;
  bool forbid_page_background = false;
  bool require_centered_figures = false;
  std::optional<BorderSpec> shape_border;
  friend bool operator==(const LayoutRules&, const LayoutRules&) = default;
};

struct PunctuationRules {
  bool chinese_only = false;
  bool english_context = false;
  bool forbid_multiple_spaces = false;
  bool forbid_leading_space = false;
  bool forbid_spaces = false;
  std::vector<std::string> special_symbols;  // each one code point
  friend bool operator==(const PunctuationRules&, const PunctuationRules&) = default;
};

// Default reach of a table beyond the text area: about 2 mm.
inline constexpr double TABLE_OVERFLOW_TOLERANCE_TWIPS = 113.0;

struct TableRules {
  std::optional<std::int64_t> repeat_header_min_rows;
  bool forbid_overflow = false;
  double overflow_tolerance = TABLE_OVERFLOW_TOLERANCE_TWIPS;  // twips
  std::optional<std::string> vertical_alignment;  // one of TABLE_VERTICAL_ALIGNMENT_CHOICES
  bool forbid_shading = false;
  std::optional<std::string> alignment;  // one of TABLE_ALIGNMENT_CHOICES
  bool border_black = false;
  std::optional<BorderSpec> border_format;
  friend bool operator==(const TableRules&, const TableRules&) = default;
};

// ---------------------------------------------------------------------------------------------
// The rule set

// One named scope, in rule-file order.
using NamedStyleRule = std::pair<std::string, StyleRule>;
// One severity override: a rule id or dotted prefix, and one of SEVERITY_NAMES.
using SeverityOverride = std::pair<std::string, std::string>;

struct RuleSet {
  RuleMeta meta = meta_default();
  std::vector<std::string> blacklist;  // as written; also merged into identity.blacklist
  std::optional<PageRules> page;
  std::vector<NamedStyleRule> scopes;
  IdentityRules identity;
  std::optional<StructureRules> structure;
  HeaderFooterRules headerfooter = header_footer_default();
  CoverRules cover;
  SealingRules sealing;
  LayoutRules layout;
  PunctuationRules punctuation;
  TableRules table;
  std::vector<SeverityOverride> severity_overrides;
  friend bool operator==(const RuleSet&, const RuleSet&) = default;
};

}  // namespace velqor
