// The identity group run alone over a package built from XML text, and its findings as texts
// that show everything a reader of the reports sees.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "../common/context_fixture.h"
#include "checks/groups.h"
#include "ruleset/records/severity.h"

namespace velqor::identity_test {

using common_test::build_context;
using common_test::BuiltContext;
using common_test::text_p;
using testdocx::DocxBuilder;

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

// "rule | severity | certain/review | part | where | run | range | message | expected | actual".
inline std::string flat(const Finding& f) {
  std::string run = f.location.run_index ? std::to_string(*f.location.run_index) : "-";
  std::string range =
      f.char_range ? fmt::format("{}-{}", f.char_range->start, f.char_range->end) : "-";
  return fmt::format("{} | {} | {} | {} | {} | {} | {} | {} | {} | {}", f.rule_id,
                     severity_name(f.severity), f.certain ? "certain" : "uncertain",
                     f.location.part, f.location.location, run, range, f.message, f.expected,
                     f.actual);
}

// The group's findings as flat texts; a group error is one text "ERROR: ...".
inline std::vector<std::string> run_identity(const DocxBuilder& doc, std::string_view yaml) {
  BuiltContext built = build_context(doc, yaml);
  if (!built.context) return {"NO CONTEXT"};
  FindingsResult findings = check_identity(*built.context);
  if (!findings) return {"ERROR: " + fmt_run_error(findings.error())};
  std::vector<std::string> out;
  for (const Finding& finding : *findings) out.push_back(flat(finding));
  return out;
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
