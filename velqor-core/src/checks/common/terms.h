// What the structure, layout, identity and punctuation checks mean by the main story's
// paragraphs, a paragraph's stripped text, its field codes, a picture, and a finding about the
// document as a whole.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "checks/common/context.h"
#include "findings/finding.h"
#include "model/walker.h"
#include "text/text_case.h"
#include "xml/xml.h"

namespace velqor {

// The paragraph records of the main story (label "document"), table-cell and text-box
// paragraphs included, in walk order. The main story is walked first, so they are the leading
// records of context.paragraphs.
std::span<const Paragraph> document_paragraphs(const CheckContext& context);

// The paragraph's text (paragraph_text) trimmed by py_strip; a view into the record's text.
std::string_view stripped_text(const Paragraph& paragraph);

// The field instructions of a paragraph for the PAGE and TOC tests: its field codes
// (paragraph_field_codes, run order) followed by the w:instr of each w:fldSimple in the
// paragraph, in document order. Text boxes and deleted content are left out, as for field codes;
// empty instructions are dropped.
std::vector<std::string> field_instructions(const Paragraph& paragraph);

// The field type of an instruction: its first word (ASCII letters after leading white space,
// ended by white space, a backslash or the end), upper-cased; empty when the instruction opens
// with anything else. " PAGE \* MERGEFORMAT " is PAGE; a citation whose JSON holds "page": has
// no PAGE type, whatever words its data holds.
std::string field_type(std::string_view instruction);

// Whether some field instruction of the paragraph has this field type (upper-case ASCII):
// "PAGE" is the type of " PAGE \* Arabic ", not of " NUMPAGES " or " PAGEREF _Toc1 ".
bool has_field_of_type(const Paragraph& paragraph, std::string_view type);

// Number of pictures (a:blip elements) anywhere below the element, text boxes included. One
// element's whole subtree: a check that asks it of many paragraphs asks the list forms below,
// which read a text box once however many paragraphs enclose it.
std::size_t picture_count(XmlNode element);
// Whether there is at least one.
bool holds_picture(XmlNode element);
// Whether an old-style (VML) picture lies below the element: a v:imagedata naming its picture
// by a non-empty r:id or o:relid (an embedded object's preview is one too).
bool holds_vml_picture(XmlNode element);
// Whether a VML shape floats on the page rather than standing in line with the text: its style,
// with the spaces removed, says "position:absolute". A shape without a style stands in line.
bool vml_shape_floats(XmlNode shape);
// The texts of the VML text paths below the element (WordArt, a text watermark), each stripped,
// the blank ones left out: text that prints without being paragraph text.
std::vector<std::string> vml_text_paths(XmlNode element);

// The same questions of each paragraph of a list (paragraph records in walk order, such as a
// story's), answered in one walk that reads each element once: what lies below a text box's
// paragraph lies below every paragraph around it too.
//
// How many pictures (a:blip elements) lie below each paragraph, text boxes included.
std::vector<std::size_t> picture_counts(std::span<const Paragraph> paragraphs);
// How many elements below each paragraph show a picture: a:blip elements, and the VML image data
// holds_vml_picture looks for.
std::vector<std::size_t> shown_picture_counts(std::span<const Paragraph> paragraphs);
// The texts of vml_text_paths of each paragraph in turn, joined by single spaces, cut to their
// first `max_chars` characters; only as much of each text as the excerpt shows is copied.
std::string vml_text_excerpt(std::span<const Paragraph> paragraphs, std::size_t max_chars);

// The location of a finding about the document as a whole: part "document", the text as both
// location text and preview, no run, paragraph index 0 (the commented copy anchors it on the
// first body paragraph).
Location document_location(std::string_view text);

}  // namespace velqor
