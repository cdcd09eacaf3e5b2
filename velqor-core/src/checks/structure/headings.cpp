// Headings, required phrases and page starts: heading levels that skip one, phrases a tender
// requires, and chapters and attachments that must begin on a new page.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/common/blocks.h"
#include "checks/common/context.h"
#include "checks/common/terms.h"
#include "checks/structure/content.h"
#include "checks/structure/structure.h"
#include "resolver/cascade.h"
#include "text/pystr.h"

namespace velqor {

namespace {

// Longest stripped text (in code points) that can be an attachment heading; longer lines are
// sentences that merely start with "附件".
constexpr std::size_t kAttachmentHeadingMaxChars = 40;

// The characters a phrase comparison ignores: py_strip's white space, book-title marks, angle
// brackets and double quotation marks, so 《清单》 in a rule finds 清单 in the text.
bool is_phrase_ignored(char32_t cp) {
  switch (cp) {
    case U'《':
    case U'》':
    case U'〈':
    case U'〉':
    case U'<':
    case U'>':
    case U'"':
    case U'\u201C':
    case U'\u201D':
      return true;
    default:
      return is_py_space(cp);
  }
}

void append_without_ignored(std::string_view text, std::string& out) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    if (is_phrase_ignored(utf8_next(text, pos))) continue;
    out.append(text.substr(start, pos - start));
  }
}

std::string level_text(std::uint32_t level) { return decimal_text(level) + " 级标题"; }

bool is_attachment_heading(const CheckContext& context, const std::vector<std::string>& prefixes,
                           const Block& block) {
  if (block.is_table || block.paragraph == nullptr) return false;
  const std::string_view text = stripped_text(*block.paragraph);
  if (py_char_count(text) > kAttachmentHeadingMaxChars) return false;
  const bool prefixed = std::any_of(prefixes.begin(), prefixes.end(),
                                    [text](const std::string& p) { return text.starts_with(p); });
  // "附件一 投标函⇥12" in a typed table of contents names an attachment; it is none.
  return prefixed && !is_typed_contents_line(context, *block.paragraph);
}

// The outline level of a paragraph that is a heading a reader sees: a paragraph with a heading
// style but no text is an empty line, shown in no table of contents and beginning no chapter.
std::optional<std::uint32_t> visible_heading_level(const CheckContext& context,
                                                   const Paragraph& paragraph) {
  const std::optional<std::uint32_t> level = outline_level(context.style_sheet, paragraph);
  if (!level || stripped_text(paragraph).empty()) return std::nullopt;
  return level;
}

}  // namespace

void check_heading_continuity(const CheckContext& context, std::vector<Finding>& findings) {
  std::uint32_t previous = 0;
  for (const Paragraph& paragraph : document_paragraphs(context)) {
    const std::optional<std::uint32_t> level = visible_heading_level(context, paragraph);
    if (!level) continue;
    // Going up any number of levels is fine; only a step down may not skip one.
    if (previous != 0 && *level > previous + 1) {
      Finding finding = finding_new(
          context, "structure.heading_continuity", Severity::Minor, finding_location(paragraph),
          "标题从 " + decimal_text(previous) + " 级直接跳到 " + decimal_text(*level) +
              " 级，中间缺了一级，自动生成的目录会错行。");
      findings.push_back(
          finding_with_values(std::move(finding), level_text(previous + 1), level_text(*level)));
    }
    previous = *level;
  }
}

void check_required_phrases(const CheckContext& context, std::vector<Finding>& findings) {
  if (!context.rules.structure || context.rules.structure->required_phrases.empty()) return;
  const std::vector<std::string>& phrases = context.rules.structure->required_phrases;
  // One text for the whole story, so a phrase split over two paragraphs is still found.
  std::string normalised;
  for (const Paragraph& paragraph : document_paragraphs(context)) {
    append_without_ignored(paragraph_text(paragraph).text, normalised);
  }
  for (const std::string& phrase : phrases) {
    std::string wanted;
    append_without_ignored(phrase, wanted);
    if (wanted.empty()) continue;
    // Boyer-Moore keeps a hostile text (long runs of one character) linear in its length.
    const std::boyer_moore_searcher searcher(wanted.begin(), wanted.end());
    if (std::search(normalised.begin(), normalised.end(), searcher) != normalised.end()) continue;
    Finding finding = finding_new(
        context, "structure.required_phrase", Severity::Major, document_location("必含内容缺失"),
        "招标文件要求技术标必须包含「" + phrase + "」，文中未找到，请补充。");
    findings.push_back(
        finding_with_values(std::move(finding), "包含「" + phrase + "」", "全文未找到"));
  }
}

void check_chapter_new_page(const CheckContext& context, std::vector<Finding>& findings) {
  const BodyBlocks body = body_blocks(context);
  bool first = true;
  for (std::size_t index = 0; index < body.blocks.size(); ++index) {
    const Block& block = body.blocks[index];
    if (block.paragraph == nullptr) continue;
    if (visible_heading_level(context, *block.paragraph) != 1u) continue;
    // The first chapter follows the cover and the table of contents, which have rules of their own.
    if (first) {
      first = false;
      continue;
    }
    if (starts_new_page(context, body, index)) continue;
    Finding finding = finding_new(context, "structure.chapter_new_page", Severity::Major,
                                  finding_location(*block.paragraph),
                                  "招标文件要求每章另起一页。请在上一章末尾插入分页符，或给本"
                                  "章标题设置「段前分页」。");
    findings.push_back(finding_with_values(std::move(finding), "另起一页", "与上一章接排"));
  }
}

void check_attachment_new_page(const CheckContext& context, std::vector<Finding>& findings) {
  if (!context.rules.structure || context.rules.structure->attachment_new_page.empty()) return;
  const std::vector<std::string>& prefixes = context.rules.structure->attachment_new_page;
  const BodyBlocks body = body_blocks(context);
  std::vector<std::size_t> content;
  ContentBlockCursor cursor(body.blocks);
  while (const std::optional<std::size_t> next = cursor.next()) content.push_back(*next);

  for (std::size_t k = 0; k < content.size(); ++k) {
    const std::size_t index = content[k];
    // The first block of the body begins the document's first page anyway.
    if (index == 0) continue;
    const Block& block = body.blocks[index];
    if (!is_attachment_heading(context, prefixes, block)) continue;
    // Neighbouring lines that all start with an attachment prefix are a list of attachments.
    if (k > 0 && is_attachment_heading(context, prefixes, body.blocks[content[k - 1]])) continue;
    if (k + 1 < content.size() &&
        is_attachment_heading(context, prefixes, body.blocks[content[k + 1]])) {
      continue;
    }
    if (starts_new_page(context, body, index)) continue;
    Finding finding = finding_new(context, "structure.attachment_new_page", Severity::Major,
                                  finding_location(*block.paragraph),
                                  "招标文件要求附件表格另起一页编制，请在该标题前插入分页符或"
                                  "设置「段前分页」。");
    findings.push_back(finding_with_values(std::move(finding), "另起一页", "与上文同页"));
  }
}

}  // namespace velqor
