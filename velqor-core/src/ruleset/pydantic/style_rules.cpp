/*
 * Validates one named scope into a StyleRule. It reads a match record, optional font and paragraph
 * records, and an integer priority. Each sub-record is read by a read_* function that record_field
 * runs on a ModelView of that mapping. Fields are taken one by one, which marks them seen and
 * fixes the order of their errors. reject_unknown_fields then reports every key left over.
 * Failures are recorded in the shared context, and a failing field falls back to its default or to
 * none.
 */
#include "ruleset/pydantic/style_rules.h"

#include <string>

#include "ruleset/pydantic/scalars.h"

namespace velqor {
namespace {

// Every condition is optional: absent lists become empty and absent scalars none.
void read_match(ModelView& view, ValidationContext& ctx, ScopeMatch& match) {
  match.style_in = str_list_field(view, ctx, "style_in", {});
  match.style_not_in = str_list_field(view, ctx, "style_not_in", {});
  match.outline_level = opt_int_field(view, ctx, "outline_level");
  match.in_table = opt_bool_field(view, ctx, "in_table");
  match.in_textbox = opt_bool_field(view, ctx, "in_textbox");
  match.in_header = opt_bool_field(view, ctx, "in_header");
  match.regex = opt_str_field(view, ctx, "regex");
}

void read_font(ModelView& view, ValidationContext& ctx, FontRule& font) {
  font.eastasia = opt_str_field(view, ctx, "eastasia");
  font.ascii = opt_str_field(view, ctx, "ascii");
  font.size = opt_font_size_field(view, ctx, "size");
  font.size_min = opt_font_size_field(view, ctx, "size_min");
  font.size_max = opt_font_size_field(view, ctx, "size_max");
  font.bold = opt_bool_field(view, ctx, "bold");
  font.italic = opt_bool_field(view, ctx, "italic");
  font.underline = opt_bool_field(view, ctx, "underline");
  font.require_black = bool_field(view, ctx, "require_black", false);
  // forbid_hidden is the only flag here that defaults to true, so a font record that omits it
  // still forbids hidden text.
  font.forbid_hidden = bool_field(view, ctx, "forbid_hidden", true);
  font.standard_char_spacing = bool_field(view, ctx, "standard_char_spacing", false);
  font.standard_char_position = bool_field(view, ctx, "standard_char_position", false);
  font.standard_char_scale = bool_field(view, ctx, "standard_char_scale", false);
  font.forbid_decorations = bool_field(view, ctx, "forbid_decorations", false);
  font.forbid_highlight = bool_field(view, ctx, "forbid_highlight", false);
}

void read_line_spacing(ModelView& view, ValidationContext& ctx, LineSpacingRule& spacing) {
  // An absent rule becomes "auto". A value outside LINE_SPACING_RULE_CHOICES is recorded and also
  // leaves "auto".
  spacing.rule = choice_field(view, ctx, "rule", "auto", LINE_SPACING_RULE_CHOICES);
  // A missing value fails the record, so the placeholder never leaves validation.
  spacing.value = required_float_field(view, ctx, "value").value_or(0.0);
  spacing.tolerance = float_field(view, ctx, "tolerance", 0.01);
}

void read_first_line_indent(ModelView& view, ValidationContext& ctx, FirstLineIndentRule& indent) {
  // chars is required too; its 0.0 placeholder only stands where MissingField or a bad number was
  // already recorded.
  indent.chars = required_float_field(view, ctx, "chars").value_or(0.0);
  indent.tolerance = float_field(view, ctx, "tolerance", 0.5);
}

void read_spacing(ModelView& view, ValidationContext& ctx, SpacingRule& spacing) {
  // before and after are lengths converted to twips, so 1 becomes about 566.93. The default
  // tolerance of 20 twips equals one point.
  spacing.before = opt_length_field(view, ctx, "before");
  spacing.after = opt_length_field(view, ctx, "after");
  spacing.tolerance = length_field(view, ctx, "tolerance", 20.0);
}

void read_indent(ModelView& view, ValidationContext& ctx, IndentRule& indent) {
  // Unlike spacing, left and right are plain numbers, so a text such as "2cm" fails as a bad
  // number.
  indent.left = opt_float_field(view, ctx, "left");
  indent.right = opt_float_field(view, ctx, "right");
  indent.tolerance = float_field(view, ctx, "tolerance", 0.5);
}

void read_paragraph(ModelView& view, ValidationContext& ctx, ParagraphRule& paragraph) {
  auto line_spacing = [&ctx](ModelView& v, LineSpacingRule& r) { read_line_spacing(v, ctx, r); };
  auto first_line = [&ctx](ModelView& v, FirstLineIndentRule& r) {
    read_first_line_indent(v, ctx, r);
  };
  auto spacing = [&ctx](ModelView& v, SpacingRule& r) { read_spacing(v, ctx, r); };
  auto indent = [&ctx](ModelView& v, IndentRule& r) { read_indent(v, ctx, r); };

  // Each sub-record is optional, and in Absent mode an explicit null is taken as no record.
  paragraph.line_spacing =
      record_field<LineSpacingRule>(view, ctx, "line_spacing", NullRecord::Absent, line_spacing);
  paragraph.first_line_indent = record_field<FirstLineIndentRule>(view, ctx, "first_line_indent",
                                                                  NullRecord::Absent, first_line);
  paragraph.alignment = opt_choice_field(view, ctx, "alignment", PARAGRAPH_ALIGNMENT_CHOICES);
  paragraph.spacing = record_field<SpacingRule>(view, ctx, "spacing", NullRecord::Absent, spacing);
  paragraph.outline_level = opt_int_field(view, ctx, "outline_level");
  paragraph.indent = record_field<IndentRule>(view, ctx, "indent", NullRecord::Absent, indent);
  paragraph.forbid_shading = bool_field(view, ctx, "forbid_shading", false);
  paragraph.require_ltr = bool_field(view, ctx, "require_ltr", false);
}

}  // namespace

std::optional<StyleRule> validate_style_rule(const PyValue& value, ValidationContext& ctx) {
  // begin_model records a non-mapping as NotRecord, and the result is none.
  std::optional<ModelView> view = begin_model(value, ctx);
  if (!view) return std::nullopt;

  StyleRule rule;
  auto match = [&ctx](ModelView& v, ScopeMatch& m) { read_match(v, ctx, m); };
  auto font = [&ctx](ModelView& v, FontRule& f) { read_font(v, ctx, f); };
  auto paragraph = [&ctx](ModelView& v, ParagraphRule& p) { read_paragraph(v, ctx, p); };

  // A null match is refused rather than taken as absent; a failed one leaves the empty match.
  rule.match = record_field<ScopeMatch>(*view, ctx, "match", NullRecord::Refused, match)
                   .value_or(ScopeMatch{});
  rule.font = record_field<FontRule>(*view, ctx, "font", NullRecord::Absent, font);
  rule.paragraph =
      record_field<ParagraphRule>(*view, ctx, "paragraph", NullRecord::Absent, paragraph);
  // priority is 0 when absent, and also when it fails, with the failure recorded.
  rule.priority = int_field(*view, ctx, "priority");
  // This must follow every take, since it reports each key not taken as an unknown field.
  reject_unknown_fields(*view, ctx);
  return rule;
}

}  // namespace velqor
