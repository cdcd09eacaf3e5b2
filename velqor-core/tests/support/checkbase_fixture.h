// Test helpers: a rule set from YAML text and a check context over a package built from XML.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "checks/common/context.h"
#include "checks/common/scoping.h"
#include "docx_builder.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "opened_docx.h"
#include "ruleset/services.h"

namespace velqor::checkbase_test {

// A text that fails to load is recorded as a non-fatal GoogleTest failure with the formatted
// error. The default rule set is returned so the test can go on.
inline RuleSet rules_from_yaml(std::string_view yaml) {
  RuleFileResult rules = rule_set_from_yaml(yaml);
  EXPECT_TRUE(rules.ok()) << (rules.ok() ? "" : fmt_rule_file_error(rules.error()));
  return rules.ok() ? std::move(rules).value() : RuleSet{};
}

using testdocx::open_built;
using testdocx::OpenedDocx;

// The text is inserted unescaped, so the caller passes XML-ready text. xml:space="preserve" keeps
// its leading and trailing spaces.
inline std::string para(std::string_view text) {
  return "<w:p><w:r><w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r></w:p>";
}

// Unlike para, the text element carries no xml:space attribute.
inline std::string styled_para(std::string_view style_id, std::string_view text) {
  return "<w:p><w:pPr><w:pStyle w:val=\"" + std::string(style_id) + "\"/></w:pPr><w:r><w:t>" +
         std::string(text) + "</w:t></w:r></w:p>";
}

}  // namespace velqor::checkbase_test
