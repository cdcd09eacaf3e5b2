#include "checks/common/story_names.h"

#include <memory>
#include <optional>
#include <span>
#include <unordered_set>

#include <fmt/format.h>

#include "checks/common/blocks.h"
#include "loader/part_name.h"
#include "xml/xml_ns.h"

namespace velqor {

namespace {

constexpr std::string_view kind_name(std::string_view type) {
  if (type == "first") return "首页";
  if (type == "even") return "偶数页";
  return "";
}

constexpr std::string_view side_name(HeaderFooterSide side) {
  return side == HeaderFooterSide::header ? "页眉" : "页脚";
}

// Part name → the name of the first section reference that shows it (see HeaderFooterNames).
std::unordered_map<std::string, std::string> section_names(const DocumentParts& parts) {
  std::unordered_map<std::string, std::string> names;
  const Result<XmlNode> body = document_body(parts);
  if (!body || !parts.package) return names;
  const Result<RelationshipList> rels = read_relationships(*parts.package, parts.main);
  if (!rels || !*rels) return names;
  // Each relationship is named once: sections that repeat a reference cost no more than it.
  std::unordered_set<const Relationship*> named;
  // The body's own section breaks, numbered as Word numbers its sections.
  const std::vector<SectionEntry> sections = list_sections(*body);
  for (std::size_t k = 0; k < sections.size(); ++k) {
    const std::string section =
        sections.size() > 1 ? fmt::format("第 {} 节", k + 1) : std::string();
    for (XmlNode ref = sections[k].sect_pr.first_element_child(); ref;
         ref = ref.next_element_sibling()) {
      const bool header = ref.is(ns::w, "headerReference");
      if (!header && !ref.is(ns::w, "footerReference")) continue;
      const Relationship* rel = (*rels)->find(ref.attribute(ns::r, "id").value_or(""));
      if (rel == nullptr || rel->external || !named.insert(rel).second) continue;
      const std::string& part = rel->part.str();
      if (names.contains(part)) continue;
      names.emplace(
          part,
          fmt::format("{}{}{}", section, kind_name(ref.attribute(ns::w, "type").value_or("")),
                      side_name(header ? HeaderFooterSide::header : HeaderFooterSide::footer)));
    }
  }
  return names;
}

// The record under its story's new name, kept in `texts`, which it then shares. Its other texts
// (its part's name, its tables' styles) stay where they are: `texts` keeps the store they lie in,
// so a long one is held once however many records of the story view it.
void move_texts(Paragraph& record, const LocationHead* renamed,
                const std::shared_ptr<RecordTexts>& texts) {
  texts->keep(std::move(record.texts));
  record.location_head = renamed;
  record.location_text = {};
  record.texts = texts;
}

}  // namespace

std::string HeaderFooterNames::name_of(std::string_view part, HeaderFooterSide side) const {
  if (!names_) names_ = section_names(parts_);
  const auto named = names_->find(std::string(part));
  if (named != names_->end()) return named->second;
  return std::string(side_name(side));
}

void name_header_footer_paragraphs(const DocumentParts& parts, std::vector<Paragraph>& paragraphs) {
  if (parts.headers.empty() && parts.footers.empty()) return;
  // A package may hold header and footer parts by the thousand.
  std::unordered_set<std::string_view> headers;
  std::unordered_set<std::string_view> footers;
  for (const PartName& name : parts.headers) headers.insert(name.str());
  for (const PartName& name : parts.footers) footers.insert(name.str());
  const HeaderFooterNames names(parts);
  std::shared_ptr<RecordTexts> texts;
  // The records of one story stand together and view one copy of its part's name: the part is
  // looked up, and its story named, once for each run of records that share that copy, however
  // long the name.
  std::optional<std::string_view> story_part;
  std::optional<HeaderFooterSide> side;
  std::string story_name;
  std::string_view generic;
  // The story's head as the walk named it, and as renamed: one new head for all its records.
  const LocationHead* walked = nullptr;
  const LocationHead* renamed = nullptr;
  for (Paragraph& record : paragraphs) {
    if (!story_part || record.part.data() != story_part->data() ||
        record.part.size() != story_part->size()) {
      story_part = record.part;
      side.reset();
      if (headers.contains(record.part)) {
        side = HeaderFooterSide::header;
      } else if (footers.contains(record.part)) {
        side = HeaderFooterSide::footer;
      }
      if (side) {
        story_name = names.name_of(record.part, *side);
        generic = side_name(*side);
      }
    }
    if (!side) continue;
    // The walk names a header or footer story 页眉 or 页脚 before the paragraph's number.
    const LocationHead* const head = record.location_head;
    if (story_name == generic || head == nullptr || !head->story ||
        !head->text.starts_with(generic)) {
      continue;
    }
    if (!texts) texts = std::make_shared<RecordTexts>();
    if (head != walked) {
      walked = head;
      const std::string name = story_name + std::string(head->text.substr(generic.size()));
      renamed = texts->store({nullptr, texts->store(name), true});
    }
    move_texts(record, renamed, texts);
  }
}

}  // namespace velqor
