// The identity group run alone over a package built from XML text, and its findings as texts
// that show everything a reader of the reports sees.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "checks/groups.h"
#include "context_fixture.h"
#include "finding_text.h"
#include "ruleset/records/severity.h"
#include "wml_text.h"

namespace velqor::identity_test {

using testdocx::build_context;
using testdocx::BuiltContext;
using testdocx::DocxBuilder;
using testdocx::flat;
using testdocx::para;

// Every identity switch off: a test turns on what it looks at.
inline constexpr std::string_view kAllOff =
    "identity:\n"
    "  check_doc_properties: false\n"
    "  check_generic_patterns: false\n"
    "  check_revisions: false\n"
    "  check_comments: false\n"
    "  check_field_codes: false\n"
    "  check_image_exif: false\n"
    "  review_all_images: false\n";

// kAllOff followed by more lines of the identity section (each indented by two spaces).
inline std::string only(std::string_view lines) {
  return std::string(kAllOff) + std::string(lines);
}

// A paragraph holding one field whose instruction is `code`.
inline std::string field_p(std::string_view code) {
  return fmt::format(
      R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve">{}</w:instrText></w:r>)"
      R"(<w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>)",
      code);
}

// Everything a reader of the reports sees of a finding.
inline constexpr std::string_view kIdentityFindingText =
    "{rule} | {severity} | {certainty} | {part} | {where} | {run} | {range} | {message} | "
    "{expected} | {actual}";

// The group's findings as flat texts; a group error is one text "ERROR: ...".
inline std::vector<std::string> run_identity(const DocxBuilder& doc, std::string_view yaml) {
  BuiltContext built = build_context(doc, yaml);
  if (!built.context) return {"NO CONTEXT"};
  FindingsResult findings = check_identity(*built.context);
  if (!findings) return {"ERROR: " + fmt_run_error(findings.error())};
  return testdocx::flat_all(*findings, kIdentityFindingText);
}

// Only the actual texts, for tests about what was matched.
inline std::vector<std::string> actual_texts(const DocxBuilder& doc, std::string_view yaml) {
  BuiltContext built = build_context(doc, yaml);
  if (!built.context) return {"NO CONTEXT"};
  FindingsResult findings = check_identity(*built.context);
  if (!findings) return {"ERROR: " + fmt_run_error(findings.error())};
  std::vector<std::string> out;
  for (const Finding& finding : *findings) out.push_back(finding.actual);
  return out;
}

}  // namespace velqor::identity_test
