// The ZIP reader's entry data: decompressed, or as stored for copying without compressing again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "docx_builder.h"
#include "loader/zip_read.h"

namespace velqor {
namespace {

using testdocx::raw_deflate;
using testdocx::TempDir;
using testdocx::ZipEntrySpec;

std::uint32_t crc_of(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::unique_ptr<ZipArchive> open_archive(const TempDir& dir, const std::vector<ZipEntrySpec>& e) {
  const std::string path = dir.write("a.zip", testdocx::zip_bytes(e));
  auto archive = ZipArchive::open_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_TRUE(archive.ok()) << archive.error();
  // Entries are visited in order once before any is read, as the package's scan does.
  for (std::uint64_t i = 0; i < (*archive)->entry_count(); ++i) {
    EXPECT_TRUE((*archive)->entry_info(i).ok());
  }
  return std::move(*archive);
}

TEST(ZipReadRawEntry, GivesTheStoredStreamWithItsCrcAndSize) {
  const std::string text = "<w:document>" + std::string(4000, 'x') + "正文</w:document>";
  std::vector<ZipEntrySpec> entries(3);
  entries[0].name = "plain.xml";
  entries[0].data = text;
  entries[0].deflate_level = 1;
  entries[1] = entries[0];
  entries[1].name = "descriptor.xml";
  entries[1].data_descriptor = true;
  entries[2].name = "picture.png";
  entries[2].data = testdocx::noise_bytes(5000, 3);
  TempDir dir;
  auto archive = open_archive(dir, entries);
  for (std::uint64_t i = 0; i < entries.size(); ++i) {
    const ZipEntrySpec& e = entries[i];
    SCOPED_TRACE(e.name);
    auto raw = archive->read_raw_entry(i, 1u << 20);
    ASSERT_TRUE(raw.ok()) << raw.error().description;
    EXPECT_TRUE(raw->compressed == raw_deflate(e.data, e.deflate_level));
    EXPECT_EQ(raw->crc32, crc_of(e.data));
    EXPECT_EQ(raw->uncompressed_size, e.data.size());
    // The decompressing reader still reads the same entry afterwards.
    auto data = archive->read_entry(i, 1u << 20);
    ASSERT_TRUE(data.ok()) << data.error().description;
    EXPECT_TRUE(*data == e.data);
  }
}

TEST(ZipReadRawEntry, AfterAWholeReadGivesTheSameStreamAndLimits) {
  // An entry already read whole is taken as it was found then: the same stream, CRC and size as
  // a first read as stored gives, and the same limit.
  std::vector<ZipEntrySpec> entries(2);
  entries[0].name = "document.xml";
  entries[0].data = "<w:document>" + std::string(4000, 'x') + "正文</w:document>";
  entries[0].data_descriptor = true;
  entries[1].name = "picture.png";
  entries[1].data = testdocx::noise_bytes(5000, 3);
  TempDir dir;
  auto archive = open_archive(dir, entries);
  for (std::uint64_t i = 0; i < entries.size(); ++i) {
    const ZipEntrySpec& e = entries[i];
    SCOPED_TRACE(e.name);
    ASSERT_TRUE(archive->read_entry(i, 1u << 20).ok());
    auto raw = archive->read_raw_entry(i, 1u << 20);
    ASSERT_TRUE(raw.ok()) << raw.error().description;
    EXPECT_TRUE(raw->compressed == raw_deflate(e.data, e.deflate_level));
    EXPECT_EQ(raw->crc32, crc_of(e.data));
    EXPECT_EQ(raw->uncompressed_size, e.data.size());
    auto small = archive->read_raw_entry(i, e.data.size() - 1);
    ASSERT_FALSE(small.ok());
    EXPECT_TRUE(small.error().too_large);
  }

  // A whole read that failed vouches for nothing: the copy still fails as it did.
  ZipEntrySpec bad = entries[0];
  bad.declared_crc32 = 0x12345678;
  TempDir bad_dir;
  auto bad_archive = open_archive(bad_dir, {bad});
  ASSERT_FALSE(bad_archive->read_entry(0, 1u << 20).ok());
  auto raw = bad_archive->read_raw_entry(0, 1u << 20);
  ASSERT_FALSE(raw.ok());
  EXPECT_EQ(raw.error().description, "文件已损坏（解压后的数据与校验值不符）");
}

TEST(ZipReadRawEntry, FailsAsTheDecompressingReaderFails) {
  struct Case {
    const char* what;
    ZipEntrySpec entry;
    std::uint64_t max_bytes;
    std::string description;  // empty: too large
  };
  auto make = [](std::string data) {
    ZipEntrySpec e;
    e.name = "e.bin";
    e.data = std::move(data);
    return e;
  };
  std::vector<Case> cases;
  cases.push_back({"beyond the limit", make(std::string(5000, 'a')), 4999, ""});
  auto liar = make(std::string(5000, 'a'));
  liar.declared_uncompressed = 100;
  cases.push_back({"beyond its declared size", liar, 1u << 20, ""});
  // 3000 bytes of noise deflate to a little more than 3000: held whole, they are over the limit
  // although what they decompress to is not.
  cases.push_back(
      {"compressed bytes beyond the limit", make(testdocx::noise_bytes(3000, 3)), 3001, ""});
  auto bad_crc = make("<crc/>");
  bad_crc.declared_crc32 = 0x12345678;
  cases.push_back({"CRC mismatch", bad_crc, 1u << 20, "文件已损坏（解压后的数据与校验值不符）"});
  auto cut = make(testdocx::noise_bytes(5000, 3));
  cut.declared_compressed = 20;
  cut.declared_uncompressed = 5000;
  cases.push_back({"cut short", cut, 1u << 20, "文件已损坏或不完整（压缩数据提前结束）"});
  auto secret = make("secret");
  secret.encrypted = true;
  cases.push_back({"encrypted", secret, 1u << 20, "条目已加密，无法读取"});
  auto stored = make("<stored/>");
  stored.deflate = false;
  cases.push_back({"stored", stored, 1u << 20, "条目没有经过 DEFLATE 压缩"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    auto archive = open_archive(dir, {c.entry});
    auto raw = archive->read_raw_entry(0, c.max_bytes);
    ASSERT_FALSE(raw.ok());
    EXPECT_EQ(raw.error().too_large, c.description.empty());
    EXPECT_EQ(raw.error().description, c.description);
    if (!c.entry.deflate) continue;
    auto data = archive->read_entry(0, c.max_bytes);
    if (std::string(c.what) == "compressed bytes beyond the limit") {
      EXPECT_TRUE(data.ok());  // the one limit only the raw reader has: what it holds whole
      continue;
    }
    ASSERT_FALSE(data.ok());
    EXPECT_EQ(data.error().too_large, raw.error().too_large);
    EXPECT_EQ(data.error().description, raw.error().description);
  }
}

}  // namespace
}  // namespace velqor
