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
#include "result.h"

namespace velqor {

// Why the workbook could not be written: the writer's (or the system's) error text.
struct XlsxError {
  std::string text;
  friend bool operator==(const XlsxError&, const XlsxError&) = default;
};

// Background of a severity cell (RGB hex), indexed by the severity's value.
inline constexpr std::array<std::string_view, SEVERITY_COUNT> SEVERITY_FILLS = {
    "F4CCCC", "FCE5CD", "FFF2CC", "D9E2F3"};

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

// Most characters Excel keeps in one cell; longer texts are cut to it.
inline constexpr std::size_t kCellTextMaxChars = 32767;

// Writes the workbook for a run: `findings` in check order, `summary` from summarize_findings,
// `source_file_name` shown on the summary sheet (may be empty). Creates missing parent folders.
// The file is written under a temporary name beside `path` and renamed into place only when
// complete, so a failure never leaves a partial workbook under `path`.
Result<void, XlsxError> write_findings_workbook(const std::vector<Finding>& findings,
                                                const FindingSummary& summary,
                                                const std::filesystem::path& path,
                                                std::string_view source_file_name);

// Copies of the findings of severity review, in the order given.
std::vector<Finding> review_findings(const std::vector<Finding>& findings);

// Note for a group whose findings were not all anchored: "仅锚定前 {0} 处，完整清单见 Excel",
// plus "；同类问题建议改样式批量处理" for font. and paragraph. rules; empty when nothing was
// omitted.
std::string anchor_limit_note(const RuleGroup& group);

// A text as a cell can hold it: invalid UTF-8 replaced by U+FFFD, characters XML 1.0 cannot
// carry (controls other than tab, line feed and carriage return, U+FFFE, U+FFFF) dropped, and
// cut to kCellTextMaxChars (counted in UTF-16 units, as Excel counts).
std::string cell_text(std::string_view text);

}  // namespace velqor
