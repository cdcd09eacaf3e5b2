// The paragraph check group: line spacing, first-line indent, alignment, spacing before and
// after, outline level, left and right indents, shading and text direction of every scoped
// paragraph, against the paragraph part of its scope's rule.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "checks/common/context.h"

namespace velqor {

// The group function (id paragraph, 段落). It never fails.
FindingsResult check_paragraphs(const CheckContext& context);

// Line spacing kinds as w:lineRule names them.
enum class LineSpacingKind : std::uint8_t { Auto = 0, Exact = 1, AtLeast = 2 };

// "exact" and "atLeast" (exact, case-sensitive) give their kind; any other text auto.
LineSpacingKind line_spacing_kind(std::string_view rule);

// "start" → "left", "end" → "right"; any other text unchanged (exact, not stripped).
std::string_view normalize_alignment(std::string_view value);

// "{0} 倍行距", "固定值 {0} 磅" or "最小值 {0} 磅", the value written as Python's %g.
std::string line_spacing_label(double value, LineSpacingKind kind);

// One decimal, without a trailing ".0", and "-0" written "0": 2.0 → "2", 0.5 → "0.5",
// -0.04 → "0".
std::string format_chars_value(double value);

}  // namespace velqor
