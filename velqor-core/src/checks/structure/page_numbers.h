// Page numbers as a footer shows them: what a footer paragraph says besides its page number, and
// the names writers know page-number formats by.
#pragma once

#include <string>
#include <string_view>

#include "checks/common/context.h"
#include "model/walker.h"
#include "result.h"

namespace velqor {

// Whether the fixed patterns of these helpers compile (the group asks before it runs them).
Result<void, RunError> page_number_patterns_ready();

// What a footer paragraph shows besides its page number, as a writer finds it there: its text
// with the results of its page fields (PAGE, NUMPAGES, SECTIONPAGES, in whatever format) and the
// typed page-number pieces (第 3 页, 共 9 页, - 3 -, 3/9, a number alone) taken out, trimmed, white
// space between words shown as one space. Empty when nothing but white space and the commas or
// slashes between those pieces is left.
std::string text_besides_page_number(const Paragraph& paragraph);

// The name and examples a writer knows a page-number format by, for the w:fmt value of a
// section's w:pgNumType (ST_NumberFormat): "小写罗马数字（i, ii, iii…）". A value the table lacks
// is named as an unknown format, with the value.
std::string page_number_format_name(std::string_view format);

}  // namespace velqor
