// Validation of the rule-file sections other than meta, blacklist and scopes.
//
// Every function here is called by the rule-set validation only when the section's key is
// present in the root mapping: the key is already claimed (flagged as seen) and pushed on the
// location stack, and `value` is the entry's value as written, null included. An absent section
// never reaches these functions; the root gives it its absent value. Each function records every
// problem (its failed-record marker included) and returns its section's fallback on failure.
#pragma once

#include <optional>
#include <vector>

#include "ruleset/pydantic/validation.h"
#include "ruleset/records/types.h"

namespace velqor {

// Null gives none without error.
std::optional<PageRules> validate_page_section(const PyValue& value, ValidationContext& ctx);
// Falls back to IdentityRules{} on failure; null is refused.
IdentityRules validate_identity_section(const PyValue& value, ValidationContext& ctx);
// Null gives none without error.
std::optional<StructureRules> validate_structure_section(const PyValue& value,
                                                         ValidationContext& ctx);
// Falls back to header_footer_default() on failure; null is refused.
HeaderFooterRules validate_headerfooter_section(const PyValue& value, ValidationContext& ctx);
// The remaining sections fall back to their defaults on failure; null is refused.
CoverRules validate_cover_section(const PyValue& value, ValidationContext& ctx);
SealingRules validate_sealing_section(const PyValue& value, ValidationContext& ctx);
LayoutRules validate_layout_section(const PyValue& value, ValidationContext& ctx);
PunctuationRules validate_punctuation_section(const PyValue& value, ValidationContext& ctx);
TableRules validate_table_section(const PyValue& value, ValidationContext& ctx);
// Accepted pairs in mapping order; a value that is not a mapping records NotMapping.
std::vector<SeverityOverride> validate_severity_overrides_section(const PyValue& value,
                                                                  ValidationContext& ctx);

}  // namespace velqor
