#include "loader/package.h"

#include <errno.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "loader/entry_name.h"
#include "loader/refusal.h"
#include "loader/zip_read.h"
#include "system/program_error.h"
#include "system/system_error.h"
#include "text/pystr.h"
#include "text/text_case.h"
#include "xml/xml.h"

namespace velqor {
namespace {

// The Unix file-type bits of the mode kept in the upper half of the external attributes.
constexpr std::uint32_t kUnixTypeMask = 0xF000;
constexpr std::uint32_t kUnixTypeSymlink = 0xA000;

// Re-entering the archive or a cache cell while it is in use is a bug of the caller, not a
// property of the document; carrying on could hand out a half-filled cell.
// Holds the archive's exclusive-use flag for the duration of one read.
class ArchiveUse {
 public:
  explicit ArchiveUse(const DocxPackage& package) : flag_(package.archive_in_use) {
    if (flag_) program_error("the package archive is already in use");
    flag_ = true;
  }
  ~ArchiveUse() { flag_ = false; }
  ArchiveUse(const ArchiveUse&) = delete;
  ArchiveUse& operator=(const ArchiveUse&) = delete;

 private:
  bool& flag_;
};

// An entry name as the scan's messages quote it: in Python's quoted form, control characters
// written as escapes.
std::string quoted_entry_name(std::string_view name) { return escape_controls(py_repr_str(name)); }

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The ratio with no decimal places, an exact half going to the even neighbour.
std::string format_ratio(double ratio) {
  double rounded = std::nearbyint(ratio);  // the default rounding mode rounds half to even
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed, 0);
  return std::string(buf, res.ptr);
}

// Byte length of the first code point of valid UTF-8 text.
std::size_t first_char_length(std::string_view text) {
  auto c = static_cast<unsigned char>(text[0]);
  if (c < 0x80) return 1;
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  return 4;
}

// A refusal of the package or of one of its parts, with what to do about it.
Unexpected<std::string> refuse(std::string_view reason) {
  return unexpected(with_resave_advice(reason));
}

std::string entry_unreadable(const std::string& description) {
  return "文档内条目无法读取，拒绝处理：" + description;
}

}  // namespace

RelationshipSet::RelationshipSet(std::vector<Relationship> list) : list_(std::move(list)) {
  by_id_.reserve(list_.size());
  for (std::size_t i = 0; i < list_.size(); ++i) by_id_.try_emplace(list_[i].id, i);
}

const Relationship* RelationshipSet::find(std::string_view id) const {
  const auto found = by_id_.find(id);
  return found == by_id_.end() ? nullptr : &list_[found->second];
}

DocxPackage::DocxPackage() = default;
DocxPackage::DocxPackage(DocxPackage&&) noexcept = default;
DocxPackage& DocxPackage::operator=(DocxPackage&&) noexcept = default;
DocxPackage::~DocxPackage() = default;

// The signature of an OLE compound file: old .doc files, and the wrapper Word puts around a
// password-protected .docx.
constexpr std::string_view kCompoundFileSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
// The stream name that marks an encrypted package, as the compound file's directory stores it
// (UTF-16LE).
constexpr std::string_view kEncryptedPackageName =
    std::string_view("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
// Bytes read per step, and at most, while looking for that name in a file that is no ZIP.
constexpr std::size_t kScanChunkBytes = 1 << 16;
constexpr std::uint64_t kMaxScanBytes = std::uint64_t{256} << 20;

// Whether the file is a compound file whose directory names an encrypted package. Read in
// bounded chunks; any read failure answers no.
bool is_encrypted_package(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  std::string window;
  std::string chunk(kScanChunkBytes, '\0');
  std::uint64_t scanned = 0;
  bool signed_file = false;
  bool found = false;
  while (!found && scanned < kMaxScanBytes) {
    const ssize_t got = read(fd, chunk.data(), chunk.size());
    if (got <= 0) break;
    if (scanned == 0) {
      signed_file = std::string_view(chunk.data(), static_cast<std::size_t>(got))
                        .starts_with(kCompoundFileSignature);
      if (!signed_file) break;
    }
    scanned += static_cast<std::uint64_t>(got);
    // Keep the end of the previous chunk so that a name split between two reads is found.
    const std::size_t keep = std::min(window.size(), kEncryptedPackageName.size());
    window = window.substr(window.size() - keep) + chunk.substr(0, static_cast<std::size_t>(got));
    found = window.find(kEncryptedPackageName) != std::string::npos;
  }
  close(fd);
  return signed_file && found;
}

// What the first bytes of a file that did not open as a ZIP archive say about it.
enum class FileStart : std::uint8_t {
  unknown,  // unreadable, or none of the below
  empty,    // 0 bytes
  zip,      // the signature of a ZIP archive: a damaged or cut-short package
};

FileStart file_start(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return FileStart::unknown;
  struct stat st {};
  char head[2] = {};
  const bool sized = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const ssize_t got = sized && st.st_size > 0 ? read(fd, head, sizeof head) : 0;
  close(fd);
  if (!sized) return FileStart::unknown;
  if (st.st_size == 0) return FileStart::empty;
  if (got == 2 && head[0] == 'P' && head[1] == 'K') return FileStart::zip;
  return FileStart::unknown;
}

std::string zip_open_error(std::string_view path) {
  const std::string file(path);
  switch (file_start(file)) {
    case FileStart::empty:
      return empty_file_message(path);
    case FileStart::zip:
      return damaged_file_message(path);
    case FileStart::unknown:
      break;
  }
  if (is_encrypted_package(file)) {
    return "文档设置了打开密码，无法检查：" + document_name_text(path) +
           "。请在 Word 中取消密码（「文件 → 信息 → 保护文档 → "
           "用密码进行加密」中清空密码）并保存后再检查。";
  }
  return "不是有效的 docx（zip）文件：" + document_name_text(path) +
         "。若是旧版 .doc 二进制格式，请先用 Word 另存为 .docx。";
}

Result<PartIndex> check_zip_entries(ZipArchive& archive, const ZipLimits& limits) {
  const std::uint64_t count = archive.entry_count();
  if (count > limits.max_entries) {
    return refuse(fmt::format("文档内条目数 {} 超过上限 {}，疑似 zip bomb，拒绝处理。", count,
                              limits.max_entries));
  }
  PartIndex index;
  // Every entry's name as the package calls it (a name read as code page 437 and the same text in
  // UTF-8 are one), for the names stored twice.
  std::unordered_set<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    Result<ZipEntryInfo> info = archive.entry_info(i);
    if (!info) return refuse(entry_unreadable(info.error()));
    if (Status header = archive.check_local_header(i); !header) {
      return refuse(entry_unreadable(header.error()));
    }
    const std::string& name = info->name;
    const std::uint32_t mode = info->external_attributes >> 16;
    if (mode != 0 && (mode & kUnixTypeMask) == kUnixTypeSymlink) {
      return refuse("文档内含符号链接条目，拒绝处理：" + quoted_entry_name(name));
    }
    if (name.empty()) return refuse("文档内含空文件名条目，拒绝处理。");
    if (name.find('\0') != std::string::npos) {
      return refuse("文档内条目名含空字符，拒绝处理：" + quoted_entry_name(name));
    }
    if (name.find('\\') != std::string::npos) {
      return refuse("文档内条目名含反斜杠，拒绝处理：" + quoted_entry_name(name));
    }
    std::size_t first = first_char_length(name);
    if (name[0] == '/' || (name.size() > first && name[first] == ':')) {
      return refuse("文档内条目名是绝对路径，拒绝处理：" + quoted_entry_name(name));
    }
    std::string normalized = normalize_part_path(name);
    if (normalized == ".." || starts_with(normalized, "../") || starts_with(normalized, "/")) {
      return refuse("文档内条目名试图逃出根目录，拒绝处理：" + quoted_entry_name(name));
    }
    for (std::size_t start = 0; start <= name.size();) {
      std::size_t end = name.find('/', start);
      if (end == std::string::npos) end = name.size();
      if (std::string_view(name).substr(start, end - start) == "..") {
        return refuse("文档内条目名含 '..' 路径段，拒绝处理：" + quoted_entry_name(name));
      }
      start = end + 1;
    }
    // Word calls a package that holds one name twice damaged, and its commented copy could hold
    // only one of them. Names that only normalise to one stay apart: the later one is the part.
    if (!names.insert(name).second) {
      return refuse("文档内含重名条目，拒绝处理：" + quoted_entry_name(name));
    }
    if (name.back() == '/') continue;
    const std::uint64_t size = info->uncompressed_size;
    if (size > limits.max_entry_bytes) {
      return refuse(fmt::format("文档内条目 {} 解压后 {} 字节，超过单条上限，拒绝处理。",
                                quoted_entry_name(normalized), size));
    }
    if (info->compressed_size > 0) {
      double ratio = static_cast<double>(size) / static_cast<double>(info->compressed_size);
      if (ratio > limits.max_ratio) {
        return refuse(fmt::format("文档内条目 {} 压缩比 {}:1 异常，疑似 zip bomb，拒绝处理。",
                                  quoted_entry_name(normalized), format_ratio(ratio)));
      }
    }
    if (total + size > limits.max_total_bytes) {
      return refuse(
          fmt::format("文档解压后总大小超过 {} 字节上限，拒绝处理。", limits.max_total_bytes));
    }
    total += size;
    index[PartName(normalized)] = i;
  }
  return index;
}

Result<DocxPackage> open_docx_package(const std::string& path) {
  struct stat st {};
  if (path.find('\0') != std::string::npos || stat(path.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode)) {
    return fail(missing_file_message(path));
  }
  // Non-blocking open, so that a FIFO swapped in after the check cannot stall the run.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(unopenable_file_message(path, errno));
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return fail(missing_file_message(path));
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return fail(zip_open_error(path));
  }
  Result<std::unique_ptr<ZipArchive>> archive = ZipArchive::open_fd(fd);
  if (!archive) return fail(zip_open_error(path));

  DocxPackage package;
  package.path = path;
  package.archive = std::move(*archive);
  Result<PartIndex> index = check_zip_entries(*package.archive, package.limits);
  if (!index) return fail(document_refusal(path, index.error()));
  package.part_index = std::move(*index);
  for (const auto& entry : package.part_index) {
    package.text_cache.try_emplace(package.text_cache.end(), entry.first);  // keys arrive in order
  }
  if (Status types = read_content_types(package); !types) {
    return fail(document_refusal(path, types.error()));
  }
  return package;
}

bool part_exists(const DocxPackage& package, const PartName& name) {
  return package.part_index.find(name) != package.part_index.end();
}

Result<std::string> read_part_bytes(const DocxPackage& package, const PartName& name) {
  auto it = package.part_index.find(name);
  if (it == package.part_index.end())
    return fail("文档内不存在该部件：" + escape_controls(name.str()));
  ArchiveUse use(package);
  auto bytes =
      package.archive->read_entry(it->second, package.limits.max_entry_bytes, &package.stop_poll);
  if (!bytes) {
    if (bytes.error().stopped) return fail(std::move(bytes.error().description));
    if (bytes.error().too_large) {
      return refuse("部件 " + escape_controls(name.str()) +
                    " 实际解压大小超过上限，疑似 zip bomb，拒绝处理。");
    }
    return refuse("读取部件 " + escape_controls(name.str()) + " 失败：" +
                  bytes.error().description);
  }
  return std::move(*bytes);
}

void part_text_init(const DocxPackage& package, const PartName& name, PartTextCell& cell) {
  Result<std::string> bytes = read_part_bytes(package, name);
  if (!bytes) {
    cell.storage = std::move(bytes).error();
    cell.state = PartTextCell::State::failed;
    return;
  }
  Result<std::string> text = decode_xml_bytes_owned(std::move(*bytes));
  if (!text) {
    cell.storage = with_resave_advice("部件 " + escape_controls(name.str()) + " 不是合法 XML：" +
                                      xml_failure_text(text.error()));
    cell.state = PartTextCell::State::failed;
    return;
  }
  cell.storage = std::move(*text);
  cell.text = cell.storage;
  cell.state = PartTextCell::State::text;
}

Result<std::string_view> part_text(const DocxPackage& package, const PartName& name) {
  auto it = package.text_cache.find(name);
  if (it == package.text_cache.end())
    return fail("文档内不存在该部件：" + escape_controls(name.str()));
  PartTextCell& cell = it->second;
  if (cell.state == PartTextCell::State::filling)
    program_error("a part's text was read while it was being filled");
  if (cell.state == PartTextCell::State::empty) {
    cell.state = PartTextCell::State::filling;
    try {
      part_text_init(package, name, cell);
    } catch (...) {
      // Running out of memory is thrown on, not kept as the part's failure: the part is left
      // unread, not being read.
      cell.state = PartTextCell::State::empty;
      throw;
    }
  }
  if (cell.state == PartTextCell::State::failed) return fail(cell.storage);
  return cell.text;
}

Status read_content_types(DocxPackage& package) {
  const PartName content_types(kContentTypesPartName);
  if (!part_exists(package, content_types)) {
    // Every package Word writes has the list; without it nothing says what the parts are.
    return refuse(
        "缺少 Word 文档必需的组成部分（内容类型清单），可能已损坏，或不是由 Word 保存的。");
  }
  Result<std::string_view> text = part_text(package, content_types);
  if (!text) return fail(text.error());
  Result<XmlDocument> doc = parse_xml_part(content_types, *text);
  if (!doc) return refuse(doc.error());
  std::map<std::string, std::string> defaults;
  std::map<PartName, std::string, std::less<>> overrides;
  XmlNode root = doc->root_element();
  auto visit = [&](XmlNode element) {
    std::string_view local = element.local_name();
    if (local == "Default") {
      defaults[py_lower(element.attribute("Extension").value_or(""))] =
          std::string(element.attribute("ContentType").value_or(""));
    } else if (local == "Override") {
      overrides[PartName(element.attribute("PartName").value_or(""))] =
          std::string(element.attribute("ContentType").value_or(""));
    }
  };
  if (root) {
    visit(root);
    for (XmlNode element : root.descendant_elements()) visit(element);
  }
  package.default_types = std::move(defaults);
  package.override_types = std::move(overrides);
  return {};
}

}  // namespace velqor
