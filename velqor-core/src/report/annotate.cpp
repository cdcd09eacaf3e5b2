#include "report/annotate.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "model/walker.h"
#include "report/package_write.h"
#include "system/system_error.h"
#include "xml/escape.h"
#include "xml/xml_ns.h"

namespace velqor {
namespace {

constexpr std::string_view kBodyLabel = "document";
// The comment prefix taken when w is free, and the stem of the one taken when w is bound elsewhere.
constexpr std::string_view kCommentPrefix = "w";
constexpr std::string_view kFallbackCommentPrefix = "velqorw";

// Findings of one part label, by paragraph index, each list in anchored order.
struct FindingGroup {
  std::string part;
  std::map<std::uint32_t, std::vector<const Finding*>> by_paragraph;
};

// Hands out consecutive comment ids; running past the largest signed 64-bit id is an error, not
// a wrap-around to a negative id that would collide with existing ones.
class CommentIds {
 public:
  void take_over(std::int64_t existing) {
    if (!largest_ || existing > *largest_) largest_ = existing;
  }
  Result<std::int64_t> next() {
    std::int64_t id = 0;
    if (largest_) {
      if (*largest_ == std::numeric_limits<std::int64_t>::max()) {
        return fail(fmt::format("已有批注的编号已达上限（{}），无法再添加批注。", *largest_));
      }
      id = *largest_ + 1;
    }
    largest_ = id;
    return id;
  }

 private:
  std::optional<std::int64_t> largest_;
};

// An optional "+" or "-" and then decimal digits only, within the signed 64-bit range.
std::optional<std::int64_t> parse_comment_id(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::string_view parsed = text.front() == '+' ? digits : text;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), value);
  if (error != std::errc() || end != parsed.data() + parsed.size()) return std::nullopt;
  return value;
}

std::string prefixed_declaration(std::string_view prefix, std::string_view uri) {
  return fmt::format(R"( xmlns:{}="{}")", prefix, xml_escaped(uri, kXmlAttribute));
}

struct ExistingComments {
  std::vector<std::string> elements;  // exact texts, in document order
  CommentsNamespace ns;
};

// The comments the source has, as text, and the namespace setup of the new comments root.
Result<ExistingComments> read_existing_comments(const DocumentParts& parts, CommentIds& ids) {
  ExistingComments out;
  if (!parts.comments) {
    out.ns.prefix = kCommentPrefix;
    out.ns.declarations = prefixed_declaration(kCommentPrefix, ns::w);
    return out;
  }
  Result<std::string_view> text = part_text(*parts.package, *parts.comments);
  if (!text) return fail(text.error());
  Result<const XmlDocument*> doc = part_xml(parts, *parts.comments);
  if (!doc) return fail(doc.error());
  XmlNode root = (*doc)->root_element();
  for (XmlNode child : root.element_children()) {
    if (!child.is(ns::w, "comment")) continue;
    std::optional<std::string_view> id_text = child.attribute(ns::w, "id");
    if (!id_text) continue;
    std::optional<std::int64_t> id = parse_comment_id(*id_text);
    if (!id) continue;
    ids.take_over(*id);
    const XmlByteRange range = child.range();
    out.elements.emplace_back(text->substr(range.begin, range.size()));
  }

  std::optional<std::string_view> main_prefix;
  const std::vector<XmlNamespaceBinding> in_scope = root.namespaces_in_scope();
  std::unordered_set<std::string_view> prefixes;
  prefixes.reserve(in_scope.size());
  for (const XmlNamespaceBinding& binding : in_scope) {
    if (binding.prefix) {
      out.ns.declarations += prefixed_declaration(*binding.prefix, binding.uri);
      prefixes.insert(*binding.prefix);
      if (!main_prefix && binding.uri == ns::w) main_prefix = *binding.prefix;
    } else {
      out.ns.declarations += fmt::format(R"( xmlns="{}")", xml_escaped(binding.uri, kXmlAttribute));
    }
  }
  if (main_prefix) {
    out.ns.prefix = *main_prefix;
    return out;
  }
  const auto taken = [&](std::string_view p) { return prefixes.contains(p); };
  std::string prefix(kCommentPrefix);
  if (taken(prefix)) {
    prefix = kFallbackCommentPrefix;
    // A root that binds even the fallback prefix elsewhere must not get it declared twice.
    for (unsigned n = 2; taken(prefix); ++n)
      prefix = fmt::format("{}{}", kFallbackCommentPrefix, n);
  }
  out.ns.declarations += prefixed_declaration(prefix, ns::w);
  out.ns.prefix = std::move(prefix);
  return out;
}

std::string start_marker(std::int64_t id) {
  return fmt::format(R"(<w:commentRangeStart xmlns:w="{0}" w:id="{1}"/>)", ns::w, id);
}

std::string end_marker(std::int64_t id) {
  return fmt::format(
      R"(<w:commentRangeEnd xmlns:w="{0}" w:id="{1}"/><w:r xmlns:w="{0}"><w:commentReference w:id="{1}"/></w:r>)",
      ns::w, id);
}

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool on_char_boundary(std::string_view text, std::size_t pos) {
  return pos == text.size() ||
         (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80);
}

// The anchors of one paragraph's comments as edits of the main part text.
void anchor_paragraph(const Paragraph& paragraph, const std::vector<std::int64_t>& ids,
                      std::string_view text, std::vector<Insertion>& insertions) {
  const std::vector<RunRef>& runs = paragraph_runs(paragraph);
  if (!runs.empty()) {
    const std::size_t start = runs.front().element.range().begin;
    const std::size_t end = runs.back().element.range().end;
    // All starts, then all ends: the order the edits are applied in, so that a run's edits come
    // sorted already.
    for (std::int64_t id : ids) insertions.push_back({start_marker(id), start, start});
    for (std::int64_t id : ids) insertions.push_back({end_marker(id), end, end});
    return;
  }
  const XmlNode node = paragraph.node;
  if (!node) return;
  const XmlByteRange range = node.range();
  const std::size_t s = range.begin;
  const std::size_t e = range.end;
  if (e < s || e > text.size() || !on_char_boundary(text, s) || !on_char_boundary(text, e)) return;
  const std::string_view element = text.substr(s, e - s);

  std::string block;
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    block += start_marker(*it);
    block += end_marker(*it);
  }

  std::string_view trimmed = element;
  while (!trimmed.empty() && is_xml_space(trimmed.back())) trimmed.remove_suffix(1);
  if (trimmed.size() >= 2 && trimmed.substr(trimmed.size() - 2) == "/>") {
    // Closed with the paragraph's own name as written, so the end tag matches its start tag
    // whichever prefix (or none) the document used for it.
    const std::size_t close = element.rfind("/>");
    std::string replaced(element.substr(0, close));
    replaced += '>';
    replaced += block;
    replaced += fmt::format("</{}>", node.qualified_name());
    insertions.push_back({std::move(replaced), s, e});
    return;
  }
  if (XmlNode properties = node.child(ns::w, "pPr")) {
    const std::size_t at = properties.range().end;
    insertions.push_back({std::move(block), at, at});
    return;
  }
  std::size_t at = 0;
  if (XmlNode first = node.first_child()) {
    at = first.range().begin;
  } else {
    const std::size_t close = element.rfind("</");
    if (close == std::string_view::npos) return;
    at = s + close;
  }
  if (at < s || at > e) return;
  insertions.push_back({std::move(block), at, at});
}

Status create_output_folder(const std::filesystem::path& output) {
  const std::filesystem::path folder = output.parent_path();
  if (folder.empty()) return {};
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail("创建输出目录失败：" + system_error_text(error));
  return {};
}

// The anchored findings by part label, then paragraph; the body's group comes first, even empty.
std::vector<FindingGroup> group_by_part(const std::vector<Finding>& anchored, WriteWatch& watch) {
  std::vector<FindingGroup> groups;
  groups.push_back({std::string(kBodyLabel), {}});
  // Each label's place in `groups`. The keys view the findings' own labels (or the constant),
  // never the groups' strings, which move as the vector grows.
  std::unordered_map<std::string_view, std::size_t> group_of = {{kBodyLabel, 0}};
  for (const Finding& finding : anchored) {
    if (!watch.advance(1)) break;
    const std::string_view part = finding.location.part;
    const auto [at, added] = group_of.try_emplace(part, groups.size());
    if (added) groups.push_back({std::string(part), {}});
    groups[at->second].by_paragraph[finding.location.paragraph_index].push_back(&finding);
  }
  return groups;
}

// The new comments and the body paragraph each belongs to, in the order made.
struct NewComments {
  std::vector<std::string> elements;
  std::map<std::uint32_t, std::vector<std::int64_t>> ids_by_paragraph;
};

// One comment per body paragraph with findings.
Status comment_body_paragraphs(const AnnotateSource& source, const FindingGroup& body_group,
                               std::size_t body_size, std::string_view prefix, CommentIds& ids,
                               NewComments& made, AnnotateOutcome& outcome, WriteWatch& watch) {
  for (const auto& [index, findings] : body_group.by_paragraph) {
    if (index >= body_size) {
      outcome.notes.push_back(fmt::format("正文第 {} 段不存在，已跳过", index));
      continue;
    }
    Result<std::int64_t> id = ids.next();
    if (!id) return fail(id.error());
    std::string comment = comment_head(prefix, *id, source);
    for (std::size_t i = 0; i < findings.size(); ++i) {
      comment += comment_paragraph_xml(prefix, finding_comment_text(*findings[i]), i == 0);
    }
    comment += fmt::format("</{}:comment>", prefix);
    made.elements.push_back(std::move(comment));
    made.ids_by_paragraph[index].push_back(*id);
    outcome.comments_written += 1;
    outcome.issues_anchored += findings.size();
    if (!watch.advance(findings.size())) return fail(kWritingStopped);
  }
  return {};
}

// What cannot carry a comment of its own (findings of other stories, rules past the anchor
// limit) is summed up in one overview comment on the first body paragraph.
Status comment_overview(const AnnotateSource& source, const std::vector<FindingGroup>& groups,
                        bool has_body, const OverviewContext& overview, std::string_view prefix,
                        CommentIds& ids, NewComments& made, AnnotateOutcome& outcome) {
  std::vector<const Finding*> unanchorable;
  for (std::size_t g = 1; g < groups.size(); ++g) {
    for (const auto& entry : groups[g].by_paragraph) {
      unanchorable.insert(unanchorable.end(), entry.second.begin(), entry.second.end());
    }
  }
  if (unanchorable.empty() && overview.capped_groups.empty()) return {};
  if (has_body) {
    Result<std::int64_t> id = ids.next();
    if (!id) return fail(id.error());
    made.elements.push_back(
        overview_comment(source, prefix, *id, overview, unanchorable, outcome.issues_anchored));
    made.ids_by_paragraph[0].push_back(*id);
    outcome.comments_written += 1;
  }
  outcome.redirected = unanchorable.size();
  return {};
}

// The comment anchors of every commented paragraph, as edits of the main part's text.
std::vector<Insertion> anchor_comments(std::string_view main_text, std::span<const Paragraph> body,
                                       const NewComments& made, WriteWatch& watch) {
  std::vector<Insertion> insertions;
  for (const auto& [index, comment_ids] : made.ids_by_paragraph) {
    anchor_paragraph(body[index], comment_ids, main_text, insertions);
    if (!watch.advance(1)) break;
  }
  return insertions;
}

// The steps after the output folder, over the body paragraphs of the parts: the copy written,
// not yet in place.
Result<PendingAnnotation> annotate_body(const AnnotateSource& source, const DocumentParts& parts,
                                        std::span<const Paragraph> body,
                                        const std::vector<Finding>& anchored,
                                        const std::filesystem::path& output,
                                        const OverviewContext& overview,
                                        const std::function<void()>& body_done, WriteWatch& watch) {
  // Each finding is counted twice: as it is grouped, and as its comment is made.
  if (!watch.begin_stage(kCommentsMadeShare, 2 * std::uint64_t{anchored.size()})) {
    return fail(kWritingStopped);
  }
  CommentIds ids;
  Result<ExistingComments> existing = read_existing_comments(parts, ids);
  if (!existing) return fail(existing.error());
  const std::string_view prefix = existing->ns.prefix;

  const std::vector<FindingGroup> groups = group_by_part(anchored, watch);
  if (watch.stopped()) return fail(kWritingStopped);
  AnnotateOutcome outcome;
  NewComments made;
  if (Status ok = comment_body_paragraphs(source, groups.front(), body.size(), prefix, ids, made,
                                          outcome, watch);
      !ok) {
    return fail(ok.error());
  }
  if (Status ok =
          comment_overview(source, groups, !body.empty(), overview, prefix, ids, made, outcome);
      !ok) {
    return fail(ok.error());
  }

  // Existing comments first, then the new ones in the order made.
  std::vector<std::string> comment_list = std::move(existing->elements);
  comment_list.reserve(comment_list.size() + made.elements.size());
  for (std::string& comment : made.elements) comment_list.push_back(std::move(comment));

  Result<std::string_view> main_text = part_text(*parts.package, parts.main);
  if (!main_text) return fail(main_text.error());
  // The main part goes out as pieces of its source text and the anchors, never copied whole.
  if (!watch.begin_stage(kAnchorsMadeShare, made.ids_by_paragraph.size())) {
    return fail(kWritingStopped);
  }
  std::vector<Insertion> insertions = anchor_comments(*main_text, body, made, watch);
  if (watch.stopped()) return fail(kWritingStopped);
  if (body_done) body_done();
  std::string built;
  const std::vector<std::string_view> document_pieces =
      insertion_pieces(*main_text, insertions, built);
  // So is the comments part.
  CommentsPartEnds ends;
  const std::vector<std::string_view> comments_pieces =
      comments_part_pieces(existing->ns, comment_list, ends);
  Result<PendingOutput> written =
      write_pending_annotated_package(parts, document_pieces, comments_pieces, output, &watch,
                                      1 - kCommentsMadeShare - kAnchorsMadeShare);
  if (!written) return fail(written.error());
  return PendingAnnotation{std::move(outcome), std::move(*written)};
}

// The outcome with the copy put in place.
Result<AnnotateOutcome> placed(Result<PendingAnnotation> annotated) {
  if (!annotated) return fail(annotated.error());
  Result<std::filesystem::path> path = place_output(std::move(annotated->copy));
  if (!path) return fail(packaging_failed(path.error()));
  annotated->outcome.docx_path = std::move(*path);
  return std::move(annotated->outcome);
}

}  // namespace

std::span<const Paragraph> main_story_paragraphs(const DocumentParts& parts,
                                                 std::span<const Paragraph> all) {
  // The main story is walked first and its records are numbered from 0; the next story starts
  // again at 0 (a header could even carry the label "document").
  std::size_t count = 0;
  PartMatch main_part(parts.main);
  while (count < all.size() && all[count].index == count && all[count].label == kBodyLabel &&
         main_part(all[count])) {
    ++count;
  }
  return all.first(count);
}

Result<AnnotateOutcome> annotate_document(const AnnotateSource& source, const DocumentParts& parts,
                                          const std::vector<Finding>& anchored,
                                          const std::filesystem::path& output,
                                          const OverviewContext& overview) {
  if (Status created = create_output_folder(output); !created) return fail(created.error());
  // The body paragraphs, indexed as the check context indexes the story "document".
  Result<std::vector<Paragraph>> walked =
      walk_story(parts, kBodyLabel, parts.main, OutlineLevelFn(paragraph_heading_level));
  if (!walked) return fail(walked.error());
  WriteWatch unwatched;
  return placed(annotate_body(
      source, parts, *walked, anchored, output, overview,
      [&walked] { std::vector<Paragraph>().swap(*walked); }, unwatched));
}

Result<AnnotateOutcome> annotate_document(
    const AnnotateSource& source, const DocumentParts& parts, std::span<const Paragraph> body,
    const std::vector<Finding>& anchored, const std::filesystem::path& output,
    const OverviewContext& overview, const std::function<void()>& body_done, WriteWatch* watch) {
  return placed(
      annotate_pending_document(source, parts, body, anchored, output, overview, body_done, watch));
}

Result<PendingAnnotation> annotate_pending_document(
    const AnnotateSource& source, const DocumentParts& parts, std::span<const Paragraph> body,
    const std::vector<Finding>& anchored, const std::filesystem::path& output,
    const OverviewContext& overview, const std::function<void()>& body_done, WriteWatch* watch) {
  if (Status created = create_output_folder(output); !created) return fail(created.error());
  WriteWatch unwatched;
  return annotate_body(source, parts, body, anchored, output, overview, body_done,
                       watch != nullptr ? *watch : unwatched);
}

}  // namespace velqor
