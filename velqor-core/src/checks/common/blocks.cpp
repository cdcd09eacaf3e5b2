/*
 * Builds the page model the checks share. break_tokens walks a paragraph's content children into
 * Content and PageBreak marks, and break_profile sums them up. list_sections collects the body's
 * section breaks in document order. body_blocks gathers the main story's top-level paragraphs and
 * tables into Blocks, with running counts per index. starts_new_page reads those counts, so it
 * needs a BodyBlocks from body_blocks, and its handles and record pointers borrow from the
 * context.
 */
#include "checks/common/blocks.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "loader/parts.h"
#include "model/content_wrappers.h"
#include "model/formulas.h"
#include "model/own_elements.h"
#include "resolver/cascade.h"
#include "text/pystr.h"
#include "xml/xml_ns.h"

namespace velqor {

namespace {

// A w:br without a w:type gives no value and so no page break, and neither does a line or column
// break.
bool is_page_break(XmlNode element) {
  // Compared as written: a type spelled "Page" is no page break for Word either.
  return element.attribute(ns::w, "type") == std::optional<std::string_view>("page");
}

bool has_visible_char(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (!is_unicode_white_space(utf8_next(text, pos))) return true;
  }
  return false;
}

// Marks that print as one Content without being looked into.
bool is_drawing_mark(std::string_view local, std::string_view uri) {
  if (uri == ns::w) return local == "drawing" || local == "pict";
  if (uri == ns::a) return local == "blip";
  if (uri == ns::wps) return local == "wsp";
  if (uri == ns::v) return local == "imagedata";
  return false;
}

// A missing uri attribute reads as "", which does not end with "/chart", so the element gives no
// Content here.
bool is_chart_data(XmlNode element, std::string_view local, std::string_view uri) {
  if (uri != ns::a || local != "graphicData") return false;
  const std::string_view kind = element.attribute("uri").value_or("");
  return kind.ends_with("/chart");
}

// A function object handed to wml::for_each_content_child. An element it does not classify is
// looked into with this same collector, so the descent goes on until it meets a text, a break or a
// printing mark. It appends to the caller's vector through a reference.
struct TokenCollector {
  std::vector<BreakToken>& tokens;

  void operator()(XmlNode child) {
    const std::string_view local = child.local_name();
    const std::string_view uri = child.namespace_uri();
    // Text box content and deleted runs are dropped whole, together with any text or breaks inside
    // them.
    if (uri == ns::w && (local == "txbxContent" || local == "del")) return;
    if (uri == ns::w && local == "t") {
      if (has_visible_char(child.text_content())) tokens.push_back(BreakToken::Content);
      return;
    }
    // Any w:br, page break or not, ends the descent here, and only a page break adds a token.
    if (uri == ns::w && local == "br") {
      if (is_page_break(child)) tokens.push_back(BreakToken::PageBreak);
      return;
    }
    // An Office Math formula prints, though its text is no w:t.
    if (is_drawing_mark(local, uri) || is_chart_data(child, local, uri) || is_office_math(child)) {
      tokens.push_back(BreakToken::Content);
      return;
    }
    // Any other element, a run for example, is looked into, and its content children are visited
    // in order.
    wml::for_each_content_child(child, *this);
  }
};

XmlNode section_properties_of(XmlNode paragraph) {
  XmlNode ppr = paragraph.child(ns::w, "pPr");
  return ppr ? ppr.child(ns::w, "sectPr") : XmlNode();
}

// Climbs from the w:sectPr's parent and stops at the body or at a null parent, so w:sectPrChange
// elements above the body never count.
bool inside_section_change(XmlNode sect_pr, XmlNode body) {
  for (XmlNode up = sect_pr.parent(); up && up != body; up = up.parent()) {
    if (up.is(ns::w, "sectPrChange")) return true;
  }
  return false;
}

// start_type stays none when w:type or its w:val is missing, and section_starts_new_page counts
// such a section as starting a new page.
SectionEntry section_entry(XmlNode sect_pr) {
  SectionEntry entry{sect_pr, std::nullopt};
  if (XmlNode type = sect_pr.child(ns::w, "type")) {
    if (std::optional<std::string_view> value = type.attribute(ns::w, "val")) {
      entry.start_type = std::string(*value);
    }
  }
  return entry;
}

}  // namespace

// Uses descendants, so page breaks in text boxes and deleted runs count here, unlike in
// break_tokens.
bool has_section_or_page_break(XmlNode paragraph) {
  if (section_properties_of(paragraph)) return true;
  for (XmlNode br : paragraph.descendants(ns::w, "br")) {
    if (is_page_break(br)) return true;
  }
  return false;
}

// Scans for the first paragraph with its own section properties. It then walks the own elements in
// order, lowering the answer to the outermost paragraph of any earlier page break. When neither is
// found, first stays at the size and the result is none.
std::optional<std::size_t> first_section_or_page_break(std::span<const Paragraph> paragraphs) {
  std::size_t first_section = paragraphs.size();
  for (std::size_t k = 0; k < paragraphs.size(); ++k) {
    if (section_properties_of(paragraphs[k].node)) {
      first_section = k;
      break;
    }
  }
  // A page break below a paragraph is below the outermost paragraph around it, which comes
  // first; the walk meets the outermost paragraphs in order.
  std::size_t first = first_section;
  for_each_own_element(paragraphs, [&](const OwnElement& own) {
    // Past this point nothing can lower the answer, so the walk stops.
    if (own.top >= first) return false;
    if (own.local == "br" && own.element.namespace_uri() == ns::w && is_page_break(own.element)) {
      first = own.top;
    }
    return true;
  });
  if (first == paragraphs.size()) return std::nullopt;
  return first;
}

std::vector<BreakToken> break_tokens(XmlNode element) {
  std::vector<BreakToken> tokens;
  TokenCollector collect{tokens};
  wml::for_each_content_child(element, collect);
  return tokens;
}

// The first pass finds the first and last Content and whether any PageBreak occurs, and the second
// pass places each break. For example, [PageBreak, Content, Content, PageBreak] has first 1 and
// last 2, so both flags are set. [PageBreak] alone sets only has_break.
BreakProfile break_profile(const std::vector<BreakToken>& tokens) {
  BreakProfile profile;
  std::optional<std::size_t> first_content;
  std::size_t last_content = 0;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    if (tokens[k] == BreakToken::Content) {
      if (!first_content) first_content = k;
      last_content = k;
    } else {
      profile.has_break = true;
    }
  }
  // Without content, a break comes neither before nor after anything, so both placement flags stay
  // false.
  if (!profile.has_break || !first_content) return profile;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    if (tokens[k] != BreakToken::PageBreak) continue;
    if (k < *first_content) profile.break_before_first_content = true;
    if (k > last_content) profile.break_after_last_content = true;
  }
  return profile;
}

BreakProfile break_profile(XmlNode element) { return break_profile(break_tokens(element)); }

bool has_section_properties(XmlNode paragraph) {
  return static_cast<bool>(section_properties_of(paragraph));
}

// A null body gives an empty list. A w:p gives its w:pPr/w:sectPr, and a direct w:sectPr (the
// body's last section) gives itself. A w:tbl child matches neither, so it adds nothing.
std::vector<SectionEntry> list_sections(XmlNode body) {
  std::vector<SectionEntry> sections;
  if (!body) return sections;
  auto visit = [&](XmlNode child) {
    XmlNode sect_pr;
    if (child.is(ns::w, "p")) {
      sect_pr = section_properties_of(child);
    } else if (child.is(ns::w, "sectPr")) {
      sect_pr = child;
    }
    if (sect_pr && !inside_section_change(sect_pr, body)) {
      sections.push_back(section_entry(sect_pr));
    }
  };
  wml::for_each_content_child(body, visit);
  return sections;
}

// With sections [A unwritten, B "continuous", C "nextPage"], the paragraph carrying A gives false
// (B is continuous), the one carrying B gives true (C is not), and the one carrying C gives false
// (it is last).
bool section_starts_new_page(XmlNode paragraph, const std::vector<SectionEntry>& sections) {
  XmlNode sect_pr = section_properties_of(paragraph);
  if (!sect_pr) return false;
  // Node ids follow document order, and so does the list.
  const auto found = std::lower_bound(
      sections.begin(), sections.end(), sect_pr.id(),
      [](const SectionEntry& entry, XmlNodeId id) { return entry.sect_pr.id() < id; });
  // lower_bound only gives the first entry whose id is not below the paragraph's. If that entry is
  // another node, the w:sectPr is not listed, as with a paragraph inside a table.
  if (found == sections.end() || found->sect_pr != sect_pr) return false;
  const auto next = std::next(found);
  if (next == sections.end()) return false;
  // A section's type says how that section begins, so the break belongs to the next one.
  return !next->start_type || *next->start_type != "continuous";
}

// Maps node ids to the records of main-part "document" paragraphs outside tables and text boxes.
// It then visits the body's children: each table becomes a content block, and each w:p becomes a
// block only when it has a record. Running counts are filled last.
BodyBlocks body_blocks(const CheckContext& context) {
  BodyBlocks body;
  Result<XmlNode> root = document_body(context.parts);
  if (!root) return body;

  std::unordered_map<XmlNodeId, const Paragraph*> records;
  PartMatch main_part(context.parts.main);
  for (const Paragraph& paragraph : context.paragraphs) {
    if (paragraph.label != "document" || !main_part(paragraph)) continue;
    if (paragraph.table_depth != 0 || paragraph.in_textbox) continue;
    // try_emplace keeps the first record met for a node id when several share one.
    records.try_emplace(paragraph.node.id(), &paragraph);
  }

  auto visit = [&](XmlNode child) {
    if (child.is(ns::w, "tbl")) {
      Block block;
      block.node = child;
      block.is_table = true;
      block.has_content = true;
      body.blocks.push_back(block);
    } else if (child.is(ns::w, "p")) {
      auto found = records.find(child.id());
      // A w:p without a matching record, for example one from another part, is left out of the
      // blocks.
      if (found == records.end()) return;
      const std::vector<BreakToken> tokens = break_tokens(child);
      Block block;
      block.node = child;
      block.paragraph = found->second;
      // A single Content token is enough; a paragraph of breaks or white space only stays without
      // content.
      for (BreakToken token : tokens) block.has_content |= token == BreakToken::Content;
      block.profile = break_profile(tokens);
      body.blocks.push_back(block);
    }
  };
  wml::for_each_content_child(*root, visit);
  body.sections = list_sections(*root);

  const std::size_t count = body.blocks.size();
  // Entry i covers the blocks before i, so count + 1 entries let entry count cover them all.
  body.content_before.assign(count + 1, 0);
  body.breaks_before.assign(count + 1, 0);
  body.section_pages_before.assign(count + 1, 0);
  for (std::size_t i = 0; i < count; ++i) {
    Block& block = body.blocks[i];
    // A table keeps section_new_page false, and its profile stays all false.
    if (!block.is_table)
      block.section_new_page = section_starts_new_page(block.node, body.sections);
    // Blocks [content, empty, empty, content] give content_before [0, 1, 1, 1, 4]: an empty block
    // copies the previous entry.
    body.content_before[i + 1] = block.has_content ? i + 1 : body.content_before[i];
    body.breaks_before[i + 1] = body.breaks_before[i] + (block.profile.has_break ? 1 : 0);
    body.section_pages_before[i + 1] =
        body.section_pages_before[i] + (block.section_new_page ? 1 : 0);
  }
  return body;
}

std::optional<std::size_t> ContentBlockCursor::next() {
  // Also bounded by the list's size, so an end past the list ends the walk at the list's end.
  while (position < end && position < blocks->size()) {
    const std::size_t at = position++;
    if ((*blocks)[at].has_content) return at;
  }
  return std::nullopt;
}

// Checks the block's own breaks first. It then finds the last content block before it through
// content_before. Differences of the running counts over the blocks strictly between decide the
// rest.
bool starts_new_page(const CheckContext& context, const BodyBlocks& body, std::size_t index) {
  const std::vector<Block>& blocks = body.blocks;
  const Block& block = blocks[index];
  if (block.is_table) return true;
  if (folded_paragraph_props(context.style_sheet, *block.paragraph).page_break_before ==
      OnOff::on) {
    return true;
  }
  if (block.profile.break_before_first_content) return true;
  // The first block has nothing before it to break after.
  if (index == 0) return false;

  // The last content before the block; only empty paragraphs before it: nothing to break on.
  const std::size_t content_before = body.content_before[index];
  // 0 means no content block comes before index, so only empty paragraphs lie ahead of it.
  if (content_before == 0) return false;
  const std::size_t previous = content_before - 1;

  const Block& last = blocks[previous];
  if (!last.is_table && last.profile.break_after_last_content) return true;
  // The blocks strictly between are empty paragraphs: a break among them is a page of breaks.
  if (body.breaks_before[index] - body.breaks_before[previous + 1] > 0) return true;
  // The last content paragraph itself ends a section whose successor starts a new page.
  if (last.section_new_page) return true;
  // Counts new-page section breaks carried by the empty paragraphs between the last content and
  // the block.
  return body.section_pages_before[index] - body.section_pages_before[previous + 1] > 0;
}

}  // namespace velqor
