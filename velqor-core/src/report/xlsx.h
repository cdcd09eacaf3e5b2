// The findings workbook: a summary sheet, every finding in report order, and the review list.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "findings/finding.h"
#include "findings/summary.h"
#include "report/write_watch.h"
#include "report/xlsx_package.h"
#include "result.h"

namespace velqor {

// Why the workbook could not be written: the writer's (or the system's) error text.
struct XlsxError {
  std::string text;
  friend bool operator==(const XlsxError&, const XlsxError&) = default;
};

// Background of a severity cell (RGB hex), indexed by the severity's value.
inline constexpr std::array<std::string_view, SEVERITY_COUNT> SEVERITY_FILLS = {"F4CCCC", "FCE5CD",
                                                                                "FFF2CC", "D9E2F3"};

// One column of a findings sheet: its header text and width in Excel character units.
struct FindingsSheetColumn {
  std::string_view header;
  double width;
};

inline constexpr std::array<FindingsSheetColumn, 10> FINDINGS_SHEET_COLUMNS = {{
    {"序号", 6},
    {"严重度", 11},
    {"部件", 10},
    {"位置", 34},
    {"原文预览", 30},
    {"规则", 26},
    {"应为", 20},
    {"实为", 20},
    {"修改建议", 46},
    {"需人工确认", 11},
}};

// Sheet names, in workbook order.
inline constexpr std::string_view SUMMARY_SHEET_NAME = "汇总";
inline constexpr std::string_view FINDINGS_SHEET_NAME = "问题清单";
inline constexpr std::string_view REVIEW_SHEET_NAME = "需人工复核";

// Writes the workbook for a run: `findings` in check order, `summary` made from them by
// summarize_findings, `source_file_name` shown on the summary sheet (may be empty). Creates
// missing parent folders. The file has no name while it is written and is put in place only when
// complete, so a failure never leaves a partial workbook; nothing that stands at
// `path` is ever replaced: the workbook then takes the next free numbered name. Returns the path
// written.
// `watch`, when given, watches the writing in two stages: the rows written (kWorkbookRowsShare of
// the part) and the shared strings; when it says stop, the error is kWritingStopped and nothing is
// left behind.
Result<std::filesystem::path, XlsxError> write_findings_workbook(
    const std::vector<Finding>& findings, const FindingSummary& summary,
    const std::filesystem::path& path, std::string_view source_file_name,
    WriteWatch* watch = nullptr);
// The same, except that the finished workbook is handed over, not yet in place: for a run that
// puts it in place together with its commented copy (place_output_pair).
Result<PendingOutput, XlsxError> write_pending_findings_workbook(
    const std::vector<Finding>& findings, const FindingSummary& summary,
    const std::filesystem::path& path, std::string_view source_file_name,
    WriteWatch* watch = nullptr);

// The error of a workbook that could not be written or put in place at `path`, around the
// writer's or the system's text.
XlsxError workbook_write_failed(const std::filesystem::path& path, std::string_view why);

// Share of the workbook's writing taken by its rows; the shared strings take the rest.
inline constexpr double kWorkbookRowsShare = 0.8;

// Copies of the findings of severity review, in the order given.
std::vector<Finding> review_findings(const std::vector<Finding>& findings);

// Note for a group whose findings were not all anchored: "仅锚定前 {0} 处，完整清单见 Excel",
// plus "；同类问题建议改样式批量处理" for font. and paragraph. rules; empty when nothing was
// omitted.
std::string anchor_limit_note(const RuleGroup& group);

}  // namespace velqor
