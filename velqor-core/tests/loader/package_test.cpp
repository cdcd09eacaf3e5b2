// Opening packages: the file checks, the safety scan over every entry, reading and decoding parts,
// and the content-type tables.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "docx_builder.h"
#include "loader/package.h"
#include "loader/refusal.h"

namespace velqor {
namespace {

using testdocx::DocxBuilder;
using testdocx::TempDir;
using testdocx::zip_bytes;
using testdocx::ZipEntrySpec;

// A minimal content-types part with a single Default for the xml extension, which is enough for a
// package to open.
constexpr const char* kPackageTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";

// Builds an entry spec from a name and data. The data defaults to a tiny XML element.
ZipEntrySpec entry(std::string name, std::string data = "<a/>") {
  ZipEntrySpec e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}

// What a refusal of a damaged or oddly written package tells the user to do.
constexpr std::string_view kResaveAdvice = "请在 Word 中打开它并另存为 .docx，再检查另存的文件。";

// The refusal of the package t.docx for `reason` (which ends with its full stop).
std::string refused(std::string_view reason) {
  // The advice follows `reason` with nothing between them, which is why each reason carries its
  // own full stop.
  return "文档「t.docx」无法检查：" + std::string(reason) + std::string(kResaveAdvice);
}

// An archive of [Content_Types].xml followed by `extra`.
std::string with_types(std::vector<ZipEntrySpec> extra) {
  // The content-types entry always comes first, so it is entry index 0 and the extra entries start
  // at 1.
  std::vector<ZipEntrySpec> all{entry("[Content_Types].xml", kPackageTypes)};
  for (auto& e : extra) all.push_back(std::move(e));
  return zip_bytes(all);
}

class PackageTest : public ::testing::Test {
 protected:
  // Writes `bytes` into the temporary directory under `name` and opens the result. That file name
  // is the one the refusals quote.
  Result<DocxPackage> open_bytes(const std::string& bytes, std::string_view name = "t.docx") {
    return open_docx_package(dir_.write(name, bytes));
  }
  // Turns success into the marker "<opened>", so one EXPECT_EQ can compare either outcome against
  // a refusal text.
  std::string open_error(const std::string& bytes) {
    Result<DocxPackage> p = open_bytes(bytes);
    return p ? std::string("<opened>") : p.error();
  }
  TempDir dir_;
};

// ---- Opening the file ----

TEST_F(PackageTest, FileThatIsMissingOrNotRegular) {
  // The expected text for a path with nothing at it. It quotes only the last path component.
  const auto missing_message = [](std::string_view name) {
    return "找不到文件「" + std::string(name) +
           "」，它可能已被移动、改名或删除。请确认文件所在的位置后重新选择。";
  };
  auto r = open_docx_package(dir_.path() + "/missing.docx");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), missing_message("missing.docx"));

  // A folder is there: it is said to be a folder, by the name it was given.
  const std::string folder_message =
      "「folder.docx」是一个文件夹，不是 Word 文档。请打开这个文件夹，选择其中要检查的 .docx "
      "文件。";
  // With a trailing slash or "/." the folder is still named folder.docx, not by an empty or dot
  // component.
  ASSERT_TRUE(std::filesystem::create_directory(dir_.path() + "/folder.docx"));
  for (const std::string& path : {dir_.path() + "/folder.docx", dir_.path() + "/folder.docx/",
                                  dir_.path() + "/folder.docx/."}) {
    r = open_docx_package(path);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), folder_message) << path;
  }
  // missing_file_message decides by what is at the path, so a folder gets the folder text even
  // when called directly.
  EXPECT_EQ(missing_file_message(dir_.path() + "/folder.docx"), folder_message);

  // A FIFO is not a regular file and is reported as missing. A plain read-only open of a FIFO
  // would wait for a writer.
  std::string fifo = dir_.path() + "/pipe.docx";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  r = open_docx_package(fifo);  // must not block on the FIFO
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), missing_message("pipe.docx"));

  // A byte of the file name that is not UTF-8 is shown as U+FFFD in the message.
  r = open_docx_package(dir_.path() + "/\xFF.docx");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), missing_message("\xEF\xBF\xBD.docx"));
}

TEST_F(PackageTest, FileThatCannotBeReadIsNoBadPackage) {
  const std::string expected =
      "无法打开文档「锁定.docx」：没有权限。请确认有读取这个文件的权限、它所在的磁盘可以访问，"
      "然后再检查。";
  const std::string path = dir_.write("锁定.docx", DocxBuilder().bytes());
  // The EACCES text is checked directly first, so it is covered even when the test runs as root
  // and the chmod below cannot deny access.
  EXPECT_EQ(unopenable_file_message(path, EACCES), expected);
  if (geteuid() == 0) return;  // root reads every file
  // Mode 0 removes every permission. The open must then report the permission problem rather than
  // call the file damaged.
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  auto r = open_docx_package(path);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), expected);
}

// Files that are no package a user can check: each refusal names the file, says what is wrong
// and what to do, in Chinese only.
TEST_F(PackageTest, RefusalsOfFilesThatAreNoSoundPackage) {
  // A sound package. Cutting it short below stands for an interrupted download or copy.
  const std::string zip = DocxBuilder().bytes();
  ZipEntrySpec broken_header = entry("word/document.xml");
  broken_header.break_local_signature = true;
  DocxBuilder without_types;
  without_types.omit("[Content_Types].xml");
  // The shared tail of the damaged-archive refusal. Each case puts the opening text and the file
  // name in front of it.
  const std::string damaged =
      "」已损坏或不完整，无法打开（可能没有下载或复制完整）。请在 Word 中打开它并另存为 .docx，"
      "再检查另存的文件。若 Word 也打不开，请重新获取完整的文件。";
  // The empty file, plain text and a renamed old binary each get their own refusal text. Cutting
  // 30 bytes removes the archive's end record, and cutting it in half, or keeping 100 bytes under
  // a non-UTF-8 name, also reads as damaged. A corrupt local header and a missing content-types
  // part are refused by the scan after the archive opens.
  const struct {
    const char* what;
    std::string name;
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"empty file", "投标.docx", "",
       "文档「投标.docx」是空文件（0 字节），没有任何内容。请确认选对了文件；若文件是下载或复制来"
       "的，请重新获取完整的文件。"},
      {"not a zip", "投标.docx", "plain text, not a package",
       "不是有效的 docx（zip）文件：投标.docx。若是旧版 .doc 二进制格式，请先用 Word 另存为 "
       ".docx。"},
      {"an old .doc renamed", "旧标书.docx", "\xD0\xCF\x11\xE0 not a zip archive at all",
       "不是有效的 docx（zip）文件：旧标书.docx。若是旧版 .doc 二进制格式，请先用 Word 另存为 "
       ".docx。"},
      {"cut in the central directory", "投标.docx", zip.substr(0, zip.size() - 30),
       "文档「投标.docx" + damaged},
      {"cut in half", "投标.docx", zip.substr(0, zip.size() / 2), "文档「投标.docx" + damaged},
      {"name that is no UTF-8", "\xFE.docx", zip.substr(0, 100),
       "文档「\xEF\xBF\xBD.docx" + damaged},
      {"bad local header", "t.docx", with_types({broken_header}),
       refused("文档内条目无法读取，拒绝处理：文件已损坏或不完整（条目头无效，或与目录记录不一致）"
               "。")},
      {"no [Content_Types].xml", "t.docx", without_types.bytes(),
       refused("缺少 Word 文档必需的组成部分（内容类型清单），可能已损坏，或不是由 Word 保存的。")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = open_bytes(c.bytes, c.name);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.expected);
  }
}

TEST_F(PackageTest, PasswordProtectedDocumentIsNamedAsSuch) {
  // A compound file whose directory lists the encrypted package, past the first read chunk.
  std::string cfb("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  cfb += std::string(70'000, '\0');
  // Each character is followed by a zero byte, which writes the stream name as UTF-16LE, the way
  // compound file directories hold names.
  for (char c : std::string_view("EncryptedPackage")) cfb += std::string{c, '\0'};
  cfb += std::string(512, '\0');
  auto r = open_bytes(cfb, "加密.docx");
  ASSERT_FALSE(r);
  EXPECT_EQ(
      r.error(),
      "文档设置了打开密码，无法检查：加密.docx。请在 Word 中取消密码（「文件 → 信息 → 保护文档 → "
      "用密码进行加密」中清空密码）并保存后再检查。");
  // The name without the compound-file signature, or the signature without the name: no ZIP.
  r = open_bytes(cfb.substr(8), "加密.docx");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("不是有效的 docx（zip）文件：")) << r.error();
  // The first 1000 bytes keep the signature but end inside the zero padding, before the name.
  // Naming the file .doc changes nothing: the refusal is the plain not-a-ZIP text.
  r = open_bytes(cfb.substr(0, 1000), "旧.doc");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("不是有效的 docx（zip）文件：")) << r.error();
}

TEST_F(PackageTest, ZipOpenErrorNamesTheLastComponent) {
  EXPECT_EQ(
      zip_open_error("/a/b/c.docx"),
      "不是有效的 docx（zip）文件：c.docx。若是旧版 .doc 二进制格式，请先用 Word 另存为 .docx。");
  // The root path has no last component, so the name between the colon and the full stop is empty.
  EXPECT_EQ(zip_open_error("/"),
            "不是有效的 docx（zip）文件：。若是旧版 .doc 二进制格式，请先用 Word 另存为 .docx。");
  // A trailing byte that is not UTF-8 becomes U+FFFD in the quoted name.
  EXPECT_EQ(zip_open_error("x\xFE"),
            "不是有效的 docx（zip）文件：x\xEF\xBF\xBD。若是旧版 .doc 二进制格式，请先用 Word "
            "另存为 .docx。");
}

TEST_F(PackageTest, SymbolicLinkToADocumentOpensAndTheInputIsNotWritten) {
  std::string bytes = DocxBuilder().body("<w:p/>").bytes();
  std::string path = dir_.write("real.docx", bytes);
  std::string link = dir_.path() + "/link.docx";
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  auto p = open_docx_package(link);
  ASSERT_TRUE(p) << p.error();
  // The package keeps the path it was given, which is the link, not the file the link resolves to.
  EXPECT_EQ(p->path, link);
  ASSERT_TRUE(part_text(*p, PartName("word/document.xml")));
  // The file is read back after a part has been read, to show that the input bytes are unchanged.
  std::ifstream f(path, std::ios::binary);
  std::string after((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, bytes);
}

// ---- The safety scan ----

TEST_F(PackageTest, HostileEntryNames) {
  // An empty name with a symlink mode. The symlink refusal is given before the empty-name refusal.
  ZipEntrySpec link = entry("");
  // 0120777 carries the Unix symlink file type bits in the mode.
  link.unix_mode = 0120777;
  ZipEntrySpec dos_link_bits = entry("word/x.xml");
  dos_link_bits.dos_attributes = 0xA000;  // low (MS-DOS) bits never make a link
  struct Case {
    ZipEntrySpec e;
    std::string expected;
  } cases[] = {
      {link, refused("文档内含符号链接条目，拒绝处理：''。")},
      {entry(""), refused("文档内含空文件名条目，拒绝处理。")},
      {entry(std::string("word/a\0b.xml", 12)),
       refused("文档内条目名含空字符，拒绝处理：'word/a\\x00b.xml'。")},
      {entry("word\\evil.xml"), refused("文档内条目名含反斜杠，拒绝处理：'word\\\\evil.xml'。")},
      {entry("word\\it's.xml"), refused("文档内条目名含反斜杠，拒绝处理：\"word\\it's.xml\"。")},
      {entry("/x.xml"), refused("文档内条目名是绝对路径，拒绝处理：'/x.xml'。")},
      {entry("C:x.xml"), refused("文档内条目名是绝对路径，拒绝处理：'C:x.xml'。")},
      {entry("盘:x.xml"), refused("文档内条目名是绝对路径，拒绝处理：'盘:x.xml'。")},
      {entry("../evil.xml"), refused("文档内条目名试图逃出根目录，拒绝处理：'../evil.xml'。")},
      {entry("a/../../x"), refused("文档内条目名试图逃出根目录，拒绝处理：'a/../../x'。")},
      {entry(".."), refused("文档内条目名试图逃出根目录，拒绝处理：'..'。")},
      {entry("a/../b.xml"), refused("文档内条目名含 '..' 路径段，拒绝处理：'a/../b.xml'。")},
      {entry("a/b/.."), refused("文档内条目名含 '..' 路径段，拒绝处理：'a/b/..'。")},
      {dos_link_bits, "<opened>"},
      {entry("xy:ok.xml"), "<opened>"},  // only the second code point counts
  };
  // Each case sits alone beside the content-types entry. Refusals quote the name with a NUL as
  // \x00 and a doubled backslash inside single quotes. A ".." that climbs above the root is
  // refused as escaping, even when it stands alone; one that stays inside is refused as a ".."
  // segment. A colon right after the first code point makes a drive, whether that code point takes
  // one byte or three.
  for (Case& c : cases) {
    EXPECT_EQ(open_error(with_types({c.e})), c.expected) << c.e.name;
  }
}

// The symlink mode is judged before any name rule, so a name that would also fail the backslash
// and escape rules is reported as a symlink. With a regular mode, the backslash rule is met before
// the escape rule.
TEST_F(PackageTest, SymbolicLinkWinsOverEveryOtherTest) {
  ZipEntrySpec e = entry("../x\\y");
  e.unix_mode = 0120644;
  EXPECT_EQ(open_error(with_types({e})), refused("文档内含符号链接条目，拒绝处理：'../x\\\\y'。"));
  e.unix_mode = 0100644;  // a regular file's mode
  EXPECT_EQ(open_error(with_types({e})), refused("文档内条目名含反斜杠，拒绝处理：'../x\\\\y'。"));
}

TEST_F(PackageTest, EntryCountLimit) {
  // 49999 entries plus the content-types entry make exactly 50000, the largest count that opens.
  // One more makes 50001, and the refusal quotes that count.
  auto entries = testdocx::many_entries(49999);
  EXPECT_EQ(open_error(with_types(entries)), "<opened>");
  entries.push_back(entry("last.xml"));
  EXPECT_EQ(open_error(with_types(entries)),
            refused("文档内条目数 50001 超过上限 50000，疑似 zip bomb，拒绝处理。"));
}

// Writes sizes into the headers that differ from the real data, so the scan's limits can be tested
// without large archives.
ZipEntrySpec declared(std::string name, std::uint32_t uncompressed, std::uint32_t compressed) {
  ZipEntrySpec e = entry(std::move(name));
  e.declared_uncompressed = uncompressed;
  e.declared_compressed = compressed;
  return e;
}

TEST_F(PackageTest, DeclaredSizeAndRatioLimits) {
  struct Case {
    ZipEntrySpec e;
    std::string expected;
  } cases[] = {
      {declared("word/big.xml", 536870912u, 1000000u), "<opened>"},
      {declared("word/./big.xml", 536870913u, 1000000u),
       refused("文档内条目 'word/big.xml' 解压后 536870913 字节，超过单条上限，拒绝处理。")},
      {declared("word/r.xml", 10000u, 10u), "<opened>"},
      {declared("word/r.xml", 10004u, 10u),
       refused("文档内条目 'word/r.xml' 压缩比 1000:1 异常，疑似 zip bomb，拒绝处理。")},
      {declared("word/r.xml", 10005u, 10u),  // 1000.5: an exact half goes to the even 1000
       refused("文档内条目 'word/r.xml' 压缩比 1000:1 异常，疑似 zip bomb，拒绝处理。")},
      {declared("word/r.xml", 10015u, 10u),
       refused("文档内条目 'word/r.xml' 压缩比 1002:1 异常，疑似 zip bomb，拒绝处理。")},
      {declared("word/zero.xml", 536870912u, 0u), "<opened>"},  // no ratio without a size
      {declared("word/", 4000000000u, 1u), "<opened>"},         // directories are skipped
  };
  // 536870912 declared bytes are accepted and one byte more is refused, the message giving the
  // normalised name word/big.xml. A ratio is refused only above 1000:1, so 10000/10 passes and
  // 10004/10 fails. The shown ratio rounds halves to even: 1000.5 shows as 1000 and 1001.5 as
  // 1002.
  for (Case& c : cases) {
    EXPECT_EQ(open_error(with_types({c.e})), c.expected) << c.e.name;
  }
}

TEST_F(PackageTest, TotalDeclaredSizeLimit) {
  // Three entries at the per-entry cap, plus one of the cap less the content-types size, plus the
  // content-types entry itself sum to exactly 4 × 536870912 = 2147483648. That total opens and one
  // byte more is refused, so the limit counts every entry and admits a total equal to it.
  const auto types_size = static_cast<std::uint32_t>(std::string(kPackageTypes).size());
  std::vector<ZipEntrySpec> entries;
  for (int i = 0; i < 3; ++i)
    entries.push_back(declared("p" + std::to_string(i), 536870912u, 1000000u));
  entries.push_back(declared("p3", 536870912u - types_size, 1000000u));
  EXPECT_EQ(open_error(with_types(entries)), "<opened>");
  entries.back().declared_uncompressed = 536870912u - types_size + 1;
  EXPECT_EQ(open_error(with_types(entries)),
            refused("文档解压后总大小超过 2147483648 字节上限，拒绝处理。"));
}

TEST_F(PackageTest, DuplicateNamesKeepTheLaterEntryAndCountBoth) {
  auto p = open_bytes(with_types(
      {entry("word/document.xml", "<first/>"), entry("word/./document.xml", "<second/>")}));
  ASSERT_TRUE(p) << p.error();
  // Index 2 is the second stored entry (the content-types entry is 0). The later duplicate
  // replaces the earlier one in part_index.
  EXPECT_EQ(p->part_index.at(PartName("word/document.xml")), 2u);
  EXPECT_EQ(*part_text(*p, PartName("word/document.xml")), "<second/>");

  const auto types_size = static_cast<std::uint32_t>(std::string(kPackageTypes).size());
  std::vector<ZipEntrySpec> entries;
  // Stored under names of their own (one name stored twice is refused), read as one part.
  for (const char* name : {"dup.xml", "./dup.xml", "././dup.xml"}) {
    entries.push_back(declared(name, 536870912u, 1000000u));
  }
  // All four names normalise to dup.xml, yet each declared size is added to the total. 3 ×
  // 536870912 + (536870912 − types + 1) + types is one more than 2147483648, so duplicates cannot
  // hide size from the total.
  entries.push_back(declared(".//dup.xml", 536870912u - types_size + 1, 1000000u));
  EXPECT_EQ(open_error(with_types(entries)),
            refused("文档解压后总大小超过 2147483648 字节上限，拒绝处理。"));
}

// Two entries stored under one name: Word calls such a package damaged, and its commented copy
// could hold only one of them. Names that only normalise to one stay apart (above).
TEST_F(PackageTest, AnEntryNameStoredTwiceIsRefused) {
  // A name carrying terminal escape sequences, a C1 control and DEL. The refusal must print them
  // as escapes rather than raw.
  const std::string name = "word/\x1B]0;PWNED\x07\x1B[31mRED\xC2\x85\x7F.xml";
  // The two copies need not be neighbours: word/document.xml stored between them does not hide the
  // duplicate.
  EXPECT_EQ(
      open_error(with_types({entry(name), entry("word/document.xml"), entry(name)})),
      refused("文档内含重名条目，拒绝处理：'word/\\x1b]0;PWNED\\x07\\x1b[31mRED\\x85\\x7f.xml'。"));
  // Directory entries stored twice are refused too.
  EXPECT_EQ(open_error(with_types({entry("word/", ""), entry("word/", "")})),
            refused("文档内含重名条目，拒绝处理：'word/'。"));
  // A name read as code page 437 and the same text in UTF-8 would be one entry name in the copy.
  ZipEntrySpec flagged = entry("word/\xC3\x9C.xml");
  flagged.utf8_flag = true;
  EXPECT_EQ(open_error(with_types({entry("word/\x9A.xml"), flagged})),
            refused("文档内含重名条目，拒绝处理：'word/Ü.xml'。"));
}

TEST_F(PackageTest, BrokenHeadersFailTheScan) {
  ZipEntrySpec broken = entry("word/document.xml");
  broken.break_local_signature = true;
  const std::string expected = refused(
      "文档内条目无法读取，拒绝处理：文件已损坏或不完整（条目头无效，或与目录记录不一致）。");
  EXPECT_EQ(open_error(with_types({broken})), expected);

  // Sizes patched in the central directory only disagree with the local header.
  ZipEntrySpec liar = declared("word/document.xml", 100u, 50u);
  // patch_central_only writes the declared sizes into the central directory only, so the local
  // header still carries the real sizes.
  liar.patch_central_only = true;
  EXPECT_EQ(open_error(with_types({liar})), expected);
}

TEST_F(PackageTest, EntryNamesBecomeUtf8Text) {
  ZipEntrySpec cp437 = entry("word/\x81.xml", "<cp437/>");
  ZipEntrySpec utf8 = entry("word/图.xml", "<utf8/>");
  ZipEntrySpec flagged = entry("word/\xE8\xA1\xA8.xml", "<flagged/>");
  flagged.utf8_flag = true;
  // An unflagged name that is valid UTF-8 is read as UTF-8, while the unflagged "\x81" falls back
  // to code page 437. The flagged name is read as UTF-8.
  auto p = open_bytes(with_types({cp437, utf8, flagged}));
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(*part_text(*p, PartName("word/ü.xml")), "<cp437/>");
  EXPECT_EQ(*part_text(*p, PartName("word/图.xml")), "<utf8/>");
  EXPECT_EQ(*part_text(*p, PartName("word/表.xml")), "<flagged/>");
}

// ---- Reading parts ----

TEST_F(PackageTest, ReadingFailuresLeaveThePackageUsable) {
  // Each entry has one defect that shows only when its data is read. The last entry is sound and
  // must still read after all the failures.
  ZipEntrySpec secret = entry("word/secret.xml", "<secret/>");
  secret.encrypted = true;
  ZipEntrySpec liar = entry("word/liar.xml", std::string(5000, 'a'));
  liar.declared_uncompressed = 100;  // in both headers, so the scan cannot tell
  ZipEntrySpec stored_liar = entry("word/stored.xml", std::string(300, 'b'));
  stored_liar.deflate = false;
  stored_liar.declared_uncompressed = 200;
  ZipEntrySpec bad_crc = entry("word/crc.xml", "<crc/>");
  bad_crc.declared_crc32 = 0x12345678;
  std::string noise;
  // A linear congruential sequence yields 5000 pseudo-random letters, which deflate to far more
  // than 20 bytes. Declaring 20 compressed bytes therefore cuts the stream short.
  for (std::uint32_t x = 1; noise.size() < 5000; x = x * 1103515245u + 12345u) {
    noise.push_back(static_cast<char>('a' + (x >> 16) % 26));
  }
  ZipEntrySpec cut = entry("word/cut.xml", noise);
  cut.declared_compressed = 20;  // the deflate stream ends early
  cut.declared_uncompressed = 5000;
  auto p = open_bytes(
      with_types({secret, liar, stored_liar, bad_crc, cut, entry("word/ok.xml", "<ok/>")}));
  ASSERT_TRUE(p) << p.error();

  // True when the read failed and its message starts with `prefix`. rfind at position 0 tests for
  // a prefix.
  auto starts = [](const Result<std::string>& r, const std::string& prefix) {
    return !r && r.error().rfind(prefix, 0) == 0;
  };
  EXPECT_TRUE(
      starts(read_part_bytes(*p, PartName("/word/secret.xml")), "读取部件 word/secret.xml 失败："));
  // The declared 100 bytes bound the inflation. Producing more is treated as a bomb, even though
  // the header sizes passed the scan.
  EXPECT_EQ(read_part_bytes(*p, PartName("word/liar.xml")).error(),
            "部件 word/liar.xml 实际解压大小超过上限，疑似 zip bomb，拒绝处理。" +
                std::string(kResaveAdvice));
  // The same bound holds for a stored entry whose data is longer than its declared size.
  EXPECT_EQ(read_part_bytes(*p, PartName("word/stored.xml")).error(),
            "部件 word/stored.xml 实际解压大小超过上限，疑似 zip bomb，拒绝处理。" +
                std::string(kResaveAdvice));
  // A CRC that does not match the data is caught after decompression.
  EXPECT_EQ(read_part_bytes(*p, PartName("word/crc.xml")).error(),
            "读取部件 word/crc.xml 失败：文件已损坏（解压后的数据与校验值不符）。" +
                std::string(kResaveAdvice));
  EXPECT_EQ(read_part_bytes(*p, PartName("word/secret.xml")).error(),
            "读取部件 word/secret.xml 失败：条目已加密，无法读取。" + std::string(kResaveAdvice));
  EXPECT_EQ(read_part_bytes(*p, PartName("word/cut.xml")).error(),
            "读取部件 word/cut.xml 失败：文件已损坏或不完整（压缩数据提前结束）。" +
                std::string(kResaveAdvice));
  // Reading the failed part a second time fails again with the same prefix.
  EXPECT_TRUE(
      starts(read_part_bytes(*p, PartName("word/cut.xml")), "读取部件 word/cut.xml 失败："));
  // Part lookup is case-sensitive, so Word/ok.xml names no part.
  EXPECT_EQ(read_part_bytes(*p, PartName("Word/ok.xml")).error(),
            "文档内不存在该部件：Word/ok.xml");
  EXPECT_EQ(*read_part_bytes(*p, PartName("word/ok.xml")), "<ok/>");
  // part_text of a failed read keeps the message of the read, named without the leading "/".
  auto t = part_text(*p, PartName("//word/secret.xml"));
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().rfind("读取部件 word/secret.xml 失败：", 0), 0u) << t.error();
}

// Names and labels a document gives are quoted with their control characters as escapes: a
// message may be printed on a terminal.
TEST_F(PackageTest, DocumentTextInMessagesShowsControlCharactersAsEscapes) {
  // An OSC title sequence and an SGR colour code. They are used as the declared encoding here and
  // inside part names below.
  const std::string label = "\x1B]0;TITLE\x07\x1B[31mRED";
  auto p = open_bytes(with_types({
      entry("word/document.xml", "<?xml version=\"1.0\" encoding=\"" + label + "\"?><a/>"),
      entry("word/\x1B[31mred.xml", "<a>\xFF</a>"),
  }));
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(part_text(*p, PartName("word/document.xml")).error(),
            "部件 word/document.xml 不是合法 XML：声明的文字编码「\\x1b]0;TITLE\\x07\\x1b[31mRED」"
            "无法识别。" +
                std::string(kResaveAdvice));
  EXPECT_EQ(part_text(*p, PartName("word/\x1B[31mred.xml")).error(),
            "部件 word/\\x1b[31mred.xml 不是合法 XML：含有与其文字编码不符的字节。" +
                std::string(kResaveAdvice));
  // A name that matches no part is still escaped when it is quoted as missing.
  EXPECT_EQ(part_text(*p, PartName("word/\x1B[2J.xml")).error(),
            "文档内不存在该部件：word/\\x1b[2J.xml");
  EXPECT_EQ(read_part_bytes(*p, PartName("word/\x1B[2J.xml")).error(),
            "文档内不存在该部件：word/\\x1b[2J.xml");
  // The scan's messages quote entry names in Python's form, escapes included.
  EXPECT_EQ(open_error(with_types({entry("word\\\x1B[31m.xml")})),
            refused("文档内条目名含反斜杠，拒绝处理：'word\\\\\\x1b[31m.xml'。"));
  EXPECT_EQ(open_error(with_types({entry("../\x1B]0;T\x07")})),
            refused("文档内条目名试图逃出根目录，拒绝处理：'../\\x1b]0;T\\x07'。"));
}

TEST_F(PackageTest, LargeEntryReadsWhole) {
  std::string big;
  // About 3 MB of numbered runs. This checks that a multi-megabyte part comes back byte for byte.
  for (int i = 0; i < 200000; ++i) big += "<w:t>" + std::to_string(i) + "</w:t>";
  auto p = open_bytes(with_types({entry("word/big.xml", big)}));
  ASSERT_TRUE(p) << p.error();
  auto bytes = read_part_bytes(*p, PartName("word/big.xml"));
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, big);
}

TEST_F(PackageTest, PartTextIsCachedOncePerPart) {
  ZipEntrySpec bad = entry("word/bad.xml", "<a>\xFF</a>");
  // A sound part and a part with a byte that is invalid in its encoding, so that both a success
  // and a failure get cached.
  std::string path =
      dir_.write("cache.docx", with_types({entry("word/document.xml", "<doc/>"), bad}));
  auto p = open_docx_package(path);
  ASSERT_TRUE(p) << p.error();
  auto a = part_text(*p, PartName("/word/document.xml"));
  auto b = part_text(*p, PartName("word/document.xml"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, "<doc/>");
  EXPECT_EQ(a->data(), b->data());  // one cached read
  auto missing = part_text(*p, PartName("Word/document.xml"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "文档内不存在该部件：Word/document.xml");
  // Three parts are indexed but only one has been read. text_cache still matches part_index in
  // size, so it holds one cell per indexed part from the start.
  EXPECT_EQ(p->text_cache.size(), p->part_index.size());  // lookups of non-parts add no cell

  const std::string expected =
      "部件 word/bad.xml 不是合法 XML：含有与其文字编码不符的字节。" + std::string(kResaveAdvice);
  auto first = part_text(*p, PartName("/word/bad.xml"));
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), expected);
  // Emptying the file under the open package shows that nothing is read again.
  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  // The same failure text comes back from the cache rather than from the emptied file.
  auto again = part_text(*p, PartName("word/bad.xml"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), expected);
  EXPECT_EQ(*part_text(*p, PartName("word/document.xml")), "<doc/>");
}

TEST_F(PackageTest, DecodedTextOfOtherEncodings) {
  // "\xD6\xD0" is 中 in GBK.
  std::string gbk = "<?xml version=\"1.0\" encoding=\"GBK\"?><a>\xD6\xD0</a>";
  auto p = open_bytes(with_types({entry("word/gbk.xml", gbk)}));
  ASSERT_TRUE(p) << p.error();
  auto t = part_text(*p, PartName("word/gbk.xml"));
  ASSERT_TRUE(t) << t.error();
  // The text comes back as UTF-8, with the declaration's encoding rewritten to UTF-8.
  EXPECT_EQ(*t, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>中</a>");
  // part_exists normalises leading slashes but keeps the case of the name.
  EXPECT_TRUE(part_exists(*p, PartName("///word/gbk.xml")));
  EXPECT_FALSE(part_exists(*p, PartName("word/GBK.xml")));
}

// ---- Content types ----

TEST_F(PackageTest, ContentTypeTables) {
  // Extensions are stored lower-cased, non-ASCII letters included. A Default without an Extension
  // is keyed by the empty string. Of two extensions equal but for case, the later one wins.
  // Override names are normalised, and an Override inside a wrapper from a foreign namespace is
  // still collected.
  std::string types =
      "<?xml version=\"1.0\"?><Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"XML\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"ÄBC\" ContentType=\"x/abc\"/>"
      "<Default ContentType=\"x/none\"/>"
      "<Default Extension=\"rels\" ContentType=\"first\"/>"
      "<Default Extension=\"RELS\" ContentType=\"second\"/>"
      "<Override PartName=\"//word/document.xml\" ContentType=\"main\"/>"
      "<x:Wrapper xmlns:x=\"urn:other\"><x:Override PartName=\"/nested.xml\" "
      "ContentType=\"n\"/></x:Wrapper>"
      "</Types>";
  // The archive holds only the content-types part, which is enough for it to open.
  auto p = open_bytes(zip_bytes({entry("[Content_Types].xml", types)}));
  ASSERT_TRUE(p) << p.error();
  const std::map<std::string, std::string> defaults{
      {"xml", "application/xml"}, {"äbc", "x/abc"}, {"", "x/none"}, {"rels", "second"}};
  const std::map<PartName, std::string, std::less<>> overrides{
      {PartName("word/document.xml"), "main"}, {PartName("nested.xml"), "n"}};
  EXPECT_EQ(p->default_types, defaults);
  EXPECT_EQ(p->override_types, overrides);
}

TEST_F(PackageTest, ContentTypesMissingOrBroken) {
  DocxBuilder doc;
  doc.omit("[Content_Types].xml");
  const std::string missing =
      refused("缺少 Word 文档必需的组成部分（内容类型清单），可能已损坏，或不是由 Word 保存的。");
  EXPECT_EQ(open_error(doc.bytes()), missing);
  // The name is exact: a differently cased or slashed entry does not count.
  EXPECT_EQ(open_error(zip_bytes({entry("[content_types].xml", kPackageTypes)})), missing);
  // An unclosed root reports the line and column near where the input ran out.
  EXPECT_EQ(
      open_error(zip_bytes({entry("[Content_Types].xml", "<Types>")})),
      refused("部件 [Content_Types].xml 不是合法 XML：第 1 行第 8 列附近内容残缺或格式错误。"));
  // A DOCTYPE is refused outright rather than parsed.
  EXPECT_EQ(
      open_error(zip_bytes({entry("[Content_Types].xml", "<!DOCTYPE x><Types/>")})),
      refused("部件 [Content_Types].xml 含 DTD 声明（Word 不会写出），疑似人为构造，拒绝处理。"));
}

}  // namespace
}  // namespace velqor
