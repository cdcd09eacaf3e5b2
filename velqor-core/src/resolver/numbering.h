// Numbering definitions and list labels: the abstract and instance numbering of the numbering
// part, the w:lvl that applies to a numId and ilvl, and the form of a level's label.
//
// No number is counted: only the form of a label is rendered, with sample numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "xml/xml.h"

namespace velqor {

// The numbering definitions of one document; element handles point into the numbering part.
struct Numbering {
  // numId of a w:num → the abstractNumId it refers to.
  std::unordered_map<std::int64_t, std::int64_t> nums;
  // abstractNumId → (ilvl → w:lvl).
  std::unordered_map<std::int64_t, std::unordered_map<std::int64_t, XmlNode>> abstract_levels;
  // numId → (ilvl → w:lvl inside a w:lvlOverride); only numIds with at least one such level.
  std::unordered_map<std::int64_t, std::unordered_map<std::int64_t, XmlNode>> level_overrides;
};

// The key attributes of numbering: '-'? ASCII digits, fitting 64 bits; anything else is none.
std::optional<std::int64_t> parse_numbering_int(std::optional<std::string_view> text);

// The definitions under the numbering part's root element; an empty handle gives none.
Numbering read_numbering_xml(XmlNode root);

// The w:lvl for a numId and ilvl (absent ilvl counts as 0): the instance's override first, else
// the abstract definition's level. None for an absent or zero numId or any failed lookup.
std::optional<XmlNode> numbering_level(const Numbering& numbering,
                                       std::optional<std::int64_t> num_id,
                                       std::optional<std::int64_t> ilvl);

// The label Word puts before a list paragraph, with sample numbers ("1.1\t", "第一章\t", "①、\t"),
// or none when the level, its w:lvlText or a referenced level's number format is not known.
std::optional<std::string> list_label_template(const Numbering& numbering,
                                               std::optional<std::int64_t> num_id,
                                               std::optional<std::int64_t> ilvl);

// Whether Word puts a visible label before a paragraph with this numId and ilvl. False for an
// absent or zero numId, and for a level whose label shows nothing: every %N of its w:lvlText
// names a level of number format "none" (LibreOffice links each outline heading to such a
// level) and its other characters are white space, an empty w:lvlText included. A level that
// cannot be found, or a referenced level that cannot, counts as showing a label, as Word may
// reach it through links this reader does not follow.
bool shows_list_label(const Numbering& numbering, std::optional<std::int64_t> num_id,
                      std::optional<std::int64_t> ilvl);

}  // namespace velqor
