/*
 * Inflates under an output cap, growing the buffer as output arrives, and feeds CRC-32 in pieces
 * that fit zlib's 32-bit length. Each inflate call gets at most UINT_MAX bytes of input or room,
 * so large spans work over several calls.
 */
#include "checks/images/codec/zlib_stream.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace velqor::codec {

InflateResult inflate_capped(std::span<const std::uint8_t> stream, std::size_t limit) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {InflateStatus::corrupt, {}, 0};
  InflateResult result;
  // Output grows in steps, so a small stream never reserves the whole cap.
  std::size_t produced = 0;
  std::size_t consumed = 0;
  int status = Z_OK;
  bool more_output = false;
  while (true) {
    const std::size_t room = limit - produced;
    if (room == 0) {
      // Full: one more byte of output, if the stream has it, means it is over the cap.
      Bytef probe = 0;
      z.next_out = &probe;
      z.avail_out = 1;
      z.next_in = const_cast<Bytef*>(stream.data() + consumed);
      z.avail_in = static_cast<uInt>(std::min<std::size_t>(stream.size() - consumed, UINT_MAX));
      status = inflate(&z, Z_NO_FLUSH);
      // A probe byte written means output goes past the cap. A stream ending exactly at the cap
      // writes nothing, leaves avail_out at 1 and stays ok.
      more_output = z.avail_out == 0;
      break;
    }
    // The buffer doubles: 16384 bytes first, then as much again as already produced (16384, 32768,
    // 65536…), cut to the room left. With a limit of 40000 the steps are 16384, 16384 and 7232.
    const std::size_t step = std::min<std::size_t>(room, std::max<std::size_t>(produced, 16384));
    result.bytes.resize(produced + step);
    z.next_out = reinterpret_cast<Bytef*>(result.bytes.data() + produced);
    z.avail_out = static_cast<uInt>(std::min<std::size_t>(step, UINT_MAX));
    const std::size_t in_left = stream.size() - consumed;
    z.next_in = const_cast<Bytef*>(stream.data() + consumed);
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(in_left, UINT_MAX));
    const uInt in_before = z.avail_in;
    const uInt out_before = z.avail_out;
    status = inflate(&z, Z_NO_FLUSH);
    consumed += in_before - z.avail_in;
    produced += out_before - z.avail_out;
    if (status == Z_STREAM_END || status == Z_DATA_ERROR || status == Z_NEED_DICT ||
        status == Z_MEM_ERROR || status == Z_STREAM_ERROR) {
      break;
    }
    // No progress with all input consumed: a stream cut short.
    if (consumed == stream.size() && z.avail_out != 0) break;
    // Z_BUF_ERROR with neither input read nor output written means no call can progress; without
    // this break the loop would repeat forever.
    if (status == Z_BUF_ERROR && in_before == z.avail_in && out_before == z.avail_out) break;
  }
  inflateEnd(&z);
  // Drops the unfilled tail of the last step.
  result.bytes.resize(produced);
  result.produced = produced;
  // The output is dropped, but produced still reports the work done.
  if (more_output) return {InflateStatus::over_limit, {}, produced};
  if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_MEM_ERROR ||
      status == Z_STREAM_ERROR) {
    return {InflateStatus::corrupt, {}, produced};
  }
  return result;
}

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  uLong value = crc;
  while (!bytes.empty()) {
    // crc32 takes a uInt length, so spans past UINT_MAX are fed in pieces.
    const std::size_t step = std::min<std::size_t>(bytes.size(), UINT_MAX);
    value = crc32(value, bytes.data(), static_cast<uInt>(step));
    bytes = bytes.subspan(step);
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace velqor::codec
