#include <cstdint>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "checks/common/blocks.h"
#include "checks/common/terms.h"
#include "checks/layout/layout.h"
#include "xml/xml_ns.h"

namespace velqor {

namespace {

// A blank paragraph that still prints something or moves to a new page.
bool holds_drawing_or_break(XmlNode paragraph) {
  for (XmlNode element : paragraph.descendant_elements()) {
    const std::string_view space = element.namespace_uri();
    const std::string_view local = element.local_name();
    if (space == ns::a && local == "blip") return true;
    if (space == ns::w &&
        (local == "drawing" || local == "pict" || local == "object" || local == "txbxContent")) {
      return true;
    }
  }
  return has_section_or_page_break(paragraph);
}

}  // namespace

Finding empty_paragraphs_finding(const CheckContext& context, const Paragraph& first,
                                 std::int64_t run_length, std::int64_t limit) {
  Finding finding = finding_new(
      context, "layout.empty_paragraphs", Severity::Minor, finding_location(first),
      "招标文件要求段落前后不设置空行。请删除这些空段落，用「段落 → 段前/段后间距」控制间隔。");
  std::string expected =
      limit == 0 ? std::string("不得有空行") : fmt::format("连续空段不超过 {} 个", limit);
  return finding_with_values_expected_string(std::move(finding), std::move(expected),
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
  for (const Paragraph& paragraph : document_paragraphs(context)) {
    if (!stripped_text(paragraph).empty()) {
      close_run(true);
    } else if (holds_drawing_or_break(paragraph.node)) {
      close_run(false);
    } else {
      ++run_length;
      if (!first) first = &paragraph;
    }
  }
  close_run(true);
}

}  // namespace velqor
