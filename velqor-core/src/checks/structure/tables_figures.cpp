// Tables and figures a tender forbids: every top-level table of the body, every paragraph that
// shows pictures or charts.
#include <cstdint>
#include <string>
#include <vector>

#include "checks/common/context.h"
#include "checks/common/tables.h"
#include "checks/structure/content.h"
#include "model/formulas.h"
#include "model/walker.h"
#include "xml/xml_ns.h"

namespace velqor {

namespace {

bool is_chart_data(XmlNode element) {
  if (!element.is(ns::a, "graphicData")) return false;
  const std::string_view uri = element.attribute("uri").value_or("");
  return uri.ends_with("/chart");
}

}  // namespace

std::size_t count_figures(XmlNode paragraph) {
  std::size_t count = 0;
  // An explicit stack: a drawing may nest groups deeply, and the order of counting is irrelevant.
  std::vector<XmlNode> pending;
  children_through_wrappers(paragraph, pending);
  std::vector<XmlNode> children;
  while (!pending.empty()) {
    const XmlNode child = pending.back();
    pending.pop_back();
    // A text box's paragraphs are records of their own and count their figures there; a
    // formula is text, though an equation object carries a picture of itself.
    if (child.is(ns::w, "txbxContent") || is_formula(child)) continue;
    if (child.is(ns::a, "blip") || child.is(ns::v, "imagedata") || is_chart_data(child)) ++count;
    children.clear();
    children_through_wrappers(child, children);
    pending.insert(pending.end(), children.begin(), children.end());
  }
  return count;
}

Status check_forbidden_tables(const CheckContext& context, std::vector<Finding>& findings) {
  const Result<XmlNode> body = document_body(context.parts);
  if (!body) return fail(body.error());

  // Each top-level table is reported at the first paragraph walked inside it, nested tables
  // included, so the comment lands inside the table it is about.
  const auto first_paragraph = first_paragraphs(context, *body);
  std::uint64_t number = 0;
  for (const BodyTable& entry : body_tables_with_sections(*body)) {
    ++number;
    const auto found = first_paragraph.find(entry.table);
    if (found == first_paragraph.end()) continue;
    Finding finding =
        finding_new(context, "structure.table_forbidden", Severity::Major,
                    finding_location(*found->second), "招标文件要求不得出现表格，请改为文字叙述。");
    findings.push_back(finding_with_values(std::move(finding), "不得出现表格",
                                           "第 " + decimal_text(number) + " 张表格"));
  }
  return {};
}

void check_forbidden_figures(const CheckContext& context, std::vector<Finding>& findings) {
  for (const Paragraph& paragraph : context.paragraphs) {
    const std::size_t count = count_figures(paragraph.node);
    if (count == 0) continue;
    Finding finding =
        finding_new(context, "structure.figure_forbidden", Severity::Major,
                    finding_location(paragraph), "招标文件要求不得出现图表，请删除该图片。");
    findings.push_back(
        finding_with_values(std::move(finding), "不得出现图表", decimal_text(count) + " 张图片"));
  }
}

}  // namespace velqor
