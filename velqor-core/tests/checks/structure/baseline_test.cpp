// The structure group in a whole run with the embedded baseline rule set.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check_run.h"
#include "group_fixture.h"

namespace velqor::structure_group_test {
namespace {

using ::testing::ElementsAre;

TEST(StructureBaseline, HeaderFooterPageNumberTocAndCover) {
  DocxBuilder doc;
  doc.body(para("某某项目投标文件（技术部分）") + R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p>)" +
           para("目录") + "<w:p>" + complex_field(R"( TOC \o "1-3" )", "第一章") + "</w:p>" +
           para("第一章 总则") + "<w:sectPr/>");
  doc.header(header_xml(para("某某公司")));
  // The page number is a simple field, the only way this footer shows it.
  doc.footer(footer_xml(R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr>)" +
                        simple_field(" PAGE ", "1") + "</w:p>"));
  auto run = testdocx::run_check_baseline(doc);
  ASSERT_TRUE(run.ok()) << run.error();
  const std::vector<Finding> structure = testdocx::findings_of(run->summary.findings, "structure");
  EXPECT_THAT(
      flat_all(structure, kGroupFindingText),
      ElementsAre(
          "structure.header.forbidden | blocking | 页眉 (某某公司) @header1 | "
          "不得出现页眉 | 页眉有内容：某某公司",
          "structure.footer.forbidden | blocking | 页脚 (1) @footer1 | 不得出现页脚 | "
          "页脚有内容：1",
          "structure.page_number.forbidden | blocking | 页码（页脚） (页码（页脚）) "
          "@document | 不得出现页码标示 | 页脚存在页码",
          "structure.toc.forbidden | blocking | 目录 (目录) @document | 不得出现目录 | "
          "自动目录域",
          // The severity the check gives, as when the item is ticked.
          "structure.cover.not_blank | blocking | 正文 第1段 (某某项目投标文件（技术部分）) "
          "@document | 封面为空白页 | 封面有内容：某某项目投标文件（技术部分）"));
  EXPECT_FALSE(structure.back().certain);
}

TEST(StructureBaseline, CleanDocumentHasNoStructureFinding) {
  DocxBuilder doc;
  doc.body("<w:p/>" + std::string(R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p>)") +
           para("第一章 总则") + "<w:sectPr/>");
  doc.footer(footer_xml("<w:p/>"));
  auto run = testdocx::run_check_baseline(doc);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_THAT(testdocx::findings_of(run->summary.findings, "structure"), ::testing::IsEmpty());
}

}  // namespace
}  // namespace velqor::structure_group_test
