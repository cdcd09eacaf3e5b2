// The severity overrides: rule ids or dotted prefixes mapped to severity names, in file order.
#include "ruleset/pydantic/scalars.h"
#include "ruleset/pydantic/sections.h"

namespace velqor {

std::vector<SeverityOverride> validate_severity_overrides_section(const PyValue& value,
                                                                  ValidationContext& ctx) {
  std::vector<SeverityOverride> overrides;
  if (!value.is_map()) {
    ctx.record(ValidationErrorKind::NotMapping, std::string(MSG_NOT_MAPPING));
    return overrides;
  }
  for (const PyMapEntry& entry : value.as_map()) {
    // A dotted key stays one location segment, so identity.blacklist reads unchanged.
    if (!entry.key.is_str()) {
      LocationGuard guard(ctx, pyvalue_debug(entry.key));
      ctx.record(ValidationErrorKind::NotText, std::string(MSG_NOT_TEXT));
      continue;
    }
    LocationGuard guard(ctx, entry.key.as_str());
    ScalarResult<std::string> severity = validate_choice(entry.value, SEVERITY_NAMES);
    if (!severity.ok()) {
      ctx.record(severity.error());
      continue;
    }
    overrides.emplace_back(entry.key.as_str(), std::move(*severity));
  }
  return overrides;
}

}  // namespace velqor
