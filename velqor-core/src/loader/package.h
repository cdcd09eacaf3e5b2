// A .docx file opened read-only as a package: safety limits, part names, bytes and decoded text.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "loader/part_name.h"
#include "result.h"
#include "stop_poll.h"

namespace velqor {

class ZipArchive;

// One Relationship element of a relationships part, in document order.
struct Relationship {
  std::string id;         // Id; empty when absent
  std::string rel_type;   // Type; empty when absent
  std::string target;     // Target as written; empty when absent
  bool external = false;  // TargetMode is exactly "External"
  // An internal relationship's target resolved against its source part, and whether the package
  // holds that part; empty and false for an external one. Resolved once, when the list is read,
  // however many elements name the relationship.
  PartName part;
  bool part_exists = false;
};

// The relationships of one source part, in document order, found by id in one step. An id
// written twice is one relationship, the last written, at the place of the first.
class RelationshipSet {
 public:
  explicit RelationshipSet(std::vector<Relationship> list);
  RelationshipSet(const RelationshipSet&) = delete;
  RelationshipSet& operator=(const RelationshipSet&) = delete;

  std::vector<Relationship>::const_iterator begin() const { return list_.begin(); }
  std::vector<Relationship>::const_iterator end() const { return list_.end(); }
  std::size_t size() const { return list_.size(); }
  bool empty() const { return list_.empty(); }
  const Relationship& operator[](std::size_t i) const { return list_[i]; }

  // The relationship with this id; none when unknown.
  const Relationship* find(std::string_view id) const;

 private:
  std::vector<Relationship> list_;
  std::unordered_map<std::string_view, std::size_t> by_id_;  // views into list_'s ids
};

// The safety limits of one package, fixed at opening.
struct ZipLimits {
  std::uint64_t max_entries = 50000;            // most entries the archive may hold
  std::uint64_t max_total_bytes = 2147483648u;  // most declared uncompressed bytes of all files
  std::uint64_t max_entry_bytes = 536870912u;   // most uncompressed bytes of one entry
  double max_ratio = 1000.0;                    // highest declared uncompressed/compressed ratio
};

// Part name (normalised entry name) → index in the central directory, in byte-wise name order.
using PartIndex = std::map<PartName, std::uint64_t, std::less<>>;

// A shared, read-only list of the relationships of one source part.
using RelationshipList = std::shared_ptr<const RelationshipSet>;

// One once-filled cell of the text cache.
struct PartTextCell {
  enum class State : std::uint8_t { empty, filling, text, failed };
  State state = State::empty;
  std::string storage;    // the decoded text's owner, or the failure message
  std::string_view text;  // the decoded text (a view into storage) when state == text
};

// One opened document. Movable, not copyable; views handed out stay valid across a move.
// Reading parts fills caches, so the reading operations take the package as const.
class DocxPackage {
 public:
  DocxPackage();
  DocxPackage(DocxPackage&&) noexcept;
  DocxPackage& operator=(DocxPackage&&) noexcept;
  ~DocxPackage();

  std::string path;  // as the caller of open_docx_package passed it
  ZipLimits limits;
  PartIndex part_index;
  std::map<std::string, std::string> default_types;  // lower-cased extension → content type
  std::map<PartName, std::string, std::less<>> override_types;  // part name → content type

  // Caches filled on demand; each cell lives at a stable address for the package's life.
  mutable std::map<PartName, PartTextCell, std::less<>> text_cache;
  mutable std::map<PartName, RelationshipList, std::less<>> rels_cache;

  // The archive and its exclusive-use flag; reach it through read_part_bytes.
  std::unique_ptr<ZipArchive> archive;
  mutable bool archive_in_use = false;
  mutable bool rels_borrowed = false;

  // Told the bytes as parts are read and parsed, and the work as what is built from them is
  // built (the story walk): a read, parse or walk it stops fails. Empty (never stops) unless the
  // opener sets it; a failure after it has said stop means only that.
  mutable StopPoll stop_poll;
};

// Opens, scans, indexes and reads the content types of the file at `path`.
Result<DocxPackage> open_docx_package(const std::string& path);

// The safety scan over every entry of the archive; nothing is decompressed.
Result<PartIndex> check_zip_entries(ZipArchive& archive, const ZipLimits& limits);

// The part's uncompressed bytes, read from the archive (not cached), telling the package's
// stop_poll.
Result<std::string> read_part_bytes(const DocxPackage& package, const PartName& name);

// The part's decoded XML text, read and decoded once; the view lives as long as the package.
Result<std::string_view> part_text(const DocxPackage& package, const PartName& name);

// True when the name is a part of the package.
bool part_exists(const DocxPackage& package, const PartName& name);

// Fills default_types and override_types from [Content_Types].xml.
Status read_content_types(DocxPackage& package);

// The message for a file that cannot be opened as a ZIP archive.
std::string zip_open_error(std::string_view path);

// Fills one text cache cell.
void part_text_init(const DocxPackage& package, const PartName& name, PartTextCell& cell);

}  // namespace velqor
