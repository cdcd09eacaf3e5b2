/*
 * Turns a validated RuleSet into an nlohmann ordered_json tree whose keys are the rule-file keys.
 * Each section record has its own converter in the anonymous namespace, and rule_set_to_json calls
 * them in a fixed order; because ordered_json keeps insertion order, the output keys come out in
 * that same order. Doubles pass through number(), so infinities and NaN become null. Absent
 * optionals and absent records are written as null rather than left out. Scopes and severity
 * overrides become objects keyed by their names, in vector order.
 */
#include "ruleset/json.h"

#include <cmath>
#include <optional>
#include <variant>
#include <vector>

namespace velqor {
namespace {

using Json = nlohmann::ordered_json;

// A number that JSON cannot hold (infinite or NaN) becomes null.
Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// Optional doubles go through number() as well, so a held NaN still comes out as null. An empty
// optional is also null, so the key is written either way.
Json optional_number(const std::optional<double>& value) {
  return value ? number(*value) : Json(nullptr);
}

// Writes the held value unchanged, with no finiteness check, and null when empty. It serves the
// optional texts, integers and flags here.
template <class T>
Json optional_value(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// An empty list gives [] and never null. That keeps "no entries" apart from the null of an absent
// optional list such as place_names.
Json texts(const std::vector<std::string>& list) {
  Json array = Json::array();
  for (const std::string& text : list) array.push_back(text);
  return array;
}

// Inserts or, for a key already present, replaces the value in its first position.
void put(Json& object, const std::string& key, Json value) { object[key] = std::move(value); }

// Meta fields have no optional form, so all six keys always carry a value.
Json meta_json(const RuleMeta& meta) {
  Json out = Json::object();
  out["project"] = meta.project;
  out["source"] = meta.source;
  out["created"] = meta.created;
  out["reviewer_name"] = meta.reviewer_name;
  out["reviewer_initials"] = meta.reviewer_initials;
  out["mode"] = meta.mode;
  return out;
}

// Each side is null when unset, while the tolerance is always a number. A reader can therefore
// tell "not checked" from "checked with zero slack".
Json margin_json(const MarginRule& margin) {
  Json out = Json::object();
  out["top"] = optional_number(margin.top);
  out["bottom"] = optional_number(margin.bottom);
  out["left"] = optional_number(margin.left);
  out["right"] = optional_number(margin.right);
  out["tolerance"] = number(margin.tolerance);
  return out;
}

Json gutter_range_json(const GutterRange& range) {
  Json out = Json::object();
  out["min"] = optional_number(range.min);
  out["max"] = optional_number(range.max);
  out["position"] = gutter_position_name(range.position);
  out["tolerance"] = number(range.tolerance);
  return out;
}

// The nested margin and gutter_range records become null as a whole when absent, not objects full
// of nulls.
Json page_json(const PageRules& page) {
  Json out = Json::object();
  out["size"] = optional_value(page.size);
  out["allowed_sizes"] = texts(page.allowed_sizes);
  out["orientation"] = optional_value(page.orientation);
  out["margin"] = page.margin ? margin_json(*page.margin) : Json(nullptr);
  out["header_distance"] = optional_number(page.header_distance);
  out["footer_distance"] = optional_number(page.footer_distance);
  out["gutter"] = optional_number(page.gutter);
  out["gutter_range"] = page.gutter_range ? gutter_range_json(*page.gutter_range) : Json(nullptr);
  out["distance_tolerance"] = number(page.distance_tolerance);
  return out;
}

// Both style lists are always arrays, possibly empty. The remaining match conditions are null when
// unset.
Json match_json(const ScopeMatch& match) {
  Json out = Json::object();
  out["style_in"] = texts(match.style_in);
  out["style_not_in"] = texts(match.style_not_in);
  out["outline_level"] = optional_value(match.outline_level);
  out["in_table"] = optional_value(match.in_table);
  out["in_textbox"] = optional_value(match.in_textbox);
  out["in_header"] = optional_value(match.in_header);
  out["regex"] = optional_value(match.regex);
  return out;
}

// bold, italic and underline are optional and become null when unset. The require/forbid/standard
// switches are plain values and are always written.
Json font_json(const FontRule& font) {
  Json out = Json::object();
  out["eastasia"] = optional_value(font.eastasia);
  out["ascii"] = optional_value(font.ascii);
  out["size"] = optional_number(font.size);
  out["size_min"] = optional_number(font.size_min);
  out["size_max"] = optional_number(font.size_max);
  out["bold"] = optional_value(font.bold);
  out["italic"] = optional_value(font.italic);
  out["underline"] = optional_value(font.underline);
  out["require_black"] = font.require_black;
  out["forbid_hidden"] = font.forbid_hidden;
  out["standard_char_spacing"] = font.standard_char_spacing;
  out["standard_char_position"] = font.standard_char_position;
  out["standard_char_scale"] = font.standard_char_scale;
  out["forbid_decorations"] = font.forbid_decorations;
  out["forbid_highlight"] = font.forbid_highlight;
  return out;
}

// Each nested group (line spacing, first-line indent, spacing, indent) is either a complete object
// or null. Inside a group the tolerance is always a number, while before/after/left/right may be
// null.
Json paragraph_json(const ParagraphRule& paragraph) {
  Json out = Json::object();
  if (paragraph.line_spacing) {
    Json line = Json::object();
    line["rule"] = paragraph.line_spacing->rule;
    line["value"] = number(paragraph.line_spacing->value);
    line["tolerance"] = number(paragraph.line_spacing->tolerance);
    out["line_spacing"] = std::move(line);
  } else {
    out["line_spacing"] = nullptr;
  }
  if (paragraph.first_line_indent) {
    Json indent = Json::object();
    indent["chars"] = number(paragraph.first_line_indent->chars);
    indent["tolerance"] = number(paragraph.first_line_indent->tolerance);
    out["first_line_indent"] = std::move(indent);
  } else {
    out["first_line_indent"] = nullptr;
  }
  out["alignment"] = optional_value(paragraph.alignment);
  if (paragraph.spacing) {
    Json spacing = Json::object();
    spacing["before"] = optional_number(paragraph.spacing->before);
    spacing["after"] = optional_number(paragraph.spacing->after);
    spacing["tolerance"] = number(paragraph.spacing->tolerance);
    out["spacing"] = std::move(spacing);
  } else {
    out["spacing"] = nullptr;
  }
  out["outline_level"] = optional_value(paragraph.outline_level);
  if (paragraph.indent) {
    Json indent = Json::object();
    indent["left"] = optional_number(paragraph.indent->left);
    indent["right"] = optional_number(paragraph.indent->right);
    indent["tolerance"] = number(paragraph.indent->tolerance);
    out["indent"] = std::move(indent);
  } else {
    out["indent"] = nullptr;
  }
  out["forbid_shading"] = paragraph.forbid_shading;
  out["require_ltr"] = paragraph.require_ltr;
  return out;
}

// place_names is null when there is no place-name search and [] for an empty allow-list, so the
// two stay distinct in the output.
Json identity_json(const IdentityRules& identity) {
  Json out = Json::object();
  out["blacklist"] = texts(identity.blacklist);
  out["check_doc_properties"] = identity.check_doc_properties;
  out["check_generic_patterns"] = identity.check_generic_patterns;
  out["check_revisions"] = identity.check_revisions;
  out["check_comments"] = identity.check_comments;
  out["check_field_codes"] = identity.check_field_codes;
  out["check_image_exif"] = identity.check_image_exif;
  out["review_all_images"] = identity.review_all_images;
  out["cross_check_with"] = identity.cross_check_with;
  out["check_proprietary_codes"] = identity.check_proprietary_codes;
  out["place_names"] = identity.place_names ? texts(*identity.place_names) : Json(nullptr);
  return out;
}

// A level is either plain text or a spec. Text is written as a JSON string. A spec becomes
// {"format": name, "separators": [names…]}, and a spec with two separators yields a two-element
// array in the spec's order.
Json numbering_level_json(const NumberingLevel& level) {
  if (const std::string* text = std::get_if<std::string>(&level)) return Json(*text);
  const NumberingLevelSpec& spec = std::get<NumberingLevelSpec>(level);
  Json out = Json::object();
  out["format"] = numbering_form_name(spec.format);
  Json separators = Json::array();
  for (NumberingSeparator separator : spec.separators) {
    separators.push_back(numbering_separator_name(separator));
  }
  out["separators"] = std::move(separators);
  return out;
}

// pages is null when the structure has no page-count record; otherwise both max and min are
// written as stored.
Json structure_json(const StructureRules& structure) {
  Json out = Json::object();
  if (structure.pages) {
    Json pages = Json::object();
    pages["max"] = structure.pages->max;
    pages["min"] = structure.pages->min;
    out["pages"] = std::move(pages);
  } else {
    out["pages"] = nullptr;
  }
  Json levels = Json::array();
  for (const NumberingLevel& level : structure.numbering_levels) {
    levels.push_back(numbering_level_json(level));
  }
  out["numbering_levels"] = std::move(levels);
  out["heading_continuity"] = structure.heading_continuity;
  out["required_phrases"] = texts(structure.required_phrases);
  out["chapter_new_page"] = structure.chapter_new_page;
  out["forbid_blank_pages"] = structure.forbid_blank_pages;
  out["forbid_tables"] = structure.forbid_tables;
  out["forbid_figures"] = structure.forbid_figures;
  out["manual_numbering"] = structure.manual_numbering;
  out["duplicate_paragraphs"] = structure.duplicate_paragraphs;
  out["attachment_new_page"] = texts(structure.attachment_new_page);
  return out;
}

Json header_footer_json(const HeaderFooterRules& headerfooter) {
  Json out = Json::object();
  out["header"] = headerfooter.header;
  out["footer"] = headerfooter.footer;
  out["page_number"] = headerfooter.page_number;
  out["toc"] = headerfooter.toc;
  out["page_number_must_be_field"] = headerfooter.page_number_must_be_field;
  out["toc_must_be_field"] = headerfooter.toc_must_be_field;
  return out;
}

Json cover_json(const CoverRules& cover) {
  Json out = Json::object();
  out["must_be_blank"] = cover.must_be_blank;
  out["required_keywords"] = texts(cover.required_keywords);
  out["forbid"] = cover.forbid;
  return out;
}

Json sealing_json(const SealingRules& sealing) {
  Json out = Json::object();
  out["forbid_seal"] = sealing.forbid_seal;
  out["require_seal"] = sealing.require_seal;
  out["report_rsid"] = sealing.report_rsid;
  return out;
}

// Takes the optional itself so that layout_json and table_json can both pass their border field
// straight in; absent gives null.
Json border_json(const std::optional<BorderSpec>& border) {
  if (!border) return Json(nullptr);
  Json out = Json::object();
  out["width"] = optional_number(border->width);
  out["style"] = optional_value(border->style);
  out["tolerance"] = number(border->tolerance);
  return out;
}

Json layout_json(const LayoutRules& layout) {
  Json out = Json::object();
  out["max_consecutive_empty"] = optional_value(layout.max_consecutive_empty);
  out["figures_placement"] = layout.figures_placement;
  out["figures_at_end"] = layout.figures_at_end;
  out["require_grayscale_images"] = layout.require_grayscale_images;
  out["drawing_regions"] = texts(layout.drawing_regions);
  out["forbid_page_background"] = layout.forbid_page_background;
  out["require_centered_figures"] = layout.require_centered_figures;
  out["shape_border"] = border_json(layout.shape_border);
  return out;
}

Json punctuation_json(const PunctuationRules& punctuation) {
  Json out = Json::object();
  out["chinese_only"] = punctuation.chinese_only;
  out["english_context"] = punctuation.english_context;
  out["forbid_multiple_spaces"] = punctuation.forbid_multiple_spaces;
  out["forbid_leading_space"] = punctuation.forbid_leading_space;
  out["forbid_spaces"] = punctuation.forbid_spaces;
  out["special_symbols"] = texts(punctuation.special_symbols);
  return out;
}

Json table_json(const TableRules& table) {
  Json out = Json::object();
  out["repeat_header_min_rows"] = optional_value(table.repeat_header_min_rows);
  out["forbid_overflow"] = table.forbid_overflow;
  out["overflow_tolerance"] = number(table.overflow_tolerance);
  out["vertical_alignment"] = optional_value(table.vertical_alignment);
  out["forbid_shading"] = table.forbid_shading;
  out["alignment"] = optional_value(table.alignment);
  out["border_black"] = table.border_black;
  out["border_format"] = border_json(table.border_format);
  return out;
}

}  // namespace

// Returns the name with the object so the caller can place it under that key. font and paragraph
// are null when absent, and priority is always written.
std::pair<std::string, nlohmann::ordered_json> style_rule_to_json(std::string_view name,
                                                                  const StyleRule& rule) {
  Json out = Json::object();
  out["match"] = match_json(rule.match);
  out["font"] = rule.font ? font_json(*rule.font) : Json(nullptr);
  out["paragraph"] = rule.paragraph ? paragraph_json(*rule.paragraph) : Json(nullptr);
  out["priority"] = rule.priority;
  return {std::string(name), std::move(out)};
}

// Top-level keys follow the order of the assignments below. meta, identity, headerfooter, cover,
// sealing, layout, punctuation and table are always objects; page and structure may be null.
nlohmann::ordered_json rule_set_to_json(const RuleSet& rules) {
  Json out = Json::object();
  out["meta"] = meta_json(rules.meta);
  out["blacklist"] = texts(rules.blacklist);
  out["page"] = rules.page ? page_json(*rules.page) : Json(nullptr);
  Json scopes = Json::object();
  // Scopes are written in vector order through put. If a name occurs twice, its key keeps the
  // first position and takes the second rule.
  for (const NamedStyleRule& scope : rules.scopes) {
    auto [name, rule] = style_rule_to_json(scope.first, scope.second);
    put(scopes, name, std::move(rule));
  }
  out["scopes"] = std::move(scopes);
  out["identity"] = identity_json(rules.identity);
  out["structure"] = rules.structure ? structure_json(*rules.structure) : Json(nullptr);
  out["headerfooter"] = header_footer_json(rules.headerfooter);
  out["cover"] = cover_json(rules.cover);
  out["sealing"] = sealing_json(rules.sealing);
  out["layout"] = layout_json(rules.layout);
  out["punctuation"] = punctuation_json(rules.punctuation);
  out["table"] = table_json(rules.table);
  Json overrides = Json::object();
  // Each entry maps a rule id or prefix to its severity name; a repeated key keeps its first
  // position and its last severity.
  for (const SeverityOverride& entry : rules.severity_overrides) {
    put(overrides, entry.first, Json(entry.second));
  }
  out["severity_overrides"] = std::move(overrides);
  return out;
}

}  // namespace velqor
