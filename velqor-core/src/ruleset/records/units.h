// Lengths and font sizes of rule data (twips, points, Chinese size names), read with the
// Python-style float reader (text/numbers.h). None of these report errors: an unreadable text
// gives none and the caller words its own message.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "text/numbers.h"

namespace velqor {

// ---- Font sizes ----

struct FontSizeName {
  std::string_view name;  // 初号 … 八号
  double points;
};
// The sixteen Chinese size names, largest first; lookups by points take the first row in range.
extern const std::array<FontSizeName, 16> FONT_SIZE_NAMES;

// Points of a Chinese size name (text stripped, exact comparison); none for any other text.
std::optional<double> chinese_size_pt(std::string_view text);
// First size name whose points lie within tolerance (inclusive) of the value; none otherwise.
std::optional<std::string_view> chinese_size_name(double points, double tolerance);
// A rule's font size in points: a size name, or a number with an optional 磅/pt/PT suffix.
std::optional<double> parse_font_size(std::string_view text);
// Label of a size: "小四(12pt)" near a size name (0.01 pt), else "11pt".
std::string format_font_size(double points);

// ---- Lengths ----

// Twips per unit of the length units.
inline constexpr double kTwipsPerCm = 566.9291338582677;  // 1440 / 2.54
inline constexpr double kTwipsPerMm = 56.69291338582677;  // 144 / 2.54
inline constexpr double kTwipsPerInch = 1440.0;
inline constexpr double kTwipsPerPoint = 20.0;

// A rule length ("2.5cm", "25 毫米", "1in", "12pt", "100dxa"; a bare number is centimetres) in
// twips, not rounded; negative lengths pass. None when the text is not a length.
std::optional<double> length_to_twips(std::string_view text);

}  // namespace velqor
