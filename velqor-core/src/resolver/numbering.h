// Numbering definitions and list labels: the abstract and instance numbering of the numbering
// part, the w:lvl that applies to a numId and ilvl, and the form of a level's label.
//
// No number is counted: only the form of a label is rendered, with sample numbers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "resolver/borrow_cell.h"
#include "xml/xml.h"

namespace velqor {

// What a w:lvl says about its label, read once with the numbering part. The views point into the
// numbering part, as the handle does.
struct ListLevel {
  XmlNode node;  // the w:lvl element
  // w:val of the level's first w:numFmt, w:lvlText and w:suff; none without the element or value.
  std::optional<std::string_view> number_format;
  std::optional<std::string_view> text;
  std::optional<std::string_view> suffix;
  bool legal = false;  // w:isLgl on: every placeholder is written as a decimal number
  // w:val of the level's first w:lvlPicBulletId, read as a numbering id: the picture bullet Word
  // draws when the format is "bullet". None without the element or a readable value.
  std::optional<std::int64_t> picture_bullet;
  // Bit k set: the text holds the placeholder %(k+1), which shows level k's number.
  std::uint16_t placeholders = 0;
  // The text's characters outside placeholders are white space or nothing.
  bool blank_outside_placeholders = true;
};

// Placeholders %1 to %9 of a level's text name levels 0 to 8.
inline constexpr std::size_t kListPlaceholderLevels = 9;

// The label templates kept so far, by level and by the samples its placeholders take, so that
// the paragraphs of one level build their label once. What is kept is bounded (a mebibyte of
// labels): past it, a label is built for each call.
struct ListLabelMemo {
  std::unordered_map<std::uint64_t, std::shared_ptr<const std::string>> labels;
  std::size_t bytes = 0;  // of the labels kept
  std::size_t size() const { return labels.size(); }
};

// The numbering definitions of one document; element handles point into the numbering part.
struct Numbering {
  // Every w:lvl read; the maps below index into it.
  std::vector<ListLevel> levels;
  // numId of a w:num → the abstractNumId it refers to.
  std::unordered_map<std::int64_t, std::int64_t> nums;
  // abstractNumId → (ilvl → index of its w:lvl in `levels`).
  std::unordered_map<std::int64_t, std::unordered_map<std::int64_t, std::size_t>> abstract_levels;
  // numId → (ilvl → index of a w:lvl inside a w:lvlOverride); only numIds with such a level.
  std::unordered_map<std::int64_t, std::unordered_map<std::int64_t, std::size_t>> level_overrides;
  // Filled by list_label_template; never changes a result.
  BorrowCell<ListLabelMemo> label_templates;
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

// The level read for a numId and ilvl, looked up as numbering_level looks it up; none where that
// gives none. What it says about its label was read once with the part: a paragraph asking for
// its level's format or text costs no walk of the w:lvl, however many children it has.
const ListLevel* list_level(const Numbering& numbering, std::optional<std::int64_t> num_id,
                            std::optional<std::int64_t> ilvl);

// What a label is made of, found without building it: the level whose w:lvlText it writes out,
// the sample each placeholder shows and the suffix after it. The label is the text with each
// placeholder (list_text_piece) replaced by its level's sample, then the suffix.
struct ListLabelSource {
  const ListLevel* level = nullptr;  // its text is known
  // By placeholder level: "1", "一" or "①".
  std::array<std::string_view, kListPlaceholderLevels> samples{};
  std::string_view suffix;  // "\t", " " or nothing
  // One level's labels with the same samples share a key; other labels have other keys.
  std::uint64_t key = 0;
};

// One piece of a level's text at byte offset `at` (< the text's size): a placeholder, which shows
// its level's sample, or else one character, which shows itself.
struct ListTextPiece {
  std::size_t end = 0;                     // byte offset after the piece
  std::optional<std::size_t> placeholder;  // the level a placeholder names
};
ListTextPiece list_text_piece(std::string_view text, std::size_t at);

// What the label of list_label_template is made of; none where it gives none.
std::optional<ListLabelSource> list_label_source(const Numbering& numbering,
                                                 std::optional<std::int64_t> num_id,
                                                 std::optional<std::int64_t> ilvl);

// The label Word puts before a list paragraph, with sample numbers ("1.1\t", "第一章\t", "①、\t"),
// or none when the level, its w:lvlText or a referenced level's number format is not known.
std::optional<std::string> list_label_template(const Numbering& numbering,
                                               std::optional<std::int64_t> num_id,
                                               std::optional<std::int64_t> ilvl);

// The same label, built once and shared by every paragraph of one level and numbering while the
// labels kept stay within their bound; past it, built anew.
std::shared_ptr<const std::string> shared_list_label(const Numbering& numbering,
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
