// The punctuation and white-space check group: half-width punctuation in Chinese text, Chinese
// punctuation between English words, runs of spaces, paragraphs indented with spaces, spaces
// between characters, and symbols a tender forbids, in every paragraph of every story.
#pragma once

#include <span>

#include "checks/common/context.h"

namespace velqor {

// The group function (id punctuation, 标点与空白). It never fails.
FindingsResult check_punctuation(const CheckContext& context);

// The share of Latin characters among the characters that are not white space (is_py_space):
// ASCII (digits and punctuation included) and U+00C0..U+024F count as Latin, everything else in
// the denominator only. 0.0 for an empty or all-white-space sequence.
double latin_char_ratio(std::span<const char32_t> chars);

}  // namespace velqor
