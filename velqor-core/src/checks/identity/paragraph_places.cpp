// The walk over the paragraphs' places: the elements that name or hold what a reader sees
// outside a paragraph's text, found in one walk of the paragraphs, the relationships they name,
// each external file searched where it is first named, and the SmartArt and chart parts they
// show, each read once however many elements show it.
#include "checks/identity/paragraph_places.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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

// What the text of a SmartArt diagram's or a chart's part holds, found once.
struct DrawingPart {
  XmlNode root;
  PlaceScan::RunHits texts;
  bool chart_links_searched = false;
};

// The scans of one paragraph's places, kept for the whole walk.
struct ParagraphScans {
  ParagraphScans(const CheckContext& context, PlaceSearch& search, Relationships& relationships,
                 std::vector<Finding>& out)
      : watermark(context, search, out),
        drawing(context, search, out),
        alt(context, search, out),
        link(context, search, out),
        linked_picture(context, search, out),
        linked_object(context, search, out),
        subdocument(context, search, out),
        chart_data(context, search, out),
        relationships(relationships) {}

  PlaceScan watermark, drawing, alt, link, linked_picture, linked_object, subdocument, chart_data;
  ShownAddresses shown;
  Relationships& relationships;
  // The drawing parts by their parsed trees, and by the relationships that name them (none where
  // the part does not parse).
  std::map<const XmlDocument*, DrawingPart> drawing_parts;
  std::unordered_map<const Relationship*, DrawingPart*> drawing_of;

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

// Whether a chart's c:v holds the text of a label Word shows in the legend or on an axis: a
// series name written out (c:tx/c:v), or a point of the texts a series caches for its name or
// categories (c:strCache) or writes out itself (c:strLit). The numbers of c:numCache and c:numLit
// are values, drawn, not shown as text.
bool is_chart_label(XmlNode v) {
  const XmlNode parent = v.parent();
  if (parent.is(ns::c, "tx")) return true;
  const XmlNode points = parent.parent();
  return points.is(ns::c, "strCache") || points.is(ns::c, "strLit");
}

// The texts of a SmartArt data part or a chart part, in the order they begin: each DrawingML
// paragraph (a:p, its a:t joined) and each text of a chart's labels (is_chart_label). The part is
// walked once: the text of an a:t joins the innermost paragraph open around it, and an element's
// text is the text it holds itself, so text below elements nested in each other is read once, not
// once for each of them.
void find_drawing_text(XmlNode root, PlaceScan& scan, PlaceScan::RunHits& run) {
  using Open = std::vector<std::pair<XmlNode, std::size_t>>;  // elements open, and their texts
  std::vector<std::string> texts;  // in the order the paragraphs and labels begin
  Open paragraphs;
  Open labels;
  const auto close_before = [](Open& open, XmlNode node) {
    while (!open.empty() && !open.back().first.is_ancestor_of(node)) open.pop_back();
  };
  for (XmlNode node : root.descendants()) {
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
    } else if (node.is(ns::c, "v") && is_chart_label(node)) {
      labels.emplace_back(node, texts.size());
      texts.emplace_back();
    }
  }
  for (const std::string& text : texts) scan.find_into(run, text);
}

// The files a chart shown in the paragraph links: the workbook its data is drawn from (a chart
// pasted with a link to it, which Word names under 编辑数据 and 编辑链接), and pictures that fill
// its shapes.
void search_chart_links(const PartName& chart, XmlNode root, ParagraphScans& scans) {
  for (XmlNode element : root.descendant_elements()) {
    if (element.is(ns::c, "externalData")) {
      search_linked_file(scans.relationships, chart, element.attribute(ns::r, "id"),
                         scans.chart_data);
    } else if (element.is(ns::a, "blip")) {
      for (const std::string_view attribute : {"link", "embed"}) {
        search_linked_file(scans.relationships, chart, element.attribute(ns::r, attribute),
                           scans.linked_picture);
      }
    }
  }
}

// The text of a SmartArt diagram or a chart shown in the paragraph, kept in a part of its own
// (text drawn in the paragraph itself is paragraph text), and the files a chart links. A part
// shown by many elements is read once: what its text holds is reported at each, and the files a
// chart links where it is first shown.
void scan_drawing_part(const CheckContext& context, const Paragraph& paragraph, XmlNode element,
                       ParagraphScans& scans) {
  const bool chart = element.is(ns::c, "chart");
  const std::optional<std::string_view> id = element.attribute(ns::r, chart ? "id" : "dm");
  if (!id) return;
  const Relationship* rel = scans.relationships.find(paragraph.part, *id);
  if (rel == nullptr || rel->external || !rel->part_exists) return;
  auto [known, added] = scans.drawing_of.try_emplace(rel, nullptr);
  if (added) {
    Result<const XmlDocument*> tree = part_xml(context.parts, rel->part);
    if (!tree) return;  // a drawing's store that does not parse is passed over, like any other
    auto [part, first] = scans.drawing_parts.try_emplace(*tree);
    if (first) {
      part->second.root = (*tree)->root();
      find_drawing_text(part->second.root, scans.drawing, part->second.texts);
    }
    known->second = &part->second;
  }
  if (known->second == nullptr) return;
  DrawingPart& part = *known->second;
  scans.drawing.report(part.texts);
  if (chart && !std::exchange(part.chart_links_searched, true)) {
    search_chart_links(rel->part, part.root, scans);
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
void scan_element(const CheckContext& context, const Paragraph& paragraph, XmlNode element,
                  ParagraphScans& scans) {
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
  } else if ((uri == ns::dgm && local == "relIds") || (uri == ns::c && local == "chart")) {
    scan_drawing_part(context, paragraph, element, scans);
  } else if ((uri == ns::wp && local == "docPr") || (uri == ns::pic && local == "cNvPr")) {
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
  return (uri == ns::dgm && local == "relIds") || (uri == ns::c && local == "chart") ||
         (uri == ns::wp && local == "docPr") || (uri == ns::pic && local == "cNvPr") ||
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
void scan_paragraph(const CheckContext& context, const Paragraph& paragraph,
                    std::span<const std::pair<std::size_t, XmlNode>> elements, bool has_fields,
                    ParagraphScans& scans) {
  scans.begin(paragraph);
  for (const auto& [index, element] : elements) scan_element(context, paragraph, element, scans);
  if (!has_fields) return;
  for (const std::string& code : field_instructions(paragraph)) {
    if (is_hyperlink_field(code)) scans.link.search(code, PlaceText::Field);
  }
}

}  // namespace

const Relationship* Relationships::find(std::string_view part, std::string_view id) {
  auto known = lists_.find(part);
  if (known == lists_.end()) {
    Result<RelationshipList> rels = read_relationships(package_, PartName(part));
    known = lists_.try_emplace(std::string(part), rels ? *rels : RelationshipList()).first;
  }
  return known->second ? known->second->find(id) : nullptr;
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
    scan_paragraph(context, context.paragraphs[i], left.first(own), places.has_fields[i], scans);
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
