// Whether Word shows a coloured fill in a table: shading of its own cells and table properties,
// and of its table style, whose conditional parts (header row, bands, corners) the table's style
// options switch on and off. Greys do not count as colour.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "checks/common/context.h"
#include "model/walker.h"
#include "resolver/styles.h"
#include "xml/xml.h"

namespace velqor {

// A fill channel spread above this makes a shading a colour; below it is grey.
inline constexpr int kShadingChromaThreshold = 8;

// Fills as shown to the user, distinct and in ascending byte order: "FF0000",
// "4472C4（表格样式）", "4472C4（表格样式·首行）".
using ColorList = std::set<std::string>;

class TableStyleShadingCache;

// The fills a table style's chain gives, base style first, a later shading replacing (or, when
// uncoloured, cancelling) an earlier one of the same part: the whole table's fill and the fill of
// each conditional part, by its w:type. Fills are uppercase. Valid as long as the cache it came
// from.
class TableStyleFills {
 public:
  std::optional<std::string_view> whole_table() const;
  // The fill of the conditional part of this w:type, when it has a coloured one.
  std::optional<std::string_view> part(std::string_view type) const;
  // Calls visit(type, fill) for each conditional part with a coloured fill, in no set order.
  void for_each_part(const std::function<void(std::string_view, std::string_view)>& visit) const;

 private:
  friend class TableStyleShadingCache;
  // What a style's chain gives, as the cache keeps it.
  struct Fold {
    std::uint32_t whole_table = 0;  // 0: no coloured fill; else the fill's number + 1
    std::uint32_t parts = 0;        // the conditional parts' fills: a map in the cache's nodes
    std::uint32_t depth = 0;        // that map's depth
  };
  TableStyleFills(const TableStyleShadingCache& cache, Fold fold) : cache_(&cache), fold_(fold) {}

  const TableStyleShadingCache* cache_;
  Fold fold_;
};

// The fills of table styles already read, for the tables of one document. A style's fills are
// those of its basedOn style with its own shadings applied, and they share with them every part
// its shadings leave alone: each style of a chain is read once, and a chain keeps each shading of
// its styles once (with a few map nodes), however many of its styles tables name. Valid for one
// style sheet only.
class TableStyleShadingCache {
 public:
  TableStyleShadingCache();

  // The fills of the table style with this id (or name), its chain read where not yet read; none
  // when no style has it.
  TableStyleFills fills(const StyleSheet& sheet, std::string_view style_id);

  // Styles whose fills are kept, and the nodes their part maps hold between them.
  std::size_t styles_read() const { return folds_.size(); }
  std::size_t part_map_nodes() const { return nodes_.size() - 1; }

 private:
  friend class TableStyleFills;
  using Fold = TableStyleFills::Fold;
  // The two halves of a map of depth d > 0, each of depth d - 1, split by bit d - 1 of the part's
  // type number. A map of depth 0 is a slot: 0 when the part has no coloured fill, else the fill's
  // number + 1. Node 0 is unused: 0 stands for the empty map at any depth.
  using Node = std::array<std::uint32_t, 2>;

  Fold extend(Fold below, const Style& style);
  std::uint32_t add_fill(XmlNode shd);
  std::uint32_t type_number(std::string_view type);
  std::uint32_t with_slot(std::uint32_t map, std::uint32_t depth, std::uint32_t type,
                          std::uint32_t slot);
  std::uint32_t slot_of(const Fold& fold, std::uint32_t type) const;
  void visit_slots(std::uint32_t map, std::uint32_t depth, std::uint32_t type,
                   const std::function<void(std::uint32_t, std::uint32_t)>& visit) const;

  std::vector<std::string> fills_;                                  // by number
  std::map<std::string, std::uint32_t, std::less<>> type_numbers_;  // w:type → its number
  std::vector<const std::string*> types_;                           // by number
  std::vector<Node> nodes_;
  std::unordered_map<const Style*, Fold> folds_;
};

// Appends at most one table.shading finding for the table: major when a coloured fill is shown
// for certain, else review (certain cleared) when the table style has coloured conditional
// fills and the table declares no w:tblLook. `number` counts tables from 1.
void check_table_shading(const CheckContext& context, const Paragraph& first_paragraph,
                         XmlNode table, std::size_t number, std::vector<Finding>& findings);
// The same, reading each table style through `cache` (which must belong to context's styles).
void check_table_shading(const CheckContext& context, const Paragraph& first_paragraph,
                         XmlNode table, std::size_t number, std::vector<Finding>& findings,
                         TableStyleShadingCache& cache);

// Whether the w:fill of a w:shd element is a colour: six hexadecimal digits whose channels
// spread more than kShadingChromaThreshold. Pattern and pattern colour are ignored.
bool is_colored_shading(XmlNode shd);

// The entries joined with "、#" (the message templates put the first "#").
std::string join_color_list(const ColorList& colors);

// The children of the element through content wrappers that are WordprocessingML elements of
// this local name, in document order ("tr" for the rows of a table, "tc" for a row's cells).
std::vector<XmlNode> children_named(XmlNode element, std::string_view local_name);

// The label of a conditional table-style part by its w:type ("firstRow" 首行, "band1Horz" 镶边行
// ...); any other type text comes back unchanged.
std::string_view conditional_part_label(std::string_view type);

}  // namespace velqor
