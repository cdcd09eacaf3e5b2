// The table group through whole check runs: one mutation per rule over small tables, and the
// group's gate, table numbering and anchoring.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "build_speed.h"
#include "checks/groups.h"
#include "checks/table/table.h"
#include "context_fixture.h"
#include "opened_docx.h"
#include "table_fixture.h"

namespace velqor::checks_table_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One named scenario for run_cases. It holds the rule text, the body, the flattened findings
// expected in order, and a styles part that is added to the package only when it is not empty.
struct Case {
  const char* name;
  const char* rules;
  std::string body;
  std::vector<std::string> expected;
  std::string styles = "";
};

// Compares whole lists, so the findings and their order must both match. SCOPED_TRACE tags any
// failure with the case name, and a failing case does not stop the later ones.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(c.rules, c.body, c.styles), c.expected);
  }
}

// Builds rows of one cell each, with the texts "行1", "行2" and so on. Only the first row gets
// first_tr_pr, and the header-repeat rule judges that first row.
std::vector<std::string> rows_of(std::size_t count, std::string_view first_tr_pr = "") {
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < count; ++i) {
    rows.push_back(row({cell("行" + std::to_string(i + 1))}, i == 0 ? first_tr_pr : ""));
  }
  return rows;
}

// ---- Gate --------------------------------------------------------------------------------------

// A package whose main part has no w:body, with a hand-made context (the story walk would
// refuse it), to see whether the group reads the body at all.
class BrokenBody : public ::testing::Test {
 protected:
  // The main part is an empty w:document, so the package opens but has no body. The ASSERT stops
  // the fixture when the opened parts are missing.
  void SetUp() override {
    DocxBuilder doc;
    doc.document(testdocx::wrap_w("w:document", ""));
    opened_ = testdocx::open_built(doc);
    ASSERT_TRUE(opened_.parts);
  }

  // Parses the YAML and keeps the rule set in rules_, replacing the set from any earlier call. It
  // then calls check_tables on a context built by hand with an empty style sheet.
  FindingsResult run(std::string_view yaml) {
    RuleFileResult rules = rule_set_from_yaml(yaml);
    EXPECT_TRUE(rules.ok());
    rules_ = std::make_unique<RuleSet>(std::move(rules).value());
    CheckContext context{StyleSheet{}, {}, {}, *opened_.parts, *rules_, std::nullopt};
    return check_tables(context);
  }

  testdocx::OpenedDocx opened_;
  std::unique_ptr<RuleSet> rules_;
};

// None of these YAML texts turns on a table rule: no table key, an empty mapping, a minimum of 0
// rows, overflow off with only a tolerance, and a null border format. The group must return
// neither findings nor an error, even though the body is missing.
TEST_F(BrokenBody, NoActiveRuleDoesNotReadTheBody) {
  for (const char* yaml : {"{}\n", "table: {}\n", "table: {repeat_header_min_rows: 0}\n",
                           "table: {forbid_overflow: false, overflow_tolerance: 1}\n",
                           "table: {border_format: null}\n"}) {
    SCOPED_TRACE(yaml);
    FindingsResult result = run(yaml);
    ASSERT_TRUE(result.ok()) << fmt_run_error(result.error());
    EXPECT_THAT(*result, IsEmpty());
  }
}

// Each text turns on one rule, including an empty border_format mapping and a negative row
// minimum. The group therefore reads the body and must fail with the broken-body message.
TEST_F(BrokenBody, ActiveRuleFailsWithTheBodyError) {
  for (const char* yaml :
       {"table: {forbid_shading: true}\n", "table: {alignment: left}\n",
        "table: {border_format: {}}\n", "table: {repeat_header_min_rows: -1}\n"}) {
    SCOPED_TRACE(yaml);
    FindingsResult result = run(yaml);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), RunError::message("主文档缺少 w:body，包结构已损坏。请在 Word "
                                                "中打开它并另存为 .docx，再检查另存的文件。"));
  }
}

// ---- Header-row repeat --------------------------------------------------------------------------

const std::string kHeaderMessage =
    "长表格跨页后，续页没有表头，评委看不懂各列含义。请选中首行 →「表格属性 → "
    "行」勾选「在各页顶端以标题行形式重复出现」。（docx "
    "不存分页，这里按行数判断表格可能跨页，请人工确认。）";

// Builds the expected header-repeat finding for the table numbered `number` in body order, which
// has `rows` rows in all.
std::string header_finding(int number, int rows) {
  return "table.header_repeat | " + kHeaderMessage +
         " | 首行设为「在各页顶端以标题行形式重复出现」 | 第 " + std::to_string(number) +
         " 个表格共 " + std::to_string(rows) + " 行，首行未设标题行重复";
}

// Fifteen rows reach a minimum of 15 and fourteen do not. A w:tblHeader with no w:val counts as
// on, and so does one whose w:val is " TRUE " with spaces and capitals. A minimum of 0 turns the
// rule off, while -3 still reports a table of one row.
TEST(TableGroup, HeaderRepeat) {
  const std::string off = R"(<w:tblHeader w:val="0"/>)";
  run_cases({
      {"15 rows, header off",
       "{repeat_header_min_rows: 15}",
       table("", rows_of(15, off)),
       {header_finding(1, 15)}},
      {"15 rows, no trPr",
       "{repeat_header_min_rows: 15}",
       table("", rows_of(15)),
       {header_finding(1, 15)}},
      {"14 rows", "{repeat_header_min_rows: 15}", table("", rows_of(14, off)), {}},
      {"header on without val",
       "{repeat_header_min_rows: 15}",
       table("", rows_of(15, "<w:tblHeader/>")),
       {}},
      {"header on as true",
       "{repeat_header_min_rows: 2}",
       table("", rows_of(2, R"(<w:tblHeader w:val=" TRUE "/>)")),
       {}},
      {"minimum 0 checks nothing", "{repeat_header_min_rows: 0}", table("", rows_of(30)), {}},
      {"negative minimum still needs a row",
       "{repeat_header_min_rows: -3}",
       table("", rows_of(1)),
       {header_finding(1, 1)}},
  });
}

// The single finding is marked not certain and minor. It is anchored in the document part on the
// first cell's text "行1" and has no run index.
TEST(TableGroup, HeaderRepeatNeedsAPersonAndIsMinor) {
  DocxBuilder doc;
  doc.body(table("", rows_of(3)) + kA4Section);
  const std::vector<Finding> findings = run_tables(doc, "{repeat_header_min_rows: 3}");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_FALSE(findings[0].certain);
  EXPECT_EQ(findings[0].severity, Severity::Minor);
  EXPECT_EQ(findings[0].location.part, "document");
  EXPECT_EQ(findings[0].location.preview, "行1");
  EXPECT_EQ(findings[0].location.run_index, std::nullopt);
}

// ---- Which tables, their numbers and anchors ----------------------------------------------------

std::string valign_finding(int number, int cells) {
  // This is the expected finding when none of the table's `cells` cells has a w:vAlign, which
  // counts as top, so the count reads cells/cells.
  return "table.vertical_alignment | 请全选表格，在「表格属性 → 单元格」中统一设为居中。 | "
         "单元格居中 | "
         "第 " +
         std::to_string(number) + " 个表格有 " + std::to_string(cells) + "/" +
         std::to_string(cells) + " 个单元格为顶端对齐";
}

// There are four top-level tables. The table inside w:sdt is number 1, with one cell. The outer
// table is number 2, with two cells; its nested table's three cells are not counted. The table
// without a paragraph keeps number 3 but yields nothing, and the last table is number 4.
TEST(TableGroup, OnlyTopLevelTablesAreNumberedAndChecked) {
  const std::string nested = table("", {row({cell("内1"), cell("内2")}), row({cell("内3")})});
  const std::string outer_with_nested =
      table("", {row({"<w:tc>" + nested + "<w:p/></w:tc>", cell("外")})});
  const std::string in_sdt =
      "<w:sdt><w:sdtPr/><w:sdtContent>" + simple_table("") + "</w:sdtContent></w:sdt>";
  // Cells without a paragraph give the walk nothing to anchor a finding on.
  const std::string no_paragraph = "<w:tbl><w:tr><w:tc><w:tcPr/></w:tc></w:tr></w:tbl>";
  run_cases({
      {"sdt table listed, nested cells not counted, empty table keeps its number",
       "{vertical_alignment: center}",
       in_sdt + "<w:p/>" + outer_with_nested + "<w:p/>" + no_paragraph + "<w:p/>" +
           simple_table(""),
       {valign_finding(1, 1), valign_finding(2, 2), valign_finding(4, 1)}},
  });
}

// The outer table's only cell starts with a nested table, so the anchor is the nested cell's
// paragraph, at paragraph index 0. The one finding comes from the outer table having no w:jc,
// which reads as left.
TEST(TableGroup, NestedTableCanAnchorTheOuterTable) {
  const std::string nested = table("", {row({cell("内层文字")})});
  DocxBuilder doc;
  doc.body(table("", {row({"<w:tc>" + nested + "<w:p/></w:tc>"})}) + kA4Section);
  const std::vector<Finding> findings = run_tables(doc, "{alignment: center}");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].location.preview, "内层文字");
  EXPECT_EQ(findings[0].location.paragraph_index, 0u);
}

// ---- Overflow -----------------------------------------------------------------------------------

const std::string kOverflowMessage =
    "表格伸出了页边距，打印时右侧会被裁掉或压到装订线。请在「表格属性 → "
    "表格」中把宽度改为版心宽度，或设为「根据窗口自动调整」。";

// Builds the expected overflow finding: the section's text width, the table's width and the
// excess, each in centimetres with two decimals.
std::string overflow_finding(std::string_view text_width, std::string_view width,
                             std::string_view excess, int number = 1) {
  return "table.overflow | " + kOverflowMessage + " | 不超过版心宽度 " + std::string(text_width) +
         " | 第 " + std::to_string(number) + " 个表格宽 " + std::string(width) + "，超出 " +
         std::string(excess);
}

// The A4 section gives 11906 − 1417 − 1417 = 9072 twips of text width. A width of 9185 passes and
// 9186 fails, so with no tolerance set the rule allows 113 twips over. For 9186 the excess is 114
// twips, shown as 0.20 cm, and the table width shows as 16.20 cm.
TEST(TableGroup, Overflow) {
  const char* rule = "{forbid_overflow: true}";
  // The grid columns add up to 5000 + 4186 = 9186 twips. The grid is used when tblW is auto or a
  // zero dxa, so both cases report the same numbers as the one-twip-over case.
  const std::string grid = R"(<w:gridCol w:w="5000"/><w:gridCol w:w="4186"/>)";
  // A paragraph holding a w:sectPr closes the section of the table before it. Here that gives
  // 11906 − 2000 − 2000 − 500 gutter = 7406 twips, shown as 13.06 cm, so the 7600-twip table is
  // 194 twips over.
  const std::string narrow_section =
      R"(<w:p><w:pPr><w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:left="2000" w:right="2000" w:gutter="500"/></w:sectPr></w:pPr></w:p>)";
  // The text width here is 11906 − 1403 − 1403 = 9100 twips, shown as 16.05 cm. With the 5075 pct
  // width, the table comes to 9236 twips, 136 twips over.
  const std::string section_9100 =
      R"(<w:p><w:pPr><w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:left="1403" w:right="1403"/></w:sectPr></w:pPr></w:p>)";
  // An indent adds to the width: 9000 + 200 = 9200 twips, or 16.23 cm. A pct of 5100 gives 9072 ×
  // 5100 ÷ 5000 = 9253.44, which becomes 9253 twips, or 16.32 cm. With a 10-twip tolerance, 9083 −
  // 9072 = 11 twips is still reported.
  run_cases({
      {"at the limit", rule, simple_table(R"(<w:tblW w:w="9185" w:type="dxa"/>)"), {}},
      {"one twip over",
       rule,
       simple_table(R"(<w:tblW w:w="9186" w:type="dxa"/>)"),
       {overflow_finding("16.00 厘米", "16.20 厘米", "0.20 厘米")}},
      {"type absent means dxa",
       rule,
       simple_table(R"(<w:tblW w:w="9186"/>)"),
       {overflow_finding("16.00 厘米", "16.20 厘米", "0.20 厘米")}},
      {"indent adds",
       rule,
       simple_table(R"(<w:tblW w:w="9000" w:type="dxa"/><w:tblInd w:w="200" w:type="pct"/>)"),
       {overflow_finding("16.00 厘米", "16.23 厘米", "0.23 厘米")}},
      {"pct 5000 is the text width",
       rule,
       simple_table(R"(<w:tblW w:w="5000" w:type="pct"/>)"),
       {}},
      {"pct scales the text width",
       rule,
       simple_table(R"(<w:tblW w:w="5100" w:type="pct"/>)"),
       {overflow_finding("16.00 厘米", "16.32 厘米", "0.32 厘米")}},
      {"auto falls back to the grid",
       rule,
       table(R"(<w:tblW w:w="0" w:type="auto"/>)", {row({cell("a"), cell("b")})}, grid),
       {overflow_finding("16.00 厘米", "16.20 厘米", "0.20 厘米")}},
      {"zero dxa falls back to the grid",
       rule,
       table(R"(<w:tblW w:w="0" w:type="dxa"/>)", {row({cell("a")})}, grid),
       {overflow_finding("16.00 厘米", "16.20 厘米", "0.20 厘米")}},
      {"no width and no grid", rule, simple_table(""), {}},
      {"tolerance from the rule",
       "{forbid_overflow: true, overflow_tolerance: 10dxa}",
       simple_table(R"(<w:tblW w:w="9083" w:type="dxa"/>)"),
       {overflow_finding("16.00 厘米", "16.02 厘米", "0.02 厘米")}},
      // 5075 × 9100 ÷ 5000 = 9236.5, which rounds to 9236.
      {"pct halves round to even",
       "{forbid_overflow: true, overflow_tolerance: 136dxa}",
       simple_table(R"(<w:tblW w:w="5075" w:type="pct"/>)") + section_9100,
       {}},
      {"pct halves round to even, one twip less room",
       "{forbid_overflow: true, overflow_tolerance: 135dxa}",
       simple_table(R"(<w:tblW w:w="5075" w:type="pct"/>)") + section_9100,
       {overflow_finding("16.05 厘米", "16.29 厘米", "0.24 厘米")}},
      {"the table's own section, gutter subtracted",
       rule,
       simple_table(R"(<w:tblW w:w="7600" w:type="dxa"/>)") + narrow_section,
       {overflow_finding("13.06 厘米", "13.41 厘米", "0.34 厘米")}},
  });
}

// Each section lacks a value the text width needs. The four cases are a page width alone, a right
// margin without a left one, margins without a page size, and no w:sectPr at all. In each case
// even a 20000-twip table yields no finding.
TEST(TableGroup, OverflowWithoutPageValuesIsSkipped) {
  const std::string wide = simple_table(R"(<w:tblW w:w="20000" w:type="dxa"/>)");
  for (const char* section :
       {"<w:sectPr><w:pgSz w:w=\"11906\"/></w:sectPr>",
        "<w:sectPr><w:pgSz w:w=\"11906\"/><w:pgMar w:right=\"1417\"/></w:sectPr>",
        "<w:sectPr><w:pgMar w:left=\"1\" w:right=\"1\"/></w:sectPr>", ""}) {
    SCOPED_TRACE(section);
    DocxBuilder doc;
    doc.body(wide + section);
    EXPECT_THAT(run_tables(doc, "{forbid_overflow: true}"), IsEmpty());
  }
}

// Many tables of one section whose w:sectPr holds many children before its page size: the
// section's text width is found once for all its tables. A thousand times the children take
// about the time of few, where a walk of the section for every table takes a thousand times as
// long.
TEST(TableGroup, OverflowOfManyTablesInOneSectionOfManyChildren) {
  constexpr int kTables = 5000;
  // Builds 5000 tables of 20000 twips, each wider than the text, ahead of one w:sectPr. That
  // w:sectPr is padded with `children` w:cols elements before its page size. The lambda then times
  // check_tables on a prepared context and stores the number of findings in found.
  const auto timed_check = [&](int children, std::size_t& found) {
    std::string body;
    for (int t = 0; t < kTables; ++t) {
      body += simple_table(R"(<w:tblW w:w="20000" w:type="dxa"/>)") + "<w:p/>";
    }
    std::string padding;
    for (int k = 0; k < children; ++k) padding += "<w:cols/>";
    DocxBuilder doc;
    doc.body(body + "<w:sectPr>" + padding +
             R"(<w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:left="1417" w:right="1417"/>)"
             "</w:sectPr>");
    const testdocx::BuiltContext built =
        testdocx::build_context(doc, "table: {forbid_overflow: true}\n");
    // If the context cannot be built, the maximum duration fails the time check below. found then
    // stays 0, which fails the count checks as well.
    if (!built.context) return std::chrono::microseconds::max();
    return testdocx::best_time(3, [&] {
      const FindingsResult findings = check_tables(*built.context);
      found = findings ? findings->size() : 0;
    });
  };
  std::size_t small_found = 0;
  std::size_t large_found = 0;
  const auto small = timed_check(100, small_found);
  const auto large = timed_check(100000, large_found);
  // Every table is wider than the 9072-twip text width, so all 5000 tables must be reported in
  // both runs.
  EXPECT_EQ(small_found, std::size_t{kTables});
  EXPECT_EQ(large_found, std::size_t{kTables});
  // Goal: a thousand times the children in at most three times the time, with 100 ms for the
  // clock and the machine.
  const auto goal = testdocx::grown_goal(small, 3);
  testdocx::report_time("5,000 tables of one section of 100,000 children",
                        std::chrono::ceil<std::chrono::milliseconds>(large), goal);
  EXPECT_LT(large, testdocx::goal_limit(goal));
}

// ---- Vertical alignment -------------------------------------------------------------------------

TEST(TableGroup, VerticalAlignment) {
  // Cell a has no w:vAlign and counts as top, b is bottom, and the other four cells are centred.
  // That makes 2 of 6 cells off.
  const std::string center = R"(<w:vAlign w:val="center"/>)";
  const std::string two_by_three =
      table("", {row({cell("a"), cell("b", R"(<w:vAlign w:val="bottom"/>)"), cell("c", center)}),
                 row({cell("d", center), cell("e", center), cell("f", center)})});
  // An empty w:val counts as top and so meets a top rule. A value the checker has no label for,
  // such as both, is shown as written.
  run_cases({
      {"mixed cells",
       "{vertical_alignment: center}",
       two_by_three,
       {"table.vertical_alignment | 请全选表格，在「表格属性 → 单元格」中统一设为居中。 | "
        "单元格居中 | "
        "第 1 个表格有 2/6 个单元格为底端对齐、顶端对齐"}},
      {"empty value counts as top",
       "{vertical_alignment: top}",
       table("", {row({cell("a", R"(<w:vAlign w:val=""/>)"), cell("b")})}),
       {}},
      {"all cells agree",
       "{vertical_alignment: center}",
       table("", {row({cell("a", center), cell("b", center)})}),
       {}},
      {"unknown value shown as written",
       "{vertical_alignment: bottom}",
       table("", {row({cell("a", R"(<w:vAlign w:val="both"/>)")})}),
       {"table.vertical_alignment | 请全选表格，在「表格属性 → 单元格」中统一设为底端对齐。 | "
        "单元格底端对齐 | 第 1 个表格有 1/1 个单元格为both"}},
  });
}

// ---- Alignment ----------------------------------------------------------------------------------

std::string alignment_finding(std::string_view wanted, std::string_view actual) {
  return "table.alignment | 请把该表格的整体对齐方式改为" + std::string(wanted) +
         "（「表格属性 → 表格」）。 | " + std::string(wanted) + " | " + std::string(actual);
}

TEST(TableGroup, Alignment) {
  // Own is based on Mid, which is based on Base. Own's empty w:jc adds nothing, so Base's centre
  // reaches it. Right overrides Base's centre with right.
  const std::string styles =
      R"(<w:style w:type="table" w:styleId="Base"><w:tblPr><w:jc w:val="center"/></w:tblPr></w:style>)"
      R"(<w:style w:type="table" w:styleId="Mid"><w:basedOn w:val="Base"/><w:tblPr/></w:style>)"
      R"(<w:style w:type="table" w:styleId="Own"><w:basedOn w:val="Mid"/><w:tblPr><w:jc w:val=""/></w:tblPr></w:style>)"
      R"(<w:style w:type="table" w:styleId="Right"><w:basedOn w:val="Base"/><w:tblPr><w:jc w:val="right"/></w:tblPr></w:style>)";
  // A table with no w:jc, either in itself or through its style, reads as left. The values end and
  // start count as right and left. A w:jc on the table itself beats the one from its style.
  run_cases({
      {"no jc anywhere",
       "{alignment: center}",
       simple_table(""),
       {alignment_finding("居中", "左对齐")}},
      {"end is right", "{alignment: right}", simple_table(R"(<w:jc w:val="end"/>)"), {}},
      {"start is left", "{alignment: left}", simple_table(R"(<w:jc w:val="start"/>)"), {}},
      {"from the parent style",
       "{alignment: center}",
       simple_table(R"(<w:tblStyle w:val="Own"/>)"),
       {},
       styles},
      {"nearest style wins",
       "{alignment: center}",
       simple_table(R"(<w:tblStyle w:val="Right"/>)"),
       {alignment_finding("居中", "右对齐")},
       styles},
      {"own jc wins over the style",
       "{alignment: right}",
       simple_table(R"(<w:tblStyle w:val="Base"/><w:jc w:val="right"/>)"),
       {},
       styles},
      {"unknown value as written",
       "{alignment: left}",
       simple_table(R"(<w:jc w:val="both"/>)"),
       {alignment_finding("左对齐", "both")}},
  });
}

// ---- Borders ------------------------------------------------------------------------------------

const std::string kColorMessage = "招标文件要求所有文字、图表均为黑色，请把表格边框改为黑色。";

std::string borders(std::string_view sides) {
  return "<w:tblBorders>" + std::string(sides) + "</w:tblBorders>";
}

std::string width_finding(std::string_view wanted, std::string_view actual) {
  return "table.border_width | 请把该表格的边框宽度改为" + std::string(wanted) +
         " 磅（「表格属性 → 边框和底纹」）。 | " + std::string(wanted) + " 磅 | " +
         std::string(actual) + " 磅";
}

std::string style_finding(std::string_view wanted, std::string_view actual) {
  return "table.border_style | 请把该表格的边框线型改为" + std::string(wanted) +
         "（「表格属性 → 边框和底纹」）。 | " + std::string(wanted) + " | " + std::string(actual);
}

TEST(TableGroup, BorderColor) {
  const char* rule = "{border_black: true}";
  // Plain is based on Red but has its own w:tblBorders. That set replaces Red's as a whole, so
  // Red's red top line does not reach tables that use Plain.
  const std::string styles =
      R"(<w:style w:type="table" w:styleId="Red"><w:tblPr><w:tblBorders><w:top w:val="single" w:color="FF0000"/></w:tblBorders></w:tblPr></w:style>)"
      R"(<w:style w:type="table" w:styleId="Plain"><w:basedOn w:val="Red"/><w:tblPr><w:tblBorders><w:left w:val="single" w:color="000000"/></w:tblBorders></w:tblPr></w:style>)";
  // In the first case the grey top line passes. The left line's color is trimmed of spaces and
  // reported. The green bottom line is not reported, since only the first offending border is.
  // Borders whose w:val is nil or none pass, as do colors that are auto or empty. A cell's border
  // color keeps its case.
  run_cases({
      {"grey passes, red reported, first offender only",
       rule,
       simple_table(borders(
           R"(<w:top w:val="single" w:color="808080"/><w:left w:val="single" w:color=" FF0000 "/><w:bottom w:val="single" w:color="00FF00"/>)")),
       {"table.border_color | " + kColorMessage + " | 边框须为黑色 | 边框颜色 #FF0000"}},
      {"nil and none borders ignored",
       rule,
       simple_table(borders(
           R"(<w:top w:val="nil" w:color="FF0000"/><w:left w:val="none" w:color="FF0000"/>)")),
       {}},
      {"auto and empty pass",
       rule,
       simple_table(borders(R"(<w:top w:color="auto"/><w:left w:color=""/>)")),
       {}},
      {"style borders when the table has none",
       rule,
       simple_table(R"(<w:tblStyle w:val="Red"/>)"),
       {"table.border_color | " + kColorMessage + " | 边框须为黑色 | 边框颜色 #FF0000"},
       styles},
      {"nearest style's borders win as a whole",
       rule,
       simple_table(R"(<w:tblStyle w:val="Plain"/>)"),
       {},
       styles},
      {"own empty tblBorders hides the style",
       rule,
       simple_table(R"(<w:tblStyle w:val="Red"/><w:tblBorders/>)"),
       {},
       styles},
      {"cell borders count",
       rule,
       table(
           "",
           {row(
               {cell("a"),
                cell(
                    "b",
                    R"(<w:tcBorders><w:bottom w:val="single" w:color="0000ff"/></w:tcBorders>)")})}),
       {"table.border_color | " + kColorMessage + " | 边框须为黑色 | 边框颜色 #0000ff"}},
  });
}

// w:sz counts eighths of a point: 4 is 0.5 pt, 6 is 0.75, 8 is 1 and 12 is 1.5. The second case
// reports only the 1 pt line and not the 1.5 pt line after it. A 1.5 pt line against 1 pt with a
// 0.5 tolerance passes. A border with no w:sz passes the width check, and one with no w:val counts
// as single. When both width and style are off, the width finding comes first.
TEST(TableGroup, BorderWidthAndStyle) {
  run_cases({
      {"width within tolerance",
       "{border_format: {width: 0.5, tolerance: 0.1}}",
       simple_table(borders(R"(<w:top w:val="single" w:sz="4"/>)")),
       {}},
      {"width off",
       "{border_format: {width: 0.5, tolerance: 0.1}}",
       simple_table(borders(
           R"(<w:top w:val="single" w:sz="4"/><w:left w:val="single" w:sz="8"/><w:right w:sz="12"/>)")),
       {width_finding("0.5", "1")}},
      {"difference equal to the tolerance passes",
       "{border_format: {width: 1, tolerance: 0.5}}",
       simple_table(borders(R"(<w:top w:sz="12"/>)")),
       {}},
      {"border without sz passes the width",
       "{border_format: {width: 3}}",
       simple_table(borders(R"(<w:top w:val="single"/>)")),
       {}},
      {"no val is single",
       "{border_format: {style: double}}",
       simple_table(borders(R"(<w:top w:val="double"/><w:left w:sz="4"/>)")),
       {style_finding("双线", "单实线")}},
      {"unknown style shown as written",
       "{border_format: {style: single}}",
       simple_table(borders(R"(<w:top w:val="wave"/>)")),
       {style_finding("单实线", "wave")}},
      {"width and style both",
       "{border_format: {width: 0.5, style: single}}",
       simple_table(borders(R"(<w:top w:val="dotted" w:sz="6"/>)")),
       {width_finding("0.5", "0.75"), style_finding("单实线", "点线")}},
  });
}

// Only the nested table inside the outer cell has borders. The outer table has none of its own, so
// neither the color rule nor the style rule reports anything.
TEST(TableGroup, NestedTableBordersAreNotCollected) {
  const std::string nested = simple_table(borders(R"(<w:top w:val="single" w:color="FF0000"/>)"));
  DocxBuilder doc;
  doc.body(table("", {row({"<w:tc><w:p/>" + nested + "<w:p/></w:tc>"})}) + kA4Section);
  EXPECT_THAT(run_tables(doc, "{border_black: true, border_format: {style: double}}"), IsEmpty());
}

// ---- Many tables sharing styles -----------------------------------------------------------------

// A chain of 20,000 table styles over a root whose 20,000 borders every style but the last
// inherits, and 20,000 tables each naming its own style of the chain: every style and every
// shared border is worked out once, however many tables use it.
TEST(TableGroup, ManyTablesOnOneLongStyleChain) {
  constexpr std::size_t kChain = 20000;
  constexpr std::size_t kTables = kChain;
  constexpr std::size_t kRootBorders = 20000;
  constexpr auto kGoal = std::chrono::milliseconds(1000);

  // These are 20,000 identical black single 0.5 pt top lines. Every style from S1 to S19998
  // inherits them through S0.
  std::string root_borders;
  for (std::size_t i = 0; i < kRootBorders; ++i) {
    root_borders += R"(<w:top w:val="single" w:sz="4" w:color="000000"/>)";
  }
  std::string styles = R"(<w:style w:type="table" w:styleId="S0"><w:tblPr><w:jc w:val="right"/>)" +
                       borders(root_borders) + "</w:tblPr></w:style>";
  for (std::size_t i = 1; i + 1 < kChain; ++i) {
    styles += R"(<w:style w:type="table" w:styleId="S)" + std::to_string(i) +
              R"("><w:basedOn w:val="S)" + std::to_string(i - 1) + R"("/><w:tblPr/></w:style>)";
  }
  // Only the last style sets its own alignment and borders.
  styles += R"(<w:style w:type="table" w:styleId="S)" + std::to_string(kChain - 1) +
            R"("><w:basedOn w:val="S)" + std::to_string(kChain - 2) +
            R"("/><w:tblPr><w:jc w:val="center"/>)" +
            borders(R"(<w:top w:val="double" w:sz="8" w:color="FF0000"/>)") +
            "</w:tblPr></w:style>";
  // Table t names style kChain - t, the last table a cell with a blue border as well.
  std::string body;
  // Table t names S(20000 − t). Table 1 gets S19999, tables 2 to 19999 get the middle styles, and
  // table 20000 gets the root S0.
  for (std::size_t t = 1; t <= kTables; ++t) {
    const std::string style = "S" + std::to_string(kChain - t);
    body +=
        t < kTables
            ? simple_table(R"(<w:tblStyle w:val=")" + style + R"("/>)")
            : table(
                  R"(<w:tblStyle w:val=")" + style + R"("/>)",
                  {row({cell("末", R"(<w:tcBorders><w:left w:color="0000FF"/></w:tcBorders>)")})});
    body += "<w:p/>";
  }

  // The timing covers the whole check call, including building the package from the body and
  // styles.
  const auto started = std::chrono::steady_clock::now();
  const std::vector<std::string> found =
      check("{alignment: right, border_black: true, border_format: {width: 0.5, style: single}}",
            body, styles);
  const auto took = testdocx::since(started);
  // Table 1, on S19999, gives four findings: centre where right is wanted, the red color, a 1 pt
  // width and double lines. Tables 2 to 19999 inherit S0's right alignment and black 0.5 pt single
  // lines, so they pass. Table 20000, on S0, adds only its cell's blue left line, which has no
  // w:sz and counts as single.
  EXPECT_THAT(
      found,
      ElementsAre(alignment_finding("右对齐", "居中"),
                  "table.border_color | " + kColorMessage + " | 边框须为黑色 | 边框颜色 #FF0000",
                  width_finding("0.5", "1"), style_finding("单实线", "双线"),
                  "table.border_color | " + kColorMessage + " | 边框须为黑色 | 边框颜色 #0000FF"));
  testdocx::report_time("20,000 tables on a chain of 20,000 table styles", took, kGoal);
  EXPECT_LT(took.count(), testdocx::goal_limit(kGoal).count());
}

// ---- Everything at once -------------------------------------------------------------------------

TEST(TableGroup, FindingsInTableOrderThenSubCheckOrder) {
  // The two-row first table breaks every rule. It has no header repeat, is 9999 twips wide, has no
  // w:vAlign and no w:jc, and has a red fill and a red dashed top line of 3 pt (w:sz 24). The
  // centred second table has no borders and breaks only vertical alignment, so its one finding
  // comes after all of the first table's.
  const std::string first = table(
      R"(<w:tblW w:w="9999" w:type="dxa"/><w:shd w:val="clear" w:fill="FF0000"/><w:tblBorders><w:top w:val="dashed" w:color="FF0000" w:sz="24"/></w:tblBorders>)",
      rows_of(2));
  DocxBuilder doc;
  doc.body(first + "<w:p/>" + simple_table(R"(<w:jc w:val="center"/>)") + kA4Section);
  const std::vector<Finding> findings =
      run_tables(doc,
                 "{repeat_header_min_rows: 2, forbid_overflow: true, vertical_alignment: center, "
                 "forbid_shading: true, alignment: center, border_black: true, "
                 "border_format: {width: 0.5, style: single}}");
  EXPECT_THAT(testdocx::rule_ids(findings),
              ElementsAre("table.header_repeat", "table.overflow", "table.vertical_alignment",
                          "table.shading", "table.alignment", "table.border_color",
                          "table.border_width", "table.border_style", "table.vertical_alignment"));
  // Only the header-repeat finding is marked not certain. That rule guesses page breaks from the
  // row count, as its message says.
  for (const Finding& finding : findings) {
    SCOPED_TRACE(finding.rule_id);
    EXPECT_EQ(finding.certain, finding.rule_id != "table.header_repeat");
  }
}

TEST(TableGroup, SeverityOverridesApply) {
  DocxBuilder doc;
  doc.body(simple_table("") + kA4Section);
  const std::vector<Finding> findings =
      run_tables(doc, "{alignment: center}", "severity_overrides: {table.alignment: minor}\n");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].severity, Severity::Minor);
}

// ---- Helpers the other groups share -------------------------------------------------------------

TEST(TableHelpers, BodyTablesWithSections) {
  // Four top-level tables are listed. The first closes at the paragraph w:sectPr marked A, the one
  // in w:sdt at the next paragraph's w:sectPr, and the table holding a nested one at the body's
  // final w:sectPr B. The last table comes after that and has no section. The nested table is not
  // listed.
  auto tree = parse_xml_owned(testdocx::document_xml(
      R"(<w:tbl/><w:p><w:pPr><w:sectPr w:rsidR="A"/></w:pPr></w:p>)"
      R"(<w:sdt><w:sdtContent><w:tbl/></w:sdtContent></w:sdt><w:p><w:pPr><w:jc/><w:sectPr/></w:pPr></w:p>)"
      R"(<w:tbl><w:tr><w:tc><w:tbl/></w:tc></w:tr></w:tbl><w:sectPr w:rsidR="B"/><w:tbl/>)"));
  ASSERT_TRUE(tree.ok()) << tree.error();
  const XmlNode body = tree->root_element().child(ns::w, "body");
  const std::vector<BodyTable> tables = body_tables_with_sections(body);
  ASSERT_EQ(tables.size(), 4u);
  EXPECT_EQ(tables[0].section.attribute(ns::w, "rsidR"), "A");
  // A w:sectPr after other paragraph properties still closes the section.
  ASSERT_TRUE(tables[1].section);
  EXPECT_EQ(tables[1].section.attribute(ns::w, "rsidR"), std::nullopt);
  EXPECT_EQ(tables[2].section.attribute(ns::w, "rsidR"), "B");
  EXPECT_FALSE(tables[3].section);
  // A null node gives an empty list.
  EXPECT_TRUE(body_tables_with_sections(XmlNode()).empty());
}

// Known values map to their labels. The match is case-sensitive, and any other value, the empty
// one included, comes back unchanged.
TEST(TableHelpers, Labels) {
  EXPECT_EQ(border_style_label("single"), "单实线");
  EXPECT_EQ(border_style_label("double"), "双线");
  EXPECT_EQ(border_style_label("dotted"), "点线");
  EXPECT_EQ(border_style_label("dashed"), "虚线");
  EXPECT_EQ(border_style_label("thick"), "粗线");
  EXPECT_EQ(border_style_label("Single"), "Single");
  EXPECT_EQ(border_style_label(""), "");
}

TEST(TableHelpers, NextBorderAttrs) {
  // Comments and text between elements are skipped, and every element child counts, w:x included.
  // An empty w:val reads as absent, while an empty w:color stays empty. A w:sz of 4.9 reads as 4
  // and one of x as absent, and w:x has no color.
  auto tree = parse_xml_owned(testdocx::wrap_w(
      "w:tblBorders",
      R"( <!-- c --> <w:top w:val="" w:color="" w:sz="4.9"/> text <w:insideH w:val="nil" w:sz="x"/><w:x/>)"));
  ASSERT_TRUE(tree.ok()) << tree.error();
  const std::vector<BorderAttrs> all = border_attrs_of(tree->root_element());
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].val, std::nullopt);
  EXPECT_EQ(all[0].color, "");
  EXPECT_EQ(all[0].sz, 4.0);
  EXPECT_EQ(all[1].val, "nil");
  EXPECT_EQ(all[1].sz, std::nullopt);
  EXPECT_EQ(all[2].color, std::nullopt);
}

TEST(TableHelpers, TableStyleId) {
  auto tree = parse_xml_owned(testdocx::wrap_w(
      "w:body",
      R"(<w:tbl><w:tblPr><w:tblStyle w:val=""/></w:tblPr></w:tbl><w:tbl><w:tblPr/></w:tbl>)"));
  ASSERT_TRUE(tree.ok()) << tree.error();
  // An empty w:val on w:tblStyle gives an empty id. A w:tblPr without w:tblStyle gives none at
  // all.
  const XmlNode first = tree->root_element().child(ns::w, "tbl");
  EXPECT_EQ(table_style_id(first), "");
  EXPECT_EQ(table_style_id(first.next_sibling(ns::w, "tbl")), std::nullopt);
}

}  // namespace
}  // namespace velqor::checks_table_test
