#include "checks/common/sections.h"

#include <fmt/format.h>

#include "loader/parts.h"

namespace velqor {

std::vector<XmlNode> document_sections(XmlNode body) {
  std::vector<XmlNode> sections;
  if (!body) return sections;
  for (XmlNode node : body.descendants(kWordNamespace, "sectPr")) {
    // The search stops at the body: nothing above it can hold a tracked section change.
    bool former_settings = false;
    for (XmlNode up = node.parent(); up && up != body; up = up.parent()) {
      if (up.is(kWordNamespace, "sectPrChange")) {
        former_settings = true;
        break;
      }
    }
    if (!former_settings) sections.push_back(node);
  }
  return sections;
}

std::string section_label(std::size_t number, std::size_t count) {
  if (count < 2) return fmt::format("第 {} 节", number);
  return fmt::format("第 {} 节（共 {} 节）", number, count);
}

}  // namespace velqor
