// What every check group receives: the check context (style sheet, paragraphs, scopes, parts and
// rule set), the finding constructors that take it, and helpers every group may use.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "checks/images/pictures.h"
#include "findings/finding.h"
#include "loader/parts.h"
#include "model/walker.h"
#include "resolver/styles.h"
#include "ruleset/records/types.h"
#include "text/pattern.h"
#include "xml/xml.h"

namespace velqor {

// ---- Check context ------------------------------------------------------------------------------

// One scope of the rule set in matching order, with its pattern compiled once per run.
struct ScopeEntry {
  std::string_view name;              // its key in the rule set's scopes; points into the rule set
  const StyleRule* rule = nullptr;    // never null in a built list
  std::optional<Pcre2Pattern> regex;  // none when the rule has no pattern or an empty one
};

// Scope of each paragraph: an index into CheckContext::scopes, or none.
using ParagraphScopes = std::vector<std::optional<std::size_t>>;

// What every check group receives, read-only. Built once per run by build_check_context
// (checks/common/scoping.h). The parts and the rule set belong to the caller and must outlive it;
// the paragraphs and the style sheet hold handles into the parts' parsed-XML cache.
struct CheckContext {
  StyleSheet style_sheet;
  std::vector<Paragraph> paragraphs;  // all stories in walk order
  std::vector<ScopeEntry> scopes;     // matching order
  const DocumentParts& parts;
  const RuleSet& rules;
  // Filled on the first paragraph_scopes() call (checks/common/scoping.h); one entry per paragraph.
  mutable std::optional<ParagraphScopes> paragraph_scopes;
  // Whether the run is being cancelled, for the slow steps inside a group (each picture, and the
  // decoders between bands of rows): the run answers it from its progress sink while the groups
  // run; otherwise it answers false.
  mutable StopQuery stop_requested = [] { return false; };
  // What the run has learnt of its pictures: each decoded once, within the run's pixel budget.
  mutable PictureSession pictures = PictureSession();
};

// The finding constructor that reads the severity overrides from the context's rule set.
inline Finding finding_new(const CheckContext& context, std::string rule_id,
                           Severity default_severity, Location location, std::string message) {
  return finding_new(context.rules, std::move(rule_id), default_severity, std::move(location),
                     std::move(message));
}

// ---- Shared check helpers -----------------------------------------------------------------------

// The outermost w:tbl among the ancestors of the paragraph's element (text boxes included);
// an empty handle outside tables or for a record without element.
XmlNode outermost_enclosing_table(const Paragraph& paragraph);

// The Chinese label of a justification value ("both" 两端对齐 ...); any other value, compared
// exactly, comes back unchanged (a view of the argument).
std::string_view alignment_label(std::string_view value);

}  // namespace velqor
