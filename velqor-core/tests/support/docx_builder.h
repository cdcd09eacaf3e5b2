// Builds .docx packages and hostile ZIP archives from text, for tests.
//
// Typical use:
//
//   #include "docx_builder.h"
//   using namespace velqor::testdocx;
//
//   DocxBuilder doc;
//   doc.body(R"(<w:p><w:r><w:t>正文</w:t></w:r></w:p>)")   // word/document.xml from a body snippet
//      .styles(R"(<w:styles xmlns:w="...">...</w:styles>)")  // optional parts, each with its
//      .header("<w:hdr ...>...</w:hdr>");                    // relationship and content type
//   std::string bytes = doc.bytes();                         // the package in memory
//   TempDir dir;
//   std::string path = doc.write(dir, "bid.docx");           // or a file in a temporary folder
//
// What a DocxBuilder writes by default:
//   [Content_Types].xml  Defaults for rels, xml, png, jpeg, gif, tiff, emf; an Override for the
//   main
//                        part and for every optional part added through its setter.
//   _rels/.rels          rId1 → word/document.xml (officeDocument); rId2/rId3 → docProps/core.xml
//   and
//                        docProps/app.xml when core_props()/app_props() were given.
//   word/document.xml    w:document (namespaces of kDocumentNamespaces) around w:body around the
//                        snippet given to body(); an empty body when nothing was given; document()
//                        replaces the whole text.
//   word/_rels/document.xml.rels  one relationship per optional part (rIdStyles, rIdNumbering,
//                        rIdSettings, rIdTheme, rIdFontTable, rIdFootnotes, rIdEndnotes,
//                        rIdComments, rIdHeader1.., rIdFooter1..), plus those added with
//                        relationship("word/document.xml", ...). Only written when non-empty.
//   Headers and footers become word/header1.xml, word/header2.xml, ... in the order added.
//
// part(name, text) adds or replaces any entry verbatim (also the defaults above, which it wins
// over); omit(name) drops an entry (e.g. omit("[Content_Types].xml")). relationship(source, ...)
// adds a relationship to the relationships part of `source` ("" = package root).
// entries() gives the final entry list, which a test may edit (hostile knobs below) and zip with
// zip_bytes(). Entries are written in this order: [Content_Types].xml, _rels/.rels, the main part,
// its relationships, the optional parts, then part() entries in the order added.
//
// Hostile archives: ZipEntrySpec holds one entry with knobs for what a hostile writer could do;
// zip_bytes() writes the entries in order with a central directory. Recipes:
//   name "word\\x.xml", "../x", "a/../b", "C:x", "/x", ""   set `name` (bytes, written as given)
//   symbolic link                           unix_mode = 0120777
//   encrypted entry                         encrypted = true
//   declared sizes / ratio / CRC            declared_uncompressed, declared_compressed,
//                                           declared_crc32 (both headers unless patch_*_only)
//   inflates beyond what it declares        declared_uncompressed below data.size()
//   sizes that disagree between headers     declared_* with patch_central_only = true
//   broken local-header signature           break_local_signature = true
//   50,001 entries                          many_entries(50001)
//   a CP437 or UTF-8-flagged name           raw bytes in `name`, utf8_flag
//   sizes in a data descriptor              data_descriptor = true
//   data that fails its CRC check           damaged_entry(name)
//
// Archives are written byte by byte with zlib (so every header field is under the test's control);
// this library never uses the package reader it tests. wrap_w() and document_xml() give root
// elements with the usual WordprocessingML namespaces for the XML texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velqor::testdocx {

// The namespace declarations written on w:document (w, r, wp, a, pic, mc, w14, v, o, wps, wpg).
extern const char* const kDocumentNamespaces;
// The WordprocessingML main namespace URI and the relationships namespace URI.
extern const char* const kW;
extern const char* const kR;

// One ZIP entry to write.
struct ZipEntrySpec {
  std::string name;     // raw name bytes, written as given (backslashes, "..", "C:", "/x" allowed)
  std::string data;     // uncompressed content
  bool deflate = true;  // false: stored
  int deflate_level = 9;   // zlib level of the deflated data
  bool utf8_flag = false;  // set general-purpose bit 11
  bool encrypted = false;  // set bit 0 and prefix the data with a 12-byte (fake) encryption header
  // Upper 16 bits of the external attributes (a Unix mode), e.g. 0120777 for a symbolic link;
  // nullopt writes 0 there (as DOS writers do).
  std::optional<std::uint16_t> unix_mode;
  std::uint16_t dos_attributes = 0;  // lower 16 bits of the external attributes
  // Declared values written in place of the true ones, in both the central directory and the
  // local header unless patch_central_only or patch_local_only limits them to one of the two.
  std::optional<std::uint32_t> declared_uncompressed;
  std::optional<std::uint32_t> declared_compressed;
  std::optional<std::uint32_t> declared_crc32;
  bool patch_central_only = false;     // leave the local header's sizes true
  bool patch_local_only = false;       // leave the central directory's sizes true
  bool break_local_signature = false;  // write "PK\3\5" in place of the local-header signature
  // Set general-purpose bit 3: the local header's CRC and sizes are 0 and a data descriptor
  // (with its signature) follows the data, as streaming writers do.
  bool data_descriptor = false;
};

// A ZIP archive of these entries, in order, with a central directory.
std::string zip_bytes(const std::vector<ZipEntrySpec>& entries);
// A plain ZIP archive (deflated) of (name, data) pairs, in order.
std::string zip_parts(const std::vector<std::pair<std::string, std::string>>& parts);
// `count` small stored entries named e/0.xml, e/1.xml, ... (for the entry-count limit).
std::vector<ZipEntrySpec> many_entries(std::size_t count);
// An entry whose data fails its CRC check. In a package where nothing refers to it the check
// never reads it; the commented copy, which copies every entry, fails on it.
ZipEntrySpec damaged_entry(std::string name);
// `data` as a raw deflate stream (no zlib header) at zlib level `level`.
std::string raw_deflate(std::string_view data, int level);
// Bytes that deflate hardly shrinks (its stream is a little longer than they are): a linear
// congruential sequence started at `seed`.
std::string noise_bytes(std::size_t size, std::uint32_t seed);

// A word/document.xml text: w:document with kDocumentNamespaces around w:body around `body`.
std::string document_xml(std::string_view body);
// Wraps content in a root element with kDocumentNamespaces: e.g. wrap_w("w:hdr", "<w:p/>").
std::string wrap_w(std::string_view root, std::string_view content);

// A temporary folder, removed with everything in it when the object is destroyed.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes `bytes` to path()/name (sub-folders are created) and returns the full path.
  std::string write(std::string_view name, std::string_view bytes) const;

 private:
  std::string path_;
};

// Builds a .docx package from XML texts with sensible defaults (see the top of this file).
class DocxBuilder {
 public:
  DocxBuilder& body(std::string snippet);    // body content of word/document.xml
  DocxBuilder& document(std::string xml);    // the whole word/document.xml
  DocxBuilder& styles(std::string xml);      // word/styles.xml
  DocxBuilder& numbering(std::string xml);   // word/numbering.xml
  DocxBuilder& settings(std::string xml);    // word/settings.xml
  DocxBuilder& theme(std::string xml);       // word/theme/theme1.xml
  DocxBuilder& font_table(std::string xml);  // word/fontTable.xml
  DocxBuilder& footnotes(std::string xml);   // word/footnotes.xml
  DocxBuilder& endnotes(std::string xml);    // word/endnotes.xml
  DocxBuilder& comments(std::string xml);    // word/comments.xml
  DocxBuilder& header(std::string xml);      // word/headerN.xml, N = 1, 2, ...
  DocxBuilder& footer(std::string xml);      // word/footerN.xml
  DocxBuilder& core_props(std::string xml);  // docProps/core.xml
  DocxBuilder& app_props(std::string xml);   // docProps/app.xml
  // Any entry, verbatim (text or binary); replaces a default or earlier entry of that name.
  // A non-empty content type adds an Override for it.
  DocxBuilder& part(std::string name, std::string data, std::string content_type = "");
  // Drops an entry from the output, defaults included.
  DocxBuilder& omit(std::string name);
  // Adds a relationship to the relationships part of `source` ("" = the package root).
  DocxBuilder& relationship(std::string source, std::string id, std::string type,
                            std::string target, bool external = false);

  // The header/footer part names added so far, in order.
  const std::vector<std::string>& header_parts() const { return headers_; }
  const std::vector<std::string>& footer_parts() const { return footers_; }

  std::vector<ZipEntrySpec> entries() const;  // the entries the package is made of
  std::string bytes() const;                  // the package as bytes
  std::string write(const TempDir& dir, std::string_view name) const;  // written to dir/name

 private:
  struct Optional {
    std::string rel_id, type, part, content_type, xml;
  };
  struct Rel {
    std::string source, id, type, target;
    bool external;
  };
  void set_optional(std::string rel_id, std::string_view type_name, std::string part,
                    std::string content_type, std::string xml);
  std::string document_ = document_xml("");
  std::vector<Optional> optional_;  // in the order the setters were first called
  std::vector<std::string> headers_, footers_;
  std::optional<std::string> core_, app_;
  std::vector<std::pair<std::string, std::string>> extra_;  // part() entries, in order
  std::vector<std::pair<std::string, std::string>> extra_types_;
  std::vector<std::string> omitted_;
  std::vector<Rel> rels_;
};

}  // namespace velqor::testdocx
