/*
 * Builds the default `meta` and `headerfooter` records and converts gutter positions, numbering
 * forms and numbering separators between enum values and their rule-file names. Each name lookup
 * indexes a name array by the enum's underlying value, and each reverse lookup scans the same
 * array through one shared template, so array order and enum order must agree.
 */
#include "ruleset/records/types.h"

#include <cstddef>

namespace velqor {
namespace {

// Exact, case-sensitive linear scan; the first matching index becomes the enum value, e.g. "top"
// at index 1 of GUTTER_POSITION_NAMES gives GutterPosition::Top. Any other text gives none.
template <class Enum, std::size_t N>
std::optional<Enum> enum_from_name(const std::array<std::string_view, N>& names,
                                   std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

}  // namespace

RuleMeta meta_default() {
  RuleMeta meta;
  meta.project = "";
  meta.source = "";
  meta.created = "";
  meta.reviewer_name = "格式检查";
  meta.reviewer_initials = "FC";
  meta.mode = "暗标";
  return meta;
}

// All four policies start at "ignore", which leaves header, footer, page number and table of
// contents unchecked.
HeaderFooterRules header_footer_default() {
  HeaderFooterRules rules;
  rules.header = "ignore";
  rules.footer = "ignore";
  rules.page_number = "ignore";
  rules.toc = "ignore";
  rules.page_number_must_be_field = false;
  rules.toc_must_be_field = false;
  return rules;
}

std::string_view gutter_position_name(GutterPosition position) {
  return GUTTER_POSITION_NAMES[static_cast<std::size_t>(position)];
}

std::optional<GutterPosition> gutter_position_from_name(std::string_view name) {
  return enum_from_name<GutterPosition>(GUTTER_POSITION_NAMES, name);
}

std::string_view numbering_form_name(NumberingForm form) {
  return NUMBERING_FORM_NAMES[static_cast<std::size_t>(form)];
}

std::optional<NumberingForm> numbering_form_from_name(std::string_view name) {
  return enum_from_name<NumberingForm>(NUMBERING_FORM_NAMES, name);
}

std::string_view numbering_separator_name(NumberingSeparator separator) {
  return NUMBERING_SEPARATOR_NAMES[static_cast<std::size_t>(separator)];
}

std::optional<NumberingSeparator> numbering_separator_from_name(std::string_view name) {
  return enum_from_name<NumberingSeparator>(NUMBERING_SEPARATOR_NAMES, name);
}

}  // namespace velqor
