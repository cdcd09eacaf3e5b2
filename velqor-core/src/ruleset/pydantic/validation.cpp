/*
 * Reads named fields out of rule mappings and reports every problem into a ValidationContext.
 * begin_model wraps a mapping's entries in a ModelView with a seen flag per entry. Each field
 * reader takes its entry by name, which marks it seen, pushes the field name as a location and
 * runs a scalar validator. It records any failure and returns the field's default or none.
 * reject_unknown_fields must come after all takes, because it reports every entry still unseen.
 */
#include "ruleset/pydantic/validation.h"

#include "ruleset/pydantic/scalars.h"
#include "text/join.h"

namespace velqor {

// Example: {"structure", "numbering_levels", "0"} gives "structure.numbering_levels.0".
std::string join_location(const std::vector<std::string>& loc) { return join_texts(loc, "."); }

// Returns the first entry whose key is this text and marks it seen; non-text keys never match.
// When a key is written twice, only the first is marked, so reject_unknown_fields later reports
// the second.
const PyValue* ModelView::take(std::string_view field) {
  for (Entry& entry : entries_) {
    if (entry.key->is_str() && entry.key->as_str() == field) {
      entry.seen = true;
      return entry.value;
    }
  }
  return nullptr;
}

// Looks without marking, so a key that is only probed is still reported as unknown unless it is
// also taken.
bool ModelView::has(std::string_view field) const {
  for (const Entry& entry : entries_) {
    if (entry.key->is_str() && entry.key->as_str() == field) return true;
  }
  return false;
}

// The view holds pointers into the mapping of value, so value must outlive the view. A non-mapping
// records NotRecord at the current location.
std::optional<ModelView> begin_model(const PyValue& value, ValidationContext& ctx) {
  if (!value.is_map()) {
    ctx.record(ValidationErrorKind::NotRecord, std::string(MSG_NOT_MAPPING));
    return std::nullopt;
  }
  std::vector<ModelView::Entry> entries;
  entries.reserve(value.as_map().size());
  for (const PyMapEntry& entry : value.as_map()) {
    entries.push_back(ModelView::Entry{&entry.key, &entry.value, false});
  }
  return ModelView(std::move(entries));
}

// Unseen entries are reported in mapping order, and a non-text key is located by its pyvalue_debug
// text.
void reject_unknown_fields(ModelView& view, ValidationContext& ctx) {
  for (const ModelView::Entry& entry : view.entries()) {
    if (entry.seen) continue;
    LocationGuard guard(ctx, entry.key->is_str() ? entry.key->as_str() : pyvalue_debug(*entry.key));
    ctx.record(ValidationErrorKind::UnknownField, std::string(MSG_UNKNOWN_FIELD));
  }
}

namespace {

// Runs a scalar validator on a present field at its location; records and gives none on failure.
template <class T, class Validate>
std::optional<T> validate_at(ValidationContext& ctx, std::string_view name, const PyValue& value,
                             Validate&& validate) {
  // The name is pushed before validating, so the recorded failure carries it; the guard pops it on
  // return.
  LocationGuard guard(ctx, std::string(name));
  ScalarResult<T> result = validate(value);
  if (!result.ok()) {
    ctx.record(result.error());
    return std::nullopt;
  }
  return std::move(result.value());
}

ScalarResult<std::string> validate_text(const PyValue& value) {
  // There is no coercion: the integer 12 is NotText, not "12".
  if (value.is_str()) return value.as_str();
  return unexpected(ScalarFailure{ValidationErrorKind::NotText, std::string(MSG_NOT_TEXT)});
}

ScalarFailure not_number_failure() {
  return ScalarFailure{ValidationErrorKind::NotNumber, std::string(MSG_NOT_NUMBER)};
}

}  // namespace

std::optional<std::string> opt_str_field(ModelView& view, ValidationContext& ctx,
                                         std::string_view name) {
  const PyValue* value = view.take(name);
  // The opt_ readers treat an explicit null as absent. The plain readers pass null to the
  // validator, which refuses it, and they keep the default.
  if (value == nullptr || value->is_none()) return std::nullopt;
  return validate_at<std::string>(ctx, name, *value, validate_text);
}

std::string str_field(ModelView& view, ValidationContext& ctx, std::string_view name,
                      std::string default_value) {
  const PyValue* value = view.take(name);
  if (value == nullptr) return default_value;
  std::optional<std::string> text = validate_at<std::string>(ctx, name, *value, validate_text);
  return text ? std::move(*text) : std::move(default_value);
}

std::optional<bool> opt_bool_field(ModelView& view, ValidationContext& ctx, std::string_view name) {
  const PyValue* value = view.take(name);
  if (value == nullptr || value->is_none()) return std::nullopt;
  return validate_at<bool>(ctx, name, *value, validate_bool);
}

bool bool_field(ModelView& view, ValidationContext& ctx, std::string_view name,
                bool default_value) {
  const PyValue* value = view.take(name);
  if (value == nullptr) return default_value;
  // A null or unreadable value records its error and still gives the default, so the caller always
  // receives a bool.
  return validate_at<bool>(ctx, name, *value, validate_bool).value_or(default_value);
}

std::optional<double> opt_float_field(ModelView& view, ValidationContext& ctx,
                                      std::string_view name) {
  const PyValue* value = view.take(name);
  if (value == nullptr || value->is_none()) return std::nullopt;
  return validate_at<double>(ctx, name, *value, validate_float);
}

double float_field(ModelView& view, ValidationContext& ctx, std::string_view name,
                   double default_value) {
  const PyValue* value = view.take(name);
  if (value == nullptr) return default_value;
  // This shares validate_float_field with required_float_field.
  return validate_float_field(ctx, name, *value).value_or(default_value);
}

std::optional<double> opt_length_field(ModelView& view, ValidationContext& ctx,
                                       std::string_view name) {
  const PyValue* value = view.take(name);
  if (value == nullptr || value->is_none()) return std::nullopt;
  return validate_at<double>(ctx, name, *value, validate_length);
}

double length_field(ModelView& view, ValidationContext& ctx, std::string_view name,
                    double default_twips) {
  const PyValue* value = view.take(name);
  if (value == nullptr) return default_twips;
  // An explicit null is refused as a missing number, not with the unreadable-length message.
  auto validate = [](const PyValue& v) -> ScalarResult<double> {
    if (v.is_none()) return unexpected(not_number_failure());
    return validate_length(v);
  };
  // Example: 1 gives about 566.93 twips; null gives NotNumber and the default.
  return validate_at<double>(ctx, name, *value, validate).value_or(default_twips);
}

std::optional<std::int64_t> opt_int_field(ModelView& view, ValidationContext& ctx,
                                          std::string_view name) {
  const PyValue* value = view.take(name);
  if (value == nullptr || value->is_none()) return std::nullopt;
  return validate_at<std::int64_t>(ctx, name, *value, validate_int);
}

std::int64_t int_field(ModelView& view, ValidationContext& ctx, std::string_view name) {
  const PyValue* value = view.take(name);
  // Absent and failing values both give 0, and only the failure is recorded.
  if (value == nullptr) return 0;
  return validate_at<std::int64_t>(ctx, name, *value, validate_int).value_or(0);
}

std::vector<std::string> str_list_field(ModelView& view, ValidationContext& ctx,
                                        std::string_view name,
                                        std::vector<std::string> default_value) {
  const PyValue* value = view.take(name);
  if (value == nullptr) return default_value;
  // The name is pushed before validate_str_list, so its per-item errors land at name.index, for
  // example required_phrases.1.
  LocationGuard guard(ctx, std::string(name));
  ScalarResult<std::vector<std::string>> list = validate_str_list(*value, ctx);
  // Only a non-list fails the whole field. Bad items were already recorded and dropped, so ["a",
  // 3, "b"] returns ["a", "b"] with one error at index 1.
  if (!list.ok()) {
    ctx.record(list.error());
    return default_value;
  }
  return std::move(list.value());
}

std::string choice_field(ModelView& view, ValidationContext& ctx, std::string_view name,
                         std::string default_value, std::span<const std::string_view> allowed) {
  const PyValue* value = view.take(name);
  if (value == nullptr) return default_value;
  auto validate = [allowed](const PyValue& v) { return validate_choice(v, allowed); };
  std::optional<std::string> choice = validate_at<std::string>(ctx, name, *value, validate);
  return choice ? std::move(*choice) : std::move(default_value);
}

std::optional<std::string> opt_choice_field(ModelView& view, ValidationContext& ctx,
                                            std::string_view name,
                                            std::span<const std::string_view> allowed) {
  const PyValue* value = view.take(name);
  if (value == nullptr || value->is_none()) return std::nullopt;
  auto validate = [allowed](const PyValue& v) { return validate_choice(v, allowed); };
  return validate_at<std::string>(ctx, name, *value, validate);
}

std::optional<double> opt_font_size_field(ModelView& view, ValidationContext& ctx,
                                          std::string_view name) {
  const PyValue* value = view.take(name);
  if (value == nullptr || value->is_none()) return std::nullopt;
  return validate_at<double>(ctx, name, *value, validate_font_size);
}

std::optional<double> required_float_field(ModelView& view, ValidationContext& ctx,
                                           std::string_view name) {
  const PyValue* value = view.take(name);
  // The location is pushed here because validate_at is never reached for a missing field.
  if (value == nullptr) {
    LocationGuard guard(ctx, std::string(name));
    ctx.record(ValidationErrorKind::MissingField, std::string(MSG_MISSING_FIELD));
    return std::nullopt;
  }
  // A present null reaches validate_float and fails as NotNumber.
  return validate_float_field(ctx, name, *value);
}

std::optional<double> validate_float_field(ValidationContext& ctx, std::string_view name,
                                           const PyValue& value) {
  return validate_at<double>(ctx, name, value, validate_float);
}

ScalarResult<std::vector<std::string>> validate_str_list(const PyValue& value,
                                                         ValidationContext& ctx) {
  // A non-list comes back as a failure for the caller to record at its own location, whereas item
  // errors are recorded directly here.
  if (!value.is_list()) {
    return unexpected(ScalarFailure{ValidationErrorKind::NotList, std::string(MSG_NOT_LIST)});
  }
  std::vector<std::string> texts;
  const PyList& items = value.as_list();
  texts.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].is_str()) {
      texts.push_back(items[i].as_str());
      continue;
    }
    // This relies on the caller having pushed the field's location, so the index nests under it.
    LocationGuard guard(ctx, std::to_string(i));
    ctx.record(ValidationErrorKind::NotText, std::string(MSG_NOT_TEXT));
  }
  return texts;
}

}  // namespace velqor
