// The cover section: a blank cover, texts the cover must hold, or no cover at all.
#include "ruleset/pydantic/sections.h"

namespace velqor {
namespace {

constexpr std::string_view MSG_COVER_CONFLICT = "「封面须空白」与「不得有封面」不能同时设";

}  // namespace

CoverRules validate_cover_section(const PyValue& value, ValidationContext& ctx) {
  const std::size_t before = ctx.error_count();
  CoverRules cover;
  if (std::optional<ModelView> view = begin_model(value, ctx)) {
    cover.must_be_blank = bool_field(*view, ctx, "must_be_blank", false);
    cover.required_keywords = str_list_field(*view, ctx, "required_keywords", {});
    cover.forbid = bool_field(*view, ctx, "forbid", false);
    reject_unknown_fields(*view, ctx);
    // A blank cover and no cover contradict each other; a refused flag has read as false.
    if (cover.must_be_blank && cover.forbid) {
      ctx.record(ValidationErrorKind::BadValue, std::string(MSG_COVER_CONFLICT));
    }
  }
  if (ctx.error_count() == before) return cover;
  ctx.record_failed_record();
  return CoverRules{};
}

}  // namespace velqor
