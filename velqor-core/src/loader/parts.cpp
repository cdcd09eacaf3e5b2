/*
 * Finds the document's parts through its relationships and hands out their parsed XML. Each
 * source's relationships part is read once into rels_cache and shared, and the lookup helpers
 * filter that list by id or type. collect_standard_parts uses them to find the main part and the
 * parts the main part and the root name, then creates one empty xml_cache cell per indexed part.
 * part_xml parses a part on first request from part_text's cached text and keeps the tree until
 * release_part_xml drops it; document_body reaches the main part's body through it. Story parts
 * are chosen by the content types read when the package was opened.
 */
#include "loader/parts.h"

#include <unordered_map>
#include <unordered_set>

#include "loader/refusal.h"
#include "system/program_error.h"
#include "text/pystr.h"
#include "text/text_case.h"

namespace velqor {
namespace {

// What a main part's content type ends with; macro-enabled documents and templates differ.
constexpr std::string_view kMainContentTypeSuffix = "wordprocessingml.document.main+xml";
// What the content types of header and footer parts end with.
constexpr std::string_view kHeaderContentTypeSuffix = "wordprocessingml.header+xml";
constexpr std::string_view kFooterContentTypeSuffix = "wordprocessingml.footer+xml";

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

// An Override for the exact name wins; otherwise the text after the last "." is lower-cased and
// looked up among the Defaults, so "word/image1.PNG" finds a "png" default. A name with no dot is
// looked up whole. An unknown type gives an empty view, which no suffix test in this file matches.
std::string_view content_type_of(const DocxPackage& package, const PartName& name) {
  if (auto it = package.override_types.find(name); it != package.override_types.end()) {
    return it->second;
  }
  const std::string_view text = name;
  std::size_t dot = text.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? text : text.substr(dot + 1);
  if (auto it = package.default_types.find(py_lower(ext)); it != package.default_types.end()) {
    return it->second;
  }
  return {};
}

namespace {

// The header (or footer) parts the main part's relationships of `type` name, each once, in the
// order of their first relationship. Only a part whose content type says it is a header (footer)
// counts: a relationship naming the main part, a part of another kind, or a part already named
// makes no story, so no part is walked and checked more than once however many relationships or
// sections name it.
Result<std::vector<PartName>> story_parts_of_type(const DocxPackage& package, const PartName& main,
                                                  std::string_view type,
                                                  std::string_view content_type_suffix) {
  Result<std::vector<PartName>> targets = rel_targets_by_type(package, main, type);
  if (!targets) return fail(targets.error());
  std::vector<PartName> parts;
  // seen views the names held in *targets, which lives until the function returns.
  std::unordered_set<std::string_view> seen;
  for (const PartName& target : *targets) {
    if (target == main || !ends_with(content_type_of(package, target), content_type_suffix)) {
      continue;
    }
    if (seen.insert(target).second) parts.push_back(target);
  }
  return parts;
}

}  // namespace

// A source read before returns its cached list with no new read; a source with no relationships
// part gets an empty list, which is cached too. On a read or parse failure nothing is put in
// rels_cache, so a later call tries again.
Result<RelationshipList> read_relationships(const DocxPackage& package, const PartName& source) {
  if (auto it = package.rels_cache.find(source); it != package.rels_cache.end()) return it->second;
  std::vector<Relationship> list;
  const PartName rels_name = rels_part_name(source);
  if (part_exists(package, rels_name)) {
    Result<std::string_view> text = part_text(package, rels_name);
    if (!text) return fail(text.error());
    Result<XmlDocument> doc = parse_xml_part(rels_name, *text);
    if (!doc) return fail(with_resave_advice(doc.error()));
    // An id seen again replaces the earlier relationship in place: the list keeps first-seen order
    // with last-written content. Elements with no Id all count as the empty id and so share one
    // entry.
    std::unordered_map<std::string_view, std::size_t> position_of_id;
    auto visit = [&](XmlNode element) {
      if (element.local_name() != "Relationship") return;
      Relationship rel;
      rel.id = std::string(element.attribute("Id").value_or(""));
      rel.rel_type = std::string(element.attribute("Type").value_or(""));
      rel.target = std::string(element.attribute("Target").value_or(""));
      rel.external = element.attribute("TargetMode").value_or("") == "External";
      // The id view points into the document text, which outlives this loop.
      std::string_view id_key = element.attribute("Id").value_or("");
      auto [pos, inserted] = position_of_id.try_emplace(id_key, list.size());
      if (inserted) {
        list.push_back(std::move(rel));
      } else {
        list[pos->second] = std::move(rel);
      }
    };
    // The root itself is visited too, and Relationship elements are taken at any depth, not only
    // as the root's children.
    if (XmlNode root = doc->root_element()) {
      visit(root);
      for (XmlNode element : root.descendant_elements()) visit(element);
    }
    // Only the relationships kept are resolved: an id written many times costs one resolution.
    for (Relationship& rel : list) {
      if (rel.external) continue;
      rel.part = resolve_rel_target(source, rel.target);
      rel.part_exists = part_exists(package, rel.part);
    }
  }
  // The flag turns a re-entered cache insertion into a program error instead of a silent clash.
  if (package.rels_borrowed) program_error("the relationship cache is already in use");
  package.rels_borrowed = true;
  RelationshipList shared = std::make_shared<const RelationshipSet>(std::move(list));
  package.rels_cache.emplace(source, shared);
  package.rels_borrowed = false;
  return shared;
}

// An unknown id, an external relationship, or a target the package does not hold gives a null
// pointer, not a failure; only an unreadable relationships part fails. The pointer points into the
// shared set that rels_cache holds.
Result<const PartName*> rel_target_by_id(const DocxPackage& package, const PartName& source,
                                         std::string_view id) {
  Result<RelationshipList> rels = read_relationships(package, source);
  if (!rels) return fail(rels.error());
  const Relationship* rel = (*rels)->find(id);
  if (rel == nullptr || rel->external || !rel->part_exists) return nullptr;
  return &rel->part;
}

// Targets come in document order and repeat when several relationships name one part; a target the
// package does not hold is skipped without a message.
Result<std::vector<PartName>> rel_targets_by_type(const DocxPackage& package,
                                                  const PartName& source, std::string_view type) {
  Result<RelationshipList> rels = read_relationships(package, source);
  if (!rels) return fail(rels.error());
  std::vector<PartName> out;
  for (const Relationship& rel : **rels) {
    if (rel.rel_type != type || rel.external) continue;
    if (rel.part_exists) out.push_back(rel.part);
  }
  return out;
}

Result<std::optional<PartName>> first_rel_target_by_type(const DocxPackage& package,
                                                         const PartName& source,
                                                         std::string_view type) {
  // The first such target in document order; none when no internal relationship of the type names
  // an existing part.
  Result<std::vector<PartName>> all = rel_targets_by_type(package, source, type);
  if (!all) return fail(all.error());
  if (all->empty()) return std::optional<PartName>();
  return std::optional<PartName>(std::move(all->front()));
}

// The first root relationship of the officeDocument type naming an existing part wins. Failing
// that, the first part in byte-wise name order whose content type ends with the main suffix is
// taken: with parts "a.xml" and "word/document.xml" both typed main, "a.xml" is chosen.
Result<PartName> find_main_part(const DocxPackage& package) {
  const PartName root;
  Result<RelationshipList> rels = read_relationships(package, root);
  if (!rels) return fail(rels.error());
  for (const Relationship& rel : **rels) {
    if (rel.rel_type != kRelTypeOfficeDocument || rel.external) continue;
    if (rel.part_exists) return rel.part;
  }
  for (const auto& entry : package.part_index) {
    if (ends_with(content_type_of(package, entry.first), kMainContentTypeSuffix))
      return entry.first;
  }
  return fail(with_resave_advice("找不到主文档部件。该文件可能不是 Word 文档，或包结构已损坏。"));
}

Result<DocumentParts> collect_standard_parts(const DocxPackage& package) {
  DocumentParts parts;
  parts.package = &package;
  Result<PartName> main = find_main_part(package);
  if (!main) return fail(main.error());
  parts.main = std::move(*main);

  // Each row pairs a field with a relationship type; the first existing target of that type fills
  // the field, later ones are ignored, and none leaves the field empty.
  struct Single {
    std::optional<PartName>* field;
    std::string_view type;
  };
  const Single from_main[] = {
      {&parts.styles, kRelTypeStyles},        {&parts.numbering, kRelTypeNumbering},
      {&parts.settings, kRelTypeSettings},    {&parts.theme, kRelTypeTheme},
      {&parts.font_table, kRelTypeFontTable}, {&parts.footnotes, kRelTypeFootnotes},
      {&parts.endnotes, kRelTypeEndnotes},    {&parts.comments, kRelTypeComments},
  };
  for (const Single& s : from_main) {
    auto target = first_rel_target_by_type(package, parts.main, s.type);
    if (!target) return fail(target.error());
    *s.field = std::move(*target);
  }
  auto headers = story_parts_of_type(package, parts.main, kRelTypeHeader, kHeaderContentTypeSuffix);
  if (!headers) return fail(headers.error());
  parts.headers = std::move(*headers);
  auto footers = story_parts_of_type(package, parts.main, kRelTypeFooter, kFooterContentTypeSuffix);
  if (!footers) return fail(footers.error());
  parts.footers = std::move(*footers);

  // Core, extended and custom properties hang off the package root, not the main part.
  const Single from_root[] = {
      {&parts.core_props, kRelTypeCoreProperties},
      {&parts.app_props, kRelTypeExtendedProperties},
      {&parts.custom_props, kRelTypeCustomProperties},
  };
  for (const Single& s : from_root) {
    auto target = first_rel_target_by_type(package, PartName(), s.type);
    if (!target) return fail(target.error());
    *s.field = std::move(*target);
  }
  // One empty cell per indexed part, made here so that part_xml only ever finds cells and never
  // inserts; map nodes keep each cell at a fixed address.
  for (const auto& entry : package.part_index) {
    parts.xml_cache.try_emplace(parts.xml_cache.end(), entry.first);  // keys arrive in order
  }
  return parts;
}

// The file name without its last extension, after trailing slashes are removed: "word/header2.xml"
// gives "header2", "a.b.xml" gives "a.b". A name whose only dot leads it, such as ".rels", is kept
// whole.
std::string story_label(std::string_view part_name) {
  while (!part_name.empty() && part_name.back() == '/') part_name.remove_suffix(1);
  std::size_t slash = part_name.rfind('/');
  std::string_view file = slash == std::string_view::npos ? part_name : part_name.substr(slash + 1);
  std::size_t dot = file.rfind('.');
  if (dot != std::string_view::npos && dot != 0) return std::string(file.substr(0, dot));
  return std::string(file);
}

// The main part comes first as "document", then headers and footers in relationship order, then
// footnotes, endnotes and comments when present.
std::vector<StoryRef> list_stories(const DocumentParts& parts) {
  std::vector<StoryRef> stories;
  stories.push_back({"document", parts.main});
  for (const PartName& h : parts.headers) stories.push_back({story_label(h), h});
  for (const PartName& f : parts.footers) stories.push_back({story_label(f), f});
  for (const auto* part : {&parts.footnotes, &parts.endnotes, &parts.comments}) {
    if (*part) stories.push_back({story_label(**part), **part});
  }
  return stories;
}

// A read or decode failure keeps part_text's message as it is; only a parse failure gets the
// resave advice. Parsing tells the package's stop_poll, so a stop ends here as a failure kept in
// the cell.
void part_xml_init(const DocumentParts& parts, const PartName& name, PartXmlCell& cell) {
  Result<std::string_view> text = part_text(*parts.package, name);
  if (!text) {
    cell.message = std::move(text).error();
    cell.state = PartXmlCell::State::failed;
    return;
  }
  Result<XmlDocument> doc = parse_xml_part(name, *text, &parts.package->stop_poll);
  if (!doc) {
    cell.message = with_resave_advice(doc.error());
    cell.state = PartXmlCell::State::failed;
    return;
  }
  cell.tree = std::make_unique<XmlDocument>(std::move(*doc));
  cell.state = PartXmlCell::State::tree;
}

// A part's tree is parsed at most once while held; a failure is kept in the cell and returned on
// each later call without parsing again.
Result<const XmlDocument*> part_xml(const DocumentParts& parts, const PartName& name) {
  auto it = parts.xml_cache.find(name);
  if (it == parts.xml_cache.end())
    return fail("文档内不存在该部件：" + escape_controls(name.str()));
  PartXmlCell& cell = it->second;
  // Asking for a part while its own tree is being built is a re-entry by the caller, treated as a
  // program error, not a document failure.
  if (cell.state == PartXmlCell::State::filling)
    program_error("a part's tree was asked for while it was being parsed");
  if (cell.state == PartXmlCell::State::empty) {
    cell.state = PartXmlCell::State::filling;
    try {
      part_xml_init(parts, name, cell);
    } catch (...) {
      // Running out of memory is thrown on, not kept as the part's failure: the part is left
      // unread, not being parsed.
      cell.state = PartXmlCell::State::empty;
      throw;
    }
  }
  if (cell.state == PartXmlCell::State::failed) return fail(cell.message);
  return static_cast<const XmlDocument*>(cell.tree.get());
}

// Frees a parsed tree; the cell goes back to empty, so the next part_xml parses again from the
// text part_text still caches. Failed, unfilled or filling cells and unknown names are left
// untouched. A pointer part_xml returned for this part no longer points to a live tree.
void release_part_xml(const DocumentParts& parts, const PartName& name) {
  auto it = parts.xml_cache.find(name);
  if (it == parts.xml_cache.end() || it->second.state != PartXmlCell::State::tree) return;
  it->second.tree.reset();
  it->second.state = PartXmlCell::State::empty;
}

// The first child element of the root that is the Word namespace's body. Without one, a root in
// the Strict namespace gets its own message; any other root, or no root element, is reported as
// damaged.
Result<XmlNode> document_body(const DocumentParts& parts) {
  Result<const XmlDocument*> doc = part_xml(parts, parts.main);
  if (!doc) return fail(doc.error());
  XmlNode root = (*doc)->root_element();
  if (root) {
    for (XmlNode child : root.element_children()) {
      if (child.is(kWordNamespace, "body")) return child;
    }
    // Word writes this namespace when a document is saved as "Strict Open XML": whole, but
    // another vocabulary than the one every check reads.
    if (root.namespace_uri() == kStrictWordNamespace) {
      return fail(
          "这是 Strict Open XML 格式的文档，本程序不支持。请在 Word 中「另存为」，保存类型选「Word "
          "文档 (*.docx)」，再检查另存的文件。");
    }
  }
  return fail(with_resave_advice("主文档缺少 w:body，包结构已损坏。"));
}

}  // namespace velqor
