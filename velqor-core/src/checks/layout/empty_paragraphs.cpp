#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "checks/common/blocks.h"
#include "checks/common/terms.h"
#include "checks/layout/layout.h"
#include "model/formulas.h"
#include "xml/xml_ns.h"

namespace velqor {

namespace {

// A blank paragraph that still prints something or moves to a new page. An Office Math formula
// prints, though its text is no paragraph text.
bool holds_drawing_or_break(XmlNode paragraph) {
  for (XmlNode element : paragraph.descendant_elements()) {
    const std::string_view space = element.namespace_uri();
    const std::string_view local = element.local_name();
    if (space == ns::a && local == "blip") return true;
    if (is_office_math(element)) return true;
    if (space == ns::w &&
        (local == "drawing" || local == "pict" || local == "object" || local == "txbxContent")) {
      return true;
    }
  }
  return has_section_or_page_break(paragraph);
}

// The table cell or text box a paragraph stands in, nearest first; an empty handle for the
// body. A run of empty lines is a run within one of them: the lines of two cells, or of a text
// box and the body, are not consecutive.
XmlNode paragraph_container(XmlNode paragraph) {
  for (XmlNode up = paragraph.parent(); up; up = up.parent()) {
    if (up.is(ns::w, "tc") || up.is(ns::w, "txbxContent")) return up;
    if (up.is(ns::w, "body")) return {};
  }
  return {};
}

}  // namespace

Finding empty_paragraphs_finding(const CheckContext& context, const Paragraph& first,
                                 std::int64_t run_length, std::int64_t limit) {
  Finding finding = finding_new(
      context, "layout.empty_paragraphs", Severity::Minor, finding_location(first),
      "招标文件要求段落前后不设置空行。请删除这些空段落，用「段落 → 段前/段后间距」控制间隔。");
  std::string expected =
      limit == 0 ? std::string("不得有空行") : fmt::format("连续空段不超过 {} 个", limit);
  return finding_with_values(std::move(finding), std::move(expected),
                             fmt::format("{} 个连续空段", run_length));
}

void check_empty_paragraphs(const CheckContext& context, std::vector<Finding>& findings) {
  const std::int64_t limit = *context.rules.layout.max_consecutive_empty;
  std::int64_t run_length = 0;
  const Paragraph* first = nullptr;
  const auto close_run = [&](bool report) {
    if (report && first && run_length > limit) {
      findings.push_back(empty_paragraphs_finding(context, *first, run_length, limit));
    }
    run_length = 0;
    first = nullptr;
  };
  const std::span<const Paragraph> paragraphs = document_paragraphs(context);
  struct Line {
    XmlNode container;
    bool blank;
  };
  std::vector<Line> lines;
  lines.reserve(paragraphs.size());
  // An empty table cell or text box keeps the paragraph Word requires in it: that is no empty
  // line someone typed. Cells and text boxes holding some text are judged line by line.
  std::unordered_set<XmlNodeId> boxes_with_text;
  for (const Paragraph& paragraph : paragraphs) {
    const bool blank = stripped_text(paragraph).empty();
    // Body paragraphs, the most, need no walk up: their container is the body.
    const XmlNode container = paragraph.table_depth == 0 && !paragraph.in_textbox
                                  ? XmlNode()
                                  : paragraph_container(paragraph.node);
    if (!blank && container) boxes_with_text.insert(container.id());
    lines.push_back({container, blank});
  }
  XmlNode current;
  for (std::size_t k = 0; k < paragraphs.size(); ++k) {
    const Paragraph& paragraph = paragraphs[k];
    const Line& line = lines[k];
    if (line.container != current) {
      close_run(true);
      current = line.container;
    }
    if (!line.blank) {
      close_run(true);
    } else if (holds_drawing_or_break(paragraph.node)) {
      close_run(false);
    } else if (line.container && !boxes_with_text.contains(line.container.id())) {
      continue;
    } else {
      ++run_length;
      if (!first) first = &paragraph;
    }
  }
  close_run(true);
}

}  // namespace velqor
