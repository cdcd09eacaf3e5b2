// A check context over a package built from XML text under the rules of a YAML text, for the tests
// of the shared check helpers and of the groups called one by one.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <utility>

#include "checks/common/context.h"
#include "checks/common/scoping.h"
#include "docx_builder.h"
#include "opened_docx.h"
#include "rules_text.h"
#include "ruleset/services.h"

namespace velqor::testdocx {

// Everything a context points into, at stable addresses.
struct BuiltContext {
  OpenedDocx opened;
  std::unique_ptr<RuleSet> rules;
  std::unique_ptr<CheckContext> context;
};

// A check context over the builder's package under the rules of `yaml`; a failure is reported to
// GoogleTest and leaves `context` empty.
inline BuiltContext build_context(const DocxBuilder& doc, std::string_view yaml = "{}") {
  BuiltContext out;
  RuleFileResult rules = rule_set_from_yaml(yaml);
  EXPECT_TRUE(rules.ok()) << (rules.ok() ? "" : fmt_rule_file_error(rules.error()));
  if (!rules.ok()) return out;
  out.rules = std::make_unique<RuleSet>(std::move(rules).value());
  out.opened = open_built(doc);
  if (!out.opened.parts) return out;
  Result<CheckContext, RunError> context = build_check_context(*out.opened.parts, *out.rules);
  EXPECT_TRUE(context.ok());
  if (context.ok()) out.context = std::make_unique<CheckContext>(std::move(context).value());
  return out;
}

}  // namespace velqor::testdocx
