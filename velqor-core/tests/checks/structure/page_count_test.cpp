// The stored page count read from Pages elements that hold other elements or nest in each other.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "group_fixture.h"

namespace velqor::page_count_test {
namespace {

using structure_group_test::run_structure;
using testdocx::BuiltContext;
using testdocx::DocxBuilder;
using testdocx::para;

std::string extended_properties(std::string_view content) {
  return R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">)"
         R"(<Application>Microsoft Office Word</Application>)" +
         std::string(content) + "</Properties>";
}

// The actual text of the page-count finding under a maximum of 30 pages.
std::string stored_count(std::string_view content) {
  DocxBuilder doc;
  doc.body(para("正文"));
  doc.app_props(extended_properties(content));
  const structure_group_test::GroupOutcome out =
      run_structure(doc, "structure: {pages: {max: 30}}\n");
  EXPECT_EQ(out.error, "");
  if (out.findings.size() != 1) return "findings: " + std::to_string(out.findings.size());
  return out.findings[0].actual;
}

// A Pages element's count is all the text below it, stripped; the first element in document
// order whose text is a count gives it, the outer of two nested ones first.
TEST(StoredPageCount, TextBelowNestedAndEnclosingElements) {
  struct Case {
    const char* name;
    const char* content;
    const char* actual;
  };
  const std::vector<Case> cases = {
      {"digits split by an element", "<Pages> 1<a>2</a> </Pages>", "文档自报 12 页（符合）"},
      {"white space around an element's digits", "<Pages><a> </a>3<b/> </Pages>",
       "文档自报 3 页（符合）"},
      {"white space between digits", "<Pages>1 <a>2</a></Pages><Pages>5</Pages>",
       "文档自报 5 页（符合）"},
      {"white space between digits of two elements", "<Pages><a>1</a> <b>2</b></Pages>",
       "文档未记录页数"},
      {"a comment is no text", "<Pages>3<!-- 9 -->1</Pages>", "文档自报 31 页（超出）"},
      {"character data joined", "<Pages><![CDATA[3]]>1</Pages>", "文档自报 31 页（超出）"},
      {"full-width digits and space below", "<Pages>１<a>２　</a></Pages>",
       "文档自报 12 页（符合）"},
      {"the outer count first", "<Pages>9<Pages>5</Pages></Pages>", "文档自报 95 页（超出）"},
      {"an outer count with leading zeros", "<Pages>0<a>0</a><Pages>7</Pages></Pages>",
       "文档自报 7 页（符合）"},
      {"the inner count when the outer is none", "<Pages>x<Pages>5</Pages></Pages><Pages>6</Pages>",
       "文档自报 5 页（符合）"},
      {"an inner count before white space and digits", "<Pages><Pages>4</Pages> 0</Pages>",
       "文档自报 4 页（符合）"},
      {"deep inside others that are none",
       "<Pages>a<Pages>b<x><Pages> 2<y>8</y> </Pages></x></Pages></Pages>",
       "文档自报 28 页（符合）"},
      {"white space only, then a count", "<Pages>  <a> </a></Pages><Pages>3</Pages>",
       "文档自报 3 页（符合）"},
      {"a count below another element", "<Stats><Pages>40</Pages></Stats>",
       "文档自报 40 页（超出）"},
  };
  for (const Case& c : cases) EXPECT_EQ(stored_count(c.content), c.actual) << c.name;
}

// `depth` Pages elements, each inside the one before and each with an "x" after the one inside
// it, around `digits` digits and an "x": none of them is a count. A count follows them.
std::string nested_counts(int depth, int digits) {
  std::string content = std::string(static_cast<std::size_t>(digits), '7') + "x";
  for (int i = 0; i < depth; ++i) content = "<Pages>" + content + "</Pages>x";
  return content + "<Pages>31</Pages>";
}

// The best of three times of the page-count check over these extended properties.
std::chrono::nanoseconds time_page_count(std::string_view content, std::string& actual) {
  DocxBuilder doc;
  doc.body(para("正文"));
  doc.app_props(extended_properties(content));
  BuiltContext built = testdocx::build_context(doc, "structure: {pages: {max: 30}}\n");
  if (!built.context) return std::chrono::nanoseconds(0);
  auto best = std::chrono::nanoseconds::max();
  for (int round = 0; round < 3; ++round) {
    std::vector<Finding> findings;
    const auto start = std::chrono::steady_clock::now();
    const Result<void> checked = check_page_count(*built.context, findings);
    best = std::min(best, std::chrono::steady_clock::now() - start);
    EXPECT_TRUE(checked.ok());
    actual = findings.size() == 1 ? findings[0].actual : "";
  }
  return best;
}

// The text below nested Pages elements is read once, not once for each element around it. The
// yardstick is the same text in one element, timed in the same run, so that a slow machine or a
// sanitizer build slows both alike; the goal is twice its time at most, the limit ten times
// that. Read again for each element, two hundred deep took some two hundred times as long.
TEST(StoredPageCount, NestedElementsReadOnce) {
  constexpr int kDigits = 100'000;
  std::string alone;
  std::string nested;
  const std::chrono::nanoseconds yardstick = time_page_count(nested_counts(1, kDigits), alone);
  const std::chrono::nanoseconds took = time_page_count(nested_counts(200, kDigits), nested);
  EXPECT_EQ(alone, "文档自报 31 页（超出）");
  EXPECT_EQ(nested, "文档自报 31 页（超出）");
  EXPECT_LT(took, 20 * yardstick) << "one element: " << yardstick.count() << " ns";
}

}  // namespace
}  // namespace velqor::page_count_test
