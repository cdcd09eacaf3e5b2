// What gives the bidder away outside the paragraph text: a keyword, a telephone number, an e-mail
// or web address, or a path on the author's computer in a watermark, a picture's alt text, a
// hyperlink, the file a linked picture, fill, object, chart or a subdocument is read from, a
// custom property, the author of a comment, the path of the template the document was written from
// or of its mail-merge data. Each finding says which of these places holds it. The paragraphs'
// places are walked in paragraph_places.cpp; this file reads the package's own.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "checks/identity/identity.h"
#include "checks/identity/paragraph_places.h"
#include "checks/identity/place_scan.h"
#include "loader/parts.h"
#include "text/pystr.h"
#include "text/text_case.h"
#include "xml/xml_ns.h"

namespace velqor::identity {

namespace {

constexpr std::string_view kRelTypePeople =
    "http://schemas.microsoft.com/office/2011/relationships/people";

// The places of the package, as the findings name them.
constexpr std::string_view kRevisionAuthor = "修订的作者名";
constexpr std::string_view kCommentAuthor = "批注的作者名";
constexpr std::string_view kPeople = "审阅者名单（people.xml）";
constexpr std::string_view kTemplate = "附加模板路径";
constexpr std::string_view kMailMerge = "邮件合并数据源";
constexpr std::string_view kHyperlinkBase = "超链接基础地址";

// Custom document properties: each property's name and value. The properties are the root's
// children, each value all the text inside one: a property element nested in another is part of
// its value, so each text is searched once however deep the elements around it.
StepResult scan_custom_properties(const CheckContext& context, PlaceScan& scan) {
  if (!context.parts.custom_props) return {};
  Result<const XmlDocument*> tree = part_xml(context.parts, *context.parts.custom_props);
  if (!tree) return unexpected(RunError::message(tree.error()));
  const XmlNode root = (*tree)->root_element();
  if (!root) return {};
  for (XmlNode property : root.children(ns::custom_properties, "property")) {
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

// The paths of the settings part: the template the document is attached to, which names the
// author's account and folders, and the data source of a mail merge, its file's path, its
// connection and its query.
StepResult scan_settings(const CheckContext& context, PlaceScan& scan,
                         Relationships& relationships) {
  if (!context.parts.settings) return {};
  const PartName& settings = *context.parts.settings;
  // The target of a relationship of the settings; empty when unknown.
  const auto target_of = [&](std::optional<std::string_view> id) -> std::string_view {
    const Relationship* rel = id ? relationships.find(settings, *id) : nullptr;
    return rel != nullptr ? std::string_view(rel->target) : std::string_view();
  };
  Result<const XmlDocument*> tree = part_xml(context.parts, settings);
  if (!tree) return unexpected(RunError::message(tree.error()));
  const XmlNode root = (*tree)->root_element();
  const std::string_view target =
      target_of(root.child(ns::w, "attachedTemplate").attribute(ns::r, "id"));
  if (!target.empty()) {
    scan.begin(kTemplate, location_in_part("settings", "附加模板", text_excerpt(target)));
    scan.search(target, PlaceText::Address);
  }
  const XmlNode merge = root.child(ns::w, "mailMerge");
  if (!merge) return {};
  const std::string_view source =
      target_of(merge.child(ns::w, "dataSource").attribute(ns::r, "id"));
  const std::string_view connect =
      merge.child(ns::w, "connectString").attribute(ns::w, "val").value_or("");
  const std::string_view query = merge.child(ns::w, "query").attribute(ns::w, "val").value_or("");
  if (source.empty() && connect.empty() && query.empty()) return {};
  const std::string_view shown = !source.empty() ? source : !query.empty() ? query : connect;
  scan.begin(kMailMerge, location_in_part("settings", "邮件合并", text_excerpt(shown)));
  // The data source's path first: the query names the same file, cut at its first space.
  scan.search(source, PlaceText::Address);
  scan.search(connect, PlaceText::Connection);
  scan.search(query);
  return {};
}

// The hyperlink base of the extended properties, where relative links start from: a folder of
// the author's computer or the bidder's site. A part that does not parse is the property
// check's to report.
void scan_hyperlink_base(const CheckContext& context, PlaceScan& scan) {
  if (!context.parts.app_props) return;
  Result<const XmlDocument*> tree = part_xml(context.parts, *context.parts.app_props);
  if (!tree) return;
  for (XmlNode element : (*tree)->root_element().element_children()) {
    if (element.local_name() != "HyperlinkBase") continue;
    const std::string value = shown_text(element.text_content());
    const std::string_view base = py_strip(value);
    if (base.empty()) continue;
    scan.begin(kHyperlinkBase, location_in_part("docProps", "超链接基础地址", text_excerpt(base)));
    scan.search(base, PlaceText::Address);
  }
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

// Whether an attribute of a data store names a namespace or a schema's location (an XML Schema
// that a store carries, SharePoint's content-type schema).
bool names_a_schema(std::string_view local_name) {
  return local_name == "targetNamespace" || local_name == "namespace" ||
         local_name == "schemaLocation" || local_name == "noNamespaceSchemaLocation";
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
      for (const XmlAttribute& attribute : element.attributes()) {
        scan.search(attribute.value,
                    names_a_schema(attribute.local_name) ? PlaceText::Name : PlaceText::Text);
      }
      for (XmlNode child = element.first_child(); child; child = child.next_sibling()) {
        if (child.is_text()) scan.search(decode_office_escapes(child.text()));
      }
    }
  }
}

}  // namespace

StepResult scan_places(const CheckContext& context, const std::vector<std::string>& keywords,
                       AuthoredElements& authored, std::vector<Finding>& out) {
  const IdentityRules& rules = context.rules.identity;
  PlaceSearch search{keywords, {}, rules.check_field_codes};
  if (rules.check_generic_patterns) search.patterns = place_patterns();
  if (keywords.empty() && search.patterns.empty() && !search.local_paths) return {};
  if (search.local_paths) {
    if (auto ready = local_path_pattern().ready(); !ready) return unexpected(ready.error());
  }
  Relationships relationships(*context.parts.package);
  scan_paragraph_places(context, search, relationships, out);
  PlaceScan scan(context, search, out);
  scan_page_background(context, scan, relationships);
  if (StepResult done = scan_custom_properties(context, scan); !done) return done;
  PlaceScan comments(context, search, out);
  if (StepResult done = scan_authors(authored, scan, comments); !done) return done;
  scan_people(context, scan);
  if (StepResult done = scan_settings(context, scan, relationships); !done) return done;
  scan_hyperlink_base(context, scan);
  scan_custom_xml_stores(context, scan);
  // A story's links that could not be read are a part the group could not read, as a story's
  // pictures are.
  if (const std::optional<std::string>& failure = relationships.failure()) {
    return unexpected(RunError::message(*failure));
  }
  if (search.pattern_failed) return unexpected(pattern_run_error());
  return {};
}

}  // namespace velqor::identity
