#include "checks/page.h"

#include <charconv>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "checks/common/labels.h"
#include "checks/common/sections.h"
#include "loader/parts.h"
#include "text/pystr.h"
#include "resolver/props.h"

namespace velqor {

namespace {

// Whether a paper name (already upper-cased) is a known paper whose sides match the page's.
bool paper_matches(std::string_view name, double short_side, double long_side) {
  for (const PaperSize& paper : PAPER_SIZES) {
    if (paper.name != name) continue;
    return std::fabs(short_side - paper.short_side) <= kPaperSideToleranceTwips &&
           std::fabs(long_side - paper.long_side) <= kPaperSideToleranceTwips;
  }
  return false;
}

// One margin side: the rule field, the w:pgMar attribute, the Chinese side name.
struct MarginSide {
  std::optional<double> MarginRule::*rule;
  std::string_view attribute;
  std::string_view label;
  std::string_view rule_id;
};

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

// Settings of the whole document, read the first time a section needs the gutter position.
class SettingsRoot {
 public:
  explicit SettingsRoot(const DocumentParts& parts) : parts_(parts) {}

  // The settings part's root element (an empty handle when the package has none), or the
  // message of a settings part that cannot be read or parsed.
  Result<XmlNode> get() {
    if (!loaded_) {
      loaded_ = true;
      if (parts_.settings) {
        Result<const XmlDocument*> tree = part_xml(parts_, *parts_.settings);
        if (!tree.ok()) {
          error_ = tree.error();
        } else {
          root_ = (*tree)->root_element();
        }
      }
    }
    if (error_) return fail(*error_);
    return root_;
  }

 private:
  const DocumentParts& parts_;
  bool loaded_ = false;
  XmlNode root_;
  std::optional<std::string> error_;
};

}  // namespace

FindingsResult check_page(const CheckContext& context) {
  std::vector<Finding> findings;
  if (!context.rules.page) return findings;
  const PageRules& rules = *context.rules.page;

  Result<XmlNode> body = document_body(context.parts);
  if (!body.ok()) return unexpected(RunError::message(body.error()));
  const std::vector<XmlNode> sections = document_sections(*body);
  SettingsRoot settings(context.parts);

  std::vector<std::string> accepted;
  if (rules.size && !rules.size->empty()) {
    accepted.push_back(upper_case_text(*rules.size));
    for (const std::string& name : rules.allowed_sizes) accepted.push_back(upper_case_text(name));
  }
  std::string accepted_text;
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    if (i > 0) accepted_text += " 或 ";
    accepted_text += accepted[i];
  }

  for (std::size_t index = 0; index < sections.size(); ++index) {
    const XmlNode sect_pr = sections[index];
    const std::string label = section_label(index + 1, sections.size());
    const XmlNode pg_sz = sect_pr.child(kWordNamespace, "pgSz");
    const XmlNode pg_mar = sect_pr.child(kWordNamespace, "pgMar");

    auto add = [&](std::string_view rule_id, Severity severity, std::string message,
                   std::string_view expected, std::string_view actual) -> Finding& {
      Finding finding = finding_new_message_string(context, rule_id, severity,
                                                   page_setup_location(label), std::move(message));
      findings.push_back(finding_with_values(std::move(finding), expected, actual));
      return findings.back();
    };

    // Paper size, whichever way round the page is.
    if (!accepted.empty()) {
      const std::optional<double> width = read_twips_attribute(pg_sz, "w");
      const std::optional<double> height = read_twips_attribute(pg_sz, "h");
      if (width && height) {
        const double short_side = std::min(*width, *height);
        const double long_side = std::max(*width, *height);
        bool matched = false;
        for (const std::string& name : accepted) {
          if (paper_matches(name, short_side, long_side)) {
            matched = true;
            break;
          }
        }
        if (!matched && *width != 0 && *height != 0) {
          add("page.size", Severity::Major,
              fmt::format("{}的纸张尺寸不是 {}，请在页面设置中改正。", label, accepted_text),
              accepted_text,
              fmt::format("{} × {}", centimetre_text(*width), centimetre_text(*height)));
        }
      }
    }

    // Orientation as declared; the page's dimensions play no part.
    if (rules.orientation && !rules.orientation->empty()) {
      std::string_view orient = "portrait";
      if (std::optional<std::string_view> value = pg_sz ? pg_sz.attribute(kWordNamespace, "orient")
                                                        : std::nullopt;
          value && !value->empty()) {
        orient = *value;
      }
      if (orient != *rules.orientation) {
        const std::string_view expected = orientation_label(*rules.orientation);
        add("page.orientation", Severity::Major,
            fmt::format("{}的纸张方向应为{}。", label, expected), expected,
            orientation_label(orient));
      }
    }

    if (rules.margin) {
      for (const MarginSide& side : MARGIN_SIDES) {
        const std::optional<double>& wanted = (*rules.margin).*side.rule;
        if (!wanted) continue;
        const std::optional<double> value = read_twips_attribute(pg_mar, side.attribute);
        if (!value) continue;
        if (std::fabs(*value - *wanted) <= rules.margin->tolerance) continue;
        const std::string expected = centimetre_text(*wanted);
        add(side.rule_id, Severity::Major,
            fmt::format("{}的{}页边距不符，请在页面设置中改为{}。", label, side.label, expected),
            expected, centimetre_text(*value));
      }
    }

    for (const DistanceItem& item : DISTANCE_ITEMS) {
      const std::optional<double>& wanted = rules.*item.rule;
      if (!wanted) continue;
      const std::optional<double> value = read_twips_attribute(pg_mar, item.attribute);
      if (!value) continue;
      if (std::fabs(*value - *wanted) <= rules.distance_tolerance) continue;
      const std::string expected = centimetre_text(*wanted);
      add(item.rule_id, Severity::Minor,
          fmt::format("{}的{}不符，请改为{}。", label, item.label, expected), expected,
          centimetre_text(*value));
    }

    if (!rules.gutter_range) continue;
    const GutterRange& range = *rules.gutter_range;
    const double gutter = read_twips_attribute(pg_mar, "gutter").value_or(0.0);
    const double t = range.tolerance;
    std::optional<std::string> range_text;
    if (range.min && range.max) {
      if (gutter < *range.min - t || gutter > *range.max + t) {
        range_text = fmt::format("{}–{}", centimetre_text(*range.min), centimetre_text(*range.max));
      }
    } else if (range.min) {
      if (gutter < *range.min - t) range_text = fmt::format("≥ {}", centimetre_text(*range.min));
    } else if (range.max) {
      if (gutter > *range.max + t) range_text = fmt::format("≤ {}", centimetre_text(*range.max));
    }
    if (range_text) {
      add("page.gutter", Severity::Minor,
          fmt::format("{}的装订线应为 {}，请在「布局 → 页边距 → 装订线」中修改。", label,
                      *range_text),
          *range_text, centimetre_text(gutter));
    }

    if (range.position == GutterPosition::Any || !(gutter > 0)) continue;
    Result<XmlNode> root = settings.get();
    if (!root.ok()) return unexpected(RunError::message(root.error()));
    const std::string_view expected = position_label(range.position);
    if (read_toggle_child(*root, "mirrorMargins") == OnOff::on) {
      Finding& finding = add("page.gutter_position", Severity::Review,
                             "设了对称页边距，装订线位于内侧，请人工确认是否符合要求。", expected,
                             "对称页边距（装订线在内侧）");
      finding.certain = false;
      continue;
    }
    std::string_view actual = "靠左";
    bool differs = range.position != GutterPosition::Left;
    if (read_toggle_child(*root, "gutterAtTop") == OnOff::on) {
      actual = "靠上";
      differs = range.position != GutterPosition::Top;
    } else if (read_toggle_child(sect_pr, "rtlGutter") == OnOff::on) {
      actual = "靠右";
      differs = true;
    }
    if (differs) {
      add("page.gutter_position", Severity::Minor,
          fmt::format("{}的装订线位置应为{}，请在「布局 → 页边距 → 装订线位置」中修改。", label,
                      expected),
          expected, actual);
    }
  }
  return findings;
}

}  // namespace velqor
