// The header/footer section: policies for headers, footers, page numbers and the table of
// contents, and whether page numbers and the table of contents must be fields.
#include "ruleset/pydantic/sections.h"

namespace velqor {
namespace {

constexpr std::string_view kNoPolicy = "ignore";

void read_headerfooter(ModelView& view, ValidationContext& ctx, HeaderFooterRules& rules) {
  rules.header = choice_field(view, ctx, "header", std::string(kNoPolicy), HEADER_POLICY_CHOICES);
  rules.footer = choice_field(view, ctx, "footer", std::string(kNoPolicy), FOOTER_POLICY_CHOICES);
  rules.page_number =
      choice_field(view, ctx, "page_number", std::string(kNoPolicy), HEADER_POLICY_CHOICES);
  rules.toc = choice_field(view, ctx, "toc", std::string(kNoPolicy), HEADER_POLICY_CHOICES);
  rules.page_number_must_be_field = bool_field(view, ctx, "page_number_must_be_field", false);
  rules.toc_must_be_field = bool_field(view, ctx, "toc_must_be_field", false);
}

}  // namespace

HeaderFooterRules validate_headerfooter_section(const PyValue& value, ValidationContext& ctx) {
  return read_record<HeaderFooterRules>(
             value, ctx,
             [&ctx](ModelView& view, HeaderFooterRules& rules) {
               read_headerfooter(view, ctx, rules);
             },
             header_footer_default())
      .value_or(header_footer_default());
}

}  // namespace velqor
