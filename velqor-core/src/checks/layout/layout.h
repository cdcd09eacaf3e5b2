// The layout check group (id layout, 版面) and what its sub-checks share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "checks/common/context.h"
#include "findings/finding.h"
#include "model/walker.h"

namespace velqor {

// The group function: page decorations, figure alignment, shape borders, empty paragraphs,
// figure placement, picture and shape colours, drawing regions, each switched on by its own
// field of the rule set's layout section. Fails only with the error of a part it cannot read.
FindingsResult check_layout(const CheckContext& context);

// A finding at the paragraph (no run index) with its expected and actual texts.
Finding paragraph_finding(const CheckContext& context, std::string_view rule_id,
                          Severity default_severity, const Paragraph& paragraph,
                          std::string_view expected, std::string actual, std::string message);

// layout.empty_paragraphs at the first paragraph of a run of `run_length` empty paragraphs.
Finding empty_paragraphs_finding(const CheckContext& context, const Paragraph& first,
                                 std::int64_t run_length, std::int64_t limit);

// One layout.empty_paragraphs finding for every run of more than max_consecutive_empty empty
// main-story paragraphs (no text, no picture, drawing, object or text box, no page or section
// break).
void check_empty_paragraphs(const CheckContext& context, std::vector<Finding>& findings);

}  // namespace velqor
