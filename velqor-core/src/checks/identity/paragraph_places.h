// The places of the paragraphs: the walk over each paragraph's elements, the relationships they
// name and the drawing parts they show, with what each place holds reported at its paragraph.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "checks/common/context.h"
#include "checks/identity/place_scan.h"
#include "loader/package.h"

namespace velqor::identity {

// The relationships the places' elements name, found by id in each part's list. The files a story
// links are searched once each, where they are first named, however many elements name them (a
// VML picture and its fill, a chart shown twice).
class Relationships {
 public:
  explicit Relationships(const DocxPackage& package) : package_(package) {}

  // The relationships of the part named `part`, read once; none when they cannot be read.
  const RelationshipSet* of(std::string_view part);

  // The relationship of the part named `part` with this id; none when unknown. The part is a
  // story's (or the settings'): when its relationships cannot be read, its links go unsearched,
  // which ends the place search (failure()), as a story whose pictures cannot be located ends the
  // group. A drawing's part is asked of() first, and said to be unread.
  const Relationship* find(std::string_view part, std::string_view id);

  // Why the relationships of the first part find() was asked about could not be read; none while
  // every such part's could.
  const std::optional<std::string>& failure() const { return failure_; }

  // Whether an element names the relationship for the first time; it is marked as named.
  bool first_named(const Relationship& rel) { return named_.insert(&rel).second; }

  // The external relationship of `part` with this id, the first time an element names it: the
  // file it names is searched then. An internal one names a part of the package (a picture, a
  // fill's texture or a chart's workbook kept in the document), no file of the author's computer.
  const Relationship* linked_file(std::string_view part, std::optional<std::string_view> id);

 private:
  // A part's relationships, or why they cannot be read.
  struct List {
    RelationshipList rels;  // none where unreadable
    std::string error;
  };
  const DocxPackage& package_;
  std::map<std::string, List, std::less<>> lists_;
  std::unordered_set<const Relationship*> named_;
  std::optional<std::string> failure_;
};

// The places of every paragraph of the context, in walk order, each paragraph's place elements
// then its fields: watermark and WordArt text, SmartArt and chart text (the text boxes drawn on a
// chart and the Office 2016 charts too), alt texts, link targets and the files of linked
// pictures, objects, charts' data and subdocuments. A drawing's part that cannot be read is said
// at the paragraph that first shows it (identity.drawing_text.unread).
void scan_paragraph_places(const CheckContext& context, PlaceSearch& search,
                           Relationships& relationships, std::vector<Finding>& out);

// The page background's fill, drawn from a picture file the document links.
void scan_page_background(const CheckContext& context, PlaceScan& scan,
                          Relationships& relationships);

}  // namespace velqor::identity
