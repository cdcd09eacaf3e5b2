// Shared helpers of the layout group tests: drawing markup from small pieces, pictures made in
// memory, a whole check run with a layout section, and findings flattened to comparable texts.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check_run.h"
#include "docx_builder.h"
#include "finding_text.h"
#include "findings/finding.h"
#include "loader/parts.h"
#include "picture_writers.h"
#include "wml_text.h"
#include "xml/xml.h"

namespace velqor::layout_test {

using testdocx::DocxBuilder;
using testdocx::flat;
using testdocx::flat_all;
using testdocx::header_xml;
using testdocx::heading;
using testdocx::para;

inline constexpr std::string_view kChartUri =
    "http://schemas.openxmlformats.org/drawingml/2006/chart";
inline constexpr std::string_view kDiagramUri =
    "http://schemas.openxmlformats.org/drawingml/2006/diagram";
inline constexpr std::string_view kPictureUri =
    "http://schemas.openxmlformats.org/drawingml/2006/picture";
inline constexpr std::string_view kShapeUri =
    "http://schemas.microsoft.com/office/word/2010/wordprocessingShape";

// A paragraph whose one run holds `run_content` (a w:drawing, w:pict, w:object ...).
inline std::string drawing_para(std::string_view run_content, std::string_view ppr = "") {
  std::string out = "<w:p>";
  if (!ppr.empty()) out += "<w:pPr>" + std::string(ppr) + "</w:pPr>";
  return out + "<w:r>" + std::string(run_content) + "</w:r></w:p>";
}

// pic:pic showing the picture of relationship `rel_id`.
inline std::string pic(std::string_view rel_id) {
  return R"(<pic:pic><pic:nvPicPr><pic:cNvPr id="1" name="p"/><pic:cNvPicPr/></pic:nvPicPr>)"
         R"(<pic:blipFill><a:blip r:embed=")" +
         std::string(rel_id) + R"("/></pic:blipFill><pic:spPr/></pic:pic>)";
}

inline std::string graphic(std::string_view uri, std::string_view content) {
  return "<a:graphic><a:graphicData uri=\"" + std::string(uri) + "\">" + std::string(content) +
         "</a:graphicData></a:graphic>";
}

// A w:drawing holding an inline (wp:inline) or floating (wp:anchor) graphic.
inline std::string inline_drawing(std::string_view graphic_xml,
                                  std::string_view doc_pr_name = "图片 1") {
  return R"(<w:drawing><wp:inline><wp:extent cx="100" cy="100"/><wp:docPr id="1" name=")" +
         std::string(doc_pr_name) + "\"/>" + std::string(graphic_xml) + "</wp:inline></w:drawing>";
}
inline std::string anchor_drawing(std::string_view graphic_xml,
                                  std::string_view doc_pr_name = "形状 1") {
  return R"(<w:drawing><wp:anchor><wp:extent cx="100" cy="100"/><wp:docPr id="2" name=")" +
         std::string(doc_pr_name) + "\"/>" + std::string(graphic_xml) + "</wp:anchor></w:drawing>";
}

inline std::string inline_picture(std::string_view rel_id) {
  return inline_drawing(graphic(kPictureUri, pic(rel_id)));
}

// A Word shape (wps:wsp) with the given shape properties and optional text-box text.
inline std::string word_shape(std::string_view sp_pr, std::optional<std::string_view> text = {}) {
  std::string out = "<wps:wsp><wps:spPr>" + std::string(sp_pr) + "</wps:spPr>";
  if (text) {
    out += "<wps:txbx><w:txbxContent><w:p><w:r><w:t xml:space=\"preserve\">" + std::string(*text) +
           "</w:t></w:r></w:p></w:txbxContent></wps:txbx>";
  }
  return out + "<wps:bodyPr/></wps:wsp>";
}

// A floating Word shape in its own paragraph.
inline std::string shape_para(std::string_view sp_pr) {
  return drawing_para(anchor_drawing(graphic(kShapeUri, word_shape(sp_pr))));
}

// A Word shape's preset geometry (a:prstGeom).
inline std::string geometry(std::string_view preset) {
  return "<a:prstGeom prst=\"" + std::string(preset) + "\"/>";
}

// An RGB picture as PNG bytes, every pixel from `pixel(x, y)`.
inline std::string png_rgb(
    std::uint32_t width, std::uint32_t height,
    const std::function<std::array<std::uint8_t, 3>(std::uint32_t, std::uint32_t)>& pixel) {
  std::string rgb;
  rgb.reserve(static_cast<std::size_t>(width) * height * 3);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      for (std::uint8_t channel : pixel(x, y)) rgb += static_cast<char>(channel);
    }
  }
  return test_pictures::encode_rgb_png(width, height, std::move(rgb));
}

inline std::string png_solid(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return png_rgb(16, 16, [=](std::uint32_t, std::uint32_t) {
    return std::array<std::uint8_t, 3>{r, g, b};
  });
}

// A grey picture with one 10×10 block of pale red: too little and too faint for colour.
inline std::string png_faint() {
  return png_rgb(100, 100, [](std::uint32_t x, std::uint32_t y) {
    if (x >= 40 && x < 50 && y >= 40 && y < 50) return std::array<std::uint8_t, 3>{200, 160, 160};
    return std::array<std::uint8_t, 3>{128, 128, 128};
  });
}

// Adds word/media/<name> with the main part's relationship `rel_id` to it.
inline void add_picture(DocxBuilder& doc, std::string_view rel_id, std::string_view name,
                        std::string bytes, std::string_view source = "word/document.xml") {
  doc.part("word/media/" + std::string(name), std::move(bytes));
  doc.relationship(std::string(source), std::string(rel_id), std::string(kRelTypeImage),
                   "media/" + std::string(name));
}

// An Office 2013 theme colour scheme (accent1 4472C4).
inline std::string theme_xml() {
  return R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Office">)"
         R"(<a:themeElements><a:clrScheme name="Office">)"
         R"(<a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1>)"
         R"(<a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1>)"
         R"(<a:dk2><a:srgbClr val="44546A"/></a:dk2><a:lt2><a:srgbClr val="E7E6E6"/></a:lt2>)"
         R"(<a:accent1><a:srgbClr val="4472C4"/></a:accent1><a:accent2><a:srgbClr val="ED7D31"/></a:accent2>)"
         R"(<a:accent3><a:srgbClr val="A5A5A5"/></a:accent3><a:accent4><a:srgbClr val="FFC000"/></a:accent4>)"
         R"(<a:accent5><a:srgbClr val="5B9BD5"/></a:accent5><a:accent6><a:srgbClr val="70AD47"/></a:accent6>)"
         R"(<a:hlink><a:srgbClr val="0563C1"/></a:hlink><a:folHlink><a:srgbClr val="954F72"/></a:folHlink>)"
         R"(</a:clrScheme></a:themeElements></a:theme>)";
}

// What the layout tests compare of a finding: "rule id @part:paragraph | expected | actual".
inline constexpr std::string_view kLayoutFindingText =
    "{rule} @{part}:{paragraph} | {expected} | {actual}";

// The layout findings of a whole run, in check order; `layout_rules` is the YAML flow mapping of
// the layout section.
inline std::vector<Finding> run_layout(const DocxBuilder& doc, std::string_view layout_rules) {
  auto run = testdocx::run_check(doc, "layout: " + std::string(layout_rules) + "\n");
  EXPECT_TRUE(run.ok()) << (run.ok() ? "" : run.error());
  if (!run.ok()) return {};
  return testdocx::findings_of(run->summary.findings, "layout");
}

// The flattened layout findings of a document made of `body`.
inline std::vector<std::string> check_body(std::string_view layout_rules, const std::string& body) {
  DocxBuilder doc;
  doc.body(body);
  return flat_all(run_layout(doc, layout_rules), kLayoutFindingText);
}

}  // namespace velqor::layout_test
