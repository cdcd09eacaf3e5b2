/*
 * Tests XlsxPackageWriter end to end by writing into a TempDir. Each test checks the raw XML of
 * the package parts through read_zip_entries and, where it matters, the parsed view through
 * read_workbook. The writer is used in this order: create with formats and sheet layouts,
 * start_sheet, start_row with rising row indexes, cells with rising column indexes, then finish.
 * The misuse test covers calls made out of that order. Style numbers passed to cells index
 * cellXfs, where 0 is the default and n is the n-th entry of the formats list, as
 * StylesListEachFontAndFillOnce reads back.
 */
#include "report/xlsx_package.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <map>
#include <string>
#include <vector>

#include "docx_builder.h"
#include "files.h"
#include "workbook_reader.h"

namespace velqor {
namespace {

namespace fs = std::filesystem;
using testdocx::TempDir;
using testxlsx::read_workbook;
using testxlsx::read_zip_entries;
using testxlsx::Workbook;

// Five formats give six cellXfs entries. They need three fonts (plain 11, bold 11, bold 12) and
// four fills: the two leading ones the styles test checks for, plus E7E6E6 and F4CCCC.
const XlsxFormat kFormats[] = {
    {.bold = true, .solid_fill = "E7E6E6", .vertical = XlsxVertical::Center},
    {.vertical = XlsxVertical::Top, .wrap = true},
    {.bold = true, .font_size = 12},
    {.solid_fill = "F4CCCC"},
    {.solid_fill = "E7E6E6"},  // the same fill as the first: listed once
};
// Column widths in characters, one per column from A. The layout test expects 6.7109375 for 6:
// 6*7+5 = 47 pixels, and 47/7*256 = 1718.86 truncates to 1718/256.
const double kWidths[] = {6, 11, 0.5};

// A one-column workbook of texts, one per row, in a sheet "表" with a frozen header row.
std::string write_texts(const TempDir& dir, const std::vector<std::string>& texts,
                        XlsxStyle style = 0, std::string_view name = "t.xlsx") {
  // The first sheet has the widths and one frozen row, which becomes ySplit="1" below. The second
  // sheet is declared but never started here.
  const XlsxSheet sheets[] = {{"表", kWidths, 1}, {"空", {}, 0}};
  const std::string path = (fs::path(dir.path()) / name).string();
  auto writer = XlsxPackageWriter::create(path, {kFormats, sheets});
  EXPECT_TRUE(writer.ok()) << (writer.ok() ? "" : writer.error());
  // When create fails, the path is returned with nothing written, so the caller's own reads fail
  // as well.
  if (!writer.ok()) return path;
  XlsxPackageWriter& w = **writer;
  EXPECT_TRUE(w.start_sheet().ok());
  for (std::size_t r = 0; r < texts.size(); ++r) {
    // Row indexes are zero-based: index r is written as <row r="r+1">.
    EXPECT_TRUE(w.start_row(static_cast<std::uint32_t>(r)).ok());
    w.text(0, texts[r], style);
  }
  const Status finished = w.finish();
  EXPECT_TRUE(finished.ok()) << (finished.ok() ? "" : finished.error());
  // With nothing standing at the name, the writer keeps the requested path;
  // NeverReplacesWhatStandsAtTheName covers the other case.
  EXPECT_EQ(w.written_path(), path);
  return path;
}

// n is the 1-based number of the worksheet part.
std::string sheet_xml(const std::string& path, int n = 1) {
  return read_zip_entries(path).at("xl/worksheets/sheet" + std::to_string(n) + ".xml");
}

TEST(XlsxPackage, TextsAreEscapedAndReadBackUnchanged) {
  struct Case {
    std::string text;   // written
    std::string xml;    // how the shared string's <t> element must carry it
    std::string shown;  // what a reader of the cell gets
  };
  const std::vector<Case> cases = {
      {"a & b < c > d \"e\" 'f'", "<t>a &amp; b &lt; c &gt; d \"e\" 'f'</t>",
       "a & b < c > d \"e\" 'f'"},
      {"正文\t制表\n换行", "<t>正文\t制表\n换行</t>", "正文\t制表\n换行"},
      // XML reads a bare carriage return back as a line feed.
      {"回车\r换行", "<t>回车_x000D_换行</t>", "回车\r换行"},
      // A literal escape sequence keeps its text: Excel would otherwise show a carriage return.
      {"_x000D_", "<t>_x005F_x000D_</t>", "_x000D_"},
      {"a_x41bc_b_X000D_c_x12_", "<t>a_x005F_x41bc_b_X000D_c_x12_</t>", "a_x41bc_b_X000D_c_x12_"},
      // Edge white space survives only with xml:space.
      {" 前导", "<t xml:space=\"preserve\"> 前导</t>", " 前导"},
      {"末尾 ", "<t xml:space=\"preserve\">末尾 </t>", "末尾 "},
      {"\n换行", "<t xml:space=\"preserve\">\n换行</t>", "\n换行"},
      // Characters XML cannot carry are dropped; ill-formed UTF-8 becomes U+FFFD.
      {std::string("控\x01制\x1F符") + '\0' + "号", "<t>控制符号</t>", "控制符号"},
      {"a\xEF\xBF\xBE"
       "b\xEF\xBF\xBF"
       "c\xEF\xBC\x8C",
       "<t>abc，</t>", "abc，"},
      {"a\xFF"
       "b",
       "<t>a\xEF\xBF\xBD"
       "b</t>",
       "a\xEF\xBF\xBD"
       "b"},
      // A dropped character does not join an escape sequence of its own.
      {"_x00\x01"
       "0D_",
       "<t>_x005F_x000D_</t>", "_x000D_"},
      {"\xF0\x9F\x98\x80 表情", "<t>\xF0\x9F\x98\x80 表情</t>", "\xF0\x9F\x98\x80 表情"},
  };
  TempDir dir;
  std::vector<std::string> texts;
  for (const Case& c : cases) texts.push_back(c.text);
  const std::string path = write_texts(dir, texts);
  const std::string xml = sheet_xml(path);
  const std::string strings = read_zip_entries(path).at("xl/sharedStrings.xml");
  const Workbook book = read_workbook(path);
  // Case i sits alone in row i+1, column A, and the test expects shared-string index i for it.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].xml);
    const std::string row = std::to_string(i + 1);
    // No r attribute on the cell, because column A is the first in sequence.
    EXPECT_NE(xml.find("<row r=\"" + row + "\"><c t=\"s\"><v>" + std::to_string(i) + "</v></c>"),
              std::string::npos);
    EXPECT_NE(strings.find("<si>" + cases[i].xml + "</si>"), std::string::npos);
    EXPECT_EQ(book.sheets[0].cells.at("A" + row).text, cases[i].shown);
  }
}

TEST(XlsxPackage, EmptyTextsAreFormattedBlanksOrNothing) {
  TempDir dir;
  // Both texts leave nothing: "" is empty, and "\x01" is dropped as a character XML cannot carry.
  // With format 2, each row still gets a formatted blank cell.
  const std::string path = write_texts(dir, {"", "\x01"}, 2);
  const std::string xml = sheet_xml(path);
  EXPECT_NE(xml.find("<row r=\"1\"><c s=\"2\"/></row><row r=\"2\"><c s=\"2\"/></row>"),
            std::string::npos)
      << xml;
  const std::string unformatted = sheet_xml(write_texts(dir, {"", "x"}, 0, "u.xlsx"));
  // Without a format, the first row is written with no cell. The "x" then takes shared-string
  // index 0, since the empty text added no string.
  EXPECT_NE(unformatted.find("<row r=\"1\"></row><row r=\"2\"><c t=\"s\"><v>0</v></c>"),
            std::string::npos)
      << unformatted;
}

// Each distinct text is stored once; a cell names its column only after a gap.
TEST(XlsxPackage, CellsShareTextsAndSkipReferencesInSequence) {
  TempDir dir;
  const XlsxSheet sheets[] = {{"表", {}, 0}};
  const std::string path = (fs::path(dir.path()) / "s.xlsx").string();
  auto writer = XlsxPackageWriter::create(path, {kFormats, sheets});
  ASSERT_TRUE(writer.ok());
  XlsxPackageWriter& w = **writer;
  ASSERT_TRUE(w.start_sheet().ok());
  ASSERT_TRUE(w.start_row(0).ok());
  w.text(0, "甲");
  w.text(1, "乙", 2);
  // Column indexes are zero-based. Column 3 follows column 1, so the cell is written with r="D1".
  w.text(3, "甲");    // after a gap
  w.text(4, "\x01");  // nothing left of it and no format: no cell
  // Column 5 also gets r="F1", because column 4 produced no cell.
  w.number(5, 7);
  ASSERT_TRUE(w.start_row(2).ok());
  // Index 27 is the 28th column, "AB", in the third row, so r="AB3". The blank at 28 follows in
  // sequence and needs no reference.
  w.text(27, "乙");
  w.blank(28, 3);
  ASSERT_TRUE(w.finish().ok());

  const auto entries = read_zip_entries(path);
  EXPECT_NE(
      entries.at("xl/worksheets/sheet1.xml")
          .find("<sheetData><row r=\"1\"><c t=\"s\"><v>0</v></c><c s=\"2\" t=\"s\"><v>1</v>"
                "</c><c r=\"D1\" t=\"s\"><v>0</v></c><c r=\"F1\"><v>7</v></c></row>"
                "<row r=\"3\"><c r=\"AB3\" t=\"s\"><v>1</v></c><c s=\"3\"/></row></sheetData>"),
      std::string::npos)
      << entries.at("xl/worksheets/sheet1.xml");
  // count covers the four cells that name a string, while uniqueCount covers the two distinct
  // texts.
  EXPECT_NE(entries.at("xl/sharedStrings.xml")
                .find("count=\"4\" uniqueCount=\"2\"><si><t>甲</t></si><si><t>乙</t></si></sst>"),
            std::string::npos)
      << entries.at("xl/sharedStrings.xml");
  const Workbook book = read_workbook(path);
  const auto& cells = book.sheets[0].cells;
  EXPECT_EQ(cells.at("D1").text, "甲");
  EXPECT_EQ(cells.at("F1").text, "7");
  EXPECT_EQ(cells.count("E1"), 0u);
  EXPECT_EQ(cells.at("AB3").text, "乙");
  EXPECT_TRUE(cells.at("AC3").blank);
}

TEST(XlsxPackage, AColumnsRepeatedTextsAreCheckedByContent) {
  TempDir dir;
  const XlsxSheet sheets[] = {{"表", {}, 0}};
  const std::string path = (fs::path(dir.path()) / "s.xlsx").string();
  auto writer = XlsxPackageWriter::create(path, {kFormats, sheets});
  ASSERT_TRUE(writer.ok());
  XlsxPackageWriter& w = **writer;
  ASSERT_TRUE(w.start_sheet().ok());
  // One buffer rewritten between rows, as a caller formatting a cell's text would.
  char buffer[8];
  // Each call overwrites the same eight bytes, which hold one three-byte UTF-8 character, so the
  // writer sees views of identical addresses with different contents.
  const auto row = [&](std::uint32_t r, std::string_view text, bool with_blank) {
    ASSERT_TRUE(w.start_row(r).ok());
    std::copy(text.begin(), text.end(), buffer);
    w.text(1, std::string_view(buffer, text.size()));
    if (with_blank) w.text(2, "\x01", 2);  // unwritable, so a formatted blank each time
  };
  // The first cell sits in column B rather than A, so it is out of sequence and carries r="B1".
  // The formatted blank after it follows in sequence.
  row(0, "甲", true);
  row(1, "乙", true);
  row(2, "乙", false);
  row(3, "甲", false);
  ASSERT_TRUE(w.finish().ok());

  const auto entries = read_zip_entries(path);
  // Rows 3 and 4 reuse indexes 1 and 0, matching on text rather than on the buffer that held an
  // earlier value.
  EXPECT_NE(entries.at("xl/worksheets/sheet1.xml")
                .find("<sheetData><row r=\"1\"><c r=\"B1\" t=\"s\"><v>0</v></c><c s=\"2\"/></row>"
                      "<row r=\"2\"><c r=\"B2\" t=\"s\"><v>1</v></c><c s=\"2\"/></row>"
                      "<row r=\"3\"><c r=\"B3\" t=\"s\"><v>1</v></c></row>"
                      "<row r=\"4\"><c r=\"B4\" t=\"s\"><v>0</v></c></row></sheetData>"),
            std::string::npos)
      << entries.at("xl/worksheets/sheet1.xml");
  EXPECT_NE(entries.at("xl/sharedStrings.xml")
                .find("count=\"4\" uniqueCount=\"2\"><si><t>甲</t></si><si><t>乙</t></si></sst>"),
            std::string::npos)
      << entries.at("xl/sharedStrings.xml");
}

TEST(XlsxPackage, LongTextsAreCutToTheCellLimit) {
  TempDir dir;
  std::string han;
  for (int i = 0; i < 40000; ++i) han += "汉";
  const std::string clean(40000, 'x');
  // Each 汉 is three UTF-8 bytes, so the limit of 32767 is counted in characters: it keeps 32767*3
  // = 98301 bytes. In the third text, the dropped "\x01" leaves ten characters, well under the
  // limit.
  const Workbook book = read_workbook(write_texts(dir, {han, clean, "\x01" + han.substr(0, 30)}));
  const auto& cells = book.sheets[0].cells;
  EXPECT_EQ(cells.at("A1").text, han.substr(0, 32767 * 3));
  EXPECT_EQ(cells.at("A2").text, std::string(32767, 'x'));
  EXPECT_EQ(cells.at("A3").text, han.substr(0, 30));
}

// Numbers are written the same whatever the program's locale says about decimal points.
TEST(XlsxPackage, NumbersIgnoreTheLocale) {
  struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  // The global locale uses a comma for the decimal point and a period as the separator between
  // groups of three digits. A writer that formatted numbers through it would produce "0,5" and
  // "1.234.567". std::locale::global returns the previous locale, so it can be restored.
  const std::locale saved =
      std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  TempDir dir;
  const XlsxSheet sheets[] = {{"数", {}, 0}};
  const std::string path = (fs::path(dir.path()) / "n.xlsx").string();
  auto writer = XlsxPackageWriter::create(path, {{}, sheets});
  ASSERT_TRUE(writer.ok());
  ASSERT_TRUE((*writer)->start_sheet().ok());
  ASSERT_TRUE((*writer)->start_row(0).ok());
  (*writer)->number(0, 0.5);
  (*writer)->number(1, 1234567);
  (*writer)->number(2, -43283);
  (*writer)->number(3, 1e21);
  // Whole numbers either side of the shortest form's first exponent, and a negative zero.
  (*writer)->number(4, 99999);
  (*writer)->number(5, 100000);
  (*writer)->number(6, -0.0);
  (*writer)->number(7, 0);
  ASSERT_TRUE((*writer)->finish().ok());
  std::locale::global(saved);
  const std::string xml = sheet_xml(path);
  // The expected forms are whichever of plain and exponent notation is shorter. For example,
  // 100000 is six characters as digits but five as "1e+05", while 99999 stays five digits.
  // Negative zero keeps its sign.
  EXPECT_NE(xml.find("<row r=\"1\"><c><v>0.5</v></c><c><v>1234567</v></c><c><v>-43283</v></c>"
                     "<c><v>1e+21</v></c><c><v>99999</v></c><c><v>1e+05</v></c><c><v>-0</v></c>"
                     "<c><v>0</v></c></row>"),
            std::string::npos)
      << xml;
}

TEST(XlsxPackage, SheetsCarryTheirLayout) {
  TempDir dir;
  const std::string path = write_texts(dir, {"a"});
  const auto entries = read_zip_entries(path);
  for (const char* part :
       {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
        "xl/styles.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml",
        "xl/sharedStrings.xml"}) {
    // Each of the eight parts must appear exactly once.
    EXPECT_EQ(entries.count(part), 1u) << part;
  }

  const std::string first = entries.at("xl/worksheets/sheet1.xml");
  // Widths as Excel stores them for 6 and 11 characters of Calibri 11 (a 7-pixel digit and 5
  // pixels of padding, in 1/256 of a digit), and for half a character.
  EXPECT_NE(first.find("<cols><col min=\"1\" max=\"1\" width=\"6.7109375\" customWidth=\"1\"/>"
                       "<col min=\"2\" max=\"2\" width=\"11.7109375\" customWidth=\"1\"/>"
                       "<col min=\"3\" max=\"3\" width=\"0.85546875\" customWidth=\"1\"/></cols>"),
            std::string::npos)
      << first;
  EXPECT_NE(first.find("<sheetView tabSelected=\"1\" workbookViewId=\"0\"><pane ySplit=\"1\" "
                       "topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"),
            std::string::npos)
      << first;
  // A sheet never started is written empty, with nothing frozen.
  const std::string second = entries.at("xl/worksheets/sheet2.xml");
  EXPECT_EQ(second.find("<pane"), std::string::npos);
  EXPECT_EQ(second.find("<cols>"), std::string::npos);
  EXPECT_NE(second.find("<sheetData></sheetData>"), std::string::npos);

  const Workbook book = read_workbook(path);
  ASSERT_EQ(book.sheets.size(), 2u);
  EXPECT_EQ(book.sheets[0].name, "表");
  EXPECT_EQ(book.sheets[1].name, "空");
  // The unstarted sheet has no rows, so the reader's max_row stays 0.
  EXPECT_EQ(book.sheets[1].max_row, 0);
}

TEST(XlsxPackage, StylesListEachFontAndFillOnce) {
  TempDir dir;
  const std::string path = write_texts(dir, {"a"});
  const std::string styles = read_zip_entries(path).at("xl/styles.xml");
  // The fills count is 4: the two fills every styles part starts with, then E7E6E6 and F4CCCC. The
  // fifth format reuses the first format's fill.
  EXPECT_NE(styles.find("<fills count=\"4\"><fill><patternFill patternType=\"none\"/></fill>"
                        "<fill><patternFill patternType=\"gray125\"/></fill>"),
            std::string::npos)
      << styles;
  EXPECT_NE(styles.find("<fonts count=\"3\">"), std::string::npos) << styles;

  const Workbook book = read_workbook(path);
  ASSERT_EQ(book.styles.size(), 6u);  // the default, then the five formats
  EXPECT_FALSE(book.styles[0].bold);
  EXPECT_EQ(book.styles[0].font_size, 11);
  // The default style uses fill 0, whose pattern is "none".
  EXPECT_EQ(book.styles[0].pattern, "none");
  EXPECT_TRUE(book.styles[1].bold);
  EXPECT_EQ(book.styles[1].fill_rgb, "E7E6E6");
  EXPECT_EQ(book.styles[1].pattern, "solid");
  EXPECT_EQ(book.styles[1].vertical, "center");
  EXPECT_FALSE(book.styles[1].wrap);
  EXPECT_EQ(book.styles[2].vertical, "top");
  EXPECT_TRUE(book.styles[2].wrap);
  // A format without solid_fill points at fill 0 as well.
  EXPECT_EQ(book.styles[2].pattern, "none");
  EXPECT_TRUE(book.styles[3].bold);
  EXPECT_EQ(book.styles[3].font_size, 12);
  EXPECT_EQ(book.styles[4].fill_rgb, "F4CCCC");
  EXPECT_FALSE(book.styles[4].bold);
  EXPECT_EQ(book.styles[4].vertical, "");
  // The fifth format shares fill E7E6E6 with the first format, even though it is a separate
  // cellXfs entry.
  EXPECT_EQ(book.styles[5].fill_rgb, "E7E6E6");
}

TEST(XlsxPackage, NeverReplacesWhatStandsAtTheName) {
  TempDir dir;
  const fs::path path = fs::path(dir.path()) / "t.xlsx";
  { std::ofstream(path) << "earlier"; }
  const XlsxSheet sheets[] = {{"表", {}, 0}};
  auto writer = XlsxPackageWriter::create(path.string(), {{}, sheets});
  ASSERT_TRUE(writer.ok());
  // A finish with no sheet started still succeeds and writes a package.
  ASSERT_TRUE((*writer)->finish().ok());
  // The new package is written to a numbered name beside the existing file.
  EXPECT_EQ((*writer)->written_path(), (fs::path(dir.path()) / "t (2).xlsx").string());
  EXPECT_EQ(testdocx::folder_names(dir.path()), (std::vector<std::string>{"t (2).xlsx", "t.xlsx"}));
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier");
}

TEST(XlsxPackage, MisuseFailsAndLeavesNothing) {
  TempDir dir;
  const std::string path = (fs::path(dir.path()) / "t.xlsx").string();
  const XlsxSheet sheets[] = {{"表", {}, 0}};

  // Layouts Excel would refuse.
  for (std::string_view name :
       {"", "a/b", "a[1]", "'引号'",
        "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二"}) {
    const XlsxSheet bad[] = {{name, {}, 0}};
    EXPECT_FALSE(XlsxPackageWriter::create(path, {{}, bad}).ok()) << name;
  }
  const XlsxSheet twice[] = {{"表", {}, 0}, {"表", {}, 0}};
  EXPECT_FALSE(XlsxPackageWriter::create(path, {{}, twice}).ok());
  // A layout with no sheets at all is refused.
  EXPECT_FALSE(XlsxPackageWriter::create(path, {{}, {}}).ok());
  const XlsxFormat bad_fill[] = {{.solid_fill = "red"}};
  // A fill that is not six hex digits is refused.
  EXPECT_FALSE(XlsxPackageWriter::create(path, {bad_fill, sheets}).ok());

  {
    // This writer leaves its scope without finish; the final check shows that nothing of it
    // remains on disk.
    auto writer = XlsxPackageWriter::create(path, {{}, sheets});
    ASSERT_TRUE(writer.ok());
    XlsxPackageWriter& w = **writer;
    EXPECT_FALSE(w.start_row(0).ok());  // no sheet yet
    ASSERT_TRUE(w.start_sheet().ok());
    ASSERT_TRUE(w.start_row(3).ok());
    // Row indexes must rise strictly, so repeating row 3 fails.
    EXPECT_FALSE(w.start_row(3).ok());
    EXPECT_FALSE(w.start_row(kXlsxMaxRows).ok());
    // The last valid row index is kXlsxMaxRows - 1, because indexes are zero-based.
    ASSERT_TRUE(w.start_row(kXlsxMaxRows - 1).ok());  // the last row a sheet has
    EXPECT_FALSE(w.start_sheet().ok());               // only one declared
  }
  // Each lambda is one misuse of a cell call: a falling column, a repeated column, a column past
  // kXlsxMaxColumns, format 1 when no formats exist, and NaN. The cell calls return nothing the
  // test checks; the failure surfaces at finish.
  const std::vector<void (*)(XlsxPackageWriter&)> bad_cells = {
      [](XlsxPackageWriter& w) {
        w.text(1, "b");
        w.text(0, "a");
      },
      [](XlsxPackageWriter& w) {
        w.number(0, 1);
        w.number(0, 2);
      },
      [](XlsxPackageWriter& w) { w.blank(kXlsxMaxColumns, 0); },
      [](XlsxPackageWriter& w) { w.text(0, "a", 1); },  // no such format
      [](XlsxPackageWriter& w) { w.number(0, std::numeric_limits<double>::quiet_NaN()); },
  };
  for (const auto& bad : bad_cells) {
    auto writer = XlsxPackageWriter::create(path, {{}, sheets});
    ASSERT_TRUE(writer.ok());
    ASSERT_TRUE((*writer)->start_sheet().ok());
    ASSERT_TRUE((*writer)->start_row(0).ok());
    bad(**writer);
    EXPECT_FALSE((*writer)->finish().ok());
  }
  // No refused create, abandoned writer or failed finish may leave a file in the folder.
  EXPECT_TRUE(testdocx::folder_names(dir.path()).empty());
}

}  // namespace
}  // namespace velqor
