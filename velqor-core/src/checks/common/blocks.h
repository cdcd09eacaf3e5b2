// The page model of the checks, which never lay a document out: a page begins only where the
// document asks for one, by an explicit page break (w:br w:type="page"), by the paragraph
// property pageBreakBefore, or by a section break whose next section does not start
// "continuous". Text that fills a page, tables pushed on and keep-with-next stay invisible.
//
// Every operation is a pure function of the parsed main part and the context's records. Handles
// and record pointers borrow from the context (and its parts), which must outlive them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "checks/common/context.h"
#include "findings/finding.h"
#include "model/walker.h"
#include "xml/xml.h"

namespace velqor {

// One mark of a paragraph's break sequence.
enum class BreakToken : std::uint8_t {
  Content = 0,    // something that prints: visible text, a picture, a drawing, a shape, a chart
  PageBreak = 1,  // an explicit page break
};

// The summary of a token list.
struct BreakProfile {
  bool break_before_first_content = false;  // a PageBreak before the first Content
  bool break_after_last_content = false;    // a PageBreak after the last Content
  bool has_break = false;                   // at least one PageBreak
  friend bool operator==(const BreakProfile&, const BreakProfile&) = default;
};

// One section break of the body.
struct SectionEntry {
  XmlNode sect_pr;
  std::optional<std::string> start_type;  // w:type/@w:val of the w:sectPr; none when unwritten
};

// One top-level paragraph or table of the main story.
struct Block {
  XmlNode node;                          // the w:p or w:tbl, a body child seen through wrappers
  const Paragraph* paragraph = nullptr;  // the record of a w:p; null for a table
  bool is_table = false;
  // Worked out once when the list is built, since the page questions ask them repeatedly.
  bool has_content = false;       // a table, or a paragraph whose tokens hold a Content
  BreakProfile profile;           // of the paragraph's tokens; all false for a table
  bool section_new_page = false;  // section_starts_new_page of the paragraph
};

// The blocks of the main story in body order, with the body's section list. Built by
// body_blocks only: the running counts below let starts_new_page answer in constant time, so
// asking it for every block stays linear however many empty paragraphs or sections there are.
struct BodyBlocks {
  std::vector<Block> blocks;
  std::vector<SectionEntry> sections;  // list_sections of the body
  // Per block index i (and one more entry for the end): the nearest content block before i,
  // plus one (0: none); paragraphs before i whose profile has a break; paragraphs before i
  // whose section break starts a new page.
  std::vector<std::size_t> content_before;
  std::vector<std::size_t> breaks_before;
  std::vector<std::size_t> section_pages_before;
};

// Whether the w:p carries a section end (w:pPr/w:sectPr) or, anywhere inside it (text boxes and
// deleted runs included), a w:br of type "page".
bool has_section_or_page_break(XmlNode paragraph);
// The first paragraph of the list (paragraph records in walk order) for which
// has_section_or_page_break holds; none when none does. A page break in a text box is one of the
// box's paragraph and of every paragraph around it, so the walk reads each element once and
// stops at the first paragraph that has one.
std::optional<std::size_t> first_section_or_page_break(std::span<const Paragraph> paragraphs);

// The Content and PageBreak marks of the element in document order. Text boxes and deleted runs
// give none; a drawing, picture, shape or Office Math formula is one Content whatever it holds;
// a w:t is Content when it holds a character outside Unicode White_Space.
std::vector<BreakToken> break_tokens(XmlNode element);
// The summary of a token list, and of an element's tokens.
BreakProfile break_profile(const std::vector<BreakToken>& tokens);
BreakProfile break_profile(XmlNode element);

// Whether the w:p has a w:pPr child with a w:sectPr child.
bool has_section_properties(XmlNode paragraph);

// The section breaks of the body in order: each w:p's w:pPr/w:sectPr and the body's own
// w:sectPr (children seen through wrappers). Tables are not looked into, and the former
// properties a tracked change keeps (inside w:sectPrChange) are no section.
std::vector<SectionEntry> list_sections(XmlNode body);

// Whether the section break the w:p carries starts a new page: the section after it (the next
// entry) starts anything but "continuous". False for a w:p without section properties, one
// whose w:sectPr is not in the list, or the last entry of the list. The list is in document
// order (as list_sections gives it), so the entry is found by binary search.
bool section_starts_new_page(XmlNode paragraph, const std::vector<SectionEntry>& sections);

// The top-level paragraphs and tables of the main story, in body order, with their records and
// the body's section list. A main part without a body gives empty lists.
BodyBlocks body_blocks(const CheckContext& context);

// Walks the blocks in [position, end) that hold content (tables and paragraphs with Content).
struct ContentBlockCursor {
  const std::vector<Block>* blocks = nullptr;
  std::size_t position = 0;
  std::size_t end = 0;

  explicit ContentBlockCursor(const std::vector<Block>& list)
      : blocks(&list), position(0), end(list.size()) {}
  // The index of the next content block, moving past it; none when none is left.
  std::optional<std::size_t> next();
};

// Whether block `index` begins on a new page: it asks for one itself (a table, pageBreakBefore
// on, a page break before its first content), or something between the last content before it
// and the block does (a page break after that content, a paragraph of page breaks only, a
// section break into a section that does not start continuous). Preconditions: `body` comes
// from body_blocks and index is below the number of blocks.
bool starts_new_page(const CheckContext& context, const BodyBlocks& body, std::size_t index);

}  // namespace velqor
