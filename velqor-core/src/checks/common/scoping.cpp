// The check context and scope matching: scopes in priority order with their patterns compiled
// once per run, and each paragraph's scope computed once and shared by the groups.
#include "checks/common/scoping.h"

#include <string>
#include <string_view>

#include "checks/common/story_names.h"
#include "resolver/cascade.h"
#include "resolver/styles.h"
#include "ruleset/services.h"
#include "xml/xml_ns.h"

namespace velqor {

namespace {

// Header and footer stories are labelled by their part's file stem: header1, footer2 ...
bool is_header_or_footer_story(std::string_view label) {
  // A prefix test only: any label that begins with "header" or "footer" counts, whatever follows
  // it.
  return label.starts_with("header") || label.starts_with("footer");
}

// An empty regex counts as unset here, as it does in build_scope_list, which compiles no pattern
// for it. An entry with no condition accepts every paragraph that passes the story gate.
bool has_no_condition(const ScopeMatch& match) {
  return match.style_in.empty() && match.style_not_in.empty() && !match.outline_level &&
         !match.in_table && !match.in_textbox && !match.in_header &&
         (!match.regex || match.regex->empty());
}

// The id and display name of the paragraph's own w:pStyle, each only when not empty; the
// document's default paragraph style is deliberately not used.
struct StyleNames {
  // Both views point into the sheet's Style record. Both stay empty when the paragraph has no
  // pStyle or its id is not in the sheet.
  std::string_view id;
  std::string_view name;
  // Compares exactly, by bytes, against both the id and the display name. An empty id or name
  // never matches, so an empty list entry matches nothing.
  bool any(const std::vector<std::string>& list) const {
    for (const auto& entry : list) {
      if ((!id.empty() && entry == id) || (!name.empty() && entry == name)) return true;
    }
    return false;
  }
};

// Returns empty names when pStyle is missing, its w:val is missing or empty, or no style has that
// id. An unstyled paragraph therefore fails any style_in test and passes any style_not_in test.
StyleNames paragraph_style_names(const Paragraph& paragraph, const StyleSheet& sheet) {
  StyleNames names;
  XmlNode style_ref = paragraph_properties(paragraph).child(ns::w, "pStyle");
  if (!style_ref) return names;
  std::optional<std::string_view> value = style_ref.attribute(ns::w, "val");
  if (!value || value->empty()) return names;
  if (const Style* style = style_by_id(sheet.styles, *value)) {
    names.id = style->id;
    names.name = style->name;
  }
  return names;
}

// The story gate comes first, then every condition that is set must hold. Example: with style_in
// {Heading 1} and in_table false, a table paragraph styled Heading 1 passes the style test and
// fails at the table test.
bool entry_accepts(const ScopeEntry& entry, const Paragraph& paragraph,
                   const CheckContext& context) {
  const ScopeMatch& match = entry.rule->match;
  const bool header_story = is_header_or_footer_story(paragraph.label);

  // Story gate: notes, comments and any unknown story never have a scope.
  if (header_story) {
    // in_header is an optional bool, and only an explicit true admits a header or footer
    // paragraph; unset or false rejects it.
    if (match.in_header != true) return false;
  } else if (paragraph.label != "document") {
    return false;
  }

  if (has_no_condition(match)) return true;

  if (!match.style_in.empty() || !match.style_not_in.empty()) {
    // Looked up once and shared by both style lists.
    const StyleNames names = paragraph_style_names(paragraph, context.style_sheet);
    if (!match.style_in.empty() && !names.any(match.style_in)) return false;
    if (!match.style_not_in.empty() && names.any(match.style_not_in)) return false;
  }
  if (match.outline_level) {
    const std::optional<std::uint32_t> level = outline_level(context.style_sheet, paragraph);
    // Widening to a signed 64-bit value lets any configured level, negative or large, be compared;
    // a paragraph with no outline level fails whenever a level is required.
    if (!level || static_cast<std::int64_t>(*level) != *match.outline_level) return false;
  }
  // Any table depth above zero counts as in a table, so nested cells count too.
  if (match.in_table && (paragraph.table_depth > 0) != *match.in_table) return false;
  if (match.in_textbox && paragraph.in_textbox != *match.in_textbox) return false;
  // After the story gate, this can only reject main-story paragraphs whose rule sets in_header to
  // true.
  if (match.in_header && header_story != *match.in_header) return false;
  // An empty pattern counts as no condition and has no compiled entry.
  if (entry.regex && !entry.regex->found_in(paragraph_text(paragraph).text)) return false;
  return true;
}

}  // namespace

// Entries come in priority order, and the first pattern that fails to compile aborts the whole
// list. Entries hold rule pointers into `rules`.
Result<std::vector<ScopeEntry>, RunError> build_scope_list(const RuleSet& rules) {
  std::vector<ScopeEntry> entries;
  const std::vector<ScopeRef> ordered = scopes_by_priority(rules);
  entries.reserve(ordered.size());
  for (const ScopeRef& scope : ordered) {
    // The regex stays empty for an unset or empty pattern, which entry_accepts reads as no pattern
    // condition.
    ScopeEntry entry{scope.name, scope.rule, std::nullopt};
    const std::optional<std::string>& pattern = scope.rule->match.regex;
    if (pattern && !pattern->empty()) {
      Result<Pcre2Pattern> compiled = Pcre2Pattern::compile(*pattern);
      if (!compiled) {
        return unexpected(
            RunError::invalid_scope_regex(std::string(scope.name), std::move(compiled).error()));
      }
      entry.regex = std::move(compiled).value();
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The sheet is built before the walk because the walk needs its outline_level_closure. The scope
// list comes last, so a style or walk error is reported before any pattern error.
Result<CheckContext, RunError> build_check_context(const DocumentParts& parts,
                                                   const RuleSet& rules) {
  Result<StyleSheet> sheet = build_style_sheet(parts);
  if (!sheet) return unexpected(RunError::message(std::move(sheet).error()));

  Result<std::vector<Paragraph>> paragraphs =
      walk_all_stories(parts, outline_level_closure(*sheet));
  if (!paragraphs) return unexpected(RunError::message(std::move(paragraphs).error()));
  name_header_footer_paragraphs(parts, *paragraphs);

  Result<std::vector<ScopeEntry>, RunError> scopes = build_scope_list(rules);
  // The paragraph_scopes cache starts empty and is filled on first use by paragraph_scopes.
  if (!scopes) return unexpected(std::move(scopes).error());

  // The outline levels cached during the walk are keyed by element and move with the sheet.
  return CheckContext{std::move(sheet).value(),
                      std::move(paragraphs).value(),
                      std::move(scopes).value(),
                      parts,
                      rules,
                      std::nullopt};
}

// Linear scan where the first accepting entry wins. Because the list is in priority order, the
// highest-priority scope takes a paragraph that several scopes accept.
std::optional<std::size_t> match_scope(const std::vector<ScopeEntry>& scopes,
                                       const Paragraph& paragraph, const CheckContext& context) {
  for (std::size_t i = 0; i < scopes.size(); ++i) {
    if (entry_accepts(scopes[i], paragraph, context)) return i;
  }
  return std::nullopt;
}

// Fills the cache through a const context on the first call; later calls return that same vector.
// It is never recomputed, so paragraphs and scopes must not change afterwards.
const ParagraphScopes& paragraph_scopes(const CheckContext& context) {
  if (!context.paragraph_scopes) {
    ParagraphScopes scopes;
    scopes.reserve(context.paragraphs.size());
    for (const Paragraph& paragraph : context.paragraphs) {
      scopes.push_back(match_scope(context.scopes, paragraph, context));
    }
    context.paragraph_scopes = std::move(scopes);
  }
  return *context.paragraph_scopes;
}

const ScopeEntry* scope_of_paragraph(const CheckContext& context, std::size_t paragraph_position) {
  const ParagraphScopes& scopes = paragraph_scopes(context);
  // An out-of-range position and an unscoped paragraph both give null.
  if (paragraph_position >= scopes.size() || !scopes[paragraph_position]) return nullptr;
  // The pointer is into context.scopes and lives as long as the context.
  return &context.scopes[*scopes[paragraph_position]];
}

}  // namespace velqor
