// The layout group: what a reader of the printed bid sees, judged without laying it out. Each
// sub-check is switched on by its own field of the rule set's layout section and appends to one
// list, in the order below.
#include "checks/layout/layout.h"

#include <utility>

#include "checks/layout/colours.h"
#include "checks/layout/decorations.h"
#include "checks/layout/drawings.h"
#include "checks/layout/figures.h"

namespace velqor {

Finding paragraph_finding(const CheckContext& context, std::string_view rule_id,
                          Severity default_severity, const Paragraph& paragraph,
                          std::string_view expected, std::string actual, std::string message) {
  Finding finding = finding_new(context, std::string(rule_id), default_severity,
                                finding_location(paragraph), std::move(message));
  return finding_with_values(std::move(finding), std::string(expected), std::move(actual));
}

FindingsResult check_layout(const CheckContext& context) {
  const LayoutRules& rules = context.rules.layout;
  std::vector<Finding> findings;

  if (rules.forbid_page_background) {
    if (Result<void, RunError> decorated = check_page_decorations(context, findings); !decorated) {
      return unexpected(std::move(decorated).error());
    }
  }
  if (rules.require_centered_figures) check_figure_alignment(context, findings);
  if (rules.shape_border) check_shape_borders(context, findings);
  if (rules.max_consecutive_empty) check_empty_paragraphs(context, findings);
  if (Result<void, RunError> placed = check_figure_placement(context, findings); !placed) {
    return unexpected(std::move(placed).error());
  }
  if (rules.require_grayscale_images) {
    if (Result<void, RunError> coloured = check_picture_and_shape_colours(context, findings);
        !coloured) {
      return unexpected(std::move(coloured).error());
    }
  }
  if (!rules.drawing_regions.empty()) check_drawing_regions(context, findings);
  return findings;
}

}  // namespace velqor
