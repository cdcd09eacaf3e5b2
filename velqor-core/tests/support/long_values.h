// Documents whose one long value is inherited by many paragraphs or runs that share nothing else:
// each has properties of its own, so that no fold or formatting text is shared and a value read
// again at each of them shows in the time. The tests hold their cost to what the value costs once;
// the benchmarks give their figures.
#pragma once

#include <cstddef>
#include <string>

#include "docx_builder.h"
#include "wml_text.h"

namespace velqor::testdocx {

// `paragraphs` paragraphs, each of a w:ind of its own, under a w:lineRule of `letters` letters
// written once: in the document defaults or in the default paragraph style. The rule names no
// kind Word knows, so its line of 240 is single spacing.
inline DocxBuilder own_formats_under_line_rule(bool in_defaults, std::size_t letters,
                                               int paragraphs) {
  const std::string spacing =
      R"(<w:pPr><w:spacing w:line="240" w:lineRule=")" + varied_letters(letters) + R"("/></w:pPr>)";
  const std::string defaults =
      in_defaults ? "<w:docDefaults><w:pPrDefault>" + spacing + "</w:pPrDefault></w:docDefaults>"
                  : "";
  const std::string normal =
      R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>)" +
      (in_defaults ? "" : spacing) + "</w:style>";
  std::string body;
  for (int i = 0; i < paragraphs; ++i) {
    body += para("中文内容", R"(<w:ind w:left=")" + std::to_string(i) + R"("/>)");
  }
  DocxBuilder doc;
  doc.styles(styles_xml(defaults + normal)).body(body);
  return doc;
}

// One paragraph of `runs` runs, each of a size of its own, whose w:pPr gives its mark an East
// Asian font of `letters` letters.
inline DocxBuilder runs_under_long_paragraph_format(std::size_t letters, int runs) {
  std::string body = R"(<w:p><w:pPr><w:rPr><w:rFonts w:eastAsia=")" + varied_letters(letters) +
                     R"("/></w:rPr></w:pPr>)";
  for (int i = 0; i < runs; ++i) {
    body += R"(<w:r><w:rPr><w:sz w:val=")" + std::to_string(20 + i % 8) +
            R"("/></w:rPr><w:t>正文</w:t></w:r>)";
  }
  DocxBuilder doc;
  doc.body(body + "</w:p>");
  return doc;
}

// How many character styles own_runs_under_long_values writes, each of a long font of its own:
// more than a short list of answers keeps.
inline constexpr int kLongFontStyles = 20;

// `runs` runs, fifty to a paragraph, each of a size of its own, under long values: a default style
// whose colour (red) and Western font (the theme's minor one) stand between `chars` characters of
// white space on each side, and kLongFontStyles character styles the runs take in turn, each of
// an East Asian font of `chars` letters.
inline DocxBuilder own_runs_under_long_values(std::size_t chars, int runs) {
  std::string white(chars, ' ');
  for (std::size_t k = 0; k < chars; k += 3) white[k] = '\t';
  std::string styles =
      R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>)"
      R"(<w:rPr><w:rFonts w:asciiTheme=")" +
      white + "minorHAnsi" + white + R"("/><w:color w:val=")" + white + "FF0000" + white +
      R"("/></w:rPr></w:style>)";
  const std::string letters = varied_letters(chars + kLongFontStyles);
  for (int k = 0; k < kLongFontStyles; ++k) {
    styles += R"(<w:style w:type="character" w:styleId="C)" + std::to_string(k) +
              R"("><w:rPr><w:rFonts w:eastAsia=")" +
              letters.substr(static_cast<std::size_t>(k), chars) + R"("/></w:rPr></w:style>)";
  }
  std::string body;
  for (int i = 0; i < runs; ++i) {
    if (i % 50 == 0) body += "<w:p>";
    body += R"(<w:r><w:rPr><w:rStyle w:val="C)" + std::to_string(i % kLongFontStyles) +
            R"("/><w:sz w:val=")" + std::to_string(20 + i) + R"("/></w:rPr><w:t>中文</w:t></w:r>)";
    if (i % 50 == 49) body += "</w:p>";
  }
  DocxBuilder doc;
  doc.styles(styles_xml(styles)).body(body);
  return doc;
}

}  // namespace velqor::testdocx
