/*
 * Cuts a text to a prefix of code points through py_prefix_chars, optionally maps that prefix, and
 * appends the cut mark when any bytes were left over.
 */
#include "text/excerpt.h"

#include "text/pystr.h"

namespace velqor {

ExcerptHead excerpt_head(std::string_view text, std::size_t max_chars) {
  const std::string_view head = py_prefix_chars(text, max_chars);
  return {head, head.size() < text.size()};
}

std::string bounded_excerpt(std::string_view text, std::size_t max_chars,
                            std::string (*map)(std::string_view)) {
  const ExcerptHead excerpt = excerpt_head(text, max_chars);
  std::string out = map ? map(excerpt.head) : std::string(excerpt.head);
  if (excerpt.cut) out += kExcerptCutMark;
  return out;
}

}  // namespace velqor
