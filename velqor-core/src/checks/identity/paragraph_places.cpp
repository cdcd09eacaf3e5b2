// The walk over the paragraphs' places: the elements that name or hold what a reader sees
// outside a paragraph's text, found in one walk of the paragraphs, the relationships they name,
// each external file searched where it is first named, and the SmartArt and chart parts they
// show (with a chart's text boxes and a diagram's drawing), each read once however many elements
// show it, and said where it cannot be read.
#include "checks/identity/paragraph_places.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "checks/common/terms.h"
#include "loader/parts.h"
#include "model/content_wrappers.h"
#include "model/own_elements.h"
#include "text/text_case.h"
#include "xml/xml_ns.h"

namespace velqor::identity {

namespace {

// The paragraphs' places, as the findings name them.
constexpr std::string_view kWatermark = "水印或艺术字";
constexpr std::string_view kDrawingText = "图形里的文字";
constexpr std::string_view kAltText = "图片的替代文字";
constexpr std::string_view kHyperlink = "超链接地址";
constexpr std::string_view kLinkedPicture = "链接图片的文件地址";
constexpr std::string_view kLinkedObject = "链接对象的文件地址";
constexpr std::string_view kChartData = "链接图表的数据文件地址";
constexpr std::string_view kSubdocument = "子文档的文件地址";

// The relationship types of the parts drawn with a chart, by how their types end.
constexpr std::string_view kChartExRelSuffix = "/chartEx";
constexpr std::string_view kUserShapesRelSuffix = "/chartUserShapes";

// What shows a drawing kept in a part of its own, as the findings call it.
enum class DrawingKind : std::uint8_t { Chart, Diagram };

std::string_view drawing_name(DrawingKind kind) {
  return kind == DrawingKind::Chart ? "图表" : "SmartArt 图形";
}

// What the text of a SmartArt diagram's or a chart's part holds, found once.
struct DrawingPart {
  XmlNode root;
  const PartName* name = nullptr;  // the part, for its own relationships
  PlaceScan::RunHits texts;
  // The part drawn with it, its text reported after its own: the text boxes drawn on a chart,
  // the drawing Word keeps of a diagram. None when it has none or it cannot be read.
  DrawingPart* drawn_with = nullptr;
  bool chart = false;  // a chart's part or its text boxes'
  // The elements that name a file the drawing links (a chart's workbook, a picture linked to
  // its file), found in the walk of its text.
  std::vector<XmlNode> links;
  bool links_searched = false;
  // What the alt texts of the shapes drawn on a chart or in a diagram's drawing hold.
  PlaceScan::RunHits alt_texts;
  // The elements of its text that link to an address (a:hlinkClick, a:hlinkHover), found in the
  // same walk, and what their targets hold, found once and reported at each element as a
  // paragraph's links are.
  std::vector<XmlNode> hyperlinks;
  PlaceScan::RunHits hyperlink_targets;
};

// The scans of one paragraph's places, kept for the whole walk.
struct ParagraphScans {
  ParagraphScans(const CheckContext& context, PlaceSearch& search, Relationships& relationships,
                 std::vector<Finding>& out)
      : context(context),
        out(out),
        watermark(context, search, out),
        drawing(context, search, out),
        alt(context, search, out),
        link(context, search, out),
        linked_picture(context, search, out),
        linked_object(context, search, out),
        subdocument(context, search, out),
        chart_data(context, search, out),
        relationships(relationships) {}

  const CheckContext& context;
  std::vector<Finding>& out;
  PlaceScan watermark, drawing, alt, link, linked_picture, linked_object, subdocument, chart_data;
  ShownAddresses shown;
  Relationships& relationships;
  // The drawing parts by their parsed trees, and by the relationships that name them (none where
  // the part cannot be read).
  std::map<const XmlDocument*, DrawingPart> drawing_parts;
  std::unordered_map<const Relationship*, DrawingPart*> drawing_of;
  // The parts said to be unreadable: each is said once, where it is first shown.
  std::set<std::string, std::less<>> unread;

  void begin(const Paragraph& paragraph) {
    shown.begin(paragraph);
    watermark.begin(kWatermark, paragraph, shown);
    drawing.begin(kDrawingText, paragraph, shown);
    alt.begin(kAltText, paragraph, shown);
    link.begin(kHyperlink, paragraph, shown);
    linked_picture.begin(kLinkedPicture, paragraph, shown);
    linked_object.begin(kLinkedObject, paragraph, shown);
    subdocument.begin(kSubdocument, paragraph, shown);
    chart_data.begin(kChartData, paragraph, shown);
  }
};

// Where a relationship's target is reported: at each element that names it (a link a reader
// follows, whose target is searched once however many links name it), or once, where an element
// first names it, as a file the story links.
enum class Naming : std::uint8_t { Each, Once };

// Searches the target of the element's relationship named by `id` (of the paragraph's own part),
// internal or external, as one address.
void search_target(Relationships& relationships, const Paragraph& paragraph,
                   std::optional<std::string_view> id, PlaceScan& scan,
                   Naming naming = Naming::Each) {
  if (!id || id->empty()) return;
  const Relationship* rel = relationships.find(paragraph.part, *id);
  if (rel == nullptr) return;
  if (naming == Naming::Each) {
    scan.search_once(*rel, PlaceText::Address);
  } else if (relationships.first_named(*rel)) {
    scan.search(rel->target, PlaceText::Address);
  }
}

// Searches the file an external relationship of `part` names as one address, the first time an
// element names it.
void search_linked_file(Relationships& relationships, std::string_view part,
                        std::optional<std::string_view> id, PlaceScan& scan) {
  if (const Relationship* rel = relationships.linked_file(part, id)) {
    scan.search(rel->target, PlaceText::Address);
  }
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

// Whether an element's own text is a label Word shows on a chart, in the legend, on an axis or
// by a point. A chart's c:v: a series name written out (c:tx/c:v), or a point of the texts a
// series caches for its name or categories (c:strCache, each level of categories of two or more
// levels in c:multiLvlStrCache/c:lvl) or writes out itself (c:strLit), or of the texts its data
// labels take from cells (c15:dlblRangeCache, c15:dlblFieldTableCache). An Office 2016 chart's
// series names, titles and data labels (cx:txData/cx:v) and its categories (cx:strDim/cx:lvl/
// cx:pt, the text in the point itself). The numbers of c:numCache, c:numLit and cx:numDim are
// values, drawn, not shown as text.
bool is_chart_label(XmlNode element) {
  const XmlNode parent = element.parent();
  if (element.is(ns::c, "v")) {
    if (parent.is(ns::c, "tx")) return true;
    const XmlNode points = parent.parent();
    return points.is(ns::c, "strCache") || points.is(ns::c, "strLit") ||
           (points.is(ns::c, "lvl") && points.parent().is(ns::c, "multiLvlStrCache")) ||
           points.is(ns::c15, "dlblRangeCache") || points.is(ns::c15, "dlblFieldTableCache");
  }
  if (element.is(ns::cx, "v")) return parent.is(ns::cx, "txData");
  return element.is(ns::cx, "pt") && parent.is(ns::cx, "lvl") &&
         parent.parent().is(ns::cx, "strDim");
}

// The texts of a SmartArt diagram's part or a chart's, or of the text boxes drawn on a chart, in
// the order they begin: each DrawingML paragraph (a:p, its a:t joined) and each text of a chart's
// labels (is_chart_label). The part is walked once: the text of an a:t joins the innermost
// paragraph open around it, and an element's text is the text it holds itself, so text below
// elements nested in each other is read once, not once for each of them. The alt texts of its
// shapes are found in the same walk.
void find_drawing_text(DrawingPart& part, PlaceScan& scan, PlaceScan& alt) {
  using Open = std::vector<std::pair<XmlNode, std::size_t>>;  // elements open, and their texts
  std::vector<std::string> texts;  // in the order the paragraphs and labels begin
  Open paragraphs;
  Open labels;
  const auto close_before = [](Open& open, XmlNode node) {
    while (!open.empty() && !open.back().first.is_ancestor_of(node)) open.pop_back();
  };
  for (XmlNode node : part.root.descendants()) {
    close_before(paragraphs, node);
    close_before(labels, node);
    if (node.is_text()) {
      const XmlNode parent = node.parent();
      if (parent.is(ns::a, "t") && !paragraphs.empty()) {
        texts[paragraphs.back().second] += node.text();
      } else if (!labels.empty() && labels.back().first == parent) {
        texts[labels.back().second] += node.text();
      }
    } else if (node.is(ns::a, "p")) {
      paragraphs.emplace_back(node, texts.size());
      texts.emplace_back();
    } else if (is_chart_label(node)) {
      labels.emplace_back(node, texts.size());
      texts.emplace_back();
    } else if (node.is(ns::a, "blip") || (part.chart && (node.is(ns::c, "externalData") ||
                                                         node.is(ns::cx, "externalData")))) {
      part.links.push_back(node);
    } else if (node.is(ns::a, "hlinkClick") || node.is(ns::a, "hlinkHover")) {
      part.hyperlinks.push_back(node);
    } else if (node.is(ns::cdr, "cNvPr") || node.is(ns::dsp, "cNvPr")) {
      for (const std::string_view attribute : {"descr", "title"}) {
        const std::string_view text = node.attribute(attribute).value_or("");
        if (!text.empty()) alt.find_into(part.alt_texts, text);
      }
    }
  }
  for (const std::string& text : texts) scan.find_into(part.texts, text);
}

// The files a drawing shown in the paragraph links: the workbook a chart's data is drawn from (a
// chart pasted with a link to it, which Word names under 编辑数据 and 编辑链接), and pictures that
// fill its shapes or are drawn on it or in a diagram, read from a file of their own.
void search_drawing_links(const DrawingPart& part, ParagraphScans& scans) {
  for (XmlNode element : part.links) {
    if (element.local_name() == "externalData") {
      search_linked_file(scans.relationships, *part.name, element.attribute(ns::r, "id"),
                         scans.chart_data);
      continue;
    }
    for (const std::string_view attribute : {"link", "embed"}) {
      search_linked_file(scans.relationships, *part.name, element.attribute(ns::r, attribute),
                         scans.linked_picture);
    }
  }
}

// A drawing's part that cannot be read, or whose relationships cannot be: nothing of its text can
// be said, so a person must look.
Finding unread_drawing_finding(const CheckContext& context, const Paragraph& paragraph,
                               std::string_view part_name, DrawingKind kind) {
  const std::size_t slash = part_name.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? part_name : part_name.substr(slash + 1);
  const std::string_view drawing = drawing_name(kind);
  Finding finding = finding_new(
      context, "identity.drawing_text.unread", Severity::Review, finding_location(paragraph),
      fmt::format(
          "这个{0}保存在文档里的数据已损坏，程序读不出{0}里的文字，没有在其中查找身份关键词、"
          "联系方式和本机路径。请人工查看{0}里的文字，确认没有公司名称、人员姓名或联系方式。",
          drawing));
  finding = finding_with_values(
      std::move(finding), fmt::format("{}里的文字不出现投标人身份信息", drawing),
      fmt::format("未检查该{}里的文字（{}）", drawing, shown_value(name)));
  finding.certain = false;
  return finding;
}

// Says at the paragraph that first shows it that a drawing's part, or its relationships, cannot
// be read: once a part, however many elements show it.
void say_unread(ParagraphScans& scans, const Paragraph& paragraph, const PartName& name,
                DrawingKind kind) {
  if (!scans.unread.insert(name.str()).second) return;
  scans.out.push_back(unread_drawing_finding(scans.context, paragraph, name, kind));
}

// The element of a SmartArt data part that names the drawing Word keeps of the diagram (by an id
// of the story part that shows it, as the data part's own r:dm is).
XmlNode diagram_drawing_extension(XmlNode data_root) {
  for (XmlNode ext : data_root.child(ns::dgm, "extLst").children(ns::a, "ext")) {
    if (const XmlNode found = ext.child(ns::dsp, "dataModelExt")) return found;
  }
  return {};
}

// The part of a drawing first shown by the paragraph, read once: its texts, the targets of the
// links in them and, with `drawn_with`, the part drawn with it (a chart's text boxes, named by its
// c:userShapes, or a diagram's drawing) and the files it links. None, said at the
// paragraph, when the part cannot be read; a part whose relationships cannot be read when it
// needs them is said the same way, its own text still searched. A part reached only through
// another is read without following what it names in turn, so no chain of them is walked.
DrawingPart* read_drawing_part(ParagraphScans& scans, const Paragraph& paragraph,
                               const PartName& name, DrawingKind kind, bool drawn_with) {
  Result<const XmlDocument*> tree = part_xml(scans.context.parts, name);
  if (!tree) {
    say_unread(scans, paragraph, name, kind);
    return nullptr;
  }
  auto [found, first] = scans.drawing_parts.try_emplace(*tree);
  DrawingPart& part = found->second;
  if (!first) return &part;
  part.root = (*tree)->root();
  part.name = &name;
  part.chart = kind == DrawingKind::Chart;
  find_drawing_text(part, scans.drawing, scans.alt);
  const XmlNode root = (*tree)->root_element();
  if (!part.chart && drawn_with) {
    const std::optional<std::string_view> id = diagram_drawing_extension(root).attribute("relId");
    const Relationship* rel = id ? scans.relationships.find(paragraph.part, *id) : nullptr;
    if (rel != nullptr && !rel->external) {
      part.drawn_with = read_drawing_part(scans, paragraph, rel->part, kind, false);
    }
  }
  const std::optional<std::string_view> shapes =
      part.chart && drawn_with ? root.child(ns::c, "userShapes").attribute(ns::r, "id")
                               : std::nullopt;
  if (part.links.empty() && part.hyperlinks.empty() && !shapes) return &part;
  const RelationshipSet* rels = scans.relationships.of(name);
  if (rels == nullptr) {
    say_unread(scans, paragraph, rels_part_name(name), kind);
    part.links.clear();
    part.hyperlinks.clear();
    return &part;
  }
  std::unordered_set<const Relationship*> linked;
  for (XmlNode link : std::exchange(part.hyperlinks, {})) {
    const Relationship* rel = rels->find(link.attribute(ns::r, "id").value_or(""));
    if (rel == nullptr || !linked.insert(rel).second) continue;
    scans.link.find_into(part.hyperlink_targets, rel->target, PlaceText::Address);
  }
  const Relationship* rel = shapes ? rels->find(*shapes) : nullptr;
  if (rel != nullptr && !rel->external && rel->rel_type.ends_with(kUserShapesRelSuffix)) {
    part.drawn_with = read_drawing_part(scans, paragraph, rel->part, kind, false);
  }
  return &part;
}

// The text of a SmartArt diagram or a chart shown in the paragraph, kept in a part of its own
// (text drawn in the paragraph itself is paragraph text), with the text drawn with it and the alt
// texts of its shapes, and the files it links. A part shown by many elements is read once: what
// its text holds is reported at each, and the files it links where it is first shown. An Office
// 2016 chart (cx:chart, in the branch of mc:AlternateContent Word shows) is read as a chart is;
// only its text counts here.
void scan_drawing_part(const Paragraph& paragraph, XmlNode element, ParagraphScans& scans) {
  const std::string_view uri = element.namespace_uri();
  const bool diagram = uri == ns::dgm;
  const std::optional<std::string_view> id = element.attribute(ns::r, diagram ? "dm" : "id");
  if (!id) return;
  const Relationship* rel = scans.relationships.find(paragraph.part, *id);
  if (rel == nullptr || rel->external) return;
  if (uri == ns::cx && !rel->rel_type.ends_with(kChartExRelSuffix)) return;
  auto [known, added] = scans.drawing_of.try_emplace(rel, nullptr);
  if (added) {
    known->second = read_drawing_part(scans, paragraph, rel->part,
                                      diagram ? DrawingKind::Diagram : DrawingKind::Chart, true);
  }
  if (known->second == nullptr) return;
  for (DrawingPart* shown : {known->second, known->second->drawn_with}) {
    if (shown == nullptr) continue;
    scans.drawing.report(shown->texts);
    scans.alt.report(shown->alt_texts);
    scans.link.report(shown->hyperlink_targets);
    if (!std::exchange(shown->links_searched, true)) search_drawing_links(*shown, scans);
  }
}

// A VML element of the paragraph: a picture, a shape's fill or its line drawn from a file of its
// own (a linked picture's path, or a relationship that is itself a file) rather than from a copy
// in the package, and the alt text and title of a shape or picture.
void scan_vml_element(const Paragraph& paragraph, XmlNode element, std::string_view local,
                      ParagraphScans& scans) {
  if (local == "imagedata") {
    search_target(scans.relationships, paragraph, element.attribute(ns::r, "href"),
                  scans.linked_picture, Naming::Once);
  }
  if (local == "imagedata" || local == "fill" || local == "stroke") {
    search_linked_file(scans.relationships, paragraph.part, element.attribute(ns::r, "id"),
                       scans.linked_picture);
  }
  const std::string_view alt_text = element.attribute("alt").value_or("");
  const std::string_view title =
      local == "imagedata" ? element.attribute(ns::o, "title").value_or("") : "";
  if (alt_text.empty() && title.empty()) return;
  scans.alt.search(alt_text);
  scans.alt.search(title);
}

// A place element of a paragraph, shown with it: what one of its elements names or holds that
// the reader sees outside its text.
void scan_element(const Paragraph& paragraph, XmlNode element, ParagraphScans& scans) {
  const std::string_view uri = element.namespace_uri();
  const std::string_view local = element.local_name();
  if (uri == ns::w) {
    if (local == "hyperlink") {
      search_target(scans.relationships, paragraph, element.attribute(ns::r, "id"), scans.link);
    } else if (local == "subDoc") {
      // A master document's subdocument is a file of its own, named by its full path.
      search_target(scans.relationships, paragraph, element.attribute(ns::r, "id"),
                    scans.subdocument, Naming::Once);
    }
  } else if (uri == ns::v && local == "textpath") {
    scans.watermark.search(decode_office_escapes(element.attribute("string").value_or("")));
  } else if ((uri == ns::dgm && local == "relIds") ||
             ((uri == ns::c || uri == ns::cx) && local == "chart")) {
    scan_drawing_part(paragraph, element, scans);
  } else if ((uri == ns::wp && local == "docPr") ||
             ((uri == ns::pic || uri == ns::wps || uri == ns::wpg) && local == "cNvPr")) {
    // A drawing's alt text, and that of each picture, shape or group inside a group of them.
    scans.alt.search(element.attribute("descr").value_or(""));
    scans.alt.search(element.attribute("title").value_or(""));
  } else if (uri == ns::a && local == "blip") {
    // A picture inserted with "link to file" keeps the path it was read from, the copy it
    // shows (r:embed) or not; a copy whose own relationship is a file is drawn from that file.
    search_target(scans.relationships, paragraph, element.attribute(ns::r, "link"),
                  scans.linked_picture, Naming::Once);
    search_linked_file(scans.relationships, paragraph.part, element.attribute(ns::r, "embed"),
                       scans.linked_picture);
  } else if (uri == ns::o && local == "OLEObject") {
    // A linked object (a worksheet pasted as a link) is read again from its file; an embedded
    // one's relationship names a part of the package.
    if (element.attribute("Type") != std::optional<std::string_view>("Link")) return;
    search_target(scans.relationships, paragraph, element.attribute(ns::r, "id"),
                  scans.linked_object, Naming::Once);
  } else if (uri == ns::v) {
    scan_vml_element(paragraph, element, local, scans);
  } else if (uri == ns::a && (local == "hlinkClick" || local == "hlinkHover")) {
    search_target(scans.relationships, paragraph, element.attribute(ns::r, "id"), scans.link);
  }
}

// Whether an element may be a place of its paragraph (see scan_element): the walk keeps only these.
// What a place names or holds is in its attributes, so an element without any is passed over.
bool is_place_element(const OwnElement& own, std::string_view uri) {
  if (own.element.attributes().empty()) return false;
  const std::string_view local = own.local;
  if (uri == ns::w) return local == "hyperlink" || local == "subDoc";
  if (uri == ns::v) {
    // A shape's fill or line, say, is a place only when it names a file or has an alt text.
    const XmlNode element = own.element;
    return local == "textpath" || element.attribute("alt") || element.attribute(ns::r, "id") ||
           element.attribute(ns::r, "href") || element.attribute(ns::o, "title");
  }
  if (uri == ns::a) return local == "blip" || local == "hlinkClick" || local == "hlinkHover";
  return (uri == ns::dgm && local == "relIds") ||
         ((uri == ns::c || uri == ns::cx) && local == "chart") ||
         (uri == ns::wp && local == "docPr") ||
         ((uri == ns::pic || uri == ns::wps || uri == ns::wpg) && local == "cNvPr") ||
         (uri == ns::o && local == "OLEObject");
}

// The place elements of the paragraphs, read in one walk of them: each element belongs to the
// paragraph it lies in, not to a paragraph around the text box that holds it (that one has a
// record of its own, as has each paragraph of the list), and only what Word shows counts, not a
// branch of mc:AlternateContent it does not show. An element below a w:p that is no paragraph of
// the list belongs to none. Grouped by paragraph, each paragraph's in document order.
struct PlaceElements {
  std::vector<std::pair<std::size_t, XmlNode>> elements;
  // Whether a field (w:instrText, w:fldSimple) lies below the paragraph, text boxes included.
  std::vector<bool> has_fields;
};

PlaceElements place_elements(std::span<const Paragraph> paragraphs) {
  PlaceElements found;
  std::vector<std::size_t> fields(paragraphs.size(), 0);
  // The w:p elements open around the element that are no paragraphs of the list, with the
  // paragraph they lie in.
  std::vector<std::pair<XmlNode, std::size_t>> unlisted;
  const ParagraphNesting nesting = for_each_own_element(paragraphs, [&](const OwnElement& own) {
    while (!unlisted.empty() && !unlisted.back().first.is_ancestor_of(own.element)) {
      unlisted.pop_back();
    }
    const std::string_view uri = own.element.namespace_uri();
    if (uri == ns::w && (own.local == "instrText" || own.local == "fldSimple")) {
      ++fields[own.paragraph];
    }
    if (!unlisted.empty() && unlisted.back().second == own.paragraph) return;
    if (uri == ns::w && own.local == "p") {
      unlisted.emplace_back(own.element, own.paragraph);
    } else if (!own.in_unshown_branch && is_place_element(own, uri)) {
      found.elements.emplace_back(own.paragraph, own.element);
    }
  });
  const std::vector<std::size_t> below = nesting.subtree_totals(std::move(fields));
  found.has_fields.reserve(below.size());
  for (const std::size_t count : below) found.has_fields.push_back(count > 0);
  // In document order, a paragraph's elements after a text box in it come after the box's own.
  const auto by_paragraph = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(found.elements.begin(), found.elements.end(), by_paragraph)) {
    std::stable_sort(found.elements.begin(), found.elements.end(), by_paragraph);
  }
  return found;
}

// The places of one paragraph of a story part: its place elements, then its fields.
void scan_paragraph(const Paragraph& paragraph,
                    std::span<const std::pair<std::size_t, XmlNode>> elements, bool has_fields,
                    ParagraphScans& scans) {
  scans.begin(paragraph);
  for (const auto& [index, element] : elements) scan_element(paragraph, element, scans);
  if (!has_fields) return;
  for (const std::string& code : field_instructions(paragraph)) {
    if (is_hyperlink_field(code)) scans.link.search(code, PlaceText::Field);
  }
}

}  // namespace

const RelationshipSet* Relationships::of(std::string_view part) {
  auto known = lists_.find(part);
  if (known == lists_.end()) {
    Result<RelationshipList> rels = read_relationships(package_, PartName(part));
    List list;
    if (rels) {
      list.rels = std::move(*rels);
    } else {
      list.error = std::move(rels).error();
    }
    known = lists_.try_emplace(std::string(part), std::move(list)).first;
  }
  return known->second.rels.get();
}

const Relationship* Relationships::find(std::string_view part, std::string_view id) {
  if (const RelationshipSet* rels = of(part)) return rels->find(id);
  if (!failure_) failure_ = lists_.find(part)->second.error;
  return nullptr;
}

const Relationship* Relationships::linked_file(std::string_view part,
                                               std::optional<std::string_view> id) {
  if (!id || id->empty()) return nullptr;
  const Relationship* rel = find(part, *id);
  if (rel == nullptr || !rel->external || !first_named(*rel)) return nullptr;
  return rel;
}

void scan_paragraph_places(const CheckContext& context, PlaceSearch& search,
                           Relationships& relationships, std::vector<Finding>& out) {
  ParagraphScans scans(context, search, relationships, out);
  const PlaceElements places = place_elements(context.paragraphs);
  std::span<const std::pair<std::size_t, XmlNode>> left = places.elements;
  for (std::size_t i = 0; i < context.paragraphs.size(); ++i) {
    std::size_t own = 0;
    while (own < left.size() && left[own].first == i) ++own;
    scan_paragraph(context.paragraphs[i], left.first(own), places.has_fields[i], scans);
    left = left.subspan(own);
  }
}

void scan_page_background(const CheckContext& context, PlaceScan& scan,
                          Relationships& relationships) {
  Result<const XmlDocument*> tree = part_xml(context.parts, context.parts.main);
  if (!tree) return;  // the walk has read it already
  const XmlNode background = (*tree)->root_element().child(ns::w, "background");
  if (!background) return;
  for (XmlNode fill : background.descendants(ns::v, "fill")) {
    const Relationship* rel =
        relationships.linked_file(context.parts.main, fill.attribute(ns::r, "id"));
    if (rel == nullptr) continue;
    scan.begin(kLinkedPicture, location_in_part("document", "页面背景", text_excerpt(rel->target)));
    scan.search(rel->target, PlaceText::Address);
  }
}

}  // namespace velqor::identity
