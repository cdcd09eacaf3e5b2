// The layout section: empty paragraphs, figure placement and colour, drawing regions, page
// backgrounds, centred figures and the outline of diagram shapes.
#include "ruleset/pydantic/border_spec.h"
#include "ruleset/pydantic/sections.h"

namespace velqor {
namespace {

constexpr std::string_view kPlacementAtEnd = "at_end";
constexpr std::string_view kPlacementIgnore = "ignore";

void read_layout(ModelView& view, ValidationContext& ctx, LayoutRules& layout) {
  layout.max_consecutive_empty = opt_int_field(view, ctx, "max_consecutive_empty");
  layout.figures_placement = choice_field(view, ctx, "figures_placement",
                                          std::string(kPlacementIgnore), FIGURES_PLACEMENT_CHOICES);
  layout.figures_at_end = bool_field(view, ctx, "figures_at_end", false);
  layout.require_grayscale_images = bool_field(view, ctx, "require_grayscale_images", false);
  layout.drawing_regions = str_list_field(view, ctx, "drawing_regions", {});
  layout.forbid_page_background = bool_field(view, ctx, "forbid_page_background", false);
  layout.require_centered_figures = bool_field(view, ctx, "require_centered_figures", false);
  layout.shape_border = border_spec(view, ctx, "shape_border");
}

}  // namespace

LayoutRules validate_layout_section(const PyValue& value, ValidationContext& ctx) {
  std::optional<LayoutRules> layout = read_record<LayoutRules>(
      value, ctx, [&ctx](ModelView& view, LayoutRules& rules) { read_layout(view, ctx, rules); });
  if (!layout) return LayoutRules{};
  // The older switch `figures_at_end` still asks for figures at the end unless a placement was
  // chosen explicitly.
  if (layout->figures_at_end && layout->figures_placement == kPlacementIgnore) {
    layout->figures_placement = std::string(kPlacementAtEnd);
  }
  return std::move(*layout);
}

}  // namespace velqor
