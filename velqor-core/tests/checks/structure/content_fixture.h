// Shared helpers of the structure sub-check tests: one sub-check run over a package built from
// XML pieces with a YAML rule text, and its findings flattened to texts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "context_fixture.h"
#include "finding_text.h"
#include "findings/finding.h"
#include "wml_text.h"

namespace velqor::structure_test {

using testdocx::DocxBuilder;
using testdocx::flat;
using testdocx::flat_all;
using testdocx::heading;
using testdocx::para;

// A paragraph holding only a page break.
inline const std::string kBreakOnly = R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p>)";

inline std::string table_of(std::string_view cells_xml) {
  return "<w:tbl><w:tr><w:tc>" + std::string(cells_xml) + "</w:tc></w:tr></w:tbl>";
}

// What the sub-check tests compare of a finding: "story#index | rule id | expected | actual".
inline constexpr std::string_view kContentFindingText =
    "{part}#{paragraph} | {rule} | {expected} | {actual}";

// Runs `sub_check(context, findings)` over the document with the rules of a YAML text and returns
// what it appended. A sub-check that returns a status must succeed.
template <class SubCheck>
std::vector<Finding> run_sub_check(const DocxBuilder& doc, std::string_view rules_yaml,
                                   SubCheck sub_check) {
  testdocx::BuiltContext built = testdocx::build_context(doc, rules_yaml);
  if (!built.context) return {};
  const CheckContext& context = *built.context;
  std::vector<Finding> findings;
  if constexpr (std::is_void_v<decltype(sub_check(context, findings))>) {
    sub_check(context, findings);
  } else {
    const auto status = sub_check(context, findings);
    EXPECT_TRUE(status.ok()) << (status.ok() ? "" : status.error());
  }
  return findings;
}

// Paragraph styles Heading1 to Heading5 ("heading 1" ...), so that heading() gives levels.
inline std::string heading_styles() {
  std::string styles;
  for (int level = 1; level <= 5; ++level) {
    const std::string n = std::to_string(level);
    styles += "<w:style w:type=\"paragraph\" w:styleId=\"Heading" + n +
              "\"><w:name w:val=\"heading " + n + "\"/></w:style>";
  }
  return testdocx::wrap_w("w:styles", styles);
}

// The flattened findings of a sub-check over a body (closed by a plain section).
template <class SubCheck>
std::vector<std::string> check_body(const std::string& body, SubCheck sub_check,
                                    std::string_view rules_yaml = "structure: {}\n",
                                    std::string_view numbering = "") {
  DocxBuilder doc;
  doc.body(body + "<w:sectPr/>");
  doc.styles(heading_styles());
  if (!numbering.empty()) doc.numbering(testdocx::wrap_w("w:numbering", numbering));
  return flat_all(run_sub_check(doc, rules_yaml, sub_check), kContentFindingText);
}

}  // namespace velqor::structure_test
