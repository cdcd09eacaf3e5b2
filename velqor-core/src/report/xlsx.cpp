/*
 * Builds the findings workbook on the streaming XLSX writer: the Style enum numbers the cell
 * formats that make_formats lays out, and write_pending_findings_workbook creates the package with
 * them and three sheet layouts. It then fills the sheets strictly in layout order (summary, all
 * findings, review list), since each start_sheet moves to the next layout entry. The findings are
 * sorted once and both findings sheets read that order.
 */
#include "report/xlsx.h"

#include <cstdint>
#include <system_error>

#include <fmt/format.h>

#include "system/system_error.h"
#include "text/path_text.h"
#include "text/pystr.h"

namespace velqor {

namespace {

constexpr std::string_view kHeaderFill = "E7E6E6";
constexpr double kSummaryTitleSize = 12;
constexpr std::array<double, 3> kSummaryColumnWidths = {30, 12, 52};

// The cell formats of the workbook, by their style index (0 is the default format).
enum Style : XlsxStyle {
  kDefault = 0,
  kSheetHeader,
  kTop,
  kTopWrapped,
  kSeverity,  // kSeverity + severity
  kSummaryTitle = kSeverity + SEVERITY_COUNT,
  kSummaryHeader,
  kSummaryBold,
  kSummarySeverity,  // kSummarySeverity + severity
  kStyleEnd = kSummarySeverity + SEVERITY_COUNT,
};

// The array holds styles 1 to kStyleEnd - 1 only, hence style - 1 in `at`: style 0 is the writer's
// own default, so kSheetHeader (1) lands in f[0].
constexpr std::array<XlsxFormat, kStyleEnd - 1> make_formats() {
  std::array<XlsxFormat, kStyleEnd - 1> f{};
  const auto at = [&f](XlsxStyle style) -> XlsxFormat& { return f[style - 1]; };
  at(kSheetHeader) = {.bold = true, .solid_fill = kHeaderFill, .vertical = XlsxVertical::Center};
  at(kTop) = {.vertical = XlsxVertical::Top};
  at(kTopWrapped) = {.vertical = XlsxVertical::Top, .wrap = true};
  for (std::size_t s = 0; s < SEVERITY_COUNT; ++s) {
    at(kSeverity + s) = {.solid_fill = SEVERITY_FILLS[s], .vertical = XlsxVertical::Top};
    at(kSummarySeverity + s) = {.solid_fill = SEVERITY_FILLS[s]};
  }
  at(kSummaryTitle) = {.bold = true, .font_size = kSummaryTitleSize};
  at(kSummaryHeader) = {.bold = true, .solid_fill = kHeaderFill};
  at(kSummaryBold) = {.bold = true};
  return f;
}

constexpr std::array<XlsxFormat, kStyleEnd - 1> kFormats = make_formats();

constexpr std::array<double, FINDINGS_SHEET_COLUMNS.size()> kFindingsColumnWidths = [] {
  std::array<double, FINDINGS_SHEET_COLUMNS.size()> widths{};
  for (std::size_t c = 0; c < widths.size(); ++c) widths[c] = FINDINGS_SHEET_COLUMNS[c].width;
  return widths;
}();

// Rows of the summary sheet before the first rule's.
constexpr std::uint32_t kSummaryRuleRow = 9;

// Writes the findings `keep` accepts, in the order given, as the next sheet; the review list
// reads the report order through it rather than from a copy of its findings.
template <typename Keep>
Status write_findings_sheet(XlsxPackageWriter& book, const SortedFindings& all, Keep keep) {
  // start_sheet closes the previous sheet, so the two calls of this function fill the second and
  // third sheets in turn.
  if (Status s = book.start_sheet(); !s) return s;
  if (Status s = book.start_row(0); !s) return s;
  for (std::uint32_t c = 0; c < FINDINGS_SHEET_COLUMNS.size(); ++c) {
    book.text(c, FINDINGS_SHEET_COLUMNS[c].header, kSheetHeader);
  }

  std::uint32_t row = 0;
  for (const Finding& finding : all) {
    if (!keep(finding)) continue;
    // Row 0 is the header, so the n-th kept finding goes on row n and its sequence number in
    // column 0 is n, counting only findings `keep` accepts.
    ++row;
    if (Status s = book.start_row(row); !s) return s;
    const Location& where = finding.location;
    const auto severity = static_cast<XlsxStyle>(finding.severity);
    book.number(0, row, kTop);
    book.text(1, SEVERITY_LABELS[severity], kSeverity + severity);
    book.text(2, where.part, kTop);
    // Without a location text the paragraph is named by its one-based number, widened before
    // adding one so the sum cannot wrap; index 4 gives 第 5 段.
    if (where.location.empty()) {
      char numbered[32];
      const auto end = fmt::format_to_n(numbered, sizeof numbered, "第 {} 段",
                                        static_cast<std::uint64_t>(where.paragraph_index) + 1);
      book.text(3, std::string_view(numbered, end.out), kTopWrapped);
    } else {
      book.text(3, where.location, kTopWrapped);
    }
    book.text(4, where.preview, kTopWrapped);
    book.text(5, finding.rule_id, kTop);
    book.text(6, finding.expected, kTop);
    book.text(7, finding.actual, kTop);
    book.text(8, finding.message, kTopWrapped);
    // An empty text makes no shared string; with a style the writer puts a styled blank cell
    // instead.
    book.text(9, finding.certain ? "" : "是", kTop);
  }
  return {};
}

Status write_summary_sheet(XlsxPackageWriter& book, const std::vector<Finding>& findings,
                           const FindingSummary& summary, std::string_view source_file_name) {
  if (Status s = book.start_sheet(); !s) return s;
  if (Status s = book.start_row(0); !s) return s;
  book.text(0, "总体", kSummaryTitle);
  book.text(2, source_file_name);

  std::array<std::size_t, SEVERITY_COUNT> counts{};
  for (const Finding& finding : findings) ++counts[static_cast<std::size_t>(finding.severity)];
  // Severity rows are 1 to SEVERITY_COUNT; the total on row 5 and the headings on rows 7 and 8
  // must come after them, as start_row refuses a row at or below the last one.
  for (std::uint32_t s = 0; s < SEVERITY_COUNT; ++s) {
    if (Status started = book.start_row(1 + s); !started) return started;
    book.text(0, SEVERITY_LABELS[s], kSummarySeverity + s);
    book.number(1, static_cast<double>(counts[s]));
  }
  if (Status s = book.start_row(5); !s) return s;
  book.text(0, "合计", kSummaryBold);
  book.number(1, static_cast<double>(findings.size()));

  if (Status s = book.start_row(7); !s) return s;
  book.text(0, "按规则统计", kSummaryTitle);
  if (Status s = book.start_row(8); !s) return s;
  book.text(0, "规则", kSummaryHeader);
  book.text(1, "命中数", kSummaryHeader);
  book.text(2, "说明", kSummaryHeader);

  std::uint32_t row = kSummaryRuleRow;
  // A group gets a note in column 2 only when some of its findings were left unanchored.
  for (const RuleGroup& group : summary.groups) {
    if (Status s = book.start_row(row++); !s) return s;
    book.text(0, group.rule_id);
    book.number(1, static_cast<double>(group.total));
    if (group.omitted != 0) book.text(2, anchor_limit_note(group));
  }
  return {};
}

}  // namespace

std::vector<Finding> review_findings(const std::vector<Finding>& findings) {
  std::vector<Finding> review;
  for (const Finding& finding : findings) {
    if (finding.severity == Severity::Review) review.push_back(finding_clone(finding));
  }
  return review;
}

std::string anchor_limit_note(const RuleGroup& group) {
  if (group.omitted == 0) return {};
  // The count quoted is the examples kept, not the group's total: 20 examples gives 仅锚定前 20 处.
  std::string note = fmt::format("仅锚定前 {} 处，完整清单见 Excel", group.examples.size());
  const std::string_view id = group.rule_id;
  if (id.starts_with("font.") || id.starts_with("paragraph.")) {
    note += "；同类问题建议改样式批量处理";
  }
  return note;
}

XlsxError workbook_write_failed(const std::filesystem::path& path, std::string_view why) {
  return XlsxError{fmt::format("无法写入文件 {}：{}", path_message_text(path), why)};
}

Result<PendingOutput, XlsxError> write_pending_findings_workbook(
    const std::vector<Finding>& findings, const FindingSummary& summary,
    const std::filesystem::path& path, std::string_view source_file_name, WriteWatch* watch) {
  const std::filesystem::path folder = path.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      return unexpected(XlsxError{fmt::format("创建输出目录失败：{}", system_error_text(ec))});
    }
  }

  const XlsxSheet sheets[] = {
      {SUMMARY_SHEET_NAME, kSummaryColumnWidths, 0},
      {FINDINGS_SHEET_NAME, kFindingsColumnWidths, 1},
      {REVIEW_SHEET_NAME, kFindingsColumnWidths, 1},
  };
  // create checks sheet names, fills and limits and writes the fixed parts before any row, so a
  // bad layout fails here.
  auto created = XlsxPackageWriter::create(path.native(), {kFormats, sheets});
  if (!created) {
    return unexpected(
        XlsxError{fmt::format("无法创建文件 {}：{}", path_message_text(path), created.error())});
  }
  // Dropped unfinished on any failure, and its file with it.
  XlsxPackageWriter& book = **created;
  const auto failed = [&path](const Status& status) {
    return unexpected(workbook_write_failed(path, status.error()));
  };

  if (watch != nullptr) {
    // Every row of the three sheets, headers included.
    std::uint64_t rows = kSummaryRuleRow + summary.groups.size() + 2 + findings.size();
    for (const Finding& finding : findings) rows += finding.severity == Severity::Review ? 1 : 0;
    if (!watch->begin_stage(kWorkbookRowsShare, rows))
      return unexpected(XlsxError{kWritingStopped});
    // The rows take kWorkbookRowsShare of the part; the remaining 0.2 goes to the shared strings
    // stage the writer begins when completing.
    book.set_watch(watch, 1 - kWorkbookRowsShare);
  }
  if (Status s = write_summary_sheet(book, findings, summary, source_file_name); !s) {
    return failed(s);
  }
  const SortedFindings sorted = summary.sorted(findings);
  if (Status s = write_findings_sheet(book, sorted, [](const Finding&) { return true; }); !s) {
    return failed(s);
  }
  if (Status s = write_findings_sheet(
          book, sorted,
          [](const Finding& finding) { return finding.severity == Severity::Review; });
      !s) {
    return failed(s);
  }
  // complete writes any sheets not yet started and the shared strings, then hands back the
  // finished archive not yet in place.
  Result<PendingOutput> completed = book.complete();
  if (!completed) return failed(Status(fail(completed.error())));
  return std::move(*completed);
}

Result<std::filesystem::path, XlsxError> write_findings_workbook(
    const std::vector<Finding>& findings, const FindingSummary& summary,
    const std::filesystem::path& path, std::string_view source_file_name, WriteWatch* watch) {
  Result<PendingOutput, XlsxError> written =
      write_pending_findings_workbook(findings, summary, path, source_file_name, watch);
  if (!written) return unexpected(std::move(written).error());
  // place_output may take a numbered name when `path` is taken, so the path returned can differ
  // from `path`.
  Result<std::filesystem::path> placed = place_output(std::move(*written));
  if (!placed) return unexpected(workbook_write_failed(path, placed.error()));
  return std::move(*placed);
}

}  // namespace velqor
