// Property layers and the cascade: the labelled layers of a paragraph and of a run (built-in
// defaults, document defaults, table styles, paragraph styles, numbering, character styles,
// direct formatting), their fold into effective properties, and a paragraph's outline level.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "model/walker.h"
#include "resolver/props.h"
#include "resolver/styles.h"
#include "xml/xml.h"

namespace velqor {

// Labels of the direct layer of a run and of a paragraph mark.
inline constexpr std::string_view kRunDirectLabel = "run 直接格式 w:rPr";
inline constexpr std::string_view kParagraphMarkLabel = "段落标记 w:pPr/w:rPr";

// A paragraph's folded properties with the layers they came from, lowest priority first.
struct EffectiveParagraphProps {
  ParagraphProps paragraph_props;
  std::vector<PropertyLayer> layers;
};

// Built-in, document defaults, table-style chain (with first-row formatting), paragraph-style
// chain, numbering level (if any), direct w:pPr.
std::vector<PropertyLayer> paragraph_layers(const StyleSheet& sheet, const Paragraph& paragraph);

// One layer per style of the key's basedOn chain, root first, labelled "<prefix> <name or id>".
std::vector<PropertyLayer> style_chain_layers(const StyleSheet& sheet,
                                              std::optional<std::string_view> key,
                                              std::string_view prefix, LayerKind kind);

// A run's layers: the paragraph's layers without its direct layer, the run's character-style
// chain, then the given w:rPr (may be no node) as a direct layer with the given label.
std::vector<PropertyLayer> run_layers(const StyleSheet& sheet, const Paragraph& paragraph,
                                      XmlNode rpr, std::string_view label);

// The paragraph part of run_layers, for callers that resolve many runs of one paragraph: build
// it once with run_base_layers and hand it to run_layers_over for each run. The result is the
// same as run_layers.
std::vector<PropertyLayer> run_base_layers(const StyleSheet& sheet, const Paragraph& paragraph);
// The same from the paragraph's layers (of paragraph_layers or resolve_paragraph_props).
std::vector<PropertyLayer> run_base_layers(const std::vector<PropertyLayer>& paragraph_layers);
std::vector<PropertyLayer> run_layers_over(const StyleSheet& sheet,
                                           const std::vector<PropertyLayer>& base, XmlNode rpr,
                                           std::string_view label);

// resolve_run_props with the style sheet's theme fonts.
inline EffectiveRunProps resolve_run_props(const StyleSheet& sheet,
                                           std::vector<PropertyLayer> layers) {
  return resolve_run_props(sheet.theme_fonts, std::move(layers));
}

// paragraph_layers folded in list order.
EffectiveParagraphProps resolve_paragraph_props(const StyleSheet& sheet,
                                                const Paragraph& paragraph);

// The effective properties of the paragraph's first run, or of its paragraph mark without runs.
EffectiveRunProps first_run_props(const StyleSheet& sheet, const Paragraph& paragraph);

// The folded properties of resolve_paragraph_props, of resolve_run_props over run_layers (any
// label), and of first_run_props, without the layer lists (`layers` is left empty). Each style
// chain is folded once per style sheet, so a paragraph or run costs the same however long the
// chains of its styles are: for callers that need only the values.
ParagraphProps folded_paragraph_props(const StyleSheet& sheet, const Paragraph& paragraph);
// The same values, borrowed from the paragraph's fold: paragraphs that share a fold share one
// object, so a check reading them for every paragraph copies none of their texts.
std::shared_ptr<const ParagraphProps> shared_folded_paragraph_props(const StyleSheet& sheet,
                                                                    const Paragraph& paragraph);
EffectiveRunProps folded_run_props(const StyleSheet& sheet, const Paragraph& paragraph,
                                   XmlNode rpr);
// The same values, shared with the fold's memo where the run's formatting is kept there: a run
// checked in a loop borrows them instead of copying their texts.
std::shared_ptr<const EffectiveRunProps> shared_folded_run_props(const StyleSheet& sheet,
                                                                 const Paragraph& paragraph,
                                                                 XmlNode rpr);
EffectiveRunProps folded_first_run_props(const StyleSheet& sheet, const Paragraph& paragraph);

// The paragraph's heading level 1 to 9 (none: body text), computed once per paragraph element.
std::optional<std::uint32_t> outline_level(const StyleSheet& sheet, const Paragraph& paragraph);

// The story walk's outline function over this style sheet (which must outlive it).
OutlineLevelFn outline_level_closure(const StyleSheet& sheet);

}  // namespace velqor
