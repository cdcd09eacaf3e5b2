// Reads back what a workbook holds (sheets, cells, column widths, panes, cell formats) from its
// XML, for the workbook tests.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velqor::testxlsx {

struct CellStyle {
  bool bold = false;
  double font_size = 11;
  std::string pattern;   // "solid" or empty
  std::string fill_rgb;  // "F4CCCC" (alpha dropped) or empty
  std::string vertical;  // "top", "center" or empty
  bool wrap = false;
};

struct Cell {
  std::string type;  // "s" shared string, "inlineStr" inline string, "" number or blank
  std::string text;  // the string, or the number as written; empty for a blank
  bool blank = false;
  std::optional<std::size_t> style;  // index into Workbook::styles
};

struct Sheet {
  std::string name;
  std::map<std::string, Cell> cells;        // by reference, "A1"
  std::map<int, double> column_widths;      // 1-based column -> width as written
  std::map<std::string, std::string> pane;  // attributes of <pane>, empty when none
  int max_row = 0;
};

struct Workbook {
  std::vector<Sheet> sheets;
  std::vector<CellStyle> styles;  // cellXfs in order
  const CellStyle& style_of(const Cell& cell) const;
};

// Every entry of a ZIP archive, by name; throws std::runtime_error when it cannot be read.
std::map<std::string, std::string> read_zip_entries(const std::string& path);

// Parses an .xlsx file; throws std::runtime_error on anything unexpected.
Workbook read_workbook(const std::string& path);

}  // namespace velqor::testxlsx
