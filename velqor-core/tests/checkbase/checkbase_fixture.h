// Test helpers: a rule set from YAML text and a check context over a package built from XML.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "checks/mod.h"
#include "checks/scoping.h"
#include "docx_builder.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "ruleset/services.h"

namespace velqor::checkbase_test {

inline RuleSet rules_from_yaml(std::string_view yaml) {
  RuleFileResult rules = rule_set_from_yaml(yaml);
  EXPECT_TRUE(rules.ok()) << (rules.ok() ? "" : fmt_rule_file_error(rules.error()));
  return rules.ok() ? std::move(rules).value() : RuleSet{};
}

// A package opened from a builder with its parts, at stable addresses for the context.
struct OpenedDocx {
  std::unique_ptr<testdocx::TempDir> dir;
  std::unique_ptr<DocxPackage> package;
  std::unique_ptr<DocumentParts> parts;
};

inline OpenedDocx open_built(const testdocx::DocxBuilder& builder) {
  OpenedDocx opened;
  opened.dir = std::make_unique<testdocx::TempDir>();
  Result<DocxPackage> package = open_docx_package(builder.write(*opened.dir, "bid.docx"));
  EXPECT_TRUE(package.ok()) << (package.ok() ? "" : package.error());
  if (!package.ok()) return opened;
  opened.package = std::make_unique<DocxPackage>(std::move(package).value());
  Result<DocumentParts> parts = collect_standard_parts(*opened.package);
  EXPECT_TRUE(parts.ok()) << (parts.ok() ? "" : parts.error());
  if (parts.ok()) opened.parts = std::make_unique<DocumentParts>(std::move(parts).value());
  return opened;
}

inline std::string para(std::string_view text) {
  return "<w:p><w:r><w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r></w:p>";
}

inline std::string styled_para(std::string_view style_id, std::string_view text) {
  return "<w:p><w:pPr><w:pStyle w:val=\"" + std::string(style_id) +
         "\"/></w:pPr><w:r><w:t>" + std::string(text) + "</w:t></w:r></w:p>";
}

}  // namespace velqor::checkbase_test
