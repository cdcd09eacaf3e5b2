// Namespace URIs of the OOXML vocabularies the document model and the checks recognise.
#pragma once

#include <string_view>

namespace velqor::ns {

// WordprocessingML main (prefix w).
inline constexpr std::string_view w =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// Office document relationships, as used in attributes such as r:id and r:embed (prefix r).
inline constexpr std::string_view r =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Markup compatibility: mc:AlternateContent, mc:Choice, mc:Fallback, mc:Ignorable.
inline constexpr std::string_view mc =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";
// WordprocessingML drawing: wp:inline, wp:anchor, wp:docPr.
inline constexpr std::string_view wp =
    "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
// DrawingML main: a:graphic, a:blip, colours.
inline constexpr std::string_view a = "http://schemas.openxmlformats.org/drawingml/2006/main";
// DrawingML picture: pic:pic.
inline constexpr std::string_view pic = "http://schemas.openxmlformats.org/drawingml/2006/picture";
// VML: v:shape, v:imagedata, v:textbox.
inline constexpr std::string_view v = "urn:schemas-microsoft-com:vml";
// Office VML extensions (prefix o).
inline constexpr std::string_view o = "urn:schemas-microsoft-com:office:office";
// Word VML extensions (prefix w10).
inline constexpr std::string_view w10 = "urn:schemas-microsoft-com:office:word";
// Office Math (prefix m).
inline constexpr std::string_view m = "http://schemas.openxmlformats.org/officeDocument/2006/math";
// Word 2010, 2012 and later extensions.
inline constexpr std::string_view w14 = "http://schemas.microsoft.com/office/word/2010/wordml";
inline constexpr std::string_view w15 = "http://schemas.microsoft.com/office/word/2012/wordml";
// Word 2010 drawing: shapes (wps), groups (wpg), canvases (wpc), ink (w14 ink is separate).
inline constexpr std::string_view wps =
    "http://schemas.microsoft.com/office/word/2010/wordprocessingShape";
inline constexpr std::string_view wpg =
    "http://schemas.microsoft.com/office/word/2010/wordprocessingGroup";
inline constexpr std::string_view wpc =
    "http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas";
// DrawingML charts and diagrams, referenced from a:graphicData.
inline constexpr std::string_view c = "http://schemas.openxmlformats.org/drawingml/2006/chart";
inline constexpr std::string_view dgm = "http://schemas.openxmlformats.org/drawingml/2006/diagram";
// Word 2013 chart extensions (prefix c15): data labels taken from cells.
inline constexpr std::string_view c15 = "http://schemas.microsoft.com/office/drawing/2012/chart";
// The Office 2016 charts (treemap, sunburst, waterfall, histogram, box, funnel; prefix cx).
inline constexpr std::string_view cx = "http://schemas.microsoft.com/office/drawing/2014/chartex";
// The shapes drawn on a chart, in a part of their own (prefix cdr).
inline constexpr std::string_view cdr =
    "http://schemas.openxmlformats.org/drawingml/2006/chartDrawing";
// The drawing Word keeps of a SmartArt diagram, its shapes as last laid out (prefix dsp).
inline constexpr std::string_view dsp = "http://schemas.microsoft.com/office/drawing/2008/diagram";
// Package-level vocabularies: [Content_Types].xml and relationship parts.
inline constexpr std::string_view content_types =
    "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr std::string_view package_relationships =
    "http://schemas.openxmlformats.org/package/2006/relationships";
// Document properties: core (cp, dc, dcterms) and extended (app.xml) and custom.
inline constexpr std::string_view cp =
    "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
inline constexpr std::string_view dc = "http://purl.org/dc/elements/1.1/";
inline constexpr std::string_view dcterms = "http://purl.org/dc/terms/";
inline constexpr std::string_view extended_properties =
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
inline constexpr std::string_view custom_properties =
    "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties";
inline constexpr std::string_view vt =
    "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
// Digital signatures (package signature origin parts).
inline constexpr std::string_view digital_signature =
    "http://schemas.openxmlformats.org/package/2006/digital-signature";
inline constexpr std::string_view xmldsig = "http://www.w3.org/2000/09/xmldsig#";
// The xml prefix, bound implicitly in every document.
inline constexpr std::string_view xml = "http://www.w3.org/XML/1998/namespace";
// The namespace of namespace declarations themselves (never an element's namespace here).
inline constexpr std::string_view xmlns = "http://www.w3.org/2000/xmlns/";

}  // namespace velqor::ns
