// Formulas, embedded objects, SmartArt diagrams and picture bullets as XML text, for the tests of
// the groups that must tell pictures from what only looks like one in the markup.
#pragma once

#include <string>
#include <string_view>

#include "docx_builder.h"

namespace velqor::testdocx {

inline constexpr std::string_view kImageRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// A w:object as Word writes it: the VML shape that shows the object's preview (the picture of
// relationship `preview_rel`) and the OLE object with its ProgID ("Equation.3",
// "Equation.DSMT4", "Excel.Sheet.12").
inline std::string ole_object(std::string_view prog_id, std::string_view preview_rel) {
  return R"(<w:object w:dxaOrig="1440" w:dyaOrig="620"><v:shape id="_x0000_i1025" )"
         R"(type="#_x0000_t75" style="width:72pt;height:31pt" o:ole=""><v:imagedata r:id=")" +
         std::string(preview_rel) +
         R"(" o:title=""/></v:shape><o:OLEObject Type="Embed" ProgID=")" + std::string(prog_id) +
         R"(" ShapeID="_x0000_i1025" DrawAspect="Content" ObjectID="_1700000001"/></w:object>)";
}

// An Office Math formula, as it stands among a paragraph's runs.
inline std::string office_math(std::string_view text = "x=1") {
  return R"(<m:oMath xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math">)"
         R"(<m:r><m:t>)" +
         std::string(text) + "</m:t></m:r></m:oMath>";
}

// An EQ field (a fraction Word draws), as the runs of a paragraph.
inline std::string eq_field() {
  return R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r>)"
         R"(<w:r><w:instrText xml:space="preserve"> EQ \f(1,2) </w:instrText></w:r>)"
         R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)";
}

// A SmartArt diagram of the story part `source` whose shape is filled with a picture: the run
// content showing it, after adding its data and drawing parts (word/diagrams/data{n}.xml and
// drawing{n}.xml) with the relationships that lead to them. Each part names the picture it is
// given (a target relative to word/diagrams/, as Word writes "../media/image1.png"); an empty
// target: that part names none.
inline std::string add_smartart(DocxBuilder& doc, int n, std::string_view data_picture,
                                std::string_view drawing_picture,
                                std::string source = "word/document.xml") {
  const std::string number = std::to_string(n);
  const std::string data = "word/diagrams/data" + number + ".xml";
  const std::string drawing = "word/diagrams/drawing" + number + ".xml";
  const std::string data_id = "rIdDgmData" + number;
  const std::string drawing_id = "rIdDgmDrawing" + number;
  const auto filled = [](std::string_view prefix, std::string_view picture) {
    if (picture.empty()) return std::string();
    return "<" + std::string(prefix) +
           R"(:spPr><a:blipFill><a:blip r:embed="rIdPic"/>)"
           R"(</a:blipFill></)" +
           std::string(prefix) + ":spPr>";
  };
  constexpr std::string_view kNamespaces =
      R"( xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram")"
      R"( xmlns:dsp="http://schemas.microsoft.com/office/drawing/2008/diagram")"
      R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
      R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
  doc.part(data, "<dgm:dataModel" + std::string(kNamespaces) +
                     R"(><dgm:ptLst><dgm:pt modelId="{1}">)" + filled("dgm", data_picture) +
                     R"(</dgm:pt></dgm:ptLst><dgm:extLst><a:ext )"
                     R"(uri="http://schemas.microsoft.com/office/drawing/2008/diagram">)"
                     R"(<dsp:dataModelExt relId=")" +
                     drawing_id + R"("/></a:ext></dgm:extLst></dgm:dataModel>)");
  doc.part(drawing, "<dsp:drawing" + std::string(kNamespaces) + "><dsp:spTree><dsp:sp>" +
                        filled("dsp", drawing_picture) + "</dsp:sp></dsp:spTree></dsp:drawing>");
  doc.relationship(source, data_id,
                   "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                   "diagramData",
                   "diagrams/data" + number + ".xml");
  doc.relationship(source, drawing_id,
                   "http://schemas.microsoft.com/office/2007/relationships/diagramDrawing",
                   "diagrams/drawing" + number + ".xml");
  if (!data_picture.empty()) {
    doc.relationship(data, "rIdPic", std::string(kImageRelType), std::string(data_picture));
  }
  if (!drawing_picture.empty()) {
    doc.relationship(drawing, "rIdPic", std::string(kImageRelType), std::string(drawing_picture));
  }
  return R"(<w:drawing><wp:inline><wp:extent cx="100" cy="100"/><wp:docPr id="9" name="图示 1"/>)"
         R"(<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/diagram">)"
         R"(<dgm:relIds xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" r:dm=")" +
         data_id +
         R"(" r:lo="rIdLo" r:qs="rIdQs" r:cs="rIdCs"/></a:graphicData></a:graphic></wp:inline>)"
         R"(</w:drawing>)";
}

// word/numbering.xml with two bullet levels of numId 1: level 0 draws picture bullet 0 (VML
// image data of the numbering part's relationship "rIdBullet", as Word writes it), level 1 the
// character "•". The caller adds the relationship and the picture.
inline std::string picture_bullet_numbering() {
  return wrap_w(
      "w:numbering",
      R"(<w:numPicBullet w:numPicBulletId="0"><w:pict><v:shape id="_x0000_i1070" )"
      R"(type="#_x0000_t75" style="width:9pt;height:9pt" o:bullet="t"><v:imagedata )"
      R"(r:id="rIdBullet" o:title=""/></v:shape></w:pict></w:numPicBullet>)"
      R"(<w:numPicBullet w:numPicBulletId="1"><w:pict><v:shape id="_x0000_i1071" )"
      R"(type="#_x0000_t75" style="width:3in;height:3in" o:bullet="t"/></w:pict></w:numPicBullet>)"
      R"(<w:abstractNum w:abstractNumId="0">)"
      R"(<w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/><w:lvlText w:val=""/>)"
      R"(<w:lvlPicBulletId w:val="0"/></w:lvl>)"
      R"(<w:lvl w:ilvl="1"><w:numFmt w:val="bullet"/><w:lvlText w:val="•"/></w:lvl>)"
      R"(</w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)");
}

// The w:numPr of a paragraph in list 1 at `level`.
inline std::string list_item(int level) {
  return R"(<w:numPr><w:ilvl w:val=")" + std::to_string(level) +
         R"("/><w:numId w:val="1"/></w:numPr>)";
}

}  // namespace velqor::testdocx
