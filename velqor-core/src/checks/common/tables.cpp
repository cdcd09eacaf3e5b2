/*
 * Finds the body's top-level tables, pairs each with the section break that closes it, and indexes
 * each table's first main-story paragraph. It also reads table style ids and maps border styles to
 * labels. Tables are gathered while walking body children through content wrappers and handed to a
 * section as soon as a break appears. first_paragraphs relies on the walk order of
 * context.paragraphs, so the record kept per table is its earliest.
 */
#include "checks/common/tables.h"

#include "model/walker.h"
#include "xml/xml_ns.h"

namespace velqor {

std::vector<BodyTable> body_tables_with_sections(XmlNode body) {
  std::vector<BodyTable> result;
  std::vector<XmlNode> pending;
  // Assigns every table gathered since the previous break to this section, then starts a new
  // group.
  auto close_section = [&](XmlNode section) {
    for (XmlNode table : pending) result.push_back({table, section});
    pending.clear();
  };
  for (XmlNode child : children_through_wrappers(body)) {
    if (child.is(ns::w, "tbl")) {
      pending.push_back(child);
    } else if (child.is(ns::w, "p")) {
      // A paragraph's own sectPr ends its section at that paragraph, so the tables before it
      // belong to it.
      if (const XmlNode section = child.child(ns::w, "pPr").child(ns::w, "sectPr")) {
        close_section(section);
      }
    } else if (child.is(ns::w, "sectPr")) {
      close_section(child);
    }
  }
  // Tables after the last break get an empty handle. Example: tbl A, p with sectPr S1, tbl B, body
  // sectPr S2 gives (A,S1), (B,S2).
  close_section(XmlNode());
  return result;
}

std::optional<std::string_view> table_style_id(XmlNode table) {
  return table.child(ns::w, "tblPr").child(ns::w, "tblStyle").attribute(ns::w, "val");
}

std::string_view border_style_label(std::string_view style) {
  if (style == "single") return "单实线";
  if (style == "double") return "双线";
  if (style == "dotted") return "点线";
  if (style == "dashed") return "虚线";
  if (style == "thick") return "粗线";
  // Returns a view of the argument, so the caller's string must outlive it.
  return style;
}

std::unordered_map<XmlNode, const Paragraph*> first_paragraphs(const CheckContext& context,
                                                               XmlNode body) {
  std::unordered_map<XmlNode, const Paragraph*> index;
  for (const Paragraph& paragraph : context.paragraphs) {
    if (paragraph.table_depth == 0 || paragraph.label != "document") continue;
    const XmlNode table = outermost_enclosing_table(paragraph);
    // Keeps only tables whose parent, looking through wrappers, is the body itself.
    if (!table || !(parent_through_wrappers(table) == body)) continue;
    // emplace leaves an existing key untouched, so the first paragraph seen for a table stays.
    index.emplace(table, &paragraph);
  }
  return index;
}

}  // namespace velqor
