// Writing the commented package: byte-range edits of part texts, the comments part text, and the
// copy of the source package with the main, comments, content-types and relationships parts
// replaced or added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "loader/parts.h"
#include "report/write_watch.h"
#include "report/zip_write.h"
#include "result.h"
#include "xml/xml.h"

namespace velqor {

// Heads every XML part text the commented copy writes (56 characters, ending in a line feed).
inline constexpr std::string_view STANDARD_XML_DECLARATION =
    "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n";

// Where the comments part goes when the source has none and its main part is word/document.xml.
inline constexpr std::string_view kDefaultCommentsPart = "word/comments.xml";
inline constexpr std::string_view kCommentsContentType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml";

// One edit of a part text: bytes [start, end) are replaced by `text` (start == end inserts).
struct Insertion {
  std::string text;
  std::size_t start = 0;
  std::size_t end = 0;
};

// The prefix of the comments root and of the new comment elements, and the root's namespace
// declarations (each beginning with one space, concatenated).
struct CommentsNamespace {
  std::string declarations;
  std::string prefix;
};

// The text with its XML declaration replaced by STANDARD_XML_DECLARATION (line breaks right
// after the old one dropped), or with it put in front when there is none.
std::string normalize_xml_declaration(std::string_view text);

// Applies the edits in (start, end) order, equal ones in list order; an edit that overlaps an
// applied one, lies outside the text or cuts a UTF-8 character is dropped. The result's
// declaration is normalised.
std::string apply_insertions(std::string_view text, std::vector<Insertion> insertions);

// What apply_insertions gives, as pieces in order that view the text, the insertions (sorted
// here, in place) and the standard declaration, so that a large part is written out without
// being copied whole first. In the rare case where that is not possible (a text without
// declaration, an edit touching it) the result is built in `built` and is the one piece.
std::vector<std::string_view> insertion_pieces(std::string_view text,
                                               std::vector<Insertion>& insertions,
                                               std::string& built);

// The whole comments part: declaration, root with the declarations, the elements, end tag.
std::string comments_part_xml(const CommentsNamespace& ns,
                              const std::vector<std::string>& comments);

// The texts that open and close the comments part, held for its pieces.
struct CommentsPartEnds {
  std::string head;  // declaration and root start tag
  std::string tail;  // root end tag
};
// What comments_part_xml gives, as pieces in order that view `ends` (filled here) and the
// comments, so that a part of a million comments is written out without being copied whole.
std::vector<std::string_view> comments_part_pieces(const CommentsNamespace& ns,
                                                   const std::vector<std::string>& comments,
                                                   CommentsPartEnds& ends);

// The part text with `child` added as the last child of `root` (an element of the tree parsed
// from exactly that text). An empty-element root is opened and closed with its name as written.
// When the root's default namespace is not `child_namespace`, the child declares it itself.
std::string splice_child_element(std::string_view text, XmlNode root, std::string_view child,
                                 std::string_view child_namespace);

// The relationship Target of `target` as seen from `source` (both package part names).
std::string relative_target(std::string_view source, std::string_view target);

// The comments part the copy writes: the source's own comments part when it has one, else
// comments.xml in the main part's folder.
PartName comments_part_name(const DocumentParts& parts);

// Entries of the commented copy up to this size are compressed whole, in one call; a larger one
// (the main and comments parts of a document with hundreds of thousands of comments) is
// compressed as it is written, a slice at a time, so that the writing can be stopped between
// slices instead of after seconds of compressing.
inline constexpr std::uint64_t kWholeEntryMaxBytes = std::uint64_t{8} << 20;

// Starts an entry of that name with PACKAGE_ENTRY_OPTIONS and writes all the bytes, counting them
// on `watch` when there is one. Failure: "写出 {0} 失败：{1}", or kWritingStopped when the watch
// says stop.
Status write_package_entry(ZipWriter& writer, std::string_view name, std::string_view bytes,
                           WriteWatch* watch = nullptr);
// The same with the bytes given as pieces in order.
Status write_package_entry(ZipWriter& writer, std::string_view name,
                           std::span<const std::string_view> pieces, WriteWatch* watch = nullptr);

// The error of a commented copy that could not be finished or put in place, around the writer's
// or the system's text.
std::string packaging_failed(std::string_view why);

// Writes the commented copy to `output`: every entry of the source package, in its order and
// under its name, read through the package's own (limited) reader, with the main part, the
// comments part, "[Content_Types].xml" and the main part's relationships part replaced or
// added. Every entry gets PACKAGE_ENTRY_OPTIONS; an entry the source holds DEFLATE-compressed and
// the copy does not replace keeps its compressed bytes (checked by decompressing them), every
// other entry is compressed at level 6. The output must not be the source file. Nothing appears
// under the output's name unless the whole archive was written (nor anywhere else while it is
// written), and nothing there is ever replaced:
// when the name is taken by then, the copy goes to the next free numbered name. Result: the path
// written.
Result<std::filesystem::path> write_annotated_package(const DocumentParts& parts,
                                                      std::string_view document_text,
                                                      std::string_view comments_text,
                                                      const std::filesystem::path& output);
// The same with the main part's text and the comments part given as pieces in order
// (insertion_pieces, comments_part_pieces). With a watch,
// the writing is its next stage, taking `share` of the part and counting the bytes of the
// entries; when the watch says stop, the error is kWritingStopped and nothing is left behind.
Result<std::filesystem::path> write_annotated_package(
    const DocumentParts& parts, std::span<const std::string_view> document_pieces,
    std::span<const std::string_view> comments_pieces, const std::filesystem::path& output,
    WriteWatch* watch = nullptr, double share = 1);
// The same, except that the finished copy is handed over, not yet in place: for a run that puts
// it in place together with its workbook (place_output_pair).
Result<PendingOutput> write_pending_annotated_package(
    const DocumentParts& parts, std::span<const std::string_view> document_pieces,
    std::span<const std::string_view> comments_pieces, const std::filesystem::path& output,
    WriteWatch* watch = nullptr, double share = 1);

}  // namespace velqor
