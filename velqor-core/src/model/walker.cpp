// The story walk: paragraph records in walk order with their table and text-box context,
// heading breadcrumbs, and the wrapper and table helpers other readers share.
#include "model/walker.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "loader/refusal.h"
#include "model/content_wrappers.h"
#include "stop_poll.h"
#include "text/decimal.h"
#include "text/numbers.h"
#include "text/pystr.h"
#include "text/text_case.h"
#include "xml/xml_ns.h"

namespace velqor {

namespace {

using wml::is_w;

// Longest heading title kept in a location text, in code points.
constexpr std::size_t kHeadingTitleChars = 40;

// Paragraph records one document may yield: a 300-page bid has a few tens of thousands, so this
// is reached only by a package built to exhaust memory.
constexpr std::size_t kMaxParagraphRecords = 2'000'000;
// Separator between the parts of a location text.
constexpr std::string_view kLocationSeparator = " > ";

struct Heading {
  std::uint32_t level = 0;
  const LocationHead* head = nullptr;  // its title under the headings above it
};

// What the walk of one story keeps; dropped at the end of the story.
struct WalkState {
  std::string_view label;
  const LocationHead* story_head;  // the story's name, heading the records above all headings
  std::vector<Heading> headings;   // outermost first
  const OutlineLevelFn& level_fn;
  std::uint32_t next_index = 0;
  bool is_document = false;
  // Where the records' texts and location heads are kept.
  std::shared_ptr<RecordTexts> texts;
  // The package's poll, told each paragraph's bytes; once it says stop nothing more is walked.
  StopPoll& stop;
};

void walk_body(WalkState& state, XmlNode container, const BlockContext& context,
               std::vector<Paragraph>& out);

// Fills a new record in its place at the end of the list, so that it is never moved.
void fill_record(Paragraph& record, const BlockContext& context, XmlNode node,
                 std::uint32_t index) {
  record.row = context.row;
  record.cell = context.cell;
  record.label = context.label;
  record.part = context.part;
  record.table_styles = context.table_styles;
  record.table_style = context.table_style;
  record.table_depth = context.table_depth;
  record.in_textbox = context.in_textbox;
  record.table_first_row = context.table_first_row;
  record.node = node;
  record.index = index;
}

// Opens a heading of `level` titled after the record's text, closing those it ends.
void open_heading(WalkState& state, const Paragraph& record, std::uint32_t level) {
  std::string_view text = paragraph_text(record).text;
  std::string title(py_prefix_chars(py_strip(text), kHeadingTitleChars));
  // A line break or tab inside a heading reads as a space in a location text.
  std::replace_if(
      title.begin(), title.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
  while (!state.headings.empty() && state.headings.back().level >= level) {
    state.headings.pop_back();
  }
  // The heading holds its own title and points at the one it stands in: the titles above it
  // are not copied, however many headings and paragraphs come under them.
  const LocationHead* const outer = state.headings.empty() ? nullptr : state.headings.back().head;
  state.headings.push_back({level, state.texts->store({outer, state.texts->store(title), false})});
}

void walk_paragraph(WalkState& state, XmlNode element, const BlockContext& context,
                    std::vector<Paragraph>& out) {
  if (state.stop.tick(element.range().size())) return;
  // The reference is dropped before the text boxes' walk appends more records.
  Paragraph& record = out.emplace_back();
  fill_record(record, context, element, state.next_index++);

  std::optional<std::uint32_t> level;
  if (state.is_document && record.table_depth == 0 && state.level_fn) {
    level = state.level_fn(record);
  }
  if (level) open_heading(state, record, *level);
  // A heading's location is its titles; any other record's adds its own number to what it
  // stands under.
  record.location_head = state.headings.empty() ? state.story_head : state.headings.back().head;
  record.location_numbered = !level;
  record.texts = state.texts;

  std::vector<XmlNode> textboxes;
  collect_textbox_contents(element, textboxes);
  if (textboxes.empty()) return;
  BlockContext textbox_context = context;
  textbox_context.in_textbox = true;
  for (XmlNode content : textboxes) walk_body(state, content, textbox_context, out);
}

// The table's own w:tblPr/w:tblStyle/@w:val when present and non-empty, taken as written.
std::optional<std::string_view> table_style_id(XmlNode table) {
  XmlNode style = table.child(ns::w, "tblPr").child(ns::w, "tblStyle");
  std::optional<std::string_view> value = style.attribute(ns::w, "val");
  if (!value || value->empty()) return std::nullopt;
  return value;
}

void walk_table(WalkState& state, XmlNode table, const BlockContext& context,
                std::vector<Paragraph>& out) {
  BlockContext cell_context;
  cell_context.label = context.label;
  cell_context.part = context.part;
  cell_context.table_styles = context.table_styles;
  // Kept once per table in the walk's store, which every record of the table views.
  if (const std::optional<std::string_view> style = table_style_id(table)) {
    cell_context.table_style = state.texts->store(*style);
    std::vector<std::string_view> styles(context.table_styles.begin(), context.table_styles.end());
    styles.push_back(*cell_context.table_style);
    cell_context.table_styles = state.texts->store(std::span<const std::string_view>(styles));
  }
  cell_context.table_depth = context.table_depth + 1;
  cell_context.in_textbox = context.in_textbox;
  cell_context.table_first_row = table_first_row_flag(table);

  std::uint32_t row_number = 0;
  auto visit_row = [&](XmlNode row) {
    if (!is_w(row, "tr")) return;
    std::uint32_t cell_number = 0;
    auto visit_cell = [&](XmlNode cell) {
      if (!is_w(cell, "tc")) return;
      cell_context.row = row_number;
      cell_context.cell = cell_number++;
      walk_body(state, cell, cell_context, out);
    };
    wml::for_each_content_child(row, visit_cell);
    ++row_number;
  };
  wml::for_each_content_child(table, visit_row);
}

void walk_body(WalkState& state, XmlNode container, const BlockContext& context,
               std::vector<Paragraph>& out) {
  auto visit = [&](XmlNode element) {
    if (state.stop.stopped()) return;
    if (is_w(element, "p")) {
      walk_paragraph(state, element, context, out);
    } else if (is_w(element, "tbl")) {
      walk_table(state, element, context, out);
    }
  };
  wml::for_each_content_child(container, visit);
}

bool is_note_story(std::string_view label) {
  return label == "footnotes" || label == "endnotes" || label == "comments";
}

}  // namespace

// ---- Walk -------------------------------------------------------------------------------------

void* RecordTexts::allocate(std::size_t bytes, std::size_t align) {
  const std::size_t pad = (align - reinterpret_cast<std::uintptr_t>(next_) % align) % align;
  if (left_ < pad || bytes > left_ - pad) {
    // Blocks grow with the walk, so a large document's texts take few of them. A new block is
    // aligned for anything, so it needs no padding.
    constexpr std::size_t kLargestBlock = std::size_t{1} << 20;
    const std::size_t size = std::max(block_bytes_, bytes);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    next_ = blocks_.back().get();
    left_ = size;
    block_bytes_ = std::min(block_bytes_ * 2, kLargestBlock);
  } else {
    next_ += pad;
    left_ -= pad;
  }
  void* const room = next_;
  next_ += bytes;
  left_ -= bytes;
  return room;
}

std::string_view RecordTexts::store(std::string_view text) {
  if (text.empty()) return {};
  char* const room = static_cast<char*>(allocate(text.size(), 1));
  std::memcpy(room, text.data(), text.size());
  return {room, text.size()};
}

std::span<const std::string_view> RecordTexts::store(std::span<const std::string_view> list) {
  if (list.empty()) return {};
  void* const room = allocate(list.size_bytes(), alignof(std::string_view));
  auto* const first = static_cast<std::string_view*>(room);
  std::uninitialized_copy(list.begin(), list.end(), first);
  return {first, list.size()};
}

const LocationHead* RecordTexts::store(const LocationHead& head) {
  void* const room = allocate(sizeof(LocationHead), alignof(LocationHead));
  return ::new (room) LocationHead(head);
}

void RecordTexts::keep(std::shared_ptr<const RecordTexts> other) {
  if (!other || other.get() == this) return;
  // Records that move one after the other mostly come from one walk and share its store.
  if (!kept_.empty() && kept_.back() == other) return;
  kept_.push_back(std::move(other));
}

void append_paragraph_location(const Paragraph& paragraph, std::string& out) {
  const LocationHead* const head = paragraph.location_head;
  if (head == nullptr) return;
  // The head is held innermost first and read outermost first: its length is counted, then it
  // is written from its end.
  std::size_t length = 0;
  for (const LocationHead* at = head; at != nullptr; at = at->outer) {
    length += at->text.size() + (at->outer != nullptr ? kLocationSeparator.size() : 0);
  }
  out.resize(out.size() + length);
  char* end = out.data() + out.size();
  for (const LocationHead* at = head; at != nullptr; at = at->outer) {
    end = std::copy_backward(at->text.begin(), at->text.end(), end);
    if (at->outer != nullptr) {
      end = std::copy_backward(kLocationSeparator.begin(), kLocationSeparator.end(), end);
    }
  }
  if (!paragraph.location_numbered) return;
  // "第N段", wrapped for tables and text boxes, after the headings or the story's name.
  if (head->story) {
    out += ' ';
  } else {
    out += kLocationSeparator;
  }
  if (paragraph.in_textbox) out += "文本框内 ";
  if (paragraph.table_depth > 0) out += "表格内 ";
  out += "第";
  append_decimal(out, std::uint64_t{paragraph.index} + 1);
  out += "段";
}

std::string paragraph_location(const Paragraph& paragraph) {
  std::string location;
  append_paragraph_location(paragraph, location);
  return location;
}

BlockContext block_context_root(std::string_view label, std::string_view part) {
  BlockContext context;
  context.label = label;
  context.part = part;
  return context;
}

namespace {

// The w:p elements of a story's part: a bound on its records, known before the walk so that the
// list is allocated once rather than grown record by record, moving every record at each step.
std::size_t paragraph_elements(const XmlDocument& tree) {
  std::size_t paragraphs = 0;
  const std::size_t nodes = tree.node_count();
  for (std::size_t id = 0; id < nodes; ++id) {
    if (is_w(tree.node(static_cast<XmlNodeId>(id)), "p")) ++paragraphs;
  }
  return paragraphs;
}

// What a person calls the story of a part: location texts never show a part's file name, which
// means nothing to someone reading the findings. A part in no known role keeps its label.
// A walk of many stories indexes the header and footer parts, which a package may hold by the
// thousand; a walk of one story looks its part up in the lists.
class StoryNames {
 public:
  StoryNames(const DocumentParts& parts, bool indexed) : parts_(parts), indexed_(indexed) {
    if (!indexed) return;
    for (const PartName& name : parts.headers) headers_.insert(name);
    for (const PartName& name : parts.footers) footers_.insert(name);
  }

  std::string_view of(std::string_view label, std::string_view part) const {
    if (label == "document" && part == parts_.main) return "正文";
    if (among(parts_.headers, headers_, part)) return "页眉";
    if (among(parts_.footers, footers_, part)) return "页脚";
    if (parts_.footnotes && part == *parts_.footnotes) return "脚注";
    if (parts_.endnotes && part == *parts_.endnotes) return "尾注";
    if (parts_.comments && part == *parts_.comments) return "批注";
    return label;
  }

 private:
  bool among(const std::vector<PartName>& names, const std::unordered_set<std::string_view>& index,
             std::string_view part) const {
    if (indexed_) return index.contains(part);
    return std::find(names.begin(), names.end(), part) != names.end();
  }

  const DocumentParts& parts_;
  bool indexed_;
  std::unordered_set<std::string_view> headers_;
  std::unordered_set<std::string_view> footers_;
};

// Appends the story's records to `out`, so that the stories of a document fill one list without
// moving each record again.
Result<void> walk_story_into(const DocumentParts& parts, const StoryNames& names,
                             std::string_view label, const PartName& part,
                             const OutlineLevelFn& outline,
                             const std::shared_ptr<RecordTexts>& texts,
                             std::vector<Paragraph>& out) {
  Result<const XmlDocument*> tree = part_xml(parts, part);
  if (!tree.ok()) return fail(tree.error());

  const XmlNode root = (*tree)->root_element();
  // One head names the story for all its records above every heading.
  const LocationHead* const story_head =
      texts->store({nullptr, texts->store(names.of(label, part)), true});
  WalkState state{label, story_head,          {},    outline,
                  0,     label == "document", texts, parts.package->stop_poll};
  // The records view their story's label and part, kept once per story.
  const BlockContext context = block_context_root(texts->store(label), texts->store(part));

  if (is_note_story(label)) {
    // Each note or comment is a container of its own; the index runs on across them.
    auto visit = [&](XmlNode item) { walk_body(state, item, context, out); };
    wml::for_each_content_child(root, visit);
  } else {
    XmlNode container = root;
    if (state.is_document) {
      if (XmlNode body = root.child(ns::w, "body")) container = body;
    }
    walk_body(state, container, context, out);
  }
  if (state.stop.stopped()) return fail(std::string(kStoppedMessage));
  return {};
}

// One story's records in a list of its own, sized before the walk.
Result<std::vector<Paragraph>> walk_one_story(const DocumentParts& parts, const StoryNames& names,
                                              std::string_view label, const PartName& part,
                                              const OutlineLevelFn& outline,
                                              const std::shared_ptr<RecordTexts>& texts) {
  std::vector<Paragraph> out;
  if (Result<const XmlDocument*> tree = part_xml(parts, part); tree.ok()) {
    out.reserve(paragraph_elements(**tree));
  }
  if (Result<void> walked = walk_story_into(parts, names, label, part, outline, texts, out);
      !walked.ok()) {
    return fail(std::move(walked).error());
  }
  return out;
}

}  // namespace

Result<std::vector<Paragraph>> walk_story(const DocumentParts& parts, std::string_view label,
                                          const PartName& part, const OutlineLevelFn& outline) {
  return walk_one_story(parts, StoryNames(parts, false), label, part, outline,
                        std::make_shared<RecordTexts>());
}

Result<std::vector<std::vector<Paragraph>>> walk_each_story(const DocumentParts& parts,
                                                            std::span<const StoryRef> stories,
                                                            const OutlineLevelFn& outline) {
  std::vector<std::vector<Paragraph>> walked;
  walked.reserve(stories.size());
  const StoryNames names(parts, true);
  const auto texts = std::make_shared<RecordTexts>();
  for (const StoryRef& story : stories) {
    Result<std::vector<Paragraph>> records =
        walk_one_story(parts, names, story.label, story.part, outline, texts);
    if (!records.ok()) return fail(std::move(records).error());
    walked.push_back(std::move(*records));
  }
  return walked;
}

Result<std::vector<Paragraph>> walk_all_stories(const DocumentParts& parts,
                                                const OutlineLevelFn& outline) {
  return walk_all_stories(parts, outline, kMaxParagraphRecords);
}

Result<std::vector<Paragraph>> walk_all_stories(const DocumentParts& parts,
                                                const OutlineLevelFn& outline,
                                                std::size_t max_records) {
  const std::vector<StoryRef> stories = list_stories(parts);
  // A part that does not parse ends the walk below, in story order.
  std::size_t expected = 0;
  for (const StoryRef& story : stories) {
    Result<const XmlDocument*> tree = part_xml(parts, story.part);
    if (tree.ok()) expected = std::min(expected + paragraph_elements(**tree), max_records);
  }
  std::vector<Paragraph> all;
  all.reserve(expected);
  const auto texts = std::make_shared<RecordTexts>();
  const StoryNames names(parts, true);
  for (const StoryRef& story : stories) {
    Result<void> walked =
        walk_story_into(parts, names, story.label, story.part, outline, texts, all);
    if (!walked.ok()) return fail(std::move(walked).error());
    // A crafted package of many large header parts would otherwise ask for more paragraph
    // records than memory holds.
    if (all.size() > max_records) {
      return fail(with_resave_advice(
          fmt::format("文档段落数超过上限 {}，疑似人为构造，拒绝处理。", max_records)));
    }
  }
  return all;
}

// ---- Wrapper helpers --------------------------------------------------------------------------

void children_through_wrappers(XmlNode element, std::vector<XmlNode>& out) {
  auto append = [&out](XmlNode child) { out.push_back(child); };
  wml::for_each_content_child(element, append);
}

std::vector<XmlNode> children_through_wrappers(XmlNode element) {
  std::vector<XmlNode> out;
  children_through_wrappers(element, out);
  return out;
}

XmlNode parent_through_wrappers(XmlNode element) {
  XmlNode ancestor = element.parent();
  while (ancestor.is_element()) {
    const std::string_view local = ancestor.local_name();
    const std::string_view uri = ancestor.namespace_uri();
    const bool wrapper =
        (uri == ns::w && (local == "sdt" || local == "sdtContent" || local == "customXml")) ||
        (uri == ns::mc &&
         (local == "AlternateContent" || local == "Choice" || local == "Fallback"));
    if (!wrapper) return ancestor;
    ancestor = ancestor.parent();
  }
  return {};
}

void collect_textbox_contents(XmlNode element, std::vector<XmlNode>& out) {
  for (XmlNode child = element.first_element_child(); child; child = child.next_element_sibling()) {
    const std::string_view local = child.local_name();
    const wml::Wrapper kind = wml::wrapper_kind(child, local);
    if (kind != wml::Wrapper::none) {
      if (XmlNode inner = wml::wrapper_content(child, kind)) collect_textbox_contents(inner, out);
    } else if (is_w(child, local, "txbxContent")) {
      out.push_back(child);
    } else {
      collect_textbox_contents(child, out);
    }
  }
}

// ---- Tables and headings ----------------------------------------------------------------------

bool table_first_row_flag(XmlNode table) {
  XmlNode look = table.child(ns::w, "tblPr").child(ns::w, "tblLook");
  if (!look) return true;
  if (std::optional<std::string_view> first_row = look.attribute(ns::w, "firstRow")) {
    // Only ASCII letters can lower-case into "on" or "true", so ASCII lower-casing decides.
    const std::string_view value = py_strip(*first_row);
    return equals_ascii_ci(value, "1") || equals_ascii_ci(value, "on") ||
           equals_ascii_ci(value, "true");
  }
  if (std::optional<std::string_view> val = look.attribute(ns::w, "val")) {
    if (val->empty()) return false;
    for (char c : *val) {
      if (!is_hex_digit(c)) return false;
    }
    const std::string_view last = val->size() > 8 ? val->substr(val->size() - 8) : *val;
    std::uint32_t bits = 0;
    for (char c : last) bits = (bits << 4) | static_cast<unsigned>(hex_digit_value(c));
    return (bits & 0x0020u) != 0;
  }
  return false;
}

std::optional<std::uint32_t> heading_level_from_style(std::string_view style_id) {
  const std::string_view id = py_strip(style_id);
  static constexpr std::string_view kHeading = "heading";
  static constexpr std::string_view kChineseHeading = "标题";
  std::size_t pos = 0;
  if (id.size() >= kHeading.size() && equals_ascii_ci(id.substr(0, kHeading.size()), kHeading)) {
    pos = kHeading.size();
  } else if (id.starts_with(kChineseHeading)) {
    pos = kChineseHeading.size();
  } else {
    return std::nullopt;
  }
  while (pos < id.size()) {
    std::size_t next = pos;
    if (!is_py_space(utf8_next(id, next))) break;
    pos = next;
  }
  if (pos + 1 != id.size()) return std::nullopt;
  const char digit = id[pos];
  if (digit < '1' || digit > '9') return std::nullopt;
  return static_cast<std::uint32_t>(digit - '0');
}

std::optional<std::uint32_t> paragraph_heading_level(const Paragraph& paragraph) {
  XmlNode style = paragraph_properties(paragraph).child(ns::w, "pStyle");
  std::optional<std::string_view> id = style.attribute(ns::w, "val");
  if (!id) return std::nullopt;
  return heading_level_from_style(*id);
}

std::optional<std::uint32_t> heading_level_closure(const Paragraph& paragraph) {
  return paragraph_heading_level(paragraph);
}

}  // namespace velqor
