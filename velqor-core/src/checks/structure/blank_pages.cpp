// Blank pages the document's own breaks make: a page or new-page section break with nothing
// printable before it at the start, between it and the next break, or after it at the end. A page
// left empty by text that happens to fill the one before is beyond a check without layout.
#include <cstddef>
#include <string_view>
#include <vector>

#include "checks/common/blocks.h"
#include "checks/common/context.h"
#include "checks/structure/content.h"
#include "loader/parts.h"

namespace velqor {

namespace {

// Where in a paragraph the document asks for a new page.
enum class BreakKind : unsigned char {
  Pre,      // a page break before the paragraph's first content
  Post,     // a page break after its last content
  Only,     // page breaks and no content
  Section,  // the paragraph ends a section and the next one starts on a new page
};

struct BreakEvent {
  std::size_t block = 0;
  BreakKind kind = BreakKind::Pre;
};

// Content that lies before a break in its own paragraph.
bool own_content_before(const BreakEvent& event, const Block& block) {
  return block.has_content && (event.kind == BreakKind::Post || event.kind == BreakKind::Section);
}

void add_blank_page(const CheckContext& context, const Block& block, std::string_view actual,
                    std::vector<Finding>& findings) {
  Finding finding = finding_new(context, "structure.blank_page", Severity::Major,
                                finding_location(*block.paragraph),
                                "这里会产生一张空白页，请删掉多余的分页符或分节符。");
  findings.push_back(finding_with_values(std::move(finding), "无空白页", std::string(actual)));
}

}  // namespace

Status check_blank_pages(const CheckContext& context, std::vector<Finding>& findings) {
  const Result<XmlNode> body_element = document_body(context.parts);
  if (!body_element) return fail(body_element.error());
  const BodyBlocks body = body_blocks(context);
  const std::vector<Block>& blocks = body.blocks;

  std::vector<BreakEvent> events;
  // content_before[i]: blocks below i that hold content, so "anything printable between two breaks"
  // is one subtraction instead of a walk.
  std::vector<std::size_t> content_before(blocks.size() + 1, 0);
  for (std::size_t index = 0; index < blocks.size(); ++index) {
    const Block& block = blocks[index];
    content_before[index + 1] = content_before[index] + (block.has_content ? 1 : 0);
    if (block.is_table || block.paragraph == nullptr) continue;
    if (block.has_content) {
      if (block.profile.break_before_first_content) events.push_back({index, BreakKind::Pre});
      if (block.profile.break_after_last_content) events.push_back({index, BreakKind::Post});
    } else if (block.profile.has_break) {
      events.push_back({index, BreakKind::Only});
    }
    // pageBreakBefore is left out on purpose: it never makes a page of its own.
    if (section_starts_new_page(block.node, body.sections)) {
      events.push_back({index, BreakKind::Section});
    }
  }
  if (events.empty()) return {};

  const auto content_between = [&](std::size_t after, std::size_t before) {
    return before > after + 1 && content_before[before] - content_before[after + 1] > 0;
  };

  const BreakEvent& first = events.front();
  if (content_before[first.block] == 0 && !own_content_before(first, blocks[first.block])) {
    add_blank_page(context, blocks[first.block], "文首分页前没有内容", findings);
  }

  for (std::size_t k = 1; k < events.size(); ++k) {
    const BreakEvent& earlier = events[k - 1];
    const BreakEvent& later = events[k];
    if (earlier.block == later.block) continue;
    if (earlier.kind == BreakKind::Pre && blocks[earlier.block].has_content) continue;
    if (own_content_before(later, blocks[later.block])) continue;
    if (content_between(earlier.block, later.block)) continue;
    add_blank_page(context, blocks[later.block], "连续两次分页之间没有内容", findings);
  }

  const BreakEvent& last = events.back();
  const bool content_after = content_before[blocks.size()] - content_before[last.block + 1] > 0 ||
                             (last.kind == BreakKind::Pre && blocks[last.block].has_content);
  if (!content_after) add_blank_page(context, blocks[last.block], "文末分页后没有内容", findings);
  return {};
}

}  // namespace velqor
