/*
 * Reads rule texts as font sizes in points and lengths in twips, and writes sizes back as labels.
 * Font sizes go through the FONT_SIZE_NAMES table in both directions. Lengths must match one
 * anchored pattern, and the number is then scaled by the twips of the matching table unit.
 */
#include "ruleset/records/units.h"

#include <cmath>

#include "text/pattern.h"
#include "text/pystr.h"
#include "text/text_case.h"

namespace velqor {

// ---- Font sizes ----

const std::array<FontSizeName, 16> FONT_SIZE_NAMES = {{
    {"初号", 42},
    {"小初", 36},
    {"一号", 26},
    {"小一", 24},
    {"二号", 22},
    {"小二", 18},
    {"三号", 16},
    {"小三", 15},
    {"四号", 14},
    {"小四", 12},
    {"五号", 10.5},
    {"小五", 9},
    {"六号", 7.5},
    {"小六", 6.5},
    {"七号", 5.5},
    {"八号", 5},
}};

std::optional<double> chinese_size_pt(std::string_view text) {
  const std::string_view name = py_strip(text);
  for (const auto& row : FONT_SIZE_NAMES) {
    // Only an exact match of the stripped text counts: "小四" gives 12, but "小四号" gives none.
    if (row.name == name) return row.points;
  }
  return std::nullopt;
}

std::optional<std::string_view> chinese_size_name(double points, double tolerance) {
  for (const auto& row : FONT_SIZE_NAMES) {
    // Rows lie at least half a point apart, so a tolerance of 0.01 can match one row at most; 10.5
    // gives 五号.
    if (std::fabs(points - row.points) <= tolerance) return row.name;
  }
  return std::nullopt;
}

std::optional<double> parse_font_size(std::string_view text) {
  std::string_view s = py_strip(text);
  if (s.empty()) return std::nullopt;
  // A size name is tried before any number, so "五号" gives 10.5.
  if (auto pt = chinese_size_pt(s)) return pt;
  // Each suffix is removed at most once, in this order.
  for (std::string_view suffix :
       {std::string_view("磅"), std::string_view("pt"), std::string_view("PT")}) {
    if (s.ends_with(suffix)) s.remove_suffix(suffix.size());
  }
  // Example: " 12 pt" strips to "12 pt", loses "pt" to leave "12 ", and strips again to "12",
  // giving 12.
  return py_float(py_strip(s));
}

std::string format_font_size(double points) {
  constexpr double kNameTolerance = 0.01;  // points; a size this close takes the name
  const std::string written = py_format_g(points);
  // 12 gives "小四(12pt)"; 11 matches no row and gives "11pt".
  if (auto name = chinese_size_name(points, kNameTolerance)) {
    std::string out(*name);
    out += '(';
    out += written;
    out += "pt)";
    return out;
  }
  return written + "pt";
}

// ---- Lengths ----

namespace {

const Re2Pattern& length_pattern() {
  static const Re2Pattern pattern =
      *Re2Pattern::compile(R"(^\s*(-?\d+(?:\.\d+)?)\s*([A-Za-z\x{4e00}-\x{9fff}]*)\s*$)");
  return pattern;
}

struct LengthUnit {
  std::string_view word;
  double twips;
};

constexpr LengthUnit kLengthUnits[] = {
    {"cm", kTwipsPerCm},     {"厘米", kTwipsPerCm},
    {"mm", kTwipsPerMm},     {"毫米", kTwipsPerMm},
    {"in", kTwipsPerInch},   {"inch", kTwipsPerInch},
    {"英寸", kTwipsPerInch}, {"pt", kTwipsPerPoint},
    {"磅", kTwipsPerPoint},  {"dxa", 1.0},
    {"twip", 1.0},
};

}  // namespace

std::optional<double> length_to_twips(std::string_view text) {
  const auto groups = length_pattern().full_match_groups(text);
  if (!groups || !(*groups)[1]) return std::nullopt;
  const auto value = py_float((*groups)[1]->in(text));
  if (!value) return std::nullopt;
  std::string unit;
  if ((*groups)[2]) unit = std::string(py_strip((*groups)[2]->in(text)));
  // The unit word holds only ASCII letters and caseless ideographs, so ASCII lower-casing is
  // the full lower-casing here.
  unit = ascii_lower(unit);
  // No unit means centimetres, converted from cm to inches to points to twips, so 2.54 gives 1440.
  if (unit.empty()) return *value / 2.54 * 72 * 20;
  for (const auto& u : kLengthUnits) {
    // Units are matched after lower-casing, so "CM" reads as "cm"; an unknown word such as "px"
    // gives none.
    if (u.word == unit) return *value * u.twips;
  }
  return std::nullopt;
}

}  // namespace velqor
