// Shared helpers of the structure sub-check tests: a check context over a package built from XML
// pieces and a YAML rule text, one sub-check run on it, and findings flattened to texts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "checks/common/scoping.h"
#include "docx_builder.h"
#include "findings/finding.h"
#include "opened_docx.h"
#include "ruleset/services.h"

namespace velqor::structure_test {

using testdocx::DocxBuilder;

inline std::string para(std::string_view text) {
  return "<w:p><w:r><w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r></w:p>";
}

// A paragraph with the given w:pPr content and text.
inline std::string para_pr(std::string_view ppr, std::string_view text) {
  return "<w:p><w:pPr>" + std::string(ppr) + "</w:pPr><w:r><w:t xml:space=\"preserve\">" +
         std::string(text) + "</w:t></w:r></w:p>";
}

inline std::string heading(int level, std::string_view text) {
  return para_pr("<w:pStyle w:val=\"Heading" + std::to_string(level) + "\"/>", text);
}

// A paragraph holding only a page break.
inline const std::string kBreakOnly = R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p>)";

inline std::string table_of(std::string_view cells_xml) {
  return "<w:tbl><w:tr><w:tc>" + std::string(cells_xml) + "</w:tc></w:tr></w:tbl>";
}

// "story#index | rule id | expected | actual" of one finding.
inline std::string flat(const Finding& finding) {
  return finding.location.part + "#" + std::to_string(finding.location.paragraph_index) + " | " +
         finding.rule_id + " | " + finding.expected + " | " + finding.actual;
}

inline std::vector<std::string> flat_all(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const Finding& finding : findings) out.push_back(flat(finding));
  return out;
}

// Runs `sub_check(context, findings)` over the document with the rules of a YAML text and returns
// what it appended. A sub-check that returns a status must succeed.
template <class SubCheck>
std::vector<Finding> run_sub_check(const DocxBuilder& doc, std::string_view rules_yaml,
                                   SubCheck sub_check) {
  testdocx::OpenedDocx opened = testdocx::open_built(doc);
  if (!opened.parts) return {};
  RuleFileResult rules = rule_set_from_yaml(rules_yaml);
  EXPECT_TRUE(rules.ok()) << (rules.ok() ? "" : fmt_rule_file_error(rules.error()));
  if (!rules.ok()) return {};
  auto context = build_check_context(*opened.parts, *rules);
  EXPECT_TRUE(context.ok()) << (context.ok() ? "" : fmt_run_error(context.error()));
  if (!context.ok()) return {};
  std::vector<Finding> findings;
  if constexpr (std::is_void_v<decltype(sub_check(*context, findings))>) {
    sub_check(*context, findings);
  } else {
    const auto status = sub_check(*context, findings);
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
  return flat_all(run_sub_check(doc, rules_yaml, sub_check));
}

}  // namespace velqor::structure_test
