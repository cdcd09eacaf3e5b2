// The table section: header repetition, overflow of the text area, cell and table alignment,
// shading and borders.
#include "ruleset/pydantic/border_spec.h"
#include "ruleset/pydantic/scalars.h"
#include "ruleset/pydantic/sections.h"

namespace velqor {
namespace {

// Unlike the page tolerances, an explicit null is refused with the unreadable-length message
// (it names None), since null is no length.
double read_overflow_tolerance(ModelView& view, ValidationContext& ctx) {
  constexpr std::string_view kField = "overflow_tolerance";
  const PyValue* value = view.take(kField);
  if (value == nullptr) return TABLE_OVERFLOW_TOLERANCE_TWIPS;
  LocationGuard guard(ctx, std::string(kField));
  ScalarResult<double> twips = validate_length(*value);
  if (!twips.ok()) {
    ctx.record(twips.error());
    return TABLE_OVERFLOW_TOLERANCE_TWIPS;
  }
  return *twips;
}

void read_table(ModelView& view, ValidationContext& ctx, TableRules& table) {
  table.repeat_header_min_rows = opt_int_field(view, ctx, "repeat_header_min_rows");
  table.forbid_overflow = bool_field(view, ctx, "forbid_overflow", false);
  table.overflow_tolerance = read_overflow_tolerance(view, ctx);
  table.vertical_alignment =
      opt_choice_field(view, ctx, "vertical_alignment", TABLE_VERTICAL_ALIGNMENT_CHOICES);
  table.forbid_shading = bool_field(view, ctx, "forbid_shading", false);
  table.alignment = opt_choice_field(view, ctx, "alignment", TABLE_ALIGNMENT_CHOICES);
  table.border_black = bool_field(view, ctx, "border_black", false);
  table.border_format = border_spec(view, ctx, "border_format");
}

}  // namespace

TableRules validate_table_section(const PyValue& value, ValidationContext& ctx) {
  return read_record<TableRules>(
             value, ctx,
             [&ctx](ModelView& view, TableRules& table) { read_table(view, ctx, table); })
      .value_or(TableRules{});
}

}  // namespace velqor
