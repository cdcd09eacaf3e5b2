// Building the check context, and deciding which of the rule set's scopes each paragraph is in.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "checks/common/context.h"
#include "loader/parts.h"
#include "model/walker.h"
#include "result.h"
#include "ruleset/records/types.h"

namespace velqor {

// The style sheet, every story's paragraphs (a header's or footer's located by the story's name,
// name_header_footer_paragraphs) and the scope list of one run. A style sheet or walk
// failure gives RunError::message with the document model's text; an invalid scope pattern
// gives the scope list's error. `parts` and `rules` must outlive the context.
Result<CheckContext, RunError> build_check_context(const DocumentParts& parts,
                                                   const RuleSet& rules);

// The rule set's scopes in matching order (priority descending, then name by bytes), each with
// its pattern compiled. The first pattern that does not compile, in that order, ends the build
// with RunError::invalid_scope_regex. The entries point into `rules`.
Result<std::vector<ScopeEntry>, RunError> build_scope_list(const RuleSet& rules);

// The index of the first entry that accepts the paragraph, or none. Header and footer
// paragraphs pass only entries whose in_header is true; notes and comments never have a scope.
std::optional<std::size_t> match_scope(const std::vector<ScopeEntry>& scopes,
                                       const Paragraph& paragraph, const CheckContext& context);

// match_scope of every paragraph of the context with the context's scopes, computed on the
// first call and kept for the run; one entry per entry of context.paragraphs.
const ParagraphScopes& paragraph_scopes(const CheckContext& context);

// The scope entry of a paragraph of the context (by its position in context.paragraphs), or
// null when it has none.
const ScopeEntry* scope_of_paragraph(const CheckContext& context, std::size_t paragraph_position);

}  // namespace velqor
