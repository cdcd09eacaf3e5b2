/*
 * Decides whether Word shows a coloured fill in a table and appends at most one finding for it.
 * Direct w:shd fills under cell and table properties are collected first, then the table style's
 * fills, which TableStyleShadingCache builds once per style by applying each style's shadings over
 * those of the style below it. Each style's conditional-part fills are kept as a shared binary map
 * keyed by the bits of a per-cache type number, so styles of one chain share every untouched node.
 * The table's w:tblLook then picks which conditional parts count; without it, coloured conditional
 * fills can only be reported as undecided.
 */
#include "checks/table/shading.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "checks/common/labels.h"
#include "checks/table/style_chain.h"
#include "checks/table/table.h"
#include "findings/finding.h"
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

// A part map this deep holds every type number.
constexpr std::uint32_t kFullMapDepth = 32;

// The conditional parts a table's style options switch, by w:type, with their labels.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kPartLabels = {{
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

// The table style options a table declares.
struct TableLook {
  bool first_row = false;
  bool last_row = false;
  bool first_column = false;
  bool last_column = false;
  bool no_h_band = false;
  bool no_v_band = false;
};

// A missing w:fill gives an empty view, which is_colored_shading treats as no colour.
std::string_view fill_of(XmlNode shd) {
  return shd.attribute(ns::w, "fill").value_or(std::string_view());
}

// The table's own style options, or none when it declares no w:tblLook.
std::optional<TableLook> read_table_look(XmlNode table) {
  const XmlNode look = table.child(ns::w, "tblPr").child(ns::w, "tblLook");
  if (!look) return std::nullopt;

  std::uint32_t bits = 0;
  const std::string_view val = look.attribute(ns::w, "val").value_or(std::string_view());
  // Example: w:val "04A0" keeps the tail "4A0", so bits is 0x4A0 = 0x400 | 0x080 | 0x020: first
  // row, first column and no vertical banding. A value with any non-hex character leaves every bit
  // clear.
  if (!val.empty() && std::all_of(val.begin(), val.end(), is_hex_digit)) {
    const std::string_view tail =
        val.size() > kLookValueDigits ? val.substr(val.size() - kLookValueDigits) : val;
    for (char c : tail) bits = bits * 16 + static_cast<std::uint32_t>(hex_digit_value(c));
  }

  // An explicit attribute always wins over the bit, and any text other than "1", "on" or "true"
  // reads as off even when the bit is set.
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
  // Corner cells need both their row and their column option; an unknown type never applies.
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

// Whether every cell of the table's first row carries its own shading (coloured or not), which
// hides the style's header-row fill.
bool header_cells_shaded(XmlNode table) {
  // Only the table's first direct w:tr is looked at; a row without cells returns false so the
  // style's header fill still counts.
  const XmlNode first_row = table.child(ns::w, "tr");
  if (!first_row) return false;
  const std::vector<XmlNode> cells = children_named(first_row, "tc");
  if (cells.empty()) return false;
  return std::all_of(cells.begin(), cells.end(), [](XmlNode cell) {
    return static_cast<bool>(cell.child(ns::w, "tcPr").child(ns::w, "shd"));
  });
}

}  // namespace

std::optional<std::string_view> TableStyleFills::whole_table() const {
  if (fold_.whole_table == 0) return std::nullopt;
  // Fill numbers are stored plus one, so 0 can mean no fill.
  return cache_->fills_[fold_.whole_table - 1];
}

std::optional<std::string_view> TableStyleFills::part(std::string_view type) const {
  const auto number = cache_->type_numbers_.find(type);
  // A type this cache has never numbered cannot have a coloured fill in any style.
  if (number == cache_->type_numbers_.end()) return std::nullopt;
  const std::uint32_t slot = cache_->slot_of(fold_, number->second);
  if (slot == 0) return std::nullopt;
  return cache_->fills_[slot - 1];
}

void TableStyleFills::for_each_part(
    const std::function<void(std::string_view, std::string_view)>& visit) const {
  // The walk starts from type 0 and rebuilds each type number from the path it takes through the
  // map.
  cache_->visit_slots(fold_.parts, fold_.depth, 0, [&](std::uint32_t type, std::uint32_t slot) {
    visit(*cache_->types_[type], cache_->fills_[slot - 1]);
  });
}

// Node 0 is pushed as a placeholder so that index 0 can stand for the empty map.
TableStyleShadingCache::TableStyleShadingCache() : nodes_(1) {}

TableStyleFills TableStyleShadingCache::fills(const StyleSheet& sheet, std::string_view style_id) {
  // fold_style_chain is handed folds_ and extend, which is called with the fold below a style and
  // the style itself.
  const Fold fold =
      fold_style_chain(sheet.styles, table_style(sheet, style_id), folds_,
                       [this](Fold below, const Style& style) { return extend(below, style); });
  return TableStyleFills(*this, fold);
}

// The style's own shadings applied, in document order, over the fills of the chain below it.
TableStyleShadingCache::Fold TableStyleShadingCache::extend(Fold below, const Style& style) {
  // Starting from a copy is enough because with_slot copies the nodes it changes, so the maps in
  // below stay as they were for the styles that share them.
  Fold out = below;
  if (!style.node) return out;
  for (XmlNode shd : style.node.descendants(ns::w, "shd")) {
    // Shadings inside property-change records are skipped.
    if (wml::in_property_change(shd, style.node)) continue;
    const bool colored = is_colored_shading(shd);
    const XmlNode part = shd.ancestor(ns::w, "tblStylePr");
    // A w:shd outside any w:tblStylePr of this style sets the whole-table fill; later ones replace
    // earlier ones in document order, and an uncoloured one cancels it back to 0.
    if (!part || !style.node.is_ancestor_of(part)) {
      out.whole_table = colored ? add_fill(shd) : 0;
      continue;
    }
    const std::string_view type = part.attribute(ns::w, "type").value_or(std::string_view());
    if (colored) {
      // Numbers are handed out in order of first sight, from 0 upward.
      const std::uint32_t number = type_number(type);
      // A map too shallow for the number becomes the lower half of one a level deeper.
      while (out.depth < kFullMapDepth && (number >> out.depth) != 0) {
        if (out.parts != 0) {
          nodes_.push_back(Node{out.parts, 0});
          out.parts = static_cast<std::uint32_t>(nodes_.size() - 1);
        }
        ++out.depth;
      }
      out.parts = with_slot(out.parts, out.depth, number, add_fill(shd));
    } else if (const auto known = type_numbers_.find(type); known != type_numbers_.end()) {
      if (slot_of(out, known->second) != 0) {
        out.parts = with_slot(out.parts, out.depth, known->second, 0);
      }
    }
  }
  return out;
}

std::uint32_t TableStyleShadingCache::add_fill(XmlNode shd) {
  fills_.push_back(py_upper(fill_of(shd)));
  return static_cast<std::uint32_t>(fills_.size());
}

std::uint32_t TableStyleShadingCache::type_number(std::string_view type) {
  auto [it, added] =
      type_numbers_.try_emplace(std::string(type), static_cast<std::uint32_t>(types_.size()));
  if (added) types_.push_back(&it->first);
  return it->second;
}

// The map with the type's slot set (0 clears it): the nodes on the way to the slot are copied,
// the rest shared; a node left with two empty halves becomes the empty map.
std::uint32_t TableStyleShadingCache::with_slot(std::uint32_t map, std::uint32_t depth,
                                                std::uint32_t type, std::uint32_t slot) {
  // At depth 0 the map is the slot itself.
  if (depth == 0) return slot;
  Node node = map != 0 ? nodes_[map] : Node{0, 0};
  const std::size_t half = (type >> (depth - 1)) & 1U;
  const std::uint32_t changed = with_slot(node[half], depth - 1, type, slot);
  // When the half is unchanged the same map is returned and no node is pushed.
  if (changed == node[half]) return map;
  node[half] = changed;
  // Collapsing to 0 keeps slot_of and visit_slots from walking into maps that hold nothing.
  if (node[0] == 0 && node[1] == 0) return 0;
  nodes_.push_back(node);
  return static_cast<std::uint32_t>(nodes_.size() - 1);
}

std::uint32_t TableStyleShadingCache::slot_of(const Fold& fold, std::uint32_t type) const {
  // A number above the map's range cannot have a slot in it.
  if (fold.depth < kFullMapDepth && (type >> fold.depth) != 0) return 0;
  std::uint32_t map = fold.parts;
  // Reaching map 0 before depth 0 means the part is absent, and 0 is returned.
  for (std::uint32_t depth = fold.depth; depth > 0 && map != 0; --depth) {
    map = nodes_[map][(type >> (depth - 1)) & 1U];
  }
  return map;
}

void TableStyleShadingCache::visit_slots(
    std::uint32_t map, std::uint32_t depth, std::uint32_t type,
    const std::function<void(std::uint32_t, std::uint32_t)>& visit) const {
  if (map == 0) return;
  if (depth == 0) {
    visit(type, map);
    return;
  }
  const Node node = nodes_[map];
  visit_slots(node[0], depth - 1, type, visit);
  // The upper half sets bit depth - 1 of the type number.
  visit_slots(node[1], depth - 1, type | (1U << (depth - 1)), visit);
}

bool is_colored_shading(XmlNode shd) {
  // Lower-casing lets "FFFFFF" and "Auto" match the excluded values.
  const std::string fill = py_lower(fill_of(shd));
  if (fill.empty() || fill == "ffffff" || fill == "auto" || fill == "none") return false;
  if (py_char_count(fill) != 6) return false;
  const std::optional<std::array<std::int64_t, 3>> channels = rgb_hex_channels(fill);
  if (!channels) return false;
  const auto [low, high] = std::minmax_element(channels->begin(), channels->end());
  // Example: channels 68, 114 and 196 spread 128, above 8, so the fill is a colour; a grey whose
  // channels are all equal spreads 0.
  return *high - *low > kShadingChromaThreshold;
}

std::string join_color_list(const ColorList& colors) {
  std::string out;
  for (const std::string& entry : colors) {
    // The separator goes only between entries, so one entry gives no "、#".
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
  for (const auto& [name, label] : kPartLabels) {
    if (name == type) return label;
  }
  // Unknown types come back as their own text.
  return type;
}

void check_table_shading(const CheckContext& context, const Paragraph& first_paragraph,
                         XmlNode table, std::size_t number, std::vector<Finding>& findings) {
  // A fresh cache per call means nothing read here is reused by another table.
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
    // Only shadings right under w:tcPr or w:tblPr count; descendants also reaches nested tables'
    // cells.
    if (!parent.is(ns::w, "tcPr") && !parent.is(ns::w, "tblPr")) continue;
    if (wml::in_property_change(shd, table)) continue;
    // The set drops repeats of the same fill.
    if (is_colored_shading(shd)) colors.insert(py_upper(fill_of(shd)));
  }

  const std::optional<std::string_view> style_id = table_style_id(table);
  // A table without a style id asks for the empty id.
  const TableStyleFills style = cache.fills(context.style_sheet, style_id.value_or(""));
  const std::optional<TableLook> look = read_table_look(table);

  // A whole-table fill shows whatever the style options say.
  if (const auto fill = style.whole_table()) colors.insert(fmt::format("{}（表格样式）", *fill));

  if (look) {
    // Only the parts the options switch on can show.
    for (const auto& [type, label] : kPartLabels) {
      if (!part_applies(type, *look)) continue;
      const std::optional<std::string_view> fill = style.part(type);
      if (!fill) continue;
      // When each first-row cell has its own w:shd, the style's header fill is hidden; coloured
      // ones among those cells were already collected above.
      if (type == "firstRow" && header_cells_shaded(table)) continue;
      colors.insert(fmt::format("{}（表格样式·{}）", *fill, label));
    }
  } else if (colors.empty()) {
    // Without declared options Word's own defaults decide, which the file does not say; what is
    // shown for certain is reported in their place.
    style.for_each_part([&](std::string_view type, std::string_view fill) {
      undecided.insert(
          fmt::format("{}（表格样式·{}）", fill, shown_value(conditional_part_label(type))));
    });
  }

  // A certain colour outranks undecided ones, so only one finding is ever appended.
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
    // The review finding is flagged as not certain.
    finding.certain = false;
    findings.push_back(std::move(finding));
  }
}

}  // namespace velqor
