// The structure section: page-count limits, numbering forms per heading level, heading and page
// break rules, and the lists of required phrases and attachment beginnings.
#include <string>

#include "ruleset/pydantic/scalars.h"
#include "ruleset/pydantic/sections.h"

namespace velqor {
namespace {

// Location tags of the two shapes a numbering level may take.
constexpr std::string_view kTextLevelTag = "str";
// These tags are pushed around the record and text attempts, so errors read like
// numbering_levels.2.NumberingLevel.format or numbering_levels.2.str.
constexpr std::string_view kRecordLevelTag = "NumberingLevel";

// Both limits default to 0 when absent. max is taken before min, which fixes the order of their
// errors.
void read_page_count(ModelView& view, ValidationContext& ctx, PageCountRule& pages) {
  pages.max = int_field(view, ctx, "max");
  pages.min = int_field(view, ctx, "min");
}

// `separators` of a level record: required, a list of separator names in file order.
std::vector<NumberingSeparator> read_separators(ModelView& view, ValidationContext& ctx) {
  constexpr std::string_view kField = "separators";
  std::vector<NumberingSeparator> separators;
  const PyValue* value = view.take(kField);
  // The location is pushed after take and before any check, so a missing or non-list value is
  // reported at separators itself.
  LocationGuard guard(ctx, std::string(kField));
  if (value == nullptr) {
    ctx.record(ValidationErrorKind::MissingField, std::string(MSG_MISSING_FIELD));
    return separators;
  }
  if (!value->is_list()) {
    ctx.record(ValidationErrorKind::NotList, std::string(MSG_NOT_LIST));
    return separators;
  }
  const PyList& items = value->as_list();
  // A bad name is recorded at its index and skipped. For example, a bad item 1 is reported at
  // separators.1, and items 0 and 2 are kept in order.
  for (std::size_t i = 0; i < items.size(); ++i) {
    LocationGuard item_guard(ctx, std::to_string(i));
    ScalarResult<std::string> name = validate_choice(items[i], NUMBERING_SEPARATOR_NAMES);
    if (!name.ok()) {
      ctx.record(name.error());
      continue;
    }
    // The dereference relies on every name in NUMBERING_SEPARATOR_NAMES converting to a separator.
    separators.push_back(*numbering_separator_from_name(*name));
  }
  return separators;
}

// `format` of a level record: required, one of the nine forms.
std::optional<NumberingForm> read_form(ModelView& view, ValidationContext& ctx) {
  constexpr std::string_view kField = "format";
  const PyValue* value = view.take(kField);
  LocationGuard guard(ctx, std::string(kField));
  // A missing format leaves spec.format at its default, but the recorded error makes the whole
  // level fail in the caller.
  if (value == nullptr) {
    ctx.record(ValidationErrorKind::MissingField, std::string(MSG_MISSING_FIELD));
    return std::nullopt;
  }
  ScalarResult<std::string> name = validate_choice(*value, NUMBERING_FORM_NAMES);
  if (!name.ok()) {
    ctx.record(name.error());
    return std::nullopt;
  }
  return numbering_form_from_name(*name);
}

// One mapping item of `numbering_levels`, with its index pushed. A level is either a text or a
// record; when the record fails, the item is also reported as not being a text, the way a
// union of the two shapes reports every alternative it tried.
std::optional<NumberingLevelSpec> read_level_record(const PyValue& item, ValidationContext& ctx) {
  // This is looked up with get before the view exists, so the check claims no key. An empty
  // separators list passes read_separators and is refused separately below.
  const PyValue* separators_value = item.get("separators");
  const bool separators_empty = separators_value != nullptr && separators_value->is_list() &&
                                separators_value->as_list().empty();

  // Any error recorded inside the record attempt, unknown fields included, makes the whole level
  // fail. Comparing counts catches errors from every helper without each one returning a status.
  const std::size_t before = ctx.error_count();
  NumberingLevelSpec spec;
  {
    // The record tag's scope closes before the text tag is pushed, so the two alternatives sit
    // side by side rather than nested.
    LocationGuard tag(ctx, std::string(kRecordLevelTag));
    std::optional<ModelView> view = begin_model(item, ctx);
    if (view) {
      std::optional<NumberingForm> form = read_form(*view, ctx);
      if (form) spec.format = *form;
      spec.separators = read_separators(*view, ctx);
      if (separators_empty) {
        LocationGuard guard(ctx, "separators");
        ctx.record(ValidationErrorKind::EmptyList, std::string(MSG_EMPTY_LIST));
      }
      // This must run after every field is taken, since it flags each key not yet marked seen.
      reject_unknown_fields(*view, ctx);
    }
  }
  if (ctx.error_count() == before) return spec;
  LocationGuard tag(ctx, std::string(kTextLevelTag));
  ctx.record(ValidationErrorKind::NotText, std::string(MSG_NOT_TEXT));
  return std::nullopt;
}

std::vector<NumberingLevel> read_numbering_levels(ModelView& view, ValidationContext& ctx) {
  constexpr std::string_view kField = "numbering_levels";
  std::vector<NumberingLevel> levels;
  const PyValue* value = view.take(kField);
  // An absent key gives an empty list with no error. An explicit null is present, so it fails
  // below as NotList.
  if (value == nullptr) return levels;
  LocationGuard guard(ctx, std::string(kField));
  if (!value->is_list()) {
    ctx.record(ValidationErrorKind::NotList, std::string(MSG_NOT_LIST));
    return levels;
  }
  const PyList& items = value->as_list();
  for (std::size_t i = 0; i < items.size(); ++i) {
    LocationGuard item_guard(ctx, std::to_string(i));
    const PyValue& item = items[i];
    // A text level is kept as written, without any check of its content.
    if (item.is_str()) {
      levels.emplace_back(item.as_str());
    } else if (item.is_map()) {
      if (std::optional<NumberingLevelSpec> spec = read_level_record(item, ctx)) {
        levels.emplace_back(std::move(*spec));
      }
    } else {
      {
        // The item is neither text nor mapping, so both alternatives are reported, text first, in
        // the same order used when a record fails.
        LocationGuard tag(ctx, std::string(kTextLevelTag));
        ctx.record(ValidationErrorKind::NotText, std::string(MSG_NOT_TEXT));
      }
      LocationGuard tag(ctx, std::string(kRecordLevelTag));
      ctx.record(ValidationErrorKind::NotRecord, std::string(MSG_NOT_MAPPING));
    }
  }
  return levels;
}

// Fields are taken in this order, and their errors appear in the same order.
void read_structure(ModelView& view, ValidationContext& ctx, StructureRules& structure) {
  structure.pages = record_field<PageCountRule>(
      view, ctx, "pages", NullRecord::Absent,
      [&ctx](ModelView& v, PageCountRule& pages) { read_page_count(v, ctx, pages); });
  structure.numbering_levels = read_numbering_levels(view, ctx);
  structure.heading_continuity = bool_field(view, ctx, "heading_continuity", false);
  structure.required_phrases = str_list_field(view, ctx, "required_phrases", {});
  structure.chapter_new_page = bool_field(view, ctx, "chapter_new_page", false);
  structure.forbid_blank_pages = bool_field(view, ctx, "forbid_blank_pages", false);
  structure.forbid_tables = bool_field(view, ctx, "forbid_tables", false);
  structure.forbid_figures = bool_field(view, ctx, "forbid_figures", false);
  structure.manual_numbering = bool_field(view, ctx, "manual_numbering", false);
  structure.duplicate_paragraphs = bool_field(view, ctx, "duplicate_paragraphs", false);
  structure.attachment_new_page = str_list_field(view, ctx, "attachment_new_page", {});
}

}  // namespace

std::optional<StructureRules> validate_structure_section(const PyValue& value,
                                                         ValidationContext& ctx) {
  // Null is checked before read_record, so it gives none instead of a not-a-mapping error.
  if (value.is_none()) return std::nullopt;
  return read_record<StructureRules>(
      value, ctx,
      [&ctx](ModelView& view, StructureRules& structure) { read_structure(view, ctx, structure); });
}

}  // namespace velqor
