#include "report/xlsx.h"

#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include <fmt/format.h>

#include "text/pystr.h"

namespace velqor {

namespace {

// Rows a worksheet can hold, the header row included.
constexpr std::size_t kSheetMaxRows = LXW_ROW_MAX;
// Attempts at a fresh temporary name before giving up.
constexpr int kTempNameAttempts = 16;

constexpr std::string_view kHeaderFill = "E7E6E6";
constexpr double kSummaryTitleSize = 12;
constexpr std::array<double, 3> kSummaryColumnWidths = {30, 12, 52};

constexpr lxw_color_t hex_color(std::string_view hex) {
  lxw_color_t value = 0;
  for (char c : hex) {
    value <<= 4;
    if (c >= '0' && c <= '9') value |= static_cast<lxw_color_t>(c - '0');
    else if (c >= 'A' && c <= 'F') value |= static_cast<lxw_color_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') value |= static_cast<lxw_color_t>(c - 'a' + 10);
  }
  return value;
}

std::string system_error_text(int error_number) {
  return std::error_code(error_number, std::generic_category()).message();
}

XlsxError writer_error(lxw_error code) { return XlsxError{lxw_strerror(code)}; }

// The cell formats of the workbook; owned by the workbook that made them.
struct Formats {
  lxw_format* sheet_header = nullptr;
  lxw_format* top = nullptr;
  lxw_format* top_wrapped = nullptr;
  std::array<lxw_format*, SEVERITY_COUNT> severity{};
  lxw_format* summary_title = nullptr;
  lxw_format* summary_header = nullptr;
  lxw_format* summary_bold = nullptr;
  std::array<lxw_format*, SEVERITY_COUNT> summary_severity{};
};

lxw_format* solid_fill(lxw_format* format, std::string_view hex) {
  format_set_pattern(format, LXW_PATTERN_SOLID);
  format_set_bg_color(format, hex_color(hex));
  return format;
}

Formats make_formats(lxw_workbook* workbook) {
  Formats f;
  f.sheet_header = workbook_add_format(workbook);
  format_set_bold(f.sheet_header);
  solid_fill(f.sheet_header, kHeaderFill);
  format_set_align(f.sheet_header, LXW_ALIGN_VERTICAL_CENTER);

  f.top = workbook_add_format(workbook);
  format_set_align(f.top, LXW_ALIGN_VERTICAL_TOP);

  f.top_wrapped = workbook_add_format(workbook);
  format_set_align(f.top_wrapped, LXW_ALIGN_VERTICAL_TOP);
  format_set_text_wrap(f.top_wrapped);

  for (std::size_t s = 0; s < SEVERITY_COUNT; ++s) {
    f.severity[s] = workbook_add_format(workbook);
    format_set_align(f.severity[s], LXW_ALIGN_VERTICAL_TOP);
    solid_fill(f.severity[s], SEVERITY_FILLS[s]);

    f.summary_severity[s] = solid_fill(workbook_add_format(workbook), SEVERITY_FILLS[s]);
  }

  f.summary_title = workbook_add_format(workbook);
  format_set_bold(f.summary_title);
  format_set_font_size(f.summary_title, kSummaryTitleSize);

  f.summary_header = workbook_add_format(workbook);
  format_set_bold(f.summary_header);
  solid_fill(f.summary_header, kHeaderFill);

  f.summary_bold = workbook_add_format(workbook);
  format_set_bold(f.summary_bold);
  return f;
}

bool is_xml_char(char32_t cp);

// Whether cell_text would return the text unchanged, so that it can be written as it is.
bool is_cell_ready(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t cp = utf8_next_maximal(text, i);
    if (!is_xml_char(cp)) return false;
    // A replacement character stands for an ill-formed sequence unless it was written as one.
    if (cp == 0xFFFD && text.substr(start, i - start) != "\xEF\xBF\xBD") return false;
    units += cp >= 0x10000 ? 2 : 1;
    if (units > kCellTextMaxChars) return false;
  }
  return true;
}

// Writes a text cell through cell_text. An empty text with a format becomes a formatted blank.
lxw_error put_text(lxw_worksheet* sheet, std::size_t row, lxw_col_t col, std::string_view text,
                   lxw_format* format) {
  const std::string clean = cell_text(text);
  return worksheet_write_string(sheet, static_cast<lxw_row_t>(row), col, clean.c_str(), format);
}

// put_text for a finding's own text: most need no cleaning and are written without a copy.
lxw_error put_field(lxw_worksheet* sheet, std::size_t row, lxw_col_t col, const std::string& text,
                    lxw_format* format) {
  if (!is_cell_ready(text)) return put_text(sheet, row, col, std::string_view(text), format);
  return worksheet_write_string(sheet, static_cast<lxw_row_t>(row), col, text.c_str(), format);
}

lxw_error put_number(lxw_worksheet* sheet, std::size_t row, lxw_col_t col, double value,
                     lxw_format* format) {
  return worksheet_write_number(sheet, static_cast<lxw_row_t>(row), col, value, format);
}

// Stops the enclosing function with the writer's error when a call fails.
#define VELQOR_LXW_TRY(call)                                                  \
  do {                                                                        \
    if (const lxw_error lxw_try_code = (call); lxw_try_code != LXW_NO_ERROR) { \
      return unexpected(writer_error(lxw_try_code));                          \
    }                                                                         \
  } while (false)

// Writes the findings `keep` accepts, in the order given; the review list reads the report order
// through it rather than from a copy of its findings.
template <typename Keep>
Result<void, XlsxError> write_findings_sheet(lxw_worksheet* sheet, const Formats& formats,
                                             const SortedFindings& all, Keep keep) {
  const auto rows = static_cast<std::size_t>(std::count_if(all.begin(), all.end(), keep));
  // Checked here so that the writer is never asked for a row it refuses (and complains about).
  if (rows >= kSheetMaxRows) {
    return unexpected(writer_error(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE));
  }
  for (std::size_t c = 0; c < FINDINGS_SHEET_COLUMNS.size(); ++c) {
    const auto col = static_cast<lxw_col_t>(c);
    VELQOR_LXW_TRY(put_text(sheet, 0, col, FINDINGS_SHEET_COLUMNS[c].header,
                            formats.sheet_header));
    VELQOR_LXW_TRY(
        worksheet_set_column(sheet, col, col, FINDINGS_SHEET_COLUMNS[c].width, nullptr));
  }
  worksheet_freeze_panes(sheet, 1, 0);

  std::size_t row = 0;
  for (const Finding& finding : all) {
    if (!keep(finding)) continue;
    ++row;
    const Location& where = finding.location;
    const auto severity = static_cast<std::size_t>(finding.severity);
    std::string numbered;
    if (where.location.empty()) {
      numbered = fmt::format("第 {} 段", static_cast<std::uint64_t>(where.paragraph_index) + 1);
    }
    const std::string& location = where.location.empty() ? numbered : where.location;
    VELQOR_LXW_TRY(put_number(sheet, row, 0, static_cast<double>(row), formats.top));
    VELQOR_LXW_TRY(put_text(sheet, row, 1, SEVERITY_LABELS[severity], formats.severity[severity]));
    VELQOR_LXW_TRY(put_field(sheet, row, 2, where.part, formats.top));
    VELQOR_LXW_TRY(put_field(sheet, row, 3, location, formats.top_wrapped));
    VELQOR_LXW_TRY(put_field(sheet, row, 4, where.preview, formats.top_wrapped));
    VELQOR_LXW_TRY(put_field(sheet, row, 5, finding.rule_id, formats.top));
    VELQOR_LXW_TRY(put_field(sheet, row, 6, finding.expected, formats.top));
    VELQOR_LXW_TRY(put_field(sheet, row, 7, finding.actual, formats.top));
    VELQOR_LXW_TRY(put_field(sheet, row, 8, finding.message, formats.top_wrapped));
    VELQOR_LXW_TRY(put_text(sheet, row, 9, finding.certain ? "" : "是", formats.top));
  }
  return {};
}

Result<void, XlsxError> write_summary_sheet(lxw_worksheet* sheet, const Formats& formats,
                                            const std::vector<Finding>& findings,
                                            const FindingSummary& summary,
                                            std::string_view source_file_name) {
  if (summary.groups.size() + 9 > kSheetMaxRows) {
    return unexpected(writer_error(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE));
  }
  for (std::size_t c = 0; c < kSummaryColumnWidths.size(); ++c) {
    const auto col = static_cast<lxw_col_t>(c);
    VELQOR_LXW_TRY(worksheet_set_column(sheet, col, col, kSummaryColumnWidths[c], nullptr));
  }

  VELQOR_LXW_TRY(put_text(sheet, 0, 0, "总体", formats.summary_title));
  if (!source_file_name.empty()) {
    VELQOR_LXW_TRY(put_text(sheet, 0, 2, source_file_name, nullptr));
  }

  std::array<std::size_t, SEVERITY_COUNT> counts{};
  for (const Finding& finding : findings) ++counts[static_cast<std::size_t>(finding.severity)];
  for (std::size_t s = 0; s < SEVERITY_COUNT; ++s) {
    VELQOR_LXW_TRY(put_text(sheet, 1 + s, 0, SEVERITY_LABELS[s], formats.summary_severity[s]));
    VELQOR_LXW_TRY(put_number(sheet, 1 + s, 1, static_cast<double>(counts[s]), nullptr));
  }
  VELQOR_LXW_TRY(put_text(sheet, 5, 0, "合计", formats.summary_bold));
  VELQOR_LXW_TRY(put_number(sheet, 5, 1, static_cast<double>(findings.size()), nullptr));

  VELQOR_LXW_TRY(put_text(sheet, 7, 0, "按规则统计", formats.summary_title));
  VELQOR_LXW_TRY(put_text(sheet, 8, 0, "规则", formats.summary_header));
  VELQOR_LXW_TRY(put_text(sheet, 8, 1, "命中数", formats.summary_header));
  VELQOR_LXW_TRY(put_text(sheet, 8, 2, "说明", formats.summary_header));

  std::size_t row = 9;
  for (const RuleGroup& group : summary.groups) {
    VELQOR_LXW_TRY(put_text(sheet, row, 0, group.rule_id, nullptr));
    VELQOR_LXW_TRY(put_number(sheet, row, 1, static_cast<double>(group.total), nullptr));
    if (group.omitted != 0) {
      VELQOR_LXW_TRY(put_text(sheet, row, 2, anchor_limit_note(group), nullptr));
    }
    ++row;
  }
  return {};
}

#undef VELQOR_LXW_TRY

// Creates an empty file of a fresh name beside `target`; the writer then fills it. Made here
// rather than by the writer so that a folder we cannot write to is reported in our words and
// an existing file (or link) of that name is never followed.
Result<std::filesystem::path, XlsxError> create_temp_sibling(const std::filesystem::path& target) {
  static std::atomic<std::uint64_t> counter{0};
  const std::filesystem::path folder = target.parent_path();
  int last_error = EEXIST;
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    // Short and independent of the target's name, which may already be near the system's
    // limit on name length.
    const std::string name = fmt::format(".xlsx-{}-{}.tmp", static_cast<long>(::getpid()),
                                         counter.fetch_add(1, std::memory_order_relaxed));
    std::filesystem::path candidate = folder.empty() ? std::filesystem::path(name) : folder / name;
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0644);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    last_error = errno;
    if (last_error != EEXIST) break;
  }
  return unexpected(XlsxError{
      fmt::format("无法创建文件 {}：{}", target.string(), system_error_text(last_error))});
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// XML 1.0's Char production, for code points that valid UTF-8 can carry.
bool is_xml_char(char32_t cp) {
  if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
  return cp != 0xFFFE && cp != 0xFFFF;
}

}  // namespace

std::string cell_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t units = 0;  // UTF-16 units kept so far
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = utf8_next_maximal(text, i);
    if (!is_xml_char(cp)) continue;
    const std::size_t width = cp >= 0x10000 ? 2 : 1;
    if (units + width > kCellTextMaxChars) break;
    units += width;
    utf8_append(out, cp);
  }
  return out;
}

std::vector<Finding> review_findings(const std::vector<Finding>& findings) {
  std::vector<Finding> review;
  for (const Finding& finding : findings) {
    if (finding.severity == Severity::Review) review.push_back(finding_clone(finding));
  }
  return review;
}

std::string anchor_limit_note(const RuleGroup& group) {
  if (group.omitted == 0) return {};
  std::string note = fmt::format("仅锚定前 {} 处，完整清单见 Excel", group.examples.size());
  const std::string_view id = group.rule_id;
  if (id.starts_with("font.") || id.starts_with("paragraph.")) {
    note += "；同类问题建议改样式批量处理";
  }
  return note;
}

Result<void, XlsxError> write_findings_workbook(const std::vector<Finding>& findings,
                                                const FindingSummary& summary,
                                                const std::filesystem::path& path,
                                                std::string_view source_file_name) {
  const std::filesystem::path folder = path.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      return unexpected(XlsxError{fmt::format("创建输出目录失败：{}", ec.message())});
    }
  }

  auto temp = create_temp_sibling(path);
  if (!temp.ok()) return unexpected(std::move(temp).error());
  const std::filesystem::path temp_path = *temp;

  // Rows go to the file as they are written and strings inline, so a run with many findings
  // holds no cell table or shared-string table in memory. Every sheet is written top to bottom,
  // row after row, which this mode requires.
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* workbook = workbook_new_opt(temp_path.c_str(), &options);
  if (workbook == nullptr) {
    remove_quietly(temp_path);
    return unexpected(writer_error(LXW_ERROR_MEMORY_MALLOC_FAILED));
  }
  // Drops the workbook unwritten, and the temporary file with it.
  const auto abandon = [&](XlsxError error) -> Result<void, XlsxError> {
    lxw_workbook_free(workbook);
    remove_quietly(temp_path);
    return unexpected(std::move(error));
  };

  const Formats formats = make_formats(workbook);
  lxw_worksheet* summary_sheet = workbook_add_worksheet(workbook, SUMMARY_SHEET_NAME.data());
  lxw_worksheet* findings_sheet = workbook_add_worksheet(workbook, FINDINGS_SHEET_NAME.data());
  lxw_worksheet* review_sheet = workbook_add_worksheet(workbook, REVIEW_SHEET_NAME.data());
  if (summary_sheet == nullptr || findings_sheet == nullptr || review_sheet == nullptr) {
    return abandon(writer_error(LXW_ERROR_MEMORY_MALLOC_FAILED));
  }

  if (auto r = write_summary_sheet(summary_sheet, formats, findings, summary, source_file_name);
      !r.ok()) {
    return abandon(r.error());
  }
  const SortedFindings sorted = summary.sorted(findings);
  if (auto r = write_findings_sheet(findings_sheet, formats, sorted,
                                    [](const Finding&) { return true; });
      !r.ok()) {
    return abandon(r.error());
  }
  if (auto r = write_findings_sheet(
          review_sheet, formats, sorted,
          [](const Finding& finding) { return finding.severity == Severity::Review; });
      !r.ok()) {
    return abandon(r.error());
  }

  // workbook_close writes the file and frees the workbook, whether it succeeds or not.
  if (const lxw_error code = workbook_close(workbook); code != LXW_NO_ERROR) {
    remove_quietly(temp_path);
    return unexpected(writer_error(code));
  }
  std::error_code ec;
  std::filesystem::rename(temp_path, path, ec);
  if (ec) {
    remove_quietly(temp_path);
    return unexpected(XlsxError{fmt::format("无法写入文件 {}：{}", path.string(), ec.message())});
  }
  return {};
}

}  // namespace velqor
