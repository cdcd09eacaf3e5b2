#include "ruleset/pydantic/border_spec.h"

namespace velqor {
namespace {

// Default allowed difference of a border width, in points.
constexpr double kBorderWidthTolerance = 0.1;

}  // namespace

std::optional<BorderSpec> border_spec(ModelView& section, ValidationContext& ctx,
                                      std::string_view name) {
  auto read = [&ctx](ModelView& view, BorderSpec& border) {
    // Widths are points as the user writes them in Word's border dialog; no unit words.
    border.width = opt_float_field(view, ctx, "width");
    border.style = opt_choice_field(view, ctx, "style", BORDER_STYLE_CHOICES);
    border.tolerance = float_field(view, ctx, "tolerance", kBorderWidthTolerance);
  };
  return record_field<BorderSpec>(section, ctx, name, NullRecord::Absent, read);
}

}  // namespace velqor
