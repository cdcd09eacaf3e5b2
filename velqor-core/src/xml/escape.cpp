#include "xml/escape.h"

namespace velqor {

void append_xml_attribute(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

std::string xml_attribute(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  append_xml_attribute(out, value);
  return out;
}

}  // namespace velqor
