// The page setup check group: paper size, orientation, margins, header and footer distances, and
// the gutter of every section of the main document, against the rule set's page section.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "checks/mod.h"
#include "xml.h"

namespace velqor {

// The group function (id page, 页面). Fails only when the main part has no readable body, or
// when the gutter position must be decided and the settings part cannot be read.
FindingsResult check_page(const CheckContext& context);

// One paper the group knows, with its sides in twips.
struct PaperSize {
  std::string_view name;  // upper case, as rule names are compared after upper-casing
  double short_side;
  double long_side;
};

// The papers a rule may name.
inline constexpr std::array<PaperSize, 4> PAPER_SIZES = {{
    {"A4", 11906, 16838},    // 210 × 297 mm
    {"A3", 16838, 23811},    // 297 × 420 mm
    {"B5", 9979, 14174},     // 176 × 250 mm
    {"LETTER", 12240, 15840},  // 8.5 × 11 in
}};

// How far, in twips, each side of a page may lie from a paper's side and still be that paper.
// Fixed: rounding in the tools that write documents, not a rule tolerance.
inline constexpr double kPaperSideToleranceTwips = 40.0;

// "页面设置 · {label}" in part "document", preview the label, paragraph 0, no run.
Location page_setup_location(std::string_view section_label);

// "portrait" 纵向, "landscape" 横向; any other text unchanged (exact comparison).
std::string_view orientation_label(std::string_view orientation);

// A twips value as centimetres with two decimals, rounded from the exact binary value the way
// Python's "%.2f" rounds: 1440 → "2.54 厘米", 1800 → "3.17 厘米".
std::string centimetre_text(double twips);

// The twips of a document length attribute: read as Python's float(), kept only when finite,
// truncated toward zero ("11906.9" → 11906, "1e4" → 10000). Kept as a double, so a huge value
// never overflows an integer. None for a missing attribute or a text that does not read.
std::optional<double> read_twips_attribute(XmlNode element, std::string_view local_name);

// Python's str.upper(): full Unicode case mapping, not locale-dependent (paper names, fills).
std::string upper_case_text(std::string_view text);

}  // namespace velqor
