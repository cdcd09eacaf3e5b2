// Shared texts: copies that share one buffer and read as the text they were made from.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "text/shared_text.h"

namespace velqor {
namespace {

TEST(SharedText, ReadsAsItsTextAndComparesByBytes) {
  const std::string bytes("页\0眉", 7);  // an inner NUL is part of the text
  const SharedText text(bytes);
  EXPECT_EQ(text.view(), std::string_view(bytes));
  EXPECT_EQ(text.size(), 7u);
  EXPECT_EQ(text, bytes);
  EXPECT_FALSE(text == SharedText("页"));
  EXPECT_EQ(SharedText("页眉"), SharedText(std::string("页眉")));  // equal bytes, two buffers
  EXPECT_EQ(fmt::format("[{}]", SharedText("宋体")), "[宋体]");

  const SharedText empty("");
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty, SharedText());
  EXPECT_EQ(empty.view(), "");
}

TEST(SharedText, CopiesShareTheBufferAndOutliveTheOriginal) {
  SharedText copy;
  {
    SharedText original(std::string(100, 'x'));
    copy = original;
    EXPECT_EQ(copy.data(), original.data());
  }
  EXPECT_EQ(copy, std::string(100, 'x'));

  SharedText moved = std::move(copy);
  EXPECT_EQ(moved, std::string(100, 'x'));
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty

  SharedText& alias = moved;
  moved = alias;  // self-assignment keeps the text
  moved = std::move(alias);
  EXPECT_EQ(moved, std::string(100, 'x'));

  moved = std::string("另一段");  // reassigning drops the old buffer, not the new one
  EXPECT_EQ(moved, "另一段");
}

TEST(RecurringText, EqualTextsShareOneBufferWhileDistinctOnesStayApart) {
  const SharedText first = recurring_text("font.eastasia.body");
  const SharedText second = recurring_text(std::string("font.eastasia.body"));
  EXPECT_EQ(first.data(), second.data());
  EXPECT_EQ(second, "font.eastasia.body");

  // Many distinct texts in between may take the slot over; each still reads as its own text.
  for (int i = 0; i < 2000; ++i) {
    const std::string text = "rule." + std::to_string(i);
    EXPECT_EQ(recurring_text(text), text);
  }
  EXPECT_EQ(first, "font.eastasia.body");
  EXPECT_EQ(recurring_text("font.eastasia.body"), "font.eastasia.body");

  EXPECT_TRUE(recurring_text("").empty());
  const std::string long_text(1000, 'y');
  EXPECT_EQ(recurring_text(long_text), long_text);
}

}  // namespace
}  // namespace velqor
