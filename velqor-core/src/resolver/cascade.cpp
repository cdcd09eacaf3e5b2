// Property layers and the cascade.
#include "resolver/cascade.h"

#include <fmt/format.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "xml/xml_ns.h"

namespace velqor {

namespace {

constexpr std::string_view kBuiltInLabel = "Word 内置默认";
constexpr std::string_view kDocDefaultsLabel = "文档默认 docDefaults";
constexpr std::string_view kParagraphDirectLabel = "段落直接格式 w:pPr";
constexpr std::string_view kTableStylePrefix = "表格样式";
constexpr std::string_view kFirstRowSuffix = "(首行)";
constexpr std::string_view kParagraphStylePrefix = "样式";
constexpr std::string_view kCharacterStylePrefix = "字符样式";

// Word's own defaults, beneath everything a document writes.
const PropertyLayer& built_in_layer() {
  static const PropertyLayer layer = [] {
    PropertyLayer l;
    l.run_props.ascii = "Times New Roman";
    l.run_props.h_ansi = "Times New Roman";
    l.run_props.east_asia = "宋体";
    l.run_props.sz = 21;
    l.paragraph_props.jc = "left";
    l.paragraph_props.line = 240;
    l.paragraph_props.line_rule = "auto";
    l.label = std::string(kBuiltInLabel);
    l.kind = LayerKind::BuiltIn;
    return l;
  }();
  return layer;
}

std::string_view shown_name(const Style& style) {
  return style.name.empty() ? std::string_view(style.id) : std::string_view(style.name);
}

PropertyLayer element_layer(XmlNode owner, std::string label, LayerKind kind) {
  PropertyLayer layer;
  layer.run_props = read_run_props(owner.child(ns::w, "rPr"));
  layer.paragraph_props = read_paragraph_props(owner.child(ns::w, "pPr"));
  layer.label = std::move(label);
  layer.kind = kind;
  return layer;
}

// The fold over the basedOn chain of `start`, root first, of what each style sets (`own`),
// each style overlaying (`overlay`) the ones before it. Kept per style in `memo`, so that each
// style is read once however many paragraphs use it and however long its chain: a style's
// chain is its basedOn style's chain plus itself, except for the members of a cycle, whose
// chains are the cycle rotated and are folded together. A style that sets nothing shares the
// fold below it, which keeps long chains of empty styles small.
template <class T, class Own, class Overlay>
T fold_style_chain(const StyleTable& table, const Style* start, StyleChainMemo<T>& memo, Own own,
                   Overlay overlay) {
  if (!start) return T{};
  if (auto it = memo.find(start); it != memo.end()) return *it->second;
  // The fold of `below` with `style` on top.
  auto fold_onto = [&](const std::shared_ptr<const T>& below, const Style& style) {
    T upper = own(style);
    if (upper == T{}) return below;
    T folded = *below;
    overlay(folded, upper);
    return std::make_shared<const T>(std::move(folded));
  };
  const std::shared_ptr<const T> empty = std::make_shared<const T>();
  std::vector<const Style*> path;  // styles whose fold waits for their basedOn style's
  std::shared_ptr<const T> base = empty;
  for (const Style* current = start; current;) {
    if (auto it = memo.find(current); it != memo.end()) {
      base = it->second;
      break;
    }
    const BasedOnStep step = based_on_step(table, *current);
    if (!step.based_on) {
      path.push_back(current);
      break;
    }
    if (based_on_step(table, *step.based_on).chain_length + 1 == step.chain_length) {
      path.push_back(current);
      current = step.based_on;
      continue;
    }
    // `current` is on a cycle: fold every member's rotation with two turns backwards.
    std::vector<const Style*> members{current};
    for (const Style* s = step.based_on; members.size() < step.chain_length && s;
         s = based_on_step(table, *s).based_on) {
      members.push_back(s);
    }
    std::shared_ptr<const T> turning = empty;
    for (std::size_t j = 2 * members.size(); j-- > 0;) {
      turning = fold_onto(turning, *members[j % members.size()]);
      if (j < members.size()) memo.insert_or_assign(members[j], turning);
    }
    base = memo.at(current);
    break;
  }
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    base = fold_onto(base, **it);
    memo.insert_or_assign(*it, base);
  }
  return *base;
}

void append_style_chain(const StyleSheet& sheet, std::optional<std::string_view> key,
                        std::string_view prefix, LayerKind kind, std::vector<PropertyLayer>& out) {
  for (const Style* style : based_on_chain(sheet.styles, key)) {
    out.push_back(
        element_layer(style->node, fmt::format("{} {}", prefix, shown_name(*style)), kind));
  }
}

// One layer's share of a folded chain.
FoldedStyleChain folded_layer(XmlNode owner) {
  FoldedStyleChain fold;
  fold.run_props = read_run_props(owner.child(ns::w, "rPr"));
  fold.paragraph_props = read_paragraph_props(owner.child(ns::w, "pPr"));
  const RunProps& r = fold.run_props;
  auto named = [](const std::optional<std::string>& text) { return text && !text->empty(); };
  fold.names_east_asia_font = named(r.east_asia) || named(r.east_asia_theme);
  fold.names_ascii_font = named(r.ascii) || named(r.ascii_theme);
  return fold;
}

void overlay_folded(FoldedStyleChain& acc, const FoldedStyleChain& upper) {
  overlay_run_props(acc.run_props, upper.run_props);
  overlay_paragraph_props(acc.paragraph_props, upper.paragraph_props);
  acc.names_east_asia_font = acc.names_east_asia_font || upper.names_east_asia_font;
  acc.names_ascii_font = acc.names_ascii_font || upper.names_ascii_font;
}

// Which folded chain: the layers of one kind, and for table styles with first-row formatting.
enum class FoldedChainKind { Table, TableFirstRow, Paragraph, Character };

// In place of the chain's layers, layers of the same kind that fold, and resolve through the
// toggle rule and the built-in-only font rule, to the same values: when the chain named a font,
// a marker layer naming one first (the folded layer always replaces its font pair, since the
// chain's last font setter did set that pair), then the folded layer.
void append_folded_chain(const StyleSheet& sheet, const Style* start, FoldedChainKind which,
                         std::vector<PropertyLayer>& out) {
  if (!start) return;
  // based_on_chain records cycles as it walks; the fold walks nothing, so record them here.
  note_based_on_cycle(sheet.styles, *start);
  const FoldedStyleChain fold = sheet.chain_folds.write([&](StyleChainFolds& folds) {
    auto own = [which](const Style& style) {
      FoldedStyleChain fold = folded_layer(style.node);
      if (which != FoldedChainKind::TableFirstRow) return fold;
      for (XmlNode cond : style.node.children(ns::w, "tblStylePr")) {
        auto type = cond.attribute(ns::w, "type");
        if (type && *type == "firstRow") overlay_folded(fold, folded_layer(cond));
      }
      return fold;
    };
    auto& memo = which == FoldedChainKind::Table           ? folds.table_layers
                 : which == FoldedChainKind::TableFirstRow ? folds.table_layers_first_row
                 : which == FoldedChainKind::Paragraph     ? folds.paragraph_layers
                                                           : folds.character_layers;
    return fold_style_chain(sheet.styles, start, memo, own, overlay_folded);
  });
  const LayerKind kind = which == FoldedChainKind::Paragraph   ? LayerKind::ParagraphStyle
                         : which == FoldedChainKind::Character ? LayerKind::CharacterStyle
                                                               : LayerKind::TableStyle;
  if (fold.names_east_asia_font || fold.names_ascii_font) {
    constexpr std::string_view kMarkerFont = "marker";
    PropertyLayer marker;
    if (fold.names_east_asia_font) marker.run_props.east_asia = std::string(kMarkerFont);
    if (fold.names_ascii_font) marker.run_props.ascii = std::string(kMarkerFont);
    marker.kind = kind;
    out.push_back(std::move(marker));
  }
  PropertyLayer layer;
  layer.run_props = fold.run_props;
  layer.paragraph_props = fold.paragraph_props;
  layer.kind = kind;
  out.push_back(std::move(layer));
}

XmlNode direct_ppr(const Paragraph& paragraph) { return paragraph_properties(paragraph); }

// The paragraph style key: the w:pStyle value whatever it holds, else the default paragraph
// style's id.
std::optional<std::string_view> paragraph_style_key(const StyleSheet& sheet, XmlNode ppr) {
  if (XmlNode p_style = ppr ? ppr.child(ns::w, "pStyle") : XmlNode()) {
    if (auto val = p_style.attribute(ns::w, "val")) return val;
  }
  if (const Style* def = default_style_of_type(sheet.styles, "paragraph")) {
    return std::string_view(def->id);
  }
  return std::nullopt;
}

// Every layer of the paragraph; the direct layer is left out when `with_direct` is false. With
// `folded`, each style chain comes as the layers of append_folded_chain and labels are left out.
std::vector<PropertyLayer> build_paragraph_layers(const StyleSheet& sheet,
                                                  const Paragraph& paragraph, bool with_direct,
                                                  bool folded = false) {
  std::vector<PropertyLayer> layers;
  layers.reserve(6);
  layers.push_back(built_in_layer());

  PropertyLayer defaults;
  defaults.run_props = read_run_props(sheet.styles.doc_defaults_rpr);
  defaults.paragraph_props = read_paragraph_props(sheet.styles.doc_defaults_ppr);
  defaults.label = std::string(kDocDefaultsLabel);
  defaults.kind = LayerKind::DocDefaults;
  layers.push_back(std::move(defaults));

  if (paragraph.table_style && folded) {
    const bool first_row = paragraph.row == 0u && paragraph.table_first_row;
    append_folded_chain(sheet, style_by_id(sheet.styles, std::string_view(*paragraph.table_style)),
                        first_row ? FoldedChainKind::TableFirstRow : FoldedChainKind::Table,
                        layers);
  } else if (paragraph.table_style) {
    const bool first_row = paragraph.row == 0u && paragraph.table_first_row;
    for (const Style* style :
         based_on_chain(sheet.styles, std::string_view(*paragraph.table_style))) {
      layers.push_back(element_layer(style->node,
                                     fmt::format("{} {}", kTableStylePrefix, shown_name(*style)),
                                     LayerKind::TableStyle));
      if (!first_row) continue;
      for (XmlNode cond : style->node.children(ns::w, "tblStylePr")) {
        auto type = cond.attribute(ns::w, "type");
        if (!type || *type != "firstRow") continue;
        layers.push_back(element_layer(
            cond, fmt::format("{} {}{}", kTableStylePrefix, shown_name(*style), kFirstRowSuffix),
            LayerKind::TableStyle));
      }
    }
  }

  const XmlNode ppr = direct_ppr(paragraph);
  if (folded) {
    append_folded_chain(sheet, style_by_id(sheet.styles, paragraph_style_key(sheet, ppr)),
                        FoldedChainKind::Paragraph, layers);
  } else {
    append_style_chain(sheet, paragraph_style_key(sheet, ppr), kParagraphStylePrefix,
                       LayerKind::ParagraphStyle, layers);
  }

  // Numbering may come from any layer below, and a direct w:numId of 0 switches it off.
  // Only the two numbering fields of the fold matter here.
  ParagraphProps direct = read_paragraph_props(ppr);
  std::optional<std::int64_t> num_id, ilvl;
  for (const PropertyLayer& layer : layers) {
    if (layer.paragraph_props.num_id) num_id = layer.paragraph_props.num_id;
    if (layer.paragraph_props.ilvl) ilvl = layer.paragraph_props.ilvl;
  }
  if (direct.num_id) num_id = direct.num_id;
  if (direct.ilvl) ilvl = direct.ilvl;
  if (auto level = numbering_level(sheet.numbering, num_id, ilvl)) {
    PropertyLayer numbering;
    numbering.paragraph_props = read_paragraph_props(level->child(ns::w, "pPr"));
    numbering.label = fmt::format("编号 numId={} 级别={}", *num_id, ilvl.value_or(0));
    numbering.kind = LayerKind::Numbering;
    layers.push_back(std::move(numbering));
  }

  if (with_direct) {
    PropertyLayer layer;
    layer.paragraph_props = std::move(direct);
    layer.label = std::string(kParagraphDirectLabel);
    layer.kind = LayerKind::Direct;
    layers.push_back(std::move(layer));
  }
  return layers;
}

void append_run_part(const StyleSheet& sheet, XmlNode rpr, std::string_view label,
                     std::vector<PropertyLayer>& layers, bool folded = false) {
  RunProps own = read_run_props(rpr);
  if (own.r_style && !own.r_style->empty() && folded) {
    append_folded_chain(sheet, style_by_id(sheet.styles, std::string_view(*own.r_style)),
                        FoldedChainKind::Character, layers);
  } else if (own.r_style && !own.r_style->empty()) {
    append_style_chain(sheet, std::string_view(*own.r_style), kCharacterStylePrefix,
                       LayerKind::CharacterStyle, layers);
  }
  PropertyLayer direct;
  direct.run_props = std::move(own);
  direct.label = std::string(label);
  direct.kind = LayerKind::Direct;
  layers.push_back(std::move(direct));
}

// num_id and ilvl exactly as resolve_paragraph_props folds them, read from the same sources in
// the same order without building the layers: the outline level asks this of every paragraph
// the walk meets.
using NumberingKeys = ChainNumberingKeys;

void overlay_numbering_keys(NumberingKeys& keys, XmlNode ppr) {
  XmlNode num_pr = ppr ? ppr.child(ns::w, "numPr") : XmlNode();
  if (!num_pr) return;
  if (XmlNode id = num_pr.child(ns::w, "numId")) {
    if (auto v = parse_int_fullwidth(id.attribute(ns::w, "val"))) keys.num_id = v;
  }
  if (XmlNode lvl = num_pr.child(ns::w, "ilvl")) {
    if (auto v = parse_int_fullwidth(lvl.attribute(ns::w, "val"))) keys.ilvl = v;
  }
}

void overlay_keys(NumberingKeys& acc, const NumberingKeys& upper) {
  if (upper.num_id) acc.num_id = upper.num_id;
  if (upper.ilvl) acc.ilvl = upper.ilvl;
}

NumberingKeys style_numbering_keys(const Style& style, bool with_first_row) {
  NumberingKeys keys;
  overlay_numbering_keys(keys, style.node.child(ns::w, "pPr"));
  if (!with_first_row) return keys;
  for (XmlNode cond : style.node.children(ns::w, "tblStylePr")) {
    auto type = cond.attribute(ns::w, "type");
    if (type && *type == "firstRow") overlay_numbering_keys(keys, cond.child(ns::w, "pPr"));
  }
  return keys;
}

NumberingKeys folded_numbering_keys(const StyleSheet& sheet, const Paragraph& paragraph) {
  NumberingKeys keys;
  overlay_numbering_keys(keys, sheet.styles.doc_defaults_ppr);
  const XmlNode ppr = direct_ppr(paragraph);
  const Style* table_style =
      paragraph.table_style ? style_by_id(sheet.styles, std::string_view(*paragraph.table_style))
                            : nullptr;
  const bool first_row = paragraph.row == 0u && paragraph.table_first_row;
  const Style* paragraph_style = style_by_id(sheet.styles, paragraph_style_key(sheet, ppr));
  // based_on_chain records cycles as it walks; the folds below walk nothing, so record them here.
  if (table_style) note_based_on_cycle(sheet.styles, *table_style);
  if (paragraph_style) note_based_on_cycle(sheet.styles, *paragraph_style);
  sheet.chain_folds.write([&](StyleChainFolds& folds) {
    auto& table_memo = first_row ? folds.table_numbering_first_row : folds.table_numbering;
    overlay_keys(keys, fold_style_chain(
                           sheet.styles, table_style, table_memo,
                           [&](const Style& s) { return style_numbering_keys(s, first_row); },
                           overlay_keys));
    overlay_keys(keys,
                 fold_style_chain(
                     sheet.styles, paragraph_style, folds.paragraph_numbering,
                     [](const Style& s) { return style_numbering_keys(s, false); }, overlay_keys));
  });
  NumberingKeys with_direct = keys;
  overlay_numbering_keys(with_direct, ppr);
  if (auto level = numbering_level(sheet.numbering, with_direct.num_id, with_direct.ilvl)) {
    overlay_numbering_keys(keys, level->child(ns::w, "pPr"));
  }
  overlay_numbering_keys(keys, ppr);
  return keys;
}

// An outline level w:outlineLvl v announces: v+1 for 0 to 8, body text (none) for 9.
std::optional<std::uint32_t> level_from_outline(std::uint32_t v) {
  if (v <= 8) return v + 1;
  return std::nullopt;
}

// The outline level one style of a chain sets (outer none: it sets none).
std::optional<std::optional<std::uint32_t>> style_outline_level(const Style& style) {
  if (auto n = style_heading_level(style)) return std::optional<std::uint32_t>(n);
  if (auto v = read_outline_lvl(style.node.child(ns::w, "pPr"))) {
    return std::optional<std::uint32_t>(level_from_outline(*v));
  }
  return std::nullopt;
}

void overlay_outline_level(std::optional<std::optional<std::uint32_t>>& acc,
                           const std::optional<std::optional<std::uint32_t>>& upper) {
  if (upper) acc = upper;
}

}  // namespace

std::vector<PropertyLayer> paragraph_layers(const StyleSheet& sheet, const Paragraph& paragraph) {
  return build_paragraph_layers(sheet, paragraph, true);
}

std::vector<PropertyLayer> style_chain_layers(const StyleSheet& sheet,
                                              std::optional<std::string_view> key,
                                              std::string_view prefix, LayerKind kind) {
  std::vector<PropertyLayer> layers;
  append_style_chain(sheet, key, prefix, kind, layers);
  return layers;
}

std::vector<PropertyLayer> run_base_layers(const StyleSheet& sheet, const Paragraph& paragraph) {
  return build_paragraph_layers(sheet, paragraph, false);
}

std::vector<PropertyLayer> run_base_layers(const std::vector<PropertyLayer>& paragraph_layers) {
  std::vector<PropertyLayer> base;
  base.reserve(paragraph_layers.size());
  for (const PropertyLayer& layer : paragraph_layers) {
    if (layer.kind != LayerKind::Direct) base.push_back(layer);
  }
  return base;
}

std::vector<PropertyLayer> run_layers_over(const StyleSheet& sheet,
                                           const std::vector<PropertyLayer>& base, XmlNode rpr,
                                           std::string_view label) {
  std::vector<PropertyLayer> layers;
  layers.reserve(base.size() + 3);
  layers = base;
  append_run_part(sheet, rpr, label, layers);
  return layers;
}

std::vector<PropertyLayer> run_layers(const StyleSheet& sheet, const Paragraph& paragraph,
                                      XmlNode rpr, std::string_view label) {
  // The font check asks for every run of a paragraph in turn: the paragraph part is built for
  // the first run and copied for the others. The style sheet does not change meanwhile (a
  // basedOn cycle met again is not recorded twice), so the copy equals a fresh build.
  const bool first_row = paragraph.row == 0u && paragraph.table_first_row;
  const XmlNode ppr = direct_ppr(paragraph);
  const std::string_view ppr_text = ppr ? ppr.source() : std::string_view();
  std::vector<PropertyLayer> layers;
  const bool hit = paragraph.node && sheet.run_base_memo.read([&](const RunBaseMemo& memo) {
    if (memo.paragraph != paragraph.node || memo.table_style != paragraph.table_style ||
        memo.first_row != first_row || memo.ppr_text != ppr_text) {
      return false;
    }
    layers.reserve(memo.layers.size() + 3);
    layers = memo.layers;
    return true;
  });
  if (!hit) {
    layers = build_paragraph_layers(sheet, paragraph, false);
    if (paragraph.node) {
      sheet.run_base_memo.write([&](RunBaseMemo& memo) {
        memo.paragraph = paragraph.node;
        memo.ppr_text.assign(ppr_text);
        memo.table_style = paragraph.table_style;
        memo.first_row = first_row;
        memo.layers = layers;
      });
    }
  }
  append_run_part(sheet, rpr, label, layers);
  return layers;
}

EffectiveParagraphProps resolve_paragraph_props(const StyleSheet& sheet,
                                                const Paragraph& paragraph) {
  EffectiveParagraphProps result;
  result.layers = paragraph_layers(sheet, paragraph);
  for (const PropertyLayer& layer : result.layers) {
    overlay_paragraph_props(result.paragraph_props, layer.paragraph_props);
  }
  return result;
}

EffectiveRunProps first_run_props(const StyleSheet& sheet, const Paragraph& paragraph) {
  const std::vector<RunRef>& runs = paragraph_runs(paragraph);
  XmlNode rpr;
  std::string_view label;
  if (!runs.empty()) {
    rpr = runs.front().element.child(ns::w, "rPr");
    label = kRunDirectLabel;
  } else {
    XmlNode ppr = direct_ppr(paragraph);
    rpr = ppr ? ppr.child(ns::w, "rPr") : XmlNode();
    label = kParagraphMarkLabel;
  }
  return resolve_run_props(sheet.theme_fonts, run_layers(sheet, paragraph, rpr, label));
}

ParagraphProps folded_paragraph_props(const StyleSheet& sheet, const Paragraph& paragraph) {
  ParagraphProps props;
  for (const PropertyLayer& layer : build_paragraph_layers(sheet, paragraph, true, true)) {
    overlay_paragraph_props(props, layer.paragraph_props);
  }
  return props;
}

EffectiveRunProps folded_run_props(const StyleSheet& sheet, const Paragraph& paragraph,
                                   XmlNode rpr) {
  std::vector<PropertyLayer> layers = build_paragraph_layers(sheet, paragraph, false, true);
  append_run_part(sheet, rpr, std::string_view(), layers, true);
  EffectiveRunProps props = resolve_run_props(sheet.theme_fonts, std::move(layers));
  props.layers.clear();
  return props;
}

EffectiveRunProps folded_first_run_props(const StyleSheet& sheet, const Paragraph& paragraph) {
  const std::vector<RunRef>& runs = paragraph_runs(paragraph);
  if (!runs.empty())
    return folded_run_props(sheet, paragraph, runs.front().element.child(ns::w, "rPr"));
  const XmlNode ppr = direct_ppr(paragraph);
  return folded_run_props(sheet, paragraph, ppr ? ppr.child(ns::w, "rPr") : XmlNode());
}

std::optional<std::uint32_t> outline_level(const StyleSheet& sheet, const Paragraph& paragraph) {
  using Cache = std::unordered_map<XmlNode, std::optional<std::uint32_t>>;
  const XmlNode key = paragraph.node;
  const auto cached = sheet.outline_cache.read(
      [&](const Cache& cache) -> std::optional<std::optional<std::uint32_t>> {
        auto it = cache.find(key);
        if (it == cache.end()) return std::nullopt;
        return it->second;
      });
  if (cached) return *cached;

  const XmlNode ppr = direct_ppr(paragraph);
  const Style* style = nullptr;
  if (XmlNode p_style = ppr ? ppr.child(ns::w, "pStyle") : XmlNode()) {
    if (auto val = p_style.attribute(ns::w, "val")) style = style_by_id(sheet.styles, val);
  }
  if (!style) style = default_style_of_type(sheet.styles, "paragraph");

  std::optional<std::uint32_t> level;
  const std::optional<std::uint32_t> own_heading =
      style ? style_heading_level(*style) : std::nullopt;
  if (own_heading) {
    // A heading name of the paragraph's own style overrides every outline level.
    level = own_heading;
  } else {
    // The style was found by id or is the default, so the chain of its id is its own chain.
    if (style) note_based_on_cycle(sheet.styles, *style);
    const std::optional<std::optional<std::uint32_t>> chain_level =
        sheet.chain_folds.write([&](StyleChainFolds& folds) {
          return fold_style_chain(sheet.styles, style, folds.outline_level, style_outline_level,
                                  overlay_outline_level);
        });
    if (chain_level) level = *chain_level;
    const NumberingKeys keys = folded_numbering_keys(sheet, paragraph);
    if (auto lvl = numbering_level(sheet.numbering, keys.num_id, keys.ilvl)) {
      if (auto v = read_outline_lvl(lvl->child(ns::w, "pPr"))) level = level_from_outline(*v);
    }
    if (auto v = read_outline_lvl(ppr)) level = level_from_outline(*v);
  }

  sheet.outline_cache.write([&](Cache& cache) { cache.insert_or_assign(key, level); });
  return level;
}

OutlineLevelFn outline_level_closure(const StyleSheet& sheet) {
  return [&sheet](const Paragraph& paragraph) { return outline_level(sheet, paragraph); };
}

}  // namespace velqor
