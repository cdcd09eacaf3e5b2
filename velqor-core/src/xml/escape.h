// Escaping for XML the program writes.
#pragma once

#include <string>
#include <string_view>

namespace velqor {

// Appends `value` for an attribute in double quotes: "&", "<", ">" and '"' as references, every
// other byte as it is.
void append_xml_attribute(std::string& out, std::string_view value);

// The same as a new text.
std::string xml_attribute(std::string_view value);

}  // namespace velqor
