// A check context over a package built from XML text, for the tests of the shared check helpers
// and of the groups that call them one by one.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "checks/common/context.h"
#include "checks/common/scoping.h"
#include "docx_builder.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "ruleset/services.h"

namespace velqor::common_test {

using testdocx::DocxBuilder;

// Everything a context points into, at stable addresses.
struct BuiltContext {
  std::unique_ptr<testdocx::TempDir> dir;
  std::unique_ptr<DocxPackage> package;
  std::unique_ptr<DocumentParts> parts;
  std::unique_ptr<RuleSet> rules;
  std::unique_ptr<CheckContext> context;
};

inline BuiltContext build_context(const DocxBuilder& doc, std::string_view yaml = "{}") {
  BuiltContext out;
  RuleFileResult rules = rule_set_from_yaml(yaml);
  EXPECT_TRUE(rules.ok()) << (rules.ok() ? "" : fmt_rule_file_error(rules.error()));
  if (!rules.ok()) return out;
  out.rules = std::make_unique<RuleSet>(std::move(rules).value());
  out.dir = std::make_unique<testdocx::TempDir>();
  Result<DocxPackage> package = open_docx_package(doc.write(*out.dir, "bid.docx"));
  EXPECT_TRUE(package.ok()) << (package.ok() ? "" : package.error());
  if (!package.ok()) return out;
  out.package = std::make_unique<DocxPackage>(std::move(package).value());
  Result<DocumentParts> parts = collect_standard_parts(*out.package);
  EXPECT_TRUE(parts.ok()) << (parts.ok() ? "" : parts.error());
  if (!parts.ok()) return out;
  out.parts = std::make_unique<DocumentParts>(std::move(parts).value());
  Result<CheckContext, RunError> context = build_check_context(*out.parts, *out.rules);
  EXPECT_TRUE(context.ok());
  if (context.ok()) out.context = std::make_unique<CheckContext>(std::move(context).value());
  return out;
}

// A body paragraph with one run of text.
inline std::string text_p(std::string_view text) {
  return "<w:p><w:r><w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r></w:p>";
}

}  // namespace velqor::common_test
