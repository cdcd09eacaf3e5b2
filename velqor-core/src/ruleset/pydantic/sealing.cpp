// The sealing section: seals forbidden or required, and the revision-identifier report.
#include "ruleset/pydantic/sections.h"

namespace velqor {

SealingRules validate_sealing_section(const PyValue& value, ValidationContext& ctx) {
  // No rule joins the flags: forbidding and requiring a seal may both be set.
  auto read = [&ctx](ModelView& view, SealingRules& sealing) {
    sealing.forbid_seal = bool_field(view, ctx, "forbid_seal", false);
    sealing.require_seal = bool_field(view, ctx, "require_seal", false);
    sealing.report_rsid = bool_field(view, ctx, "report_rsid", false);
  };
  return read_record<SealingRules>(value, ctx, read).value_or(SealingRules{});
}

}  // namespace velqor
