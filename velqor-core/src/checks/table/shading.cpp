#include "checks/table/shading.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "checks/common/labels.h"
#include "checks/table/table.h"
#include "model/content_wrappers.h"
#include "resolver/styles.h"
#include "text/numbers.h"
#include "text/pystr.h"
#include "text/text_case.h"
#include "xml/xml_ns.h"

namespace velqor {

namespace {

// Bits of a w:tblLook w:val that stand for each option when its own attribute is absent.
constexpr std::uint32_t kLookFirstRow = 0x0020;
constexpr std::uint32_t kLookLastRow = 0x0040;
constexpr std::uint32_t kLookFirstColumn = 0x0080;
constexpr std::uint32_t kLookLastColumn = 0x0100;
constexpr std::uint32_t kLookNoHBand = 0x0200;
constexpr std::uint32_t kLookNoVBand = 0x0400;
// Only the last three hexadecimal digits of w:val carry the options.
constexpr std::size_t kLookValueDigits = 3;

constexpr std::string_view kShadingMessage =
    "招标文件要求不得出现黑白之外的颜色，表格底纹同样算（纯灰色不在此列）。请全选表格，在「边框和底"
    "纹 → "
    "底纹」中设为「无颜色」。";
constexpr std::string_view kUndecidedMessage =
    "表格样式里定义了彩色的首行/"
    "镶边底纹，但该表格没有声明「表格样式选项」开关，程序判不了实际是否显"
    "示，请在 Word 里看一眼表头是否有颜色。";
constexpr std::string_view kShadingExpected = "表格无彩色底纹";

// The table style options a table declares.
struct TableLook {
  bool first_row = false;
  bool last_row = false;
  bool first_column = false;
  bool last_column = false;
  bool no_h_band = false;
  bool no_v_band = false;
};

std::string_view fill_of(XmlNode shd) {
  return shd.attribute(ns::w, "fill").value_or(std::string_view());
}

// The table's own style options, or none when it declares no w:tblLook.
std::optional<TableLook> read_table_look(XmlNode table) {
  const XmlNode look = table.child(ns::w, "tblPr").child(ns::w, "tblLook");
  if (!look) return std::nullopt;

  std::uint32_t bits = 0;
  const std::string_view val = look.attribute(ns::w, "val").value_or(std::string_view());
  if (!val.empty() && std::all_of(val.begin(), val.end(), is_hex_digit)) {
    const std::string_view tail =
        val.size() > kLookValueDigits ? val.substr(val.size() - kLookValueDigits) : val;
    for (char c : tail) bits = bits * 16 + static_cast<std::uint32_t>(hex_digit_value(c));
  }

  auto flag = [&](std::string_view name, std::uint32_t bit) {
    if (std::optional<std::string_view> text = look.attribute(ns::w, name)) {
      return *text == "1" || *text == "on" || *text == "true";
    }
    return (bits & bit) != 0;
  };
  TableLook out;
  out.first_row = flag("firstRow", kLookFirstRow);
  out.last_row = flag("lastRow", kLookLastRow);
  out.first_column = flag("firstColumn", kLookFirstColumn);
  out.last_column = flag("lastColumn", kLookLastColumn);
  out.no_h_band = flag("noHBand", kLookNoHBand);
  out.no_v_band = flag("noVBand", kLookNoVBand);
  return out;
}

// Whether a conditional part of this type is shown under the table's style options.
bool part_applies(std::string_view type, const TableLook& look) {
  if (type == "firstRow") return look.first_row;
  if (type == "lastRow") return look.last_row;
  if (type == "firstCol") return look.first_column;
  if (type == "lastCol") return look.last_column;
  if (type == "band1Horz" || type == "band2Horz") return !look.no_h_band;
  if (type == "band1Vert" || type == "band2Vert") return !look.no_v_band;
  if (type == "nwCell") return look.first_row && look.first_column;
  if (type == "neCell") return look.first_row && look.last_column;
  if (type == "swCell") return look.last_row && look.first_column;
  if (type == "seCell") return look.last_row && look.last_column;
  return false;
}

// The fills of the table's style chain, base style first, a later shading replacing (or, when
// uncoloured, cancelling) an earlier one of the same part.
TableStyleShading read_style_shading(const StyleSheet& sheet, std::string_view style_id) {
  TableStyleShading out;
  for (const Style* style : based_on_chain(sheet, style_id)) {
    if (!style || !style->node) continue;
    for (XmlNode shd : style->node.descendants(ns::w, "shd")) {
      if (wml::in_property_change(shd, style->node)) continue;
      const bool colored = is_colored_shading(shd);
      const XmlNode part = shd.ancestor(ns::w, "tblStylePr");
      if (part && style->node.is_ancestor_of(part)) {
        std::string type(part.attribute(ns::w, "type").value_or(std::string_view()));
        if (colored) {
          out.conditional[std::move(type)] = py_upper(fill_of(shd));
        } else {
          out.conditional.erase(type);
        }
      } else if (colored) {
        out.whole_table = py_upper(fill_of(shd));
      } else {
        out.whole_table.reset();
      }
    }
  }
  return out;
}

// Whether every cell of the table's first row carries its own shading (coloured or not), which
// hides the style's header-row fill.
bool header_cells_shaded(XmlNode table) {
  const XmlNode first_row = table.child(ns::w, "tr");
  if (!first_row) return false;
  const std::vector<XmlNode> cells = children_named(first_row, "tc");
  if (cells.empty()) return false;
  return std::all_of(cells.begin(), cells.end(), [](XmlNode cell) {
    return static_cast<bool>(cell.child(ns::w, "tcPr").child(ns::w, "shd"));
  });
}

}  // namespace

bool is_colored_shading(XmlNode shd) {
  const std::string fill = py_lower(fill_of(shd));
  if (fill.empty() || fill == "ffffff" || fill == "auto" || fill == "none") return false;
  if (py_char_count(fill) != 6) return false;
  const std::optional<std::array<std::int64_t, 3>> channels = rgb_hex_channels(fill);
  if (!channels) return false;
  const auto [low, high] = std::minmax_element(channels->begin(), channels->end());
  return *high - *low > kShadingChromaThreshold;
}

std::string join_color_list(const ColorList& colors) {
  std::string out;
  for (const std::string& entry : colors) {
    if (!out.empty()) out += "、#";
    out += entry;
  }
  return out;
}

std::vector<XmlNode> children_named(XmlNode element, std::string_view local_name) {
  std::vector<XmlNode> out;
  for (XmlNode child : children_through_wrappers(element)) {
    if (child.is(ns::w, local_name)) out.push_back(child);
  }
  return out;
}

std::string_view conditional_part_label(std::string_view type) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kLabels = {{
      {"firstRow", "首行"},
      {"lastRow", "末行"},
      {"firstCol", "首列"},
      {"lastCol", "末列"},
      {"band1Horz", "镶边行"},
      {"band2Horz", "镶边行"},
      {"band1Vert", "镶边列"},
      {"band2Vert", "镶边列"},
      {"nwCell", "左上角"},
      {"neCell", "右上角"},
      {"swCell", "左下角"},
      {"seCell", "右下角"},
  }};
  for (const auto& [name, label] : kLabels) {
    if (name == type) return label;
  }
  return type;
}

void check_table_shading(const CheckContext& context, const Paragraph& first_paragraph,
                         XmlNode table, std::size_t number, std::vector<Finding>& findings) {
  TableStyleShadingCache cache;
  check_table_shading(context, first_paragraph, table, number, findings, cache);
}

void check_table_shading(const CheckContext& context, const Paragraph& first_paragraph,
                         XmlNode table, std::size_t number, std::vector<Finding>& findings,
                         TableStyleShadingCache& cache) {
  ColorList colors;
  ColorList undecided;

  // Direct fills of cells and tables, nested tables included; paragraph and run shading inside
  // the cells is not a table fill.
  for (XmlNode shd : table.descendants(ns::w, "shd")) {
    const XmlNode parent = shd.parent();
    if (!parent.is(ns::w, "tcPr") && !parent.is(ns::w, "tblPr")) continue;
    if (wml::in_property_change(shd, table)) continue;
    if (is_colored_shading(shd)) colors.insert(py_upper(fill_of(shd)));
  }

  static const TableStyleShading kNoStyle;
  const TableStyleShading* style_fills = &kNoStyle;
  if (const std::optional<std::string_view> style_id = table_style_id(table)) {
    auto cached = cache.find(*style_id);
    if (cached == cache.end()) {
      cached =
          cache.emplace(std::string(*style_id), read_style_shading(context.style_sheet, *style_id))
              .first;
    }
    style_fills = &cached->second;
  }
  const TableStyleShading& style = *style_fills;
  const std::optional<TableLook> look = read_table_look(table);

  // A whole-table fill shows whatever the style options say.
  if (style.whole_table) colors.insert(fmt::format("{}（表格样式）", *style.whole_table));

  if (!style.conditional.empty()) {
    const bool header_hidden = look && header_cells_shaded(table);
    for (const auto& [type, fill] : style.conditional) {
      std::string entry = fmt::format("{}（表格样式·{}）", fill, conditional_part_label(type));
      if (!look) {
        // Without declared options Word's own defaults decide, which the file does not say.
        undecided.insert(std::move(entry));
      } else if (part_applies(type, *look)) {
        if (type == "firstRow" && header_hidden) continue;
        colors.insert(std::move(entry));
      }
    }
  }

  if (!colors.empty()) {
    Finding finding = finding_new(context, "table.shading", Severity::Major,
                                  finding_location(first_paragraph), std::string(kShadingMessage));
    findings.push_back(finding_with_values(
        std::move(finding), std::string(kShadingExpected),
        fmt::format("第 {} 个表格有彩色底纹：#{}", number, join_color_list(colors))));
  } else if (!undecided.empty()) {
    Finding finding =
        finding_new(context, "table.shading", Severity::Review, finding_location(first_paragraph),
                    std::string(kUndecidedMessage));
    finding = finding_with_values(
        std::move(finding), std::string(kShadingExpected),
        fmt::format("第 {} 个表格的样式带条件底纹：#{}", number, join_color_list(undecided)));
    finding.certain = false;
    findings.push_back(std::move(finding));
  }
}

}  // namespace velqor
