// Headers and footers named as Word shows them, in the location texts of their paragraphs.
#include "checks/common/story_names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "context_fixture.h"
#include "wml_text.h"

namespace velqor {
namespace {

using testdocx::DocxBuilder;
using testdocx::footer_xml;
using testdocx::header_xml;
using testdocx::para;
using ::testing::ElementsAre;

// Two sections: the first shows header1 and, on its first page, footer1; the second shows
// header2 on its even pages and header1 and footer2 elsewhere. header3 no section shows. A text
// box in footer1, a table in footer2.
DocxBuilder two_sections() {
  DocxBuilder doc;
  doc.body(para("第一节") +
           R"(<w:p><w:pPr><w:sectPr><w:headerReference w:type="default" r:id="rIdHeader1"/>)"
           R"(<w:footerReference w:type="first" r:id="rIdFooter1"/><w:titlePg/></w:sectPr>)"
           R"(</w:pPr></w:p>)" +
           para("第二节") +
           R"(<w:sectPr><w:headerReference w:type="even" r:id="rIdHeader2"/>)"
           R"(<w:headerReference w:type="default" r:id="rIdHeader1"/>)"
           R"(<w:footerReference w:type="default" r:id="rIdFooter2"/></w:sectPr>)");
  doc.header(header_xml(para("标题")));
  doc.header(header_xml(para("偶数页") + para("第二段")));
  doc.header(header_xml(para("无人引用")));
  doc.footer(footer_xml(para("首页") + R"(<w:p><w:r><w:pict><w:txbxContent>)" + para("框内") +
                        R"(</w:txbxContent></w:pict></w:r></w:p>)"));
  doc.footer(footer_xml(R"(<w:tbl><w:tr><w:tc>)" + para("表内") + "</w:tc></w:tr></w:tbl>"));
  return doc;
}

std::vector<std::pair<std::string, std::string>> locations(const CheckContext& context) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Paragraph& paragraph : context.paragraphs) {
    out.emplace_back(std::string(paragraph.label), paragraph_location(paragraph));
  }
  return out;
}

TEST(HeaderFooterNames, ParagraphsLocatedByTheirStorysName) {
  const DocxBuilder doc = two_sections();
  testdocx::BuiltContext built = testdocx::build_context(doc);
  ASSERT_TRUE(built.context);
  using Row = std::pair<std::string, std::string>;
  EXPECT_THAT(
      locations(*built.context),
      ElementsAre(Row{"document", "正文 第1段"}, Row{"document", "正文 第2段"},
                  Row{"document", "正文 第3段"}, Row{"header1", "第 1 节页眉 第1段"},
                  Row{"header2", "第 2 节偶数页页眉 第1段"},
                  Row{"header2", "第 2 节偶数页页眉 第2段"}, Row{"header3", "页眉 第1段"},
                  Row{"footer1", "第 1 节首页页脚 第1段"}, Row{"footer1", "第 1 节首页页脚 第2段"},
                  Row{"footer1", "第 1 节首页页脚 文本框内 第3段"},
                  Row{"footer2", "第 2 节页脚 表格内 第1段"}));
}

TEST(HeaderFooterNames, NamesOfOneSection) {
  DocxBuilder doc;
  doc.body(para("正文") + R"(<w:sectPr><w:headerReference w:type="first" r:id="rIdHeader1"/>)"
                          R"(<w:footerReference w:type="even" r:id="rIdFooter1"/></w:sectPr>)");
  doc.header(header_xml(para("a")));
  doc.footer(footer_xml(para("b")));
  doc.footer(footer_xml(para("c")));
  testdocx::BuiltContext built = testdocx::build_context(doc);
  ASSERT_TRUE(built.context);
  const HeaderFooterNames names(*built.opened.parts);
  EXPECT_EQ(names.name_of("word/header1.xml", HeaderFooterSide::header), "首页页眉");
  EXPECT_EQ(names.name_of("word/footer1.xml", HeaderFooterSide::footer), "偶数页页脚");
  EXPECT_EQ(names.name_of("word/footer2.xml", HeaderFooterSide::footer), "页脚");
  using Row = std::pair<std::string, std::string>;
  EXPECT_THAT(locations(*built.context),
              ElementsAre(Row{"document", "正文 第1段"}, Row{"header1", "首页页眉 第1段"},
                          Row{"footer1", "偶数页页脚 第1段"}, Row{"footer2", "页脚 第1段"}));
}

// A renamed header paragraph keeps viewing the one copy of its part's name and of its table's
// style that the walk made for the whole story and table: a long value is held once, not once
// more for every paragraph of the story.
TEST(HeaderFooterNames, RenamedParagraphsShareTheirStorysTexts) {
  const std::string style(4096, 'S');
  std::string rows;
  for (int k = 0; k < 3; ++k) rows += "<w:tr><w:tc>" + para("格") + "</w:tc></w:tr>";
  DocxBuilder doc;
  doc.body(para("正文") + R"(<w:sectPr><w:headerReference w:type="first" r:id="rIdHeader1"/>)"
                          R"(<w:titlePg/></w:sectPr>)");
  doc.header(header_xml(R"(<w:tbl><w:tblPr><w:tblStyle w:val=")" + style + R"("/></w:tblPr>)" +
                        rows + "</w:tbl>"));
  testdocx::BuiltContext built = testdocx::build_context(doc);
  ASSERT_TRUE(built.context);
  std::vector<const Paragraph*> cells;
  for (const Paragraph& paragraph : built.context->paragraphs) {
    if (paragraph.label == "header1") cells.push_back(&paragraph);
  }
  ASSERT_EQ(cells.size(), 3u);
  for (const Paragraph* cell : cells) {
    const std::string where = paragraph_location(*cell);
    EXPECT_EQ(where.substr(0, where.find(' ')), "首页页眉");
    ASSERT_TRUE(cell->table_style);
    EXPECT_EQ(*cell->table_style, style);
    ASSERT_EQ(cell->table_styles.size(), 1u);
    EXPECT_EQ(cell->table_styles.front(), style);
    EXPECT_EQ(cell->part, "word/header1.xml");
    // The very bytes the first cell views.
    EXPECT_EQ(cell->table_style->data(), cells.front()->table_style->data());
    EXPECT_EQ(cell->table_styles.front().data(), cells.front()->table_style->data());
    EXPECT_EQ(cell->part.data(), cells.front()->part.data());
  }
}

// A renamed header's table paragraphs keep their tables' styles, each held once by the records
// that share it, however long: a table's style id moves once, not once per paragraph (some
// 100 MiB here, where a header table's rows could make it gigabytes).
TEST(HeaderFooterNames, RenamedRecordsShareTheirTablesTexts) {
  const std::string outer_id = "T" + std::string(100'000, 'o');
  const std::string inner_id = "T" + std::string(100'000, 'i');
  std::string rows;
  for (int k = 0; k < 500; ++k) {
    rows += "<w:tr><w:tc>" + para("行" + std::to_string(k)) + "</w:tc></w:tr>";
  }
  const std::string inner = "<w:tbl><w:tblPr><w:tblStyle w:val=\"" + inner_id +
                            "\"/></w:tblPr><w:tr><w:tc>" + para("内") + para("内") +
                            "</w:tc></w:tr></w:tbl>";
  DocxBuilder doc;
  doc.body(para("正文") + R"(<w:sectPr><w:headerReference w:type="first" r:id="rIdHeader1"/>)"
                          R"(<w:titlePg/></w:sectPr>)");
  doc.header(header_xml("<w:tbl><w:tblPr><w:tblStyle w:val=\"" + outer_id + "\"/></w:tblPr>" +
                        rows + "<w:tr><w:tc>" + inner + para("外") + "</w:tc></w:tr></w:tbl>"));
  testdocx::BuiltContext built = testdocx::build_context(doc);
  ASSERT_TRUE(built.context);
  std::set<const char*> outer_ids, inner_ids;
  std::size_t renamed = 0;
  for (const Paragraph& paragraph : built.context->paragraphs) {
    if (paragraph.label != "header1") continue;
    ++renamed;
    const std::string where = paragraph_location(paragraph);
    EXPECT_TRUE(where.starts_with("首页页眉 表格内")) << where;
    ASSERT_TRUE(paragraph.table_style);
    const bool in_inner = paragraph_text(paragraph).text == "内";
    ASSERT_EQ(paragraph.table_styles.size(), in_inner ? 2u : 1u);
    ASSERT_TRUE(paragraph.table_styles.front() == outer_id);
    outer_ids.insert(paragraph.table_styles.front().data());
    ASSERT_TRUE(*paragraph.table_style == (in_inner ? inner_id : outer_id));
    (in_inner ? inner_ids : outer_ids).insert(paragraph.table_style->data());
    if (in_inner) inner_ids.insert(paragraph.table_styles.back().data());
  }
  EXPECT_EQ(renamed, 503u);
  EXPECT_EQ(outer_ids.size(), 1u);
  EXPECT_EQ(inner_ids.size(), 1u);
}

}  // namespace
}  // namespace velqor
