// The structure group: its sub-checks in run order, each behind its own rule-set field.
#include <utility>
#include <vector>

#include "checks/structure/content.h"
#include "checks/structure/numbering_style.h"
#include "checks/structure/structure.h"

namespace velqor {

namespace {

// Runs each sub-check family's pattern check in turn and returns the first failure; content
// patterns come last, so their error is seen only when the other three compile.
Result<void, RunError> structure_patterns_ready() {
  if (Result<void, RunError> ready = header_footer_patterns_ready(); !ready) return ready;
  if (Result<void, RunError> ready = table_of_contents_patterns_ready(); !ready) return ready;
  if (Result<void, RunError> ready = numbering_style_patterns_ready(); !ready) return ready;
  return content_patterns_ready();
}

// A part the group cannot read ends the run with the part's own message.
RunError part_error(std::string message) { return RunError::message(std::move(message)); }

}  // namespace

FindingsResult check_structure(const CheckContext& context) {
  // Patterns are checked before any part is read, so a pattern error ends the group with no
  // findings.
  if (Result<void, RunError> ready = structure_patterns_ready(); !ready) {
    return unexpected(std::move(ready.error()));
  }
  const RuleSet& rules = context.rules;
  std::vector<Finding> findings;

  // Built once and shared by the header/footer and page-number checks, which both name stories
  // through it.
  const HeaderFooterNames names(context.parts);
  if (Result<void> done = check_header_footer(context, names, findings); !done) {
    // A failing sub-check discards every finding gathered so far; only its error, wrapped by
    // part_error, is returned.
    return unexpected(part_error(std::move(done.error())));
  }
  if (rules.headerfooter.page_number != "ignore") {
    if (Result<void> done = check_page_number_presence(context, names, findings); !done) {
      return unexpected(part_error(std::move(done.error())));
    }
  }
  if (rules.headerfooter.toc != "ignore") check_table_of_contents(context, findings);
  check_cover(context, findings);

  // Without structure rules only the header, footer, page-number, table-of-contents and cover
  // findings are returned; findings keep the order the sub-checks ran in.
  if (!rules.structure) return findings;
  const StructureRules& structure = *rules.structure;

  if (Result<void> done = check_page_count(context, findings); !done) {
    return unexpected(part_error(std::move(done.error())));
  }
  if (structure.heading_continuity) check_heading_continuity(context, findings);
  // Plain-text levels alone give the same findings through this check as a typed-number scan.
  if (!structure.numbering_levels.empty()) {
    check_numbering_style(context, structure.numbering_levels, findings);
  }
  if (!structure.required_phrases.empty()) check_required_phrases(context, findings);
  if (structure.chapter_new_page) check_chapter_new_page(context, findings);
  if (!structure.attachment_new_page.empty()) check_attachment_new_page(context, findings);
  // Each remaining sub-check runs only when its own rule field asks for it.
  if (structure.forbid_blank_pages) {
    if (Result<void> done = check_blank_pages(context, findings); !done) {
      return unexpected(part_error(std::move(done.error())));
    }
  }
  if (structure.forbid_tables) {
    if (Result<void> done = check_forbidden_tables(context, findings); !done) {
      return unexpected(part_error(std::move(done.error())));
    }
  }
  // These last three return nothing, so they need no error path.
  if (structure.forbid_figures) check_forbidden_figures(context, findings);
  if (structure.manual_numbering) check_manual_numbering(context, findings);
  if (structure.duplicate_paragraphs) check_duplicate_paragraphs(context, findings);
  return findings;
}

}  // namespace velqor
