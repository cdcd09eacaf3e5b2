// Style sheet and style chains.
#include "resolver/styles.h"

#include <algorithm>
#include <set>

#include "text/pattern.h"
#include "text/pystr.h"
#include "xml/xml_ns.h"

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
Result<XmlNode> part_root(const DocumentParts& parts, const std::optional<PartName>& name) {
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
    if (XmlNode r = defaults.child(ns::w, "rPrDefault"))
      table.doc_defaults_rpr = r.child(ns::w, "rPr");
    if (XmlNode p = defaults.child(ns::w, "pPrDefault"))
      table.doc_defaults_ppr = p.child(ns::w, "pPr");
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
    if (style.is_default &&
        table.default_by_type.find(style.style_type) == table.default_by_type.end()) {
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
  return table.default_styles.write([&](DefaultStyles& found) -> const Style* {
    if (found.ids != &table.by_id || found.id_count != table.by_id.size() ||
        found.default_count != table.default_by_type.size()) {
      found = DefaultStyles{&table.by_id, table.by_id.size(), table.default_by_type.size(), {}};
    }
    if (auto known = found.by_type.find(style_type); known != found.by_type.end()) {
      return known->second;
    }
    const Style* style = nullptr;
    if (auto it = table.default_by_type.find(style_type); it != table.default_by_type.end()) {
      if (auto in_table = table.by_id.find(it->second); in_table != table.by_id.end()) {
        style = &in_table->second;
      }
    }
    found.by_type.emplace(std::string(style_type), style);
    return style;
  });
}

namespace {

// Resolves every style's basedOn once and measures every walk, in time linear in the styles:
// basedOn links form a graph where each style has at most one way out, so a walk either ends
// at a style without a found basedOn, joins a walk measured before, or closes a cycle.
void build_chain_links(const StyleTable& table, StyleChainLinks& links) {
  using Link = StyleChainLinks::Link;
  links.by_style.reserve(table.by_id.size());
  for (const auto& [id, style] : table.by_id) links.by_style[&style].style = &style;
  for (auto& [style, link] : links.by_style) {
    const Style* target = style_by_id(table, style->based_on);
    link.based_on = target ? &links.by_style.at(target) : nullptr;
  }

  // Walk state of each link: unseen, on the path being walked (with its position), measured.
  constexpr std::size_t kUnseen = static_cast<std::size_t>(-1);
  constexpr std::size_t kMeasured = static_cast<std::size_t>(-2);
  std::unordered_map<const Link*, std::size_t> state;
  state.reserve(links.by_style.size());
  for (const auto& [style, link] : links.by_style) state.emplace(&link, kUnseen);
  auto mutable_link = [&](const Link* link) -> Link& { return links.by_style.at(link->style); };

  std::vector<const Link*> path;
  for (const auto& [style, first] : links.by_style) {
    if (state[&first] != kUnseen) continue;
    path.clear();
    const Link* current = &first;
    while (current && state[current] == kUnseen) {
      state[current] = path.size();
      path.push_back(current);
      current = current->based_on;
    }
    // The styles of the path from `tail_end` on are measured by the walk's own ending.
    std::size_t tail_end = path.size();
    if (current && state[current] != kMeasured) {
      // A cycle: every member's walk goes once around it.
      const std::size_t cycle_start = state[current];
      for (std::size_t i = cycle_start; i < path.size(); ++i) {
        Link& member = mutable_link(path[i]);
        member.chain_length = path.size() - cycle_start;
        member.ends_in_cycle = true;
      }
      tail_end = cycle_start;
    }
    for (std::size_t i = tail_end; i-- > 0;) {
      Link& link = mutable_link(path[i]);
      const Link* next = link.based_on;
      link.chain_length = 1 + (next ? next->chain_length : 0);
      link.ends_in_cycle = next && next->ends_in_cycle;
    }
    for (const Link* link : path) state[link] = kMeasured;
  }
  links.built = true;
}

void ensure_chain_links(const StyleTable& table) {
  const bool built =
      table.chain_links.read([](const StyleChainLinks& links) { return links.built; });
  if (!built)
    table.chain_links.write([&](StyleChainLinks& links) { build_chain_links(table, links); });
}

// Records the walk of `start`, which ends in a cycle and is not recorded yet; the walk itself is
// spelled out only when the records are asked for.
void record_based_on_cycle(const StyleTable& table, const Style* start) {
  table.chain_links.write([&](StyleChainLinks& links) {
    StyleChainLinks::Link& first = links.by_style.at(start);
    first.cycle_recorded = true;
    // Every member of a cycle walks the same cycle, which rotates to the same list.
    if (!first.based_on || first.based_on->chain_length != first.chain_length) return;
    const StyleChainLinks::Link* member = first.based_on;
    for (std::size_t i = 1; i < first.chain_length && member; ++i, member = member->based_on) {
      links.by_style.at(member->style).cycle_recorded = true;
    }
  });
  table.based_on_cycle_starts.write(
      [&](std::vector<const Style*>& starts) { starts.push_back(start); });
}

}  // namespace

std::vector<const Style*> based_on_chain(const StyleTable& table,
                                         std::optional<std::string_view> key) {
  return based_on_chain_of(table, style_by_id(table, key));
}

std::vector<const Style*> based_on_chain_of(const StyleTable& table, const Style* start) {
  std::vector<const Style*> walk;
  if (!start) return walk;
  ensure_chain_links(table);
  // The same start always walks the same styles into the same cycle: record it only once.
  bool record_cycle = false;
  table.chain_links.read([&](const StyleChainLinks& links) {
    const StyleChainLinks::Link& first = links.by_style.at(start);
    walk.reserve(first.chain_length);
    const StyleChainLinks::Link* link = &first;
    for (std::size_t i = 0; i < first.chain_length && link; ++i, link = link->based_on) {
      walk.push_back(link->style);
    }
    record_cycle = first.ends_in_cycle && !first.cycle_recorded;
  });
  if (record_cycle) record_based_on_cycle(table, start);
  std::reverse(walk.begin(), walk.end());
  return walk;
}

BasedOnStep based_on_step(const StyleTable& table, const Style& style) {
  ensure_chain_links(table);
  return table.chain_links.read([&](const StyleChainLinks& links) {
    auto it = links.by_style.find(&style);
    // A style from elsewhere has no measured walk; only its link is told.
    if (it == links.by_style.end()) return BasedOnStep{style_by_id(table, style.based_on), 0};
    const StyleChainLinks::Link* next = it->second.based_on;
    return BasedOnStep{next ? next->style : nullptr, it->second.chain_length};
  });
}

void note_based_on_cycle(const StyleTable& table, const Style& style) {
  ensure_chain_links(table);
  const bool pending = table.chain_links.read([&](const StyleChainLinks& links) {
    auto it = links.by_style.find(&style);
    return it != links.by_style.end() && it->second.ends_in_cycle && !it->second.cycle_recorded;
  });
  // The style is one of the table's own (it has a link), so it is the one its id finds.
  if (pending) record_based_on_cycle(table, &style);
}

std::vector<std::vector<std::string>> recorded_based_on_cycles(const StyleTable& table) {
  const std::vector<const Style*> starts =
      table.based_on_cycle_starts.read([](const std::vector<const Style*>& list) { return list; });
  std::vector<std::vector<std::string>> cycles;
  std::set<std::vector<std::string>> listed;
  for (const Style* start : starts) {
    std::vector<std::string> ids;
    table.chain_links.read([&](const StyleChainLinks& links) {
      const StyleChainLinks::Link& first = links.by_style.at(start);
      ids.reserve(first.chain_length);
      const StyleChainLinks::Link* link = &first;
      for (std::size_t i = 0; i < first.chain_length && link; ++i, link = link->based_on) {
        ids.push_back(link->style->id);
      }
    });
    std::reverse(ids.begin(), ids.end());
    std::rotate(ids.begin(), std::min_element(ids.begin(), ids.end()), ids.end());
    if (listed.insert(ids).second) cycles.push_back(std::move(ids));
  }
  return cycles;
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
