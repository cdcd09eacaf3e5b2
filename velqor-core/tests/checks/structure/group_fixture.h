// Runs the structure group alone over a package built from XML pieces with a YAML rule text,
// and flattens its findings for comparison with exact texts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "../common/context_fixture.h"
#include "checks/structure/structure.h"
#include "findings/finding.h"

namespace velqor::structure_group_test {

using common_test::build_context;
using common_test::BuiltContext;
using common_test::text_p;
using testdocx::DocxBuilder;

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

// "rule | severity | location (preview) @part | expected | actual"
inline std::string brief(const Finding& f) {
  return f.rule_id + " | " + std::string(severity_name(f.severity)) + " | " + f.location.location +
         " (" + f.location.preview + ") @" + f.location.part + " | " + f.expected + " | " +
         f.actual;
}

inline std::vector<std::string> briefs(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const Finding& f : findings) out.push_back(brief(f));
  return out;
}

inline std::vector<std::string> rule_ids_of(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const Finding& f : findings) out.push_back(f.rule_id);
  return out;
}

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

inline std::string hdr(std::string_view paragraphs) {
  return testdocx::wrap_w("w:hdr", paragraphs);
}
inline std::string ftr(std::string_view paragraphs) {
  return testdocx::wrap_w("w:ftr", paragraphs);
}

inline constexpr const char* kPicture =
    R"(<w:r><w:drawing><wp:inline><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:blipFill><a:blip r:embed="rId9"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)";

}  // namespace velqor::structure_group_test
