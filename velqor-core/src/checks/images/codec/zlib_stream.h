// The two things the picture readers take from zlib: inflating a small stream under an output cap,
// and the CRC-32 of ISO 3309.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace velqor::codec {

enum class InflateStatus : std::uint8_t {
  ok,          // the stream, or as much of a cut-short stream as there is, fits under the cap
  over_limit,  // more output than the cap while input remains
  corrupt,     // the stream is not valid zlib data
};

struct InflateResult {
  InflateStatus status = InflateStatus::ok;
  std::string bytes;  // the output when ok; empty otherwise
  // The bytes the stream gave before it ended or failed, whatever the status: the work done.
  std::size_t produced = 0;
};

// Inflates a zlib stream, producing at most `limit` bytes. Input after the end of the stream is
// ignored; a stream that stops early gives what it produced.
InflateResult inflate_capped(std::span<const std::uint8_t> stream, std::size_t limit);

// CRC-32 (ISO 3309, as PNG and ZIP use it) over the bytes, continuing from `crc`.
std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes);

}  // namespace velqor::codec
