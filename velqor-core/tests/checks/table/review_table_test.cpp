// Tables of one document that share or differ in table style: each table gets the fills of its
// own style, whichever table read that style first.
#include <string>
#include <vector>

#include "table_fixture.h"

namespace velqor::checks_table_test {
namespace {

// Builds two table styles, Blue with a whole-table fill and Head with a fill only in its first-row
// formatting. It then runs the shading rule over six tables that name these styles in turn and
// compares the flattened findings. Each finding names the table's position in the body, and its
// fill together with the part of the style that fill came from.
TEST(TableShadingStyles, EachTableGetsItsOwnStyleFills) {
  const std::string styles =
      R"(<w:style w:type="table" w:styleId="Blue"><w:tblPr><w:shd w:val="clear" w:fill="4472C4"/></w:tblPr></w:style>)"
      R"(<w:style w:type="table" w:styleId="Head"><w:tblStylePr w:type="firstRow"><w:tcPr><w:shd w:val="clear" w:fill="FF0000"/></w:tcPr></w:tblStylePr></w:style>)";
  const std::string blue = simple_table(R"(<w:tblStyle w:val="Blue"/>)");
  const std::string head_on = simple_table(R"(<w:tblStyle w:val="Head"/><w:tblLook w:val="0020"/>)");
  const std::string head_off = simple_table(R"(<w:tblStyle w:val="Head"/><w:tblLook w:val="0000"/>)");
  const std::string message =
      "招标文件要求不得出现黑白之外的颜色，表格底纹同样算（纯灰色不在此列）。请全选表格，在「边框和底纹 → 底纹」中设为「无颜色」。";
  auto major = [&](int number, const std::string& colors) {
    return "table.shading | " + message + " | 表格无彩色底纹 | 第 " + std::to_string(number) +
           " 个表格有彩色底纹：#" + colors;
  };
  // Tables 1 and 3 take Blue's fill, and tables 2 and 6 take Head's first-row fill. Table 4 names
  // Head but sets its own tblLook and gets no finding. Table 5 names no style and has no fill.
  // Table 6 comes right after table 4, which was the last table to read Head.
  EXPECT_EQ(check("{forbid_shading: true}",
                  blue + "<w:p/>" + head_on + "<w:p/>" + blue + "<w:p/>" + head_off + "<w:p/>" +
                      simple_table("") + "<w:p/>" + head_on,
                  styles),
            (std::vector<std::string>{major(1, "4472C4（表格样式）"),
                                      major(2, "FF0000（表格样式·首行）"),
                                      major(3, "4472C4（表格样式）"),
                                      major(6, "FF0000（表格样式·首行）")}));
}

}  // namespace
}  // namespace velqor::checks_table_test
