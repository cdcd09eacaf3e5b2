// Structure sub-checks over the document's content: heading levels, required phrases, chapters and
// attachments starting on a new page, blank pages, forbidden tables and figures, numbers typed
// under Word numbering, and repeated paragraphs. Each appends to the structure group's list in
// the order it finds things.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "checks/common/context.h"
#include "findings/finding.h"
#include "result.h"
#include "text/decimal.h"
#include "xml/xml.h"

namespace velqor {

// ---- Headings, phrases and page starts ---------------------------------------------------------

// A heading more than one level below the previous heading (structure.heading_continuity).
void check_heading_continuity(const CheckContext& context, std::vector<Finding>& findings);

// Every phrase of the rule set missing from the main story's text, white space and quoting marks
// ignored on both sides (structure.required_phrase).
void check_required_phrases(const CheckContext& context, std::vector<Finding>& findings);

// Every level-1 heading after the first that does not begin a page (structure.chapter_new_page).
void check_chapter_new_page(const CheckContext& context, std::vector<Finding>& findings);

// Every attachment heading (a short paragraph starting with a configured prefix, not one line of
// a list of such lines) that does not begin a page (structure.attachment_new_page).
void check_attachment_new_page(const CheckContext& context, std::vector<Finding>& findings);

// ---- Blank pages --------------------------------------------------------------------------------

// Pages left empty by the document's own page and section breaks (structure.blank_page). Fails
// only when the main part has no w:body, before adding anything.
Status check_blank_pages(const CheckContext& context, std::vector<Finding>& findings);

// ---- Tables, figures, typed numbers, repeats ----------------------------------------------------

// One finding per top-level table of the body (structure.table_forbidden). Fails only when the
// main part has no w:body, before adding anything.
Status check_forbidden_tables(const CheckContext& context, std::vector<Finding>& findings);

// One finding per paragraph of any story showing pictures or charts (structure.figure_forbidden).
void check_forbidden_figures(const CheckContext& context, std::vector<Finding>& findings);

// A paragraph under Word numbering whose text starts with a typed number too
// (structure.manual_numbering).
void check_manual_numbering(const CheckContext& context, std::vector<Finding>& findings);

// A body paragraph of 50 or more non-blank characters repeating an earlier one
// (structure.duplicate_paragraph); linear in the text of the main story.
void check_duplicate_paragraphs(const CheckContext& context, std::vector<Finding>& findings);

// Success when the fixed patterns of these sub-checks compile, else the group's pattern error.
Result<void, RunError> content_patterns_ready();

// Pictures (a:blip, v:imagedata) and charts in a paragraph element, text boxes left to their own
// paragraphs; formulas (an equation object's preview) are not looked into.
std::size_t count_figures(XmlNode paragraph);

}  // namespace velqor
