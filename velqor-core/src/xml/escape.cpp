#include "xml/escape.h"

#include <array>
#include <cstddef>

#include "text/numbers.h"
#include "text/pystr.h"

namespace velqor {
namespace {

// Which bytes a set of options must look at; every other byte is copied with its run. The index
// is quotes | cell_escapes << 1 | (unfit != keep) << 2.
constexpr std::array<std::array<bool, 256>, 8> kSpecialBytes = [] {
  std::array<std::array<bool, 256>, 8> tables{};
  for (std::size_t index = 0; index < tables.size(); ++index) {
    std::array<bool, 256>& special = tables[index];
    special['&'] = special['<'] = special['>'] = true;
    if (index & 1) special['"'] = true;
    if (index & 2) special['_'] = special['\r'] = true;
    if (index & 4) {
      // Controls, and 0xEF, which may begin U+FFFE or U+FFFF.
      for (std::size_t b = 0; b < 0x20; ++b) special[b] = true;
      special[0xEF] = true;
    }
  }
  return tables;
}();

// Whether `text` at `i` reads "_xHHHH_", which Excel takes for the character U+HHHH.
bool starts_cell_escape(std::string_view text, std::size_t i) {
  return i + 7 <= text.size() && text[i] == '_' && text[i + 1] == 'x' &&
         is_hex_digit(text[i + 2]) && is_hex_digit(text[i + 3]) && is_hex_digit(text[i + 4]) &&
         is_hex_digit(text[i + 5]) && text[i + 6] == '_';
}

// The escaper proper, over a text that is well-formed UTF-8 unless `options.unfit` is keep.
bool append_escaped_checked(std::string& out, std::string_view text, XmlEscape options) {
  const bool check = options.unfit != XmlUnfit::keep;
  const std::array<bool, 256>& special =
      kSpecialBytes[(options.quotes ? 1 : 0) | (options.cell_escapes ? 2 : 0) | (check ? 4 : 0)];
  const std::size_t mark = out.size();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char b = bytes[i];
    if (!special[b]) continue;
    out.append(text.data() + plain_from, i - plain_from);
    plain_from = i + 1;
    switch (b) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '_':
        out += starts_cell_escape(text, i) ? "_x005F_" : "_";
        break;
      case '\r':
        out += options.cell_escapes ? "_x000D_" : "\r";
        break;
      case '\t':
      case '\n':
        out += static_cast<char>(b);
        break;
      case 0xEF:
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF; other EF sequences are ordinary. The text
        // is well-formed here, so two bytes follow.
        if (bytes[i + 1] == 0xBF && (bytes[i + 2] == 0xBE || bytes[i + 2] == 0xBF)) {
          if (options.unfit == XmlUnfit::refuse) {
            out.resize(mark);
            return false;
          }
          i += 2;
          plain_from = i + 1;
          break;
        }
        out += static_cast<char>(b);
        break;
      default:  // a control character XML cannot hold
        if (options.unfit == XmlUnfit::refuse) {
          out.resize(mark);
          return false;
        }
    }
  }
  out.append(text.data() + plain_from, text.size() - plain_from);
  return true;
}

}  // namespace

bool append_xml_escaped(std::string& out, std::string_view text, XmlEscape options) {
  if (options.unfit != XmlUnfit::keep && utf8_valid_prefix(text) != text.size()) {
    if (options.unfit == XmlUnfit::refuse) return false;
    return append_escaped_checked(out, utf8_with_replacement(text), options);
  }
  return append_escaped_checked(out, text, options);
}

std::string xml_escaped(std::string_view text, XmlEscape options) {
  std::string out;
  out.reserve(text.size());
  append_xml_escaped(out, text, options);
  return out;
}

}  // namespace velqor
