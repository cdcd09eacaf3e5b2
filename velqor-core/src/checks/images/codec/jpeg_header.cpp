// The JPEG header scan: walks the markers up to the first SOS, collects size, mode and EXIF bytes,
// and refuses the files that the picture analysis must not read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "checks/images/codec/exif.h"
#include "checks/images/codec/jpeg.h"
#include "text/numbers.h"

namespace velqor::codec {
namespace {

using Bytes = std::span<const std::uint8_t>;

bool starts_with(Bytes data, std::string_view prefix) {
  if (data.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), data.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::uint32_t be16(Bytes data, std::size_t at) {
  return (std::uint32_t{data[at]} << 8) | data[at + 1];
}

std::uint32_t be32(Bytes data, std::size_t at) {
  return (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) |
         (std::uint32_t{data[at + 2]} << 8) | data[at + 3];
}

// Reading position over the file; every read says whether the byte was there.
struct Cursor {
  Bytes data;
  std::size_t at = 0;

  std::optional<std::uint8_t> next() {
    if (at >= data.size()) return std::nullopt;
    return data[at++];
  }
};

// The payload of a length-prefixed segment at the cursor; an empty one when the length counts only
// itself (or less).
std::optional<Bytes> read_jpeg_segment(Cursor& cursor) {
  if (cursor.data.size() - cursor.at < 2) return std::nullopt;
  const std::uint32_t length = be16(cursor.data, cursor.at);
  cursor.at += 2;
  if (length <= 2) return Bytes{};
  const std::size_t n = length - 2;
  if (cursor.data.size() - cursor.at < n) return std::nullopt;
  const Bytes payload = cursor.data.subspan(cursor.at, n);
  cursor.at += n;
  return payload;
}

// "Exif\0\0" groups that some writers repeat before the TIFF block.
Bytes strip_exif_prefixes(Bytes exif) {
  static constexpr std::string_view kExifPrefix{"Exif\0\0", 6};
  while (exif.size() >= 6 && starts_with(exif, kExifPrefix)) exif = exif.subspan(6);
  return exif;
}

bool is_frame_marker(std::uint8_t m) {
  return (m >= 0xC0 && m <= 0xC3) || (m >= 0xC5 && m <= 0xC7) || (m >= 0xC9 && m <= 0xCB) ||
         (m >= 0xCD && m <= 0xCF) || m == 0xDE;
}

inline constexpr std::uint16_t kXResolutionTag = 0x011A;
inline constexpr std::uint16_t kResolutionUnitTag = 0x0128;
inline constexpr std::uint16_t kMpfNumberOfImagesTag = 0xB001;
inline constexpr std::uint16_t kMpfEntryTag = 0xB002;
constexpr std::uint16_t kDpiTags[] = {kResolutionUnitTag, kXResolutionTag};
constexpr std::uint16_t kMpfTags[] = {kMpfNumberOfImagesTag, kMpfEntryTag};
// The tags the checks read of the EXIF block and those of its resolution, read in one walk.
constexpr std::uint16_t kHeaderExifTags[] = {
    0x010F,         0x0110, 0x0131, 0x013B, 0x8298, 0x013C, kExifGpsInfoTag, kResolutionUnitTag,
    kXResolutionTag};

// Whether the resolution of an EXIF directory is one the file may carry (see exif_dpi_ok).
bool exif_dpi_map_ok(const std::optional<ExifTagMap>& map) {
  if (!map) return true;
  if (!exif_tag_value(*map, kResolutionUnitTag)) return true;
  const std::optional<ExifValue> x = exif_tag_value(*map, kXResolutionTag);
  if (!x) return true;
  if (const auto* text = std::get_if<std::string>(&*x)) {
    if (text->empty()) return false;
    const auto characters = std::count_if(text->begin(), text->end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    if (characters == 1) return !py_float(*text).has_value();
    return true;
  }
  if (const auto* raw = std::get_if<std::vector<std::uint8_t>>(&*x)) return raw->size() != 1;
  return true;
}

bool has_no_segment(std::uint8_t m) {
  return m == 0xC8 || (m >= 0xD0 && m <= 0xD9) || (m >= 0xF0 && m <= 0xFD);
}

struct ScanState {
  JpegHeader header;
  bool mode_set = false;
  std::vector<std::size_t> icc_chunk_lengths;
  std::optional<Bytes> mpf;
  bool dpi_known = false;
};

bool read_frame(Bytes p, ScanState& state) {
  if (p.size() < 5) return false;
  const std::uint32_t height = be16(p, 1);
  const std::uint32_t width = be16(p, 3);
  if (p[0] != 8 || p.size() < 6) return false;
  switch (p[5]) {
    case 1:
      state.header.mode = JpegMode::L;
      break;
    case 3:
      state.header.mode = JpegMode::RGB;
      break;
    case 4:
      state.header.mode = JpegMode::CMYK;
      break;
    default:
      return false;
  }
  // A profile chunk too short for its own header is only refused when a frame follows it.
  for (const std::size_t length : state.icc_chunk_lengths) {
    if (length < 14) return false;
  }
  state.icc_chunk_lengths.clear();
  state.header.width = width;
  state.header.height = height;
  state.mode_set = true;
  return true;
}

bool read_quantisation_tables(Bytes q) {
  while (!q.empty()) {
    const std::size_t entry = q[0] < 16 ? 65 : 129;
    if (q.size() < entry) return false;
    q = q.subspan(entry);
  }
  return true;
}

bool read_application_segment(std::uint8_t m, Bytes a, ScanState& state) {
  if (m == 0xE0 && starts_with(a, "JFIF")) {
    if (a.size() < 7) return false;
    if (a.size() >= 12 && (a[7] == 1 || a[7] == 2)) state.dpi_known = true;
  } else if (m == 0xE1 && a.size() >= 6 && starts_with(a, std::string_view{"Exif\0\0", 6})) {
    if (!state.header.exif) {
      state.header.exif.emplace(a.begin(), a.end());
    } else {
      state.header.exif->insert(state.header.exif->end(), a.begin() + 6, a.end());
    }
  } else if (m == 0xE2 && a.size() >= 12 && starts_with(a, std::string_view{"ICC_PROFILE\0", 12})) {
    state.icc_chunk_lengths.push_back(a.size());
  } else if (m == 0xE2 && a.size() >= 4 && starts_with(a, std::string_view{"MPF\0", 4})) {
    state.mpf = a.subspan(4);
  } else if (m == 0xED && a.size() >= 14 &&
             starts_with(a, std::string_view{"Photoshop 3.0\0", 14})) {
    if (!photoshop_resources_ok(a)) return false;
  } else if (m == 0xEE && a.size() >= 5 && starts_with(a, "Adobe") && a.size() < 7) {
    return false;
  }
  return true;
}

// Handles one marker's segment; false refuses the file.
bool read_marker(std::uint8_t m, Cursor& cursor, ScanState& state) {
  if (has_no_segment(m)) return true;
  if (is_frame_marker(m)) {
    // Unlike other segments, a frame segment may not be empty.
    const std::optional<Bytes> p = read_jpeg_segment(cursor);
    return p && !p->empty() && read_frame(*p, state);
  }
  const std::optional<Bytes> payload = read_jpeg_segment(cursor);
  if (!payload) return false;
  if (m == 0xDB) return read_quantisation_tables(*payload);
  if (m >= 0xE0 && m <= 0xEF) return read_application_segment(m, *payload, state);
  return true;  // DHT, DAC, SOS, DNL, DRI, EXP and COM are only stepped over
}

}  // namespace

std::optional<JpegHeader> scan_jpeg_header(std::span<const std::uint8_t> bytes,
                                           MetadataMeter* meter) {
  if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) {
    return std::nullopt;
  }
  Cursor cursor{bytes, 3};
  ScanState state;
  std::uint8_t s = 0xFF;
  for (;;) {
    if (s != 0xFF) {
      const std::optional<std::uint8_t> b = cursor.next();
      if (!b) return std::nullopt;
      s = *b;
      continue;
    }
    const std::optional<std::uint8_t> m = cursor.next();
    if (!m) return std::nullopt;
    if (*m == 0xFF) continue;
    if (*m == 0x00) {
      const std::optional<std::uint8_t> b = cursor.next();
      if (!b) return std::nullopt;
      s = *b;
      continue;
    }
    if (*m <= 0xBF) return std::nullopt;
    if (!read_marker(*m, cursor, state)) return std::nullopt;
    if (*m == 0xDA) break;
    const std::optional<std::uint8_t> b = cursor.next();
    if (!b) return std::nullopt;
    s = *b;
  }
  if (!state.mode_set) return std::nullopt;
  if (state.header.exif) {
    const Bytes rest = strip_exif_prefixes(*state.header.exif);
    state.header.exif_tags =
        rest.empty() ? ExifTagMap{} : read_tiff_ifd0(rest, kHeaderExifTags, meter);
    // An empty rest is no directory: its resolution is not looked at.
    if (!state.dpi_known && !rest.empty() && !exif_dpi_map_ok(state.header.exif_tags)) {
      return std::nullopt;
    }
  }
  if (state.header.width == 0 || state.header.height == 0) return std::nullopt;
  // A directory left unread for a stop has no tags: the tests that read it pass, and the caller
  // that asked to stop drops the header.
  if (state.mpf && !mpf_header_ok(*state.mpf, meter)) return std::nullopt;
  return std::move(state.header);
}

bool photoshop_resources_ok(std::span<const std::uint8_t> a) {
  // 64-bit offsets: a resource size near 2^32 cannot wrap the walk back to an earlier resource.
  std::uint64_t o = 14;
  const std::uint64_t size = a.size();
  while (size >= o + 4 && starts_with(a.subspan(o), "8BIM")) {
    if (size < o + 6) return true;
    if (size == o + 6) return false;
    const std::uint64_t name_length = a[o + 6];
    std::uint64_t d = o + 7 + name_length;
    d += d & 1;
    if (size < d + 4) return true;
    const std::uint64_t resource_size = be32(a, d);
    const std::uint32_t id = be16(a, o + 4);
    if (id == 0x03ED && std::min(resource_size, size - d - 4) < 14) return true;
    o = d + 4 + resource_size;
    o += o & 1;
  }
  return true;
}

bool exif_dpi_ok(std::span<const std::uint8_t> exif, MetadataMeter* meter) {
  const Bytes rest = strip_exif_prefixes(exif);
  if (rest.empty()) return true;
  return exif_dpi_map_ok(read_tiff_ifd0(rest, kDpiTags, meter));
}

bool mpf_header_ok(std::span<const std::uint8_t> mpf, MetadataMeter* meter) {
  const std::optional<ExifTagMap> map = read_tiff_ifd0(mpf, kMpfTags, meter);
  if (!map) return true;
  const bool big_endian =
      mpf.size() >= 4 && mpf[0] == 0x4D && mpf[1] == 0x4D && mpf[2] == 0x00 && mpf[3] == 0x2A;
  const std::optional<ExifValue> count = exif_tag_value(*map, kMpfNumberOfImagesTag);
  const auto* images = count ? std::get_if<std::int64_t>(&*count) : nullptr;
  if (!images) return true;
  const std::optional<ExifValue> entry = exif_tag_value(*map, kMpfEntryTag);
  const auto* entries = entry ? std::get_if<std::vector<std::uint8_t>>(&*entry) : nullptr;
  if (!entries) return true;
  const Bytes e(*entries);
  for (std::int64_t j = 0; j < *images; ++j) {
    const std::uint64_t at = 16 * static_cast<std::uint64_t>(j);
    if (e.size() < at + 16) return false;
    const std::uint32_t attributes = big_endian ? be32(e, at)
                                                : (std::uint32_t{e[at + 3]} << 24) |
                                                      (std::uint32_t{e[at + 2]} << 16) |
                                                      (std::uint32_t{e[at + 1]} << 8) | e[at];
    // Bits 24-26 give the image's data format; anything but JPEG ends the check.
    if ((attributes & 0x07000000u) != 0) return true;
  }
  return true;
}

}  // namespace velqor::codec
