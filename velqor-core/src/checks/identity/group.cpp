// The identity group (身份痕迹): what in an anonymous bid can tell who wrote it. The sub-checks
// run in this order, each behind its own switch in the rule set's identity section.
#include "checks/identity/identity.h"

namespace velqor {

FindingsResult check_identity(const CheckContext& context) {
  using namespace identity;
  const IdentityRules& rules = context.rules.identity;
  std::vector<Finding> out;

  if (rules.check_doc_properties) {
    if (StepResult step = check_doc_properties(context, out); !step)
      return unexpected(step.error());
  }
  const std::vector<std::string> keywords = keyword_list(rules.blacklist);
  if (StepResult step = scan_paragraphs(context, keywords, out); !step) {
    return unexpected(step.error());
  }
  if (rules.place_names) {
    if (StepResult step = check_place_names(context, *rules.place_names, out); !step) {
      return unexpected(step.error());
    }
  }
  if (rules.check_revisions) {
    if (StepResult step = check_revisions(context, out); !step) return unexpected(step.error());
  }
  if (rules.check_comments) {
    if (StepResult step = check_comments(context, out); !step) return unexpected(step.error());
  }
  if (rules.check_field_codes) {
    if (StepResult step = check_field_paths(context, out); !step) return unexpected(step.error());
  }
  if (!rules.cross_check_with.empty()) {
    if (StepResult step = check_cross_document(context, rules.cross_check_with, out); !step) {
      return unexpected(step.error());
    }
  }
  if (rules.check_image_exif || rules.review_all_images) {
    if (StepResult step = check_pictures(context, out); !step) return unexpected(step.error());
  }
  return out;
}

}  // namespace velqor
