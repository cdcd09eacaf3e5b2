// Table shading through whole check runs: direct cell and table fills, table-style fills and
// their conditional parts under the table's style options, and the review variant; and the fills
// of table style chains, each style read once however many tables name styles of a chain.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "build_speed.h"
#include "checks/table/shading.h"
#include "resolver/styles.h"
#include "table_fixture.h"

namespace velqor::checks_table_test {
namespace {

using ::testing::IsEmpty;

// Fixed message text of a certain (major) finding; major() places it between the rule id and the
// check title.
const std::string kMajorMessage =
    "招标文件要求不得出现黑白之外的颜色，表格底纹同样算（纯灰色不在此列）。请全选表格，在「边框和底"
    "纹 → 底纹」中设为「无颜色」。";
// Message text of the review finding, raised when a style's conditional fills depend on table
// style options that the table never declares.
const std::string kReviewMessage =
    "表格样式里定义了彩色的首行/"
    "镶边底纹，但该表格没有声明「表格样式选项」开关，程序判不了实际是否显示，请在 Word "
    "里看一眼表头是否有颜色。";

// Expected flat form of a major finding: rule id, message, title, then the table's 1-based number
// and the colour list. The first entry gets its "#" here, while join_color_list puts "、#" before
// each later entry.
std::string major(std::string_view colors, int number = 1) {
  return "table.shading | " + kMajorMessage + " | 表格无彩色底纹 | 第 " + std::to_string(number) +
         " 个表格有彩色底纹：#" + std::string(colors);
}

// Same layout as major() but with the review message and wording, for a table whose style-part
// fills cannot be decided.
std::string review(std::string_view colors, int number = 1) {
  return "table.shading | " + kReviewMessage + " | 表格无彩色底纹 | 第 " + std::to_string(number) +
         " 个表格的样式带条件底纹：#" + std::string(colors);
}

// Builds a w:shd with val "clear" and the given fill; extra lets a case add attributes before the
// fill.
std::string shd(std::string_view fill, std::string_view extra = "") {
  return R"(<w:shd w:val="clear" )" + std::string(extra) + R"( w:fill=")" + std::string(fill) +
         R"("/>)";
}

// A one-cell table whose cell has this shading.
std::string shaded_cell_table(std::string_view cell_shd, std::string_view tbl_pr = "") {
  // tbl_pr goes into the table's properties, so a case can add a w:tblStyle or w:tblLook next to
  // the cell's own fill.
  return table(tbl_pr, {row({cell("内容", cell_shd)})});
}

// A table style "Grid" whose firstRow part has this fill, and "Derived" based on it.
std::string first_row_styles(std::string_view derived_first_row_fill = "FFFFFF") {
  // Derived overrides Grid's firstRow part. The default white fill counts as uncoloured, so
  // Derived's chain ends with no coloured header fill, while a coloured argument replaces Grid's
  // 4472C4.
  return R"(<w:style w:type="table" w:styleId="Grid"><w:tblPr/><w:tblStylePr w:type="firstRow"><w:tcPr>)" +
         shd("4472C4") + R"(</w:tcPr></w:tblStylePr></w:style>)" +
         R"(<w:style w:type="table" w:styleId="Derived"><w:basedOn w:val="Grid"/><w:tblStylePr w:type="firstRow"><w:tcPr>)" +
         shd(derived_first_row_fill) + R"(</w:tcPr></w:tblStylePr></w:style>)";
}

// One case of a full table check: name goes into the failure trace, body is the document body,
// expected lists the flat findings in order, and styles holds the w:style elements of the styles
// part (none by default).
struct ShadingCase {
  const char* name;
  std::string body;
  std::vector<std::string> expected;
  std::string styles = "";
};

// Each case runs the whole table check with only forbid_shading on, so any finding comes from the
// shading rule.
void run_shading_cases(const std::vector<ShadingCase>& cases) {
  for (const ShadingCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check("{forbid_shading: true}", c.body, c.styles), c.expected);
  }
}

TEST(TableShading, DirectFills) {
  // Three cells whose fills differ only in letter case or in colour, used by the merging case
  // below.
  const std::string two_cells = table(
      "", {row({cell("a", shd("ff0000")), cell("b", shd("FF0000")), cell("c", shd("00B050"))})});
  // A fill counts as grey when its largest channel minus its smallest is at most 8: 808088 has
  // channels 80, 80 and 88 (spread 8) and passes, while 808089 (spread 9) is coloured. Auto, white
  // in either case, none, an empty fill, a shd without w:fill, four-digit fills and non-hex fills
  // give no finding. ff0000 and FF0000 merge into one FF0000 entry, and entries sort by bytes, so
  // 00B050 comes first.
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
  // Blue fills the whole table through its tblPr; Cancel is based on Blue and adds an auto
  // shading, which the third case expects to cancel Blue's fill.
  const std::string styles =
      R"(<w:style w:type="table" w:styleId="Blue"><w:tblPr>)" + shd("4472C4") +
      R"(</w:tblPr></w:style>)"
      R"(<w:style w:type="table" w:styleId="Cancel"><w:basedOn w:val="Blue"/><w:rPr>)" +
      shd("auto") + R"(</w:rPr></w:style>)";
  // Every option is off and both band switches are set, to show that a whole-table style fill is
  // reported whatever tblLook says.
  const std::string look_off =
      R"(<w:tblLook w:val="0000" w:firstRow="0" w:lastRow="0" w:firstColumn="0" w:lastColumn="0" w:noHBand="1" w:noVBand="1"/>)";
  // A style fill is labelled "（表格样式）" and sorts after the bare direct entry of the same colour,
  // since that entry is a byte prefix of it. An unknown style id gives no fill and no finding.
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
  // Both header cells carry their own uncoloured shading, one auto and one clear with no fill, so
  // no header cell is left to show the style's firstRow fill.
  const std::string header_shaded =
      table(grid + R"(<w:tblLook w:val="04A0"/>)",
            {row({cell("a", shd("auto")), cell("b", R"(<w:shd w:val="clear"/>)")}),
             row({cell("c"), cell("d")})});
  // Only the first header cell has its own shading; cell b still shows the style's fill, so the
  // finding stays.
  const std::string header_partly_shaded =
      table(grid + R"(<w:tblLook w:val="04A0"/>)",
            {row({cell("a", shd("auto")), cell("b")}), row({cell("c"), cell("d")})});
  // With 04A0, the 0x20 bit turns the first row on, but an explicit firstRow attribute overrides
  // the value. Of the texts tried, "on" counts as on and "True" does not. Only the last three hex
  // digits of w:val are read, so 10000 reads as 0, and a value that is not hex, such as 0x20, also
  // reads as 0.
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
  // Fourteen parts: twelve positional types, wholeTable, and one without w:type. The fills run
  // C00001 to C0000E in list order, so each entry of a finding names its part.
  const std::vector<std::pair<std::string, std::string>> types = {
      {"firstRow", "C00001"},   {"lastRow", "C00002"},   {"firstCol", "C00003"},
      {"lastCol", "C00004"},    {"band1Horz", "C00005"}, {"band2Horz", "C00006"},
      {"band1Vert", "C00007"},  {"band2Vert", "C00008"}, {"nwCell", "C00009"},
      {"neCell", "C0000A"},     {"swCell", "C0000B"},    {"seCell", "C0000C"},
      {"wholeTable", "C0000D"}, {"", "C0000E"}};
  for (const auto& [type, fill] : types) {
    // A part with an empty type is written without a w:type attribute.
    parts += type.empty() ? "<w:tblStylePr>" : R"(<w:tblStylePr w:type=")" + type + R"(">)";
    parts += "<w:tcPr>" + shd(fill) + "</w:tcPr></w:tblStylePr>";
  }
  return R"(<w:style w:type="table" w:styleId="Parts">)" + parts + "</w:style>";
}

TEST(TableShading, WhichPartsApply) {
  const std::string styles = all_parts_styles();
  const std::string style = R"(<w:tblStyle w:val="Parts"/>)";
  // When noHBand and noVBand are absent, banding stays on, so an empty tblLook shows only the four
  // band parts. In 0120, the bits 0x20 and 0x100 turn on first row and last column, which also
  // brings in the corner where they meet (neCell). 6C0 sets last row 0x40, first column 0x80 and
  // both no-band bits 0x200 and 0x400, giving swCell. With no tblLook nothing can be decided, so
  // every part, including wholeTable and the untyped one, goes into one review finding.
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
  // There is no tblLook, so Grid's firstRow fill is undecided; 表头 is the cell text that the
  // finding's preview is expected to show.
  doc.body(simple_table(R"(<w:tblStyle w:val="Grid"/>)", "表头") + kA4Section);
  // A review default is never raised by an override.
  const std::vector<Finding> findings =
      run_tables(doc, "{forbid_shading: true}", "severity_overrides: {table: blocking}\n");
  // Exactly one finding is expected: the review one, marked as not certain.
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(flat(findings[0]), review("4472C4（表格样式·首行）"));
  EXPECT_EQ(findings[0].severity, Severity::Review);
  EXPECT_FALSE(findings[0].certain);
  EXPECT_EQ(findings[0].location.preview, "表头");
}

TEST(TableShading, MajorWinsOverUndecided) {
  DocxBuilder doc;
  doc.styles(styles_xml(first_row_styles()));
  // A direct red fill plus Grid with no tblLook: the table has both a certain fill and an
  // undecided style fill.
  doc.body(shaded_cell_table(shd("FF0000"), R"(<w:tblStyle w:val="Grid"/>)") + kA4Section);
  const std::vector<Finding> findings =
      run_tables(doc, "{forbid_shading: true}", "severity_overrides: {table.shading: blocking}\n");
  // Only the major finding is reported for the table, and the override keyed by the full rule id
  // raises it to Blocking.
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(flat(findings[0]), major("FF0000"));
  EXPECT_EQ(findings[0].severity, Severity::Blocking);
  EXPECT_TRUE(findings[0].certain);
}

// A tracked change keeps the former properties inside w:*PrChange: only the current ones count.
TEST(TableShading, FormerStateOfTrackedChangesIsNotTheCurrentOne) {
  // Attributes shared by the w:tcPrChange and w:tblPrChange wrappers below.
  const std::string change = R"(w:id="1" w:author="a" w:date="2024-01-01T00:00:00Z")";
  // Current cell properties followed by a tcPrChange that holds the former ones; before only ever
  // appears inside the change.
  const auto tc_change = [&](std::string_view now, std::string_view before) {
    return std::string(now) + "<w:tcPrChange " + change + "><w:tcPr>" + std::string(before) +
           "</w:tcPr></w:tcPrChange>";
  };
  const auto tbl_change = [&](std::string_view now, std::string_view before) {
    return std::string(now) + "<w:tblPrChange " + change + "><w:tblPr>" + std::string(before) +
           "</w:tblPr></w:tblPrChange>";
  };
  // Only the current state counts. A former red fill does not survive an auto or missing current
  // shading, and it does not join a current green one. A style part whose only shading sits inside
  // a tcPrChange gives no fill, even with firstRow on.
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
  // With forbid_shading false the rule is off, so a red cell yields no finding at all.
  doc.body(shaded_cell_table(shd("FF0000")) + kA4Section);
  EXPECT_THAT(run_tables(doc, "{forbid_shading: false, alignment: left}"), IsEmpty());
}

TEST(TableShadingHelpers, IsColoredShadingAndJoin) {
  struct FillCase {
    const char* fill;
    bool colored;
  };
  // Channel spread again: 0A0A12 spreads 8 and is grey, 0A0A13 spreads 9 and is coloured, and
  // 000000 is black. The remaining entries pin the results as they stand for a leading space, a
  // sign, eight digits and full-width digits.
  const std::vector<FillCase> cases = {
      {"FF0000", true},       {"ff0000", true},    {"000000", false}, {"0A0A12", false},
      {"0A0A13", true},       {" FF0000", false},  {"+F0000", true},  {"FFFFFFFF", false},
      {"１２３４５６", true}, {"０Ｆ0000", false},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.fill);
    // Each fill is parsed as a lone w:shd with the w namespace declared, and its root element is
    // what is_colored_shading receives.
    auto tree = parse_xml_owned(std::string("<w:shd xmlns:w=\"") + testdocx::kW + "\" w:fill=\"" +
                                c.fill + "\"/>");
    ASSERT_TRUE(tree.ok()) << tree.error();
    EXPECT_EQ(is_colored_shading(tree->root_element()), c.colored);
  }
  // An empty list joins to an empty string. Entries are sorted before joining, and the caller adds
  // the first "#".
  EXPECT_EQ(join_color_list({}), "");
  EXPECT_EQ(join_color_list({"B", "A"}), "A、#B");
}

// Tables of one document that share or differ in table style: each table gets the fills of its
// own style, whichever table read that style first.
TEST(TableShading, EachTableGetsItsOwnStyleFills) {
  // Blue fills the whole table; Head fills only its firstRow part, so whether Head's fill shows
  // depends on each table's tblLook.
  const std::string styles =
      R"(<w:style w:type="table" w:styleId="Blue"><w:tblPr><w:shd w:val="clear" w:fill="4472C4"/></w:tblPr></w:style>)"
      R"(<w:style w:type="table" w:styleId="Head"><w:tblStylePr w:type="firstRow"><w:tcPr><w:shd w:val="clear" w:fill="FF0000"/></w:tcPr></w:tblStylePr></w:style>)";
  const std::string blue = simple_table(R"(<w:tblStyle w:val="Blue"/>)");
  const std::string head_on =
      simple_table(R"(<w:tblStyle w:val="Head"/><w:tblLook w:val="0020"/>)");
  const std::string head_off =
      simple_table(R"(<w:tblStyle w:val="Head"/><w:tblLook w:val="0000"/>)");
  // Local major that takes the number first, shadowing the file's helper.
  auto major = [&](int number, const std::string& colors) {
    return "table.shading | " + kMajorMessage + " | 表格无彩色底纹 | 第 " + std::to_string(number) +
           " 个表格有彩色底纹：#" + colors;
  };
  // Six tables: Blue, Head on, Blue, Head off, no style, Head on. Only tables 1, 2, 3 and 6 are
  // reported. Table 4 shows that Head's fill is not carried over from table 2, and table 3 gets
  // Blue's fill even though Blue was read for table 1.
  EXPECT_EQ(check("{forbid_shading: true}",
                  blue + "<w:p/>" + head_on + "<w:p/>" + blue + "<w:p/>" + head_off + "<w:p/>" +
                      simple_table("") + "<w:p/>" + head_on,
                  styles),
            (std::vector<std::string>{
                major(1, "4472C4（表格样式）"), major(2, "FF0000（表格样式·首行）"),
                major(3, "4472C4（表格样式）"), major(6, "FF0000（表格样式·首行）")}));
}

// ---- Fills of table style chains ----------------------------------------------------------------

// One shading a test style holds, in document order.
struct StyleShading {
  std::optional<std::string> type;  // the conditional part's w:type ("" without one); none: the
                                    // whole table's
  std::string fill;
  bool former = false;  // the former state of a tracked change
};

// The fills a chain gives, as a test reads them: "-" for no whole-table fill.
struct ChainFills {
  // "-" stands for no whole-table fill, so comparisons need no optional.
  std::string whole_table = "-";
  std::map<std::string, std::string> parts;
  // Defaulted equality lets EXPECT_EQ compare whole results.
  bool operator==(const ChainFills&) const = default;
};

// Collects the fills through for_each_part, failing if a type is reported twice. It then checks
// that part() gives the same answer for each listed type, with "-" where the part is absent, so
// both ways of asking must agree.
ChainFills read_fills(const TableStyleFills& fills, const std::vector<std::string>& types) {
  ChainFills out;
  // whole_table() is optional; "-" when the chain gives none.
  out.whole_table = std::string(fills.whole_table().value_or("-"));
  fills.for_each_part([&](std::string_view type, std::string_view fill) {
    EXPECT_TRUE(out.parts.emplace(type, fill).second) << "part told twice: " << type;
  });
  for (const std::string& type : types) {
    const auto found = out.parts.find(type);
    EXPECT_EQ(fills.part(type).value_or("-"), found == out.parts.end() ? "-" : found->second)
        << type;
  }
  return out;
}

// A w:style element of a table style with these shadings.
std::string shaded_style(std::string_view id, std::string_view based_on,
                         const std::vector<StyleShading>& shadings) {
  // Each style also gets the name "Name <id>", so a basedOn can point at a style by its name.
  std::string out = R"(<w:style w:type="table" w:styleId=")" + std::string(id) +
                    R"("><w:name w:val="Name )" + std::string(id) + R"("/>)";
  if (!based_on.empty()) out += R"(<w:basedOn w:val=")" + std::string(based_on) + R"("/>)";
  for (const StyleShading& s : shadings) {
    // A former shading sits inside a w:tcPrChange, and the expected walk in the random test skips
    // it.
    const std::string fill = s.former ? R"(<w:tcPrChange w:id="1" w:author="a"><w:tcPr>)" +
                                            shd(s.fill) + "</w:tcPr></w:tcPrChange>"
                                      : shd(s.fill);
    // No type means the whole table's shading, written in tblPr; otherwise a tblStylePr is
    // written, without w:type when the type is empty.
    if (!s.type) {
      out += "<w:tblPr>" + fill + "</w:tblPr>";
    } else {
      out += s.type->empty() ? "<w:tblStylePr>" : R"(<w:tblStylePr w:type=")" + *s.type + R"(">)";
      out += "<w:tcPr>" + fill + "</w:tcPr></w:tblStylePr>";
    }
  }
  return out + "</w:style>";
}

// Random style graphs (cycles, tails into them, missing and empty links, names), each style with
// random shadings of the whole table and of conditional parts, asked in a random order of one
// cache: each style gives what its chain's shadings give applied base first, and the cycles are
// recorded as walks of the same chains record them.
TEST(TableStyleFills, AsTheShadingsOfTheChainApplied) {
  // Each fill, with what it gives: "" cancels.
  const std::vector<std::pair<std::string, std::string>> fills = {
      {"FF0000", "FF0000"}, {"00b050", "00B050"}, {"FFFFFF", ""}, {"D9D9D9", ""}, {"auto", ""}};
  // "x" is a type that no table option names, and "" is a part without w:type; both still count as
  // parts of the chain.
  const std::vector<std::string> types = {"firstRow", "band1Horz", "x", ""};
  // Fixed seeds 1 to 80 keep each run reproducible.
  for (unsigned seed = 1; seed <= 80; ++seed) {
    std::mt19937 rng(seed);
    constexpr unsigned kStyles = 12;
    std::map<std::string, std::vector<StyleShading>> own;
    std::string styles;
    for (unsigned i = 0; i < kStyles; ++i) {
      const std::string id = "S" + std::to_string(i);
      // link runs from 0 to 14. Below 12 it is a style id (self-links and cycles included), 12 is
      // a style's name, 13 is a missing style, and 14 means no basedOn.
      const unsigned link = rng() % (kStyles + 3);
      const std::string based_on = link < kStyles    ? "S" + std::to_string(link)
                                   : link == kStyles ? "Name S" + std::to_string(rng() % kStyles)
                                   : link == kStyles + 1 ? "Missing"
                                                         : "";
      std::vector<StyleShading>& shadings = own[id];
      // Each style gets zero to four shadings. A type index equal to types.size() leaves type
      // empty, meaning whole-table, and about one shading in six is a former state.
      for (unsigned n = rng() % 5; n > 0; --n) {
        StyleShading s;
        if (const unsigned type = rng() % (types.size() + 1); type < types.size()) {
          s.type = types[type];
        }
        s.fill = fills[rng() % fills.size()].first;
        s.former = rng() % 6 == 0;
        shadings.push_back(s);
      }
      styles += shaded_style(id, based_on, shadings);
    }
    // Two sheets from the same text: walking chains on one for the expected values must not change
    // what the cache records on the other, and the recorded cycles of both are compared at the
    // end.
    const Sheet asked = sheet_of(styles);
    const Sheet walked = sheet_of(styles);
    // One cache serves all 30 questions of a seed, so later questions may be answered from fills
    // built for earlier chains.
    TableStyleShadingCache cache;
    for (int ask = 0; ask < 30; ++ask) {
      const std::string id = "S" + std::to_string(rng() % kStyles);
      ChainFills expected;
      // The chain is applied base first: a later link's coloured fill overwrites, and an
      // uncoloured one erases the part or clears the whole-table fill.
      for (const Style* link : based_on_chain(walked.sheet, id)) {
        for (const StyleShading& s : own[link->id]) {
          if (s.former) continue;
          // find_if always succeeds, since every fill comes from the fills list.
          const std::string& gives = std::find_if(fills.begin(), fills.end(), [&](const auto& f) {
                                       return f.first == s.fill;
                                     })->second;
          if (!s.type) {
            expected.whole_table = gives.empty() ? "-" : gives;
          } else if (gives.empty()) {
            expected.parts.erase(*s.type);
          } else {
            expected.parts[*s.type] = gives;
          }
        }
      }
      EXPECT_EQ(read_fills(cache.fills(asked.sheet, id), types), expected)
          << "seed " << seed << ", " << id;
    }
    // Asking through the cache must record the same basedOn cycles as walking the chains directly.
    EXPECT_EQ(recorded_based_on_cycles(asked.sheet.styles),
              recorded_based_on_cycles(walked.sheet.styles))
        << "seed " << seed;
  }
}

// The fill of each type a chain of styles gives, each style giving the part of its own type a
// fill "F" and its number.
std::string chain_of_own_parts(std::size_t chain) {
  // Style Si is based on S(i-1) and fills only part p<i>, with F(10000+i); for example, S3 fills
  // p3 with F10003.
  std::string styles;
  for (std::size_t i = 0; i < chain; ++i) {
    styles += shaded_style("S" + std::to_string(i), i == 0 ? "" : "S" + std::to_string(i - 1),
                           {{"p" + std::to_string(i), "F" + std::to_string(10000 + i)}});
  }
  return styles;
}

// A chain of 10,000 styles, each giving a conditional part of its own type a fill, asked from its
// last style and then from each style: each style is read once, and the chain keeps each fill
// once, its maps sharing what a style leaves alone: some 15 map nodes a style at this size, where
// a map of its own for each style would hold 50 million fills.
TEST(TableStyleFills, LongChainKeepsEachShadingOnce) {
  constexpr std::size_t kChain = 10000;
  const Sheet s = sheet_of(chain_of_own_parts(kChain));
  TableStyleShadingCache cache;
  std::size_t parts = 0;
  // Asking the last style first folds the whole chain, which gives all 10,000 parts, one per
  // style.
  cache.fills(s.sheet, "S9999").for_each_part([&](std::string_view, std::string_view) { ++parts; });
  EXPECT_EQ(parts, kChain);
  // styles_read counts the style elements read; each is read once.
  EXPECT_EQ(cache.styles_read(), kChain);
  const std::size_t nodes = cache.part_map_nodes();
  // Fewer than 20 map nodes per style; a private map for each style would hold 1 + 2 + ... +
  // 10,000, about 50 million entries.
  EXPECT_LT(nodes, 20 * kChain);

  // Each Si has its own part and p0 from the root, but not p(i+1), which only the style below it
  // adds.
  for (std::size_t i = 0; i < kChain; ++i) {
    const TableStyleFills fills = cache.fills(s.sheet, "S" + std::to_string(i));
    EXPECT_EQ(fills.part("p" + std::to_string(i)), "F" + std::to_string(10000 + i));
    EXPECT_EQ(fills.part("p0"), "F10000");
    EXPECT_FALSE(fills.part("p" + std::to_string(i + 1)));
  }
  // Asking every style again reads nothing new and adds no map node.
  EXPECT_EQ(cache.styles_read(), kChain);
  EXPECT_EQ(cache.part_map_nodes(), nodes);
}

// Styles that add no shading of their own share their basedOn style's fills: a chain of 10,000
// over a style with thirteen coloured parts keeps no map node more than that style alone.
TEST(TableStyleFills, StylesWithoutShadingShareTheirBaseFills) {
  constexpr std::size_t kChain = 10000;
  // The root has a whole-table fill plus 13 typed parts.
  std::vector<StyleShading> root_parts = {{std::nullopt, "4472C4"}};
  for (const std::string type :
       {"firstRow", "lastRow", "firstCol", "lastCol", "band1Horz", "band2Horz", "band1Vert",
        "band2Vert", "nwCell", "neCell", "swCell", "seCell", "wholeTable"}) {
    // Fill numbers wrap at ten (C00001 to C00009, then C00000, C00001 and on), so fills repeat
    // while the 13 types stay distinct.
    root_parts.push_back({type, "C0000" + std::to_string(root_parts.size() % 10)});
  }
  std::string styles = shaded_style("S0", "", root_parts);
  for (std::size_t i = 1; i < kChain; ++i) {
    styles += shaded_style("S" + std::to_string(i), "S" + std::to_string(i - 1), {});
  }
  const Sheet s = sheet_of(styles);
  TableStyleShadingCache cache;
  // Reading the root alone gives the node count that a style with 13 parts needs.
  const ChainFills root = read_fills(cache.fills(s.sheet, "S0"), {});
  const std::size_t root_nodes = cache.part_map_nodes();
  EXPECT_EQ(root.whole_table, "4472C4");
  EXPECT_EQ(root.parts.size(), 13u);

  // The deepest style gives exactly the root's fills, and the 9,999 styles without shading add no
  // node.
  EXPECT_EQ(read_fills(cache.fills(s.sheet, "S9999"), {}), root);
  EXPECT_EQ(cache.styles_read(), kChain);
  EXPECT_EQ(cache.part_map_nodes(), root_nodes);
}

// 20,000 tables each naming its own style of a chain of 20,000 whose every style gives the header
// row a fill of its own, over a base that also fills the whole table: every table shows its own
// style's header fill, and the chain is folded once, not once for each style named.
TEST(TableShading, ManyTablesOnOneShadedStyleChain) {
  constexpr std::size_t kChain = 20000;
  // A goal of 1000 ms, passed through goal_limit before the comparison.
  constexpr auto kGoal = std::chrono::milliseconds(1000);
  auto fill_of_style = [](std::size_t i) { return "F" + std::to_string(10000 + i); };
  std::string styles;
  for (std::size_t i = 0; i < kChain; ++i) {
    std::vector<StyleShading> shadings = {{"firstRow", fill_of_style(i)}};
    // Only S0 adds the whole-table fill, ahead of its firstRow part; every later style inherits
    // it.
    if (i == 0) shadings.insert(shadings.begin(), {std::nullopt, "4472C4"});
    styles +=
        shaded_style("S" + std::to_string(i), i == 0 ? "" : "S" + std::to_string(i - 1), shadings);
  }
  // Table t names style kChain - t.
  std::string body;
  // Table t names S(kChain - t), so table 1 names S19999 and table 20000 names S0.
  for (std::size_t t = 1; t <= kChain; ++t) {
    body += simple_table(R"(<w:tblStyle w:val="S)" + std::to_string(kChain - t) +
                         R"("/><w:tblLook w:val="04A0"/>)") +
            "<w:p/>";
  }

  const auto started = std::chrono::steady_clock::now();
  const std::vector<std::string> found = check("{forbid_shading: true}", body, styles);
  const auto took = testdocx::since(started);
  ASSERT_EQ(found.size(), kChain);
  // Table 1 uses S19999 with firstRow F29999 (10000 + 19999); table 10000 uses S10000 with F20000;
  // table 20000 uses S0 with F10000. The inherited whole-table entry sorts first by bytes.
  EXPECT_EQ(found.front(), major("4472C4（表格样式）、#F29999（表格样式·首行）", 1));
  EXPECT_EQ(found[9999], major("4472C4（表格样式）、#F20000（表格样式·首行）", 10000));
  EXPECT_EQ(found.back(), major("4472C4（表格样式）、#F10000（表格样式·首行）", 20000));
  // ASSERT stops at the first mismatch instead of reporting up to 20,000 failures.
  for (std::size_t t = 1; t <= kChain; ++t) {
    ASSERT_EQ(found[t - 1],
              major("4472C4（表格样式）、#" + fill_of_style(kChain - t) + "（表格样式·首行）",
                    static_cast<int>(t)));
  }
  testdocx::report_time("20,000 tables on a chain of 20,000 shaded table styles", took, kGoal);
  EXPECT_LT(took.count(), testdocx::goal_limit(kGoal).count());
}

}  // namespace
}  // namespace velqor::checks_table_test
