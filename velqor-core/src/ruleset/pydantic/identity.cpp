// The identity section: keywords, the switches of the identity searches, the cross-check path
// and the allow-list of place names.
#include "ruleset/pydantic/sections.h"

namespace velqor {
namespace {

// Absent or null: no place-name search at all, which differs from an empty allow-list.
std::optional<std::vector<std::string>> read_place_names(ModelView& view, ValidationContext& ctx) {
  // Read by hand rather than through a list helper because absent, null and a list must lead to
  // different results.
  constexpr std::string_view kField = "place_names";
  const PyValue* value = view.take(kField);
  if (value == nullptr || value->is_none()) return std::nullopt;
  // Errors from validate_str_list are located under place_names for as long as the guard lives.
  LocationGuard guard(ctx, std::string(kField));
  ScalarResult<std::vector<std::string>> names = validate_str_list(*value, ctx);
  // A malformed list records its error and yields none, which is the same as "no place-name
  // search".
  if (!names.ok()) {
    ctx.record(names.error());
    return std::nullopt;
  }
  return std::move(names.value());
}

// Each switch falls back to the value already held in identity, so an absent key keeps the
// IdentityRules default. The blacklist starts empty.
void read_identity(ModelView& view, ValidationContext& ctx, IdentityRules& identity) {
  identity.blacklist = str_list_field(view, ctx, "blacklist", {});
  identity.check_doc_properties =
      bool_field(view, ctx, "check_doc_properties", identity.check_doc_properties);
  identity.check_generic_patterns =
      bool_field(view, ctx, "check_generic_patterns", identity.check_generic_patterns);
  identity.check_revisions = bool_field(view, ctx, "check_revisions", identity.check_revisions);
  identity.check_comments = bool_field(view, ctx, "check_comments", identity.check_comments);
  identity.check_field_codes =
      bool_field(view, ctx, "check_field_codes", identity.check_field_codes);
  identity.check_image_exif = bool_field(view, ctx, "check_image_exif", identity.check_image_exif);
  identity.review_all_images =
      bool_field(view, ctx, "review_all_images", identity.review_all_images);
  identity.cross_check_with = str_field(view, ctx, "cross_check_with", identity.cross_check_with);
  identity.check_proprietary_codes =
      bool_field(view, ctx, "check_proprietary_codes", identity.check_proprietary_codes);
  identity.place_names = read_place_names(view, ctx);
}

}  // namespace

// When read_record gives none, the section falls back to a fresh IdentityRules{} rather than to
// partly read values.
IdentityRules validate_identity_section(const PyValue& value, ValidationContext& ctx) {
  return read_record<IdentityRules>(value, ctx,
                                    [&ctx](ModelView& view, IdentityRules& identity) {
                                      read_identity(view, ctx, identity);
                                    })
      .value_or(IdentityRules{});
}

}  // namespace velqor
