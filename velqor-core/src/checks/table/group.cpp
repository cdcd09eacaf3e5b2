#include "checks/table/table.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "checks/common/labels.h"
#include "checks/common/tables.h"
#include "checks/table/style_chain.h"
#include "loader/parts.h"
#include "model/walker.h"
#include "resolver/drawing_color.h"
#include "resolver/props.h"
#include "resolver/styles.h"
#include "text/numbers.h"
#include "text/pystr.h"
#include "xml/xml_ns.h"

namespace velqor {

namespace {

// Border widths are written in eighths of a point.
constexpr double kPointsPerBorderUnit = 0.125;
// A table width of type "pct" is in fiftieths of a percent of the text width.
constexpr double kPctFullWidth = 5000.0;

constexpr std::string_view kHeaderRepeatMessage =
    "长表格跨页后，续页没有表头，评委看不懂各列含义。请选中首行 →「表格属性 → "
    "行」勾选「在各页顶端以标题行"
    "形式重复出现」。（docx 不存分页，这里按行数判断表格可能跨页，请人工确认。）";
constexpr std::string_view kHeaderRepeatExpected = "首行设为「在各页顶端以标题行形式重复出现」";
constexpr std::string_view kOverflowMessage =
    "表格伸出了页边距，打印时右侧会被裁掉或压到装订线。请在「表格属性 → "
    "表格」中把宽度改为版心宽度，或设为"
    "「根据窗口自动调整」。";
constexpr std::string_view kBorderColorMessage =
    "招标文件要求所有文字、图表均为黑色，请把表格边框改为黑色。";

// Which of the table rules ask for a check.
struct ActiveRules {
  bool header_repeat = false;
  bool overflow = false;
  bool vertical_alignment = false;
  bool shading = false;
  bool alignment = false;
  bool border_color = false;
  bool border_width = false;
  bool border_style = false;
  // A border format opens the gate even when it names neither a width nor a style.
  bool border_format = false;

  bool any() const {
    return header_repeat || overflow || vertical_alignment || shading || alignment ||
           border_color || border_format;
  }
  bool borders() const { return border_color || border_width || border_style; }
};

ActiveRules active_rules(const TableRules& rules) {
  ActiveRules out;
  out.header_repeat = rules.repeat_header_min_rows && *rules.repeat_header_min_rows != 0;
  out.overflow = rules.forbid_overflow;
  out.vertical_alignment = rules.vertical_alignment && !rules.vertical_alignment->empty();
  out.shading = rules.forbid_shading;
  out.alignment = rules.alignment.has_value();
  out.border_color = rules.border_black;
  out.border_width = rules.border_format && rules.border_format->width;
  out.border_style = rules.border_format && rules.border_format->style;
  out.border_format = rules.border_format.has_value();
  return out;
}

// Python's round(): to the nearest whole number, halves to even.
double round_half_even(double value) {
  if (std::fabs(value - std::trunc(value)) == 0.5) return 2.0 * std::round(value / 2.0);
  return std::round(value);
}

// The first border that breaks each border rule, in the order the borders apply; borders
// switched off ("nil", "none") break none.
struct BorderBreaks {
  std::optional<std::string_view> color;  // the colour, trimmed, of the first coloured border
  std::optional<double> width;            // the points of the first border of another width
  std::optional<std::string_view> style;  // the line style of the first border of another style
};

// The width between a section's margins in twips (page width less the left and right margins
// and the gutter), or none when its w:pgSz or w:pgMar or one of their values is missing.
std::optional<double> section_text_width(XmlNode section) {
  const XmlNode pg_sz = section.child(ns::w, "pgSz");
  const XmlNode pg_mar = section.child(ns::w, "pgMar");
  if (!pg_sz || !pg_mar) return std::nullopt;
  const std::optional<double> page_width = read_twips_attribute(pg_sz, "w");
  const std::optional<double> left = read_twips_attribute(pg_mar, "left");
  const std::optional<double> right = read_twips_attribute(pg_mar, "right");
  if (!page_width || !left || !right) return std::nullopt;
  const double gutter = read_twips_attribute(pg_mar, "gutter").value_or(0.0);
  return *page_width - *left - *right - gutter;
}

// What the tables of one document share, worked out once for all of them.
struct SharedTableWork {
  TableStyleShadingCache shading;
  TableStyleChainCache chains;
  // The breaks of each style's w:tblBorders, by that element.
  std::unordered_map<XmlNode, BorderBreaks> style_border_breaks;
  // The text width of each section, by its w:sectPr: the tables of a section share it, and
  // finding its page size and margins walks the section's children.
  std::unordered_map<XmlNode, std::optional<double>> text_widths;

  std::optional<double> text_width(XmlNode section) {
    auto [kept, added] = text_widths.try_emplace(section);
    if (added) kept->second = section_text_width(section);
    return kept->second;
  }
};

// Everything a sub-check needs of one table.
struct TableJob {
  const CheckContext& context;
  const TableRules& rules;
  XmlNode body_section;  // the body's final w:sectPr, or an empty handle
  const BodyTable& entry;
  std::size_t number;
  const Paragraph& first_paragraph;
  std::vector<XmlNode> rows;
  std::vector<Finding>& findings;
  ParagraphLocation location;  // of first_paragraph, shared by the table's findings
  SharedTableWork& shared;

  Finding& add(std::string_view rule_id, Severity severity, std::string message,
               std::string expected, std::string actual) {
    findings.push_back(finding_with_values(
        finding_new(context, std::string(rule_id), severity, location.at(), std::move(message)),
        std::move(expected), std::move(actual)));
    return findings.back();
  }
};

void check_header_repeat(TableJob& job) {
  const std::int64_t minimum = *job.rules.repeat_header_min_rows;
  const std::int64_t rows = static_cast<std::int64_t>(job.rows.size());
  if (rows < minimum || rows < 1) return;
  const XmlNode tr_pr = job.rows.front().child(ns::w, "trPr");
  if (read_toggle_child(tr_pr, "tblHeader") == OnOff::on) return;
  Finding& finding =
      job.add("table.header_repeat", Severity::Minor, std::string(kHeaderRepeatMessage),
              std::string(kHeaderRepeatExpected),
              fmt::format("第 {} 个表格共 {} 行，首行未设标题行重复", job.number, rows));
  // Pagination is not stored in the file: a long table only may cross a page.
  finding.certain = false;
}

// The table's width in twips as Word lays it out, or none when it cannot be told.
std::optional<double> table_width(XmlNode table, double text_width) {
  const XmlNode tbl_w = table.child(ns::w, "tblPr").child(ns::w, "tblW");
  std::string_view type = "dxa";
  std::optional<double> value;
  if (tbl_w) {
    const std::string_view written = tbl_w.attribute(ns::w, "type").value_or(std::string_view());
    if (!written.empty()) type = written;
    value = read_twips_attribute(tbl_w, "w");
    if (value && *value == 0) value.reset();
  }
  if (value && type == "dxa") return *value;
  if (value && type == "pct") return round_half_even(*value * text_width / kPctFullWidth);

  double sum = 0;
  for (XmlNode column : table.child(ns::w, "tblGrid").children(ns::w, "gridCol")) {
    sum += read_twips_attribute(column, "w").value_or(0.0);
  }
  if (sum == 0) return std::nullopt;
  return sum;
}

void check_overflow(TableJob& job) {
  const XmlNode section = job.entry.section ? job.entry.section : job.body_section;
  if (!section) return;
  const std::optional<double> section_width = job.shared.text_width(section);
  if (!section_width) return;
  const double text_width = *section_width;

  const std::optional<double> width = table_width(job.entry.table, text_width);
  if (!width) return;
  const double indent =
      read_twips_attribute(job.entry.table.child(ns::w, "tblPr").child(ns::w, "tblInd"), "w")
          .value_or(0.0);
  const double total = *width + indent;
  if (!(total > text_width + job.rules.overflow_tolerance)) return;
  job.add("table.overflow", Severity::Major, std::string(kOverflowMessage),
          fmt::format("不超过版心宽度 {}", centimetre_text(text_width)),
          fmt::format("第 {} 个表格宽 {}，超出 {}", job.number, centimetre_text(total),
                      centimetre_text(total - text_width)));
}

void check_vertical_alignment(TableJob& job) {
  const std::string& wanted = *job.rules.vertical_alignment;
  std::size_t cells = 0;
  std::size_t mismatches = 0;
  std::set<std::string_view> labels;
  for (XmlNode row : job.rows) {
    for (XmlNode cell : children_named(row, "tc")) {
      ++cells;
      std::string_view value = cell.child(ns::w, "tcPr")
                                   .child(ns::w, "vAlign")
                                   .attribute(ns::w, "val")
                                   .value_or(std::string_view());
      if (value.empty()) value = "top";
      if (value == wanted) continue;
      ++mismatches;
      labels.insert(vertical_alignment_label(value));
    }
  }
  if (mismatches == 0) return;
  std::string joined;
  for (std::string_view label : labels) {
    if (!joined.empty()) joined += "、";
    joined += label;
  }
  const std::string_view label = vertical_alignment_label(wanted);
  job.add("table.vertical_alignment", Severity::Minor,
          fmt::format("请全选表格，在「表格属性 → 单元格」中统一设为{}。", label),
          fmt::format("单元格{}", label),
          fmt::format("第 {} 个表格有 {}/{} 个单元格为{}", job.number, mismatches, cells, joined));
}

void check_alignment(TableJob& job) {
  std::optional<std::string_view> value = table_jc(job.entry.table);
  if (!value) {
    if (const std::optional<std::string_view> style_id = table_style_id(job.entry.table)) {
      value = table_style_alignment(job.context.style_sheet, *style_id, job.shared.chains);
    }
  }
  std::string_view actual = value.value_or("left");
  if (actual == "start") actual = "left";
  if (actual == "end") actual = "right";
  const std::string& wanted = *job.rules.alignment;
  if (actual == wanted) return;
  const std::string_view wanted_label = table_alignment_label(wanted);
  job.add("table.alignment", Severity::Major,
          fmt::format("请把该表格的整体对齐方式改为{}（「表格属性 → 表格」）。", wanted_label),
          std::string(wanted_label), shown_value(table_alignment_label(actual)));
}

// Notes in `breaks` which rules the border breaks, where no earlier border broke them.
void note_border(BorderBreaks& breaks, const BorderAttrs& border, const TableRules& rules) {
  if (border.val && (*border.val == "nil" || *border.val == "none")) return;
  if (rules.border_black && !breaks.color && border.color) {
    const std::string_view color = trim_white_space(*border.color);
    if (is_colored_hex(color)) breaks.color = color;
  }
  const std::optional<BorderSpec>& format = rules.border_format;
  if (format && format->width && !breaks.width && border.sz) {
    const double points = *border.sz * kPointsPerBorderUnit;
    if (std::fabs(points - *format->width) > format->tolerance) breaks.width = points;
  }
  if (format && format->style && !breaks.style) {
    const std::string_view style = border.val.value_or("single");
    if (style != *format->style) breaks.style = style;
  }
}

void note_borders_of(BorderBreaks& breaks, XmlNode container, const TableRules& rules) {
  XmlNode cursor = container.first_child();
  while (const std::optional<BorderAttrs> border = next_border_attrs(cursor)) {
    note_border(breaks, *border, rules);
  }
}

// The breaks of the borders that apply to the table: its own w:tblBorders, else those of the
// nearest style that has any (sides are not merged across styles), then every cell's
// w:tcBorders.
BorderBreaks table_border_breaks(TableJob& job) {
  BorderBreaks breaks;
  if (const XmlNode own = job.entry.table.child(ns::w, "tblPr").child(ns::w, "tblBorders")) {
    note_borders_of(breaks, own, job.rules);
  } else if (const std::optional<std::string_view> style_id = table_style_id(job.entry.table)) {
    if (const XmlNode borders =
            table_style_borders(job.context.style_sheet, *style_id, job.shared.chains)) {
      auto [cached, added] = job.shared.style_border_breaks.try_emplace(borders);
      if (added) note_borders_of(cached->second, borders, job.rules);
      breaks = cached->second;
    }
  }
  for (XmlNode row : job.rows) {
    for (XmlNode cell : children_named(row, "tc")) {
      note_borders_of(breaks, cell.child(ns::w, "tcPr").child(ns::w, "tcBorders"), job.rules);
    }
  }
  return breaks;
}

void check_borders(TableJob& job) {
  const BorderBreaks breaks = table_border_breaks(job);
  if (breaks.color) {
    job.add("table.border_color", Severity::Major, std::string(kBorderColorMessage), "边框须为黑色",
            fmt::format("边框颜色 #{}", shown_value(*breaks.color)));
  }
  if (breaks.width) {
    const std::string wanted = py_format_g(*job.rules.border_format->width);
    job.add("table.border_width", Severity::Minor,
            fmt::format("请把该表格的边框宽度改为{} 磅（「表格属性 → 边框和底纹」）。", wanted),
            fmt::format("{} 磅", wanted), fmt::format("{} 磅", py_format_g(*breaks.width)));
  }
  if (breaks.style) {
    const std::string_view wanted_label = border_style_label(*job.rules.border_format->style);
    job.add("table.border_style", Severity::Minor,
            fmt::format("请把该表格的边框线型改为{}（「表格属性 → 边框和底纹」）。", wanted_label),
            std::string(wanted_label), shown_value(border_style_label(*breaks.style)));
  }
}

}  // namespace

std::string_view vertical_alignment_label(std::string_view value) {
  if (value == "top") return "顶端对齐";
  if (value == "center") return "居中";
  if (value == "bottom") return "底端对齐";
  return value;
}

std::string_view table_alignment_label(std::string_view value) {
  if (value == "left") return "左对齐";
  if (value == "center") return "居中";
  if (value == "right") return "右对齐";
  return value;
}

std::optional<BorderAttrs> next_border_attrs(XmlNode& cursor) {
  while (cursor && !cursor.is_element()) cursor = cursor.next_sibling();
  if (!cursor) return std::nullopt;
  const XmlNode element = cursor;
  cursor = cursor.next_sibling();
  BorderAttrs out;
  if (std::optional<std::string_view> val = element.attribute(ns::w, "val"); val && !val->empty()) {
    out.val = val;
  }
  out.color = element.attribute(ns::w, "color");
  out.sz = read_twips_attribute(element, "sz");
  return out;
}

std::vector<BorderAttrs> border_attrs_of(XmlNode container) {
  std::vector<BorderAttrs> out;
  XmlNode cursor = container.first_child();
  while (std::optional<BorderAttrs> border = next_border_attrs(cursor)) out.push_back(*border);
  return out;
}

FindingsResult check_tables(const CheckContext& context) {
  std::vector<Finding> findings;
  const TableRules& rules = context.rules.table;
  const ActiveRules active = active_rules(rules);
  if (!active.any()) return findings;

  Result<XmlNode> body = document_body(context.parts);
  if (!body.ok()) return unexpected(RunError::message(body.error()));
  const XmlNode body_section = body->child(ns::w, "sectPr");

  const std::unordered_map<XmlNode, const Paragraph*> firsts = first_paragraphs(context, *body);
  if (firsts.empty()) return findings;

  const std::vector<BodyTable> tables = body_tables_with_sections(*body);
  SharedTableWork shared;
  for (std::size_t index = 0; index < tables.size(); ++index) {
    const BodyTable& entry = tables[index];
    const auto first = firsts.find(entry.table);
    // A table without a walked paragraph has nowhere to anchor a finding; it keeps its number.
    if (first == firsts.end()) continue;
    TableJob job{context,
                 rules,
                 body_section,
                 entry,
                 index + 1,
                 *first->second,
                 children_named(entry.table, "tr"),
                 findings,
                 ParagraphLocation(*first->second),
                 shared};
    if (active.header_repeat) check_header_repeat(job);
    if (active.overflow) check_overflow(job);
    if (active.vertical_alignment) check_vertical_alignment(job);
    if (active.shading) {
      check_table_shading(context, job.first_paragraph, entry.table, job.number, findings,
                          shared.shading);
    }
    if (active.alignment) check_alignment(job);
    if (active.borders()) check_borders(job);
  }
  return findings;
}

}  // namespace velqor
