// The structure check group (id structure, 结构) and its sub-checks on headers, footers, page
// numbers, the table of contents, the cover and the page count. The numbering-style check is in
// numbering_style.h, the content checks in content.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "checks/common/context.h"
#include "checks/common/story_names.h"
#include "findings/finding.h"
#include "model/walker.h"
#include "result.h"

namespace velqor {

// The group function: each sub-check runs behind its own field of the rule set, in a fixed
// order; fails only with the error of a part it cannot read (no finding is kept then).
FindingsResult check_structure(const CheckContext& context);

// ---- Headers, footers, page numbers ----

// Whether the fixed patterns of these checks compile (the group asks before it runs them).
Result<void, RunError> header_footer_patterns_ready();

// One header or footer part walked into paragraph records, labelled with its file stem.
struct HeaderFooterStory {
  std::string label;  // header1, footer2 ... (the findings' part)
  std::string part;   // its part name in the package
  std::vector<Paragraph> paragraphs;
};

// The header (or footer) parts the main part declares by relationship type, in relationship
// order, each walked afresh; a part referenced by several sections is listed once. The first
// part that cannot be read or parsed ends it with that part's message.
Result<std::vector<HeaderFooterStory>> header_footer_stories(const CheckContext& context,
                                                             HeaderFooterSide side);

// The header and footer policies: forbid or require content, or (footer) a centred Arabic
// PAGE field and nothing else. Fails with the message of a part it cannot read.
Result<void> check_header_footer(const CheckContext& context, const HeaderFooterNames& names,
                                 std::vector<Finding>& findings);

// Page numbers anywhere (PAGE fields, typed 第 3 页 / 共 9 页 / - 3 -) against
// headerfooter.page_number. Fails with the message of a header or footer it cannot read.
Result<void> check_page_number_presence(const CheckContext& context, const HeaderFooterNames& names,
                                        std::vector<Finding>& findings);

// ---- Table of contents, cover, page count ----

Result<void, RunError> table_of_contents_patterns_ready();

// A TOC field, or a 目录 title with three or more leader lines, against headerfooter.toc.
void check_table_of_contents(const CheckContext& context, std::vector<Finding>& findings);

// A line of a typed table of contents, wherever it stands: it ends in a page number after two or
// more dots or ellipses, or after a tab under a leader tab stop ("附件一 投标函⇥12").
bool is_typed_contents_line(const CheckContext& context, const Paragraph& paragraph);

// The cover rules: forbidden, blank, required keywords. Needs at least one main-story paragraph.
void check_cover(const CheckContext& context, std::vector<Finding>& findings);

// The page count the word processor stored at the last save (Pages of the extended properties)
// against structure.pages; always a review finding. Fails with the message of an extended
// properties part that cannot be read or parsed.
Result<void> check_page_count(const CheckContext& context, std::vector<Finding>& findings);

}  // namespace velqor
