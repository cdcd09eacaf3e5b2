#include "report/zip_write.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "docx_builder.h"
#include "report_test_util.h"

namespace velqor {
namespace {

using testdocx::TempDir;

// `size` bytes of text that compresses, but not to nothing.
std::string sample_text(std::size_t size) {
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; text.size() < size; ++i) {
    text += "<w:p><w:r><w:t>段落" + std::to_string(i * 7919 % 10007) + "</w:t></w:r></w:p>";
  }
  text.resize(size);
  return text;
}

// Bytes that do not deflate: compressed they are larger than a text's share of the output.
std::string noise(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 2463534242u;
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state & 0xFF);
  }
  return bytes;
}

TEST(ZipWriter, EntriesReadBackWhateverSizeWasAnnouncedAndHoweverCompressed) {
  TempDir dir;
  const std::string path = (std::filesystem::path(dir.path()) / "out.zip").string();
  auto created = ZipWriter::create(path);
  ASSERT_TRUE(created.ok());
  ZipWriter& zip = **created;
  struct Entry {
    std::string name;
    std::uint64_t announced;  // 0: nothing announced
    std::string data;
    std::size_t piece;  // bytes per write
    bool streamed = false;
  };
  const std::vector<Entry> entries = {
      {"exact.xml", 70000, sample_text(70000), 30000},
      {"more-than-announced.xml", 10000, sample_text(100000), 7000},
      {"less-than-announced.xml", 1000, "short", 5},
      {"unannounced-large.xml", 0, sample_text(3 << 20), 65536},
      {"empty.xml", 0, "", 1},
      // Compressed as written, between and after entries compressed whole.
      {"streamed-large.xml", 0, sample_text(3 << 20), 65536, true},
      {"streamed-pieces.xml", 0, sample_text(100000), 7, true},
      {"between.xml", 0, sample_text(20000), 20000},
      {"streamed-empty.xml", 0, "", 1, true},
      {"announced-streamed.xml", 50000, sample_text(50000), 50000, true},
      {"incompressible.bin", 0, noise(300000), 65536},
      {"incompressible-short.bin", 0, noise(5000), 5000},
  };
  for (const Entry& e : entries) {
    ASSERT_TRUE((e.streamed ? zip.start_streamed_entry(e.name) : zip.start_entry(e.name)).ok())
        << e.name;
    if (e.announced != 0) zip.expect_entry_size(e.announced);
    for (std::size_t at = 0; at < e.data.size(); at += e.piece) {
      ASSERT_TRUE(zip.write(std::string_view(e.data).substr(at, e.piece)).ok()) << e.name;
    }
  }
  ZipEntryOptions fast;
  fast.level = 1;
  ASSERT_TRUE(zip.start_entry("fast.xml", fast).ok());
  ASSERT_TRUE(zip.write(sample_text(5000)).ok());
  ASSERT_TRUE(zip.start_streamed_entry("fast-streamed.xml", fast).ok());
  ASSERT_TRUE(zip.write(sample_text(5000)).ok());
  ASSERT_TRUE(zip.finish().ok());

  // Read with minizip, which checks each entry's CRC-32 as it reaches the end.
  const std::vector<reporttest::ReadEntry> read = reporttest::read_archive(zip.written_path());
  ASSERT_EQ(read.size(), entries.size() + 2);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(read[i].name, entries[i].name);
    EXPECT_EQ(read[i].method, 8u) << entries[i].name;
    EXPECT_EQ(read[i].flag & 6u, 0u) << entries[i].name;  // level 6: normal compression
    EXPECT_TRUE(read[i].data == entries[i].data) << entries[i].name;
    if (entries[i].name.ends_with(".bin")) {
      // Stored in DEFLATE's blocks of raw bytes: a few bytes of framing per 64 KiB.
      EXPECT_LT(read[i].stored.size(), entries[i].data.size() + 64) << entries[i].name;
    } else {
      EXPECT_LT(read[i].stored.size(), entries[i].data.size() / 2 + 16) << entries[i].name;
    }
  }
  for (std::size_t i = entries.size(); i < read.size(); ++i) {
    EXPECT_EQ(read[i].flag & 6u, 6u) << read[i].name;  // level 1: super fast
    EXPECT_EQ(read[i].data, sample_text(5000)) << read[i].name;
  }
}

}  // namespace
}  // namespace velqor
