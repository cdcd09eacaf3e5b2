// Story walker: every text-bearing story of a document as one ordered list of paragraph records,
// each with its runs, visible text, per-run character spans and field codes built on first use.
//
// Elements are recognised by namespace URI and local name, never by prefix. Content inside
// mc:AlternateContent (its first mc:Choice, else its first mc:Fallback), inside w:sdt (its
// w:sdtContent) and inside w:customXml counts as if it stood in the wrapper's place.
//
// Records hold XmlNode handles into trees that DocumentParts caches: a list of records must not
// outlive the DocumentParts (and package) it was walked from. Single-threaded: the once-filled
// cells of a record are filled through a const reference and are not safe across threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "loader/parts.h"
#include "result.h"
#include "text/shared_text.h"
#include "xml/xml.h"

namespace velqor {

// ---- Runs and text ----------------------------------------------------------------------------

// Where one run's text lies in its paragraph's text, in code points (end exclusive).
struct RunSpan {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t run = 0;  // run index of the run that produced these characters
  bool operator==(const RunSpan&) const = default;
};

// One run (w:r element) of a paragraph with its run index (its position in the run list).
struct RunRef {
  XmlNode element;
  std::uint32_t index = 0;
};

// A paragraph's visible text and one span per run that contributed text, in run order.
//
// Most paragraphs' text is one text node of their part, unchanged: `text` then views the parsed
// tree (which outlives the record) and nothing is copied; otherwise it views the record's own
// copy, sized exactly. Copies and moves keep the view on their own bytes.
struct ParagraphText {
  std::string_view text;
  std::vector<RunSpan> spans;

  ParagraphText() = default;
  ParagraphText(const ParagraphText& other) { *this = other; }
  ParagraphText(ParagraphText&& other) noexcept { *this = std::move(other); }
  ParagraphText& operator=(const ParagraphText& other);
  ParagraphText& operator=(ParagraphText&& other) noexcept;

  // Makes a copy of `joined` the text, held by the record.
  void own(std::string_view joined);
  // Makes the text a view of bytes that live at least as long as the record.
  void borrow(std::string_view bytes);

 private:
  // Null when the text is borrowed; a record with many thousands of siblings pays for no
  // string object of its own.
  std::unique_ptr<char[]> owned_;
};

// ---- Paragraph records ------------------------------------------------------------------------

// The context a container hands down to the paragraphs found in it. Its texts are views: a walk
// keeps them in the RecordTexts its records share (a story's label and part once per story, a
// table's styles once per table), so a record copies two views rather than owning two strings.
// A context or record made by hand views literals or storage its maker keeps.
struct BlockContext {
  std::optional<std::uint32_t> row;   // row of the innermost enclosing table; none outside tables
  std::optional<std::uint32_t> cell;  // ordinal of the w:tc in that row; none outside tables
  std::string_view label;             // story label: "document", header1, footnotes, ...
  std::string_view part;              // part name of the story
  std::span<const std::string_view>
      table_styles;  // non-empty w:tblStyle ids of enclosing tables, outer first
  std::optional<std::string_view> table_style;  // the innermost table's own non-empty w:tblStyle
  std::uint32_t table_depth = 0;                // number of enclosing tables
  bool in_textbox = false;                      // inside a w:txbxContent at any depth
  bool table_first_row = false;                 // first-row look flag of the innermost table
};

// How a location text begins, shared by every record that stands under it: a heading's title
// under the heading it stands in, or, above all headings, the story's name. A heading holds its
// own title only, so a title is kept once however many headings and paragraphs stand under it.
struct LocationHead {
  const LocationHead* outer = nullptr;  // the heading this one stands in; none at the top
  std::string_view text;                // the heading's title, or the story's name
  bool story = false;                   // `text` names the story: no heading is above
};

// Texts that the records of one walk view, copied into blocks that never move: one allocation
// per many records instead of one per record, and no string's spare capacity.
class RecordTexts {
 public:
  // A view of a copy of `text`, valid as long as this store.
  std::string_view store(std::string_view text);
  // A copy of the list (its views copied, not the bytes they view), valid as long as this store.
  std::span<const std::string_view> store(std::span<const std::string_view> list);
  // A copy of the head (its views copied, not the bytes they view), valid as long as this store.
  const LocationHead* store(const LocationHead& head);
  // Keeps `other`, and every text it holds, for as long as this store: a record that moves to
  // this store goes on viewing the texts it viewed, however long, without a copy of its own.
  void keep(std::shared_ptr<const RecordTexts> other);

 private:
  // `bytes` of room aligned for `align`, in the current block or a new one.
  void* allocate(std::size_t bytes, std::size_t align);

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t block_bytes_ = std::size_t{16} << 10;
  std::vector<std::shared_ptr<const RecordTexts>> kept_;
};

// One w:p element reached by the walk. The context fields mean what they mean in BlockContext;
// in a record made by the walk, they and `location_head` view bytes that `texts` keeps, and a
// record made by hand may view literals instead. A document holds tens of thousands of records,
// each touched once by the walk, so the record is kept small: views and flags rather than strings
// and optionals. Its location text is composed when asked (paragraph_location): the record holds
// the head that every record under the same headings shares, and its own number.
// `runs`, `text` and `properties` are once-filled cells: read them through paragraph_runs,
// paragraph_text and paragraph_properties, which fill them on first use and keep them for the
// record's life.
struct Paragraph {
  std::optional<std::uint32_t> row;
  std::optional<std::uint32_t> cell;
  std::string_view label;
  std::string_view part;
  std::span<const std::string_view> table_styles;
  std::optional<std::string_view> table_style;
  // The headings the record stands under (a heading: itself), or its story's name; none in a
  // record made by hand.
  const LocationHead* location_head = nullptr;
  std::shared_ptr<const RecordTexts> texts;  // shared by the records of one walk
  XmlNode node;                              // the w:p element

  mutable std::vector<RunRef> runs;  // filled when runs_filled
  mutable std::optional<ParagraphText> text;
  mutable XmlNode properties;  // the w:pPr child (or none) when properties_filled
  // The location text once a finding has asked for it: every finding of the record, in every
  // check group, shares one copy of the titles it stands under.
  mutable SharedText location_text;

  std::uint32_t table_depth = 0;
  std::uint32_t index = 0;  // position in its story's walk order, from 0
  bool in_textbox = false;
  bool table_first_row = false;
  // The location ends in the record's own "第N段"; a heading's reads its titles alone.
  bool location_numbered = false;
  mutable bool runs_filled = false;
  mutable bool properties_filled = false;
};

// Whether records belong to the part `name`, for a loop over many records: the records of one
// story view one copy of their part's name, so the name is compared once per run of records that
// share that copy, however long it is, and each other record costs a pointer comparison.
class PartMatch {
 public:
  explicit PartMatch(std::string_view name) : name_(name) {}

  bool operator()(const Paragraph& record) {
    if (!known_ || record.part.data() != last_.data() || record.part.size() != last_.size()) {
      last_ = record.part;
      last_matches_ = record.part == name_;
      known_ = true;
    }
    return last_matches_;
  }

 private:
  std::string_view name_;
  std::string_view last_;
  bool last_matches_ = false;
  bool known_ = false;
};

// The record's location text: "1 总则 > 1.2 范围 > 表格内 第4段" (the headings above it, then its
// number, wrapped for tables and text boxes), "页眉 第1段" (its story's name when no heading is
// above it), "1 总则 > 1.2 范围" for a heading (its titles alone); empty for a record made by
// hand without a head. Built anew at each call: a finding's location asks for it once.
std::string paragraph_location(const Paragraph& paragraph);
// The same text appended to `out`.
void append_paragraph_location(const Paragraph& paragraph, std::string& out);

// Tells the walk whether a paragraph is a heading and of which level (1 to 9); none means body
// text. It receives a record whose context fields, node and index are set and whose location is
// still empty (no head); it may fill the record's runs and text cells. The walk borrows it; an
// empty function finds no headings.
using OutlineLevelFn = std::function<std::optional<std::uint32_t>(const Paragraph&)>;

// Every story of `list_stories` walked in turn into one list. The first story whose part cannot
// be read or parsed ends the walk with that message; no partial list is returned. The package's
// stop_poll is told each paragraph's bytes, and a walk it stops fails.
Result<std::vector<Paragraph>> walk_all_stories(const DocumentParts& parts,
                                                const OutlineLevelFn& outline);
// The same walk refusing documents that yield more than `max_records` paragraph records in all
// ("文档段落数超过上限 {0}，疑似人为构造，拒绝处理。"); the two-argument form uses the built-in
// cap.
Result<std::vector<Paragraph>> walk_all_stories(const DocumentParts& parts,
                                                const OutlineLevelFn& outline,
                                                std::size_t max_records);

// One story. Only the story labelled "document" opens headings (outside tables); "footnotes",
// "endnotes" and "comments" walk each note or comment in turn with one running index.
Result<std::vector<Paragraph>> walk_story(const DocumentParts& parts, std::string_view label,
                                          const PartName& part, const OutlineLevelFn& outline);

// Each story of `stories` in a list of its own, each as walk_story walks it. What the stories are
// called is looked up once for all of them, and their records share one text store: a package
// may hold header and footer parts by the thousand. The first story that cannot be read or
// parsed ends the walk with its message.
Result<std::vector<std::vector<Paragraph>>> walk_each_story(const DocumentParts& parts,
                                                            std::span<const StoryRef> stories,
                                                            const OutlineLevelFn& outline);

// The context of a story's top level: no table, no text box.
BlockContext block_context_root(std::string_view label, std::string_view part);

// ---- Wrapper helpers --------------------------------------------------------------------------

// Appends the content children of an element in document order, with mc:AlternateContent,
// w:sdt and w:customXml replaced by their content (recursively); never descends further.
void children_through_wrappers(XmlNode element, std::vector<XmlNode>& out);
std::vector<XmlNode> children_through_wrappers(XmlNode element);

// The nearest ancestor element that is none of w:sdt, w:sdtContent, w:customXml,
// mc:AlternateContent, mc:Choice, mc:Fallback; an empty handle when the top is reached.
XmlNode parent_through_wrappers(XmlNode element);

// Appends the w:txbxContent elements found inside the element at any depth, one branch of each
// mc:AlternateContent only, not descending into a w:txbxContent found.
void collect_textbox_contents(XmlNode element, std::vector<XmlNode>& out);

// The first-row look flag of a w:tbl element (true when the table declares no w:tblLook).
bool table_first_row_flag(XmlNode table);

// The heading level a paragraph style id announces: "Heading1", "heading 2", "标题3" (ASCII
// letter case ignored, Python white space allowed before the digit). None for anything else.
std::optional<std::uint32_t> heading_level_from_style(std::string_view style_id);

// heading_level_from_style of the paragraph's w:pPr/w:pStyle/@w:val; none when any is missing.
std::optional<std::uint32_t> paragraph_heading_level(const Paragraph& paragraph);

// The OutlineLevelFn over the paragraph's style id alone (no style sheet).
std::optional<std::uint32_t> heading_level_closure(const Paragraph& paragraph);

// The paragraph's own w:pPr (an empty handle when it has none), looked up once per record: a
// paragraph without one may hold a great many runs, and each run's properties ask for it.
XmlNode paragraph_properties(const Paragraph& paragraph);

// ---- Runs, text and field codes ---------------------------------------------------------------

// Appends the runs of a w:p element in document order: w:r elements found through wrappers and
// inline containers (hyperlinks, insertions, simple fields...), never inside w:pPr or w:del, and
// never inside a run.
void collect_paragraph_runs(XmlNode paragraph, std::vector<XmlNode>& out);

// Appends the runs below an inline container (never inside w:txbxContent, w:del or a run).
void collect_runs_in_container(XmlNode element, std::vector<XmlNode>& out);

// The paragraph's runs, filled on first use.
const std::vector<RunRef>& paragraph_runs(const Paragraph& paragraph);

// The paragraph's visible text and run spans, filled on first use (runs filled first).
const ParagraphText& paragraph_text(const Paragraph& paragraph);

// Appends the visible text of an element's content (a run, or any element below one): w:t text,
// U+000A for br and cr, U+0009 for tab, U+FFFC for sym, "-" for noBreakHyphen; nothing from
// field instructions, deleted text or text boxes.
void append_run_text(XmlNode element, std::string& text);

// The visible text of one run.
std::string run_text(XmlNode run);

// Appends the text of the w:instrText elements below the element (not inside text boxes).
void append_field_code_text(XmlNode element, std::string& text);

// The non-empty field-instruction text of each run, in run order, exactly as written.
std::vector<std::string> paragraph_field_codes(const Paragraph& paragraph);

// Run indexes, in span order, of the spans that overlap [start, end) (code points). With
// start == end only a span strictly containing that position counts.
std::vector<std::uint32_t> runs_overlapping_chars(const Paragraph& paragraph, std::size_t start,
                                                  std::size_t end);

}  // namespace velqor
