// Shared helpers of the paragraph and page-setup group tests: documents from body snippets, a
// whole check run with a YAML rule text, and findings flattened to comparable texts.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "check_run.h"
#include "context_fixture.h"
#include "docx_builder.h"
#include "finding_text.h"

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
  return testdocx::findings_of(run->summary.findings, group);
}

// A check context over a package built from a builder, for calling one group alone.
using testdocx::build_context;
using testdocx::BuiltContext;

}  // namespace velqor::checks_para_test
