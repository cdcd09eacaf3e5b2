// Findings as one line of text each, for table-driven expectations with exact messages.
#pragma once

#include <string>
#include <vector>

#include "findings/finding.h"

namespace velqor::testdocx {

// "rule id | message | expected | actual".
inline std::string flat(const Finding& finding) {
  return finding.rule_id + " | " + finding.message + " | " + finding.expected + " | " +
         finding.actual;
}

inline std::vector<std::string> flat_all(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const Finding& finding : findings) out.push_back(flat(finding));
  return out;
}

}  // namespace velqor::testdocx
