// Test helpers: parse a lone element with the drawing namespaces bound, open a built package.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "docx_builder.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "opened_docx.h"
#include "xml/xml.h"

namespace velqor::drawing_color_test {

inline constexpr std::string_view kNamespaces =
    R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
    R"( xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006")"
    R"( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape")"
    R"( xmlns:wpg="http://schemas.microsoft.com/office/word/2010/wordprocessingGroup")"
    R"( xmlns:v="urn:schemas-microsoft-com:vml")";

// A tree whose root element is the given XML fragment's single top element, with the namespace
// declarations put on a wrapper; element() is that top element.
struct ParsedElement {
  XmlDocument tree;
  XmlNode element() const { return tree.root_element().first_element_child(); }
};

inline ParsedElement parse_element(std::string_view xml) {
  std::string text = "<root" + std::string(kNamespaces) + ">" + std::string(xml) + "</root>";
  Result<XmlDocument> tree = parse_xml_owned(std::move(text));
  EXPECT_TRUE(tree.ok()) << (tree.ok() ? "" : tree.error());
  ParsedElement parsed;
  if (tree.ok()) parsed.tree = std::move(tree).value();
  return parsed;
}

using testdocx::open_built;
using testdocx::OpenedDocx;

}  // namespace velqor::drawing_color_test
