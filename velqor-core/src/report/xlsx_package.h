// A streaming writer of XLSX workbooks: the formats and sheets are declared first, then each
// sheet is written row by row into a ZIP archive; each distinct text is kept once, in the
// workbook's shared-string table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "report/output_file.h"
#include "report/write_watch.h"
#include "result.h"

namespace velqor {

class ZipWriter;

// Rows and columns a worksheet holds.
inline constexpr std::uint32_t kXlsxMaxRows = 1'048'576;
inline constexpr std::uint32_t kXlsxMaxColumns = 16'384;

// Most characters Excel keeps in one cell (counted in UTF-16 units); longer texts are cut to it.
inline constexpr std::size_t kCellTextMaxChars = 32767;

// A text as a cell can hold it: invalid UTF-8 replaced by U+FFFD, characters XML 1.0 cannot
// carry (controls other than tab, line feed and carriage return, U+FFFE, U+FFFF) dropped, and
// cut to kCellTextMaxChars (counted in UTF-16 units, as Excel counts).
std::string cell_text(std::string_view text);

enum class XlsxVertical : std::uint8_t { Default, Top, Center };

// A cell format. What is not set stays at the workbook's defaults: Calibri 11, no fill, bottom
// alignment, no wrapping.
struct XlsxFormat {
  bool bold = false;
  double font_size = 0;           // points; 0 for the default size
  std::string_view solid_fill{};  // background "RRGGBB"; empty for none
  XlsxVertical vertical = XlsxVertical::Default;
  bool wrap = false;
};

// Index of a cell format: 0 is the default format, XlsxLayout::formats[i] is i + 1.
using XlsxStyle = std::uint32_t;

struct XlsxSheet {
  std::string_view name;                  // 1 to 31 characters, none of : \ / ? * [ ]
  std::span<const double> column_widths;  // columns A, B, ... in Excel's character units
  std::uint32_t frozen_rows = 0;          // rows kept in view at the top
};

// What a workbook holds apart from its cells. Borrows every text and list until finish().
struct XlsxLayout {
  std::span<const XlsxFormat> formats;
  std::span<const XlsxSheet> sheets;  // in workbook order; the first is the one shown
};

// Writes a workbook to a file it creates through ZipWriter: nothing appears under the
// destination's name before finish(), and nothing that stands there is ever replaced (the
// workbook then takes the next free numbered name; written_path() says which); complete() hands
// the finished file over unplaced instead.
//
// The sheets are written in the order declared, each from start_sheet() on, row after row in
// ascending order, the cells of a row in ascending columns. Errors are finished texts (the
// system's words for a failed write).
class XlsxPackageWriter {
 public:
  // Creates the archive and writes the parts that do not depend on the cells.
  static Result<std::unique_ptr<XlsxPackageWriter>> create(const std::string& destination,
                                                           const XlsxLayout& layout);
  ~XlsxPackageWriter();  // unfinished: the archive is abandoned and removed
  XlsxPackageWriter(const XlsxPackageWriter&) = delete;
  XlsxPackageWriter& operator=(const XlsxPackageWriter&) = delete;

  // Ends the current sheet and starts the next declared one.
  Status start_sheet();
  // Starts row `row` (0 for the first) of the current sheet.
  Status start_row(std::uint32_t row);

  // Cells of the current row; `column` 0 is column A. A text is written as cell_text makes it;
  // one that comes out empty is a blank cell when it has a format and no cell at all otherwise.
  // Texts are copied: the views need not outlive the call.
  void text(std::uint32_t column, std::string_view text, XlsxStyle style = 0);
  void number(std::uint32_t column, double value, XlsxStyle style = 0);
  // An empty cell that shows its format (a fill or an alignment).
  void blank(std::uint32_t column, XlsxStyle style);

  // Counts the rows written on `watch` (a stage the caller begins) and makes the shared strings
  // the watch's next stage, taking `strings_share` of the part. When the watch says stop, the
  // call that counted fails with kWritingStopped; dropped, the writer leaves nothing behind.
  void set_watch(WriteWatch* watch, double strings_share);

  // Ends the last sheet, writes the sheets never started as empty ones, and puts the file in
  // place.
  Status finish();
  // The same, except that the finished file is handed over, not yet in place.
  Result<PendingOutput> complete();
  // After a successful finish(): where the workbook now lies.
  const std::string& written_path() const;

 private:
  XlsxPackageWriter(std::unique_ptr<ZipWriter> zip, const XlsxLayout& layout);
  Status end_sheet();
  // Ends the last sheet, writes the sheets never started and the shared strings: all but the
  // archive's end.
  Status write_last_parts();
  Status flush();
  // Whether a cell may go at `column` of the current row; records the misuse when not.
  bool accept_cell(std::uint32_t column, XlsxStyle style);
  class CellMarkup;
  void start_cell(CellMarkup& cell, std::uint32_t column, XlsxStyle style);
  void blank_unchecked(std::uint32_t column, XlsxStyle style);

  std::unique_ptr<ZipWriter> zip_;
  XlsxLayout layout_;
  std::string buffer_;  // the current sheet's XML not yet handed to the archive
  std::size_t next_sheet_ = 0;
  bool in_sheet_ = false;
  bool in_row_ = false;
  std::int64_t last_row_ = -1;        // in the current sheet
  std::int64_t last_column_ = -1;     // in the current row
  std::int64_t written_column_ = -1;  // of the last cell written in the current row
  char row_digits_[12] = {};          // the current row's number as written, "1" for row 0
  std::size_t row_digits_size_ = 0;
  struct SharedStrings;
  std::unique_ptr<SharedStrings> strings_;
  std::string misuse_;  // the first call out of order or out of range, reported by finish()
  WriteWatch* watch_ = nullptr;
  double strings_share_ = 0;
};

}  // namespace velqor
