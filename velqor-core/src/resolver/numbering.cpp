// Numbering definitions and list labels.
#include "resolver/numbering.h"

#include <array>
#include <charconv>

#include "resolver/props.h"
#include "text/pystr.h"
#include "xml/xml_ns.h"

namespace velqor {

namespace {

// Reads w:<local> through parse_numbering_int. An absent element, an absent attribute or a
// non-integer text gives none, which read_numbering_xml treats as "skip this element".
std::optional<std::int64_t> w_numbering_int(XmlNode element, std::string_view local) {
  if (!element) return std::nullopt;
  return parse_numbering_int(element.attribute(ns::w, local));
}

// The samples number formats show in a label template.
constexpr std::array<std::string_view, 3> kSamples = {"1", "一", "①"};

// The index in kSamples of the sample a number format shows; none for formats we do not render.
std::optional<std::size_t> format_sample(std::string_view format) {
  // Only these five formats have a sample. Any other format gives none, which makes
  // list_label_source refuse the whole label.
  if (format == "decimal") return 0;
  if (format == "chineseCounting" || format == "chineseCountingThousand" ||
      format == "japaneseCounting") {
    return 1;
  }
  if (format == "decimalEnclosedCircle" || format == "decimalEnclosedCircleChinese") return 2;
  return std::nullopt;
}

// A label template's key holds the level's index above two bits per placeholder level: 0 when
// the level is not looked up, else 1 + the index of its sample.
constexpr unsigned kSampleKeyBits = 2;
// The most bytes of labels the memo keeps.
constexpr std::size_t kKeptLabelBytes = std::size_t{1} << 20;

// Whether the text at `at` starts a placeholder, whose level is then text[at + 1] - '1'.
bool placeholder_at(std::string_view text, std::size_t at) {
  // Only digits 1 to 9 start a placeholder, giving levels 0 to 8. "%0", or a '%' as the last
  // character, counts as ordinary text. The bounds check guards text[at + 1].
  return text[at] == '%' && at + 1 < text.size() && text[at + 1] >= '1' && text[at + 1] <= '9';
}

std::optional<std::string_view> w_val(XmlNode element) {
  return element ? element.attribute(ns::w, "val") : std::nullopt;
}

// Keeps the level's raw settings, then scans lvlText once. Each %n sets bit n-1 of placeholders,
// and every other byte is collected. Example: "%1." sets bit 0 and leaves ".", so the text is not
// blank; "%1" leaves "", which is blank.
ListLevel read_list_level(XmlNode lvl) {
  ListLevel level;
  level.node = lvl;
  level.number_format = w_val(lvl.child(ns::w, "numFmt"));
  level.text = w_val(lvl.child(ns::w, "lvlText"));
  level.suffix = w_val(lvl.child(ns::w, "suff"));
  level.legal = read_toggle_child(lvl, "isLgl") == OnOff::on;
  level.picture_bullet = parse_numbering_int(w_val(lvl.child(ns::w, "lvlPicBulletId")));
  // Without lvlText the placeholder bits are not computed. list_label_source and shows_list_label
  // check for a missing text before reading them.
  if (!level.text) return level;
  const std::string_view t = *level.text;
  std::string outside;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (placeholder_at(t, i)) {
      level.placeholders |= static_cast<std::uint16_t>(1U << (t[i + 1] - '1'));
      // Skips the digit, so "%12" reads as placeholder 1 followed by the literal "2".
      ++i;
      continue;
    }
    outside += t[i];
  }
  level.blank_outside_placeholders = py_is_blank(outside);
  return level;
}

// An absent or zero numId means no list, and an absent ilvl means level 0. A w:lvlOverride level
// of the num wins over the abstract definition's level. The pointer addresses an element of
// numbering.levels.
const ListLevel* find_level(const Numbering& numbering, std::optional<std::int64_t> num_id,
                            std::optional<std::int64_t> ilvl) {
  if (!num_id || *num_id == 0) return nullptr;
  const std::int64_t level = ilvl.value_or(0);
  if (auto over = numbering.level_overrides.find(*num_id);
      over != numbering.level_overrides.end()) {
    if (auto it = over->second.find(level); it != over->second.end()) {
      return &numbering.levels[it->second];
    }
  }
  auto num = numbering.nums.find(*num_id);
  if (num == numbering.nums.end()) return nullptr;
  auto abs = numbering.abstract_levels.find(num->second);
  if (abs == numbering.abstract_levels.end()) return nullptr;
  auto it = abs->second.find(level);
  if (it == abs->second.end()) return nullptr;
  return &numbering.levels[it->second];
}

// The whole label a source describes.
std::string render_label(const ListLabelSource& source) {
  std::string out;
  // Callers come through list_label_source, which has already rejected a level without text. The
  // reserve is only a hint, since a sample such as "一" takes three UTF-8 bytes.
  const std::string_view t = *source.level->text;
  out.reserve(t.size() + 1);
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!placeholder_at(t, i)) {
      // Other characters are copied byte by byte; a '%' not starting a placeholder is kept and
      // the character after it is handled on its own.
      out += t[i];
      continue;
    }
    // Example: "%1.%2" with level 0 in chineseCounting and level 1 in decimal renders "一.1" and
    // then the suffix.
    out += source.samples[static_cast<std::size_t>(t[i + 1] - '1')];
    ++i;
  }
  out += source.suffix;
  return out;
}

}  // namespace

// Accepts an optional leading '-' followed by one or more digits; a '+', spaces or a lone "-" give
// none. from_chars reports a value beyond int64 as an error, which also gives none. Example: "-3"
// gives -3.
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
  // Every level, abstract or override, goes into one flat vector. The maps keep indexes rather
  // than pointers, so growth of the vector while reading cannot leave them dangling.
  auto add_level = [&numbering](XmlNode lvl) {
    numbering.levels.push_back(read_list_level(lvl));
    return numbering.levels.size() - 1;
  };
  // All abstract definitions first, so that a w:num may precede the definition it names.
  for (XmlNode abs : root.children(ns::w, "abstractNum")) {
    auto abstract_id = w_numbering_int(abs, "abstractNumId");
    if (!abstract_id) continue;
    std::unordered_map<std::int64_t, std::size_t> levels;
    for (XmlNode lvl : abs.children(ns::w, "lvl")) {
      auto ilvl = w_numbering_int(lvl, "ilvl");
      // A level without ilvl is dropped. A repeated ilvl, or a repeated abstractNumId or numId
      // below, replaces the earlier entry.
      if (ilvl) levels[*ilvl] = add_level(lvl);
    }
    numbering.abstract_levels[*abstract_id] = std::move(levels);
  }
  for (XmlNode num : root.children(ns::w, "num")) {
    auto num_id = w_numbering_int(num, "numId");
    if (!num_id) continue;
    // A w:num without an abstractNumId still records its overrides, so find_level can reach those
    // levels even though the fallback lookup fails.
    if (auto abstract_id = w_numbering_int(num.child(ns::w, "abstractNumId"), "val")) {
      numbering.nums[*num_id] = *abstract_id;
    }
    std::unordered_map<std::int64_t, std::size_t> overrides;
    for (XmlNode over : num.children(ns::w, "lvlOverride")) {
      auto ilvl = w_numbering_int(over, "ilvl");
      XmlNode lvl = over.child(ns::w, "lvl");
      if (ilvl && lvl) overrides[*ilvl] = add_level(lvl);
    }
    if (!overrides.empty()) numbering.level_overrides[*num_id] = std::move(overrides);
  }
  return numbering;
}

const ListLevel* list_level(const Numbering& numbering, std::optional<std::int64_t> num_id,
                            std::optional<std::int64_t> ilvl) {
  return find_level(numbering, num_id, ilvl);
}

std::optional<XmlNode> numbering_level(const Numbering& numbering,
                                       std::optional<std::int64_t> num_id,
                                       std::optional<std::int64_t> ilvl) {
  const ListLevel* level = find_level(numbering, num_id, ilvl);
  // The node is the w:lvl element that won the lookup, either the override's or the abstract
  // definition's.
  if (!level) return std::nullopt;
  return level->node;
}

std::optional<std::string> list_label_template(const Numbering& numbering,
                                               std::optional<std::int64_t> num_id,
                                               std::optional<std::int64_t> ilvl) {
  std::shared_ptr<const std::string> label = shared_list_label(numbering, num_id, ilvl);
  if (!label) return std::nullopt;
  return *label;
}

// A placeholder returns the index just past "%n" and the zero-based level; anything else advances
// one UTF-8 character and returns no level. Example: "%2x" at 0 gives {2, 1}.
ListTextPiece list_text_piece(std::string_view text, std::size_t at) {
  if (placeholder_at(text, at)) {
    return {at + 2, static_cast<std::size_t>(text[at + 1] - '1')};
  }
  std::size_t end = at;
  utf8_next(text, end);
  return {end, std::nullopt};
}

std::optional<ListLabelSource> list_label_source(const Numbering& numbering,
                                                 std::optional<std::int64_t> num_id,
                                                 std::optional<std::int64_t> ilvl) {
  const ListLevel* level = find_level(numbering, num_id, ilvl);
  if (!level || !level->text) return std::nullopt;
  ListLabelSource source;
  source.level = level;
  // Legal numbering writes every placeholder as 1, looking nothing up.
  source.samples.fill(kSamples[0]);
  // The key starts as the level's index in levels. Each step shifts it two bits left and adds 1
  // plus the sample index for a used placeholder, or 0 otherwise. Example: index 5 with only %1,
  // naming a chineseCounting level, gives (5 << 2) | 2 = 22 at k = 0, shifted further by each
  // later step.
  auto key = static_cast<std::uint64_t>(level - numbering.levels.data());
  for (std::size_t k = 0; k < kListPlaceholderLevels; ++k) {
    key <<= kSampleKeyBits;
    if (level->legal || (level->placeholders & (1U << k)) == 0) continue;
    const ListLevel* referenced = find_level(numbering, num_id, static_cast<std::int64_t>(k));
    // A referenced level that is missing, or whose format has no sample, yields no source at all
    // rather than a partial label. A missing numFmt counts as decimal.
    if (!referenced) return std::nullopt;
    const std::optional<std::size_t> sample =
        format_sample(referenced->number_format.value_or("decimal"));
    if (!sample) return std::nullopt;
    source.samples[k] = kSamples[*sample];
    key |= *sample + 1;
  }
  source.key = key;
  // "space" gives a space and "nothing" leaves the suffix as constructed. Any other value,
  // including an absent w:suff, gives a tab.
  if (level->suffix == "space") {
    source.suffix = " ";
  } else if (level->suffix != "nothing") {
    source.suffix = "\t";
  }
  return source;
}

std::shared_ptr<const std::string> shared_list_label(const Numbering& numbering,
                                                     std::optional<std::int64_t> num_id,
                                                     std::optional<std::int64_t> ilvl) {
  const std::optional<ListLabelSource> source = list_label_source(numbering, num_id, ilvl);
  if (!source) return nullptr;
  // A key already in the memo returns the same shared string. A new label is kept only while the
  // memo's total stays within kKeptLabelBytes; a larger one is still returned but not kept, so it
  // is rendered again next time. Writing the test as a subtraction from the cap means the sum
  // never has to be formed.
  return numbering.label_templates.write([&](ListLabelMemo& memo) {
    if (auto kept = memo.labels.find(source->key); kept != memo.labels.end()) return kept->second;
    auto label = std::make_shared<const std::string>(render_label(*source));
    if (label->size() <= kKeptLabelBytes - memo.bytes) {
      memo.bytes += label->size();
      memo.labels.emplace(source->key, label);
    }
    return label;
  });
}

bool shows_list_label(const Numbering& numbering, std::optional<std::int64_t> num_id,
                      std::optional<std::int64_t> ilvl) {
  if (!num_id || *num_id == 0) return false;
  const ListLevel* level = find_level(numbering, num_id, ilvl);
  // A level that cannot be found, or has no lvlText, still counts as showing a label.
  if (!level || !level->text) return true;
  // Legal numbering always shows. Otherwise, one referenced level that is missing or not in format
  // "none" is enough. When every referenced level is "none", only non-blank text outside the
  // placeholders shows. Example: "%1" with level 0 in format none gives false, while "%1." gives
  // true.
  if (level->placeholders != 0) {
    // Legal numbering writes every placeholder as a decimal number.
    if (level->legal) return true;
    for (std::size_t k = 0; k < kListPlaceholderLevels; ++k) {
      if ((level->placeholders & (1U << k)) == 0) continue;
      const ListLevel* referenced = find_level(numbering, num_id, static_cast<std::int64_t>(k));
      if (!referenced || referenced->number_format != "none") return true;
    }
  }
  return !level->blank_outside_placeholders;
}

}  // namespace velqor
