// The page setup check group: paper size, orientation, margins, header and footer distances, and
// the gutter of every section of the main document, against the rule set's page section.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "checks/common/context.h"
#include "xml/xml.h"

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
    {"A4", 11906, 16838},      // 210 × 297 mm
    {"A3", 16838, 23811},      // 297 × 420 mm
    {"B5", 9979, 14174},       // 176 × 250 mm
    {"LETTER", 12240, 15840},  // 8.5 × 11 in
}};

// How far, in twips, each side of a page may lie from a paper's side and still be that paper.
// Fixed: rounding in the tools that write documents, not a rule tolerance.
inline constexpr double kPaperSideToleranceTwips = 40.0;

}  // namespace velqor
