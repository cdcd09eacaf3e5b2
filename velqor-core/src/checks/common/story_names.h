// What a person finds a header or footer by in Word: the names every finding in one uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "loader/parts.h"
#include "model/walker.h"

namespace velqor {

enum class HeaderFooterSide : std::uint8_t { header, footer };

// What a person finds a header or footer by in Word, never its part's file name: the first
// section that shows it and its kind, such as 页眉, 首页页脚, 第 2 节偶数页页眉 (the section left
// out when the body has only one), or the bare 页眉 or 页脚 for a part no section names. Read
// from the body's section breaks on the first asking, as only a finding needs a name.
class HeaderFooterNames {
 public:
  explicit HeaderFooterNames(const DocumentParts& parts) : parts_(parts) {}
  std::string name_of(std::string_view part, HeaderFooterSide side) const;

 private:
  const DocumentParts& parts_;
  mutable std::optional<std::unordered_map<std::string, std::string>> names_;
};

// Gives each paragraph record of a header or footer the location text of its story's name
// ("第 2 节偶数页页眉 第1段" where the walk wrote "页眉 第1段"), so that every finding located
// in one names it as the header and footer checks do. A renamed record's location moves to a
// store of its own, which keeps the store its other texts lie in; the records of other stories
// are left as they are.
void name_header_footer_paragraphs(const DocumentParts& parts, std::vector<Paragraph>& paragraphs);

}  // namespace velqor
