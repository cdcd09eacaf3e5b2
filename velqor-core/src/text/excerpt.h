// Bounded excerpts: what a message shows of a text whose length the document decides (a name, a
// value, a paragraph), cut after a number of code points and marked as cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velqor {

// What follows an excerpt that was cut.
inline constexpr std::string_view kExcerptCutMark = "…";

// The first `max_chars` code points of `text` and whether anything was left after them. Reads no
// further into `text` than the code point after them.
struct ExcerptHead {
  std::string_view head;
  bool cut = false;
};
ExcerptHead excerpt_head(std::string_view text, std::size_t max_chars);

// `text` whole when it holds at most `max_chars` code points; else its first `max_chars` code
// points followed by "…". With `map` (py_lower, py_upper), the excerpt's characters pass through
// it before the mark is added, so that a long text is mapped no further than it is shown.
std::string bounded_excerpt(std::string_view text, std::size_t max_chars,
                            std::string (*map)(std::string_view) = nullptr);

}  // namespace velqor
