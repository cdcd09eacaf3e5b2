// Numbering definitions and list labels.
#include "resolver/numbering.h"

#include <charconv>

#include "resolver/props.h"
#include "text/pystr.h"
#include "xml/xml_ns.h"

namespace velqor {

namespace {

std::optional<std::int64_t> w_numbering_int(XmlNode element, std::string_view local) {
  if (!element) return std::nullopt;
  return parse_numbering_int(element.attribute(ns::w, local));
}

// The sample a number format shows in a label template; none for formats we do not render.
std::optional<std::string_view> format_sample(std::string_view format) {
  if (format == "decimal") return "1";
  if (format == "chineseCounting" || format == "chineseCountingThousand" ||
      format == "japaneseCounting") {
    return "一";
  }
  if (format == "decimalEnclosedCircle" || format == "decimalEnclosedCircleChinese") return "①";
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> parse_numbering_int(std::optional<std::string_view> text) {
  if (!text || text->empty()) return std::nullopt;
  std::string_view t = *text;
  std::size_t digits = t[0] == '-' ? 1 : 0;
  if (digits == t.size()) return std::nullopt;
  for (std::size_t i = digits; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return value;
}

Numbering read_numbering_xml(XmlNode root) {
  Numbering numbering;
  if (!root) return numbering;
  // All abstract definitions first, so that a w:num may precede the definition it names.
  for (XmlNode abs : root.children(ns::w, "abstractNum")) {
    auto abstract_id = w_numbering_int(abs, "abstractNumId");
    if (!abstract_id) continue;
    std::unordered_map<std::int64_t, XmlNode> levels;
    for (XmlNode lvl : abs.children(ns::w, "lvl")) {
      auto ilvl = w_numbering_int(lvl, "ilvl");
      if (ilvl) levels[*ilvl] = lvl;
    }
    numbering.abstract_levels[*abstract_id] = std::move(levels);
  }
  for (XmlNode num : root.children(ns::w, "num")) {
    auto num_id = w_numbering_int(num, "numId");
    if (!num_id) continue;
    if (auto abstract_id = w_numbering_int(num.child(ns::w, "abstractNumId"), "val")) {
      numbering.nums[*num_id] = *abstract_id;
    }
    std::unordered_map<std::int64_t, XmlNode> overrides;
    for (XmlNode over : num.children(ns::w, "lvlOverride")) {
      auto ilvl = w_numbering_int(over, "ilvl");
      XmlNode lvl = over.child(ns::w, "lvl");
      if (ilvl && lvl) overrides[*ilvl] = lvl;
    }
    if (!overrides.empty()) numbering.level_overrides[*num_id] = std::move(overrides);
  }
  return numbering;
}

std::optional<XmlNode> numbering_level(const Numbering& numbering,
                                       std::optional<std::int64_t> num_id,
                                       std::optional<std::int64_t> ilvl) {
  if (!num_id || *num_id == 0) return std::nullopt;
  const std::int64_t level = ilvl.value_or(0);
  if (auto over = numbering.level_overrides.find(*num_id);
      over != numbering.level_overrides.end()) {
    if (auto it = over->second.find(level); it != over->second.end()) return it->second;
  }
  auto num = numbering.nums.find(*num_id);
  if (num == numbering.nums.end()) return std::nullopt;
  auto abs = numbering.abstract_levels.find(num->second);
  if (abs == numbering.abstract_levels.end()) return std::nullopt;
  auto it = abs->second.find(level);
  if (it == abs->second.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> list_label_template(const Numbering& numbering,
                                               std::optional<std::int64_t> num_id,
                                               std::optional<std::int64_t> ilvl) {
  auto level = numbering_level(numbering, num_id, ilvl);
  if (!level) return std::nullopt;
  XmlNode lvl_text = level->child(ns::w, "lvlText");
  auto text = lvl_text ? lvl_text.attribute(ns::w, "val") : std::nullopt;
  if (!text) return std::nullopt;
  const bool legal = read_toggle_child(*level, "isLgl") == OnOff::on;

  std::string out;
  const std::string_view t = *text;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '%' || i + 1 >= t.size() || t[i + 1] < '1' || t[i + 1] > '9') {
      // Other characters are copied byte by byte; a '%' not starting a placeholder is kept and
      // the character after it is handled on its own.
      out += t[i];
      continue;
    }
    const std::int64_t referenced = t[i + 1] - '1';
    ++i;
    if (legal) {
      out += '1';
      continue;
    }
    auto ref = numbering_level(numbering, num_id, referenced);
    if (!ref) return std::nullopt;
    XmlNode fmt = ref->child(ns::w, "numFmt");
    auto fmt_val = fmt ? fmt.attribute(ns::w, "val") : std::nullopt;
    auto sample = format_sample(fmt_val ? *fmt_val : std::string_view("decimal"));
    if (!sample) return std::nullopt;
    out += *sample;
  }

  XmlNode suff = level->child(ns::w, "suff");
  auto suff_val = suff ? suff.attribute(ns::w, "val") : std::nullopt;
  if (suff_val && *suff_val == "space") {
    out += ' ';
  } else if (!(suff_val && *suff_val == "nothing")) {
    out += '\t';
  }
  return out;
}

bool shows_list_label(const Numbering& numbering, std::optional<std::int64_t> num_id,
                      std::optional<std::int64_t> ilvl) {
  if (!num_id || *num_id == 0) return false;
  const std::optional<XmlNode> level = numbering_level(numbering, num_id, ilvl);
  if (!level) return true;
  const std::optional<std::string_view> text =
      level->child(ns::w, "lvlText").attribute(ns::w, "val");
  if (!text) return true;
  // Legal numbering writes every placeholder as a decimal number.
  const bool legal = read_toggle_child(*level, "isLgl") == OnOff::on;
  const std::string_view t = *text;
  std::string literal;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '%' && i + 1 < t.size() && t[i + 1] >= '1' && t[i + 1] <= '9') {
      if (legal) return true;
      const std::optional<XmlNode> referenced = numbering_level(numbering, num_id, t[i + 1] - '1');
      if (!referenced) return true;
      if (referenced->child(ns::w, "numFmt").attribute(ns::w, "val") != "none") return true;
      ++i;
      continue;
    }
    literal += t[i];
  }
  return !py_is_blank(literal);
}

}  // namespace velqor
