#include "xml/escape.h"

#include <array>
#include <cstddef>
#include <utility>

#include "text/numbers.h"
#include "text/pystr.h"

namespace velqor {
namespace {

// The bytes an escaper must look at; every other byte is copied with its run.
template <bool kQuotes, bool kCellEscapes, bool kCheck>
constexpr std::array<bool, 256> kSpecialBytes = [] {
  std::array<bool, 256> special{};
  special['&'] = special['<'] = special['>'] = true;
  if (kQuotes) special['"'] = true;
  if (kCellEscapes) special['_'] = special['\r'] = true;
  if (kCheck) {
    // Controls, and 0xEF, which may begin U+FFFE or U+FFFF.
    for (std::size_t b = 0; b < 0x20; ++b) special[b] = true;
    special[0xEF] = true;
  }
  return special;
}();

// Whether `text` at `i` reads "_xHHHH_", which Excel takes for the character U+HHHH.
bool starts_cell_escape(std::string_view text, std::size_t i) {
  return i + 7 <= text.size() && text[i] == '_' && text[i + 1] == 'x' &&
         is_hex_digit(text[i + 2]) && is_hex_digit(text[i + 3]) && is_hex_digit(text[i + 4]) &&
         is_hex_digit(text[i + 5]) && text[i + 6] == '_';
}

// The escaper proper, one instance per set of options so that the loop over a cell's or a
// comment's bytes tests no option. Unless `kUnfit` is keep, the text is well-formed UTF-8.
template <bool kQuotes, bool kCellEscapes, XmlUnfit kUnfit>
bool escape(std::string& out, std::string_view text) {
  constexpr const std::array<bool, 256>& special =
      kSpecialBytes<kQuotes, kCellEscapes, kUnfit != XmlUnfit::keep>;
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
        out += kCellEscapes ? "_x000D_" : "\r";
        break;
      case '\t':
      case '\n':
        out += static_cast<char>(b);
        break;
      case 0xEF:
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF; other EF sequences are ordinary. The text
        // is well-formed here, so two bytes follow.
        if (bytes[i + 1] == 0xBF && (bytes[i + 2] == 0xBE || bytes[i + 2] == 0xBF)) {
          if (kUnfit == XmlUnfit::refuse) {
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
        if (kUnfit == XmlUnfit::refuse) {
          out.resize(mark);
          return false;
        }
    }
  }
  out.append(text.data() + plain_from, text.size() - plain_from);
  return true;
}

using Escaper = bool (*)(std::string&, std::string_view);

// Indexed by quotes | cell_escapes << 1 | unfit << 2.
template <std::size_t... I>
constexpr std::array<Escaper, sizeof...(I)> escapers(std::index_sequence<I...>) {
  return {&escape<(I & 1) != 0, (I & 2) != 0, static_cast<XmlUnfit>(I >> 2)>...};
}
constexpr std::array<Escaper, 12> kEscapers = escapers(std::make_index_sequence<12>{});

}  // namespace

bool append_xml_escaped(std::string& out, std::string_view text, XmlEscape options) {
  const Escaper escape_text =
      kEscapers[(options.quotes ? 1U : 0U) | (options.cell_escapes ? 2U : 0U) |
                (static_cast<unsigned>(options.unfit) << 2)];
  if (options.unfit != XmlUnfit::keep && utf8_valid_prefix(text) != text.size()) {
    if (options.unfit == XmlUnfit::refuse) return false;
    return escape_text(out, utf8_with_replacement(text));
  }
  return escape_text(out, text);
}

std::string xml_escaped(std::string_view text, XmlEscape options) {
  std::string out;
  out.reserve(text.size());
  append_xml_escaped(out, text, options);
  return out;
}

}  // namespace velqor
