// Page numbers a footer shows through simple fields: fields nested in fields, and the field
// names read from their instructions.
#include "checks/structure/page_numbers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "group_fixture.h"

namespace velqor::page_numbers_test {
namespace {

using structure_group_test::run_structure;
using testdocx::BuiltContext;
using testdocx::DocxBuilder;
using testdocx::footer_xml;
using testdocx::para;
using ::testing::ElementsAre;

// The extra_content findings of a footer holding one centred paragraph of these runs and fields,
// as their actual texts.
std::vector<std::string> other_content(std::string_view content) {
  DocxBuilder doc;
  doc.body(para("正文") + "<w:sectPr/>");
  doc.footer(footer_xml(R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr>)" + std::string(content) +
                        "</w:p>"));
  const structure_group_test::GroupOutcome out =
      run_structure(doc, "headerfooter: {footer: page_number_only}\n");
  EXPECT_EQ(out.error, "");
  std::vector<std::string> actual;
  for (const Finding& finding : out.findings) {
    if (finding.rule_id == "structure.footer.extra_content") actual.push_back(finding.actual);
  }
  return actual;
}

std::string run_of(std::string_view text) {
  return "<w:r><w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r>";
}

std::string simple_field(std::string_view instruction, std::string_view content) {
  return "<w:fldSimple w:instr=\"" + std::string(instruction) + "\">" + std::string(content) +
         "</w:fldSimple>";
}

// A run "7" is the page number wherever any simple field around it, nested or not, shows one;
// text after a page field, inside a field around it, is not.
TEST(FooterSimpleFields, NestedFieldsShowThePageNumberOfAnyOfThem) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> expected;
  };
  const std::string seven = run_of("7");
  const std::vector<Case> cases = {
      {"page field around another field",
       simple_field(" PAGE ", simple_field(" QUOTE 7 ", seven)) + run_of(" 号楼"),
       {"页脚含其他内容：号楼"}},
      {"page field inside another field",
       simple_field(" QUOTE 7 ", simple_field(" PAGE ", seven)) + run_of(" 号楼"),
       {"页脚含其他内容：号楼"}},
      {"page field deep inside others",
       simple_field(
           " QUOTE ",
           simple_field(" QUOTE ", simple_field(" QUOTE ", simple_field(" PAGE ", seven)))) +
           run_of(" 号楼"),
       {"页脚含其他内容：号楼"}},
      {"no field shows a page number",
       simple_field(" QUOTE 7 ", simple_field(" QUOTE 7 ", seven)) + run_of(" 号楼"),
       {"页脚含其他内容：7 号楼"}},
      {"a run after the page field, inside the field around it",
       simple_field(" QUOTE ", simple_field(" PAGE ", seven) + run_of("8")) + run_of(" 号楼"),
       {"页脚含其他内容：8 号楼"}},
      {"page fields in two branches, a run between them in neither",
       simple_field(" QUOTE ", simple_field(" PAGE ", seven) + run_of(" 号楼 ")) +
           simple_field(" QUOTE ", simple_field(" NUMPAGES ", run_of("9"))),
       {"页脚含其他内容：号楼"}},
      {"the field around a page field is left before the next run",
       simple_field(" QUOTE ", simple_field(" PAGE ", seven)) + run_of(" 8 号楼"),
       {"页脚含其他内容：8 号楼"}},
  };
  for (const Case& c : cases) EXPECT_EQ(other_content(c.content), c.expected) << c.name;
}

// A simple field's name is its instruction's first word, in letters of any case, ended by white
// space, a switch or the end; only PAGE, NUMPAGES and SECTIONPAGES show a page number.
TEST(FooterSimpleFields, FieldNameReadFromTheInstruction) {
  struct Case {
    std::string instruction;
    bool page;
  };
  const std::vector<Case> cases = {
      {" PAGE ", true},
      {"page", true},
      {"NumPages\\* Arabic", true},
      {"　SECTIONPAGES　\\* roman", true},  // ideographic spaces
      {"\tsectionpages\n", true},
      {"PAGE " + std::string(100'000, 'x'), true},
      {"PAGES", false},
      {"PAGE1", false},
      {"PAGE-2", false},
      {"PAGEPAGEPAGEPAGE", false},
      {"SECTIONPAGESX", false},
      {"ＰＡＧＥ", false},  // full-width letters
      {"= PAGE", false},
      {std::string(100'000, 'P') + " PAGE", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> expected = {c.page ? "页脚含其他内容：号楼"
                                                      : "页脚含其他内容：7 号楼"};
    EXPECT_EQ(other_content(simple_field(c.instruction, run_of("7")) + run_of(" 号楼")), expected)
        << c.instruction.substr(0, 40);
  }
}

// A footer paragraph of `runs` runs "7" inside `depth` nested simple fields: the outermost shows
// the page number, the others have instructions of `letters` letters that name no page field.
std::string nested_fields(int depth, int runs, int letters) {
  std::string content;
  for (int i = 0; i < runs; ++i) content += "<w:r><w:t>7</w:t></w:r>";
  for (int i = 1; i < depth; ++i) {
    content = simple_field(std::string(static_cast<std::size_t>(letters), 'A'), content);
  }
  return "<w:p>" + simple_field(" PAGE ", content) + "</w:p>";
}

// The best of three times of text_besides_page_number on the footer's paragraph, which must
// show nothing but its page number.
std::chrono::nanoseconds time_besides_page_number(const std::string& paragraph) {
  DocxBuilder doc;
  doc.body(para("正文"));
  doc.footer(footer_xml(paragraph));
  BuiltContext built = testdocx::build_context(doc);
  if (!built.context) return std::chrono::nanoseconds(0);
  Result<std::vector<HeaderFooterStory>> stories =
      header_footer_stories(*built.context, HeaderFooterSide::footer);
  EXPECT_TRUE(stories.ok());
  if (!stories.ok() || stories->size() != 1 || stories->front().paragraphs.size() != 1) {
    ADD_FAILURE() << "one footer paragraph expected";
    return std::chrono::nanoseconds(0);
  }
  const Paragraph& footer_paragraph = stories->front().paragraphs.front();
  auto best = std::chrono::nanoseconds::max();
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    const std::string besides = text_besides_page_number(footer_paragraph);
    best = std::min(best, std::chrono::steady_clock::now() - start);
    EXPECT_EQ(besides, "");
  }
  return best;
}

// Whether a simple field shows a page number is decided once per field, from no more of its
// instruction than the longest page field's name; the runs inside do not ask again. Each
// yardstick is timed in the same run, so that a slow machine or a sanitizer build slows both
// alike; the goal is twice its time at most, the limit ten times that. Decided for every run and
// every field around it, from the whole instruction, the nested fields took hundreds of times
// the yardstick.
TEST(FooterSimpleFields, EachFieldJudgedOnce) {
  struct Shape {
    int depth;
    int runs;
    int letters;
  };
  struct Case {
    const char* name;
    Shape shape;
    Shape yardstick;
  };
  const std::vector<Case> cases = {
      {"two hundred fields deep, against the page field alone", {200, 3'000, 1'000}, {1, 3'000, 0}},
      {"long instructions, against short ones", {20, 3'000, 10'000}, {20, 3'000, 10}},
  };
  for (const Case& c : cases) {
    const std::chrono::nanoseconds yardstick = time_besides_page_number(
        nested_fields(c.yardstick.depth, c.yardstick.runs, c.yardstick.letters));
    const std::chrono::nanoseconds took =
        time_besides_page_number(nested_fields(c.shape.depth, c.shape.runs, c.shape.letters));
    EXPECT_LT(took, 20 * yardstick) << c.name << ": yardstick " << yardstick.count() << " ns";
  }
}

}  // namespace
}  // namespace velqor::page_numbers_test
