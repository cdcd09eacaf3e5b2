// The sealing check group: digital-signature parts, signature lines, pictures whose part names
// look like seals, and the revision-session identifiers Word records in the settings part.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "checks/common/context.h"
#include "loader/package.h"
#include "xml/xml.h"

namespace velqor {

// The group function (id sealing, 签章). Fails only when the main part, or with report_rsid the
// settings part, cannot be read or parsed.
FindingsResult check_sealing(const CheckContext& context);

// Iterator state over the part names of a package, in part-index order. The package must
// outlive it.
struct SealLikeMedia {
  PartIndex::const_iterator next;
  PartIndex::const_iterator end;
};

inline SealLikeMedia seal_like_media(const DocxPackage& package) {
  return {package.part_index.begin(), package.part_index.end()};
}

// One step: the next part below word/media/ whose name (as stored) matches the seal-name
// pattern, or none at the end. The view points into the package's part index.
std::optional<std::string_view> next_seal_like_media(SealLikeMedia& state);

// The parts of the package's digital signatures: every part of the _xmlsignatures folder, and
// origin or signature parts kept elsewhere. 0 unless the package holds both a signature origin
// part and a signature part (customXml items, which Word writes for its own data, never count).
std::size_t count_signature_parts(const DocumentParts& parts);

// Signature lines in the main part's tree: every w:signatureLine, and one per shape for a VML
// o:signatureline or a DrawingML signatureLine of the 2012 drawing namespace. Of an
// mc:AlternateContent only the branch Word shows (its first mc:Choice, else its first
// mc:Fallback) is looked at.
std::size_t count_signature_lines(XmlNode root);

}  // namespace velqor
