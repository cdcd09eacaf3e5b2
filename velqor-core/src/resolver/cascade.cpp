// Property layers and the cascade.
#include "resolver/cascade.h"

#include <fmt/format.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "resolver/style_fold.h"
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

// The fold over the basedOn chain of `start`, root first, of what each style sets (`own`),
// each style overlaying (`overlay`) the ones before it, kept per style in `memo` as
// resolver/style_fold.h keeps any value. A style that sets nothing shares the fold below it,
// which keeps long chains of empty styles small.
template <class T, class Own, class Overlay>
std::shared_ptr<const T> fold_style_chain(const StyleTable& table, const Style* start,
                                          StyleChainMemo<T>& memo, Own own, Overlay overlay) {
  static const std::shared_ptr<const T> nothing = std::make_shared<const T>();
  // Null below the base style: nothing set yet.
  std::shared_ptr<const T> folded = fold_style_chain(
      table, start, memo, [&](const std::shared_ptr<const T>& below, const Style& style) {
        T upper = own(style);
        if (upper == T{}) return below;
        T result = below ? *below : T{};
        overlay(result, upper);
        return std::make_shared<const T>(std::move(result));
      });
  return folded ? folded : nothing;
}

// Where the layer builders below send each layer, lowest priority first. A sink takes
// layer(run_props, paragraph_props, kind, label) with a label function it calls only when it
// keeps labels.

// Collects the layers, labelled.
struct LayerList {
  std::vector<PropertyLayer>& layers;
  template <class Run, class Para, class Label>
  void layer(Run&& run_props, Para&& paragraph_props, LayerKind kind, Label&& label) {
    PropertyLayer& layer = layers.emplace_back();
    layer.run_props = std::forward<Run>(run_props);
    layer.paragraph_props = std::forward<Para>(paragraph_props);
    layer.label = label();
    layer.kind = kind;
  }
};

// Folds the layers as they come: the run fold and the paragraph fold. A paragraph's own direct
// layer (its w:pPr) is not part of its runs' layers.
struct LayerFold {
  FoldedParagraphPart& fold;
  template <class Label>
  void layer(const RunProps& run_props, const ParagraphProps& paragraph_props, LayerKind kind,
             Label&&) {
    if (kind != LayerKind::Direct) fold.run_base.add(run_props, kind);
    overlay_paragraph_props(fold.paragraph_props, paragraph_props);
  }
};

// Folds a run's own layers onto its paragraph's fold.
struct RunFold {
  RunPropsFold& fold;
  template <class Label>
  void layer(const RunProps& run_props, const ParagraphProps&, LayerKind kind, Label&&) {
    fold.add(run_props, kind);
  }
};

auto no_label() {
  return [] { return std::string(); };
}

template <class Sink>
void append_style_chain(const std::vector<const Style*>& chain, std::string_view prefix,
                        LayerKind kind, Sink& sink) {
  for (const Style* style : chain) {
    const XmlNode node = style->node;
    sink.layer(read_run_props(node.child(ns::w, "rPr")),
               read_paragraph_props(node.child(ns::w, "pPr")), kind,
               [&] { return fmt::format("{} {}", prefix, shown_name(*style)); });
  }
}

// One layer's share of a folded chain.
FoldedStyleChain folded_layer(XmlNode owner) {
  FoldedStyleChain fold;
  fold.run_props = read_run_props(owner.child(ns::w, "rPr"));
  fold.paragraph_props = read_paragraph_props(owner.child(ns::w, "pPr"));
  const RunProps& r = fold.run_props;
  auto named = [](const std::optional<SharedText>& text) { return text && !text->empty(); };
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

// The marker layer of a folded chain that named an East Asian font, an ASCII font, or both.
const RunProps& font_marker(bool east_asia, bool ascii) {
  static const std::array<RunProps, 3> markers = [] {
    constexpr std::string_view kMarkerFont = "marker";
    std::array<RunProps, 3> m;
    m[0].east_asia = std::string(kMarkerFont);
    m[1].ascii = std::string(kMarkerFont);
    m[2].east_asia = std::string(kMarkerFont);
    m[2].ascii = std::string(kMarkerFont);
    return m;
  }();
  return markers[east_asia && ascii ? 2 : ascii ? 1 : 0];
}

// In place of the chain's layers, layers of the same kind that fold, and resolve through the
// toggle rule and the built-in-only font rule, to the same values: when the chain named a font,
// a marker layer naming one first (the folded layer always replaces its font pair, since the
// chain's last font setter did set that pair), then the folded layer. Neither is labelled.
template <class Sink>
void append_folded_chain(const StyleSheet& sheet, const Style* start, FoldedChainKind which,
                         Sink& sink) {
  if (!start) return;
  // based_on_chain records cycles as it walks; the fold walks nothing, so record them here.
  note_based_on_cycle(sheet.styles, *start);
  const std::shared_ptr<const FoldedStyleChain> fold =
      sheet.chain_folds.write([&](StyleChainFolds& folds) {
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
  if (fold->names_east_asia_font || fold->names_ascii_font) {
    static const ParagraphProps no_paragraph_props;
    sink.layer(font_marker(fold->names_east_asia_font, fold->names_ascii_font), no_paragraph_props,
               kind, no_label());
  }
  sink.layer(fold->run_props, fold->paragraph_props, kind, no_label());
}

XmlNode direct_ppr(const Paragraph& paragraph) { return paragraph_properties(paragraph); }

// The style the paragraph's table style id finds; none outside tables or when it finds none.
// The paragraphs of one table view one copy of the id in their walk's texts: while that store
// lives its bytes stay, so the same view is the same id, found once however long it is.
const Style* paragraph_table_style(const StyleSheet& sheet, const Paragraph& paragraph) {
  if (!paragraph.table_style) return nullptr;
  const std::string_view id = *paragraph.table_style;
  const std::size_t style_count = sheet.styles.by_id.size();
  if (paragraph.texts) {
    const std::optional<const Style*> kept =
        sheet.table_style_memo.read([&](const TableStyleMemo& memo) -> std::optional<const Style*> {
          const bool same_store = !memo.texts.expired() &&
                                  !memo.texts.owner_before(paragraph.texts) &&
                                  !paragraph.texts.owner_before(memo.texts);
          if (!same_store || memo.id != id.data() || memo.id_size != id.size() ||
              memo.style_count != style_count) {
            return std::nullopt;
          }
          return memo.style;
        });
    if (kept) return *kept;
  }
  const Style* style = style_by_id(sheet.styles, id);
  if (paragraph.texts) {
    sheet.table_style_memo.write([&](TableStyleMemo& memo) {
      memo = TableStyleMemo{paragraph.texts, id.data(), id.size(), style_count, style};
    });
  }
  return style;
}

// The paragraph's style: the one its w:pStyle value finds, whatever the value holds (none when
// nothing is found), else the default paragraph style, found once for the table rather than by
// its id for each paragraph.
const Style* paragraph_style(const StyleSheet& sheet, XmlNode ppr) {
  if (XmlNode p_style = ppr ? ppr.child(ns::w, "pStyle") : XmlNode()) {
    if (auto val = p_style.attribute(ns::w, "val")) return style_by_id(sheet.styles, val);
  }
  return default_style_of_type(sheet.styles, "paragraph");
}

std::string_view source_text(XmlNode node) { return node ? node.source() : std::string_view(); }

// The document defaults layer, read at the first paragraph and again only when the style
// table's w:docDefaults elements change.
std::shared_ptr<const PropertyLayer> doc_defaults_layer(const StyleSheet& sheet) {
  const XmlNode rpr = sheet.styles.doc_defaults_rpr;
  const XmlNode ppr = sheet.styles.doc_defaults_ppr;
  const std::uint64_t rpr_tree = rpr.document_serial();
  const std::uint64_t ppr_tree = ppr.document_serial();
  return sheet.doc_defaults.write([&](DocDefaultsMemo& memo) {
    if (!memo.layer || memo.rpr != rpr || memo.ppr != ppr || memo.rpr_tree != rpr_tree ||
        memo.ppr_tree != ppr_tree) {
      auto layer = std::make_shared<PropertyLayer>();
      layer->run_props = read_run_props(rpr);
      layer->paragraph_props = read_paragraph_props(ppr);
      layer->label = std::string(kDocDefaultsLabel);
      layer->kind = LayerKind::DocDefaults;
      memo.layer = std::move(layer);
      memo.rpr = rpr;
      memo.ppr = ppr;
      memo.rpr_tree = rpr_tree;
      memo.ppr_tree = ppr_tree;
    }
    return memo.layer;
  });
}

// What the list level `level` (a w:lvl) sets in its w:pPr: read at the level's first paragraph,
// then shared by every paragraph of the list.
std::shared_ptr<const ListLevelProps> list_level_props(const StyleSheet& sheet, XmlNode level) {
  const ElementKey key = ElementKey::of(level);
  std::shared_ptr<const ListLevelProps> kept = sheet.list_levels.read(
      [&](const ListLevelReads& reads) -> std::shared_ptr<const ListLevelProps> {
        auto it = reads.find(key);
        return it == reads.end() ? nullptr : it->second;
      });
  if (kept) return kept;
  auto read = std::make_shared<ListLevelProps>();
  const XmlNode ppr = level.child(ns::w, "pPr");
  read->paragraph_props = read_paragraph_props(ppr);
  read->outline_lvl = read_outline_lvl(ppr);
  kept = std::move(read);
  sheet.list_levels.write([&](ListLevelReads& reads) { reads.emplace(key, kept); });
  return kept;
}

// Passes the layers on to `sink`, noting the last numbering keys set among them.
template <class Sink>
struct NumberingWatch {
  Sink& sink;
  std::optional<std::int64_t>& num_id;
  std::optional<std::int64_t>& ilvl;
  template <class Run, class Para, class Label>
  void layer(Run&& run_props, Para&& paragraph_props, LayerKind kind, Label&& label) {
    if (paragraph_props.num_id) num_id = paragraph_props.num_id;
    if (paragraph_props.ilvl) ilvl = paragraph_props.ilvl;
    sink.layer(std::forward<Run>(run_props), std::forward<Para>(paragraph_props), kind,
               std::forward<Label>(label));
  }
};

// The paragraph's layers below its numbering and direct formatting into `sink`: built-in,
// document defaults, table-style chain, paragraph-style chain. With `folded`, each style chain
// comes as the layers of append_folded_chain.
template <class Sink>
void append_style_layers(const StyleSheet& sheet, const Paragraph& paragraph, bool folded,
                         Sink& sink) {
  const PropertyLayer& built_in = built_in_layer();
  sink.layer(built_in.run_props, built_in.paragraph_props, built_in.kind,
             [&] { return built_in.label; });
  const std::shared_ptr<const PropertyLayer> defaults = doc_defaults_layer(sheet);
  sink.layer(defaults->run_props, defaults->paragraph_props, defaults->kind,
             [&] { return defaults->label; });

  if (paragraph.table_style && folded) {
    const bool first_row = paragraph.row == 0u && paragraph.table_first_row;
    append_folded_chain(sheet, paragraph_table_style(sheet, paragraph),
                        first_row ? FoldedChainKind::TableFirstRow : FoldedChainKind::Table, sink);
  } else if (paragraph.table_style) {
    const bool first_row = paragraph.row == 0u && paragraph.table_first_row;
    for (const Style* style :
         based_on_chain_of(sheet.styles, paragraph_table_style(sheet, paragraph))) {
      const XmlNode node = style->node;
      sink.layer(read_run_props(node.child(ns::w, "rPr")),
                 read_paragraph_props(node.child(ns::w, "pPr")), LayerKind::TableStyle,
                 [&] { return fmt::format("{} {}", kTableStylePrefix, shown_name(*style)); });
      if (!first_row) continue;
      for (XmlNode cond : node.children(ns::w, "tblStylePr")) {
        auto type = cond.attribute(ns::w, "type");
        if (!type || *type != "firstRow") continue;
        sink.layer(read_run_props(cond.child(ns::w, "rPr")),
                   read_paragraph_props(cond.child(ns::w, "pPr")), LayerKind::TableStyle, [&] {
                     return fmt::format("{} {}{}", kTableStylePrefix, shown_name(*style),
                                        kFirstRowSuffix);
                   });
      }
    }
  }

  const XmlNode ppr = direct_ppr(paragraph);
  if (folded) {
    append_folded_chain(sheet, paragraph_style(sheet, ppr), FoldedChainKind::Paragraph, sink);
  } else {
    append_style_chain(based_on_chain_of(sheet.styles, paragraph_style(sheet, ppr)),
                       kParagraphStylePrefix, LayerKind::ParagraphStyle, sink);
  }
}

// The paragraph's numbering layer (if any) and direct layer (when `with_direct`) into `sink`.
// `num_id` and `ilvl` are those the layers below set last: numbering may come from any of them,
// and a direct w:numId of 0 switches it off.
template <class Sink>
void append_numbering_and_direct(const StyleSheet& sheet, XmlNode ppr,
                                 std::optional<std::int64_t> num_id,
                                 std::optional<std::int64_t> ilvl, bool with_direct, Sink& sink) {
  ParagraphProps direct = read_paragraph_props(ppr);
  if (direct.num_id) num_id = direct.num_id;
  if (direct.ilvl) ilvl = direct.ilvl;
  if (auto level = numbering_level(sheet.numbering, num_id, ilvl)) {
    const std::shared_ptr<const ListLevelProps> read = list_level_props(sheet, *level);
    sink.layer(RunProps(), read->paragraph_props, LayerKind::Numbering,
               [&] { return fmt::format("编号 numId={} 级别={}", *num_id, ilvl.value_or(0)); });
  }
  if (with_direct) {
    sink.layer(RunProps(), std::move(direct), LayerKind::Direct,
               [] { return std::string(kParagraphDirectLabel); });
  }
}

// Every layer of the paragraph, labelled; the direct layer is left out when `with_direct` is
// false.
std::vector<PropertyLayer> build_paragraph_layers(const StyleSheet& sheet,
                                                  const Paragraph& paragraph, bool with_direct) {
  std::vector<PropertyLayer> layers;
  layers.reserve(6);
  LayerList sink{layers};
  std::optional<std::int64_t> num_id, ilvl;
  NumberingWatch<LayerList> watch{sink, num_id, ilvl};
  append_style_layers(sheet, paragraph, false, watch);
  append_numbering_and_direct(sheet, direct_ppr(paragraph), num_id, ilvl, with_direct, sink);
  return layers;
}

// What the fold of the paragraph's style layers depends on.
StylePartKey style_part_key(const StyleSheet& sheet, const Paragraph& paragraph, XmlNode ppr,
                            const PropertyLayer* doc_defaults) {
  StylePartKey key;
  if (paragraph.table_style) {
    key.table_style = paragraph_table_style(sheet, paragraph);
    key.first_row = key.table_style && paragraph.row == 0u && paragraph.table_first_row;
  }
  key.paragraph_style = paragraph_style(sheet, ppr);
  key.doc_defaults = doc_defaults;
  return key;
}

// The fold of the paragraph's layers into `part`, the fold of its style layers (`key`) shared
// with every paragraph of the same styles.
void fold_paragraph(const StyleSheet& sheet, const Paragraph& paragraph, XmlNode ppr,
                    const StylePartKey& key, std::shared_ptr<const PropertyLayer> defaults,
                    FoldedParagraphPart& part) {
  std::shared_ptr<const StylePartFold> below =
      sheet.style_part_folds.read([&](const StylePartFolds& folds) {
        auto it = folds.find(key);
        return it == folds.end() ? nullptr : it->second;
      });
  if (!below) {
    auto fold = std::make_shared<StylePartFold>();
    fold->doc_defaults = std::move(defaults);
    LayerFold sink{fold->part};
    append_style_layers(sheet, paragraph, true, sink);
    below = std::move(fold);
    sheet.style_part_folds.write(
        [&](StylePartFolds& folds) { folds.insert_or_assign(key, below); });
  }
  part = below->part;
  LayerFold sink{part};
  // The paragraph fold so far holds the numbering keys its style layers set last.
  append_numbering_and_direct(sheet, ppr, part.paragraph_props.num_id, part.paragraph_props.ilvl,
                              true, sink);
}

// A run's own layers: its character-style chain, then its w:rPr as a direct layer.
template <class Sink>
void append_run_part(const StyleSheet& sheet, XmlNode rpr, std::string_view label, bool folded,
                     Sink& sink) {
  RunProps own = read_run_props(rpr);
  if (own.r_style && !own.r_style->empty() && folded) {
    append_folded_chain(sheet, style_by_id(sheet.styles, std::string_view(*own.r_style)),
                        FoldedChainKind::Character, sink);
  } else if (own.r_style && !own.r_style->empty()) {
    append_style_chain(based_on_chain(sheet.styles, std::string_view(*own.r_style)),
                       kCharacterStylePrefix, LayerKind::CharacterStyle, sink);
  }
  sink.layer(std::move(own), ParagraphProps(), LayerKind::Direct,
             [&] { return std::string(label); });
}

void append_run_part(const StyleSheet& sheet, XmlNode rpr, std::string_view label,
                     std::vector<PropertyLayer>& layers) {
  LayerList sink{layers};
  append_run_part(sheet, rpr, label, false, sink);
}

// The paragraph's folded part: of the memo when the paragraph was the one asked last, else
// shared with the paragraphs of the same table context and w:pPr text in its tree.
// What a paragraph's fold stands on besides its w:pPr.
ParagraphFoldHead paragraph_fold_head(const StyleSheet& sheet, const Paragraph& paragraph) {
  ParagraphFoldHead head;
  if (paragraph.table_style) {
    head.in_table = true;
    head.table_style = paragraph_table_style(sheet, paragraph);
    head.first_row = head.table_style && paragraph.row == 0u && paragraph.table_first_row;
  }
  head.defaults_rpr_tree = sheet.styles.doc_defaults_rpr.document_serial();
  head.defaults_rpr = sheet.styles.doc_defaults_rpr.id();
  head.defaults_ppr_tree = sheet.styles.doc_defaults_ppr.document_serial();
  head.defaults_ppr = sheet.styles.doc_defaults_ppr.id();
  return head;
}

// What the memos of a paragraph's folds know it by.
ParagraphMemoKey paragraph_memo_key(const StyleSheet& sheet, const Paragraph& paragraph,
                                    XmlNode ppr) {
  ParagraphMemoKey key;
  key.paragraph = ElementKey::of(paragraph.node);
  key.ppr = ElementKey::of(ppr);
  key.in_table = paragraph.table_style.has_value();
  key.table_style = paragraph_table_style(sheet, paragraph);
  key.first_row = paragraph.row == 0u && paragraph.table_first_row;
  return key;
}

std::shared_ptr<const SharedParagraphFold> paragraph_fold(const StyleSheet& sheet,
                                                          const Paragraph& paragraph) {
  const XmlNode ppr = direct_ppr(paragraph);
  const ParagraphMemoKey memo_key = paragraph_memo_key(sheet, paragraph, ppr);
  if (paragraph.node) {
    std::shared_ptr<const SharedParagraphFold> last =
        sheet.folded_paragraph.read([&](const FoldedParagraphMemo& memo) {
          return memo.key == memo_key ? memo.fold : nullptr;
        });
    if (last) return last;
  }
  const bool shared = paragraph.node && ppr.inherits_root_bindings_only();
  FoldKey<ParagraphFoldHead> lookup;
  std::shared_ptr<const SharedParagraphFold> fold;
  if (shared) {
    lookup = {paragraph_fold_head(sheet, paragraph), paragraph.node.document_serial(),
              source_text(ppr)};
    fold = sheet.shared_folds.read([&](const SharedFolds& folds) {
      auto it = folds.paragraphs.find(lookup);
      return it == folds.paragraphs.end() ? nullptr : it->second;
    });
  }
  if (!fold) {
    std::shared_ptr<const PropertyLayer> defaults = doc_defaults_layer(sheet);
    const StylePartKey key = style_part_key(sheet, paragraph, ppr, defaults.get());
    auto made = std::make_shared<SharedParagraphFold>();
    made->doc_defaults = defaults;
    fold_paragraph(sheet, paragraph, ppr, key, std::move(defaults), made->part);
    if (shared) {
      sheet.shared_folds.write([&](SharedFolds& folds) {
        if (folds.paragraphs.size() >= SharedFolds::kMaxEntries) folds.paragraphs.clear();
        made->id = ++folds.last_id;
        folds.paragraphs.emplace(lookup, made);
      });
    }
    fold = std::move(made);
  }
  if (paragraph.node) {
    sheet.folded_paragraph.write([&](FoldedParagraphMemo& memo) {
      memo.key = memo_key;
      memo.fold = fold;
    });
  }
  return fold;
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

// The keys a record read from a w:pPr sets over `keys`.
void overlay_keys_of(NumberingKeys& keys, const ParagraphProps& props) {
  overlay_keys(keys, NumberingKeys{props.num_id, props.ilvl});
}

NumberingKeys folded_numbering_keys(const StyleSheet& sheet, const Paragraph& paragraph) {
  NumberingKeys keys;
  // The document defaults and the list level as read once for every paragraph.
  overlay_keys_of(keys, doc_defaults_layer(sheet)->paragraph_props);
  const XmlNode ppr = direct_ppr(paragraph);
  const Style* table_style = paragraph_table_style(sheet, paragraph);
  const bool first_row = paragraph.row == 0u && paragraph.table_first_row;
  const Style* paragraph_style = velqor::paragraph_style(sheet, ppr);
  // based_on_chain records cycles as it walks; the folds below walk nothing, so record them here.
  if (table_style) note_based_on_cycle(sheet.styles, *table_style);
  if (paragraph_style) note_based_on_cycle(sheet.styles, *paragraph_style);
  sheet.chain_folds.write([&](StyleChainFolds& folds) {
    auto& table_memo = first_row ? folds.table_numbering_first_row : folds.table_numbering;
    overlay_keys(keys, *fold_style_chain(
                           sheet.styles, table_style, table_memo,
                           [&](const Style& s) { return style_numbering_keys(s, first_row); },
                           overlay_keys));
    overlay_keys(keys,
                 *fold_style_chain(
                     sheet.styles, paragraph_style, folds.paragraph_numbering,
                     [](const Style& s) { return style_numbering_keys(s, false); }, overlay_keys));
  });
  NumberingKeys with_direct = keys;
  overlay_numbering_keys(with_direct, ppr);
  if (auto level = numbering_level(sheet.numbering, with_direct.num_id, with_direct.ilvl)) {
    overlay_keys_of(keys, list_level_props(sheet, *level)->paragraph_props);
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
  LayerList sink{layers};
  append_style_chain(based_on_chain(sheet.styles, key), prefix, kind, sink);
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
  const ParagraphMemoKey memo_key = paragraph_memo_key(sheet, paragraph, direct_ppr(paragraph));
  std::vector<PropertyLayer> layers;
  const bool hit = paragraph.node && sheet.run_base_memo.read([&](const RunBaseMemo& memo) {
    if (!(memo.key == memo_key)) return false;
    layers.reserve(memo.layers.size() + 3);
    layers = memo.layers;
    return true;
  });
  if (!hit) {
    layers = build_paragraph_layers(sheet, paragraph, false);
    if (paragraph.node) {
      sheet.run_base_memo.write([&](RunBaseMemo& memo) {
        memo.key = memo_key;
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
  return paragraph_fold(sheet, paragraph)->part.paragraph_props;
}

std::shared_ptr<const ParagraphProps> shared_folded_paragraph_props(const StyleSheet& sheet,
                                                                    const Paragraph& paragraph) {
  std::shared_ptr<const SharedParagraphFold> fold = paragraph_fold(sheet, paragraph);
  const ParagraphProps* props = &fold->part.paragraph_props;
  return {std::move(fold), props};
}

std::shared_ptr<const EffectiveRunProps> shared_folded_run_props(const StyleSheet& sheet,
                                                                 const Paragraph& paragraph,
                                                                 XmlNode rpr) {
  const std::shared_ptr<const SharedParagraphFold> fold = paragraph_fold(sheet, paragraph);
  const bool shared = fold->id != 0 && rpr.inherits_root_bindings_only();
  FoldKey<std::uint64_t> lookup;
  if (shared) {
    lookup = {fold->id, rpr.document_serial(), source_text(rpr)};
    std::shared_ptr<const EffectiveRunProps> kept = sheet.shared_folds.read(
        [&](const SharedFolds& folds) -> std::shared_ptr<const EffectiveRunProps> {
          auto it = folds.runs.find(lookup);
          if (it == folds.runs.end()) return nullptr;
          return it->second;
        });
    if (kept) return kept;
  }
  RunPropsFold run = fold->part.run_base;
  RunFold sink{run};
  append_run_part(sheet, rpr, std::string_view(), true, sink);
  auto props = std::make_shared<const EffectiveRunProps>(std::move(run).finish(sheet.theme_fonts));
  if (shared) {
    sheet.shared_folds.write([&](SharedFolds& folds) {
      if (folds.runs.size() >= SharedFolds::kMaxEntries) folds.runs.clear();
      folds.runs.emplace(lookup, props);
    });
  }
  return props;
}

EffectiveRunProps folded_run_props(const StyleSheet& sheet, const Paragraph& paragraph,
                                   XmlNode rpr) {
  return *shared_folded_run_props(sheet, paragraph, rpr);
}

EffectiveRunProps folded_first_run_props(const StyleSheet& sheet, const Paragraph& paragraph) {
  const std::vector<RunRef>& runs = paragraph_runs(paragraph);
  if (!runs.empty())
    return folded_run_props(sheet, paragraph, runs.front().element.child(ns::w, "rPr"));
  const XmlNode ppr = direct_ppr(paragraph);
  return folded_run_props(sheet, paragraph, ppr ? ppr.child(ns::w, "rPr") : XmlNode());
}

namespace {

// The heading level the style's own name announces, found at the style's first paragraph.
std::optional<std::uint32_t> own_heading_level(const StyleSheet& sheet, const Style& style) {
  return sheet.chain_folds.write([&](StyleChainFolds& folds) {
    auto [found, added] = folds.heading_level.try_emplace(&style);
    if (added) found->second = style_heading_level(style);
    return found->second;
  });
}

// The level of one paragraph, worked out from its style, numbering and own properties.
std::optional<std::uint32_t> unshared_outline_level(const StyleSheet& sheet,
                                                    const Paragraph& paragraph, XmlNode ppr) {
  const Style* style = nullptr;
  if (XmlNode p_style = ppr ? ppr.child(ns::w, "pStyle") : XmlNode()) {
    if (auto val = p_style.attribute(ns::w, "val")) style = style_by_id(sheet.styles, val);
  }
  if (!style) style = default_style_of_type(sheet.styles, "paragraph");

  std::optional<std::uint32_t> level;
  const std::optional<std::uint32_t> own_heading =
      style ? own_heading_level(sheet, *style) : std::nullopt;
  if (own_heading) {
    // A heading name of the paragraph's own style overrides every outline level.
    level = own_heading;
  } else {
    // The style was found by id or is the default, so the chain of its id is its own chain.
    if (style) note_based_on_cycle(sheet.styles, *style);
    const std::optional<std::optional<std::uint32_t>> chain_level =
        sheet.chain_folds.write([&](StyleChainFolds& folds) {
          return *fold_style_chain(sheet.styles, style, folds.outline_level, style_outline_level,
                                   overlay_outline_level);
        });
    if (chain_level) level = *chain_level;
    const NumberingKeys keys = folded_numbering_keys(sheet, paragraph);
    if (auto lvl = numbering_level(sheet.numbering, keys.num_id, keys.ilvl)) {
      if (auto v = list_level_props(sheet, *lvl)->outline_lvl) level = level_from_outline(*v);
    }
    if (auto v = read_outline_lvl(ppr)) level = level_from_outline(*v);
  }
  return level;
}

}  // namespace

std::optional<std::optional<std::uint32_t>> OutlineLevelCache::find(XmlNode element) const {
  if (!element) return no_element_;
  auto tree = trees_.find(element.document_serial());
  if (tree == trees_.end() || element.id() >= tree->second.size()) return std::nullopt;
  const std::uint8_t code = tree->second[element.id()];
  if (code == 0) return std::nullopt;
  std::optional<std::uint32_t> level = std::nullopt;
  if (code > 1) level = code - 2u;
  return level;
}

void OutlineLevelCache::store(XmlNode element, std::optional<std::uint32_t> level) {
  if (!element) {
    no_element_ = level;
    return;
  }
  // Levels run from 1 to 9; a code that does not fit a byte is simply not kept.
  if (level && *level > 253) return;
  std::vector<std::uint8_t>& codes = trees_[element.document_serial()];
  if (element.id() >= codes.size()) codes.resize(std::size_t{element.id()} + 1);
  std::uint8_t& code = codes[element.id()];
  if (code == 0) ++stored_;
  code = level ? static_cast<std::uint8_t>(*level + 2) : std::uint8_t{1};
}

std::optional<std::uint32_t> outline_level(const StyleSheet& sheet, const Paragraph& paragraph) {
  using Cache = OutlineLevelCache;
  const XmlNode key = paragraph.node;
  const auto cached = sheet.outline_cache.read([&](const Cache& cache) { return cache.find(key); });
  if (cached) return *cached;

  // Paragraphs of one format share their level: a bid has a handful of formats.
  const XmlNode ppr = direct_ppr(paragraph);
  const bool shared = paragraph.node && ppr.inherits_root_bindings_only();
  FoldKey<ParagraphFoldHead> lookup;
  if (shared) {
    lookup = {paragraph_fold_head(sheet, paragraph), paragraph.node.document_serial(),
              source_text(ppr)};
    const auto kept = sheet.shared_folds.read(
        [&](const SharedFolds& folds) -> std::optional<std::optional<std::uint32_t>> {
          auto it = folds.outline_levels.find(lookup);
          if (it == folds.outline_levels.end()) return std::nullopt;
          return it->second;
        });
    if (kept) {
      sheet.outline_cache.write([&](Cache& cache) { cache.store(key, *kept); });
      return *kept;
    }
  }
  const std::optional<std::uint32_t> level = unshared_outline_level(sheet, paragraph, ppr);
  if (shared) {
    sheet.shared_folds.write([&](SharedFolds& folds) {
      if (folds.outline_levels.size() >= SharedFolds::kMaxEntries) folds.outline_levels.clear();
      folds.outline_levels.emplace(lookup, level);
    });
  }
  sheet.outline_cache.write([&](Cache& cache) { cache.store(key, level); });
  return level;
}

OutlineLevelFn outline_level_closure(const StyleSheet& sheet) {
  return [&sheet](const Paragraph& paragraph) { return outline_level(sheet, paragraph); };
}

}  // namespace velqor
