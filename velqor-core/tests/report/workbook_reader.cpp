/*
 * Reads an .xlsx back into the plain Workbook structures. read_zip_entries inflates every ZIP
 * entry into a map by name, and parse_text turns one entry's XML into an owned tree of Node. The
 * lookup helpers then search that tree by local name at any depth. read_workbook must read the
 * shared strings before the sheets, because cells name strings by index. It turns styles.xml into
 * one CellStyle per cellXfs entry by joining font and fill ids. It then walks the sheets in
 * workbook order, finding each sheet's file through the relationship part. Missing row and cell
 * references are rebuilt from position.
 */
#include "workbook_reader.h"

#include <minizip/unzip.h>

#include <cctype>
#include <charconv>
#include <stdexcept>
#include <string_view>

#include <memory>

namespace velqor::testxlsx {
namespace {

// A small element tree: the writer's XML is plain (no DTD, no CDATA), so a short reader that
// knows nothing of this project's own XML module is enough, and keeps the tests independent.
struct Node {
  std::string name;                               // local name
  // Keys are local names, so a prefixed attribute such as r:id is stored as "id", and xml:space as
  // "space".
  std::map<std::string, std::string> attributes;  // by local name
  std::vector<std::unique_ptr<Node>> children;
  // All character data between this element's tags, concatenated in order; where it stood relative
  // to the children is not kept.
  std::string text;  // character data directly inside
  explicit operator bool() const { return true; }
};
using NodePtr = const Node*;

// Handles the five predefined entities and decimal or "#x" hexadecimal character references,
// writing a code point as one to four UTF-8 bytes by range. For example, "&#233;" gives cp 233,
// which encodes as 0xC3 (0xC0 | 233>>6) and then 0xA9 (0x80 | 233&0x3F).
std::string unescape(std::string_view raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size();) {
    if (raw[i] != '&') {
      out += raw[i++];
      continue;
    }
    const std::size_t semi = raw.find(';', i);
    // An ampersand without a later semicolon cannot be a reference.
    if (semi == std::string_view::npos) throw std::runtime_error("bad reference");
    const std::string_view ref = raw.substr(i + 1, semi - i - 1);
    if (ref == "lt")
      out += '<';
    else if (ref == "gt")
      out += '>';
    else if (ref == "amp")
      out += '&';
    else if (ref == "quot")
      out += '"';
    else if (ref == "apos")
      out += '\'';
    else if (!ref.empty() && ref[0] == '#') {
      unsigned long cp = 0;
      const bool hex = ref.size() > 1 && ref[1] == 'x';
      std::from_chars(ref.data() + (hex ? 2 : 1), ref.data() + ref.size(), cp, hex ? 16 : 10);
      if (cp < 0x80)
        out += static_cast<char>(cp);
      else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      }
    } else {
      throw std::runtime_error("unknown entity " + std::string(ref));
    }
    // Resumes after the semicolon, so the reference text itself is never copied.
    i = semi + 1;
  }
  return out;
}

// Drops everything up to the first colon: "r:id" becomes "id", and a name without a colon is
// returned whole.
std::string local_of(std::string_view qname) {
  const std::size_t colon = qname.find(':');
  return std::string(colon == std::string_view::npos ? qname : qname.substr(colon + 1));
}

// The returned root is a nameless document node at the bottom of the stack. The stack's top is the
// innermost open element, and character data, white space included, is appended to that element's
// text.
std::unique_ptr<Node> parse_text(std::string_view xml) {
  auto document = std::make_unique<Node>();
  std::vector<Node*> stack = {document.get()};
  std::size_t i = 0;
  while (i < xml.size()) {
    if (xml[i] != '<') {
      const std::size_t lt = xml.find('<', i);
      const std::size_t stop = lt == std::string_view::npos ? xml.size() : lt;
      stack.back()->text += unescape(xml.substr(i, stop - i));
      i = stop;
      continue;
    }
    // The tag runs to the first '>' after the '<'.
    const std::size_t gt = xml.find('>', i);
    if (gt == std::string_view::npos) throw std::runtime_error("unclosed tag");
    std::string_view tag = xml.substr(i + 1, gt - i - 1);
    i = gt + 1;
    // Declarations, processing instructions and comments leave no node.
    if (tag.starts_with("?") || tag.starts_with("!")) continue;
    if (tag.starts_with("/")) {
      // A size below 2 means only the document node is open, so there is nothing for this end tag
      // to close.
      if (stack.size() < 2 || stack.back()->name != local_of(tag.substr(1))) {
        throw std::runtime_error("mismatched end tag");
      }
      stack.pop_back();
      continue;
    }
    // A self-closing element such as <c s="2"/> becomes a child but is not pushed, so it takes
    // neither text nor children.
    const bool empty = tag.ends_with("/");
    if (empty) tag.remove_suffix(1);
    auto node = std::make_unique<Node>();
    std::size_t k = tag.find_first_of(" \t\r\n");
    node->name = local_of(tag.substr(0, k));
    // Attribute loop. The name runs up to '=', the character right after '=' is taken as the
    // quote, and the value runs to the next such quote. For `c r="B1" t="s"`, this gives r=B1 and
    // t=s.
    while (k != std::string_view::npos && k < tag.size()) {
      k = tag.find_first_not_of(" \t\r\n", k);
      if (k == std::string_view::npos) break;
      const std::size_t eq = tag.find('=', k);
      const char quote = tag[eq + 1];
      const std::size_t close = tag.find(quote, eq + 2);
      node->attributes[local_of(tag.substr(k, eq - k))] =
          unescape(tag.substr(eq + 2, close - eq - 2));
      k = close + 1;
    }
    Node* raw = node.get();
    stack.back()->children.push_back(std::move(node));
    if (!empty) stack.push_back(raw);
  }
  // Anything still above the document node here is an element that was opened but never closed.
  if (stack.size() != 1) throw std::runtime_error("unclosed element");
  return document;
}

// Throws when the part is absent. NodePtrs taken from the result stay valid only while the
// returned tree lives, which is why callers keep it in a named variable.
std::unique_ptr<Node> parse(const std::map<std::string, std::string>& entries,
                            const std::string& name) {
  auto it = entries.find(name);
  if (it == entries.end()) throw std::runtime_error("missing entry " + name);
  return parse_text(it->second);
}

// Depth-first, in document order, searching descendants at every depth but never the starting node
// itself.
void collect(NodePtr node, std::string_view local, std::vector<NodePtr>& out) {
  for (const auto& child : node->children) {
    if (child->name == local) out.push_back(child.get());
    collect(child.get(), local, out);
  }
}

std::vector<NodePtr> elements_named(NodePtr node, std::string_view local) {
  std::vector<NodePtr> out;
  // A null start yields an empty list, so a missing container such as <fonts> simply produces no
  // elements.
  if (node) collect(node, local, out);
  return out;
}

// First match at any depth. For example, fgColor is found even though it sits inside patternFill.
NodePtr first_named(NodePtr node, std::string_view local) {
  auto all = elements_named(node, local);
  return all.empty() ? nullptr : all.front();
}

// An absent attribute and an empty one both give "", so callers that must tell them apart test
// attributes.count directly.
std::string attr(NodePtr node, const std::string& local) {
  auto it = node->attributes.find(local);
  return it == node->attributes.end() ? std::string() : it->second;
}

// The node's own text comes first, then each child's full text in child order, recursively.
std::string text_content(NodePtr node) {
  std::string out = node->text;
  for (const auto& child : node->children) out += text_content(child.get());
  return out;
}

// A string item's text as Excel reads it: "_xHHHH_" stands for the character U+HHHH, which is
// how writers carry characters XML would otherwise change (a carriage return, for one).
std::string string_item_text(const std::string& text) {
  // Only a lowercase "_x", exactly four hex digits and a closing underscore form a sequence;
  // anything else is copied byte by byte. Four digits reach at most 0xFFFF, so three UTF-8 bytes
  // always suffice. For example, "_x005F_x000D_" decodes its first seven characters to "_", then
  // resumes at "x000D_", which no longer starts with "_x" and stays literal.
  const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (i + 7 <= text.size() && text.compare(i, 2, "_x") == 0 && hex(text[i + 2]) &&
        hex(text[i + 3]) && hex(text[i + 4]) && hex(text[i + 5]) && text[i + 6] == '_') {
      unsigned value = 0;
      std::from_chars(text.data() + i + 2, text.data() + i + 6, value, 16);
      if (value < 0x80) {
        out += static_cast<char>(value);
      } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
      } else {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
      }
      i += 7;
    } else {
      out += text[i++];
    }
  }
  return out;
}

double to_double(const std::string& text) {
  double value = 0;
  // from_chars leaves the value unchanged when it cannot parse, so empty or malformed text reads
  // as 0.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::size_t to_index(const std::string& text) {
  std::size_t value = 0;
  // As with to_double, empty text gives 0. A missing fontId or fillId therefore selects entry 0.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// 1 for "A7", 27 for "AA7".
int column_of(const std::string& ref) {
  int column = 0;
  // Leading capital letters are read in base 26 with digits 1 to 26, and the first digit stops the
  // loop. For example, "AB3" gives 1 for A, then 1*26+2 = 28 for B.
  for (std::size_t i = 0; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i) {
    column = column * 26 + (ref[i] - 'A' + 1);
  }
  return column;
}

std::string column_name(int column) {
  std::string name;
  // Inverse of column_of, taking letters from the right. For example, 28 gives 'A'+(27%26) = 'B',
  // then (27)/26 = 1 gives 'A', so the name is "AB". Zero gives "".
  for (; column > 0; column = (column - 1) / 26) {
    name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
  }
  return name;
}

}  // namespace

const CellStyle& Workbook::style_of(const Cell& cell) const {
  static const CellStyle kDefault;
  // A cell without a style index, or with an index past the parsed cellXfs, gets a static default
  // CellStyle: not bold, size 11, no fill.
  if (!cell.style || *cell.style >= styles.size()) return kDefault;
  return styles[*cell.style];
}

// A later entry with a duplicate name replaces the earlier one in the map. The archive is closed
// before every throw as well as on success.
std::map<std::string, std::string> read_zip_entries(const std::string& path) {
  unzFile zip = unzOpen64(path.c_str());
  if (zip == nullptr) throw std::runtime_error("cannot open " + path);
  std::map<std::string, std::string> entries;
  for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
    unz_file_info64 info;
    char name[1024];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzOpenCurrentFile(zip) != UNZ_OK) {
      unzClose(zip);
      throw std::runtime_error("bad entry in " + path);
    }
    std::string data;
    char buffer[65536];
    int n;
    while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) data.append(buffer, n);
    // The close runs even after a read error, since it is what reports a CRC mismatch once the
    // whole entry has been read.
    const int close_rc = unzCloseCurrentFile(zip);
    if (n < 0 || close_rc != UNZ_OK) {
      unzClose(zip);
      throw std::runtime_error(std::string("bad data in entry ") + name);
    }
    entries[name] = std::move(data);
  }
  unzClose(zip);
  return entries;
}

Workbook read_workbook(const std::string& path) {
  const auto entries = read_zip_entries(path);
  Workbook book;

  std::vector<std::string> strings;
  // The shared-string part is optional; without it, any cell of type "s" fails later in
  // strings.at.
  if (entries.count("xl/sharedStrings.xml")) {
    const auto sst = parse(entries, "xl/sharedStrings.xml");
    for (NodePtr si : elements_named(sst.get(), "si")) {
      std::string text;
      // All <t> elements under one <si>, rich-text runs included, are joined before the escape
      // sequences are decoded.
      for (NodePtr t : elements_named(si, "t")) text += text_content(t);
      strings.push_back(string_item_text(text));
    }
  }

  // Unlike shared strings, the styles part is required, and parse throws when it is missing.
  const auto styles = parse(entries, "xl/styles.xml");
  const NodePtr style_root = styles.get();
  std::vector<std::pair<bool, double>> fonts;
  for (NodePtr font : elements_named(first_named(style_root, "fonts"), "font")) {
    const NodePtr size = first_named(font, "sz");
    // A <b> element alone marks the font bold, whatever its val attribute says. A font without
    // <sz> counts as size 11.
    fonts.emplace_back(first_named(font, "b") != nullptr,
                       size ? to_double(attr(size, "val")) : 11.0);
  }
  std::vector<std::pair<std::string, std::string>> fills;
  for (NodePtr fill : elements_named(first_named(style_root, "fills"), "fill")) {
    const NodePtr pattern = first_named(fill, "patternFill");
    const NodePtr fg = first_named(fill, "fgColor");
    std::string rgb = fg ? attr(fg, "rgb") : std::string();
    // An eight-digit ARGB colour keeps only its last six digits: "FFE7E6E6" becomes "E7E6E6".
    if (rgb.size() == 8) rgb = rgb.substr(2);
    fills.emplace_back(pattern ? attr(pattern, "patternType") : std::string(), rgb);
  }
  // One CellStyle per xf, in order, so a cell's s attribute indexes book.styles directly. Font or
  // fill ids past the parsed lists leave the defaults in place.
  for (NodePtr xf : elements_named(first_named(style_root, "cellXfs"), "xf")) {
    CellStyle s;
    const std::size_t font_id = to_index(attr(xf, "fontId"));
    const std::size_t fill_id = to_index(attr(xf, "fillId"));
    if (font_id < fonts.size()) std::tie(s.bold, s.font_size) = fonts[font_id];
    if (fill_id < fills.size()) std::tie(s.pattern, s.fill_rgb) = fills[fill_id];
    if (const NodePtr align = first_named(xf, "alignment")) {
      s.vertical = attr(align, "vertical");
      s.wrap = attr(align, "wrapText") == "1";
    }
    book.styles.push_back(s);
  }

  // Sheet order and names from the workbook, files from its relationships.
  const auto rels = parse(entries, "xl/_rels/workbook.xml.rels");
  std::map<std::string, std::string> targets;
  // Maps each relationship Id to its Target, which is a path relative to the xl folder.
  for (NodePtr rel : elements_named(rels.get(), "Relationship")) {
    targets[attr(rel, "Id")] = attr(rel, "Target");
  }
  const auto workbook = parse(entries, "xl/workbook.xml");
  for (NodePtr sheet_node : elements_named(workbook.get(), "sheet")) {
    Sheet sheet;
    sheet.name = attr(sheet_node, "name");
    // The workbook writes the relationship as r:id, which local_of stores under "id"; it is a
    // different key from sheetId.
    const std::string rid = attr(sheet_node, "id");
    // A target such as worksheets/sheet1.xml is looked up as xl/worksheets/sheet1.xml.
    const auto xml = parse(entries, "xl/" + targets.at(rid));
    const NodePtr root = xml.get();
    for (NodePtr col : elements_named(root, "col")) {
      const int min = static_cast<int>(to_index(attr(col, "min")));
      const int max = static_cast<int>(to_index(attr(col, "max")));
      // A <col> covers min..max inclusive, so each column in that span receives the same width.
      for (int c = min; c <= max; ++c) sheet.column_widths[c] = to_double(attr(col, "width"));
    }
    if (const NodePtr pane = first_named(root, "pane")) sheet.pane = pane->attributes;
    // A row or cell without a reference is the one after the previous (ECMA-376 18.3.1.73, .4).
    int row_number = 0;
    // Rows are found at any depth under the sheet. An explicit r sets the row number; otherwise it
    // is the previous number plus one, starting from 0.
    for (NodePtr row : elements_named(root, "row")) {
      const std::string r = attr(row, "r");
      row_number = r.empty() ? row_number + 1 : static_cast<int>(to_index(r));
      // Reset for each row, so a row's first cell without a reference lands in column 1, "A".
      int column = 0;
      for (const auto& child : row->children) {
        if (child->name != "c") continue;
        const NodePtr c = child.get();
        Cell cell;
        cell.type = attr(c, "t");
        // Tested with count because attr cannot distinguish a missing s from an empty one.
        if (c->attributes.count("s")) cell.style = to_index(attr(c, "s"));
        const NodePtr v = first_named(c, "v");
        const NodePtr inline_string = first_named(c, "is");
        // Order of cases: an inline string first, then a cell with no <v> counts as blank (the
        // writer's <c s="2"/>), then a shared-string index, then the raw value text, as for
        // numbers.
        if (cell.type == "inlineStr" && inline_string) {
          for (NodePtr t : elements_named(inline_string, "t")) cell.text += text_content(t);
          cell.text = string_item_text(cell.text);
        } else if (!v) {
          cell.blank = true;
        } else if (cell.type == "s") {
          cell.text = strings.at(to_index(text_content(v)));
        } else {
          cell.text = text_content(v);
        }
        std::string ref = attr(c, "r");
        // For example, cells written as <c>, <c>, <c r="D1"> get columns 1, 2 and 4, and a
        // following unreferenced cell would be 5, which becomes "E" plus the row number.
        column = ref.empty() ? column + 1 : column_of(ref);
        if (ref.empty()) ref = column_name(column) + std::to_string(row_number);
        // Only rows holding at least one cell raise max_row, so a sheet of empty rows keeps 0.
        sheet.max_row = std::max(sheet.max_row, row_number);
        sheet.cells[ref] = std::move(cell);
      }
    }
    book.sheets.push_back(std::move(sheet));
  }
  return book;
}

}  // namespace velqor::testxlsx
