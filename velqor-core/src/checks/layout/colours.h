// Black-and-white pictures and Word shapes, and the kinds of drawing allowed in the stretches of
// the body a tender names (a site plan drawn with rectangles and text boxes, not pasted in).
#pragma once

#include <vector>

#include "checks/common/context.h"
#include "findings/finding.h"
#include "result.h"

namespace velqor {

// layout.image_color, layout.image_color_faint, layout.image_color_unknown for every picture of
// every story (each classified once, reported at the first paragraph showing it), then
// layout.shape_color and layout.shape_color_unknown per paragraph. Fails only when a story's
// relationships or the theme cannot be read.
Result<void, RunError> check_picture_and_shape_colours(const CheckContext& context,
                                                       std::vector<Finding>& findings);

// layout.drawing_region.picture, .shape and .empty_box at the paragraphs of the regions that
// begin at a short paragraph naming one of the drawing_regions keywords.
void check_drawing_regions(const CheckContext& context, std::vector<Finding>& findings);

}  // namespace velqor
