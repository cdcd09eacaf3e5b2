// The bidder's keywords where a reader finds them outside the paragraph text: a watermark, a
// picture's alt text, a hyperlink, a custom property, the author of a comment, the path of the
// template the document was written from. Each finding says which of these places holds it.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "checks/common/terms.h"
#include "checks/identity/identity.h"
#include "loader/parts.h"
#include "model/content_wrappers.h"
#include "text/pystr.h"
#include "text/text_case.h"
#include "xml/xml_ns.h"

namespace velqor::identity {

namespace {

constexpr std::string_view kRelTypePeople =
    "http://schemas.microsoft.com/office/2011/relationships/people";

// The places, as the findings name them.
constexpr std::string_view kWatermark = "水印或艺术字";
constexpr std::string_view kDrawingText = "图形里的文字";
constexpr std::string_view kAltText = "图片的替代文字";
constexpr std::string_view kHyperlink = "超链接地址";
constexpr std::string_view kRevisionAuthor = "修订的作者名";
constexpr std::string_view kCommentAuthor = "批注的作者名";
constexpr std::string_view kPeople = "审阅者名单（people.xml）";
constexpr std::string_view kTemplate = "附加模板路径";

// Reports each keyword found in the texts of one place once.
class PlaceScan {
 public:
  PlaceScan(const CheckContext& context, const std::vector<std::string>& keywords,
            std::vector<Finding>& out)
      : context_(context), keywords_(keywords), out_(out) {}

  // Starts a place of the package: the texts searched until the next place are searched as one.
  void begin(std::string_view where, Location location) {
    owned_where_.assign(where);
    start(owned_where_);
    location_ = std::move(location);
  }
  // Starts a place of a paragraph, whose location is made only when a keyword is found. The
  // name must outlive the place (the names of paragraph places are constants): a bid has many
  // paragraphs and few places that hold anything.
  void begin(std::string_view where, const Paragraph& paragraph) {
    start(where);
    paragraph_ = &paragraph;
  }

  void search(std::string_view text) {
    if (text.empty()) return;
    for (std::size_t k = 0; k < keywords_.size(); ++k) {
      if (reported_in_[k] == place_ || text.find(keywords_[k]) == std::string_view::npos) {
        continue;
      }
      reported_in_[k] = place_;
      report(keywords_[k]);
    }
  }

 private:
  void start(std::string_view where) {
    where_ = where;
    location_.reset();
    paragraph_ = nullptr;
    ++place_;  // forgets what the last place reported
  }

  void report(std::string_view keyword) {
    if (!location_) location_ = finding_location(*paragraph_);
    Finding finding = finding_new(
        context_, "identity.blacklist", Severity::Blocking, *location_,
        fmt::format("{}中出现身份关键词“{}”，必须删除或替换为中性表述。", where_, keyword));
    out_.push_back(finding_with_values(std::move(finding), "不出现投标人身份信息",
                                       fmt::format("{}中出现“{}”", where_, keyword)));
  }

  const CheckContext& context_;
  const std::vector<std::string>& keywords_;
  std::vector<Finding>& out_;
  std::string owned_where_;
  std::string_view where_;
  std::optional<Location> location_;
  const Paragraph* paragraph_ = nullptr;
  // The place in which each keyword was last reported; places are numbered from 1.
  std::uint64_t place_ = 0;
  std::vector<std::uint64_t> reported_in_ = std::vector<std::uint64_t>(keywords_.size(), 0);
};

// The scans of one paragraph's places, kept for the whole walk.
struct ParagraphScans {
  PlaceScan watermark, drawing, alt, link;

  void begin(const Paragraph& paragraph) {
    watermark.begin(kWatermark, paragraph);
    drawing.begin(kDrawingText, paragraph);
    alt.begin(kAltText, paragraph);
    link.begin(kHyperlink, paragraph);
  }
};

// Whether the element belongs to this paragraph and is shown: not to a paragraph of a text box
// inside it (that paragraph has a record of its own), nor to a branch of mc:AlternateContent that
// Word does not show.
bool own_shown_element(XmlNode element, XmlNode paragraph) {
  for (XmlNode node = element.parent(); node && node != paragraph; node = node.parent()) {
    if (node.is(ns::w, "p")) return false;
  }
  return !wml::in_unshown_branch(element);
}

// The target of a relationship of the story part, internal or external; empty when unknown.
std::string relationship_target(const DocxPackage& package, const PartName& part,
                                std::string_view id) {
  Result<RelationshipList> rels = read_relationships(package, part);
  if (!rels) return {};
  for (const Relationship& rel : **rels) {
    if (rel.id == id) return rel.target;
  }
  return {};
}

// Whether a field instruction is a HYPERLINK field (its first word, in any case): its target is
// what the reader reaches. Other instructions (REF, TOC, a picture's path) are not shown.
bool is_hyperlink_field(std::string_view code) {
  std::size_t begin = 0;
  while (begin < code.size() && (code[begin] == ' ' || code[begin] == '\t')) ++begin;
  std::size_t end = begin;
  while (end < code.size() && code[end] != ' ' && code[end] != '\t') ++end;
  return ascii_lower(code.substr(begin, end - begin)) == "hyperlink";
}

// The texts of a SmartArt data part or a chart part: each DrawingML paragraph (a:p, its a:t
// joined) and each text a chart caches for its labels (c:v of a c:strCache).
void search_drawing_text(XmlNode root, PlaceScan& scan) {
  for (XmlNode element : root.descendant_elements()) {
    if (element.is(ns::a, "p")) {
      std::string text;
      for (XmlNode run_text : element.descendants(ns::a, "t")) text += run_text.text_content();
      scan.search(text);
    } else if (element.is(ns::c, "v") && element.parent().parent().is(ns::c, "strCache")) {
      scan.search(element.text_content());
    }
  }
}

// The places of one paragraph of a story part.
void scan_paragraph(const CheckContext& context, const Paragraph& paragraph,
                    ParagraphScans& scans) {
  const DocxPackage& package = *context.parts.package;
  scans.begin(paragraph);
  bool has_fields = false;
  for (XmlNode element : paragraph.node.descendant_elements()) {
    const std::string_view uri = element.namespace_uri();
    const std::string_view local = element.local_name();
    if (uri == ns::w) {
      if (local == "instrText" || local == "fldSimple") {
        has_fields = true;
      } else if (local == "hyperlink") {
        const std::optional<std::string_view> id = element.attribute(ns::r, "id");
        if (id && !id->empty() && own_shown_element(element, paragraph.node)) {
          scans.link.search(relationship_target(package, PartName(paragraph.part), *id));
        }
      }
    } else if (uri == ns::v && local == "textpath") {
      if (!own_shown_element(element, paragraph.node)) continue;
      scans.watermark.search(decode_office_escapes(element.attribute("string").value_or("")));
    } else if ((uri == ns::dgm && local == "relIds") || (uri == ns::c && local == "chart")) {
      // SmartArt and charts keep their text in parts of their own (text drawn in the paragraph
      // itself is paragraph text).
      const std::optional<std::string_view> id =
          element.attribute(ns::r, uri == ns::dgm ? "dm" : "id");
      if (!id || !own_shown_element(element, paragraph.node)) continue;
      Result<std::optional<PartName>> data =
          rel_target_by_id(package, PartName(paragraph.part), *id);
      if (!data || !*data) continue;
      Result<const XmlDocument*> tree = part_xml(context.parts, **data);
      if (!tree) continue;  // a drawing's store that does not parse is passed over, like any other
      search_drawing_text((*tree)->root(), scans.drawing);
    } else if ((uri == ns::wp && local == "docPr") || (uri == ns::pic && local == "cNvPr")) {
      if (!own_shown_element(element, paragraph.node)) continue;
      scans.alt.search(element.attribute("descr").value_or(""));
      scans.alt.search(element.attribute("title").value_or(""));
    } else if (uri == ns::v) {
      const std::string_view alt_text = element.attribute("alt").value_or("");
      const std::string_view title =
          local == "imagedata" ? element.attribute(ns::o, "title").value_or("") : "";
      if ((alt_text.empty() && title.empty()) || !own_shown_element(element, paragraph.node)) {
        continue;
      }
      scans.alt.search(alt_text);
      scans.alt.search(title);
    } else if (uri == ns::a && (local == "hlinkClick" || local == "hlinkHover")) {
      const std::optional<std::string_view> id = element.attribute(ns::r, "id");
      if (!id || id->empty() || !own_shown_element(element, paragraph.node)) continue;
      scans.link.search(relationship_target(package, PartName(paragraph.part), *id));
    }
  }
  if (!has_fields) return;
  for (const std::string& code : field_instructions(paragraph)) {
    if (is_hyperlink_field(code)) scans.link.search(code);
  }
}

// Custom document properties: each property's name and value.
StepResult scan_custom_properties(const CheckContext& context, PlaceScan& scan) {
  if (!context.parts.custom_props) return {};
  Result<const XmlDocument*> tree = part_xml(context.parts, *context.parts.custom_props);
  if (!tree) return unexpected(RunError::message(tree.error()));
  for (XmlNode property : (*tree)->root().descendants(ns::custom_properties, "property")) {
    const std::string name = shown_text(property.attribute("name").value_or(""));
    const std::string value = shown_text(property.text_content());
    scan.begin(fmt::format("自定义文档属性「{}」", name),
               location_in_part("docProps", "自定义文档属性", text_excerpt(name + "：" + value)));
    scan.search(name);
    scan.search(value);
  }
  return {};
}

// Every author attribute of every story: those of comments, and those of revisions (insertions,
// deletions, moves, formatting changes) wherever they are.
// Only comments and revisions carry authors (a moved passage's range markers too).
StepResult scan_authors(AuthoredElements& authored, PlaceScan& revisions, PlaceScan& comments) {
  revisions.begin(kRevisionAuthor, location_in_part("document", "修订作者", "修订的作者名"));
  comments.begin(kCommentAuthor, location_in_part("comments", "批注作者", "批注"));
  Result<const std::vector<XmlNode>*, RunError> elements = authored.get();
  if (!elements) return unexpected(elements.error());
  for (XmlNode element : **elements) {
    const std::optional<std::string_view> author = element.attribute(ns::w, "author");
    if (!author) continue;
    if (element.is(ns::w, "comment")) {
      comments.search(*author);
      comments.search(element.attribute(ns::w, "initials").value_or(""));
    } else {
      revisions.search(*author);
    }
  }
  return {};
}

// The people part: the names and accounts of everyone who commented or revised.
void scan_people(const CheckContext& context, PlaceScan& scan) {
  const DocxPackage& package = *context.parts.package;
  Result<std::vector<PartName>> parts =
      rel_targets_by_type(package, context.parts.main, kRelTypePeople);
  if (!parts) return;
  for (const PartName& part : *parts) {
    Result<const XmlDocument*> tree = part_xml(context.parts, part);
    if (!tree) continue;  // Word's own bookkeeping: one that does not parse is passed over
    scan.begin(kPeople, location_in_part("docProps", "审阅者名单", "people.xml"));
    for (XmlNode element : (*tree)->root().descendant_elements()) {
      for (const XmlAttribute& attribute : element.attributes()) scan.search(attribute.value);
    }
  }
}

// The template the document is attached to: its path names the author's account and folders.
StepResult scan_attached_template(const CheckContext& context, PlaceScan& scan) {
  if (!context.parts.settings) return {};
  Result<const XmlDocument*> tree = part_xml(context.parts, *context.parts.settings);
  if (!tree) return unexpected(RunError::message(tree.error()));
  const XmlNode attached = (*tree)->root_element().child(ns::w, "attachedTemplate");
  const std::optional<std::string_view> id = attached.attribute(ns::r, "id");
  if (!id) return {};
  const std::string target =
      relationship_target(*context.parts.package, *context.parts.settings, *id);
  if (target.empty()) return {};
  scan.begin(kTemplate, location_in_part("settings", "附加模板", text_excerpt(target)));
  scan.search(target);
  return {};
}

// Whether a part name is a customXml data store (customXml/item1.xml), not its properties.
bool is_custom_xml_store(std::string_view name) {
  const std::string lower = ascii_lower(name);
  constexpr std::string_view kFolder = "customxml/";
  if (!lower.starts_with(kFolder) || !lower.ends_with(".xml")) return false;
  const std::string_view file = std::string_view(lower).substr(kFolder.size());
  return file.starts_with("item") && !file.starts_with("itemprops") &&
         file.find('/') == std::string_view::npos;
}

// The customXml data stores: what content controls are bound to, and what Word keeps of its own
// (cover-page fields, the backstage's dates and names).
void scan_custom_xml_stores(const CheckContext& context, PlaceScan& scan) {
  for (const auto& [name, entry] : context.parts.package->part_index) {
    if (!is_custom_xml_store(name)) continue;
    Result<const XmlDocument*> tree = part_xml(context.parts, name);
    if (!tree) continue;  // a store that does not parse binds nothing a reader sees
    scan.begin(fmt::format("自定义 XML 数据（{}）", name.str()),
               location_in_part("docProps", "自定义 XML 数据", name));
    for (XmlNode element : (*tree)->root().descendant_elements()) {
      for (const XmlAttribute& attribute : element.attributes()) scan.search(attribute.value);
      for (XmlNode child = element.first_child(); child; child = child.next_sibling()) {
        if (child.is_text()) scan.search(decode_office_escapes(child.text()));
      }
    }
  }
}

}  // namespace

StepResult scan_keyword_places(const CheckContext& context,
                               const std::vector<std::string>& keywords, AuthoredElements& authored,
                               std::vector<Finding>& out) {
  if (keywords.empty()) return {};
  ParagraphScans scans{{context, keywords, out},
                       {context, keywords, out},
                       {context, keywords, out},
                       {context, keywords, out}};
  for (const Paragraph& paragraph : context.paragraphs) scan_paragraph(context, paragraph, scans);
  PlaceScan scan(context, keywords, out);
  if (StepResult done = scan_custom_properties(context, scan); !done) return done;
  PlaceScan comments(context, keywords, out);
  if (StepResult done = scan_authors(authored, scan, comments); !done) return done;
  scan_people(context, scan);
  if (StepResult done = scan_attached_template(context, scan); !done) return done;
  scan_custom_xml_stores(context, scan);
  return {};
}

}  // namespace velqor::identity
