// The identity group (身份痕迹): what in an anonymous bid can tell who wrote it. The sub-checks
// run in this order, each behind its own switch in the rule set's identity section.
#include <functional>
#include <string>
#include <vector>

#include "checks/identity/identity.h"

namespace velqor {

FindingsResult check_identity(const CheckContext& context) {
  using namespace identity;
  const IdentityRules& rules = context.rules.identity;
  const std::vector<std::string> keywords = keyword_list(rules.blacklist);
  std::vector<Finding> out;
  AuthoredElements authored(context);

  struct Step {
    bool on;
    std::function<StepResult()> run;
  };
  const Step steps[] = {
      {rules.check_doc_properties, [&] { return check_doc_properties(context, out); }},
      // Keywords and number patterns share one pass over the paragraphs.
      {true, [&] { return scan_paragraphs(context, keywords, out); }},
      // Outside the paragraph text: the same keywords, patterns and paths.
      {!keywords.empty() || rules.check_generic_patterns || rules.check_field_codes,
       [&] { return scan_places(context, keywords, authored, out); }},
      {rules.place_names.has_value(),
       [&] { return check_place_names(context, *rules.place_names, out); }},
      {rules.check_revisions, [&] { return check_revisions(context, authored, out); }},
      {rules.check_comments, [&] { return check_comments(context, out); }},
      {rules.check_field_codes, [&] { return check_field_paths(context, out); }},
      {!rules.cross_check_with.empty(),
       [&] { return check_cross_document(context, rules.cross_check_with, out); }},
      {rules.check_image_exif || rules.review_all_images,
       [&] { return check_pictures(context, out); }},
  };
  for (const Step& step : steps) {
    if (!step.on) continue;
    if (StepResult done = step.run(); !done) return unexpected(done.error());
  }
  return out;
}

}  // namespace velqor
