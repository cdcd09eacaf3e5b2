#include "checks/images/codec/exif.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

#include "text/decimal.h"
#include "text/pystr.h"

namespace velqor::codec {
namespace {

// Bytes a value of each field type takes; 0 for types that are not stored (14, 15, above 16).
std::size_t exif_unit_size(std::uint16_t type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
    case 11:
    case 13:
      return 4;
    case 5:
    case 10:
    case 12:
    case 16:
      return 8;
    default:
      return 0;
  }
}

std::uint16_t read_u16(const unsigned char* p, bool big_endian) {
  return big_endian ? static_cast<std::uint16_t>(p[0] << 8 | p[1])
                    : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
}

std::uint32_t read_u32(const unsigned char* p, bool big_endian) {
  if (big_endian) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  }
  return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

std::uint64_t read_u64(const unsigned char* p, bool big_endian) {
  const std::uint64_t first = read_u32(p, big_endian);
  const std::uint64_t second = read_u32(p + 4, big_endian);
  return big_endian ? first << 32 | second : second << 32 | first;
}

// The text of one Latin-1 byte string as UTF-8.
std::string latin1_text(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (unsigned char byte : bytes) utf8_append(text, byte);
  return text;
}

// UTF-8 decoding with one U+FFFD per maximal ill-formed subpart.
std::string utf8_replacing_maximal(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) utf8_append(text, utf8_next_maximal(bytes, pos));
  return text;
}

// Whether Python would call the value false (empty text or bytes, zero, a zero rational with a
// non-zero denominator).
bool exif_value_is_false(const ExifValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return text->empty();
  if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&value)) return bytes->empty();
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return *integer == 0;
  if (const auto* real = std::get_if<double>(&value)) return *real == 0.0;
  const auto& rational = std::get<ExifRational>(value);
  return rational.numerator == 0 && rational.denominator != 0;
}

// Characters of a value a field's line shows.
constexpr std::size_t kShownFieldChars = 40;

// A text (ASCII, read as Latin-1) or a byte string (read as UTF-8): the types whose whole value is
// kept.
bool is_string_type(std::uint16_t type) { return type == 1 || type == 2 || type == 7; }

// Whether a text or byte-string value is empty as exif_tag_value reads it (a text without its one
// trailing zero byte).
bool string_is_empty(const ExifEntry& entry) {
  return entry.bytes.empty() || (entry.type == 2 && entry.bytes == std::string_view("\0", 1));
}

// What clean_exif_text keeps of exif_value_to_text of a text or byte-string value, cut to its first
// `limit` characters: the characters up to the first U+0000, those below U+0020 other than tab,
// line feed and carriage return left out, Python white space stripped. The value is decoded only
// as far as the cut needs: past its first `limit` characters, only as far as the first one that
// is not white space (which shows that none of them is stripped).
std::string shown_string(const ExifEntry& entry, std::size_t limit) {
  const std::string_view bytes = entry.bytes;
  const bool latin1 = entry.type == 2;
  std::string shown;
  std::size_t chars = 0;
  std::size_t kept = 0;  // the shown bytes up to the last character that is not white space
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const char32_t c =
        latin1 ? static_cast<unsigned char>(bytes[pos++]) : utf8_next_maximal(bytes, pos);
    if (c == 0) break;
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    const bool space = is_py_space(c);
    if (chars == 0 && space) continue;
    if (chars == limit) {
      if (space) continue;
      return shown;
    }
    utf8_append(shown, c);
    ++chars;
    if (!space) kept = shown.size();
  }
  shown.resize(kept);
  return shown;
}

constexpr std::string_view kExifPrefix{"Exif\0\0", 6};

// Where IFD0 of a TIFF-structured block starts, and the block's byte order.
struct Directory {
  bool big_endian = false;
  std::uint64_t offset = 0;
};

// None when the header is missing or wrong, or is a BigTIFF one (not read).
std::optional<Directory> ifd0_of(std::span<const std::uint8_t> bytes) {
  const std::string_view block(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  static constexpr std::array<std::string_view, 6> kStarts = {
      std::string_view("MM\0*", 4), std::string_view("II*\0", 4), std::string_view("MM*\0", 4),
      std::string_view("II\0*", 4), std::string_view("MM\0+", 4), std::string_view("II+\0", 4)};
  if (block.size() < 4) return std::nullopt;
  bool known = false;
  for (std::string_view start : kStarts) known = known || block.substr(0, 4) == start;
  if (!known) return std::nullopt;
  // A BigTIFF header (the plus sign in the third byte) is not read.
  if (block.size() < 8 || block[2] == '+') return std::nullopt;
  const bool big_endian = block[0] == 'M';
  return Directory{big_endian, read_u32(bytes.data() + 4, big_endian)};
}

// One entry of a stored type with a value that lies within the block.
struct DirectoryEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint64_t value_at = 0;    // where the value starts in the block
  std::uint64_t value_size = 0;  // count × unit size, at least 1
};

// Hands each entry of IFD0 to `take`, in order: entries of a type that is not stored and entries
// of no value are passed over; an entry that does not fit, or whose value lies past the end of
// the block, ends the walk.
template <typename Take>
void walk_ifd0(std::span<const std::uint8_t> bytes, const Directory& directory, Take&& take) {
  const unsigned char* data = bytes.data();
  const std::uint64_t size = bytes.size();
  const bool be = directory.big_endian;
  if (directory.offset + 2 > size) return;
  const std::uint16_t entry_count = read_u16(data + directory.offset, be);
  for (std::uint64_t i = 0; i < entry_count; ++i) {
    const std::uint64_t at = directory.offset + 2 + 12 * i;
    if (at + 12 > size) break;
    const unsigned char* entry = data + at;
    const std::uint64_t unit = exif_unit_size(read_u16(entry + 2, be));
    const std::uint64_t count = read_u32(entry + 4, be);
    if (unit == 0 || count == 0) continue;
    const std::uint64_t value_size = count * unit;  // at most 2^32 × 8: no overflow
    std::uint64_t value_at = at + 8;
    if (value_size > 4) {
      value_at = read_u32(entry + 8, be);
      if (value_at + value_size > size) break;
    }
    take(DirectoryEntry{read_u16(entry, be), read_u16(entry + 2, be), value_at, value_size});
  }
}

}  // namespace

std::optional<ExifTagMap> read_tiff_ifd0(std::span<const std::uint8_t> bytes,
                                         std::span<const std::uint16_t> tags,
                                         MetadataMeter* meter) {
  const std::optional<Directory> directory = ifd0_of(bytes);
  if (!directory) return std::nullopt;
  if (meter != nullptr && directory->offset + 2 <= bytes.size()) {
    const std::uint64_t entries = read_u16(bytes.data() + directory->offset, directory->big_endian);
    if (!meter->note(std::min<std::uint64_t>(12 * entries, bytes.size()))) return std::nullopt;
  }
  ExifTagMap map;
  map.big_endian = directory->big_endian;
  // Where the last entry of each asked tag keeps its value; copied once the walk is done.
  struct Kept {
    std::uint16_t type = 0;
    std::uint64_t at = 0;
    std::uint64_t size = 0;
  };
  std::vector<std::optional<Kept>> kept(tags.size());
  walk_ifd0(bytes, *directory, [&](const DirectoryEntry& entry) {
    const auto asked = std::find(tags.begin(), tags.end(), entry.tag);
    if (asked == tags.end()) return;
    const std::uint64_t unit = exif_unit_size(entry.type);
    // Only a text or a byte string is read past its first value.
    const bool whole = entry.type == 1 || entry.type == 2 || entry.type == 7;
    kept[static_cast<std::size_t>(asked - tags.begin())] =
        Kept{entry.type, entry.value_at, whole ? entry.value_size : unit};
  });
  // The stretches the kept values take, overlapping ones joined: each is copied once.
  struct Stretch {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::uint64_t held_at = 0;  // where its copy starts in what the map holds
  };
  std::vector<Stretch> stretches;
  for (const std::optional<Kept>& value : kept) {
    if (value) stretches.push_back({value->at, value->at + value->size, 0});
  }
  std::sort(stretches.begin(), stretches.end(),
            [](const Stretch& a, const Stretch& b) { return a.begin < b.begin; });
  std::vector<Stretch> joined;
  for (const Stretch& stretch : stretches) {
    if (!joined.empty() && stretch.begin <= joined.back().end) {
      joined.back().end = std::max(joined.back().end, stretch.end);
    } else {
      joined.push_back(stretch);
    }
  }
  std::uint64_t copied = 0;
  for (Stretch& stretch : joined) {
    stretch.held_at = copied;
    copied += stretch.end - stretch.begin;
  }
  if (!note(meter, copied)) return std::nullopt;
  auto held = std::make_shared<std::string>();
  held->reserve(copied);
  for (const Stretch& stretch : joined) {
    held->append(reinterpret_cast<const char*>(bytes.data() + stretch.begin),
                 stretch.end - stretch.begin);
  }
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (!kept[i]) continue;
    // The last joined stretch that starts at or before the value holds it.
    const auto in = std::prev(std::upper_bound(
        joined.begin(), joined.end(), kept[i]->at,
        [](std::uint64_t at, const Stretch& stretch) { return at < stretch.begin; }));
    const std::string_view value(held->data() + in->held_at + (kept[i]->at - in->begin),
                                 kept[i]->size);
    map.entries.insert_or_assign(tags[i], ExifEntry{kept[i]->type, value});
  }
  map.held = std::move(held);
  return map;
}

std::optional<std::uint64_t> tiff_ifd0_value_bytes(std::span<const std::uint8_t> bytes) {
  const std::optional<Directory> directory = ifd0_of(bytes);
  if (!directory) return std::nullopt;
  const std::uint64_t size = bytes.size();
  if (directory->offset + 2 > size) return 0;
  std::uint64_t total = 0;
  const std::uint16_t entry_count =
      read_u16(bytes.data() + directory->offset, directory->big_endian);
  for (std::uint64_t i = 0; i < entry_count; ++i) {
    const std::uint64_t at = directory->offset + 2 + 12 * i;
    if (at + 12 > size) break;
    const unsigned char* entry = bytes.data() + at;
    const std::uint16_t type = read_u16(entry + 2, directory->big_endian);
    // The 64-bit types of BigTIFF count too: a reader may take them in a classic file.
    const std::uint64_t unit = type == 17 || type == 18 ? 8 : exif_unit_size(type);
    const std::uint64_t value_size = read_u32(entry + 4, directory->big_endian) * unit;
    if (value_size <= 4) continue;
    const std::uint64_t value_at = read_u32(entry + 8, directory->big_endian);
    if (value_at < size) total += std::min(value_size, size - value_at);
  }
  return total;
}

std::optional<ExifValue> exif_tag_value(const ExifTagMap& map, std::uint16_t tag) {
  const auto found = map.entries.find(tag);
  if (found == map.entries.end()) return std::nullopt;
  const ExifEntry& entry = found->second;
  const auto* p = reinterpret_cast<const unsigned char*>(entry.bytes.data());
  const bool be = map.big_endian;
  switch (entry.type) {
    case 1:
    case 7:
      return ExifValue(std::vector<std::uint8_t>(p, p + entry.bytes.size()));
    case 2: {
      std::string_view text = entry.bytes;
      if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
      return ExifValue(latin1_text(text));
    }
    case 3:
      return ExifValue(std::int64_t{read_u16(p, be)});
    case 4:
    case 13:
      return ExifValue(std::int64_t{read_u32(p, be)});
    case 5:
      return ExifValue(ExifRational{read_u32(p, be), read_u32(p + 4, be)});
    case 6:
      return ExifValue(std::int64_t{static_cast<std::int8_t>(p[0])});
    case 8:
      return ExifValue(std::int64_t{static_cast<std::int16_t>(read_u16(p, be))});
    case 9:
      return ExifValue(std::int64_t{static_cast<std::int32_t>(read_u32(p, be))});
    case 10:
      return ExifValue(ExifRational{static_cast<std::int32_t>(read_u32(p, be)),
                                    static_cast<std::int32_t>(read_u32(p + 4, be))});
    case 11: {
      const std::uint32_t raw = read_u32(p, be);
      float value = 0;
      std::memcpy(&value, &raw, sizeof value);
      return ExifValue(static_cast<double>(value));
    }
    case 12: {
      const std::uint64_t raw = read_u64(p, be);
      double value = 0;
      std::memcpy(&value, &raw, sizeof value);
      return ExifValue(value);
    }
    case 16:
      return ExifValue(static_cast<std::int64_t>(read_u64(p, be)));
    default:
      return std::nullopt;
  }
}

std::string exif_float_repr(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";

  // The shortest digits that read back as the value, and the decimal exponent of the first one.
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                       std::chars_format::scientific);
  (void)ec;
  const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e_at = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e_at)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exponent_text = scientific.substr(e_at + 1);
  if (!exponent_text.empty() && exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  std::string out = value < 0 ? "-" : "";
  const int n = static_cast<int>(digits.size());
  if (exponent >= -4 && exponent < 16) {
    if (exponent >= n - 1) {
      const int zeros = exponent - n + 1;
      out += digits;
      out.append(static_cast<std::size_t>(zeros), '0');
      out += ".0";
    } else if (exponent >= 0) {
      const std::size_t point = static_cast<std::size_t>(exponent) + 1;
      out += digits.substr(0, point);
      out += '.';
      out += digits.substr(point);
    } else {
      const int zeros = -exponent - 1;
      out += "0.";
      out.append(static_cast<std::size_t>(zeros), '0');
      out += digits;
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (n > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += exponent < 0 ? "e-" : "e+";
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) out += '0';
  char exp_buffer[8];
  const auto exp_end = std::to_chars(exp_buffer, exp_buffer + sizeof exp_buffer, magnitude).ptr;
  out.append(exp_buffer, exp_end);
  return out;
}

std::string exif_value_to_text(const ExifValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&value)) {
    return utf8_replacing_maximal(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  }
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return decimal_text(*integer);
  if (const auto* real = std::get_if<double>(&value)) return exif_float_repr(*real);
  const auto& rational = std::get<ExifRational>(value);
  if (rational.denominator == 0) return "nan";
  return exif_float_repr(static_cast<double>(rational.numerator) /
                         static_cast<double>(rational.denominator));
}

std::string clean_exif_text(std::string_view text) {
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of multi-byte sequences are all 0x80 or above and stay.
    if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    kept += c;
  }
  return std::string(py_strip(kept));
}

std::optional<std::vector<std::string>> identifying_exif_fields(const ExifTagMap& map) {
  std::vector<std::string> lines;
  for (const ExifTagName& field : IDENTIFYING_EXIF_TAGS) {
    const auto found = map.entries.find(field.tag);
    if (found == map.entries.end()) continue;
    std::string text;
    if (is_string_type(found->second.type)) {
      text = shown_string(found->second, kShownFieldChars);
    } else {
      const std::optional<ExifValue> value = exif_tag_value(map, field.tag);
      if (!value || exif_value_is_false(*value)) continue;
      const std::string cleaned = clean_exif_text(exif_value_to_text(*value));
      text = py_prefix_chars(cleaned, kShownFieldChars);
    }
    if (text.empty()) continue;
    std::string line(field.name);
    line += '=';
    line += text;
    lines.push_back(std::move(line));
  }
  // A GPS pointer is looked at only for whether it is set: a text or byte string for its length.
  const auto gps = map.entries.find(kExifGpsInfoTag);
  if (gps != map.entries.end()) {
    bool set = false;
    if (is_string_type(gps->second.type)) {
      set = !string_is_empty(gps->second);
    } else {
      const std::optional<ExifValue> value = exif_tag_value(map, kExifGpsInfoTag);
      set = value && !exif_value_is_false(*value);
    }
    if (set) lines.emplace_back("含 GPS 定位信息");
  }
  if (lines.empty()) return std::nullopt;
  return lines;
}

std::optional<ExifTagMap> exif_tags_from_app1(std::span<const std::uint8_t> block,
                                              MetadataMeter* meter) {
  std::string_view bytes(reinterpret_cast<const char*>(block.data()), block.size());
  while (bytes.size() >= kExifPrefix.size() && bytes.substr(0, kExifPrefix.size()) == kExifPrefix) {
    bytes.remove_prefix(kExifPrefix.size());
  }
  if (bytes.empty()) return ExifTagMap{};
  return read_tiff_ifd0(block.subspan(block.size() - bytes.size()), kIdentifyingExifTagNumbers,
                        meter);
}

}  // namespace velqor::codec
