// The font check group. Each run is resolved through the property cascade once; the sub-checks
// then only compare the folded values with the scope's font rule.
#include "checks/font.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "checks/common/scoping.h"
#include "checks/groups.h"
#include "findings/finding.h"
#include "resolver/cascade.h"
#include "ruleset/records/units.h"
#include "text/pystr.h"
#include "text/shared_text.h"
#include "text/text_case.h"
#include "xml/xml_ns.h"

namespace velqor {

namespace {

// Tolerance, in points, of the font size comparisons.
constexpr double kSizeTolerancePt = 0.01;
// Word's built-in font size (half-points) when the cascade somehow yields none.
constexpr std::int64_t kBuiltInSizeHalfPoints = 21;
// The character scale, in percent, that counts as standard.
constexpr std::int64_t kStandardScale = 100;

constexpr char32_t kIdeographicSpace = 0x3000;

bool is_on(OnOff value) { return value == OnOff::on; }

// An optional text that is missing or empty counts as `fallback`.
std::string_view value_or_blank(const std::optional<SharedText>& value, std::string_view fallback) {
  return value && !value->empty() ? std::string_view(*value) : fallback;
}

std::string normalize_font_name(std::string_view name) {
  const std::string_view stripped = py_strip(name);
  std::string without;
  without.reserve(stripped.size());
  for (std::size_t pos = 0; pos < stripped.size();) {
    const std::size_t start = pos;
    const char32_t cp = utf8_next(stripped, pos);
    if (cp != kIdeographicSpace) without.append(stripped.substr(start, pos - start));
  }
  return py_lower(without);
}

// Which classes of characters a run's text holds; only existence matters to the sub-checks.
// Each is looked for only when a sub-check has nothing else left to decide, since most runs
// pass on their fonts alone; the scan stops at the first character of the class.
class TextClasses {
 public:
  explicit TextClasses(std::string_view text) : text_(text) {}

  bool cjk() {
    if (!cjk_) cjk_ = holds([](CharClass c) { return c == CharClass::Cjk; });
    return *cjk_;
  }
  bool latin_or_digit() {
    if (!latin_or_digit_) {
      latin_or_digit_ =
          holds([](CharClass c) { return c == CharClass::Latin || c == CharClass::Digit; });
    }
    return *latin_or_digit_;
  }

 private:
  template <class Wanted>
  bool holds(Wanted wanted) const {
    for (std::size_t pos = 0; pos < text_.size();) {
      const auto byte = static_cast<unsigned char>(text_[pos]);
      // ASCII decodes to itself; only other characters need the decoder.
      char32_t cp = byte;
      if (byte < 0x80) {
        ++pos;
      } else {
        cp = utf8_next(text_, pos);
      }
      if (wanted(char_class_of(cp))) return true;
    }
    return false;
  }

  std::string_view text_;
  std::optional<bool> cjk_;
  std::optional<bool> latin_or_digit_;
};

constexpr std::string_view kIdPrefix = "font.";

std::string scoped_id(std::string_view key, std::string_view scope) {
  std::string id;
  id.reserve(kIdPrefix.size() + key.size() + 1 + scope.size());
  id.append(kIdPrefix).append(key).append(".").append(scope);
  return id;
}

// Whether `id` is scoped_id(key, scope).
bool is_scoped_id(std::string_view id, std::string_view key, std::string_view scope) {
  return id.size() == kIdPrefix.size() + key.size() + 1 + scope.size() &&
         id.starts_with(kIdPrefix) && id.substr(kIdPrefix.size(), key.size()) == key &&
         id[kIdPrefix.size() + key.size()] == '.' && id.ends_with(scope);
}

// The colour, highlight, emphasis and shading fill of one run's folded properties as the
// sub-checks compare and show them, each worked out on first use: lower-cased, and cut, as far as
// a finding shows it.
// Stripping reads the white space around a value, which a document may make as long as it likes:
// the colours are kept by their buffers (and the buffers with them, so that their addresses name
// them), and the runs that inherit one colour strip it once, however their other properties differ.
using StrippedColours = std::unordered_map<const void*, std::pair<SharedText, std::string>>;

class RunValueTexts {
 public:
  RunValueTexts(const RunProps& run, StrippedColours& colours) : run_(&run), colours_(&colours) {}

  // The colour, "auto" when absent or empty, stripped and lower-cased.
  const std::string& colour() {
    if (!colour_) {
      if (!run_->color || run_->color->empty()) {
        colour_ = "auto";
      } else {
        const SharedText& written = *run_->color;
        auto [known, added] = colours_->try_emplace(written.buffer_id(), written, std::string());
        if (added) known->second.second = shown_value(py_strip(written), py_lower);
        colour_ = known->second.second;
      }
    }
    return *colour_;
  }
  // The highlight, "none" when absent or empty, lower-cased.
  const std::string& highlight() {
    if (!highlight_) highlight_ = shown_value(value_or_blank(run_->highlight, "none"), py_lower);
    return *highlight_;
  }
  // The emphasis mark, "none" when absent or empty, lower-cased.
  const std::string& emphasis() {
    if (!emphasis_) emphasis_ = shown_value(value_or_blank(run_->em, "none"), py_lower);
    return *emphasis_;
  }
  // The shading fill lower-cased, to compare; empty when absent or empty.
  const std::string& fill_lower() {
    if (!fill_lower_) {
      fill_lower_ = run_->shd_fill ? shown_value(*run_->shd_fill, py_lower) : std::string();
    }
    return *fill_lower_;
  }
  // The shading fill as written, to show.
  const std::string& fill() {
    if (!fill_) fill_ = run_->shd_fill ? shown_value(*run_->shd_fill) : std::string();
    return *fill_;
  }

 private:
  const RunProps* run_;
  StrippedColours* colours_;
  std::optional<std::string> colour_;
  std::optional<std::string> highlight_;
  std::optional<std::string> emphasis_;
  std::optional<std::string> fill_lower_;
  std::optional<std::string> fill_;
};

// Answers the group computes for run after run with the same few inputs: a bid names few fonts
// and sizes, and a paragraph off its rule asks the same question of every run. Each list keeps
// the first answers only, so that a hostile document naming thousands of fonts costs a bounded
// search per run.
class KnownAnswers {
 public:
  // The folded properties the next questions' values come from: the runs that share them share
  // the value texts worked out from them.
  void borrow(std::shared_ptr<const EffectiveRunProps> props) { props_ = std::move(props); }

  // Whether the document's font name `actual` names the font the rule's `expected` names. The
  // answer is kept by the rule's name and by the buffer of the document's value (kept with the
  // answer, so that its address names it): the runs that inherit one value, however long, ask
  // with the same buffer, so each value is read once, never compared or copied again.
  bool fonts_equivalent(const std::string& expected, const SharedText& actual) {
    if (expected == actual.view()) return true;
    auto [known, added] =
        fonts_.try_emplace(FontKey{expected.data(), actual.buffer_id()}, actual, false);
    if (added) known->second.second = font_names_equivalent(expected, actual);
    return known->second.second;
  }

  // The value texts of `run`, the run properties of the borrowed properties when there are any:
  // the runs that share them, as the runs of a style do, share their texts too.
  RunValueTexts& value_texts(const RunProps& run) {
    if (!props_ || !values_ || values_for_ != props_) {
      values_.emplace(run, colours_);
      values_for_ = props_;
    }
    return *values_;
  }

  // format_font_size of `points`.
  std::string size_text(double points) {
    // Compared bit for bit: -0.0 and 0.0 are written differently.
    for (const SizeText& known : sizes_) {
      if (std::bit_cast<std::uint64_t>(known.points) == std::bit_cast<std::uint64_t>(points)) {
        return known.text;
      }
    }
    std::string text = format_font_size(points);
    if (sizes_.size() < kMaxKept) sizes_.push_back({points, text});
    return text;
  }

 private:
  static constexpr std::size_t kMaxKept = 16;
  // A rule's font name (its text lives as long as the rule set) and a document value's buffer.
  using FontKey = std::pair<const char*, const void*>;
  struct FontKeyHash {
    std::size_t operator()(const FontKey& key) const noexcept {
      return std::hash<const void*>()(key.first) * 31 + std::hash<const void*>()(key.second);
    }
  };
  struct SizeText {
    double points = 0.0;
    std::string text;
  };
  std::unordered_map<FontKey, std::pair<SharedText, bool>, FontKeyHash> fonts_;
  StrippedColours colours_;
  std::vector<SizeText> sizes_;
  std::shared_ptr<const EffectiveRunProps> props_;
  std::optional<RunValueTexts> values_;
  std::shared_ptr<const EffectiveRunProps> values_for_;  // the properties `values_` reads
};

// Appends one run's findings to the group's list. A rule id the paragraph has already reported
// (in the findings from `paragraph_start` on) is neither built nor reported again.
class RunFindings {
 public:
  RunFindings(const CheckContext& context, ParagraphLocation& location, std::uint32_t run_index,
              std::vector<Finding>& findings, std::size_t paragraph_start)
      : context_(context),
        location_(location),
        run_index_(run_index),
        findings_(findings),
        paragraph_start_(paragraph_start) {}

  bool wants(std::string_view rule_id) const {
    for (std::size_t i = paragraph_start_; i < findings_.size(); ++i) {
      if (findings_[i].rule_id == rule_id) return false;
    }
    return true;
  }

  // wants of scoped_id(key, scope), without building the id.
  bool wants(std::string_view key, std::string_view scope) const {
    for (std::size_t i = paragraph_start_; i < findings_.size(); ++i) {
      if (is_scoped_id(findings_[i].rule_id, key, scope)) return false;
    }
    return true;
  }

  void add(std::string rule_id, Severity default_severity, std::string message,
           std::string expected, std::string actual, bool certain = true) {
    Finding& finding = findings_.emplace_back(
        finding_with_values(finding_new(context_, std::move(rule_id), default_severity,
                                        location_.at(run_index_), std::move(message)),
                            std::move(expected), std::move(actual)));
    finding.certain = certain;
  }

 private:
  const CheckContext& context_;
  ParagraphLocation& location_;  // shared by the runs of one paragraph
  std::uint32_t run_index_;
  std::vector<Finding>& findings_;
  std::size_t paragraph_start_;
};

void check_east_asia_font(RunFindings& out, std::string_view scope, const FontRule& rule,
                          const FontSlots& fonts, TextClasses& classes, KnownAnswers& known) {
  if (!rule.eastasia || rule.eastasia->empty()) return;
  const std::string& expected = *rule.eastasia;
  if (fonts.east_asia.empty() || fonts.east_asia_builtin_only) {
    if (!out.wants("eastasia", scope) || !classes.cjk()) return;
    // The name shown is only Word's fallback, so the document never said which font it meant.
    std::string_view shown = !fonts.east_asia.empty() ? std::string_view(fonts.east_asia)
                                                      : std::string_view(fonts.ascii);
    if (shown.empty()) shown = "未知";
    out.add(scoped_id("eastasia", scope), Severity::Review,
            "该段的中文字体在文档里从未设置过，显示值是 Word 内置默认，不是文档的意思。"
            "需人工在 Word 中确认实际字体。",
            expected, fmt::format("{}（文档未指定）", shown_value(shown)), /*certain=*/false);
    return;
  }
  if (known.fonts_equivalent(expected, fonts.east_asia)) return;
  if (!out.wants("eastasia", scope) || !classes.cjk()) return;
  out.add(scoped_id("eastasia", scope), Severity::Major,
          fmt::format("请将该段中文字体改为{}。", expected), expected,
          shown_value(fonts.east_asia));
}

void check_ascii_font(RunFindings& out, std::string_view scope, const FontRule& rule,
                      const FontSlots& fonts, TextClasses& classes, KnownAnswers& known) {
  if (!rule.ascii || rule.ascii->empty()) return;
  const SharedText& actual = !fonts.ascii.empty() ? fonts.ascii : fonts.h_ansi;
  // No review variant here: Western text in the built-in Times New Roman is what bids expect.
  if (actual.empty() || fonts.ascii_builtin_only) return;
  const std::string& expected = *rule.ascii;
  if (known.fonts_equivalent(expected, actual)) return;
  if (!out.wants("ascii", scope) || !classes.latin_or_digit()) return;
  out.add(scoped_id("ascii", scope), Severity::Minor,
          fmt::format("请将该段西文与数字字体改为{}。", expected), expected, shown_value(actual));
}

void check_size(RunFindings& out, std::string_view scope, const FontRule& rule, double pt,
                KnownAnswers& known) {
  if (!rule.size || !(std::fabs(pt - *rule.size) > kSizeTolerancePt)) return;
  if (!out.wants("size", scope)) return;
  std::string expected = known.size_text(*rule.size);
  out.add(scoped_id("size", scope), Severity::Major, fmt::format("请将该段字号改为{}。", expected),
          expected, known.size_text(pt));
}

void check_size_range(RunFindings& out, std::string_view scope, const FontRule& rule, double pt,
                      KnownAnswers& known) {
  if (!rule.size_min && !rule.size_max) return;
  const bool too_small = rule.size_min && pt < *rule.size_min - kSizeTolerancePt;
  const bool too_large = rule.size_max && pt > *rule.size_max + kSizeTolerancePt;
  if (!too_small && !too_large) return;
  if (!out.wants("size_range", scope)) return;
  std::string range;
  std::string message;
  if (rule.size_min && rule.size_max) {
    // The larger bound first, as people say 三号至八号.
    range = fmt::format("{}至{}", known.size_text(*rule.size_max), known.size_text(*rule.size_min));
    message = fmt::format("请将该段字号调整到{}之间。", range);
  } else {
    range = rule.size_min ? fmt::format("不小于 {}", known.size_text(*rule.size_min))
                          : fmt::format("不大于 {}", known.size_text(*rule.size_max));
    message = fmt::format("请将该段字号调整为{}。", range);
  }
  out.add(scoped_id("size_range", scope), Severity::Major, std::move(message), std::move(range),
          known.size_text(pt));
}

void check_style_flag(RunFindings& out, std::string_view scope, std::string_view key,
                      std::string_view label, const std::optional<bool>& wanted, bool actual) {
  if (!wanted || *wanted == actual) return;
  if (!out.wants(key, scope)) return;
  out.add(scoped_id(key, scope), Severity::Major,
          fmt::format("请{}该段的{}。", *wanted ? "添加" : "取消", label),
          fmt::format("{}{}", *wanted ? "应" : "不应", label),
          fmt::format("{}{}", actual ? "已" : "未", label));
}

bool is_black(std::string_view colour) {
  return colour == "auto" || colour == "000000" || colour == "000" || colour == "black" ||
         colour == "windowtext";
}

void check_colour(RunFindings& out, std::string_view scope, const FontRule& rule,
                  RunValueTexts& values) {
  if (!rule.require_black) return;
  // Lower-cased only as far as it is shown: a longer colour than that is no name of black.
  const std::string& colour = values.colour();
  if (is_black(colour)) return;
  if (!out.wants("color", scope)) return;
  out.add(scoped_id("color", scope), Severity::Major,
          "正文出现彩色文字，是明显的标记手段，请改回黑色。", "黑色/自动",
          fmt::format("#{}", colour));
}

void check_char_metric(RunFindings& out, std::string_view scope, std::string_view key,
                       std::string_view label, std::string actual_text) {
  if (!out.wants(key, scope)) return;
  out.add(scoped_id(key, scope), Severity::Minor,
          fmt::format("招标文件要求{}为标准，请在「字体 → 高级」中改回默认值。", label),
          fmt::format("{}为标准", label), std::move(actual_text));
}

void check_char_metrics(RunFindings& out, std::string_view scope, const FontRule& rule,
                        const RunProps& run) {
  if (rule.standard_char_spacing && run.spacing && *run.spacing != 0) {
    check_char_metric(
        out, scope, "char_spacing", "字符间距",
        fmt::format("加宽/紧缩 {} 磅", py_format_g(static_cast<double>(*run.spacing) / 20.0)));
  }
  if (rule.standard_char_position && run.position && *run.position != 0) {
    check_char_metric(
        out, scope, "char_position", "字符位置",
        fmt::format("上下移 {} 磅", py_format_g(static_cast<double>(*run.position) * 0.5)));
  }
  // A scale of 0 is no scale at all.
  if (rule.standard_char_scale && run.w && *run.w != 0 && *run.w != kStandardScale) {
    check_char_metric(out, scope, "char_scale", "字符缩放", fmt::format("缩放 {}%", *run.w));
  }
}

void check_decorations(RunFindings& out, std::string_view scope, const FontRule& rule,
                       const RunProps& run, RunValueTexts& values) {
  if (!rule.forbid_decorations) return;
  struct Decoration {
    OnOff RunProps::*toggle;
    std::string_view name;
  };
  static constexpr Decoration kDecorations[] = {
      {&RunProps::strike, "删除线"},       {&RunProps::double_strike, "双删除线"},
      {&RunProps::emboss, "阳文"},         {&RunProps::imprint, "阴文"},
      {&RunProps::outline, "空心"},        {&RunProps::shadow, "阴影"},
      {&RunProps::small_caps, "小型大写"}, {&RunProps::caps, "全部大写"},
  };
  std::string joined;
  auto append = [&joined](std::string_view name) {
    if (!joined.empty()) joined.append("、");
    joined.append(name);
  };
  for (const Decoration& decoration : kDecorations) {
    if (is_on(run.*decoration.toggle)) append(decoration.name);
  }
  const std::string& em = values.emphasis();
  if (em != "none") append("着重号（" + em + "）");
  if (joined.empty()) return;
  if (!out.wants("decorations", scope)) return;
  out.add(scoped_id("decorations", scope), Severity::Major,
          fmt::format("招标文件要求常规字形、不得有任何修饰，请取消{}。", joined),
          "常规字形，无任何修饰", joined);
}

void check_highlight_and_shading(RunFindings& out, std::string_view scope, const FontRule& rule,
                                 const RunProps& run, RunValueTexts& values) {
  if (!rule.forbid_highlight) return;
  const std::string& highlight = values.highlight();
  if (highlight != "none") {
    if (out.wants("highlight", scope)) {
      out.add(scoped_id("highlight", scope), Severity::Major,
              "招标文件要求全文白底黑字，请取消文字突出显示。", "白底黑字",
              fmt::format("文字高亮：{}", highlight));
    }
  }
  if (run.shd_fill && !run.shd_fill->empty()) {
    const std::string& fill = values.fill_lower();
    if (fill != "ffffff" && fill != "auto" && fill != "none") {
      if (out.wants("shading", scope)) {
        out.add(scoped_id("shading", scope), Severity::Major,
                "招标文件要求全文白底黑字，请取消字符底纹。", "白底黑字",
                fmt::format("字符底纹：#{}", values.fill()));
      }
    }
  }
}

void check_hidden(RunFindings& out, const FontRule& rule, const RunProps& run) {
  if (!rule.forbid_hidden || !is_on(run.vanish)) return;
  // Hidden text is a leak wherever it stands, so its id carries no scope.
  constexpr std::string_view kId = "font.hidden";
  if (!out.wants(kId)) return;
  out.add(std::string(kId), Severity::Blocking,
          "该处文字被设为隐藏，屏幕和打印都看不到，但内容仍在文件里，是极隐蔽的泄密点。"
          "请删除该内容或取消隐藏属性后确认。",
          "不含隐藏文字", "含隐藏文字");
}

void run_sub_checks(RunFindings& out, std::string_view scope, const FontRule& rule,
                    const EffectiveRunProps& props, std::string_view run_text,
                    KnownAnswers& known) {
  const RunProps& run = props.run_props;
  TextClasses classes(run_text);
  const double pt = static_cast<double>(run.sz.value_or(kBuiltInSizeHalfPoints)) * 0.5;
  check_east_asia_font(out, scope, rule, props.fonts, classes, known);
  check_ascii_font(out, scope, rule, props.fonts, classes, known);
  check_size(out, scope, rule, pt, known);
  check_size_range(out, scope, rule, pt, known);
  check_style_flag(out, scope, "bold", "加粗", rule.bold, is_on(run.bold));
  check_style_flag(out, scope, "italic", "倾斜", rule.italic, is_on(run.italic));
  check_style_flag(out, scope, "underline", "下划线", rule.underline,
                   run.u && !run.u->empty() && *run.u != "none");
  RunValueTexts& values = known.value_texts(run);
  check_colour(out, scope, rule, values);
  check_char_metrics(out, scope, rule, run);
  check_decorations(out, scope, rule, run, values);
  check_highlight_and_shading(out, scope, rule, run, values);
  check_hidden(out, rule, run);
}

}  // namespace

CharClass char_class_of(char32_t cp) {
  if (cp >= U'0' && cp <= U'9') return CharClass::Digit;
  if ((cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
      (cp >= 0x20000 && cp <= 0x2FA1F) || (cp >= 0xF900 && cp <= 0xFAFF) ||
      (cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0xAC00 && cp <= 0xD7AF)) {
    return CharClass::Cjk;
  }
  if ((cp >= 0x2000 && cp <= 0x206F) || (cp >= 0x3000 && cp <= 0x303F) ||
      (cp >= 0xFF00 && cp <= 0xFFEF)) {
    return CharClass::Other;
  }
  if ((cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || (cp >= 0x1C && cp <= 0x1F) || cp == 0x85 ||
      cp == 0xA0 || cp == 0x1680) {
    return CharClass::Space;
  }
  if (cp < 0x80 || (cp >= 0xC0 && cp <= 0x24F)) return CharClass::Latin;
  return CharClass::Other;
}

std::vector<CharSegment> split_char_classes(std::string_view text) {
  std::vector<CharSegment> segments;
  std::size_t index = 0;
  for (std::size_t pos = 0; pos < text.size(); ++index) {
    const CharClass char_class = char_class_of(utf8_next(text, pos));
    if (segments.empty() || segments.back().char_class != char_class) {
      if (!segments.empty()) segments.back().end = index;
      segments.push_back({index, char_class, index});
    }
  }
  if (!segments.empty()) segments.back().end = index;
  return segments;
}

bool font_names_equivalent(std::string_view expected, std::string_view actual) {
  // Identical names normalise identically; most runs take this path, without case mapping.
  if (expected == actual) return true;
  const std::string want = normalize_font_name(expected);
  if (want.empty()) return true;
  const std::string have = normalize_font_name(actual);
  if (want == have) return true;
  for (const auto& group : FONT_ALIAS_GROUPS) {
    bool holds_expected = false;
    bool holds_actual = false;
    for (std::string_view name : group) {
      if (name.empty()) continue;
      holds_expected = holds_expected || name == want;
      holds_actual = holds_actual || name == have;
    }
    if (holds_expected) return holds_actual;
  }
  return false;
}

std::vector<Finding> check_run_fonts(const CheckContext& context, const Paragraph& paragraph,
                                     std::string_view scope_name, const FontRule& rule,
                                     const EffectiveRunProps& props, std::string_view run_text,
                                     std::uint32_t run_index) {
  std::vector<Finding> findings;
  ParagraphLocation location(paragraph);
  RunFindings out(context, location, run_index, findings, 0);
  KnownAnswers known;
  run_sub_checks(out, scope_name, rule, props, run_text, known);
  return findings;
}

FindingsResult check_fonts(const CheckContext& context) {
  std::vector<Finding> findings;
  const ParagraphScopes& scopes = paragraph_scopes(context);
  std::string text;
  KnownAnswers known;
  for (std::size_t position = 0; position < context.paragraphs.size(); ++position) {
    if (position >= scopes.size() || !scopes[position]) continue;
    const ScopeEntry& scope = context.scopes[*scopes[position]];
    if (scope.rule == nullptr || !scope.rule->font) continue;
    const FontRule& rule = *scope.rule->font;
    const Paragraph& paragraph = context.paragraphs[position];
    if (py_is_blank(paragraph_text(paragraph).text)) continue;

    // The paragraph's findings so far: each rule id is reported once per paragraph.
    const std::size_t paragraph_start = findings.size();
    ParagraphLocation location(paragraph);
    for (const RunRef& run : paragraph_runs(paragraph)) {
      text.clear();
      append_run_text(run.element, text);
      if (py_is_blank(text)) continue;
      const XmlNode rpr = run.element.child(ns::w, "rPr");
      // Values only: no message names a layer, and the folded form costs the same whatever the
      // length of the style chain behind the run.
      const std::shared_ptr<const EffectiveRunProps> props =
          shared_folded_run_props(context.style_sheet, paragraph, rpr);
      RunFindings out(context, location, run.index, findings, paragraph_start);
      known.borrow(props);
      run_sub_checks(out, scope.name, rule, *props, text, known);
    }
  }
  return findings;
}

}  // namespace velqor
