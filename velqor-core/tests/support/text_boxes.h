// Text boxes for the tests: the three forms a text box takes in a run, and text boxes nested in
// one another, each box's paragraph a paragraph of its own.
#pragma once

#include <string>
#include <string_view>

namespace velqor::testdocx {

enum class TextBoxKind {
  vml,      // w:pict/v:shape/v:textbox
  drawing,  // a Word shape of a floating drawing: wps:wsp/wps:txbx
  bare,     // w:txbxContent straight in the run, as the reader accepts it
};

// A run holding a text box of the kind whose content is `paragraphs` (w:p elements).
inline std::string text_box_run(TextBoxKind kind, std::string_view paragraphs) {
  const std::string content = "<w:txbxContent>" + std::string(paragraphs) + "</w:txbxContent>";
  switch (kind) {
    case TextBoxKind::vml:
      return "<w:r><w:pict><v:shape><v:textbox>" + content +
             "</v:textbox></v:shape></w:pict></w:r>";
    case TextBoxKind::drawing:
      return "<w:r><w:drawing><wp:anchor><a:graphic><a:graphicData "
             "uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\">"
             "<wps:wsp><wps:txbx>" +
             content +
             "</wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>";
    case TextBoxKind::bare:
      break;
  }
  return "<w:r>" + content + "</w:r>";
}

// A paragraph holding `depth` text boxes of the kind one inside the other; the innermost box's
// paragraph holds `inner` (its runs). Depth 0 is a paragraph of `inner` alone. The markup around
// `inner` is built on its own, so that a long `inner` is copied once.
inline std::string nested_text_boxes(TextBoxKind kind, int depth, std::string_view inner) {
  // One level's markup before and after its paragraph, as text_box_run writes it.
  const std::string level = text_box_run(kind, "<w:p>\x01</w:p>");
  const std::size_t cut = level.find('\x01');
  std::string before = "<w:p>";
  std::string after;
  for (int k = 0; k < depth; ++k) {
    before += level.substr(0, cut);
    after.insert(0, level.substr(cut + 1));
  }
  return before + std::string(inner) + after + "</w:p>";
}

}  // namespace velqor::testdocx
