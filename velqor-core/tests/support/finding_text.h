// Findings as one line of text each, for table-driven expectations with exact texts, and their
// rule ids.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "findings/finding.h"

namespace velqor::testdocx {

// A format is the line a folder's expectations spell out, with a finding's fields in braces:
// {rule} {severity} (its name: blocking …) {label} (its Chinese label) {certainty}
// (certain/uncertain) {part} {where} {preview} {paragraph} {run} (its index or "-") {range}
// ("start-end" or "-") {span} ("[start,end)" or "-") {message} {expected} {actual}. Any other text
// stands as written.
inline constexpr std::string_view kRuleMessageValues = "{rule} | {message} | {expected} | {actual}";

inline std::string flat(const Finding& finding, std::string_view format = kRuleMessageValues) {
  const std::optional<CharRange>& range = finding.char_range;
  const auto field = [&](std::string_view name) -> std::string {
    if (name == "rule") return finding.rule_id;
    if (name == "severity") return std::string(severity_name(finding.severity));
    if (name == "label") return std::string(severity_label(finding.severity));
    if (name == "certainty") return finding.certain ? "certain" : "uncertain";
    if (name == "part") return finding.location.part;
    if (name == "where") return finding.location.location;
    if (name == "preview") return finding.location.preview;
    if (name == "paragraph") return std::to_string(finding.location.paragraph_index);
    if (name == "run") {
      return finding.location.run_index ? std::to_string(*finding.location.run_index) : "-";
    }
    if (name == "range") {
      return range ? std::to_string(range->start) + "-" + std::to_string(range->end) : "-";
    }
    if (name == "span") {
      return range ? "[" + std::to_string(range->start) + "," + std::to_string(range->end) + ")"
                   : "-";
    }
    if (name == "message") return finding.message;
    if (name == "expected") return finding.expected;
    if (name == "actual") return finding.actual;
    ADD_FAILURE() << "no finding field {" << name << "}";
    return {};
  };
  std::string out;
  std::size_t from = 0;
  for (std::size_t open = format.find('{'); open != std::string_view::npos;
       open = format.find('{', from)) {
    const std::size_t close = format.find('}', open);
    if (close == std::string_view::npos) break;
    out.append(format.substr(from, open - from));
    out += field(format.substr(open + 1, close - open - 1));
    from = close + 1;
  }
  out.append(format.substr(from));
  return out;
}

inline std::vector<std::string> flat_all(const std::vector<Finding>& findings,
                                         std::string_view format = kRuleMessageValues) {
  std::vector<std::string> out;
  out.reserve(findings.size());
  for (const Finding& finding : findings) out.push_back(flat(finding, format));
  return out;
}

// The rule ids of the findings, in their order.
inline std::vector<std::string> rule_ids(const std::vector<Finding>& findings) {
  std::vector<std::string> ids;
  ids.reserve(findings.size());
  for (const Finding& finding : findings) ids.push_back(finding.rule_id);
  return ids;
}

}  // namespace velqor::testdocx
