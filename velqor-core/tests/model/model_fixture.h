// Test helpers: open a package built from XML text, and parse a lone paragraph into a record.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "docx_builder.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "model/walker.h"
#include "opened_docx.h"
#include "xml/xml.h"

namespace velqor::model_test {

using testdocx::open_built;
using testdocx::OpenedDocx;

// Namespace declarations for standalone snippets.
inline constexpr std::string_view kSnippetNamespaces =
    R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
    R"( xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006")"
    R"( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape")"
    R"( xmlns:v="urn:schemas-microsoft-com:vml")"
    R"( xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math")";

// One element parsed on its own: `name` gets the namespace declarations, `content` goes inside.
struct ParsedElement {
  XmlDocument tree;
  XmlNode element() const { return tree.root_element(); }
};

inline ParsedElement parse_element(std::string_view name, std::string_view content) {
  std::string text = "<" + std::string(name) + std::string(kSnippetNamespaces) + ">" +
                     std::string(content) + "</" + std::string(name) + ">";
  Result<XmlDocument> tree = parse_xml_owned(std::move(text));
  EXPECT_TRUE(tree.ok()) << (tree.ok() ? "" : tree.error());
  ParsedElement parsed;
  if (tree.ok()) parsed.tree = std::move(tree).value();
  return parsed;
}

// A paragraph record over a parsed w:p, outside any story walk.
inline Paragraph record_of(const ParsedElement& p) {
  Paragraph record;
  record.label = "document";
  record.node = p.element();
  return record;
}

}  // namespace velqor::model_test
