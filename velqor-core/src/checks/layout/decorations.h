// Marks on every page that an anonymous bid must not carry: a page background, a watermark in a
// header, page borders. Each finding is about the document as a whole.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "checks/common/context.h"
#include "findings/finding.h"
#include "result.h"
#include "xml/xml.h"

namespace velqor {

// The description of the first watermark below the element ("文字水印「机密」", "图片水印" or
// "水印"), found in a pre-order walk of content children; none when there is none.
std::optional<std::string> find_watermark(XmlNode element);

// layout.page_background, then layout.watermark (the first header with one), then
// layout.page_border for every bordered section. Fails with the message of the main part, a
// header read before the watermark was found, or a missing w:body.
Result<void, RunError> check_page_decorations(const CheckContext& context,
                                              std::vector<Finding>& findings);

}  // namespace velqor
