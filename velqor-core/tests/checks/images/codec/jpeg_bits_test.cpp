// The entropy bit reader, Huffman decoding and the inverse DCT's range limit, below the level of
// whole pictures: corrupt streams and odd tables must behave exactly as the rules say.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "checks/images/codec/jpeg_decode.h"

namespace velqor::codec {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The reader keeps a view: `bytes` must outlive it.
JpegBitReader reader_over(const Bytes& bytes) {
  JpegBitReader r;
  r.data = bytes;
  return r;
}

// A DHT payload of one AC table (slot 0) with the given counts per length and symbols 1, 2, ...
Bytes dht_payload(const std::array<int, 16>& counts) {
  Bytes p = {0x10};
  int total = 0;
  for (const int c : counts) {
    p.push_back(static_cast<std::uint8_t>(c));
    total += c;
  }
  for (int s = 1; s <= total; ++s) p.push_back(static_cast<std::uint8_t>(s));
  return p;
}

HuffmanTable table_of(const std::array<int, 16>& counts) {
  HuffmanSlots dc, ac;
  EXPECT_TRUE(read_dht_segment(dht_payload(counts), dc, ac));
  return *ac[0];
}

// The canonical decode written out from the definition: the first length whose code range holds
// the bits read so far; 17 bits without a match give symbol 0, as does a code past the symbols.
struct SlowDecoder {
  const std::array<int, 16>& counts;
  std::vector<int> bits;  // the whole stream, MSB first
  std::size_t at = 0;

  int decode() {
    int code = 0, first = 0, index = 0;
    for (int length = 1; length <= 17; ++length) {
      code = code * 2 + (at < bits.size() ? bits[at] : 0);
      ++at;
      if (length == 17) return 0;
      const int n = counts[length - 1];
      if (n > 0 && code <= first + n - 1) {
        const int symbol_index = index + code - first;
        int total = 0;
        for (const int c : counts) total += c;
        return symbol_index >= 0 && symbol_index < total ? symbol_index + 1 : 0;
      }
      index += n;
      first = (first + n) * 2;
    }
    return 0;
  }
};

TEST(JpegBits, HuffmanDecodingMatchesTheCanonicalDefinition) {
  // Complete, sparse, over-subscribed (more codes than bits allow) and long-code tables.
  const std::vector<std::array<int, 16>> tables = {
      {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
      {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},
      {3, 5, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 125},
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  std::uint32_t state = 99;
  for (std::size_t t = 0; t < tables.size(); ++t) {
    const HuffmanTable table = table_of(tables[t]);
    Bytes bytes;
    SlowDecoder slow{tables[t], {}};
    for (int i = 0; i < 400; ++i) {
      state = state * 1664525u + 1013904223u;
      // No 0xFF: stuffing and markers are tested on their own.
      const std::uint8_t byte = static_cast<std::uint8_t>((state >> 24) % 255);
      bytes.push_back(byte);
      for (int b = 7; b >= 0; --b) slow.bits.push_back((byte >> b) & 1);
    }
    JpegBitReader r = reader_over(bytes);
    for (int n = 0; n < 150; ++n) {
      ASSERT_EQ(int{jpeg_decode_huffman(r, table)}, slow.decode()) << "table " << t << " #" << n;
      // Interleave value bits so that the buffer is seen at every fill level.
      const std::uint32_t extra = static_cast<std::uint32_t>(n % 5);
      std::uint32_t expected = 0;
      for (std::uint32_t k = 0; k < extra; ++k) expected = expected * 2 + slow.bits[slow.at++];
      ASSERT_EQ(jpeg_read_bits(r, extra), expected);
    }
  }
}

TEST(JpegBits, StuffingMarkersAndEndOfData) {
  // FF 00 is a data byte 0xFF.
  const Bytes stuffed_bytes = {0xFF, 0x00, 0x81, 0xAA, 0x55, 0x12};
  JpegBitReader stuffed = reader_over(stuffed_bytes);
  EXPECT_EQ(jpeg_read_bits(stuffed, 8), 0xFFu);
  EXPECT_EQ(jpeg_read_bits(stuffed, 8), 0x81u);
  EXPECT_FALSE(stuffed.marker_hit);

  // A marker stops the data: zero bits follow, and the scan ends at the marker's FF.
  const Bytes marked_bytes = {0xA5, 0xFF, 0xD9, 0x77, 0x77, 0x77};
  JpegBitReader marked = reader_over(marked_bytes);
  EXPECT_EQ(jpeg_read_bits(marked, 8), 0xA5u);
  EXPECT_EQ(jpeg_read_bits(marked, 16), 0u);
  EXPECT_TRUE(marked.marker_hit);
  EXPECT_EQ(marked.marker, 0xD9);
  EXPECT_FALSE(marked.end_of_data);
  EXPECT_EQ(jpeg_reader_end(marked), 1u);

  // The data has run out only once a bit past the marker is used: the reader fetches ahead.
  JpegBitReader short_data = reader_over(marked_bytes);
  EXPECT_EQ(jpeg_read_bits(short_data, 7), 0x52u);
  EXPECT_TRUE(short_data.marker_hit);
  EXPECT_FALSE(jpeg_reader_ran_out(short_data));
  EXPECT_EQ(jpeg_read_bits(short_data, 1), 1u);
  EXPECT_FALSE(jpeg_reader_ran_out(short_data));
  EXPECT_EQ(jpeg_read_bits(short_data, 1), 0u);
  EXPECT_TRUE(jpeg_reader_ran_out(short_data));

  // Data that simply stops, or stops on a lone FF, is the end of data.
  for (const Bytes& bytes : {Bytes{0x12}, Bytes{0x12, 0xFF}}) {
    JpegBitReader r = reader_over(bytes);
    EXPECT_EQ(jpeg_read_bits(r, 8), 0x12u);
    EXPECT_TRUE(r.end_of_data);
    EXPECT_EQ(jpeg_read_bits(r, 16), 0u);
  }
}

TEST(JpegBits, RestartMarkers) {
  // Hit during a fill: reading resumes right after it, whatever its number.
  const Bytes hit_bytes = {0x80, 0xFF, 0xD5, 0xC3, 0x00, 0x00, 0x00, 0x00};
  JpegBitReader hit = reader_over(hit_bytes);
  EXPECT_EQ(jpeg_read_bits(hit, 1), 1u);
  jpeg_seek_restart_marker(hit);
  EXPECT_FALSE(hit.marker_hit);
  EXPECT_EQ(jpeg_read_bits(hit, 8), 0xC3u);

  // Not yet reached: the bytes up to the next RST are skipped.
  const Bytes ahead_bytes = {0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0xFF, 0xD0, 0x9C, 0, 0, 0};
  JpegBitReader ahead = reader_over(ahead_bytes);
  EXPECT_EQ(jpeg_read_bits(ahead, 1), 1u);
  jpeg_seek_restart_marker(ahead);
  EXPECT_EQ(jpeg_read_bits(ahead, 8), 0x9Cu);

  // No RST anywhere after: the data has ended.
  const Bytes none_bytes = {0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0xFF, 0x00, 0x12};
  JpegBitReader none = reader_over(none_bytes);
  EXPECT_EQ(jpeg_read_bits(none, 1), 1u);
  jpeg_seek_restart_marker(none);
  EXPECT_TRUE(none.end_of_data);

  // Another marker was hit: nothing changes, zero bits go on.
  const Bytes other_bytes = {0x80, 0xFF, 0xC4, 0xFF, 0xD0, 0x9C};
  JpegBitReader other = reader_over(other_bytes);
  EXPECT_EQ(jpeg_read_bits(other, 1), 1u);
  jpeg_seek_restart_marker(other);
  EXPECT_TRUE(other.marker_hit);
  EXPECT_FALSE(jpeg_reader_ran_out(other));
  EXPECT_EQ(jpeg_read_bits(other, 8), 0u);
  EXPECT_TRUE(jpeg_reader_ran_out(other));

  // A segment that ran out before its restart marker: the next segment has data of its own.
  const Bytes short_segment = {0x80, 0xFF, 0xD1, 0xC3, 0x00, 0x00, 0x00, 0x00};
  JpegBitReader restarted = reader_over(short_segment);
  EXPECT_EQ(jpeg_read_bits(restarted, 9), 0x100u);
  EXPECT_TRUE(jpeg_reader_ran_out(restarted));
  jpeg_seek_restart_marker(restarted);
  EXPECT_FALSE(jpeg_reader_ran_out(restarted));
  EXPECT_EQ(jpeg_read_bits(restarted, 8), 0xC3u);
  EXPECT_FALSE(jpeg_reader_ran_out(restarted));
}

TEST(JpegBits, InverseTransformOfFlatBlocks) {
  struct Case {
    std::int16_t dc;
    std::uint8_t sample;
  };
  // Descaled value (4 × DC + 16) >> 5, plus 128, limited; far values wrap modulo 1024 first.
  const std::vector<Case> cases = {
      {0, 128}, {8, 129}, {-8, 127}, {2400, 255}, {-2400, 0}, {4800, 0}, {-7200, 252},
  };
  QuantTable quant;
  quant.fill(1);
  for (const Case& c : cases) {
    std::array<std::int16_t, 64> block{};
    block[0] = c.dc;
    std::array<std::uint8_t, 64> out{};
    jpeg_idct_islow(block.data(), quant, out.data(), 8);
    for (const std::uint8_t v : out) ASSERT_EQ(int{v}, int{c.sample}) << "DC " << c.dc;
  }
}

}  // namespace
}  // namespace velqor::codec
