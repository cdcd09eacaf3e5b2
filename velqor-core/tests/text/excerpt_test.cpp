// Bounded excerpts: cut after a number of code points, marked, mapped only as far as shown.
#include <gtest/gtest.h>

#include <string>

#include "text/excerpt.h"
#include "text/text_case.h"

namespace velqor {
namespace {

TEST(BoundedExcerpt, CutsAfterTheCodePointsAndMarksTheCut) {
  struct Case {
    std::string text;
    std::size_t max_chars;
    std::string excerpt;
  } cases[] = {
      {"abcd", 4, "abcd"},
      {"abcde", 4, "abcd…"},
      {"", 4, ""},
      {"宋体字号", 4, "宋体字号"},
      {"宋体字号五", 4, "宋体字号…"},
      {"a😀b", 2, "a😀…"},  // a character outside the BMP counts once
      {"abc", 0, "…"},
  };
  for (const Case& c : cases) EXPECT_EQ(bounded_excerpt(c.text, c.max_chars), c.excerpt) << c.text;
}

TEST(BoundedExcerpt, MapsOnlyWhatItShows) {
  EXPECT_EQ(bounded_excerpt("FF00AA", 6, py_lower), "ff00aa");
  EXPECT_EQ(bounded_excerpt("FF00AA", 4, py_lower), "ff00…");
  EXPECT_EQ(bounded_excerpt("d9d9d9x", 6, py_upper), "D9D9D9…");
  // Mapping may lengthen the excerpt (İ lowers to two code points); the cut is made before it.
  EXPECT_EQ(bounded_excerpt("İİ", 1, py_lower), "i\u0307…");
}

TEST(ExcerptHead, ReadsNoFurtherThanTheCharacterAfterTheCut) {
  // A text that is not UTF-8 after the cut is never decoded there.
  const std::string text = std::string("abc") + "\xff\xfe";
  const ExcerptHead head = excerpt_head(text, 2);
  EXPECT_EQ(head.head, "ab");
  EXPECT_TRUE(head.cut);
  EXPECT_FALSE(excerpt_head("ab", 2).cut);
}

}  // namespace
}  // namespace velqor
