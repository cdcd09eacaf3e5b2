#include "checks/common/story_names.h"

#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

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

// Moves the texts renamed records view into one store of their own, each text once: the records
// of a story, or of a table, view the same bytes of their walk's store (a table's style id, which
// may be long, among them), and a header may hold thousands of them.
class RecordTextMover {
 public:
  explicit RecordTextMover(std::shared_ptr<RecordTexts> texts) : texts_(std::move(texts)) {}

  // The record with every text it views copied into the store, which it then shares.
  void move(Paragraph& record, std::string_view location) {
    // A viewed store is kept while texts are moved, so that an address stays one text. Records
    // made by hand may view bytes no store keeps: theirs are copied each time.
    const bool known = record.texts != nullptr;
    if (known && record.texts != last_source_) {
      sources_.push_back(record.texts);
      last_source_ = record.texts;
    }
    record.label = text(record.label, known);
    record.part = text(record.part, known);
    if (record.table_style) record.table_style = text(*record.table_style, known);
    record.table_styles = list(record.table_styles, known);
    record.location = texts_->store(location);
    record.texts = texts_;
  }

 private:
  std::string_view text(std::string_view viewed, bool known) {
    if (!known) return texts_->store(viewed);
    auto [at, added] = texts_moved_.try_emplace({viewed.data(), viewed.size()});
    if (added) at->second = texts_->store(viewed);
    return at->second;
  }

  std::span<const std::string_view> list(std::span<const std::string_view> viewed, bool known) {
    auto copy = [&] {
      std::vector<std::string_view> styles;
      styles.reserve(viewed.size());
      for (std::string_view style : viewed) styles.push_back(text(style, known));
      return texts_->store(std::span<const std::string_view>(styles));
    };
    if (!known) return copy();
    auto [at, added] = lists_moved_.try_emplace({viewed.data(), viewed.size()});
    if (added) at->second = copy();
    return at->second;
  }

  template <class T>
  struct SpanKeyHash {
    std::size_t operator()(const std::pair<const T*, std::size_t>& key) const noexcept {
      return std::hash<const T*>()(key.first) * 31 + key.second;
    }
  };

  std::shared_ptr<RecordTexts> texts_;
  std::vector<std::shared_ptr<const RecordTexts>> sources_;
  std::shared_ptr<const RecordTexts> last_source_;
  std::unordered_map<std::pair<const char*, std::size_t>, std::string_view, SpanKeyHash<char>>
      texts_moved_;
  std::unordered_map<std::pair<const std::string_view*, std::size_t>,
                     std::span<const std::string_view>, SpanKeyHash<std::string_view>>
      lists_moved_;
};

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
  std::optional<RecordTextMover> mover;
  // The records of one story stand together: its name is looked up once.
  std::optional<std::string> story_part;
  std::string story_name;
  std::string_view generic;
  std::string location;
  for (Paragraph& record : paragraphs) {
    const bool header = headers.contains(record.part);
    if (!header && !footers.contains(record.part)) continue;
    const HeaderFooterSide side = header ? HeaderFooterSide::header : HeaderFooterSide::footer;
    if (!story_part || record.part != *story_part) {
      story_part = std::string(record.part);
      story_name = names.name_of(record.part, side);
      generic = side_name(side);
    }
    // The walk names a header or footer story 页眉 or 页脚 before the paragraph's number.
    if (story_name == generic || !record.location.starts_with(generic)) continue;
    location = story_name;
    location += record.location.substr(generic.size());
    if (!mover) mover.emplace(std::make_shared<RecordTexts>());
    mover->move(record, location);
  }
}

}  // namespace velqor
