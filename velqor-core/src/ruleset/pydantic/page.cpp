// The page section: paper size, orientation, margins, distances and the gutter.
#include "ruleset/pydantic/sections.h"

namespace velqor {
namespace {

// All four sides are optional lengths; only the tolerance has a default, PAGE_TOLERANCE_TWIPS.
void read_margin(ModelView& view, ValidationContext& ctx, MarginRule& margin) {
  margin.top = opt_length_field(view, ctx, "top");
  margin.bottom = opt_length_field(view, ctx, "bottom");
  margin.left = opt_length_field(view, ctx, "left");
  margin.right = opt_length_field(view, ctx, "right");
  margin.tolerance = length_field(view, ctx, "tolerance", PAGE_TOLERANCE_TWIPS);
}

void read_gutter_range(ModelView& view, ValidationContext& ctx, GutterRange& range) {
  range.min = opt_length_field(view, ctx, "min");
  range.max = opt_length_field(view, ctx, "max");
  // A present position must name one of the three, null included; a refusal leaves "any".
  const std::string position =
      choice_field(view, ctx, "position", std::string(gutter_position_name(GutterPosition::Any)),
                   GUTTER_POSITION_NAMES);
  // choice_field has already limited the text to GUTTER_POSITION_NAMES; value_or keeps the result
  // at Any if the lookup still finds no position.
  range.position = gutter_position_from_name(position).value_or(GutterPosition::Any);
  range.tolerance = length_field(view, ctx, "tolerance", PAGE_TOLERANCE_TWIPS);
}

void read_page(ModelView& view, ValidationContext& ctx, PageRules& page) {
  page.size = opt_str_field(view, ctx, "size");
  page.allowed_sizes = str_list_field(view, ctx, "allowed_sizes", {});
  page.orientation = opt_choice_field(view, ctx, "orientation", ORIENTATION_CHOICES);
  // NullRecord::Absent makes `margin: null` give none, just like a missing key, with no error
  // recorded.
  page.margin = record_field<MarginRule>(
      view, ctx, "margin", NullRecord::Absent,
      [&ctx](ModelView& v, MarginRule& margin) { read_margin(v, ctx, margin); });
  page.header_distance = opt_length_field(view, ctx, "header_distance");
  page.footer_distance = opt_length_field(view, ctx, "footer_distance");
  page.gutter = opt_length_field(view, ctx, "gutter");
  page.gutter_range = record_field<GutterRange>(
      view, ctx, "gutter_range", NullRecord::Absent,
      [&ctx](ModelView& v, GutterRange& range) { read_gutter_range(v, ctx, range); });
  // Header/footer distances share this one tolerance, with the same default as the margins and
  // gutter range.
  page.distance_tolerance = length_field(view, ctx, "distance_tolerance", PAGE_TOLERANCE_TWIPS);
}

}  // namespace

std::optional<PageRules> validate_page_section(const PyValue& value, ValidationContext& ctx) {
  // A null page section is returned as none before read_record, so `page: null` equals no page
  // section and records nothing.
  if (value.is_none()) return std::nullopt;
  return read_record<PageRules>(
      value, ctx, [&ctx](ModelView& view, PageRules& page) { read_page(view, ctx, page); });
}

}  // namespace velqor
