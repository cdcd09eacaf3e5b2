#include "report/package_write.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include <fmt/format.h>

#include "loader/package.h"
#include "loader/zip_read.h"
#include "report/output_file.h"
#include "system/program_error.h"
#include "text/pystr.h"
#include "xml/xml_ns.h"

namespace velqor {
namespace {

constexpr std::string_view kXmlDeclarationStart = "<?xml";

// Part name → its new text as pieces in order, in unsigned byte order of the names. The texts
// are the caller's (a large main part is not copied again).
using PartReplacements = std::map<PartName, std::span<const std::string_view>, std::less<>>;

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A position at which a UTF-8 text may be cut: its end, or a byte that starts a character.
bool on_char_boundary(std::string_view text, std::size_t pos) {
  return pos == text.size() || (pos < text.size() && !is_continuation_byte(text[pos]));
}

// Holds the package archive's exclusive-use flag while its entries are copied; the loader
// aborts on nested use, and so do we.
class ArchiveLease {
 public:
  explicit ArchiveLease(const DocxPackage& package) : flag_(package.archive_in_use) {
    if (flag_) program_error("the package archive is already in use");
    flag_ = true;
  }
  ~ArchiveLease() { flag_ = false; }
  ArchiveLease(const ArchiveLease&) = delete;
  ArchiveLease& operator=(const ArchiveLease&) = delete;

 private:
  bool& flag_;
};

// An entry name comes from the document: its control characters are written as escapes, for the
// message may reach a terminal.
std::string write_failed(std::string_view name, std::string_view why) {
  return fmt::format("写出 {} 失败：{}", escape_controls(name), why);
}

// The same for a source entry that could not be read: the check never read it when nothing
// refers to it, so its name is first quoted here.
std::string read_failed(std::string_view name, std::string_view why) {
  return fmt::format("读取 {} 失败：{}", escape_controls(name), why);
}

// The content types part with an Override for the comments part unless one names it already.
Result<std::string> content_types_text(const DocumentParts& parts, const PartName& comments) {
  const PartName content_types(kContentTypesPartName);
  Result<std::string_view> text = part_text(*parts.package, content_types);
  if (!text) return fail(text.error());
  Result<const XmlDocument*> doc = part_xml(parts, content_types);
  if (!doc) return fail(doc.error());
  const std::string part_name = "/" + comments.str();
  XmlNode root = (*doc)->root_element();
  for (XmlNode child : root.element_children()) {
    if (child.is(ns::content_types, "Override") && child.attribute("PartName") == part_name) {
      return normalize_xml_declaration(*text);
    }
  }
  const std::string override_element =
      fmt::format(R"(<Override PartName="{}" ContentType="{}"/>)", part_name, kCommentsContentType);
  return normalize_xml_declaration(
      splice_child_element(*text, root, override_element, ns::content_types));
}

// The main part's relationships with one that reaches the comments part, added when missing.
// A comments relationship counts only when it is internal and resolves to that very part.
Result<std::string> relationships_text(const DocumentParts& parts, const PartName& rels_name,
                                       const PartName& comments) {
  const std::string target = relative_target(parts.main, comments);
  if (!part_exists(*parts.package, rels_name)) {
    return fmt::format(
        R"({}<Relationships xmlns="{}"><Relationship Id="rId1" Type="{}" Target="{}"/></Relationships>)",
        STANDARD_XML_DECLARATION, ns::package_relationships, kRelTypeComments, target);
  }
  Result<std::string_view> text = part_text(*parts.package, rels_name);
  if (!text) return fail(text.error());
  Result<const XmlDocument*> doc = part_xml(parts, rels_name);
  if (!doc) return fail(doc.error());
  XmlNode root = (*doc)->root_element();
  std::set<std::string_view, std::less<>> ids;
  for (XmlNode child : root.element_children()) {
    if (auto id = child.attribute("Id")) ids.insert(*id);
    if (!child.is(ns::package_relationships, "Relationship") ||
        child.attribute("Type") != kRelTypeComments ||
        child.attribute("TargetMode") == "External") {
      continue;
    }
    if (resolve_rel_target(parts.main, child.attribute("Target").value_or("")) == comments) {
      return normalize_xml_declaration(*text);
    }
  }
  // At most ids.size() numbers are taken, so one of the first ids.size() + 1 is free.
  std::size_t n = 1;
  while (ids.count(fmt::format("rId{}", n)) != 0) ++n;
  const std::string relationship = fmt::format(
      R"(<Relationship Id="rId{}" Type="{}" Target="{}"/>)", n, kRelTypeComments, target);
  return normalize_xml_declaration(
      splice_child_element(*text, root, relationship, ns::package_relationships));
}

std::string read_failed(std::string_view name, const ZipArchive::ReadError& error) {
  return read_failed(name,
                     error.too_large ? "实际解压大小超过上限，疑似 zip bomb" : error.description);
}

// Copies one source entry the copy does not replace; the result is its decompressed size. A
// DEFLATE entry keeps its compressed bytes (checked, not compressed again); a stored one is
// compressed. Either is read under the limits the package was opened with, so an entry that
// inflates beyond what its header declared is refused here just as when its text is read.
Result<std::uint64_t> copy_entry(ZipArchive& archive, std::uint64_t index, const ZipEntryInfo& info,
                                 const ZipLimits& limits, ZipWriter& writer, WriteWatch* watch) {
  const std::string& name = info.name;
  // Compressed bytes beyond the entry limit are not held whole; such an entry takes the
  // decompressing path, whose limit is on what it decompresses to.
  if (info.method == kZipMethodDeflated && info.compressed_size <= limits.max_entry_bytes) {
    auto raw = archive.read_raw_entry(index, limits.max_entry_bytes);
    if (!raw) return fail(read_failed(name, raw.error()));
    if (Status ok = writer.write_raw_entry(name, PACKAGE_ENTRY_OPTIONS, raw->crc32,
                                           raw->uncompressed_size, raw->compressed);
        !ok) {
      return fail(write_failed(name, ok.error()));
    }
    if (watch != nullptr && !watch->advance(raw->uncompressed_size)) return fail(kWritingStopped);
    return raw->uncompressed_size;
  }
  auto bytes = archive.read_entry(index, limits.max_entry_bytes);
  if (!bytes) return fail(read_failed(name, bytes.error()));
  if (Status ok = write_package_entry(writer, name, *bytes, watch); !ok) return fail(ok.error());
  return bytes->size();
}

// Where the text after the XML declaration starts (the line breaks that follow it skipped); 0
// when the text has no complete declaration.
std::size_t after_xml_declaration(std::string_view text) {
  if (text.substr(0, kXmlDeclarationStart.size()) != kXmlDeclarationStart) return 0;
  const std::size_t close = text.find("?>", kXmlDeclarationStart.size());
  if (close == std::string_view::npos) return 0;
  std::size_t pos = close + 2;
  while (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n')) ++pos;
  return pos;
}

// The pieces as one text.
std::string joined_pieces(std::span<const std::string_view> pieces) {
  std::size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  std::string out;
  out.reserve(size);
  for (std::string_view piece : pieces) out += piece;
  return out;
}

}  // namespace

std::string normalize_xml_declaration(std::string_view text) {
  const std::string_view rest = text.substr(after_xml_declaration(text));
  std::string out;
  out.reserve(STANDARD_XML_DECLARATION.size() + rest.size());
  out += STANDARD_XML_DECLARATION;
  out += rest;
  return out;
}

std::vector<std::string_view> insertion_pieces(std::string_view text,
                                               std::vector<Insertion>& insertions,
                                               std::string& built) {
  const auto before = [](const Insertion& a, const Insertion& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  };
  // The anchors of a run come in document order already; sorting them again would only move
  // hundreds of thousands of texts around.
  if (!std::is_sorted(insertions.begin(), insertions.end(), before)) {
    std::stable_sort(insertions.begin(), insertions.end(), before);
  }
  // The declaration is replaced as the pieces are laid out. Insertions lie well after it; a
  // text without one, or an insertion that touches it, takes the slow way, which inserts first
  // and replaces the declaration of the result.
  const std::size_t body_start = after_xml_declaration(text);
  const bool in_place =
      body_start > 0 && (insertions.empty() || insertions.front().start > body_start);
  std::vector<std::string_view> pieces;
  pieces.reserve(2 * insertions.size() + 2);
  std::size_t cursor = 0;
  if (in_place) {
    pieces.push_back(STANDARD_XML_DECLARATION);
    cursor = body_start;
  }
  for (const Insertion& insertion : insertions) {
    if (insertion.start < cursor || insertion.end < insertion.start ||
        insertion.end > text.size() || !on_char_boundary(text, insertion.start) ||
        !on_char_boundary(text, insertion.end)) {
      continue;
    }
    if (insertion.start > cursor) pieces.push_back(text.substr(cursor, insertion.start - cursor));
    if (!insertion.text.empty()) pieces.push_back(insertion.text);
    cursor = insertion.end;
  }
  if (cursor < text.size()) pieces.push_back(text.substr(cursor));
  if (in_place) return pieces;
  built = normalize_xml_declaration(joined_pieces(pieces));
  return {std::string_view(built)};
}

std::string apply_insertions(std::string_view text, std::vector<Insertion> insertions) {
  std::string built;
  return joined_pieces(insertion_pieces(text, insertions, built));
}

std::string comments_part_xml(const CommentsNamespace& ns,
                              const std::vector<std::string>& comments) {
  CommentsPartEnds ends;
  return joined_pieces(comments_part_pieces(ns, comments, ends));
}

std::vector<std::string_view> comments_part_pieces(const CommentsNamespace& ns,
                                                   const std::vector<std::string>& comments,
                                                   CommentsPartEnds& ends) {
  ends.head = std::string(STANDARD_XML_DECLARATION) +
              fmt::format("<{}:comments{}>", ns.prefix, ns.declarations);
  ends.tail = fmt::format("</{}:comments>", ns.prefix);
  std::vector<std::string_view> pieces;
  pieces.reserve(comments.size() + 2);
  pieces.push_back(ends.head);
  for (const std::string& comment : comments) pieces.push_back(comment);
  pieces.push_back(ends.tail);
  return pieces;
}

std::string splice_child_element(std::string_view text, XmlNode root, std::string_view child,
                                 std::string_view child_namespace) {
  std::string element(child);
  // An unprefixed child takes the default namespace in scope at the root; where that is not the
  // child's own (a root written with a prefix), the child declares it.
  if (root.namespace_for_prefix("").value_or("") != child_namespace) {
    std::size_t name_end = element.find_first_of(" \t\r\n/>", 1);
    if (name_end != std::string::npos) {
      element.insert(name_end, fmt::format(R"( xmlns="{}")", child_namespace));
    }
  }
  const XmlByteRange range = root.range();
  const std::string_view root_text = text.substr(range.begin, range.size());
  std::string out;
  out.reserve(text.size() + element.size() + root.qualified_name().size() + 4);
  if (std::size_t k = root_text.rfind("</"); k != std::string_view::npos) {
    out.append(text.substr(0, range.begin + k));
    out += element;
    out.append(text.substr(range.begin + k));
    return out;
  }
  std::size_t k = root_text.rfind("/>");
  if (k == std::string_view::npos) return std::string(text);  // not an element's text
  out.append(text.substr(0, range.begin));
  out.append(root_text.substr(0, k));
  out += '>';
  out += element;
  out += "</";
  out += root.qualified_name();
  out += '>';
  out.append(text.substr(range.end));
  return out;
}

std::string relative_target(std::string_view source, std::string_view target) {
  std::size_t slash = source.rfind('/');
  if (slash != std::string_view::npos) {
    std::string_view folder = source.substr(0, slash + 1);
    if (target.substr(0, folder.size()) == folder) return std::string(target.substr(folder.size()));
  }
  return std::string(target);
}

PartName comments_part_name(const DocumentParts& parts) {
  if (parts.comments) return *parts.comments;
  // Beside the main part, so that the relative Target written for it reaches it even when the
  // main part does not live in word/.
  const std::string_view main = parts.main;
  std::size_t slash = main.rfind('/');
  if (slash == std::string_view::npos) return PartName("comments.xml");
  return PartName(std::string(main.substr(0, slash)) + "/comments.xml");
}

Status write_package_entry(ZipWriter& writer, std::string_view name, std::string_view bytes,
                           WriteWatch* watch) {
  return write_package_entry(writer, name, std::span<const std::string_view>(&bytes, 1), watch);
}

Status write_package_entry(ZipWriter& writer, std::string_view name,
                           std::span<const std::string_view> pieces, WriteWatch* watch) {
  std::uint64_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  const bool streamed = size > kWholeEntryMaxBytes;
  if (Status started = streamed ? writer.start_streamed_entry(name) : writer.start_entry(name);
      !started) {
    return fail(write_failed(name, started.error()));
  }
  writer.expect_entry_size(size);
  // A streamed entry is compressed as it is written: it goes in slices, counted one by one. A
  // whole entry is only gathered here, and counted at once.
  const std::size_t slice = streamed ? kWatchedSliceBytes : SIZE_MAX;
  for (std::string_view piece : pieces) {
    while (!piece.empty()) {
      const std::string_view part = piece.substr(0, slice);
      piece.remove_prefix(part.size());
      if (Status written = writer.write(part); !written)
        return fail(write_failed(name, written.error()));
      if (watch != nullptr && !watch->advance(part.size())) return fail(kWritingStopped);
    }
  }
  return {};
}

Result<std::filesystem::path> write_annotated_package(const DocumentParts& parts,
                                                      std::string_view document_text,
                                                      std::string_view comments_text,
                                                      const std::filesystem::path& output) {
  return write_annotated_package(parts, std::span<const std::string_view>(&document_text, 1),
                                 std::span<const std::string_view>(&comments_text, 1), output);
}

std::string packaging_failed(std::string_view why) { return fmt::format("打包失败：{}", why); }

Result<std::filesystem::path> write_annotated_package(
    const DocumentParts& parts, std::span<const std::string_view> document_pieces,
    std::span<const std::string_view> comments_pieces, const std::filesystem::path& output,
    WriteWatch* watch, double share) {
  Result<PendingOutput> written = write_pending_annotated_package(
      parts, document_pieces, comments_pieces, output, watch, share);
  if (!written) return fail(written.error());
  Result<std::filesystem::path> placed = place_output(std::move(*written));
  if (!placed) return fail(packaging_failed(placed.error()));
  return placed;
}

Result<PendingOutput> write_pending_annotated_package(
    const DocumentParts& parts, std::span<const std::string_view> document_pieces,
    std::span<const std::string_view> comments_pieces, const std::filesystem::path& output,
    WriteWatch* watch, double share) {
  const DocxPackage& package = *parts.package;
  const PartName& main = parts.main;
  const PartName comments = comments_part_name(parts);
  const PartName rels_name = rels_part_name(main);

  Result<std::string> types = content_types_text(parts, comments);
  if (!types) return fail(types.error());
  Result<std::string> rels = relationships_text(parts, rels_name, comments);
  if (!rels) return fail(rels.error());
  const std::string_view types_text = *types;
  const std::string_view rels_text = *rels;
  PartReplacements replacements;
  replacements[main] = document_pieces;
  replacements[comments] = comments_pieces;
  replacements[PartName(kContentTypesPartName)] = std::span<const std::string_view>(&types_text, 1);
  replacements[rels_name] = std::span<const std::string_view>(&rels_text, 1);

  const std::string output_text = output.string();
  if (same_existing_file(package.path, output))
    return fail(write_failed(output_text, "不能覆盖源文档本身"));
  Result<std::unique_ptr<ZipWriter>> created = ZipWriter::create(output_text);
  if (!created) return fail(write_failed(output_text, created.error()));
  ZipWriter& writer = **created;
  if (!package.archive) return fail("读取源文档失败：文档未打开");

  std::vector<PartName> written;
  {
    ArchiveLease lease(package);
    ZipArchive& archive = *package.archive;
    if (watch != nullptr) {
      // The bytes of every entry the copy gets: the replaced parts' new texts and the others'
      // sizes as the source declares them.
      std::uint64_t units = 0;
      for (const auto& [name, pieces] : replacements) {
        for (std::string_view piece : pieces) units += piece.size();
      }
      for (std::uint64_t i = 0; i < archive.entry_count(); ++i) {
        Result<ZipEntryInfo> info = archive.entry_info(i);
        if (info && replacements.find(normalize_part_path(info->name)) == replacements.end()) {
          units += info->uncompressed_size;
        }
      }
      if (!watch->begin_stage(share, units)) return fail(kWritingStopped);
    }
    std::uint64_t total_bytes = 0;
    for (std::uint64_t i = 0; i < archive.entry_count(); ++i) {
      Result<ZipEntryInfo> info = archive.entry_info(i);
      if (!info) return fail("读取源文档条目失败：" + info.error());
      const std::string& name = info->name;
      if (auto it = replacements.find(normalize_part_path(name)); it != replacements.end()) {
        if (Status ok = write_package_entry(writer, name, it->second, watch); !ok) {
          return fail(ok.error());
        }
        written.push_back(it->first);
        continue;
      }
      Result<std::uint64_t> copied = copy_entry(archive, i, *info, package.limits, writer, watch);
      if (!copied) return fail(copied.error());
      total_bytes += *copied;
      if (total_bytes > package.limits.max_total_bytes) {
        return fail(read_failed(
            name, fmt::format("文档解压后总大小超过 {} 字节上限", package.limits.max_total_bytes)));
      }
    }
  }
  for (const auto& [name, pieces] : replacements) {
    if (std::find(written.begin(), written.end(), name) != written.end()) continue;
    if (Status ok = write_package_entry(writer, name, pieces, watch); !ok) return fail(ok.error());
  }
  // The last question before the copy is put in place: a stop asked while the last entries were
  // compressed leaves no copy behind.
  if (watch != nullptr && !watch->ask()) return fail(kWritingStopped);
  Result<PendingOutput> finished = writer.complete();
  if (!finished) return fail(packaging_failed(finished.error()));
  return finished;
}

}  // namespace velqor
