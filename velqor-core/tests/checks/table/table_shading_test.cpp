// Table shading through whole check runs: direct cell and table fills, table-style fills and
// their conditional parts under the table's style options, and the review variant.
#include <string>
#include <vector>

#include "checks/table/shading.h"
#include "table_fixture.h"

namespace velqor::checks_table_test {
namespace {

using ::testing::IsEmpty;

const std::string kMajorMessage =
    "招标文件要求不得出现黑白之外的颜色，表格底纹同样算（纯灰色不在此列）。请全选表格，在「边框和底"
    "纹 → 底纹」中设为「无颜色」。";
const std::string kReviewMessage =
    "表格样式里定义了彩色的首行/"
    "镶边底纹，但该表格没有声明「表格样式选项」开关，程序判不了实际是否显示，请在 Word "
    "里看一眼表头是否有颜色。";

std::string major(std::string_view colors, int number = 1) {
  return "table.shading | " + kMajorMessage + " | 表格无彩色底纹 | 第 " + std::to_string(number) +
         " 个表格有彩色底纹：#" + std::string(colors);
}

std::string review(std::string_view colors, int number = 1) {
  return "table.shading | " + kReviewMessage + " | 表格无彩色底纹 | 第 " + std::to_string(number) +
         " 个表格的样式带条件底纹：#" + std::string(colors);
}

std::string shd(std::string_view fill, std::string_view extra = "") {
  return R"(<w:shd w:val="clear" )" + std::string(extra) + R"( w:fill=")" + std::string(fill) +
         R"("/>)";
}

// A one-cell table whose cell has this shading.
std::string shaded_cell_table(std::string_view cell_shd, std::string_view tbl_pr = "") {
  return table(tbl_pr, {row({cell("内容", cell_shd)})});
}

// A table style "Grid" whose firstRow part has this fill, and "Derived" based on it.
std::string first_row_styles(std::string_view derived_first_row_fill = "FFFFFF") {
  return R"(<w:style w:type="table" w:styleId="Grid"><w:tblPr/><w:tblStylePr w:type="firstRow"><w:tcPr>)" +
         shd("4472C4") + R"(</w:tcPr></w:tblStylePr></w:style>)" +
         R"(<w:style w:type="table" w:styleId="Derived"><w:basedOn w:val="Grid"/><w:tblStylePr w:type="firstRow"><w:tcPr>)" +
         shd(derived_first_row_fill) + R"(</w:tcPr></w:tblStylePr></w:style>)";
}

struct ShadingCase {
  const char* name;
  std::string body;
  std::vector<std::string> expected;
  std::string styles = "";
};

void run_shading_cases(const std::vector<ShadingCase>& cases) {
  for (const ShadingCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check("{forbid_shading: true}", c.body, c.styles), c.expected);
  }
}

TEST(TableShading, DirectFills) {
  const std::string two_cells = table(
      "", {row({cell("a", shd("ff0000")), cell("b", shd("FF0000")), cell("c", shd("00B050"))})});
  run_shading_cases({
      {"grey", shaded_cell_table(shd("D9D9D9")), {}},
      {"near grey (spread 8)", shaded_cell_table(shd("808088")), {}},
      {"spread 9", shaded_cell_table(shd("808089")), {major("808089")}},
      {"pale yellow", shaded_cell_table(shd("FFF2CC")), {major("FFF2CC")}},
      {"auto", shaded_cell_table(shd("auto")), {}},
      {"AUTO in any case", shaded_cell_table(shd("AUTO")), {}},
      {"upper white", shaded_cell_table(shd("FFFFFF")), {}},
      {"lower white", shaded_cell_table(shd("ffffff")), {}},
      {"none", shaded_cell_table(shd("none")), {}},
      {"empty", shaded_cell_table(shd("")), {}},
      {"no fill", shaded_cell_table(R"(<w:shd w:val="solid" w:color="FF0000"/>)"), {}},
      {"solid red pattern, fill auto",
       shaded_cell_table(R"(<w:shd w:val="solid" w:color="FF0000" w:fill="auto"/>)"),
       {}},
      {"four characters", shaded_cell_table(shd("FF00")), {}},
      {"not hexadecimal", shaded_cell_table(shd("GG0000")), {}},
      {"cases merged, entries by bytes", two_cells, {major("00B050、#FF0000")}},
      {"table-level fill", simple_table(shd("00B0F0")), {major("00B0F0")}},
      {"paragraph and run shading do not count",
       table("", {row({R"(<w:tc><w:p><w:pPr>)" + shd("FF0000") + R"(</w:pPr><w:r><w:rPr>)" +
                       shd("FF0000") + R"(</w:rPr><w:t>x</w:t></w:r></w:p></w:tc>)"})}),
       {}},
      {"nested table fills count for the outer table",
       table("", {row({"<w:tc>" + shaded_cell_table(shd("FFC000")) + "<w:p/></w:tc>"})}),
       {major("FFC000")}},
      {"second table numbered 2",
       simple_table("") + "<w:p/>" + shaded_cell_table(shd("FF0000")),
       {major("FF0000", 2)}},
  });
}

TEST(TableShading, WholeTableStyleFill) {
  const std::string styles =
      R"(<w:style w:type="table" w:styleId="Blue"><w:tblPr>)" + shd("4472C4") +
      R"(</w:tblPr></w:style>)"
      R"(<w:style w:type="table" w:styleId="Cancel"><w:basedOn w:val="Blue"/><w:rPr>)" +
      shd("auto") + R"(</w:rPr></w:style>)";
  const std::string look_off =
      R"(<w:tblLook w:val="0000" w:firstRow="0" w:lastRow="0" w:firstColumn="0" w:lastColumn="0" w:noHBand="1" w:noVBand="1"/>)";
  run_shading_cases({
      {"shown whatever the options say",
       simple_table(R"(<w:tblStyle w:val="Blue"/>)" + look_off),
       {major("4472C4（表格样式）")},
       styles},
      {"sorted after a direct fill of the same colour",
       shaded_cell_table(shd("4472C4"), R"(<w:tblStyle w:val="Blue"/>)"),
       {major("4472C4、#4472C4（表格样式）")},
       styles},
      {"a later uncoloured shading cancels it",
       simple_table(R"(<w:tblStyle w:val="Cancel"/>)"),
       {},
       styles},
      {"unknown style id", simple_table(R"(<w:tblStyle w:val="Nope"/>)"), {}, styles},
  });
}

TEST(TableShading, ConditionalStyleFills) {
  const std::string styles = first_row_styles();
  const std::string grid = R"(<w:tblStyle w:val="Grid"/>)";
  const std::string header_shaded =
      table(grid + R"(<w:tblLook w:val="04A0"/>)",
            {row({cell("a", shd("auto")), cell("b", R"(<w:shd w:val="clear"/>)")}),
             row({cell("c"), cell("d")})});
  const std::string header_partly_shaded =
      table(grid + R"(<w:tblLook w:val="04A0"/>)",
            {row({cell("a", shd("auto")), cell("b")}), row({cell("c"), cell("d")})});
  run_shading_cases({
      {"firstRow on through the value",
       simple_table(grid + R"(<w:tblLook w:val="04A0"/>)"),
       {major("4472C4（表格样式·首行）")},
       styles},
      {"firstRow attribute wins over the value",
       simple_table(grid + R"(<w:tblLook w:val="04A0" w:firstRow="0"/>)"),
       {},
       styles},
      {"only exact on texts", simple_table(grid + R"(<w:tblLook w:firstRow="True"/>)"), {}, styles},
      {"attribute on",
       simple_table(grid + R"(<w:tblLook w:firstRow="on"/>)"),
       {major("4472C4（表格样式·首行）")},
       styles},
      {"last three digits only", simple_table(grid + R"(<w:tblLook w:val="10000"/>)"), {}, styles},
      {"not hexadecimal counts as 0",
       simple_table(grid + R"(<w:tblLook w:val="0x20"/>)"),
       {},
       styles},
      {"every header cell shaded hides the style's header", header_shaded, {}, styles},
      {"one header cell without shading",
       header_partly_shaded,
       {major("4472C4（表格样式·首行）")},
       styles},
      {"derived style cancels the base part",
       simple_table(R"(<w:tblStyle w:val="Derived"/><w:tblLook w:val="04A0"/>)"),
       {},
       styles},
      {"derived style replaces the base part",
       simple_table(R"(<w:tblStyle w:val="Derived"/><w:tblLook w:val="04A0"/>)"),
       {major("00B050（表格样式·首行）")},
       first_row_styles("00B050")},
  });
}

// A style "Parts" with one coloured conditional part of each type, fills told apart by type.
std::string all_parts_styles() {
  std::string parts;
  const std::vector<std::pair<std::string, std::string>> types = {
      {"firstRow", "C00001"},   {"lastRow", "C00002"},   {"firstCol", "C00003"},
      {"lastCol", "C00004"},    {"band1Horz", "C00005"}, {"band2Horz", "C00006"},
      {"band1Vert", "C00007"},  {"band2Vert", "C00008"}, {"nwCell", "C00009"},
      {"neCell", "C0000A"},     {"swCell", "C0000B"},    {"seCell", "C0000C"},
      {"wholeTable", "C0000D"}, {"", "C0000E"}};
  for (const auto& [type, fill] : types) {
    parts += type.empty() ? "<w:tblStylePr>" : R"(<w:tblStylePr w:type=")" + type + R"(">)";
    parts += "<w:tcPr>" + shd(fill) + "</w:tcPr></w:tblStylePr>";
  }
  return R"(<w:style w:type="table" w:styleId="Parts">)" + parts + "</w:style>";
}

TEST(TableShading, WhichPartsApply) {
  const std::string styles = all_parts_styles();
  const std::string style = R"(<w:tblStyle w:val="Parts"/>)";
  run_shading_cases({
      {"empty look: bands only",
       simple_table(style + "<w:tblLook/>"),
       {major("C00005（表格样式·镶边行）、#C00006（表格样式·镶边行）、#C00007（表格样式·镶边列）、#"
              "C00008（表格样式·镶边列）")},
       styles},
      {"no bands",
       simple_table(style + R"(<w:tblLook w:noHBand="1" w:noVBand="true"/>)"),
       {},
       styles},
      {"first row and last column",
       simple_table(style + R"(<w:tblLook w:val="0120" w:noHBand="1" w:noVBand="1"/>)"),
       {major("C00001（表格样式·首行）、#C00004（表格样式·末列）、#C0000A（表格样式·右上角）")},
       styles},
      {"last row and first column (0x00C0)",
       simple_table(style + R"(<w:tblLook w:val="6C0" w:firstRow="0"/>)"),
       {major("C00002（表格样式·末行）、#C00003（表格样式·首列）、#C0000B（表格样式·左下角）")},
       styles},
      {"all corners",
       simple_table(style + R"(<w:tblLook w:val="FFE0"/>)"),
       {major("C00001（表格样式·首行）、#C00002（表格样式·末行）、#C00003（表格样式·首列）、#"
              "C00004（表格样式·末列）、#C00009（表格样式·左上角）、#C0000A（表格样式·右上角）、#"
              "C0000B（表格样式·左下角）、#C0000C（表格样式·右下角）")},
       styles},
      {"no look: every part undecided, by type",
       simple_table(style),
       {review(
           "C00001（表格样式·首行）、#C00002（表格样式·末行）、#"
           "C00003（表格样式·首列）、#C00004（表格样式·末列）、#C00005（表格样式·镶边行）、#"
           "C00006（表格样式·镶边行）、#C00007（表格样式·镶边列）、#C00008（表格样式·镶边列）、#"
           "C00009（表格样式·左上角）、#C0000A（表格样式·右上角）、#C0000B（表格样式·左下角）、#"
           "C0000C（表格样式·右下角）、#C0000D（表格样式·wholeTable）、#C0000E（表格样式·）")},
       styles},
  });
}

TEST(TableShading, ReviewVariant) {
  DocxBuilder doc;
  doc.styles(styles_xml(first_row_styles()));
  doc.body(simple_table(R"(<w:tblStyle w:val="Grid"/>)", "表头") + kA4Section);
  // A review default is never raised by an override.
  const std::vector<Finding> findings =
      run_tables(doc, "{forbid_shading: true}", "severity_overrides: {table: blocking}\n");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(flat(findings[0]), review("4472C4（表格样式·首行）"));
  EXPECT_EQ(findings[0].severity, Severity::Review);
  EXPECT_FALSE(findings[0].certain);
  EXPECT_EQ(findings[0].location.preview, "表头");
}

TEST(TableShading, MajorWinsOverUndecided) {
  DocxBuilder doc;
  doc.styles(styles_xml(first_row_styles()));
  doc.body(shaded_cell_table(shd("FF0000"), R"(<w:tblStyle w:val="Grid"/>)") + kA4Section);
  const std::vector<Finding> findings =
      run_tables(doc, "{forbid_shading: true}", "severity_overrides: {table.shading: blocking}\n");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(flat(findings[0]), major("FF0000"));
  EXPECT_EQ(findings[0].severity, Severity::Blocking);
  EXPECT_TRUE(findings[0].certain);
}

// A tracked change keeps the former properties inside w:*PrChange: only the current ones count.
TEST(TableShading, FormerStateOfTrackedChangesIsNotTheCurrentOne) {
  const std::string change = R"(w:id="1" w:author="a" w:date="2024-01-01T00:00:00Z")";
  const auto tc_change = [&](std::string_view now, std::string_view before) {
    return std::string(now) + "<w:tcPrChange " + change + "><w:tcPr>" + std::string(before) +
           "</w:tcPr></w:tcPrChange>";
  };
  const auto tbl_change = [&](std::string_view now, std::string_view before) {
    return std::string(now) + "<w:tblPrChange " + change + "><w:tblPr>" + std::string(before) +
           "</w:tblPr></w:tblPrChange>";
  };
  run_shading_cases({
      {"cell now auto, formerly red", shaded_cell_table(tc_change(shd("auto"), shd("FF0000"))), {}},
      {"cell now without shading, formerly red",
       shaded_cell_table(tc_change("", shd("FF0000"))),
       {}},
      {"cell now green, formerly red",
       shaded_cell_table(tc_change(shd("00B050"), shd("FF0000"))),
       {major("00B050")}},
      {"table now plain, formerly red", shaded_cell_table("", tbl_change("", shd("FF0000"))), {}},
      {"table style: former firstRow fill",
       shaded_cell_table("", R"(<w:tblStyle w:val="Tracked"/><w:tblLook w:firstRow="1"/>)"),
       {},
       R"(<w:style w:type="table" w:styleId="Tracked"><w:tblPr/><w:tblStylePr w:type="firstRow"><w:tcPr>)" +
           tc_change("", shd("4472C4")) + R"(</w:tcPr></w:tblStylePr></w:style>)"},
  });
}

TEST(TableShading, OffWithoutTheRule) {
  DocxBuilder doc;
  doc.body(shaded_cell_table(shd("FF0000")) + kA4Section);
  EXPECT_THAT(run_tables(doc, "{forbid_shading: false, alignment: left}"), IsEmpty());
}

TEST(TableShadingHelpers, IsColoredShadingAndJoin) {
  struct FillCase {
    const char* fill;
    bool colored;
  };
  const std::vector<FillCase> cases = {
      {"FF0000", true},       {"ff0000", true},    {"000000", false}, {"0A0A12", false},
      {"0A0A13", true},       {" FF0000", false},  {"+F0000", true},  {"FFFFFFFF", false},
      {"１２３４５６", true}, {"０Ｆ0000", false},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.fill);
    auto tree = parse_xml_owned(std::string("<w:shd xmlns:w=\"") + testdocx::kW + "\" w:fill=\"" +
                                c.fill + "\"/>");
    ASSERT_TRUE(tree.ok()) << tree.error();
    EXPECT_EQ(is_colored_shading(tree->root_element()), c.colored);
  }
  EXPECT_EQ(join_color_list({}), "");
  EXPECT_EQ(join_color_list({"B", "A"}), "A、#B");
}

// Tables of one document that share or differ in table style: each table gets the fills of its
// own style, whichever table read that style first.
TEST(TableShading, EachTableGetsItsOwnStyleFills) {
  const std::string styles =
      R"(<w:style w:type="table" w:styleId="Blue"><w:tblPr><w:shd w:val="clear" w:fill="4472C4"/></w:tblPr></w:style>)"
      R"(<w:style w:type="table" w:styleId="Head"><w:tblStylePr w:type="firstRow"><w:tcPr><w:shd w:val="clear" w:fill="FF0000"/></w:tcPr></w:tblStylePr></w:style>)";
  const std::string blue = simple_table(R"(<w:tblStyle w:val="Blue"/>)");
  const std::string head_on =
      simple_table(R"(<w:tblStyle w:val="Head"/><w:tblLook w:val="0020"/>)");
  const std::string head_off =
      simple_table(R"(<w:tblStyle w:val="Head"/><w:tblLook w:val="0000"/>)");
  auto major = [&](int number, const std::string& colors) {
    return "table.shading | " + kMajorMessage + " | 表格无彩色底纹 | 第 " + std::to_string(number) +
           " 个表格有彩色底纹：#" + colors;
  };
  EXPECT_EQ(check("{forbid_shading: true}",
                  blue + "<w:p/>" + head_on + "<w:p/>" + blue + "<w:p/>" + head_off + "<w:p/>" +
                      simple_table("") + "<w:p/>" + head_on,
                  styles),
            (std::vector<std::string>{
                major(1, "4472C4（表格样式）"), major(2, "FF0000（表格样式·首行）"),
                major(3, "4472C4（表格样式）"), major(6, "FF0000（表格样式·首行）")}));
}

}  // namespace
}  // namespace velqor::checks_table_test
