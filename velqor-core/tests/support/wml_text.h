// WordprocessingML texts for the tests' documents: paragraphs, headings, headers, footers and the
// styles part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "docx_builder.h"

namespace velqor::testdocx {

// A paragraph with one run of text (its spaces kept), with the w:pPr content `ppr` when given.
inline std::string para(std::string_view text, std::string_view ppr = "") {
  std::string out = "<w:p>";
  if (!ppr.empty()) out += "<w:pPr>" + std::string(ppr) + "</w:pPr>";
  return out + "<w:r><w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r></w:p>";
}

// A paragraph in the paragraph style `style_id`.
inline std::string styled_para(std::string_view style_id, std::string_view text) {
  return "<w:p><w:pPr><w:pStyle w:val=\"" + std::string(style_id) + "\"/></w:pPr><w:r><w:t>" +
         std::string(text) + "</w:t></w:r></w:p>";
}

// A paragraph in the style Heading{level}.
inline std::string heading(int level, std::string_view text) {
  return para(text, "<w:pStyle w:val=\"Heading" + std::to_string(level) + "\"/>");
}

// Letters that do not compress too well for the package's zip-bomb guard: a long value of the
// document written with them stays a package the loader opens.
inline std::string varied_letters(std::size_t length) {
  std::string text(length, 'a');
  std::uint32_t state = 12345;
  for (char& c : text) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>('a' + (state >> 16) % 26);
  }
  return text;
}

// A header or footer part around the given paragraphs (or tables).
inline std::string header_xml(std::string_view content) { return wrap_w("w:hdr", content); }
inline std::string footer_xml(std::string_view content) { return wrap_w("w:ftr", content); }

// word/styles.xml around the given style elements.
inline std::string styles_xml(std::string_view styles) { return wrap_w("w:styles", styles); }

}  // namespace velqor::testdocx
