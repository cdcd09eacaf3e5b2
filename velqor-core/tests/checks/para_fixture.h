// Shared helpers of the paragraph and page-setup group tests: documents from body snippets, a
// whole check run with a YAML rule text, and findings flattened to comparable texts.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "check_run.h"
#include "checks/common/context.h"
#include "checks/common/scoping.h"
#include "docx_builder.h"
#include "finding_text.h"
#include "loader/package.h"
#include "loader/parts.h"

namespace velqor::checks_para_test {

using testdocx::DocxBuilder;

// "rule id | message | expected | actual" of one finding.
using testdocx::flat;
using testdocx::flat_all;

// The findings of one group (rule ids starting with "<group>.") of a whole run.
inline std::vector<Finding> run_group(const DocxBuilder& doc, std::string_view yaml,
                                      std::string_view group) {
  auto run = testdocx::run_check(doc, yaml);
  EXPECT_TRUE(run.ok()) << (run.ok() ? "" : run.error());
  if (!run.ok()) return {};
  std::vector<Finding> kept;
  const std::string prefix = std::string(group) + ".";
  for (const Finding& finding : run->summary.findings) {
    if (finding.rule_id.compare(0, prefix.size(), prefix) == 0) kept.push_back(finding);
  }
  return kept;
}

// A package opened from a builder, with a check context over it, for calling one group alone.
struct DirectContext {
  std::unique_ptr<testdocx::TempDir> dir;
  std::unique_ptr<DocxPackage> package;
  std::unique_ptr<DocumentParts> parts;
  std::unique_ptr<RuleSet> rules;
  std::unique_ptr<CheckContext> context;
};

inline DirectContext direct_context(const DocxBuilder& doc, std::string_view yaml) {
  DirectContext out;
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
  auto context = build_check_context(*out.parts, *out.rules);
  EXPECT_TRUE(context.ok());
  if (context.ok()) out.context = std::make_unique<CheckContext>(std::move(context).value());
  return out;
}

}  // namespace velqor::checks_para_test
