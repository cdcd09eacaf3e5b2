// Test helpers: parse standalone WordprocessingML snippets, open packages built from XML text,
// and find paragraph records by their text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "docx_builder.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "model/walker.h"
#include "opened_docx.h"
#include "resolver/cascade.h"
#include "resolver/styles.h"
#include "xml/xml.h"

namespace velqor::resolver_test {

inline constexpr std::string_view kNamespaces =
    R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:x="urn:other")";

// One element parsed on its own: `name` gets the namespace declarations, `content` goes inside.
struct Parsed {
  XmlDocument tree;
  XmlNode root() const { return tree.root_element(); }
};

inline Parsed parse(std::string_view name, std::string_view content, std::string_view attrs = "") {
  std::string text = "<" + std::string(name) + std::string(kNamespaces) + " " + std::string(attrs) +
                     ">" + std::string(content) + "</" + std::string(name) + ">";
  Result<XmlDocument> tree = parse_xml_owned(std::move(text));
  EXPECT_TRUE(tree.ok()) << (tree.ok() ? "" : tree.error());
  Parsed parsed;
  if (tree.ok()) parsed.tree = std::move(tree).value();
  return parsed;
}

// A package built from XML text, opened, with its style sheet and walked paragraphs; every
// member at a stable address.
struct Model {
  testdocx::OpenedDocx opened;
  std::unique_ptr<StyleSheet> sheet;
  std::vector<Paragraph> paragraphs;

  // The paragraph whose text is exactly `text`.
  const Paragraph& para(std::string_view text) const {
    for (const Paragraph& p : paragraphs) {
      if (paragraph_text(p).text == text) return p;
    }
    ADD_FAILURE() << "no paragraph with text " << text;
    return paragraphs.front();
  }
};

inline std::string styles_xml(std::string_view content) {
  return testdocx::wrap_w("w:styles", content);
}

// Builds the style sheet of the opened package `m.opened` and walks its stories; on a failure the
// test fails and `m` keeps what it had reached.
inline void resolve_opened(Model& m) {
  Result<StyleSheet> sheet = build_style_sheet(*m.opened.parts);
  EXPECT_TRUE(sheet.ok()) << (sheet.ok() ? "" : sheet.error());
  if (!sheet.ok()) return;
  m.sheet = std::make_unique<StyleSheet>(std::move(sheet).value());
  Result<std::vector<Paragraph>> walked =
      walk_all_stories(*m.opened.parts, outline_level_closure(*m.sheet));
  EXPECT_TRUE(walked.ok()) << (walked.ok() ? "" : walked.error());
  if (walked.ok()) m.paragraphs = std::move(walked).value();
}

inline Model open_model(const testdocx::DocxBuilder& builder) {
  Model m;
  m.opened = testdocx::open_built(builder);
  if (m.opened.parts) resolve_opened(m);
  return m;
}

inline std::vector<std::string> labels_of(const std::vector<PropertyLayer>& layers) {
  std::vector<std::string> out;
  for (const PropertyLayer& l : layers) out.push_back(l.label);
  return out;
}

}  // namespace velqor::resolver_test
