#include "checks/common/labels.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "text/numbers.h"
#include "xml/xml_ns.h"

namespace velqor {

namespace {

// Room for a fixed-point double with two decimals (up to 309 integer digits) and its sign.
constexpr std::size_t kFixedTextCapacity = 400;

}  // namespace

Location page_setup_location(std::string_view section_label) {
  return location_in_part("document", fmt::format("页面设置 · {}", section_label), section_label);
}

std::string_view orientation_label(std::string_view orientation) {
  if (orientation == "portrait") return "纵向";
  if (orientation == "landscape") return "横向";
  return orientation;
}

std::string centimetre_text(double twips) {
  const double cm = twips / 20.0 / 72.0 * 2.54;
  if (std::isnan(cm)) return "nan 厘米";  // Python writes every NaN without a sign
  char buffer[kFixedTextCapacity];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, cm, std::chars_format::fixed, 2);
  std::string text = ec == std::errc() ? std::string(buffer, end) : std::string("?");
  text += " 厘米";
  return text;
}

std::optional<double> read_twips_attribute(XmlNode element, std::string_view local_name) {
  if (!element) return std::nullopt;
  std::optional<std::string_view> text = element.attribute(kWordNamespace, local_name);
  if (!text) return std::nullopt;
  std::optional<double> value = py_float(*text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  // Adding +0.0 turns the -0.0 that truncating -0.5 leaves into 0: the value is an integer,
  // and an integer zero has no sign to show as "-0.00 厘米".
  return std::trunc(*value) + 0.0;
}

}  // namespace velqor
