// Entries the reader cannot decompress, and parts whose declared sizes disagree with their data.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "docx_builder.h"
#include "loader/package.h"

namespace velqor {
namespace {

using testdocx::TempDir;
using testdocx::zip_bytes;
using testdocx::ZipEntrySpec;

constexpr const char* kTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";

// Rewrites the compression method of every header (local and central) naming `name`.
void set_method(std::string& zip, std::string_view name, std::uint16_t method) {
  // Scans every occurrence of `signature`, reads the little-endian two-byte name length at
  // `name_len_at`, and writes the two-byte method only where the bytes at `name_at` spell `name`
  // exactly. A signature that turns up inside entry data is changed only if the bytes after it
  // also spell the name.
  auto patch = [&](std::string_view signature, std::size_t method_at, std::size_t name_len_at,
                   std::size_t name_at) {
    for (std::size_t at = zip.find(signature); at != std::string::npos;
         at = zip.find(signature, at + 1)) {
      auto len =
          static_cast<std::size_t>(static_cast<unsigned char>(zip[at + name_len_at]) |
                                   (static_cast<unsigned char>(zip[at + name_len_at + 1]) << 8));
      if (zip.compare(at + name_at, len, name) != 0) continue;
      zip[at + method_at] = static_cast<char>(method & 0xFF);
      zip[at + method_at + 1] = static_cast<char>(method >> 8);
    }
  };
  // ZIP local file headers hold the method at offset 8, the name length at 26 and the name at 30.
  // Central directory headers hold them at 10, 28 and 46. Both records are patched, so the header
  // and the directory still agree on the method.
  patch(std::string_view("PK\3\4", 4), 8, 26, 30);
  patch(std::string_view("PK\1\2", 4), 10, 28, 46);
}

TEST(PackageEntries, UnknownCompressionMethodPassesTheScanAndFailsOnReading) {
  ZipEntrySpec types;
  types.name = "[Content_Types].xml";
  types.data = kTypes;
  ZipEntrySpec odd;
  odd.name = "word/odd.xml";
  odd.data = "<a/>";
  // The entry is stored rather than deflated, so only the method number changes and the data stays
  // as raw bytes.
  odd.deflate = false;
  std::string zip = zip_bytes({types, odd});
  set_method(zip, "word/odd.xml", 14);  // LZMA, which the reader does not inflate
  TempDir dir;
  Result<DocxPackage> package = open_docx_package(dir.write("t.docx", zip));
  // Opening looks only at headers, so the unsupported method passes the scan. The failure shows up
  // on read_part_bytes, whose message drops the part name's leading "/".
  ASSERT_TRUE(package.ok()) << package.error();
  Result<std::string> bytes = read_part_bytes(*package, PartName("/word/odd.xml"));
  ASSERT_FALSE(bytes.ok());
  EXPECT_TRUE(bytes.error().starts_with("读取部件 word/odd.xml 失败：")) << bytes.error();
}

}  // namespace
}  // namespace velqor
