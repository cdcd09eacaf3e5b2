// Style sheet and style chains: the styles, document defaults, theme fonts and numbering of one
// document, style lookup by id or name, basedOn chains (cycles included) and heading style names.
//
// A style sheet holds element handles into parsed parts that DocumentParts caches: it must not
// outlive the DocumentParts it was built from. It belongs to one check run on one thread; its
// guarded cells (recorded cycles and the caches) change through const references.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "loader/parts.h"
#include "resolver/borrow_cell.h"
#include "resolver/fonts.h"
#include "resolver/numbering.h"
#include "resolver/props.h"
#include "result.h"
#include "xml/xml.h"

namespace velqor {

// Outline levels by paragraph element: one byte per node id of each tree asked, since a bid's
// paragraphs number tens of thousands and a hash node per paragraph costs several times that.
class OutlineLevelCache {
 public:
  // The level stored for the element (inner none: body text); outer none when not stored.
  std::optional<std::optional<std::uint32_t>> find(XmlNode element) const;
  void store(XmlNode element, std::optional<std::uint32_t> level);
  // How many elements have a level stored.
  std::size_t size() const { return stored_; }

 private:
  // Per tree serial, by node id: 0 nothing stored, 1 body text, 2 + level.
  std::unordered_map<std::uint64_t, std::vector<std::uint8_t>> trees_;
  std::optional<std::optional<std::uint32_t>> no_element_;
  std::size_t stored_ = 0;
};

// Hashing that lets maps keyed by std::string be searched with a string_view.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>()(text);
  }
};
template <class V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

// One w:style of the styles part. Its formatting stays in `node` and is read on demand.
struct Style {
  std::string id;                       // w:styleId; never empty
  std::string name;                     // w:name/@w:val; empty when missing
  std::string style_type;               // w:type; "paragraph" when absent or empty
  std::optional<std::string> based_on;  // w:basedOn/@w:val; empty text for an empty w:val
  XmlNode node;                         // the w:style element
  bool is_default = false;              // w:default exactly "true", "on" or "1"
};

// The basedOn links of a style table, resolved for every style at the first chain asked, so
// that a chain is followed by pointer and never looked up twice: a hostile styles part may
// chain thousands of styles and have thousands of paragraphs use them.
struct StyleChainLinks {
  struct Link {
    const Style* style = nullptr;
    const Link* based_on = nullptr;  // the link of the style basedOn finds; none: the walk ends
    std::size_t chain_length = 0;    // styles in based_on_chain of this style
    bool ends_in_cycle = false;      // the walk stops at a repeated style
    bool cycle_recorded = false;     // the walk is in based_on_cycle_starts already
  };
  bool built = false;
  std::unordered_map<const Style*, Link> by_style;
};

// The default style of each type asked for, found once: every paragraph without a style of its
// own asks for the default paragraph style, whose id may be long. Kept for the maps it was found
// in, and dropped when they are replaced or grow.
struct DefaultStyles {
  const void* ids = nullptr;  // the table's by_id the answers point into
  std::size_t id_count = 0;
  std::size_t default_count = 0;
  TextMap<const Style*> by_type;
};

// The styles and document defaults of the styles part.
struct StyleTable {
  TextMap<Style> by_id;                  // a later duplicate id replaces the earlier style
  TextMap<std::string> by_name;          // name → id; the first style with a name keeps it
  TextMap<std::string> default_by_type;  // type → id of the first default style of that type
  XmlNode doc_defaults_rpr;              // w:docDefaults/w:rPrDefault/w:rPr, or no node
  XmlNode doc_defaults_ppr;              // w:docDefaults/w:pPrDefault/w:pPr, or no node
  // The styles whose basedOn walks ended in a cycle, each once, in the order their walks were
  // first asked: recorded_based_on_cycles spells the walks out. A walk is as long as its chain,
  // and thousands of styles may lead into one cycle.
  BorrowCell<std::vector<const Style*>> based_on_cycle_starts;
  // Filled by the first chain asked; never changes a result. The table must not change after.
  BorrowCell<StyleChainLinks> chain_links;
  // Filled by default_style_of_type; never changes a result.
  BorrowCell<DefaultStyles> default_styles;
};

class RecordTexts;  // model/walker.h

// The style the table style id of the paragraph asked last found, so that the paragraphs of one
// table, which view one copy of the id in their walk's texts, find it once: a table holds
// thousands of paragraphs, and the id may be long. Kept for that view and that store, whose
// bytes never change while it lives, and for the style table's size when it was found.
struct TableStyleMemo {
  std::weak_ptr<const RecordTexts> texts;  // expired: nothing kept
  const char* id = nullptr;
  std::size_t id_size = 0;
  std::size_t style_count = 0;
  const Style* style = nullptr;
};

// An element by its tree's serial (which no later tree reuses, where a freed tree's address may
// be) and its id in the tree: what a memo of an element is found by, never by the text the element
// holds, which may be long and is compared again at every question.
struct ElementKey {
  std::uint64_t tree = 0;
  XmlNodeId element = kNoXmlNode;
  static ElementKey of(XmlNode node) { return {node.document_serial(), node.id()}; }
  bool operator==(const ElementKey&) const = default;
};
struct ElementKeyHash {
  std::size_t operator()(const ElementKey& key) const noexcept {
    return std::hash<std::uint64_t>()(key.tree) * 31 + key.element;
  }
};

// A paragraph as the memos of its folds know it: its element and its w:pPr (which a record
// fills once from the element), and the table context the record gives it.
struct ParagraphMemoKey {
  ElementKey paragraph;  // no element: the memo is empty
  ElementKey ppr;
  bool in_table = false;               // the paragraph names a table style, found or not
  const Style* table_style = nullptr;  // the style it finds
  bool first_row = false;
  bool operator==(const ParagraphMemoKey&) const = default;
};

// The paragraph part of the run layers of the paragraph asked last, so that the runs of one
// paragraph, asked in turn, share it.
struct RunBaseMemo {
  ParagraphMemoKey key;
  std::vector<PropertyLayer> layers;
};

// The document defaults as a layer, read once per style sheet. Keyed by the two w:docDefaults
// elements and the trees they belong to (a serial no later tree reuses, where a freed tree's
// address may be), so that defaults set or replaced after the first read are read again.
struct DocDefaultsMemo {
  XmlNode rpr;
  XmlNode ppr;
  std::uint64_t rpr_tree = 0;
  std::uint64_t ppr_tree = 0;
  std::shared_ptr<const PropertyLayer> layer;  // none: not read yet
};

// A paragraph's properties folded over its layers (direct w:pPr included), and the fold of the
// paragraph part of its runs' layers, from which each run's fold goes on.
struct FoldedParagraphPart {
  ParagraphProps paragraph_props;
  RunPropsFold run_base;
};

// What the fold of a paragraph's style layers (built-in, document defaults, table-style chain,
// paragraph-style chain) depends on; paragraphs of the same styles share that fold.
struct StylePartKey {
  const Style* table_style = nullptr;  // none without a table style or when none is found
  bool first_row = false;              // the table style's first-row formatting applies
  const Style* paragraph_style = nullptr;
  const PropertyLayer* doc_defaults = nullptr;
  bool operator==(const StylePartKey&) const = default;
};
struct StylePartKeyHash {
  std::size_t operator()(const StylePartKey& key) const noexcept {
    std::size_t h = std::hash<const void*>()(key.table_style);
    h = h * 31 + std::hash<const void*>()(key.paragraph_style);
    h = h * 31 + std::hash<const void*>()(key.doc_defaults);
    return h * 2 + (key.first_row ? 1 : 0);
  }
};
struct StylePartFold {
  std::shared_ptr<const PropertyLayer> doc_defaults;  // keeps the key's address taken
  FoldedParagraphPart part;
};
using StylePartFolds =
    std::unordered_map<StylePartKey, std::shared_ptr<const StylePartFold>, StylePartKeyHash>;

// A paragraph's folded part as the folds below share it. `id` is unique in the sheet, so that
// run folds can be kept per paragraph fold; 0: a fold of one paragraph, shared with none.
struct SharedParagraphFold {
  std::uint64_t id = 0;
  std::shared_ptr<const PropertyLayer> doc_defaults;  // keeps the style key's address taken
  FoldedParagraphPart part;
};

// The folded part of the paragraph asked last, so that its runs, asked in turn, and the groups
// asking for its properties share it.
struct FoldedParagraphMemo {
  ParagraphMemoKey key;
  std::shared_ptr<const SharedParagraphFold> fold;
};

// A key of the fold memos: what the fold stands on (`Head`), the tree's serial and the source text
// of a w:pPr or w:rPr, viewed in the tree's own text, with its hash. Only elements whose namespace
// bindings all come from the root element or their own text are keyed by text
// (XmlNode::inherits_root_bindings_only), so equal keys read alike. Paragraphs of one format
// write the same text, so the key is the text and not the element; it is never copied. The view
// is read only when a key of the same tree is looked up, and the tree lives then: a serial is
// never reused, so a key of a freed tree is never compared, and the hash kept with the key lets
// the map grow without reading any text.
template <class Head>
struct FoldKey {
  Head head{};
  std::uint64_t tree = 0;
  std::string_view text;
  std::size_t text_hash = 0;
  FoldKey() = default;
  FoldKey(Head head_in, std::uint64_t tree_in, std::string_view text_in)
      : head(head_in),
        tree(tree_in),
        text(text_in),
        text_hash(std::hash<std::string_view>()(text_in)) {}
  bool operator==(const FoldKey& o) const {
    if (tree != o.tree || text_hash != o.text_hash || !(head == o.head)) return false;
    // The same element asked again is the same view.
    return text.data() == o.text.data() ? text.size() == o.text.size() : text == o.text;
  }
};
template <class Head, class HeadHash>
struct FoldKeyHash {
  std::size_t operator()(const FoldKey<Head>& key) const noexcept {
    return (key.text_hash * 31 + HeadHash()(key.head)) * 31 + std::hash<std::uint64_t>()(key.tree);
  }
};
template <class Head, class HeadHash, class T>
using FoldKeyMap = std::unordered_map<FoldKey<Head>, T, FoldKeyHash<Head, HeadHash>>;

// Paragraph folds by what they depend on: a document has a handful of distinct paragraph
// formats, so most paragraphs reuse a fold. The runs of one paragraph fold that carry the same
// w:rPr text share their effective properties. Each map is emptied when it reaches its bound,
// which keeps a document of all-different formats from growing it without end.
// What a paragraph's fold depends on besides its w:pPr: its table style and row, and which
// document defaults elements the sheet has (a hand-built sheet may set them late).
struct ParagraphFoldHead {
  const Style* table_style = nullptr;
  bool in_table = false;   // the paragraph names a table style, found or not
  bool first_row = false;  // the table style's first-row formatting applies
  std::uint64_t defaults_rpr_tree = 0;
  std::uint64_t defaults_ppr_tree = 0;
  XmlNodeId defaults_rpr = kNoXmlNode;
  XmlNodeId defaults_ppr = kNoXmlNode;
  bool operator==(const ParagraphFoldHead&) const = default;
};
struct ParagraphFoldHeadHash {
  std::size_t operator()(const ParagraphFoldHead& head) const noexcept {
    std::size_t h = std::hash<const void*>()(head.table_style);
    h = h * 31 + std::size_t{head.defaults_rpr_tree} * 7 + head.defaults_ppr_tree;
    h = h * 31 + std::size_t{head.defaults_rpr} * 7 + head.defaults_ppr;
    return h * 4 + (head.in_table ? 2 : 0) + (head.first_row ? 1 : 0);
  }
};

struct SharedFolds {
  static constexpr std::size_t kMaxEntries = 512;
  FoldKeyMap<ParagraphFoldHead, ParagraphFoldHeadHash, std::shared_ptr<const SharedParagraphFold>>
      paragraphs;
  // Keyed by the paragraph fold's id.
  FoldKeyMap<std::uint64_t, std::hash<std::uint64_t>, std::shared_ptr<const EffectiveRunProps>>
      runs;
  // Outline levels (none: body text), keyed as the paragraph folds: a level stands on the
  // paragraph's w:pPr, its table style and row, and the document defaults alone.
  FoldKeyMap<ParagraphFoldHead, ParagraphFoldHeadHash, std::optional<std::uint32_t>> outline_levels;
  std::uint64_t last_id = 0;
};

// What a list level (a w:lvl) sets in its w:pPr, read at the first paragraph that uses the level:
// the paragraphs of a list share it, and each costs its own properties, however many children
// the level and its w:pPr have and however long the values it writes.
struct ListLevelProps {
  ParagraphProps paragraph_props;            // the numbering layer
  std::optional<std::uint32_t> outline_lvl;  // as read_outline_lvl reads it
};
// By the level's element.
using ListLevelReads =
    std::unordered_map<ElementKey, std::shared_ptr<const ListLevelProps>, ElementKeyHash>;

// The numbering keys (w:numPr) a list of formatting sources sets; each is unset when none sets it.
struct ChainNumberingKeys {
  std::optional<std::int64_t> num_id;
  std::optional<std::int64_t> ilvl;
  bool operator==(const ChainNumberingKeys&) const = default;
};

// The layers of a style chain folded into one: every field as the last layer setting it left
// it, and whether any layer named an East Asian or an ASCII font (the built-in-only font rule
// looks at every layer, not at the fold).
struct FoldedStyleChain {
  RunProps run_props;
  ParagraphProps paragraph_props;
  bool names_east_asia_font = false;
  bool names_ascii_font = false;
  bool operator==(const FoldedStyleChain&) const = default;
};

// Per style, a fold over its chain; styles whose chains fold alike may share one.
template <class T>
using StyleChainMemo = std::unordered_map<const Style*, std::shared_ptr<const T>>;

// The tab stops a paragraph style's chain sets over the document defaults; defined by the check
// that reads tab stops.
struct ChainTabStops;

// What the cascade folds over a style's basedOn chain for every paragraph, kept per style.
struct StyleChainFolds {
  // The outline level the chain's styles set, root first (outer none: no style sets one).
  StyleChainMemo<std::optional<std::optional<std::uint32_t>>> outline_level;
  StyleChainMemo<ChainNumberingKeys> paragraph_numbering;
  StyleChainMemo<ChainNumberingKeys> table_numbering;
  StyleChainMemo<ChainNumberingKeys> table_numbering_first_row;
  StyleChainMemo<FoldedStyleChain> table_layers;
  StyleChainMemo<FoldedStyleChain> table_layers_first_row;
  StyleChainMemo<FoldedStyleChain> paragraph_layers;
  StyleChainMemo<FoldedStyleChain> character_layers;
  // The heading level each style's own name announces (style_heading_level), found once however
  // many paragraphs the style has and however long its name.
  std::unordered_map<const Style*, std::optional<std::uint32_t>> heading_level;
  // The w:framePr of the nearest style of the chain that has one; an empty handle when none has.
  std::unordered_map<const Style*, XmlNode> frame;
  // The tab stops of the document defaults and the chain; the document defaults alone under the
  // null style.
  StyleChainMemo<ChainTabStops> tab_stops;
};

// The document-wide half of formatting, built once per document.
struct StyleSheet {
  ThemeFonts theme_fonts;
  StyleTable styles;
  Numbering numbering;
  // Paragraph element → outline level (none: body text), filled by outline_level.
  BorrowCell<OutlineLevelCache> outline_cache;
  // Filled by run_layers; never changes a result.
  BorrowCell<RunBaseMemo> run_base_memo;
  // Filled by the cascade's layers, folds and outline levels; never changes a result.
  BorrowCell<TableStyleMemo> table_style_memo;
  // Filled by outline_level and the folded_* operations of the cascade; never changes a result.
  BorrowCell<StyleChainFolds> chain_folds;
  // Filled by the cascade's layers and folds; never changes a result.
  BorrowCell<DocDefaultsMemo> doc_defaults;
  BorrowCell<FoldedParagraphMemo> folded_paragraph;
  BorrowCell<StylePartFolds> style_part_folds;
  BorrowCell<SharedFolds> shared_folds;
  // Filled by the cascade's numbering layers and outline levels; never changes a result.
  BorrowCell<ListLevelReads> list_levels;
};

// Reads the styles, theme and numbering parts (in that order; the first that cannot be read or
// parsed gives its part_xml message). Missing parts give empty tables.
Result<StyleSheet> build_style_sheet(const DocumentParts& parts);

// The style table under the styles part's root element; an empty handle gives the empty table.
StyleTable read_styles_xml(XmlNode root);

// The style with this id, else the style whose name this is; none for an absent or empty key.
const Style* style_by_id(const StyleTable& table, std::optional<std::string_view> key);

// The first style of this type marked default.
const Style* default_style_of_type(const StyleTable& table, std::string_view style_type);

// The basedOn chain ending at the key's style, root ancestor first; a cycle ends the walk at
// the first repeated style and is recorded in `based_on_cycle_starts`.
std::vector<const Style*> based_on_chain(const StyleTable& table,
                                         std::optional<std::string_view> key);
// The same chain ending at a style already found (one of the table's own); empty for none.
std::vector<const Style*> based_on_chain_of(const StyleTable& table, const Style* start);

// One step of a style's basedOn walk: the style its basedOn finds (none ends the chain) and the
// length of based_on_chain of the style. `style` must be one of the table's own styles.
struct BasedOnStep {
  const Style* based_on = nullptr;
  std::size_t chain_length = 0;
};
BasedOnStep based_on_step(const StyleTable& table, const Style& style);

// Records the cycle that based_on_chain of this style records, without building the chain, for
// callers that fold a chain through based_on_step.
void note_based_on_cycle(const StyleTable& table, const Style& style);

// The recorded basedOn walks that ended in a cycle so far, each once, root first and rotated to
// start at the smallest id (for diagnostics).
std::vector<std::vector<std::string>> recorded_based_on_cycles(const StyleTable& table);

// The same lookups on a whole style sheet's style table.
inline const Style* style_by_id(const StyleSheet& sheet, std::optional<std::string_view> key) {
  return style_by_id(sheet.styles, key);
}
inline std::vector<const Style*> based_on_chain(const StyleSheet& sheet,
                                                std::optional<std::string_view> key) {
  return based_on_chain(sheet.styles, key);
}

// The heading level a style name announces ("Heading 1", "标题 2", case-insensitive, one space).
std::optional<std::uint32_t> style_heading_level(const Style& style);

}  // namespace velqor
