// The sections of the main document, as the page-setup, layout and structure checks count them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "xml/xml.h"

namespace velqor {

// Every w:sectPr below w:body, at any depth, in document order. A w:sectPr inside a
// w:sectPrChange is the former settings a tracked change keeps, not a section of its own: it is
// left out, so it neither shows outdated values nor renumbers the real sections. An empty
// handle gives an empty list.
std::vector<XmlNode> document_sections(XmlNode body);

// "第 {0} 节" when the document has one section, else "第 {0} 节（共 {1} 节）" (number from 1).
std::string section_label(std::size_t number, std::size_t count);

}  // namespace velqor
