// Style sheet and style chains.
#include "resolver/styles.h"

#include <algorithm>
#include <unordered_set>

#include "pattern.h"
#include "pystr.h"
#include "xml_ns.h"

namespace velqor {

namespace {

// The heading names Word gives its built-in heading styles, English and Chinese.
constexpr std::string_view kStyleHeadingNamePattern = "(?i)^(?:heading|标题) ([1-9])$";

const Re2Pattern* style_heading_name_re() {
  static const std::optional<Re2Pattern> compiled = []() -> std::optional<Re2Pattern> {
    auto r = Re2Pattern::compile(kStyleHeadingNamePattern);
    if (!r.ok()) return std::nullopt;
    return std::move(r.value());
  }();
  return compiled ? &*compiled : nullptr;
}

// The root element of a part's tree, or the error of reading it; no part gives no node.
Result<XmlNode> part_root(const DocumentParts& parts, const std::optional<std::string>& name) {
  if (!name) return XmlNode();
  auto doc = part_xml(parts, *name);
  if (!doc.ok()) return fail(doc.error());
  return (*doc)->root_element();
}

}  // namespace

Result<StyleSheet> build_style_sheet(const DocumentParts& parts) {
  auto styles_root = part_root(parts, parts.styles);
  if (!styles_root.ok()) return fail(styles_root.error());
  auto theme_root = part_root(parts, parts.theme);
  if (!theme_root.ok()) return fail(theme_root.error());
  auto numbering_root = part_root(parts, parts.numbering);
  if (!numbering_root.ok()) return fail(numbering_root.error());
  StyleSheet sheet;
  sheet.theme_fonts = read_theme_fonts(*theme_root);
  sheet.styles = read_styles_xml(*styles_root);
  sheet.numbering = read_numbering_xml(*numbering_root);
  return sheet;
}

StyleTable read_styles_xml(XmlNode root) {
  StyleTable table;
  if (!root) return table;
  if (XmlNode defaults = root.child(ns::w, "docDefaults")) {
    if (XmlNode r = defaults.child(ns::w, "rPrDefault")) table.doc_defaults_rpr = r.child(ns::w, "rPr");
    if (XmlNode p = defaults.child(ns::w, "pPrDefault")) table.doc_defaults_ppr = p.child(ns::w, "pPr");
  }
  for (XmlNode node : root.children(ns::w, "style")) {
    auto id = node.attribute(ns::w, "styleId");
    if (!id || id->empty()) continue;
    Style style;
    style.id = std::string(*id);
    if (XmlNode name = node.child(ns::w, "name")) {
      style.name = std::string(name.attribute(ns::w, "val").value_or(""));
    }
    auto type = node.attribute(ns::w, "type");
    style.style_type = type && !type->empty() ? std::string(*type) : std::string("paragraph");
    if (XmlNode based = node.child(ns::w, "basedOn")) {
      if (auto val = based.attribute(ns::w, "val")) style.based_on = std::string(*val);
    }
    style.node = node;
    auto def = node.attribute(ns::w, "default");
    style.is_default = def && (*def == "true" || *def == "on" || *def == "1");

    if (!style.name.empty() && table.by_name.find(style.name) == table.by_name.end()) {
      table.by_name.emplace(style.name, style.id);
    }
    if (style.is_default && table.default_by_type.find(style.style_type) == table.default_by_type.end()) {
      table.default_by_type.emplace(style.style_type, style.id);
    }
    std::string key = style.id;
    table.by_id.insert_or_assign(std::move(key), std::move(style));
  }
  return table;
}

const Style* style_by_id(const StyleTable& table, std::optional<std::string_view> key) {
  if (!key || key->empty()) return nullptr;
  if (auto it = table.by_id.find(*key); it != table.by_id.end()) return &it->second;
  if (auto named = table.by_name.find(*key); named != table.by_name.end()) {
    if (auto it = table.by_id.find(named->second); it != table.by_id.end()) return &it->second;
  }
  return nullptr;
}

const Style* default_style_of_type(const StyleTable& table, std::string_view style_type) {
  auto it = table.default_by_type.find(style_type);
  if (it == table.default_by_type.end()) return nullptr;
  auto style = table.by_id.find(it->second);
  return style == table.by_id.end() ? nullptr : &style->second;
}

std::vector<const Style*> based_on_chain(const StyleTable& table,
                                         std::optional<std::string_view> key) {
  std::vector<const Style*> walk;
  const Style* current = style_by_id(table, key);
  if (!current) return walk;
  // Chains are short: a linear search over the walk serves the usual few styles, and a set
  // takes over for the long chains a hostile document could write.
  constexpr std::size_t kLinearVisitLimit = 16;
  std::unordered_set<std::string_view> visited_ids;
  bool cycle = false;
  while (current) {
    bool visited;
    if (walk.size() <= kLinearVisitLimit) {
      visited = std::any_of(walk.begin(), walk.end(),
                            [&](const Style* s) { return s->id == current->id; });
    } else {
      if (visited_ids.empty()) {
        for (const Style* s : walk) visited_ids.insert(s->id);
      }
      visited = visited_ids.count(current->id) != 0;
    }
    if (visited) {
      cycle = true;
      break;
    }
    walk.push_back(current);
    if (!visited_ids.empty()) visited_ids.insert(current->id);
    if (!current->based_on) break;
    current = style_by_id(table, std::string_view(*current->based_on));
  }
  if (cycle) {
    std::vector<std::string> ids;
    ids.reserve(walk.size());
    for (auto it = walk.rbegin(); it != walk.rend(); ++it) ids.push_back((*it)->id);
    auto smallest = std::min_element(ids.begin(), ids.end());
    std::rotate(ids.begin(), smallest, ids.end());
    table.based_on_cycles.write([&](std::vector<std::vector<std::string>>& cycles) {
      if (std::find(cycles.begin(), cycles.end(), ids) == cycles.end()) {
        cycles.push_back(std::move(ids));
      }
    });
  }
  std::reverse(walk.begin(), walk.end());
  return walk;
}

std::vector<std::vector<std::string>> recorded_based_on_cycles(const StyleTable& table) {
  return table.based_on_cycles.read(
      [](const std::vector<std::vector<std::string>>& cycles) { return cycles; });
}

std::optional<std::uint32_t> style_heading_level(const Style& style) {
  const Re2Pattern* re = style_heading_name_re();
  if (!re) return std::nullopt;
  std::string_view name = py_strip(style.name);
  // Cheap refusal before the pattern: every heading name ends in a digit 1 to 9.
  if (name.empty() || name.back() < '1' || name.back() > '9') return std::nullopt;
  auto groups = re->full_match_groups(name);
  if (!groups || groups->size() < 2 || !(*groups)[1]) return std::nullopt;
  std::string_view digit = (*groups)[1]->in(name);
  if (digit.size() != 1) return std::nullopt;
  return static_cast<std::uint32_t>(digit[0] - '0');
}

}  // namespace velqor
