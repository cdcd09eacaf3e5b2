// Writes ZIP archives byte by byte (so tests control every header field) and .docx packages.
#include "docx_builder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "xml/escape.h"

namespace velqor::testdocx {

// The main WordprocessingML namespace and the namespace of relationship ids.
const char* const kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char* const kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Declared on every root built by document_xml and wrap_w, so snippets can use any of these
// prefixes without declaring them.
const char* const kDocumentNamespaces =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
    "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
    "xmlns:wpg=\"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup\"";

namespace {

// Escapes a value for a double-quoted attribute; used for every Relationship and Override value
// written below.
std::string attribute(std::string_view value) { return xml_escaped(value, kXmlAttribute); }

constexpr std::uint32_t kLocalSignature = 0x04034b50;
// Differs from the local header signature, so a reader that checks signatures should reject an
// entry written with it.
constexpr std::uint32_t kBrokenLocalSignature = 0x05034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kDataDescriptorSignature = 0x08074b50;
constexpr std::uint16_t kVersionNeeded = 20;
// The high byte 3 marks a Unix host, which lets readers take the mode from the high half of the
// external attributes. The low byte is the same version 20 as kVersionNeeded.
constexpr std::uint16_t kMadeByUnix = 0x0300 | 20;
constexpr std::uint16_t kMadeByDos = 20;
// A DOS date keeps the day in bits 0–4, the month in bits 5–8 and the year offset in bits 9–15.
// This value is year offset 0, month 1, day 1.
constexpr std::uint16_t kDosDate1980 = (1 << 5) | 1;  // 1980-01-01

constexpr const char* kRelsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kRelTypeBase =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr const char* kWordTypeBase =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.";
constexpr const char* kXmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Little-endian, as ZIP requires: 0x1234 is written as 0x34 then 0x12. Bits above 16 are dropped.
void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// The low half goes first, so 0x04034b50 is written as 50 4b 03 04.
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Relationships part of a source part: "" → _rels/.rels, word/document.xml →
// word/_rels/document.xml.rels.
std::string rels_name_of(std::string_view source) {
  while (!source.empty() && source.front() == '/') source.remove_prefix(1);
  // Leading slashes were stripped, so "/" and "" both name the package's own relationships part.
  if (source.empty()) return "_rels/.rels";
  auto slash = source.rfind('/');
  // A top-level part such as foo.xml gets _rels/foo.xml.rels.
  if (slash == std::string_view::npos) return "_rels/" + std::string(source) + ".rels";
  return std::string(source.substr(0, slash)) + "/_rels/" + std::string(source.substr(slash + 1)) +
         ".rels";
}

}  // namespace

// windowBits of -15 makes zlib write raw deflate data with no zlib header or checksum, as ZIP
// method 8 stores it. Throws when zlib cannot start or does not finish.
std::string raw_deflate(std::string_view data, int level) {
  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // deflateBound is the largest output possible for this input, so one Z_FINISH call has room for
  // everything. The string is then cut to total_out.
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  // The stream is released before the throw below, so a failed finish does not leak zlib state.
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  return out;
}

// Produces repeatable pseudo-random bytes: the same size and seed always give the same bytes. Each
// byte is bits 16–23 of the next state of a linear congruential step.
std::string noise_bytes(std::size_t size, std::uint32_t seed) {
  std::string out;
  out.reserve(size);
  for (std::uint32_t x = seed; out.size() < size; x = x * 1103515245u + 12345u) {
    out.push_back(static_cast<char>(x >> 16));
  }
  return out;
}

// For each entry it writes a local header, the name, the payload and an optional data descriptor.
// Meanwhile it gathers the matching central directory records, then appends them and the end
// record. Offsets and sizes are 32-bit, and no ZIP64 records are written.
std::string zip_bytes(const std::vector<ZipEntrySpec>& entries) {
  std::string out;
  std::string central;
  for (const ZipEntrySpec& e : entries) {
    std::string payload = e.deflate ? raw_deflate(e.data, e.deflate_level) : e.data;
    // Only a 12-byte encryption header slot filled with a constant byte is put before the payload.
    // The flag below marks the entry encrypted.
    if (e.encrypted) payload.insert(0, std::string(12, '\x5A'));
    // The CRC and the uncompressed size cover the original data. The compressed size covers the
    // payload, including any 12 prefixed bytes.
    auto true_crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    auto true_csize = static_cast<std::uint32_t>(payload.size());
    auto true_usize = static_cast<std::uint32_t>(e.data.size());
    // A declared value replaces the true one in both headers. patch_local_only keeps the central
    // header true, and patch_central_only keeps the local header true. For example, declared_crc32
    // with patch_local_only puts the declared CRC only in the local header.
    auto pick = [&](std::optional<std::uint32_t> patched, std::uint32_t truth,
                    bool central_header) {
      if (!patched) return truth;
      if (central_header && e.patch_local_only) return truth;
      if (!central_header && e.patch_central_only) return truth;
      return *patched;
    };
    // Bit 11 marks UTF-8 names, bit 0 encryption, and bit 3 means CRC and sizes follow the data in
    // a descriptor.
    std::uint16_t flags = 0;
    if (e.utf8_flag) flags |= 0x0800;
    if (e.encrypted) flags |= 0x0001;
    if (e.data_descriptor) flags |= 0x0008;
    std::uint16_t method = e.deflate ? 8 : 0;
    // The start of this local header, which the central record points back to.
    auto offset = static_cast<std::uint32_t>(out.size());

    put32(out, e.break_local_signature ? kBrokenLocalSignature : kLocalSignature);
    put16(out, kVersionNeeded);
    put16(out, flags);
    put16(out, method);
    // Modification time 0; the date follows.
    put16(out, 0);
    put16(out, kDosDate1980);
    const std::uint32_t local_crc = pick(e.declared_crc32, true_crc, false);
    const std::uint32_t local_csize = pick(e.declared_compressed, true_csize, false);
    const std::uint32_t local_usize = pick(e.declared_uncompressed, true_usize, false);
    // With a data descriptor the local header holds zeros, and the values, patched or not, follow
    // the payload after the descriptor signature.
    put32(out, e.data_descriptor ? 0 : local_crc);
    put32(out, e.data_descriptor ? 0 : local_csize);
    put32(out, e.data_descriptor ? 0 : local_usize);
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    // Length of the extra field, which is always empty here.
    put16(out, 0);
    out += e.name;
    out += payload;
    if (e.data_descriptor) {
      put32(out, kDataDescriptorSignature);
      put32(out, local_crc);
      put32(out, local_csize);
      put32(out, local_usize);
    }

    put32(central, kCentralSignature);
    put16(central, e.unix_mode ? kMadeByUnix : kMadeByDos);
    put16(central, kVersionNeeded);
    put16(central, flags);
    put16(central, method);
    put16(central, 0);
    put16(central, kDosDate1980);
    put32(central, pick(e.declared_crc32, true_crc, true));
    put32(central, pick(e.declared_compressed, true_csize, true));
    put32(central, pick(e.declared_uncompressed, true_usize, true));
    put16(central, static_cast<std::uint32_t>(e.name.size()));
    put16(central, 0);  // extra
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    // The Unix mode goes in the high 16 bits of the external attributes and the DOS attributes in
    // the low 16 bits. With no mode, only the DOS attributes remain.
    put32(central, (static_cast<std::uint32_t>(e.unix_mode.value_or(0)) << 16) | e.dos_attributes);
    put32(central, offset);
    central += e.name;
  }
  // The central directory starts right after the last local entry; the end record gives both its
  // size and this offset.
  auto central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, kEndSignature);
  put16(out, 0);
  put16(out, 0);
  // The entry count on this disk and in total. put16 keeps only the low 16 bits, so more than
  // 65535 entries wrap around.
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, central_offset);
  put16(out, 0);
  return out;
}

// Every entry gets only a name and data; all other fields keep the ZipEntrySpec defaults.
std::string zip_parts(const std::vector<std::pair<std::string, std::string>>& parts) {
  std::vector<ZipEntrySpec> entries;
  entries.reserve(parts.size());
  for (const auto& [name, data] : parts) {
    ZipEntrySpec e;
    e.name = name;
    e.data = data;
    entries.push_back(std::move(e));
  }
  return zip_bytes(entries);
}

// count entries named e/0.xml, e/1.xml and so on, each a tiny stored XML body.
std::vector<ZipEntrySpec> many_entries(std::size_t count) {
  std::vector<ZipEntrySpec> entries(count);
  for (std::size_t i = 0; i < count; ++i) {
    entries[i].name = "e/" + std::to_string(i) + ".xml";
    entries[i].data = "<a/>";
    entries[i].deflate = false;
  }
  return entries;
}

// 3000 noise bytes with a fixed declared CRC in place of the computed one.
ZipEntrySpec damaged_entry(std::string name) {
  ZipEntrySpec entry;
  entry.name = std::move(name);
  entry.data = noise_bytes(3000, 7);
  entry.declared_crc32 = 0x12345678;
  return entry;
}

// Wraps a body snippet in w:document and w:body under the shared namespaces and the XML
// declaration.
std::string document_xml(std::string_view body) {
  return std::string(kXmlDecl) + "<w:document " + kDocumentNamespaces + "><w:body>" +
         std::string(body) + "</w:body></w:document>";
}

// The same wrapping for any root element, for example w:styles with its content.
std::string wrap_w(std::string_view root, std::string_view content) {
  return std::string(kXmlDecl) + "<" + std::string(root) + " " + kDocumentNamespaces + ">" +
         std::string(content) + "</" + std::string(root) + ">";
}

// mkdtemp swaps the XXXXXX for unique characters and creates the folder. Failure throws, so a
// constructed TempDir always has a folder.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velqor-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// The error_code overload keeps the destructor from throwing; a folder that cannot be removed is
// left behind silently.
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// Names may contain slashes, and the missing folders are created. An existing file is truncated. A
// failed write throws, and the full path is returned.
std::string TempDir::write(std::string_view name, std::string_view bytes) const {
  std::filesystem::path full = std::filesystem::path(path_) / std::string(name);
  std::filesystem::create_directories(full.parent_path());
  std::ofstream f(full, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + full.string());
  return full.string();
}

// Keyed by part name: a second call for the same part replaces only its XML and keeps the first
// relationship id, type and content type.
void DocxBuilder::set_optional(std::string rel_id, std::string_view type_name, std::string part,
                               std::string content_type, std::string xml) {
  for (Optional& o : optional_) {
    if (o.part == part) {
      o.xml = std::move(xml);
      return;
    }
  }
  optional_.push_back(Optional{std::move(rel_id), kRelTypeBase + std::string(type_name),
                               std::move(part), std::move(content_type), std::move(xml)});
}

// body wraps a snippet in the standard document, while document takes the whole XML as given.
// Either one replaces the previous main document.
DocxBuilder& DocxBuilder::body(std::string snippet) {
  document_ = document_xml(snippet);
  return *this;
}
DocxBuilder& DocxBuilder::document(std::string xml) {
  document_ = std::move(xml);
  return *this;
}
// Each of these named parts has a fixed relationship id and part name, so it exists at most once;
// calling again replaces its XML.
DocxBuilder& DocxBuilder::styles(std::string xml) {
  set_optional("rIdStyles", "styles", "word/styles.xml", std::string(kWordTypeBase) + "styles+xml",
               std::move(xml));
  return *this;
}
DocxBuilder& DocxBuilder::numbering(std::string xml) {
  set_optional("rIdNumbering", "numbering", "word/numbering.xml",
               std::string(kWordTypeBase) + "numbering+xml", std::move(xml));
  return *this;
}
DocxBuilder& DocxBuilder::settings(std::string xml) {
  set_optional("rIdSettings", "settings", "word/settings.xml",
               std::string(kWordTypeBase) + "settings+xml", std::move(xml));
  return *this;
}
DocxBuilder& DocxBuilder::theme(std::string xml) {
  set_optional("rIdTheme", "theme", "word/theme/theme1.xml",
               "application/vnd.openxmlformats-officedocument.theme+xml", std::move(xml));
  return *this;
}
DocxBuilder& DocxBuilder::font_table(std::string xml) {
  set_optional("rIdFontTable", "fontTable", "word/fontTable.xml",
               std::string(kWordTypeBase) + "fontTable+xml", std::move(xml));
  return *this;
}
DocxBuilder& DocxBuilder::footnotes(std::string xml) {
  set_optional("rIdFootnotes", "footnotes", "word/footnotes.xml",
               std::string(kWordTypeBase) + "footnotes+xml", std::move(xml));
  return *this;
}
DocxBuilder& DocxBuilder::endnotes(std::string xml) {
  set_optional("rIdEndnotes", "endnotes", "word/endnotes.xml",
               std::string(kWordTypeBase) + "endnotes+xml", std::move(xml));
  return *this;
}
DocxBuilder& DocxBuilder::comments(std::string xml) {
  set_optional("rIdComments", "comments", "word/comments.xml",
               std::string(kWordTypeBase) + "comments+xml", std::move(xml));
  return *this;
}
// Each call adds a new header, numbered by count: the first is word/header1.xml with id
// rIdHeader1, the second header2. It is pushed straight onto optional_, so, unlike set_optional,
// it never replaces one.
DocxBuilder& DocxBuilder::header(std::string xml) {
  std::string n = std::to_string(headers_.size() + 1);
  headers_.push_back("word/header" + n + ".xml");
  optional_.push_back(Optional{"rIdHeader" + n, std::string(kRelTypeBase) + "header",
                               headers_.back(), std::string(kWordTypeBase) + "header+xml",
                               std::move(xml)});
  return *this;
}
DocxBuilder& DocxBuilder::footer(std::string xml) {
  std::string n = std::to_string(footers_.size() + 1);
  footers_.push_back("word/footer" + n + ".xml");
  optional_.push_back(Optional{"rIdFooter" + n, std::string(kRelTypeBase) + "footer",
                               footers_.back(), std::string(kWordTypeBase) + "footer+xml",
                               std::move(xml)});
  return *this;
}
// Once set, the core and app properties add a package relationship and a content-type override in
// entries.
DocxBuilder& DocxBuilder::core_props(std::string xml) {
  core_ = std::move(xml);
  return *this;
}
DocxBuilder& DocxBuilder::app_props(std::string xml) {
  app_ = std::move(xml);
  return *this;
}
// Data for an existing name is replaced in place. Each call with a non-empty content type appends
// one more Override, even for a name already listed. In entries these parts also replace a
// generated file of the same name.
DocxBuilder& DocxBuilder::part(std::string name, std::string data, std::string content_type) {
  auto it = std::find_if(extra_.begin(), extra_.end(), [&](auto& p) { return p.first == name; });
  if (it != extra_.end()) {
    it->second = std::move(data);
  } else {
    extra_.emplace_back(name, std::move(data));
  }
  if (!content_type.empty()) extra_types_.emplace_back(std::move(name), std::move(content_type));
  return *this;
}
// The name is dropped from the final entry list, after extra parts are applied, so generated files
// such as [Content_Types].xml can be left out too.
DocxBuilder& DocxBuilder::omit(std::string name) {
  omitted_.push_back(std::move(name));
  return *this;
}
// Added to the relationships part of source, where "" means the package's own _rels/.rels; the
// target is written as given.
DocxBuilder& DocxBuilder::relationship(std::string source, std::string id, std::string type,
                                       std::string target, bool external) {
  rels_.push_back(
      Rel{std::move(source), std::move(id), std::move(type), std::move(target), external});
  return *this;
}

// Collects relationships per source part, writes the content types, and lists the files in a fixed
// order. Omitted names are dropped last.
std::vector<ZipEntrySpec> DocxBuilder::entries() const {
  const std::string main = "word/document.xml";
  // Relationship lists per relationships part, in first-use order.
  std::vector<std::pair<std::string, std::string>> rels_parts;
  // Appends one Relationship element to the list for the source's relationships part, creating
  // that list the first time it is used.
  auto add_rel = [&](std::string_view source, const std::string& id, const std::string& type,
                     const std::string& target, bool external) {
    std::string name = rels_name_of(source);
    auto it = std::find_if(rels_parts.begin(), rels_parts.end(),
                           [&](auto& p) { return p.first == name; });
    if (it == rels_parts.end()) {
      rels_parts.emplace_back(name, "");
      it = rels_parts.end() - 1;
    }
    it->second += "<Relationship Id=\"" + attribute(id) + "\" Type=\"" + attribute(type) +
                  "\" Target=\"" + attribute(target) + "\"" +
                  (external ? " TargetMode=\"External\"" : "") + "/>";
  };
  // The package always points at the main document as rId1. rId2 and rId3 appear only when core or
  // app properties are set.
  add_rel("", "rId1", std::string(kRelTypeBase) + "officeDocument", main, false);
  if (core_) {
    add_rel("", "rId2",
            "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
            "docProps/core.xml", false);
  }
  if (app_)
    add_rel("", "rId3", std::string(kRelTypeBase) + "extended-properties", "docProps/app.xml",
            false);
  // Targets are relative to word/: substr(5) strips that prefix, so word/styles.xml becomes
  // styles.xml and word/theme/theme1.xml becomes theme/theme1.xml.
  for (const Optional& o : optional_) add_rel(main, o.rel_id, o.type, o.part.substr(5), false);
  // Hand-added relationships come after the built-in ones and share the relationships part of any
  // built-in with the same source.
  for (const Rel& r : rels_) add_rel(r.source, r.id, r.type, r.target, r.external);

  // Defaults by extension cover relationships, XML and common image types. Overrides below name
  // each part's own type.
  std::string types =
      std::string(kXmlDecl) +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"png\" ContentType=\"image/png\"/>"
      "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
      "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
      "<Default Extension=\"gif\" ContentType=\"image/gif\"/>"
      "<Default Extension=\"tiff\" ContentType=\"image/tiff\"/>"
      "<Default Extension=\"emf\" ContentType=\"image/x-emf\"/>";
  auto add_override = [&](const std::string& part, const std::string& type) {
    types +=
        "<Override PartName=\"/" + attribute(part) + "\" ContentType=\"" + attribute(type) + "\"/>";
  };
  add_override(main, std::string(kWordTypeBase) + "document.main+xml");
  for (const Optional& o : optional_) add_override(o.part, o.content_type);
  if (core_)
    add_override("docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
  if (app_) {
    add_override("docProps/app.xml",
                 "application/vnd.openxmlformats-officedocument.extended-properties+xml");
  }
  for (const auto& [part, type] : extra_types_) add_override(part, type);
  types += "</Types>";

  // The file order is: content types, package relationships, main document, the other
  // relationships parts, named and numbered parts, core, app, then extra parts.
  std::vector<std::pair<std::string, std::string>> files;
  files.emplace_back("[Content_Types].xml", types);
  auto wrap_rels = [&](const std::string& body) {
    return std::string(kXmlDecl) + "<Relationships xmlns=\"" + kRelsNamespace + "\">" + body +
           "</Relationships>";
  };
  // Always present, since rId1 is added to it unconditionally.
  for (const auto& [name, body] : rels_parts) {
    if (name == "_rels/.rels") files.emplace_back(name, wrap_rels(body));
  }
  files.emplace_back(main, document_);
  for (const auto& [name, body] : rels_parts) {
    if (name != "_rels/.rels") files.emplace_back(name, wrap_rels(body));
  }
  for (const Optional& o : optional_) files.emplace_back(o.part, o.xml);
  if (core_) files.emplace_back("docProps/core.xml", *core_);
  if (app_) files.emplace_back("docProps/app.xml", *app_);
  // An extra part with the name of a generated file takes that file's place and keeps its
  // position; otherwise it is appended.
  for (const auto& [name, data] : extra_) {
    auto it = std::find_if(files.begin(), files.end(),
                           [&wanted = name](auto& p) { return p.first == wanted; });
    if (it != files.end()) {
      it->second = data;
    } else {
      files.emplace_back(name, data);
    }
  }
  std::vector<ZipEntrySpec> out;
  for (auto& [name, data] : files) {
    // Dropped here, after all replacements, so omitting a name removes whatever data it ended up
    // with.
    if (std::find(omitted_.begin(), omitted_.end(), name) != omitted_.end()) continue;
    ZipEntrySpec e;
    e.name = name;
    e.data = data;
    out.push_back(std::move(e));
  }
  return out;
}

std::string DocxBuilder::bytes() const { return zip_bytes(entries()); }

// Returns the full path of the written package.
std::string DocxBuilder::write(const TempDir& dir, std::string_view name) const {
  return dir.write(name, bytes());
}

}  // namespace velqor::testdocx
