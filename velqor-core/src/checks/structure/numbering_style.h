// Heading numbering styles: the form of a heading's number (一、 (一) 1.1 ① …) and what follows
// it, level by level, whether Word numbering draws the number or it is typed.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "checks/common/context.h"
#include "findings/finding.h"
#include "model/walker.h"
#include "result.h"
#include "ruleset/records/types.h"
#include "text/pattern.h"

namespace velqor {

// Whether the fixed patterns of this check compile (the group asks before it runs them).
Result<void, RunError> numbering_style_patterns_ready();

// Compares every heading of the main story (text boxes included) with entry L of `levels` for
// its outline level L; headings below the list's last level are left alone. A plain-text entry
// judges the typed number (table cells included); a structured entry judges form and separator
// (table cells skipped). Findings structure.numbering_style, in walk order.
void check_numbering_style(const CheckContext& context, const std::vector<NumberingLevel>& levels,
                           std::vector<Finding>& findings);

// The typed-number pattern of a plain-text entry: Chinese numeral (一、), dotted number (1.1) or
// plain number (1、), read from the text before its first 、. Null when the entry has none of
// these forms, and its headings are then not judged.
const Re2Pattern* typed_number_regex(std::string_view entry);

// Whether a text starts (after white space) with a digit or a Chinese numeral 一 to 十.
const Re2Pattern& leading_numeral_regex();

// The typed-number check of one heading of outline level `level` under the plain-text entry
// (whose typed_number_regex is `pattern`): one finding when its stripped text starts with a
// numeral but does not have the entry's form.
void check_typed_heading_number(const CheckContext& context, const Paragraph& paragraph,
                                std::uint32_t level, std::string_view entry,
                                const Re2Pattern& pattern, std::vector<Finding>& findings);

}  // namespace velqor
