#include "checks/paragraph.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "checks/common/labels.h"
#include "checks/common/scoping.h"
#include "findings/finding.h"
#include "loader/parts.h"
#include "resolver/cascade.h"
#include "resolver/props.h"
#include "text/numbers.h"
#include "text/pystr.h"
#include "text/shared_text.h"
#include "text/text_case.h"

namespace velqor {

namespace {

// Room for a fixed-point double (up to 309 integer digits), its sign and decimals.
constexpr std::size_t kFixedTextCapacity = 400;
// Half-points of the built-in run size, for a cascade that somehow yields none.
constexpr std::int64_t kBuiltInHalfPoints = 21;
// Twips per line of single spacing, the unit of w:line under the auto rule.
constexpr double kTwipsPerLine = 240.0;

std::string fixed_text(double value, int decimals) {
  if (std::isnan(value)) return "nan";  // Python writes every NaN without a sign
  char buffer[kFixedTextCapacity];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

std::string without_suffix(std::string text, std::string_view suffix) {
  if (text.size() >= suffix.size() &&
      std::string_view(text).substr(text.size() - suffix.size()) == suffix) {
    text.resize(text.size() - suffix.size());
  }
  return text;
}

// Characters of an indent given in hundredths of a character or in twips: the hundredths when
// set and not 0, else the twips at the paragraph's font size, else 0. None when the twips are
// needed and the font size is 0.
std::optional<double> indent_chars(std::optional<std::int64_t> hundredths,
                                   std::optional<std::int64_t> twips, double size_points) {
  if (hundredths && *hundredths != 0) return static_cast<double>(*hundredths) / 100.0;
  if (!twips) return 0.0;
  if (size_points == 0) return std::nullopt;
  return static_cast<double>(*twips) / 20.0 / size_points;
}

// Texts the group writes finding after finding from the same few values: a rule's expected
// value, and the few values a bid's paragraphs hold. Kept by what they say (`what`, `kind`) and
// the value, bit for bit (-0.0 and 0.0 are written differently); the first ones only, so that a
// document of a thousand values costs a bounded search per finding.
class KnownTexts {
 public:
  template <class Make>
  std::string get(std::string_view what, int kind, double value, Make make) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (const Entry& known : entries_) {
      if (known.bits == bits && known.kind == kind && known.what == what) return known.text;
    }
    std::string text = make();
    if (entries_.size() < kMaxKept) entries_.push_back({what, kind, bits, text});
    return text;
  }

  // The kind of the w:lineRule of `props`. Paragraphs of one style share their folded properties,
  // and with them the value, however long; paragraphs of their own properties have folds of their
  // own that still share the one value they inherit. So the kind is kept by the value's buffer
  // (the text is kept too, so that its address names it), and each value is classed once.
  LineSpacingKind line_rule_kind(const ParagraphProps& props) {
    const SharedText& rule = *props.line_rule;
    auto [known, added] = rule_kinds_.try_emplace(rule.buffer_id(), rule, LineSpacingKind::Auto);
    if (added) known->second.second = line_spacing_kind(py_strip(rule));
    return known->second.second;
  }

 private:
  static constexpr std::size_t kMaxKept = 32;
  struct Entry {
    std::string_view what;  // a literal
    int kind = 0;
    std::uint64_t bits = 0;
    std::string text;
  };
  std::vector<Entry> entries_;
  std::unordered_map<const void*, std::pair<SharedText, LineSpacingKind>> rule_kinds_;
};

class CellDirections {
 public:
  bool vertical(XmlNode cell) {
    auto [known, added] = cells_.try_emplace(cell);
    if (added) known->second = sets_vertical_text(cell);
    return known->second;
  }

 private:
  static bool sets_vertical_text(XmlNode cell) {
    const XmlNode text_direction =
        cell.child(kWordNamespace, "tcPr").child(kWordNamespace, "textDirection");
    if (!text_direction) return false;
    const std::optional<std::string_view> value = text_direction.attribute(kWordNamespace, "val");
    return !(value && (*value == "lrTb" || *value == "tb" || *value == "lr"));
  }

  std::unordered_map<XmlNode, bool> cells_;
};

// The sub-checks of one paragraph against its scope's paragraph rule.
class ParagraphChecker {
 public:
  ParagraphChecker(const CheckContext& context, const Paragraph& paragraph, std::string_view scope,
                   const ParagraphRule& rule, std::vector<Finding>& findings, KnownTexts& known,
                   CellDirections& cells)
      : context_(context),
        paragraph_(paragraph),
        scope_(scope),
        rule_(rule),
        findings_(findings),
        known_(known),
        cells_(cells),
        shared_props_(shared_folded_paragraph_props(context.style_sheet, paragraph)),
        props_(*shared_props_),
        location_(paragraph) {}

  void run() {
    line_spacing();
    first_line_indent();
    alignment();
    spacing();
    outline();
    indent();
    shading();
    direction();
  }

 private:
  void add(std::string_view rule, Severity severity, std::string message, std::string expected,
           std::string actual) {
    std::string id;
    id.reserve(rule.size() + 1 + scope_.size());
    id.append(rule).append(".").append(scope_);
    findings_.push_back(finding_with_values(
        finding_new(context_, std::move(id), severity, location_.at(), std::move(message)),
        std::move(expected), std::move(actual)));
  }

  // The first run's font size in points; the run cascade is resolved only when a twips value
  // needs converting.
  double size_points() {
    if (!size_points_) {
      const EffectiveRunProps run = folded_first_run_props(context_.style_sheet, paragraph_);
      size_points_ = static_cast<double>(run.run_props.sz.value_or(kBuiltInHalfPoints)) * 0.5;
    }
    return *size_points_;
  }

  void line_spacing() {
    if (!rule_.line_spacing) return;
    const LineSpacingRule& wanted = *rule_.line_spacing;
    const LineSpacingKind expected_kind = line_spacing_kind(wanted.rule);
    const LineSpacingKind actual_kind =
        props_.line_rule ? known_.line_rule_kind(props_) : LineSpacingKind::Auto;
    const double line = static_cast<double>(props_.line.value_or(240));
    const double actual = actual_kind == LineSpacingKind::Auto ? line / kTwipsPerLine : line / 20.0;
    if (expected_kind == actual_kind && std::fabs(actual - wanted.value) <= wanted.tolerance) {
      return;
    }
    const int wanted_kind = static_cast<int>(expected_kind);
    std::string expected = known_.get("line spacing", wanted_kind, wanted.value, [&] {
      return line_spacing_label(wanted.value, expected_kind);
    });
    std::string message = known_.get("line spacing message", wanted_kind, wanted.value,
                                     [&] { return fmt::format("请将该段行距设为{}。", expected); });
    add("paragraph.line_spacing", Severity::Major, std::move(message), std::move(expected),
        known_.get("line spacing", static_cast<int>(actual_kind), actual,
                   [&] { return line_spacing_label(actual, actual_kind); }));
  }

  void first_line_indent() {
    if (!rule_.first_line_indent) return;
    const FirstLineIndentRule& wanted = *rule_.first_line_indent;
    double actual = 0.0;
    if (props_.ind_first_line_chars && *props_.ind_first_line_chars != 0) {
      actual = static_cast<double>(*props_.ind_first_line_chars) / 100.0;
    } else if (props_.ind_first_line) {
      const double size = size_points();
      actual = size == 0 ? 0.0 : static_cast<double>(*props_.ind_first_line) / 20.0 / size;
    }
    if (std::fabs(actual - wanted.chars) <= wanted.tolerance) return;
    const std::string chars = py_format_g(wanted.chars);
    add("paragraph.first_line_indent", Severity::Major,
        fmt::format("请将该段首行缩进设为 {} 字符（用段落对话框设置，不要用空格顶）。", chars),
        fmt::format("{} 字符", chars),
        fmt::format("{} 字符", without_suffix(fixed_text(actual, 2), ".00")));
  }

  void alignment() {
    if (!rule_.alignment) return;
    std::string_view actual = props_.jc ? std::string_view(*props_.jc) : std::string_view();
    if (actual.empty()) actual = "left";
    const std::string_view wanted = *rule_.alignment;
    if (normalize_alignment(actual) == normalize_alignment(wanted)) return;
    const std::string expected(alignment_label(wanted));
    add("paragraph.alignment", Severity::Major, fmt::format("请将该段对齐方式改为{}。", expected),
        expected, shown_value(alignment_label(actual)));
  }

  void spacing() {
    if (!rule_.spacing) return;
    const SpacingRule& wanted = *rule_.spacing;
    spacing_side("paragraph.spacing_before", "段前", wanted.before, props_.spacing_before,
                 wanted.tolerance);
    spacing_side("paragraph.spacing_after", "段后", wanted.after, props_.spacing_after,
                 wanted.tolerance);
  }

  void spacing_side(std::string_view rule, std::string_view label, std::optional<double> wanted,
                    std::optional<std::int64_t> value, double tolerance) {
    if (!wanted) return;
    const double actual = static_cast<double>(value.value_or(0));
    if (std::fabs(actual - *wanted) <= tolerance) return;
    std::string expected =
        known_.get("centimetres", 0, *wanted, [&] { return centimetre_text(*wanted); });
    std::string message = known_.get(
        rule, 0, *wanted, [&] { return fmt::format("请将该段{}间距改为{}。", label, expected); });
    add(rule, Severity::Minor, std::move(message), std::move(expected),
        known_.get("centimetres", 0, actual, [&] { return centimetre_text(actual); }));
  }

  void outline() {
    if (!rule_.outline_level) return;
    const std::int64_t wanted = *rule_.outline_level;
    const std::optional<std::uint32_t> actual = outline_level(context_.style_sheet, paragraph_);
    if (actual && static_cast<std::int64_t>(*actual) == wanted) return;
    add("paragraph.outline_level", Severity::Minor,
        fmt::format("该段大纲级别应为 {} 级，否则自动生成的目录会错行。", wanted),
        fmt::format("{} 级", wanted), actual ? fmt::format("{} 级", *actual) : "正文级");
  }

  void indent() {
    if (!rule_.indent) return;
    const IndentRule& wanted = *rule_.indent;
    const bool left_needs_size =
        !(props_.ind_left_chars && *props_.ind_left_chars != 0) && props_.ind_left.has_value();
    const bool right_needs_size =
        !(props_.ind_right_chars && *props_.ind_right_chars != 0) && props_.ind_right.has_value();
    const double size = (left_needs_size || right_needs_size) ? size_points() : 0.0;
    const std::optional<double> left = indent_chars(props_.ind_left_chars, props_.ind_left, size);
    const std::optional<double> right =
        indent_chars(props_.ind_right_chars, props_.ind_right, size);
    // A size of 0 cannot turn twips into characters: nothing is known, so nothing is said.
    if (!left || !right) return;
    const bool left_off = wanted.left && std::fabs(*left - *wanted.left) > wanted.tolerance;
    const bool right_off = wanted.right && std::fabs(*right - *wanted.right) > wanted.tolerance;
    if (!left_off && !right_off) return;
    const std::string expected_left = format_chars_value(wanted.left.value_or(*left));
    const std::string expected_right = format_chars_value(wanted.right.value_or(*right));
    add("paragraph.indent", Severity::Major,
        fmt::format("请把该段的左右缩进改为左 {} 字符，右 {} 字符（段落 → 缩进 → 文本之前 / "
                    "文本之后）。",
                    expected_left, expected_right),
        fmt::format("左 {} 字符，右 {} 字符", expected_left, expected_right),
        fmt::format("左 {} 字符，右 {} 字符", format_chars_value(*left),
                    format_chars_value(*right)));
  }

  void shading() {
    if (!rule_.forbid_shading || !props_.shd_fill) return;
    const std::string_view fill = *props_.shd_fill;
    if (equals_ascii_ci(fill, "auto") || equals_ascii_ci(fill, "ffffff")) return;
    add("paragraph.shading", Severity::Major,
        "请去掉该段的底纹（段落 → 边框和底纹 → 底纹 → 无颜色）。", "无底纹",
        fmt::format("底纹 #{}", shown_value(fill, py_upper)));
  }

  void direction() {
    if (!rule_.require_ltr) return;
    if (props_.bidi == OnOff::on) {
      add("paragraph.direction", Severity::Major, "该段被设为从右到左排版，请改回从左到右横排。",
          "从左到右横排", "从右到左");
      return;
    }
    const XmlNode cell = paragraph_.node.ancestor(kWordNamespace, "tc");
    if (!cell || !cells_.vertical(cell)) return;
    add("paragraph.direction", Severity::Major, "该段所在单元格被设为竖排，请改回从左到右横排。",
        "从左到右横排", "竖排");
  }

  const CheckContext& context_;
  const Paragraph& paragraph_;
  std::string_view scope_;
  const ParagraphRule& rule_;
  std::vector<Finding>& findings_;
  KnownTexts& known_;
  CellDirections& cells_;
  const std::shared_ptr<const ParagraphProps> shared_props_;
  const ParagraphProps& props_;
  std::optional<double> size_points_;
  ParagraphLocation location_;  // shared by the paragraph's findings
};

}  // namespace

LineSpacingKind line_spacing_kind(std::string_view rule) {
  if (rule == "exact") return LineSpacingKind::Exact;
  if (rule == "atLeast") return LineSpacingKind::AtLeast;
  return LineSpacingKind::Auto;
}

std::string_view normalize_alignment(std::string_view value) {
  if (value == "start") return "left";
  if (value == "end") return "right";
  return value;
}

std::string line_spacing_label(double value, LineSpacingKind kind) {
  switch (kind) {
    case LineSpacingKind::Exact:
      return fmt::format("固定值 {} 磅", py_format_g(value));
    case LineSpacingKind::AtLeast:
      return fmt::format("最小值 {} 磅", py_format_g(value));
    case LineSpacingKind::Auto:
      break;
  }
  return fmt::format("{} 倍行距", py_format_g(value));
}

std::string format_chars_value(double value) {
  std::string text = without_suffix(fixed_text(value, 1), ".0");
  if (text == "-0") text = "0";
  return text;
}

FindingsResult check_paragraphs(const CheckContext& context) {
  std::vector<Finding> findings;
  KnownTexts known;
  CellDirections cells;
  for (std::size_t position = 0; position < context.paragraphs.size(); ++position) {
    const ScopeEntry* scope = scope_of_paragraph(context, position);
    if (scope == nullptr || !scope->rule->paragraph) continue;
    const Paragraph& paragraph = context.paragraphs[position];
    if (py_strip(paragraph_text(paragraph).text).empty()) continue;
    ParagraphChecker(context, paragraph, scope->name, *scope->rule->paragraph, findings, known,
                     cells)
        .run();
  }
  return findings;
}

}  // namespace velqor
