// Lengths and labels the check groups print: centimetre texts, document length attributes,
// orientation labels, the page-setup location.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "findings/finding.h"
#include "xml/xml.h"

namespace velqor {

// "页面设置 · {label}" in part "document", preview the label, paragraph 0, no run.
Location page_setup_location(std::string_view section_label);

// "portrait" 纵向, "landscape" 横向; any other text unchanged (exact comparison).
std::string_view orientation_label(std::string_view orientation);

// A twips value as centimetres with two decimals, rounded from the exact binary value the way
// Python's "%.2f" rounds: 1440 → "2.54 厘米", 1800 → "3.17 厘米".
std::string centimetre_text(double twips);

// The twips of a document length attribute: read as Python's float(), kept only when finite,
// truncated toward zero ("11906.9" → 11906, "1e4" → 10000). Kept as a double, so a huge value
// never overflows an integer. None for a missing attribute or a text that does not read.
std::optional<double> read_twips_attribute(XmlNode element, std::string_view local_name);

}  // namespace velqor
