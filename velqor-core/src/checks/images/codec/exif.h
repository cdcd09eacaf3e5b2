// EXIF reader: the first image file directory of a TIFF-structured block as a tag map, its values
// typed and rendered as text the way Python renders them, and the fields that identify who made
// a picture. Every offset and count in the block is treated as hostile.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "checks/images/codec/decoding.h"

namespace velqor::codec {

// One stored directory entry: its field type and its value bytes: all count × unit-size of them
// for a text or byte string (types 1, 2 and 7), the first value's alone for a number (the only one
// exif_tag_value reads). The bytes are held by the entry's map.
struct ExifEntry {
  std::uint16_t type = 0;
  std::string_view bytes;
};

// IFD0 by tag number, for the tags the reader was asked for; a later entry with the same tag
// replaces an earlier one.
struct ExifTagMap {
  std::unordered_map<std::uint16_t, ExifEntry> entries;
  bool big_endian = false;
  // The stretches of the block the entries' values take, each byte once however many values name
  // it (so never more than the block); shared by the map's copies.
  std::shared_ptr<const std::string> held;
};

// A numerator and denominator, as read.
struct ExifRational {
  std::int64_t numerator = 0;
  std::int64_t denominator = 0;
};

// The first value of an entry: Text (Latin-1 decoded, as UTF-8), Bytes, Int, Float, Rational.
using ExifValue =
    std::variant<std::string, std::vector<std::uint8_t>, std::int64_t, double, ExifRational>;

// Tags whose values identify the maker of a picture, in the order their lines are listed.
struct ExifTagName {
  std::string_view name;
  std::uint16_t tag;
};
inline constexpr ExifTagName IDENTIFYING_EXIF_TAGS[] = {
    {"Make", 0x010F},   {"Model", 0x0110},     {"Software", 0x0131},
    {"Artist", 0x013B}, {"Copyright", 0x8298}, {"HostComputer", 0x013C},
};
// The IFD0 pointer to a GPS directory.
inline constexpr std::uint16_t kExifGpsInfoTag = 0x8825;
// The tags identifying_exif_fields reads.
inline constexpr std::uint16_t kIdentifyingExifTagNumbers[] = {
    0x010F, 0x0110, 0x0131, 0x013B, 0x8298, 0x013C, kExifGpsInfoTag};

// IFD0 of a TIFF-structured block, holding the entries of `tags` only; none when the header is
// missing or wrong (a damaged directory gives a partial or empty map). Every entry is walked (a
// value that lies past the end of the block ends the walk wherever it stands), but a value is
// kept only for the last entry of an asked tag, and the stretches the kept values take are copied
// once: however many entries and tags name one stretch of the block, the map holds one copy of
// it, and never more than the block. With a meter, the entries walked (12 bytes each) are noted
// to it before the walk and the values copied before they are (they draw on no budget); a stop
// asked for then gives none.
std::optional<ExifTagMap> read_tiff_ifd0(
    std::span<const std::uint8_t> block,
    std::span<const std::uint16_t> tags = kIdentifyingExifTagNumbers,
    MetadataMeter* meter = nullptr);

// The bytes the values of IFD0's entries take outside their entries, added up over the entries
// and each clipped to the block's bytes after its offset: what a reader that copies every entry's
// value (as libtiff does) copies. None when the header is missing or wrong. The values of a
// well-formed directory do not overlap, so that this is at most the block's size.
std::optional<std::uint64_t> tiff_ifd0_value_bytes(std::span<const std::uint8_t> block);

// The first value of a tag, typed by its field type; none when the tag is absent.
std::optional<ExifValue> exif_tag_value(const ExifTagMap& map, std::uint16_t tag);

// The value as Python's str() shows it (bytes decoded as UTF-8, one U+FFFD per ill-formed part).
std::string exif_value_to_text(const ExifValue& value);

// Python's repr() of a float: "72.0", "0.3333333333333333", "1e+16", "1.5e-05", "nan".
std::string exif_float_repr(double value);

// Cut at the first U+0000, control characters below U+0020 other than tab, line feed and carriage
// return removed, Python white space stripped.
std::string clean_exif_text(std::string_view text);

// "{name}={value}" for each identifying tag that holds a value, then "含 GPS 定位信息" when a
// GPS pointer is set; none when there is no line. A text or byte-string value is read only as far
// as its line shows it (its white space passed over): a value of megabytes is never copied.
std::optional<std::vector<std::string>> identifying_exif_fields(const ExifTagMap& map);

// Removes every leading "Exif\0\0" group, then reads what remains with read_tiff_ifd0 (the tags
// identifying_exif_fields reads); an empty rest gives an empty map.
std::optional<ExifTagMap> exif_tags_from_app1(std::span<const std::uint8_t> bytes,
                                              MetadataMeter* meter = nullptr);

}  // namespace velqor::codec
