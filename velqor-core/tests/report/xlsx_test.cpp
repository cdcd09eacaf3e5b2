/*
 * Tests the findings spreadsheet writer from the outside. Each test builds `Finding` values with
 * `make`, writes them with `write_findings_workbook` into a fresh `TempDir`, and reads the result
 * back. Most tests read it through `read_workbook`; one reads the raw zip entries. The checks
 * cover sheet order, header styles and fills, column widths, the frozen header row, the summary
 * counts and anchor notes, text cleaning and truncation, the naming of files on collision, and
 * what remains on disk after a failure. The last two tests run LibreOffice, when it is installed,
 * to confirm that a real program opens the file and reads every cell back.
 */
#include "report/xlsx.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "docx_builder.h"
#include "files.h"
#include "workbook_reader.h"

namespace velqor {
namespace {

namespace fs = std::filesystem;
using testdocx::TempDir;
using testxlsx::Cell;
using testxlsx::read_workbook;
using testxlsx::Sheet;
using testxlsx::Workbook;

// Builds a finding from its arguments and derives the preview from the paragraph index, so
// paragraph 3 gives "预览3" and different paragraphs give different previews.
Finding make(std::string rule_id, Severity severity, std::string part, std::uint32_t paragraph,
             std::string location, std::string message) {
  Finding f;
  f.location.part = std::move(part);
  f.location.paragraph_index = paragraph;
  f.location.location = std::move(location);
  f.location.preview = "预览" + std::to_string(paragraph);
  f.rule_id = std::move(rule_id);
  f.severity = severity;
  f.message = std::move(message);
  return f;
}

// Findings in check order, of every severity and several parts.
std::vector<Finding> fixture_findings() {
  std::vector<Finding> v;
  v.push_back(
      make("font.size.body", Severity::Minor, "document", 3, "正文第 4 段", "字号应为小四"));
  v.push_back(
      make("page.size", Severity::Blocking, "document", 0, "页面设置 · 第 1 节", "纸张应为 A4"));
  // The only uncertain finding of the fixture, so the review sheet's "是" mark and the uncertain
  // branch of the confirm column are exercised.
  Finding review = make("identity.exif", Severity::Review, "document", 0, "", "图片含拍摄信息");
  review.certain = false;
  v.push_back(review);
  // The message carries the XML markup characters < > & and a double quote, which the writer must
  // escape.
  v.push_back(make("structure.toc.forbidden", Severity::Major, "header1", 1, "页眉 1",
                   "页眉含 <公司> & \"名称\""));
  v.push_back(make("punctuation.space", Severity::Review, "footnotes", 2, "脚注 3", "多余空格"));
  // The only fixture finding with expected and actual values, so the G and H columns are checked
  // at least once.
  v.back().expected = "无空格";
  v.back().actual = "两个空格";
  return v;
}

// The ten columns of a findings sheet: header and width in characters.
struct Column {
  const char* header;
  double width;
};
// Indexed in column order A to J. Each header is compared with row 1, and each width goes through
// expect_width.
constexpr Column kColumns[] = {{"序号", 6},      {"严重度", 11},    {"部件", 10}, {"位置", 34},
                               {"原文预览", 30}, {"规则", 26},      {"应为", 20}, {"实为", 20},
                               {"修改建议", 46}, {"需人工确认", 11}};
// By severity: blocking, major, minor, review.
constexpr const char* kLabels[] = {"废标风险", "严重", "轻微", "需人工复核"};
// Fill colours without the alpha byte, indexed like kLabels.
constexpr const char* kFills[] = {"F4CCCC", "FCE5CD", "FFF2CC", "D9E2F3"};

// Computes the summary with the given anchor limit and writes the workbook. It returns the path as
// a string so the caller can read the file back.
std::string write(const TempDir& dir, const std::vector<Finding>& findings, std::size_t limit,
                  std::string_view source_name = "投标文件.docx",
                  std::string_view file = "out/投标文件-问题清单.xlsx") {
  const FindingSummary summary = summarize_findings(findings, limit);
  const fs::path path = fs::path(dir.path()) / fs::path(std::string(file));
  auto r = write_findings_workbook(findings, summary, path, source_name);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions that return
  // void. On failure the path is still returned, and reading it back then fails in the caller.
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text);
  if (r.ok()) {
    // In a fresh directory nothing occupies the name, so the writer is expected to keep the
    // requested path rather than pick a numbered one.
    EXPECT_EQ(*r, path);
  }
  return path.string();
}

const Cell* cell(const Sheet& sheet, const std::string& ref) {
  auto it = sheet.cells.find(ref);
  // A null result lets tests assert that the reader found no cell at all at that reference.
  return it == sheet.cells.end() ? nullptr : &it->second;
}

std::string text(const Sheet& sheet, const std::string& ref) {
  const Cell* c = cell(sheet, ref);
  return c ? c->text : std::string("<none>");
}

// Width that the writer stores for a width given in character units (five pixels of padding
// on a seven-pixel digit).
void expect_width(const Sheet& sheet, int column, double width) {
  // ASSERT first, so the at() call below cannot throw for a missing column.
  ASSERT_TRUE(sheet.column_widths.count(column)) << sheet.name << " column " << column;
  // For example, a width of 6 characters must be stored as about 6.714.
  EXPECT_NEAR(sheet.column_widths.at(column), width + 5.0 / 7.0, 0.01)
      << sheet.name << " column " << column;
}

void expect_findings_sheet(const Workbook& book, const Sheet& sheet,
                           const std::vector<Finding>& expected) {
  SCOPED_TRACE(sheet.name);
  // Maps index c to the column letter, so kColumns[c] is checked in cell c+1 of row 1.
  const char* columns = "ABCDEFGHIJ";
  for (int c = 0; c < 10; ++c) {
    const std::string ref = std::string(1, columns[c]) + "1";
    EXPECT_EQ(text(sheet, ref), kColumns[c].header);
    const auto& style = book.style_of(sheet.cells.at(ref));
    EXPECT_TRUE(style.bold);
    EXPECT_EQ(style.pattern, "solid");
    EXPECT_EQ(style.fill_rgb, "E7E6E6");
    EXPECT_EQ(style.vertical, "center");
    expect_width(sheet, c + 1, kColumns[c].width);
  }
  // Only the header row is frozen: there is no column split, and the row split is exactly 1.
  EXPECT_EQ(sheet.pane.count("xSplit"), 0u);
  EXPECT_EQ(sheet.pane.count("ySplit") ? sheet.pane.at("ySplit") : "", "1");
  EXPECT_EQ(sheet.pane.count("state") ? sheet.pane.at("state") : "", "frozen");

  // One header row plus one row per finding, so an empty list gives 1.
  EXPECT_EQ(sheet.max_row, static_cast<int>(expected.size()) + 1);
  for (std::size_t n = 0; n < expected.size(); ++n) {
    const Finding& f = expected[n];
    // Data starts in row 2, and finding n carries the serial number n+1.
    const std::string row = std::to_string(n + 2);
    SCOPED_TRACE(row);
    const auto severity = static_cast<std::size_t>(f.severity);
    EXPECT_EQ(text(sheet, "A" + row), std::to_string(n + 1));
    // The reader reports no type attribute here, which marks a numeric cell rather than a string.
    EXPECT_EQ(sheet.cells.at("A" + row).type, "");  // a number cell
    EXPECT_EQ(text(sheet, "B" + row), kLabels[severity]);
    const auto& fill = book.style_of(sheet.cells.at("B" + row));
    EXPECT_EQ(fill.fill_rgb, kFills[severity]);
    EXPECT_EQ(fill.pattern, "solid");
    EXPECT_EQ(fill.vertical, "top");
    EXPECT_EQ(text(sheet, "C" + row), f.location.part);
    // An empty location falls back to the paragraph counted from 1, so paragraph_index 0 gives "第
    // 1 段".
    const std::string location =
        f.location.location.empty() ? "第 " + std::to_string(f.location.paragraph_index + 1) + " 段"
                                    : f.location.location.str();
    EXPECT_EQ(text(sheet, "D" + row), location);
    EXPECT_TRUE(book.style_of(sheet.cells.at("D" + row)).wrap);
    EXPECT_EQ(text(sheet, "E" + row), f.location.preview);
    EXPECT_EQ(text(sheet, "F" + row), f.rule_id);
    // G and H are only compared when the finding has an expected value. Other rows may leave those
    // cells absent.
    if (!f.expected.empty()) {
      EXPECT_EQ(text(sheet, "G" + row), f.expected);
      EXPECT_EQ(text(sheet, "H" + row), f.actual);
    }
    EXPECT_EQ(text(sheet, "I" + row), f.message);
    EXPECT_TRUE(book.style_of(sheet.cells.at("I" + row)).wrap);
    const Cell* confirm = cell(sheet, "J" + row);
    ASSERT_NE(confirm, nullptr);  // present even when certain: a formatted blank
    // Uncertain findings show "是"; certain ones keep an empty but styled cell.
    EXPECT_EQ(confirm->text, f.certain ? "" : "是");
    EXPECT_EQ(book.style_of(*confirm).vertical, "top");
    EXPECT_FALSE(book.style_of(*confirm).wrap);
  }
}

TEST(Workbook, FindingsSheetsListEveryFindingInReportOrder) {
  TempDir dir;
  const auto findings = fixture_findings();
  const Workbook book = read_workbook(write(dir, findings, 15));

  ASSERT_EQ(book.sheets.size(), 3u);
  EXPECT_EQ(book.sheets[0].name, "汇总");
  EXPECT_EQ(book.sheets[1].name, "问题清单");
  EXPECT_EQ(book.sheets[2].name, "需人工复核");

  // The fixture is listed in check order. The sheet must follow sorted_findings rather than the
  // input order.
  const auto sorted = sorted_findings(findings);
  expect_findings_sheet(book, book.sheets[1], sorted);
  // The review list: exactly the review findings, same relative order, renumbered.
  const auto review = review_findings(sorted);
  ASSERT_EQ(review.size(), 2u);
  EXPECT_EQ(review[0].rule_id, "identity.exif");
  EXPECT_EQ(review[1].rule_id, "punctuation.space");
  expect_findings_sheet(book, book.sheets[2], review);
}

TEST(Workbook, SummarySheetCountsSeveritiesAndRules) {
  TempDir dir;
  std::vector<Finding> findings = fixture_findings();
  // 40 more minor font findings on paragraphs 10 to 49.
  for (std::uint32_t p = 10; p < 50; ++p) {  // 41 font findings in all
    findings.push_back(make("font.size.body", Severity::Minor, "document", p, "", "字号"));
  }
  // Two major rules with 20 findings each, on the same paragraphs.
  for (std::uint32_t p = 0; p < 20; ++p) {
    findings.push_back(make("page.margin", Severity::Major, "document", p, "", "页边距"));
    findings.push_back(make("fonts.odd", Severity::Major, "document", p, "", "x"));
  }
  const Workbook book = read_workbook(write(dir, findings, 15));
  const Sheet& s = book.sheets[0];

  EXPECT_EQ(text(s, "A1"), "总体");
  EXPECT_TRUE(book.style_of(s.cells.at("A1")).bold);
  EXPECT_EQ(book.style_of(s.cells.at("A1")).font_size, 12);
  EXPECT_EQ(text(s, "C1"), "投标文件.docx");
  // The source name cell carries either no style or the default style 0.
  EXPECT_FALSE(s.cells.at("C1").style.has_value() && *s.cells.at("C1").style != 0);

  // Blocking is page.size alone. Major is structure.toc.forbidden plus 20 page.margin and 20
  // fonts.odd, giving 41. Minor is 1 plus 40 font findings, giving 41. Review holds the two
  // fixture findings. The total in B6 is 85.
  const std::vector<std::string> counts = {"1", "41", "41", "2"};
  for (std::size_t sev = 0; sev < SEVERITY_COUNT; ++sev) {
    const std::string row = std::to_string(sev + 2);
    EXPECT_EQ(text(s, "A" + row), kLabels[sev]);
    EXPECT_EQ(book.style_of(s.cells.at("A" + row)).fill_rgb, kFills[sev]);
    // Summary labels have no vertical alignment, unlike the "top" used on findings rows.
    EXPECT_EQ(book.style_of(s.cells.at("A" + row)).vertical, "");
    EXPECT_EQ(text(s, "B" + row), counts[sev]);
  }
  EXPECT_EQ(text(s, "A6"), "合计");
  EXPECT_TRUE(book.style_of(s.cells.at("A6")).bold);
  EXPECT_EQ(text(s, "B6"), std::to_string(findings.size()));
  // Row 7 stays empty, separating the totals from the per-rule table.
  EXPECT_EQ(cell(s, "A7"), nullptr);
  EXPECT_EQ(text(s, "A8"), "按规则统计");
  EXPECT_EQ(book.style_of(s.cells.at("A8")).font_size, 12);
  for (const char* ref : {"A9", "B9", "C9"}) {
    const auto& style = book.style_of(s.cells.at(ref));
    EXPECT_TRUE(style.bold);
    EXPECT_EQ(style.fill_rgb, "E7E6E6");
    EXPECT_EQ(style.vertical, "");
  }
  // The three header cells of the per-rule table, joined to compare in one check.
  EXPECT_EQ(text(s, "A9") + text(s, "B9") + text(s, "C9"), "规则命中数说明");

  // Largest group first; equal totals keep their order of first occurrence.
  EXPECT_EQ(text(s, "A10"), "font.size.body");
  // 41 findings exceed the limit of 15, so a note names the limit. This rule's id also earns the
  // batch-style suggestion.
  EXPECT_EQ(text(s, "B10"), "41");
  EXPECT_EQ(text(s, "C10"), "仅锚定前 15 处，完整清单见 Excel；同类问题建议改样式批量处理");
  EXPECT_EQ(text(s, "A11"), "fonts.odd");  // "fonts" has no dot: no second sentence
  // Same limit sentence without the suggestion, for a rule with 20 findings.
  EXPECT_EQ(text(s, "C11"), "仅锚定前 15 处，完整清单见 Excel");
  EXPECT_EQ(text(s, "A12"), "page.margin");
  EXPECT_EQ(text(s, "C12"), "仅锚定前 15 处，完整清单见 Excel");
  EXPECT_EQ(text(s, "A13"), "page.size");
  // page.size has a single finding, within the limit, so no note cell is written.
  EXPECT_EQ(cell(s, "C13"), nullptr);  // nothing omitted
  // Nine rows of header and totals, then one row for each of the seven distinct rules.
  EXPECT_EQ(s.max_row, 9 + 7);         // seven rules

  expect_width(s, 1, 30);
  expect_width(s, 2, 12);
  expect_width(s, 3, 52);
  EXPECT_TRUE(s.pane.empty());
}

TEST(Workbook, NoFindingsLeaveOnlyHeaders) {
  TempDir dir;
  // No findings and an empty source name.
  const Workbook book = read_workbook(write(dir, {}, 15, ""));
  const Sheet& s = book.sheets[0];
  // Only the fixed rows 1 to 9 remain, with no per-rule rows.
  EXPECT_EQ(s.max_row, 9);
  EXPECT_EQ(cell(s, "C1"), nullptr);  // empty source name
  // Rows 2 to 5 and the total in row 6 all show zero.
  for (int row = 2; row <= 6; ++row) EXPECT_EQ(text(s, "B" + std::to_string(row)), "0");
  EXPECT_EQ(book.sheets[1].max_row, 1);
  EXPECT_EQ(book.sheets[2].max_row, 1);
  // The findings sheet still freezes its header even with no data rows.
  EXPECT_EQ(book.sheets[1].pane.at("ySplit"), "1");
}

// The package as written: sheet names, fills, widths and the frozen header row, literally.
TEST(Workbook, PackageCarriesTheLayoutLiterally) {
  TempDir dir;
  // Reads the raw zip entries, so the checks apply to the XML text itself rather than to the
  // reader's view of it.
  const auto entries = testxlsx::read_zip_entries(write(dir, fixture_findings(), 15));
  const std::string& workbook = entries.at("xl/workbook.xml");
  // If an earlier sheet is missing, find returns npos, the largest size_t, so the ordering checks
  // below fail.
  const std::size_t summary = workbook.find("<sheet name=\"汇总\"");
  const std::size_t all = workbook.find("<sheet name=\"问题清单\"");
  const std::size_t review = workbook.find("<sheet name=\"需人工复核\"");
  ASSERT_NE(review, std::string::npos) << workbook;
  EXPECT_LT(summary, all);
  EXPECT_LT(all, review);

  const std::string& styles = entries.at("xl/styles.xml");
  for (const char* rgb : {"F4CCCC", "FCE5CD", "FFF2CC", "D9E2F3", "E7E6E6"}) {
    // Fills are written as ARGB with an opaque FF alpha prefix.
    EXPECT_NE(styles.find(std::string("<fgColor rgb=\"FF") + rgb + "\"/>"), std::string::npos)
        << rgb;
  }
  // The gray125 pattern fill must also be present in the styles part.
  EXPECT_NE(styles.find("<patternFill patternType=\"gray125\"/>"), std::string::npos);

  // Excel stores a width of w characters as trunc((w * 7 + 5) / 7 * 256) / 256: a 7-pixel digit
  // of Calibri 11 and 5 pixels of padding.
  const auto stored = [](int characters) {
    // Integer arithmetic up to the division by 7.0. For 6 characters this is 47 / 7 * 256 ≈
    // 1718.86, giving "1718/256".
    return std::to_string(static_cast<int>((characters * 7 + 5) / 7.0 * 256)) + "/256";
  };
  const auto as_256ths = [](double width) {
    // Truncates the reader's double to whole 256ths, so it can be compared with the stored form as
    // a string.
    return std::to_string(static_cast<int>(width * 256)) + "/256";
  };
  // A second workbook from the same findings. Widths come from it, while the pane checks below use
  // the raw entries of the first.
  const Workbook book = read_workbook(write(dir, fixture_findings(), 15, "", "b.xlsx"));
  const int findings_widths[] = {6, 11, 10, 34, 30, 26, 20, 20, 46, 11};
  // The second and third worksheet parts are the full findings list and the review list.
  for (const char* sheet : {"xl/worksheets/sheet2.xml", "xl/worksheets/sheet3.xml"}) {
    SCOPED_TRACE(sheet);
    EXPECT_NE(entries.at(sheet).find("<pane ySplit=\"1\" topLeftCell=\"A2\" "
                                     "activePane=\"bottomLeft\" state=\"frozen\"/>"),
              std::string::npos);
  }
  for (int sheet = 1; sheet <= 2; ++sheet) {
    for (int c = 0; c < 10; ++c) {
      EXPECT_EQ(as_256ths(book.sheets[sheet].column_widths.at(c + 1)), stored(findings_widths[c]))
          << sheet << " " << c;
    }
  }
  // The summary sheet has no pane at all.
  EXPECT_EQ(entries.at("xl/worksheets/sheet1.xml").find("<pane"), std::string::npos);
  const int summary_widths[] = {30, 12, 52};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(as_256ths(book.sheets[0].column_widths.at(c + 1)), stored(summary_widths[c]));
  }
}

TEST(Workbook, UnlimitedAnchorsLeaveEveryNoteEmpty) {
  TempDir dir;
  std::vector<Finding> findings;
  for (std::uint32_t p = 0; p < 40; ++p) {
    findings.push_back(make("font.size.body", Severity::Minor, "document", p, "", "x"));
  }
  // A limit of 0 means no limit: all 40 findings count, and no note is written.
  const Workbook book = read_workbook(write(dir, findings, 0));
  EXPECT_EQ(text(book.sheets[0], "B10"), "40");
  EXPECT_EQ(cell(book.sheets[0], "C10"), nullptr);
}

TEST(Workbook, AnchorLimitNote) {
  struct Case {
    RuleGroup group;
    std::string note;
  };
  const std::vector<Case> cases = {
      {{"font.size.body", {0, 1, 2}, 40, 37},
       "仅锚定前 3 处，完整清单见 Excel；同类问题建议改样式批量处理"},
      {{"paragraph.indent.body", {0}, 2, 1},
       "仅锚定前 1 处，完整清单见 Excel；同类问题建议改样式批量处理"},
      {{"page.size", {0}, 2, 1}, "仅锚定前 1 处，完整清单见 Excel"},
      {{"fonts.size", {0}, 2, 1}, "仅锚定前 1 处，完整清单见 Excel"},
      {{"font", {0}, 2, 1}, "仅锚定前 1 处，完整清单见 Excel"},
      {{"font.size.body", {0, 1}, 2, 0}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(anchor_limit_note(c.group), c.note) << c.group.rule_id;
}

TEST(Workbook, CellTextKeepsWhatXmlCanCarry) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"正文 a\tb\nc\rd", "正文 a\tb\nc\rd"},
      // Characters XML 1.0 cannot hold: picture metadata and part names can carry them.
      {"a\xEF\xBF\xBE"
       "b\xEF\xBF\xBF"
       "c",
       "abc"},
      {std::string("a\x01\x1F") + '\0' + "b", "ab"},
      // Ill-formed UTF-8 becomes U+FFFD, one per maximal ill-formed prefix.
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"a\xE4\xB8"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(cell_text(c.in), c.out);

  const std::string han = "汉";
  std::string long_text;
  // 40000 BMP characters are cut to exactly kCellTextMaxChars, each counting as one unit.
  for (int i = 0; i < 40000; ++i) long_text += han;
  std::string cut;
  for (std::size_t i = 0; i < kCellTextMaxChars; ++i) cut += han;
  EXPECT_EQ(cell_text(long_text), cut);
  // A character outside the BMP takes two of Excel's units and is not split.
  EXPECT_EQ(cell_text(cut.substr(3) + "\xF0\x9F\x98\x80"), cut.substr(3));
  EXPECT_EQ(cell_text(cut.substr(6) + "\xF0\x9F\x98\x80"), cut.substr(6) + "\xF0\x9F\x98\x80");
}

TEST(Workbook, OverlongAndUnrepresentableTextsStillWriteQuietly) {
  TempDir dir;
  std::string huge(40000, 'x');
  std::vector<Finding> findings = {
      make("identity.exif", Severity::Review, "docProps", 0, "图片\xEF\xBF\xBF", huge),
  };
  findings[0].location.preview = "\x01预览\xEF\xBF\xBE";
  // Captures standard error to show that cleaning and cutting texts prints nothing.
  testing::internal::CaptureStderr();
  const std::string path = write(dir, findings, 15);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const Workbook book = read_workbook(path);
  const Sheet& s = book.sheets[1];
  // The 40000-character message is cut to the maximum length.
  EXPECT_EQ(text(s, "I2"), std::string(kCellTextMaxChars, 'x'));
  // The location and the preview lose their unrepresentable and control characters.
  EXPECT_EQ(text(s, "D2"), "图片");
  EXPECT_EQ(text(s, "E2"), "预览");
}

// Many rows, texts with edge whitespace, markup characters, line breaks and characters outside
// the BMP: the sheets stream row by row and carry every text unchanged, in the same cells.
TEST(Workbook, ManyFindingsKeepEveryCellValue) {
  TempDir dir;
  const std::vector<std::string> texts = {" 前导空格",
                                          "末尾空格 ",
                                          "\t制表",
                                          "换\n行",
                                          "回车\r\n换行",
                                          "<a & \"b\">",
                                          "\xF0\x9F\x98\x80 表情",
                                          "普通文字"};
  std::vector<Finding> findings;
  // 3000 findings. Every third uses the spacing rule, severities cycle through all four values,
  // every fifth has an empty location (so the fallback applies), and every seventh is uncertain.
  for (std::uint32_t i = 0; i < 3000; ++i) {
    const std::string& t = texts[i % texts.size()];
    Finding f = make(i % 3 == 0 ? "paragraph.spacing.after" : "font.size.body",
                     static_cast<Severity>(i % SEVERITY_COUNT), "document", i,
                     i % 5 == 0 ? "" : "第" + std::to_string(i) + "段" + t, t + "建议");
    f.location.preview = t + std::to_string(i);
    f.expected = t;
    f.actual = std::to_string(i) + t;
    f.certain = i % 7 != 0;
    findings.push_back(std::move(f));
  }
  const FindingSummary summary = summarize_findings(findings, 15);
  const Workbook book = read_workbook(write(dir, findings, 15));
  ASSERT_EQ(book.sheets.size(), 3u);
  // Compares against the summary's own sorted view, copied into a vector as expect_findings_sheet
  // requires.
  const SortedFindings view = summary.sorted(findings);
  const std::vector<Finding> sorted(view.begin(), view.end());
  expect_findings_sheet(book, book.sheets[1], sorted);
  expect_findings_sheet(book, book.sheets[2], review_findings(sorted));
}

TEST(Workbook, NeverReplacesAnExistingFile) {
  TempDir dir;
  const fs::path path = fs::path(dir.path()) / "清单.xlsx";
  { std::ofstream(path) << "old"; }
  // A directory takes the first numbered name, so the writer must go on to "(3)".
  fs::create_directory(fs::path(dir.path()) / "清单 (2).xlsx");
  const auto findings = fixture_findings();
  auto r = write_findings_workbook(findings, summarize_findings(findings, 15), path, "a");
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(*r, fs::path(dir.path()) / "清单 (3).xlsx");
  EXPECT_EQ(read_workbook(r->string()).sheets.size(), 3u);
  std::ifstream old(path);
  // The existing file keeps its content.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
  // No temporary or partial entries are left beside the three names.
  EXPECT_EQ(testdocx::folder_names(dir.path()),
            (std::vector<std::string>{"清单 (2).xlsx", "清单 (3).xlsx", "清单.xlsx"}));
}

TEST(Workbook, NameNearTheSystemLimitStillWrites) {
  TempDir dir;
  std::string name;
  for (int i = 0; i < 75; ++i) name += "标";
  // A long name made of three-byte characters.
  name += "-问题清单.xlsx";  // 242 bytes: room for the name, none for a longer temporary one
  const fs::path path = fs::path(dir.path()) / name;
  const auto findings = fixture_findings();
  auto r = write_findings_workbook(findings, summarize_findings(findings, 15), path, "a");
  ASSERT_TRUE(r.ok()) << r.error().text;
  // Only the final name is left, with no temporary file beside it.
  EXPECT_EQ(testdocx::folder_names(dir.path()), std::vector<std::string>{name});
}

TEST(Workbook, FailuresLeaveNothingUnderTheOutputName) {
  TempDir dir;
  const auto findings = fixture_findings();
  const FindingSummary summary = summarize_findings(findings, 15);

  // The folder cannot be made: a file stands where it should be.
  const fs::path blocker = fs::path(dir.path()) / "blocker";
  { std::ofstream(blocker) << "x"; }
  auto r = write_findings_workbook(findings, summary, blocker / "sub" / "a.xlsx", "");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().text.find("创建输出目录失败"), std::string::npos) << r.error().text;

  // The folder exists but nothing can be created in it.
  const fs::path locked = fs::path(dir.path()) / "locked";
  fs::create_directory(locked);
  // Read and search rights only, so no file can be created inside.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  if (access(locked.c_str(), W_OK) != 0) {  // not when the tests run with root's rights
    r = write_findings_workbook(findings, summary, locked / "a.xlsx", "");
    ASSERT_FALSE(r.ok());
    // Permission denied maps to the text "没有权限" after the path.
    EXPECT_EQ(r.error().text, "无法创建文件 " + (locked / "a.xlsx").string() + "：没有权限");
  }
  // Restores the owner's rights before checking that nothing was created inside.
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(locked));
  // Only the two entries the test made remain.
  EXPECT_EQ(testdocx::folder_names(dir.path()), (std::vector<std::string>{"blocker", "locked"}));
}

// The file system refuses the bytes part of the way (a full disk, a quota): the system's words
// come back and no partial file is left, neither under the name nor under a temporary one.
TEST(Workbook, AFailedWriteLeavesNothing) {
  TempDir dir;
  std::vector<Finding> findings;
  for (std::uint32_t p = 0; p < 2000; ++p) {
    findings.push_back(make("font.size.body", Severity::Minor, "document", p,
                            "正文第 " + std::to_string(p) + " 段",
                            "字号应为小四 " + std::to_string(p * 7919)));
  }
  const FindingSummary summary = summarize_findings(findings, 15);
  const fs::path path = fs::path(dir.path()) / "清单.xlsx";
  // The child reports its result through this pipe, because assertions made in a forked child
  // never reach the parent's test result.
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  // setrlimit applies per process, so the file size limit is set in a child and the test process
  // itself is unaffected.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A file may grow to 16 KiB; writing past it fails with EFBIG instead of a signal.
    signal(SIGXFSZ, SIG_IGN);
    // 16 << 10 is 16384 bytes, used for both the soft and the hard limit.
    const rlimit limit{16 << 10, 16 << 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    auto r = write_findings_workbook(findings, summary, path, "a");
    const std::string text = r.ok() ? std::string("written") : r.error().text;
    (void)!::write(channel[1], text.data(), text.size());
    // _exit leaves without running atexit handlers or flushing the stdio buffers copied from the
    // parent.
    _exit(0);
  }
  // The parent closes its write end, so read returns 0 once the child has exited and closed its
  // own.
  close(channel[1]);
  std::string reported;
  char buffer[256];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) reported.append(buffer, n);
  close(channel[0]);
  waitpid(child, nullptr, 0);
  // EFBIG is reported as "文件太大" after the path.
  EXPECT_EQ(reported, "无法写入文件 " + path.string() + "：文件太大");
  // Neither the output name nor any temporary file survives the failure.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// ---- A real spreadsheet program opens the workbook -------------------------------------------

std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string d;
  // Takes the first executable match in PATH order, skips empty entries, and returns an empty
  // string when PATH is unset or nothing matches.
  while (std::getline(dirs, d, ':')) {
    const fs::path candidate = fs::path(d) / name;
    if (!d.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Runs argv with a time limit; true when it exited with status 0 in time.
bool run_with_timeout(const std::vector<std::string>& argv, int seconds) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The child gets its own process group, so the kill below also reaches any processes it
    // starts.
    setpgid(0, 0);
    std::vector<char*> args;
    // execv takes non-const pointers but does not change the strings.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
      dup2(null_fd, 1);
      dup2(null_fd, 2);
    }
    // execv does not search PATH, so argv[0] must already be a path, as find_on_path returns.
    execv(args[0], args.data());
    // Exit status 127 when exec fails, which the parent counts as failure.
    _exit(127);
  }
  // The parent also sets the group, so it exists before any kill whichever process runs first.
  setpgid(pid, pid);
  // Polls every 50 ms; a limit of 120 seconds allows 2400 polls.
  for (int waited_ms = 0; waited_ms < seconds * 1000; waited_ms += 50) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    usleep(50 * 1000);
  }
  // Kills the whole group, then reaps the child so no zombie remains.
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return false;
}

TEST(Workbook, OpensInLibreOffice) {
  const std::string soffice = find_on_path("soffice");
  if (soffice.empty()) GTEST_SKIP() << "soffice is not installed";
  TempDir dir;
  auto findings = fixture_findings();
  // Texts the writer must clean first, or the program refuses the whole file.
  findings.push_back(make("identity.exif", Severity::Review, "docProps", 0,
                          "图片\xEF\xBF\xBF元数据\xEF\xBF\xBE", std::string(40000, 'x')));
  const std::string path = write(dir, findings, 15);
  const fs::path out = fs::path(dir.path()) / "converted";
  const std::vector<std::string> argv = {
      soffice,
      "-env:UserInstallation=file://" + (fs::path(dir.path()) / "profile").string(),
      "--headless",
      "--norestore",
      "--convert-to",
      "html",
      "--outdir",
      out.string(),
      path};
  ASSERT_TRUE(run_with_timeout(argv, 120)) << "soffice failed or timed out";
  std::string html;
  // Joins every file the conversion wrote, whatever their names.
  for (const auto& e : fs::directory_iterator(out)) {
    std::ifstream in(e.path(), std::ios::binary);
    html.append(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_FALSE(html.empty());
  for (const char* needle :
       {"问题清单", "需人工复核", "字号应为小四", "纸张应为 A4", "图片含拍摄信息",
        "页眉含 &lt;公司&gt; &amp; &quot;名称&quot;", "font.size.body", "第 1 段", "废标风险",
        "投标文件.docx", "图片元数据"}) {
    EXPECT_NE(html.find(needle), std::string::npos) << needle;
  }
}

// Rows of a CSV text: fields split at commas, quoted fields with doubled quotes and line breaks.
std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Inside quotes, a doubled quote gives one quote and a single quote closes the field. Commas
    // and line breaks are kept as text.
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      if (c == '\r') ++i;
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
    } else {
      field += c;
    }
  }
  // Adds a last row that has no line break after it. Empty text gives no rows.
  if (!field.empty() || !row.empty()) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

// LibreOffice reads every cell back as written: markup characters, edge white space, a carriage
// return, and texts that look like Excel's "_xHHHH_" escapes but are meant literally.
TEST(Workbook, LibreOfficeReadsEveryCellBack) {
  const std::string soffice = find_on_path("soffice");
  if (soffice.empty()) GTEST_SKIP() << "soffice is not installed";
  TempDir dir;
  // A carriage return and markup in the location, and control and unrepresentable characters in
  // the message.
  Finding tricky = make("font.size.body", Severity::Major, "document", 1, "回车\r换行 & <标签>",
                        std::string("控\x01制\x1F符\xEF\xBF\xBE号"));
  tricky.location.preview = " 前导与末尾空格 ";
  // Texts shaped like "_xHHHH_" escapes must come back exactly as written.
  tricky.expected = "_x000D_";
  tricky.actual = "a\"b\"'c' > d";
  Finding review =
      make("identity.exif", Severity::Review, "document", 4, "", "\xF0\x9F\x98\x80 表情");
  review.location.preview = "\t制表";
  review.expected = "x_x0041_y";
  review.actual = "_x005F_";
  review.certain = false;
  // An ampersand in the source name checks escaping in the summary sheet.
  const std::string path = write(dir, {tricky, review}, 15, "a&b.docx", "清单.xlsx");

  const fs::path out = fs::path(dir.path()) / "csv";
  const std::vector<std::string> argv = {
      soffice, "-env:UserInstallation=file://" + (fs::path(dir.path()) / "profile").string(),
      "--headless", "--norestore", "--convert-to",
      // UTF-8, values rather than their display, every sheet to its own file.
      "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1", "--outdir",
      out.string(), path};
  ASSERT_TRUE(run_with_timeout(argv, 120)) << "soffice failed or timed out";
  const auto sheet = [&out](const std::string& name) {
    // LibreOffice names each sheet's file after the workbook and the sheet, joined by a hyphen.
    std::ifstream in(out / ("清单-" + name + ".csv"), std::ios::binary);
    return parse_csv(std::string(std::istreambuf_iterator<char>(in), {}));
  };

  using Rows = std::vector<std::vector<std::string>>;
  const std::vector<std::string> header = {"序号", "严重度", "部件", "位置",     "原文预览",
                                           "规则", "应为",   "实为", "修改建议", "需人工确认"};
  // Serial number blanked for comparison. The message comes back with its control and
  // unrepresentable characters removed.
  const std::vector<std::string> tricky_row = {"",
                                               "严重",
                                               "document",
                                               "回车\r换行 & <标签>",
                                               " 前导与末尾空格 ",
                                               "font.size.body",
                                               "_x000D_",
                                               "a\"b\"'c' > d",
                                               "控制符号",
                                               ""};
  const std::vector<std::string> review_row = {"",          "需人工复核", "document",
                                               "第 5 段",   "\t制表",     "identity.exif",
                                               "x_x0041_y", "_x005F_",    "\xF0\x9F\x98\x80 表情",
                                               "是"};
  Rows all = sheet("问题清单");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], header);
  // Numbered in report order; compared apart from the number, whichever comes first.
  EXPECT_EQ(all[1][0], "1");
  EXPECT_EQ(all[2][0], "2");
  // Blanks both serial numbers, so the rows compare equal in either order.
  all[1][0] = all[2][0] = "";
  EXPECT_TRUE((all[1] == tricky_row && all[2] == review_row) ||
              (all[1] == review_row && all[2] == tricky_row))
      << all[1][3] << " | " << all[2][3];

  const Rows review_sheet = sheet("需人工复核");
  ASSERT_EQ(review_sheet.size(), 2u);
  std::vector<std::string> numbered = review_row;
  numbered[0] = "1";
  // The review sheet numbers its own rows from 1.
  EXPECT_EQ(review_sheet[1], numbered);

  const Rows summary = sheet("汇总");
  ASSERT_GE(summary.size(), 11u);
  // Row 1 holds the label, an empty cell and the source name.
  EXPECT_EQ(summary[0], (std::vector<std::string>{"总体", "", "a&b.docx"}));
  // The third CSV row is spreadsheet row 3: the major count, with an empty note column.
  EXPECT_EQ(summary[2], (std::vector<std::string>{"严重", "1", ""}));
  EXPECT_EQ(summary[5], (std::vector<std::string>{"合计", "2", ""}));
  // The ninth CSV row is the per-rule table header in spreadsheet row 9.
  EXPECT_EQ(summary[8], (std::vector<std::string>{"规则", "命中数", "说明"}));
}

}  // namespace
}  // namespace velqor
