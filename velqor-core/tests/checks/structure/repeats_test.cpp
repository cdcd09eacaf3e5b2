// Numbers typed under Word numbering, and repeated long paragraphs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "checks/structure/content.h"
#include "content_fixture.h"

namespace velqor::structure_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// numId 1 → a decimal list; numId 2 → the outline list LibreOffice writes, whose levels show no
// number (format none, an empty text, or only white space around a none level).
constexpr const char* kNumbering =
    R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)"
    R"(<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:numFmt w:val="none"/><w:suff w:val="nothing"/><w:lvlText w:val=""/></w:lvl><w:lvl w:ilvl="1"><w:numFmt w:val="none"/><w:lvlText w:val=" %1 %2　"/></w:lvl></w:abstractNum><w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>)";

std::string numbered(std::string_view text, std::string_view num_id = "1") {
  return para(text, "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"" + std::string(num_id) +
                        "\"/></w:numPr>");
}

std::vector<std::string> manual(const std::string& body) {
  return check_body(body, check_manual_numbering, "structure: {manual_numbering: true}\n",
                    kNumbering);
}

TEST(ManualNumbering, TypedNumbersUnderWordNumbering) {
  struct Case {
    const char* text;
    const char* typed;  // nullptr: no finding
  };
  const Case cases[] = {
      {"1.1 工程概况", "1.1"},
      {"1.1工程概况", "1.1"},  // an ideograph follows the dotted number
      {"1.12", nullptr},       // dotted number not followed by space or ideograph
      {"第三章 总则", "第三章"},
      {"第3节 范围", "第3节"},
      {"（二）安全", "（二）"},
      {"(1)说明", "(1)"},
      {"（2)说明", "（2)"},
      {"一、概述", "一、"},
      {"2. 范围", "2."},
      {"3、范围", "3、"},
      {"①材料", "①"},
      {"　 1.2.3\t工程", "1.2.3"},  // leading white space is skipped
      {"一般要求", nullptr},
      {"12 个月", nullptr},
      {"２．范围", "２．"},  // full-width digits are digits
  };
  for (const Case& c : cases) {
    const auto found = manual(numbered(c.text));
    if (c.typed == nullptr) {
      EXPECT_THAT(found, IsEmpty()) << c.text;
    } else {
      EXPECT_THAT(found, ElementsAre("document#0 | structure.manual_numbering | 只保留一套编号 | "
                                     "自动编号后又手打「" +
                                     std::string(c.typed) + "」"))
          << c.text;
    }
  }
}

TEST(ManualNumbering, OnlyUnderWordNumbering) {
  // Without numbering, or with numId 0 (numbering switched off), a typed number is the only one.
  EXPECT_THAT(manual(para("1.1 工程概况") + numbered("1.1 工程概况", "0")), IsEmpty());
}

// Former fault: LibreOffice links every outline heading to a list level that shows nothing; its
// typed number is the only one printed.
TEST(ManualNumbering, ListLevelsShowingNoNumber) {
  const std::string level1 =
      para("1.1 工程概况", R"(<w:numPr><w:ilvl w:val="1"/><w:numId w:val="2"/></w:numPr>)");
  EXPECT_THAT(manual(numbered("第一章 总则", "2") + level1), IsEmpty());
}

TEST(ManualNumbering, NumberingFromTheStyleAndInTables) {
  const std::string styles = testdocx::wrap_w(
      "w:styles",
      R"(<w:style w:type="paragraph" w:styleId="List1"><w:name w:val="list 1"/><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr></w:style>)");
  DocxBuilder doc;
  doc.body(para("1、材料", R"(<w:pStyle w:val="List1"/>)") + table_of(numbered("(3) 设备")) +
           "<w:sectPr/>");
  doc.styles(styles);
  doc.numbering(testdocx::wrap_w("w:numbering", kNumbering));
  const auto found =
      run_sub_check(doc, "structure: {manual_numbering: true}\n", check_manual_numbering);
  EXPECT_THAT(flat_all(found, kContentFindingText),
              ElementsAre("document#0 | structure.manual_numbering | "
                          "只保留一套编号 | 自动编号后又手打「1、」",
                          "document#1 | structure.manual_numbering | "
                          "只保留一套编号 | 自动编号后又手打「(3)」"));
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0].message,
            "这段已经有 Word "
            "自动编号，文字开头又手打了一遍编号，打印出来会重复（如「1.1 1.1 "
            "工程概况」），请删掉手打的那个。");
  EXPECT_EQ(found[0].severity, Severity::Minor);
}

// A text of n ideographs.
std::string ideographs(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += (i % 2 == 0) ? "施" : "工";
  return out;
}

std::vector<std::string> duplicates(const std::string& body) {
  return check_body(body, check_duplicate_paragraphs, "structure: {duplicate_paragraphs: true}\n");
}

TEST(DuplicateParagraphs, FiftyCharactersAndEveryLaterCopyPointsToTheFirst) {
  const std::string t50 = ideographs(50);
  EXPECT_THAT(duplicates(para(t50) + para("别的") + para(t50) + para(t50)),
              ElementsAre("document#2 | structure.duplicate_paragraph | "
                          "段落不重复 | 与第 1 段相同",
                          "document#3 | structure.duplicate_paragraph | "
                          "段落不重复 | 与第 1 段相同"));
  const std::string t49 = ideographs(49);
  EXPECT_THAT(duplicates(para(t49) + para(t49)), IsEmpty());
  // White space does not count towards the 50 characters.
  EXPECT_THAT(duplicates(para(t49 + "    ") + para(t49 + "    ")), IsEmpty());
}

TEST(DuplicateParagraphs, WhiteSpaceDifferencesStillRepeat) {
  const std::string a = ideographs(25);
  const std::string b = ideographs(26);
  EXPECT_THAT(duplicates(para(a + " " + b) + para(a + "\t\t" + b) + para("　" + a + b + "　")),
              ElementsAre("document#1 | structure.duplicate_paragraph | "
                          "段落不重复 | 与第 1 段相同",
                          "document#2 | structure.duplicate_paragraph | "
                          "段落不重复 | 与第 1 段相同"));
}

TEST(DuplicateParagraphs, TablesNeverComparedButCountedInTheNumber) {
  const std::string t = ideographs(60);
  // The table paragraph (index 1) repeats the first but is not compared; it still shifts the number
  // of the paragraph after it.
  const auto found = duplicates(para("引言") + table_of(para(t)) + para(t) + para(t));
  EXPECT_THAT(found, ElementsAre("document#3 | structure.duplicate_paragraph | "
                                 "段落不重复 | 与第 3 段相同"));
}

TEST(DuplicateParagraphs, ReviewSeverityIsNeverOverridden) {
  DocxBuilder doc;
  const std::string t = ideographs(50);
  doc.body(para(t) + para(t) + "<w:sectPr/>");
  const auto found = run_sub_check(doc,
                                   "structure: {duplicate_paragraphs: "
                                   "true}\nseverity_overrides: {structure: blocking}\n",
                                   check_duplicate_paragraphs);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].severity, Severity::Review);
  EXPECT_TRUE(found[0].certain);
  EXPECT_EQ(found[0].message,
            "这段与前文完全相同，请确认不是误粘贴（同一段内容"
            "重复出现也可能与其他投标文件雷同）。");
}

}  // namespace
}  // namespace velqor::structure_test
