// Escaping for XML the program writes: one escaper, with each caller's further rules as options.
#pragma once

#include <string>
#include <string_view>

namespace velqor {

// What the escaper does with text that XML cannot carry: ill-formed UTF-8, and characters outside
// XML 1.0's Char production (controls other than tab, LF and CR; U+FFFE; U+FFFF).
enum class XmlUnfit {
  keep,    // bytes copied as they are: texts known to be fit (the program's own, or read as XML)
  drop,    // such characters left out, each byte that begins no valid sequence as U+FFFD
  refuse,  // nothing appended and false returned: the caller cleans the text and tries again
};

struct XmlEscape {
  // '"' as "&quot;", for a value in a double-quoted attribute; element content keeps it.
  bool quotes = false;
  XmlUnfit unfit = XmlUnfit::keep;
  // A workbook cell's text: a carriage return as "_x000D_" (XML would read it back as a line
  // feed), and the "_" of a literal "_xHHHH_" as "_x005F_" so that Excel shows the text rather
  // than the character it names.
  bool cell_escapes = false;
};

// The value of an attribute in double quotes, of a text known to be fit.
inline constexpr XmlEscape kXmlAttribute{.quotes = true};

// Whether XML 1.0's Char production admits the code point.
constexpr bool is_xml_char(char32_t cp) {
  if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
  if (cp <= 0xD7FF) return true;
  if (cp < 0xE000) return false;
  if (cp <= 0xFFFD) return true;
  return cp >= 0x10000 && cp <= 0x10FFFF;
}

// Appends `text` with "&", "<" and ">" as references and the options' further rules. False, with
// `out` as it was, only when `options.unfit` is refuse and the text holds what XML cannot carry.
bool append_xml_escaped(std::string& out, std::string_view text, XmlEscape options);

// The same as a new text.
std::string xml_escaped(std::string_view text, XmlEscape options);

}  // namespace velqor
