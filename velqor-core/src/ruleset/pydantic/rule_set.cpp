/*
 * Validates a value loaded from YAML into a RuleSet. validate_rule_set opens the root as a model
 * and hands each known top-level key to its section validator, with the key pushed as the error
 * location. It then reports any keys left over and merges the top-level blacklist into the
 * identity blacklist. All errors collect in one ValidationContext. rule_set_from_value fails
 * whenever a non-empty message remains, and validation_probe renders the messages as
 * "location：message" lines for a YAML text.
 */
#include "ruleset/pydantic/rule_set.h"

#include <algorithm>

#include "pyyaml/pyyaml.h"
#include "ruleset/pydantic/scalars.h"
#include "ruleset/pydantic/sections.h"
#include "ruleset/pydantic/style_rules.h"

namespace velqor {
namespace {

// Each field falls back to the value already held, which read_record seeds from meta_default().
void read_meta_fields(ModelView& view, ValidationContext& ctx, RuleMeta& meta) {
  meta.project = str_field(view, ctx, "project", meta.project);
  meta.source = str_field(view, ctx, "source", meta.source);
  meta.created = str_field(view, ctx, "created", meta.created);
  meta.reviewer_name = str_field(view, ctx, "reviewer_name", meta.reviewer_name);
  meta.reviewer_initials = str_field(view, ctx, "reviewer_initials", meta.reviewer_initials);
  meta.mode = choice_field(view, ctx, "mode", meta.mode, META_MODE_CHOICES);
}

RuleMeta validate_meta(const PyValue& value, ValidationContext& ctx) {
  auto read = [&ctx](ModelView& view, RuleMeta& meta) { read_meta_fields(view, ctx, meta); };
  return read_record<RuleMeta>(value, ctx, read, meta_default()).value_or(meta_default());
}

// A scope with any recorded error is dropped whole and counted with record_failed_record. Valid
// scopes are kept in file order.
std::vector<NamedStyleRule> validate_scopes(const PyValue& value, ValidationContext& ctx) {
  std::vector<NamedStyleRule> scopes;
  if (!value.is_map()) {
    ctx.record(ValidationErrorKind::NotMapping, std::string(MSG_NOT_MAPPING));
    return scopes;
  }
  for (const PyMapEntry& entry : value.as_map()) {
    if (!entry.key.is_str()) {
      LocationGuard guard(ctx, pyvalue_debug(entry.key));
      ctx.record(ValidationErrorKind::NotText, std::string(MSG_NOT_TEXT));
      continue;
    }
    LocationGuard guard(ctx, entry.key.as_str());
    const std::size_t before = ctx.error_count();
    std::optional<StyleRule> rule = validate_style_rule(entry.value, ctx);
    // Comparing the count catches a rule that came back even though errors were recorded while
    // reading it.
    if (!rule || ctx.error_count() != before) {
      ctx.record_failed_record();
      continue;
    }
    scopes.emplace_back(entry.key.as_str(), std::move(*rule));
  }
  return scopes;
}

// Claims a root section: when present, validates it with its key pushed; absent keeps `absent`.
template <class T, class Validate>
T root_section(ModelView& root, ValidationContext& ctx, std::string_view key, T absent,
               Validate&& validate) {
  // An absent key returns `absent` without pushing a location. A present null still reaches the
  // validator, which is how page treats null as none.
  const PyValue* value = root.take(key);
  if (value == nullptr) return absent;
  LocationGuard guard(ctx, std::string(key));
  return validate(*value, ctx);
}

// Appends the top-level keywords that the identity list does not hold yet, in their order.
void merge_keywords(const std::vector<std::string>& top, std::vector<std::string>& identity) {
  for (const std::string& keyword : top) {
    if (std::find(identity.begin(), identity.end(), keyword) == identity.end()) {
      identity.push_back(keyword);
    }
  }
}

}  // namespace

std::optional<RuleSet> validate_rule_set(const PyValue& root, ValidationContext& ctx) {
  std::optional<ModelView> view = begin_model(root, ctx);
  if (!view) return std::nullopt;

  RuleSet rules;
  // Sections are claimed in this fixed order, and each validator records its errors under its own
  // key.
  rules.meta = root_section(*view, ctx, "meta", meta_default(), validate_meta);
  rules.blacklist = str_list_field(*view, ctx, "blacklist", {});
  rules.page = root_section(*view, ctx, "page", std::optional<PageRules>(), validate_page_section);
  rules.scopes = root_section(*view, ctx, "scopes", std::vector<NamedStyleRule>(), validate_scopes);
  rules.identity = root_section(*view, ctx, "identity", IdentityRules{}, validate_identity_section);
  rules.structure = root_section(*view, ctx, "structure", std::optional<StructureRules>(),
                                 validate_structure_section);
  rules.headerfooter = root_section(*view, ctx, "headerfooter", header_footer_default(),
                                    validate_headerfooter_section);
  rules.cover = root_section(*view, ctx, "cover", CoverRules{}, validate_cover_section);
  rules.sealing = root_section(*view, ctx, "sealing", SealingRules{}, validate_sealing_section);
  rules.layout = root_section(*view, ctx, "layout", LayoutRules{}, validate_layout_section);
  rules.punctuation =
      root_section(*view, ctx, "punctuation", PunctuationRules{}, validate_punctuation_section);
  rules.table = root_section(*view, ctx, "table", TableRules{}, validate_table_section);
  rules.severity_overrides =
      root_section(*view, ctx, "severity_overrides", std::vector<SeverityOverride>(),
                   validate_severity_overrides_section);
  // Runs after every known key has been handled, so only unrecognised top-level keys are reported.
  reject_unknown_fields(*view, ctx);

  // Runs after both lists are read, so top-level keywords take part in the identity search as
  // well.
  merge_keywords(rules.blacklist, rules.identity.blacklist);
  return rules;
}

RuleSetResult rule_set_from_value(const PyValue& value) {
  ValidationContext ctx;
  std::optional<RuleSet> rules = validate_rule_set(value, ctx);
  std::vector<ValidationError> errors = std::move(ctx.errors);
  // Errors with an empty message are discarded and cannot make the result fail on their own.
  std::erase_if(errors, [](const ValidationError& e) { return e.msg.empty(); });
  if (!rules || !errors.empty()) return unexpected(std::move(errors));
  return std::move(*rules);
}

std::vector<std::string> validation_probe(std::string_view yaml_text) {
  YamlResult loaded = load_single_document(yaml_text);
  // A YAML load failure gives a single line, and validation is not attempted.
  if (!loaded.ok()) return {"YAML：" + loaded.error()};
  RuleSetResult result = rule_set_from_value(loaded.value());
  std::vector<std::string> lines;
  // An empty list means the text validated without errors.
  if (result.ok()) return lines;
  for (const ValidationError& error : result.error()) {
    lines.push_back(join_location(error.loc) + "：" + error.msg);
  }
  return lines;
}

}  // namespace velqor
