#include "report/xlsx_package.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "report/zip_write.h"
#include "text/numbers.h"
#include "text/pystr.h"
#include "xml/escape.h"

namespace velqor {

namespace {

// The workbook's parts go out at deflate level 1: the sheet XML is repetitive enough that the
// fast level compresses it nearly as well, at a fraction of the time.
constexpr ZipEntryOptions kEntryOptions{.level = 1};

// Sheet XML handed to the archive once this much has gathered. The sheets and the shared strings
// are compressed as they are written: a findings sheet runs to hundreds of bytes a row, and held
// whole until its entry closes it would be the largest block the run allocates.
constexpr std::size_t kFlushBytes = std::size_t{64} << 10;

// Most characters in a sheet name (Excel's limit).
constexpr std::size_t kSheetNameMaxChars = 31;

// The default font of the workbook: Excel's own default, whose digit is seven pixels wide.
constexpr double kDefaultFontSize = 11;
constexpr double kDigitPixels = 7;
// Pixels Excel adds to a column's width in characters (margins and the grid line).
constexpr double kColumnPaddingPixels = 5;

constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kDocumentRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A cell's text: anything XML cannot carry refuses it, to be cleaned by cell_text and written
// again.
constexpr XmlEscape kCellText{.unfit = XmlUnfit::refuse, .cell_escapes = true};

// Whether a text needs xml:space="preserve" to keep its leading or trailing white space.
bool has_edge_space(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  return !text.empty() && (space(text.front()) || space(text.back()));
}

template <typename T>
void append_number(std::string& out, T value) {
  char digits[32];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, error == std::errc() ? end : digits);
}

// The width Excel stores for a width shown in characters of the default font: the pixels of the
// characters and their padding, in digit widths, truncated to 1/256.
double stored_column_width(double characters) {
  if (characters <= 0) return 0;
  const double pixels = characters < 1
                            ? std::floor(characters * (kDigitPixels + kColumnPaddingPixels) + 0.5)
                            : std::floor(characters * kDigitPixels + 0.5) + kColumnPaddingPixels;
  return std::floor(pixels / kDigitPixels * 256) / 256;
}

std::string_view vertical_name(XlsxVertical vertical) {
  switch (vertical) {
    case XlsxVertical::Top:
      return "top";
    case XlsxVertical::Center:
      return "center";
    case XlsxVertical::Default:
      break;
  }
  return {};
}

// Whether Excel accepts `name` for a sheet.
bool is_valid_sheet_name(std::string_view name) {
  if (name.empty() || cell_text(name) != name) return false;
  if (name.find_first_of(":\\/?*[]") != std::string_view::npos) return false;
  std::size_t units = 0;
  for (std::size_t i = 0; i < name.size();) units += utf8_next(name, i) >= 0x10000 ? 2 : 1;
  return units <= kSheetNameMaxChars && name.front() != '\'' && name.back() != '\'';
}

// The fonts and fills that the formats use, each once, and each format's place in them.
struct StyleTables {
  std::vector<std::pair<bool, double>> fonts = {{false, kDefaultFontSize}};  // bold, size
  std::vector<std::string_view> fills;  // solid fills after "none" and "gray125"
  std::vector<std::pair<std::size_t, std::size_t>> format_font_fill;  // per format
};

StyleTables style_tables(std::span<const XlsxFormat> formats) {
  StyleTables tables;
  for (const XlsxFormat& format : formats) {
    const std::pair<bool, double> font = {
        format.bold, format.font_size > 0 ? format.font_size : kDefaultFontSize};
    auto found_font = std::find(tables.fonts.begin(), tables.fonts.end(), font);
    if (found_font == tables.fonts.end()) found_font = tables.fonts.insert(found_font, font);
    std::size_t fill = 0;
    if (!format.solid_fill.empty()) {
      auto found = std::find(tables.fills.begin(), tables.fills.end(), format.solid_fill);
      if (found == tables.fills.end()) found = tables.fills.insert(found, format.solid_fill);
      // Fills 0 and 1 are the two every workbook starts with.
      fill = 2 + static_cast<std::size_t>(found - tables.fills.begin());
    }
    tables.format_font_fill.emplace_back(
        static_cast<std::size_t>(found_font - tables.fonts.begin()), fill);
  }
  return tables;
}

std::string styles_xml(std::span<const XlsxFormat> formats) {
  const StyleTables tables = style_tables(formats);
  std::string xml(kXmlDeclaration);
  xml += fmt::format("<styleSheet xmlns=\"{}\">", kMainNamespace);
  xml += fmt::format("<fonts count=\"{}\">", tables.fonts.size());
  for (const auto& [bold, size] : tables.fonts) {
    xml += bold ? "<font><b/><sz val=\"" : "<font><sz val=\"";
    append_number(xml, size);
    xml += "\"/><name val=\"Calibri\"/><family val=\"2\"/></font>";
  }
  xml += fmt::format(
      "</fonts><fills count=\"{}\"><fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"gray125\"/></fill>",
      tables.fills.size() + 2);
  for (std::string_view rgb : tables.fills) {
    xml += "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF";
    append_xml_escaped(xml, rgb, kXmlAttribute);
    xml += "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
  }
  xml +=
      "</fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
      "</borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
      "borderId=\"0\"/></cellStyleXfs>";
  xml += fmt::format("<cellXfs count=\"{}\">", formats.size() + 1);
  xml += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
  for (std::size_t i = 0; i < formats.size(); ++i) {
    const auto [font, fill] = tables.format_font_fill[i];
    const std::string_view vertical = vertical_name(formats[i].vertical);
    const bool aligned = !vertical.empty() || formats[i].wrap;
    xml += fmt::format("<xf numFmtId=\"0\" fontId=\"{}\" fillId=\"{}\" borderId=\"0\" xfId=\"0\"",
                       font, fill);
    if (font != 0) xml += " applyFont=\"1\"";
    if (fill != 0) xml += " applyFill=\"1\"";
    if (!aligned) {
      xml += "/>";
      continue;
    }
    xml += " applyAlignment=\"1\"><alignment";
    if (!vertical.empty()) xml += fmt::format(" vertical=\"{}\"", vertical);
    if (formats[i].wrap) xml += " wrapText=\"1\"";
    xml += "/></xf>";
  }
  xml +=
      "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
      "</cellStyles><dxfs count=\"0\"/></styleSheet>";
  return xml;
}

std::string content_types_xml(std::size_t sheets) {
  std::string xml(kXmlDeclaration);
  xml +=
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
      "<Override PartName=\"/xl/sharedStrings.xml\" "
      "ContentType=\"application/"
      "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
  for (std::size_t n = 1; n <= sheets; ++n) {
    xml += fmt::format(
        "<Override PartName=\"/xl/worksheets/sheet{}.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/"
        ">",
        n);
  }
  xml += "</Types>";
  return xml;
}

std::string package_relationships_xml() {
  return fmt::format(
      "{}<Relationships xmlns=\"{}\"><Relationship Id=\"rId1\" Type=\"{}/officeDocument\" "
      "Target=\"xl/workbook.xml\"/></Relationships>",
      kXmlDeclaration, kRelationshipsNamespace, kDocumentRelationships);
}

std::string workbook_xml(std::span<const XlsxSheet> sheets) {
  std::string xml(kXmlDeclaration);
  xml += fmt::format(
      "<workbook xmlns=\"{}\" xmlns:r=\"{}\"><bookViews><workbookView/></bookViews><sheets>",
      kMainNamespace, kDocumentRelationships);
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    xml += "<sheet name=\"";
    append_xml_escaped(xml, sheets[i].name, kXmlAttribute);
    xml += fmt::format("\" sheetId=\"{}\" r:id=\"rId{}\"/>", i + 1, i + 1);
  }
  xml += "</sheets></workbook>";
  return xml;
}

// Sheets are rId1 ... rIdN, the styles rIdN+1, the shared strings rIdN+2.
std::string workbook_relationships_xml(std::size_t sheets) {
  std::string xml(kXmlDeclaration);
  xml += fmt::format("<Relationships xmlns=\"{}\">", kRelationshipsNamespace);
  for (std::size_t n = 1; n <= sheets; ++n) {
    xml += fmt::format(
        "<Relationship Id=\"rId{}\" Type=\"{}/worksheet\" Target=\"worksheets/sheet{}.xml\"/>", n,
        kDocumentRelationships, n);
  }
  xml += fmt::format(
      "<Relationship Id=\"rId{}\" Type=\"{}/styles\" Target=\"styles.xml\"/>"
      "<Relationship Id=\"rId{}\" Type=\"{}/sharedStrings\" Target=\"sharedStrings.xml\"/>",
      sheets + 1, kDocumentRelationships, sheets + 2, kDocumentRelationships);
  xml += "</Relationships>";
  return xml;
}

// Everything of a sheet before its first row.
std::string sheet_head_xml(const XlsxSheet& sheet, bool shown) {
  std::string xml(kXmlDeclaration);
  xml += fmt::format("<worksheet xmlns=\"{}\"><sheetViews><sheetView ", kMainNamespace);
  if (shown) xml += "tabSelected=\"1\" ";
  xml += "workbookViewId=\"0\"";
  if (sheet.frozen_rows == 0) {
    xml += "/>";
  } else {
    xml += fmt::format(
        "><pane ySplit=\"{}\" topLeftCell=\"A{}\" activePane=\"bottomLeft\" state=\"frozen\"/>"
        "<selection pane=\"bottomLeft\"/></sheetView>",
        sheet.frozen_rows, sheet.frozen_rows + 1);
  }
  xml += "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
  if (!sheet.column_widths.empty()) {
    xml += "<cols>";
    for (std::size_t c = 0; c < sheet.column_widths.size(); ++c) {
      xml += fmt::format("<col min=\"{}\" max=\"{}\" width=\"", c + 1, c + 1);
      append_number(xml, stored_column_width(sheet.column_widths[c]));
      xml += "\" customWidth=\"1\"/>";
    }
    xml += "</cols>";
  }
  xml += "<sheetData>";
  return xml;
}

constexpr std::string_view kSheetTail = "</sheetData></worksheet>";

// Appends the <si> item of a text that is as cell_text leaves it; false, with `out` as it was,
// when it is not.
bool append_string_item(std::string& out, std::string_view text) {
  const std::size_t mark = out.size();
  out += has_edge_space(text) ? "<si><t xml:space=\"preserve\">" : "<si><t>";
  if (!append_xml_escaped(out, text, kCellText)) {
    out.resize(mark);
    return false;
  }
  out += "</t></si>";
  return true;
}

}  // namespace

// The workbook's table of texts: each distinct text once, cells refer to it by its index. The
// findings repeat their labels, rule ids, messages and locations many times over, so the sheets
// shrink to a third and so does the time spent compressing them.
struct XlsxPackageWriter::SharedStrings {
  // The index of a text that comes out empty: the cell is a blank.
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  // Bytes of the blocks that keep the texts looked up by.
  static constexpr std::size_t kKeyBlockBytes = std::size_t{256} << 10;

  std::unordered_map<std::string_view, std::uint32_t> index;
  // A column's last text (a view of its kept copy) and its index.
  struct Recent {
    std::string_view text;
    std::uint32_t index = kEmpty;
  };
  std::array<Recent, 16> last_in_column;
  std::vector<std::unique_ptr<char[]>> key_blocks;
  char* key_block_next = nullptr;
  std::size_t key_block_left = 0;
  std::string items;  // the <si> elements, in index order
  std::uint32_t unique = 0;
  std::uint64_t references = 0;

  // The text's index, added when new. A findings sheet's rows repeat many of the texts of the
  // row above (the rule, its message, the part) column by column: each column's last text is
  // compared before the table is looked up.
  std::uint32_t index_of(std::string_view text, std::uint32_t column) {
    if (text.empty()) return kEmpty;
    Recent* recent = column < last_in_column.size() ? &last_in_column[column] : nullptr;
    if (recent && recent->text.data() != nullptr && recent->text == text) {
      if (recent->index != kEmpty) ++references;
      return recent->index;
    }
    auto found = index.find(text);
    if (found == index.end()) found = index.emplace(keep(text), add(text)).first;
    if (recent) *recent = {found->first, found->second};
    if (found->second != kEmpty) ++references;
    return found->second;
  }

 private:
  // Most texts are written as they are; the rest go through cell_text first.
  std::uint32_t add(std::string_view text) {
    if (text.size() > kCellTextMaxChars || !append_string_item(items, text)) {
      const std::string clean = cell_text(text);
      if (clean.empty()) return kEmpty;
      append_string_item(items, clean);
    }
    return unique++;
  }

  // A copy of `text` that lives as long as the table.
  std::string_view keep(std::string_view text) {
    if (text.size() > key_block_left) {
      const std::size_t size = std::max(text.size(), kKeyBlockBytes);
      key_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
      key_block_next = key_blocks.back().get();
      key_block_left = size;
    }
    char* at = key_block_next;
    std::copy(text.begin(), text.end(), at);
    key_block_next += text.size();
    key_block_left -= text.size();
    return {at, text.size()};
  }
};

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

XlsxPackageWriter::XlsxPackageWriter(std::unique_ptr<ZipWriter> zip, const XlsxLayout& layout)
    : zip_(std::move(zip)), layout_(layout), strings_(std::make_unique<SharedStrings>()) {
  buffer_.reserve(kFlushBytes + (std::size_t{64} << 10));
}

XlsxPackageWriter::~XlsxPackageWriter() = default;

Result<std::unique_ptr<XlsxPackageWriter>> XlsxPackageWriter::create(const std::string& destination,
                                                                     const XlsxLayout& layout) {
  if (layout.sheets.empty()) return fail("工作簿至少要有一张工作表");
  for (std::size_t i = 0; i < layout.sheets.size(); ++i) {
    const XlsxSheet& sheet = layout.sheets[i];
    if (!is_valid_sheet_name(sheet.name)) {
      return fail(fmt::format("工作表名无效：{}", utf8_with_replacement(sheet.name)));
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (layout.sheets[j].name == sheet.name) {
        return fail(fmt::format("工作表名重复：{}", sheet.name));
      }
    }
    if (sheet.column_widths.size() > kXlsxMaxColumns || sheet.frozen_rows >= kXlsxMaxRows) {
      return fail(fmt::format("工作表超出行列上限：{}", sheet.name));
    }
  }
  for (const XlsxFormat& format : layout.formats) {
    const std::string_view rgb = format.solid_fill;
    if (!rgb.empty() && (rgb.size() != 6 || !std::all_of(rgb.begin(), rgb.end(), is_hex_digit))) {
      return fail(fmt::format("填充色无效：{}", utf8_with_replacement(rgb)));
    }
  }

  Result<std::unique_ptr<ZipWriter>> zip = ZipWriter::create(destination);
  if (!zip) return fail(zip.error());
  std::unique_ptr<XlsxPackageWriter> writer(new XlsxPackageWriter(std::move(*zip), layout));
  const std::pair<std::string_view, std::string> parts[] = {
      {"[Content_Types].xml", content_types_xml(layout.sheets.size())},
      {"_rels/.rels", package_relationships_xml()},
      {"xl/workbook.xml", workbook_xml(layout.sheets)},
      {"xl/_rels/workbook.xml.rels", workbook_relationships_xml(layout.sheets.size())},
      {"xl/styles.xml", styles_xml(layout.formats)},
  };
  for (const auto& [name, xml] : parts) {
    if (Status s = writer->zip_->start_entry(name, kEntryOptions); !s) return fail(s.error());
    if (Status s = writer->zip_->write(xml); !s) return fail(s.error());
  }
  return writer;
}

Status XlsxPackageWriter::flush() {
  if (buffer_.empty()) return {};
  Status written = zip_->write(buffer_);
  buffer_.clear();
  return written;
}

Status XlsxPackageWriter::end_sheet() {
  if (!in_sheet_) return {};
  if (in_row_) buffer_ += "</row>";
  buffer_ += kSheetTail;
  in_sheet_ = false;
  in_row_ = false;
  return flush();
}

Status XlsxPackageWriter::start_sheet() {
  if (Status ended = end_sheet(); !ended) return ended;
  if (next_sheet_ >= layout_.sheets.size()) return fail("工作簿的工作表已全部写完");
  const std::size_t index = next_sheet_++;
  if (Status s = zip_->start_streamed_entry(fmt::format("xl/worksheets/sheet{}.xml", index + 1),
                                            kEntryOptions);
      !s) {
    return s;
  }
  buffer_ = sheet_head_xml(layout_.sheets[index], index == 0);
  in_sheet_ = true;
  last_row_ = -1;
  return {};
}

Status XlsxPackageWriter::start_row(std::uint32_t row) {
  if (!in_sheet_) return fail("没有正在写的工作表");
  if (row >= kXlsxMaxRows) {
    return fail(fmt::format("超出工作表的行数上限（{} 行）", kXlsxMaxRows));
  }
  if (static_cast<std::int64_t>(row) <= last_row_) return fail("工作表的行未按顺序写入");
  if (watch_ != nullptr && !watch_->advance(1)) return fail(kWritingStopped);
  if (in_row_) buffer_ += "</row>";
  if (buffer_.size() >= kFlushBytes) {
    if (Status s = flush(); !s) return s;
  }
  last_row_ = row;
  last_column_ = -1;
  written_column_ = -1;
  in_row_ = true;
  const auto [end, error] = std::to_chars(row_digits_, row_digits_ + sizeof row_digits_, row + 1);
  row_digits_size_ = error == std::errc() ? static_cast<std::size_t>(end - row_digits_) : 0;
  buffer_ += "<row r=\"";
  buffer_.append(row_digits_, row_digits_size_);
  buffer_ += "\">";
  return {};
}

bool XlsxPackageWriter::accept_cell(std::uint32_t column, XlsxStyle style) {
  if (!in_row_ || static_cast<std::int64_t>(column) <= last_column_ || column >= kXlsxMaxColumns ||
      style > layout_.formats.size()) {
    if (misuse_.empty()) misuse_ = "单元格未按顺序写入或超出工作表范围";
    return false;
  }
  last_column_ = column;
  return true;
}

// One cell's markup, gathered on the stack and added to the sheet at once: the longest cell
// (a three-letter column, a ten-digit row, style and string index, a number's shortest form)
// stays well inside it.
class XlsxPackageWriter::CellMarkup {
 public:
  void add(std::string_view text) {
    std::memcpy(end_, text.data(), text.size());
    end_ += text.size();
  }
  void add(char c) { *end_++ = c; }
  template <typename T>
  void add_number(T value) {
    const auto [end, error] = std::to_chars(end_, bytes_ + sizeof bytes_, value);
    if (error == std::errc()) end_ = end;
  }
  // "A", "B", ... "Z", "AA", ... for column 0, 1, ...
  void add_column_name(std::uint32_t column) {
    char letters[4];
    std::size_t count = 0;
    for (std::uint32_t n = column + 1; n > 0 && count < sizeof letters; n = (n - 1) / 26) {
      letters[count++] = static_cast<char>('A' + (n - 1) % 26);
    }
    while (count > 0) add(letters[--count]);
  }
  std::string_view view() const { return {bytes_, static_cast<std::size_t>(end_ - bytes_)}; }

 private:
  char bytes_[128];
  char* end_ = bytes_;
};

// Opens `<c r=".." s=".."`, leaving the tag open for a type or its end.
void XlsxPackageWriter::start_cell(CellMarkup& cell, std::uint32_t column, XlsxStyle style) {
  // A cell right after the previous one needs no reference (readers count on from it): a quarter
  // of a findings sheet's bytes, and most of what its compression cannot squeeze.
  if (static_cast<std::int64_t>(column) == written_column_ + 1) {
    cell.add("<c");
  } else {
    cell.add("<c r=\"");
    cell.add_column_name(column);
    cell.add(std::string_view(row_digits_, row_digits_size_));
    cell.add('"');
  }
  written_column_ = column;
  if (style != 0) {
    cell.add(" s=\"");
    cell.add_number(style);
    cell.add('"');
  }
}

void XlsxPackageWriter::text(std::uint32_t column, std::string_view text, XlsxStyle style) {
  if (!accept_cell(column, style)) return;
  const std::uint32_t index = strings_->index_of(text, column);
  if (index == SharedStrings::kEmpty) {
    if (style != 0) blank_unchecked(column, style);
    return;
  }
  CellMarkup cell;
  start_cell(cell, column, style);
  cell.add(" t=\"s\"><v>");
  cell.add_number(index);
  cell.add("</v></c>");
  buffer_ += cell.view();
}

void XlsxPackageWriter::number(std::uint32_t column, double value, XlsxStyle style) {
  if (!std::isfinite(value)) {
    if (misuse_.empty()) misuse_ = "单元格的数值无效";
    return;
  }
  if (!accept_cell(column, style)) return;
  CellMarkup cell;
  start_cell(cell, column, style);
  cell.add("><v>");
  // A whole number below 10^5 reads the same in integer digits as in the shortest form, which
  // never takes an exponent that short; the integer conversion costs a fraction. -0 keeps its sign.
  if (std::abs(value) < 1e5 && value == std::trunc(value) && !(value == 0 && std::signbit(value))) {
    cell.add_number(static_cast<std::int32_t>(value));
  } else {
    cell.add_number(value);
  }
  cell.add("</v></c>");
  buffer_ += cell.view();
}

void XlsxPackageWriter::blank(std::uint32_t column, XlsxStyle style) {
  if (!accept_cell(column, style)) return;
  blank_unchecked(column, style);
}

void XlsxPackageWriter::blank_unchecked(std::uint32_t column, XlsxStyle style) {
  CellMarkup cell;
  start_cell(cell, column, style);
  cell.add("/>");
  buffer_ += cell.view();
}

Status XlsxPackageWriter::finish() {
  if (Status s = write_last_parts(); !s) return s;
  return zip_->finish();
}

Result<PendingOutput> XlsxPackageWriter::complete() {
  if (Status s = write_last_parts(); !s) return fail(s.error());
  return zip_->complete();
}

Status XlsxPackageWriter::write_last_parts() {
  if (!misuse_.empty()) return fail(misuse_);
  while (next_sheet_ < layout_.sheets.size()) {
    if (Status s = start_sheet(); !s) return s;
  }
  if (Status s = end_sheet(); !s) return s;
  if (Status s = zip_->start_streamed_entry("xl/sharedStrings.xml", kEntryOptions); !s) return s;
  const std::string head =
      fmt::format("{}<sst xmlns=\"{}\" count=\"{}\" uniqueCount=\"{}\">", kXmlDeclaration,
                  kMainNamespace, strings_->references, strings_->unique);
  if (Status s = zip_->write(head); !s) return s;
  std::string_view items = strings_->items;
  if (watch_ != nullptr && !watch_->begin_stage(strings_share_, items.size())) {
    return fail(kWritingStopped);
  }
  // In slices, each counted: the table of a million findings' texts takes seconds to compress.
  while (!items.empty()) {
    const std::string_view slice = items.substr(0, kWatchedSliceBytes);
    items.remove_prefix(slice.size());
    if (Status s = zip_->write(slice); !s) return s;
    if (watch_ != nullptr && !watch_->advance(slice.size())) return fail(kWritingStopped);
  }
  return zip_->write("</sst>");
}

void XlsxPackageWriter::set_watch(WriteWatch* watch, double strings_share) {
  watch_ = watch;
  strings_share_ = strings_share;
}

const std::string& XlsxPackageWriter::written_path() const { return zip_->written_path(); }

}  // namespace velqor
