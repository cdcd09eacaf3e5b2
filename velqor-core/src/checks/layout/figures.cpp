#include "checks/layout/figures.h"

#include <cstddef>
#include <string>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "checks/common/terms.h"
#include "checks/layout/layout.h"
#include "findings/finding.h"
#include "loader/parts.h"
#include "model/formulas.h"
#include "model/own_elements.h"
#include "resolver/cascade.h"
#include "text/pystr.h"
#include "xml/xml_ns.h"

namespace velqor {

const LinearPattern caption_regex(
    "^[{0}]*(?:附[{0}]*[图表]|[图表])[{0}]*[一二三四五六七八九十\\d]+");

namespace {

// A paragraph of fewer characters is a label or caption line, never body text.
constexpr std::size_t kBodyTextMinChars = 20;
// "at_end" reports this many figures in the text at most.
constexpr std::size_t kMaxFiguresInText = 20;

constexpr std::string_view kKindTable = "表格";
constexpr std::string_view kKindPicture = "图片";

// An element that the figure search of one paragraph examines, with what it lies inside.
struct FigureSearchEntry {
  XmlNode element;
  bool in_picture_markup = false;  // below a w:pict
  bool in_inline_drawing = false;  // below a wp:inline
};

bool is_inline_figure(const FigureSearchEntry& entry, XmlNode child) {
  if (child.is(ns::w, "object")) return true;
  if (entry.in_inline_drawing) {
    if (child.is(ns::pic, "pic")) return true;
    if (child.is(ns::a, "graphicData") &&
        child.attribute("uri") == std::optional<std::string_view>(ns::c)) {
      return true;
    }
  }
  if (entry.in_picture_markup && child.is(ns::v, "shape") && child.child(ns::v, "imagedata")) {
    return !vml_shape_floats(child);
  }
  return false;
}

// Whether the paragraph shows a figure in line with its text. Text boxes, nested paragraphs and
// floating drawings are not figures of this paragraph.
bool holds_inline_figure(XmlNode paragraph) {
  std::vector<FigureSearchEntry> pending{{paragraph, false, false}};
  std::vector<XmlNode> children;
  while (!pending.empty()) {
    const FigureSearchEntry entry = pending.back();
    pending.pop_back();
    children.clear();
    children_through_wrappers(entry.element, children);
    for (XmlNode child : children) {
      // A formula is part of the text it stands in, though an equation is an embedded object.
      if (child.is(ns::w, "txbxContent") || child.is(ns::w, "p") || child.is(ns::wp, "anchor") ||
          is_formula(child)) {
        continue;
      }
      if (is_inline_figure(entry, child)) return true;
      pending.push_back({child, entry.in_picture_markup || child.is(ns::w, "pict"),
                         entry.in_inline_drawing || child.is(ns::wp, "inline")});
    }
  }
  return false;
}

// The pictures (a:blip) below each paragraph of the list, text boxes included, that are figures
// of that paragraph: the preview an equation object may carry is the formula, so a picture is a
// figure of the paragraphs from the one it stands in out to the last with no formula between.
// Each element is read once: a picture adds one to its own paragraph's subtree total and takes
// one off the total of the paragraph just outside the last that counts it.
std::vector<std::size_t> figure_picture_counts(std::span<const Paragraph> paragraphs) {
  std::vector<std::size_t> counted(paragraphs.size(), 0);
  std::vector<std::size_t> outermost;
  const ParagraphNesting nesting = for_each_own_element(paragraphs, [&](const OwnElement& own) {
    if (own.outside_formula_from == kNoParagraph || own.local != "blip") return;
    if (own.element.namespace_uri() != ns::a) return;
    ++counted[own.paragraph];
    outermost.push_back(own.outside_formula_from);
  });
  std::vector<std::size_t> uncounted(paragraphs.size(), 0);
  for (const std::size_t last : outermost) {
    if (nesting.parent[last] != kNoParagraph) ++uncounted[nesting.parent[last]];
  }
  std::vector<std::size_t> counts = nesting.subtree_totals(std::move(counted));
  const std::vector<std::size_t> less = nesting.subtree_totals(std::move(uncounted));
  for (std::size_t i = 0; i < counts.size(); ++i) counts[i] -= less[i];
  return counts;
}

// One layout.figure_in_text finding at the figure's paragraph.
void report_figure_in_text(const CheckContext& context, const FigurePosition& figure,
                           std::vector<Finding>& findings) {
  Finding finding = finding_new(
      context, "layout.figure_in_text", Severity::Major, finding_location(*figure.paragraph),
      fmt::format(
          "招标文件要求文字部分不得插入任何图表，此处的{}应移到文件末尾，正文改用「见附图X」"
          "「见附表X」引用。",
          figure.kind));
  findings.push_back(finding_with_values(std::move(finding), "附图附表依次附在文件最后",
                                         fmt::format("正文中间出现{}", figure.kind)));
}

void report_figures_in_text(const CheckContext& context, const FigurePositions& positions,
                            std::vector<Finding>& findings) {
  if (!positions.last_text_index) return;
  std::size_t reported = 0;
  for (const FigurePosition& figure : positions.figures) {
    if (figure.paragraph->index >= *positions.last_text_index) continue;
    for (std::size_t k = 0; k < figure.count; ++k) {
      if (reported == kMaxFiguresInText) return;
      report_figure_in_text(context, figure, findings);
      ++reported;
    }
  }
}

void report_figures_pooled(const CheckContext& context, const FigurePositions& positions,
                           std::vector<Finding>& findings) {
  std::size_t total = 0;
  for (const FigurePosition& figure : positions.figures) total += figure.count;
  if (total < 2 || !positions.last_text_index) return;
  const FigurePosition* first_pooled = nullptr;
  std::size_t pooled = 0;
  for (const FigurePosition& figure : positions.figures) {
    if (figure.paragraph->index <= *positions.last_text_index) continue;
    if (!first_pooled) first_pooled = &figure;
    pooled += figure.count;
  }
  if (pooled < 2 || 2 * pooled < total) return;
  Finding finding = finding_new(context, "layout.figures_pooled_at_end", Severity::Major,
                                finding_location(*first_pooled->paragraph),
                                "招标文件要求图表按章节内容附在相应章节中，不要集中放到文末。（程序"
                                "只能判断是否集中在文末，是否放进"
                                "了正确的章节请人工核对。）");
  findings.push_back(
      finding_with_values(std::move(finding), "图表附在相应章节中",
                          fmt::format("{} 个图表中有 {} 个集中放在文末", total, pooled)));
}

}  // namespace

Result<FigurePositions> figure_positions(const CheckContext& context) {
  Result<XmlNode> body = document_body(context.parts);
  if (!body) return fail(std::move(body).error());
  FigurePositions positions;
  std::unordered_set<XmlNode> listed_tables;
  const std::span<const Paragraph> paragraphs = document_paragraphs(context);
  const std::vector<std::size_t> picture_counts = figure_picture_counts(paragraphs);
  for (std::size_t k = 0; k < paragraphs.size(); ++k) {
    const Paragraph& paragraph = paragraphs[k];
    if (paragraph.table_depth > 0) {
      const XmlNode table = outermost_enclosing_table(paragraph);
      // A table inside a text box stands in the text box, not among the body's blocks.
      if (table && parent_through_wrappers(table) == *body && listed_tables.insert(table).second) {
        positions.figures.push_back({&paragraph, kKindTable});
      }
      continue;
    }
    if (picture_counts[k] > 0) {
      positions.figures.push_back({&paragraph, kKindPicture, picture_counts[k]});
    }
    const std::string_view text = stripped_text(paragraph);
    if (py_char_count(text) >= kBodyTextMinChars && !caption_regex.get().found_in(text)) {
      positions.last_text_index = paragraph.index;
    }
  }
  return positions;
}

void check_figure_alignment(const CheckContext& context, std::vector<Finding>& findings) {
  for (const Paragraph& paragraph : document_paragraphs(context)) {
    if (paragraph.in_textbox || !holds_inline_figure(paragraph.node)) continue;
    const std::optional<SharedText> jc = folded_paragraph_props(context.style_sheet, paragraph).jc;
    const std::string_view value = jc ? std::string_view(*jc) : "left";
    if (value == "center") continue;
    findings.push_back(paragraph_finding(context, "layout.figure_alignment", Severity::Minor,
                                         paragraph, "居中", shown_value(alignment_label(value)),
                                         "招标文件要求图表居中，请把该段设为居中对齐。"));
  }
}

Result<void, RunError> check_figure_placement(const CheckContext& context,
                                              std::vector<Finding>& findings) {
  const std::string& placement = context.rules.layout.figures_placement;
  const bool at_end = placement == "at_end";
  if (!at_end && placement != "in_chapter") return {};
  if (Result<void, RunError> ready = patterns_ready({&caption_regex}); !ready) return ready;
  Result<FigurePositions> positions = figure_positions(context);
  if (!positions) return unexpected(RunError::message(std::move(positions).error()));
  if (at_end) {
    report_figures_in_text(context, *positions, findings);
  } else {
    report_figures_pooled(context, *positions, findings);
  }
  return {};
}

}  // namespace velqor
