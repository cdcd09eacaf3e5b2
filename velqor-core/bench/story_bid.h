// A large bid of plain chapters for the model benchmarks (walker, model): per chapter, sections
// of body paragraphs with hyperlinks and PAGE fields, a table and, every third section, a text
// box (DrawingML with a VML fallback); a header, a footer and 50 footnotes. Header-only; builds
// on the tests' .docx builder.
#pragma once

#include <string>
#include <string_view>

#include "docx_builder.h"

namespace velqor::storybid {

inline constexpr int kSectionsPerChapter = 5;
inline constexpr int kBodyParagraphsPerSection = 8;
inline constexpr int kTableRows = 4;
inline constexpr int kTableColumns = 3;
inline constexpr int kFootnotes = 50;

// With `styled`, every fifth body paragraph is a list item and the hyperlink's run takes a
// character style, so the document exercises numbering and character styles too.
struct StoryOptions {
  int chapters = 200;
  bool styled = false;
};

inline std::string run(std::string_view text, bool bold = false) {
  std::string r = "<w:r><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"宋体\"/>";
  if (bold) r += "<w:b/>";
  r += "<w:sz w:val=\"24\"/></w:rPr><w:t xml:space=\"preserve\">";
  r += text;
  r += "</w:t></w:r>";
  return r;
}

inline std::string styled_run(std::string_view text) {
  return "<w:r><w:rPr><w:rStyle w:val=\"Emphasis\"/></w:rPr><w:t>" + std::string(text) +
         "</w:t></w:r>";
}

inline std::string heading(int level, const std::string& title) {
  return "<w:p><w:pPr><w:pStyle w:val=\"Heading" + std::to_string(level) + "\"/></w:pPr>" +
         run(title) + "</w:p>";
}

inline std::string body_paragraph(int n, bool styled) {
  std::string p = "<w:p><w:pPr><w:pStyle w:val=\"BodyText\"/><w:ind w:firstLine=\"480\"/>";
  if (styled && n % 5 == 0) p += "<w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"1\"/></w:numPr>";
  p += "</w:pPr>";
  p += run("本项目施工组织设计依据招标文件第" + std::to_string(n) + "条要求编制，");
  p += run("确保工程质量达到 GB 50300-2013 标准，", true);
  p += "<w:hyperlink w:anchor=\"_Toc" + std::to_string(n) + "\">" +
       (styled ? styled_run("详见附件") : run("详见附件")) + "</w:hyperlink>";
  if (n % 7 == 0) {
    p += "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
         "<w:r><w:instrText xml:space=\"preserve\"> PAGE </w:instrText></w:r>"
         "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
         run("12") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
  }
  p += run("并按进度计划组织人员、机械和材料进场。");
  p += "<w:r><w:tab/><w:t>完</w:t></w:r>";
  p += "</w:p>";
  return p;
}

inline std::string table(int n) {
  std::string t =
      "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>"
      "<w:tblLook w:val=\"04A0\" w:firstRow=\"1\"/></w:tblPr><w:tblGrid>"
      "<w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid>";
  for (int r = 0; r < kTableRows; ++r) {
    t += "<w:tr>";
    for (int c = 0; c < kTableColumns; ++c) {
      t += "<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr><w:p>" +
           run("表" + std::to_string(n) + " 第" + std::to_string(r) + "行 第" + std::to_string(c) +
               "列 数量 120 台") +
           "</w:p></w:tc>";
    }
    t += "</w:tr>";
  }
  t += "</w:tbl>";
  return t;
}

inline std::string textbox_paragraph(int n) {
  const std::string inner = "<w:p>" + run("文本框说明 " + std::to_string(n)) + "</w:p><w:p>" +
                            run("施工现场平面布置") + "</w:p>";
  return "<w:p>" + run("如下图所示：") +
         "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor>"
         "<a:graphic><a:graphicData><wps:wsp><wps:txbx><w:txbxContent>" +
         inner +
         "</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor>"
         "</w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape><v:textbox><w:txbxContent>" +
         inner +
         "</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback>"
         "</mc:AlternateContent></w:r></w:p>";
}

// The body of word/document.xml.
inline std::string story_body(const StoryOptions& options) {
  std::string body;
  int n = 0;
  for (int chapter = 1; chapter <= options.chapters; ++chapter) {
    body += heading(1, "第" + std::to_string(chapter) + "章 施工方案与技术措施");
    for (int section = 1; section <= kSectionsPerChapter; ++section) {
      body += heading(2, std::to_string(chapter) + "." + std::to_string(section) + " 分项工程");
      for (int i = 0; i < kBodyParagraphsPerSection; ++i) {
        body += body_paragraph(++n, options.styled);
      }
      body += table(n);
      if (section % 3 == 0) body += textbox_paragraph(n);
    }
  }
  return body;
}

// Adds the header, footer and footnotes; after any styles, numbering and theme, so the
// relationships come in the order Word writes them.
inline void add_header_footer_notes(testdocx::DocxBuilder& builder) {
  using testdocx::wrap_w;
  builder.header(wrap_w("w:hdr", "<w:p>" + run("技术标") + "</w:p>"));
  builder.footer(wrap_w("w:ftr",
                        "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r>"
                        "<w:instrText> PAGE </w:instrText></w:r><w:r>"
                        "<w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"));
  std::string notes;
  for (int i = 1; i <= kFootnotes; ++i) {
    notes += "<w:footnote w:id=\"" + std::to_string(i) + "\"><w:p>" +
             run("脚注 " + std::to_string(i)) + "</w:p></w:footnote>";
  }
  builder.footnotes(wrap_w("w:footnotes", notes));
}

}  // namespace velqor::storybid
