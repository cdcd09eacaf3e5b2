// Content types, relationships, the standard parts of a document and their parsed trees.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loader/package.h"
#include "result.h"
#include "xml/xml.h"

namespace velqor {

// Relationship types (transitional ECMA-376 URIs), compared byte for byte.
inline constexpr std::string_view kRelTypeOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr std::string_view kRelTypeStyles =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr std::string_view kRelTypeNumbering =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering";
inline constexpr std::string_view kRelTypeSettings =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings";
inline constexpr std::string_view kRelTypeTheme =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme";
inline constexpr std::string_view kRelTypeFontTable =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/fontTable";
inline constexpr std::string_view kRelTypeFootnotes =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes";
inline constexpr std::string_view kRelTypeEndnotes =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/endnotes";
inline constexpr std::string_view kRelTypeComments =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";
inline constexpr std::string_view kRelTypeHeader =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";
inline constexpr std::string_view kRelTypeFooter =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer";
inline constexpr std::string_view kRelTypeImage =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
inline constexpr std::string_view kRelTypeCoreProperties =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
inline constexpr std::string_view kRelTypeExtendedProperties =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties";
inline constexpr std::string_view kRelTypeCustomProperties =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties";

// The WordprocessingML main namespace.
inline constexpr std::string_view kWordNamespace =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// The WordprocessingML namespace of Strict Open XML documents, which are not checked.
inline constexpr std::string_view kStrictWordNamespace =
    "http://purl.oclc.org/ooxml/wordprocessingml/main";

// One once-filled cell of the parsed-tree cache.
struct PartXmlCell {
  enum class State : std::uint8_t { empty, filling, tree, failed };
  State state = State::empty;
  std::unique_ptr<XmlDocument> tree;
  std::string message;
};

// What one check run knows about the parts of its package. The package must outlive it.
// Movable, not copyable; trees handed out stay valid across a move.
struct DocumentParts {
  const DocxPackage* package = nullptr;
  PartName main;
  // Each header (footer) part once, in the order of its first relationship; only parts whose
  // content type is a header's (footer's), never the main part.
  std::vector<PartName> headers;
  std::vector<PartName> footers;
  std::optional<PartName> styles, numbering, settings, theme, font_table, footnotes, endnotes,
      comments;
  std::optional<PartName> core_props, app_props, custom_props;
  // One cell per part of the package, created with the record.
  mutable std::map<PartName, PartXmlCell, std::less<>> xml_cache;
};

// One story to walk: "document" for the main part, else the story_label of its part.
struct StoryRef {
  std::string label;
  PartName part;
};

// The part's content type: its Override, else its extension's Default, else empty. A view of the
// package's own lists, valid as long as the package: every part of one extension shares its
// Default, however long, and a question asked of every part copies none of it.
std::string_view content_type_of(const DocxPackage& package, const PartName& name);

// The main document part: by the root's officeDocument relationship, else by content type.
Result<PartName> find_main_part(const DocxPackage& package);

// The relationships of a source part (the empty name for the package root), read once and shared.
Result<RelationshipList> read_relationships(const DocxPackage& package, const PartName& source);

// The part an internal relationship with this Id points to, if the package holds it; null
// otherwise. The name lives as long as the package.
Result<const PartName*> rel_target_by_id(const DocxPackage& package, const PartName& source,
                                         std::string_view id);

// Every existing part the internal relationships of this type point to, in order.
Result<std::vector<PartName>> rel_targets_by_type(const DocxPackage& package,
                                                  const PartName& source, std::string_view type);
Result<std::optional<PartName>> first_rel_target_by_type(const DocxPackage& package,
                                                         const PartName& source,
                                                         std::string_view type);

// Finds the main part and the standard parts the main part and the package root point to.
Result<DocumentParts> collect_standard_parts(const DocxPackage& package);

// The stories in walk order: main, headers, footers, footnotes, endnotes, comments.
std::vector<StoryRef> list_stories(const DocumentParts& parts);

// The file stem of a part name: word/header1.xml → header1.
std::string story_label(std::string_view part_name);

// The part's parsed tree, parsed once; the pointer lives as long as the record and the package.
Result<const XmlDocument*> part_xml(const DocumentParts& parts, const PartName& name);

// Drops a part's parsed tree, if it was parsed; asked for again, it is parsed again. Every node
// and pointer handed out from it becomes invalid.
void release_part_xml(const DocumentParts& parts, const PartName& name);

// The w:body element among the children of the main part's root element.
Result<XmlNode> document_body(const DocumentParts& parts);

// Fills one parsed-tree cache cell.
void part_xml_init(const DocumentParts& parts, const PartName& name, PartXmlCell& cell);

}  // namespace velqor
