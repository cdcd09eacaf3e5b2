// Runs the structure group alone over a package built from XML pieces with a YAML rule text,
// and flattens its findings for comparison with exact texts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "checks/structure/structure.h"
#include "context_fixture.h"
#include "finding_text.h"
#include "findings/finding.h"
#include "wml_text.h"

namespace velqor::structure_group_test {

using testdocx::build_context;
using testdocx::BuiltContext;
using testdocx::DocxBuilder;
using testdocx::flat;
using testdocx::flat_all;
using testdocx::footer_xml;
using testdocx::header_xml;
using testdocx::para;
using testdocx::rule_ids;

// The group's findings; the group's error text in place of them when it fails.
struct GroupOutcome {
  std::vector<Finding> findings;
  std::string error;
};

inline GroupOutcome run_structure(const DocxBuilder& doc, std::string_view yaml) {
  GroupOutcome out;
  BuiltContext built = build_context(doc, yaml);
  if (!built.context) {
    out.error = "no context";
    return out;
  }
  FindingsResult result = check_structure(*built.context);
  if (result.ok()) {
    out.findings = std::move(*result);
  } else {
    out.error = fmt_run_error(result.error());
  }
  return out;
}

// What the structure tests compare of a finding.
inline constexpr std::string_view kGroupFindingText =
    "{rule} | {severity} | {where} ({preview}) @{part} | {expected} | {actual}";

inline std::vector<std::string> messages(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const Finding& f : findings) out.push_back(f.message);
  return out;
}

// Field pieces of a footer or body paragraph.
inline std::string complex_field(std::string_view instruction, std::string_view shown = "1") {
  return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText "
         "xml:space=\"preserve\">" +
         std::string(instruction) +
         "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>" +
         std::string(shown) + "</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

inline std::string simple_field(std::string_view instruction, std::string_view shown = "1") {
  return "<w:fldSimple w:instr=\"" + std::string(instruction) + "\"><w:r><w:t>" +
         std::string(shown) + "</w:t></w:r></w:fldSimple>";
}

inline std::string run_of(std::string_view text) {
  return "<w:r><w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r>";
}

inline constexpr const char* kPicture =
    R"(<w:r><w:drawing><wp:inline><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:blipFill><a:blip r:embed="rId9"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)";

}  // namespace velqor::structure_group_test
