// Things written twice: a number typed in front of Word's own list number, and a long paragraph
// that repeats an earlier one word for word.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "checks/common/context.h"
#include "checks/common/patterns.h"
#include "checks/structure/content.h"
#include "resolver/cascade.h"
#include "resolver/numbering.h"
#include "text/pattern.h"
#include "text/pystr.h"

namespace velqor {

namespace {

// Shortest key (in code points) compared: shorter paragraphs (titles, "详见附件") repeat by design.
constexpr std::size_t kDuplicateMinChars = 50;

// A number typed at the start of a text: 第一章, 一、, 1.1 (followed by white space or an
// ideograph), 1、, (一), ①. The look-arounds need the backtracking engine.
const BacktrackingPattern heading_number_regex(
    "^(?:第[一二三四五六七八九十百零〇\\d]+[章节条篇部分]|["
    "一二三四五六七八九十]+[、.．]"
    "|\\d+(?:[.．]\\d+)+(?=[{0}]|[一-鿿])|\\d+[、.．](?!\\d)"
    "|[（(][一二三四五六七八九十\\d]+[）)]|[①-⑳])");

// The paragraph text without any py_strip white space: spacing differences do not hide a copy.
std::string duplicate_key(std::string_view text, std::size_t& chars) {
  std::string key;
  key.reserve(text.size());
  chars = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    if (is_py_space(utf8_next(text, pos))) continue;
    key.append(text.substr(start, pos - start));
    ++chars;
  }
  return key;
}

}  // namespace

Result<void, RunError> content_patterns_ready() { return patterns_ready({&heading_number_regex}); }

void check_manual_numbering(const CheckContext& context, std::vector<Finding>& findings) {
  const Pcre2Pattern& pattern = heading_number_regex.get();
  for (const Paragraph& paragraph : context.paragraphs) {
    if (paragraph.label != "document") continue;
    // A list level whose label shows nothing (LibreOffice's outline headings) leaves the typed
    // number as the only one printed.
    const ParagraphProps props = folded_paragraph_props(context.style_sheet, paragraph);
    if (!shows_list_label(context.style_sheet.numbering, props.num_id, props.ilvl)) continue;
    const std::string_view text = py_lstrip(paragraph_text(paragraph).text);
    // A match that hits the engine's step limit counts as no match.
    const std::optional<MatchSpan> match = pattern.search(text);
    if (!match) continue;
    Finding finding = finding_new(context, "structure.manual_numbering", Severity::Minor,
                                  finding_location(paragraph),
                                  "这段已经有 Word "
                                  "自动编号，文字开头又手打了一遍编号，打印出来会重复（如「1.1 1.1 "
                                  "工程概况」），请删掉手打的那个。");
    findings.push_back(
        finding_with_values(std::move(finding), "只保留一套编号",
                            "自动编号后又手打「" + std::string(match->in(text)) + "」"));
  }
}

void check_duplicate_paragraphs(const CheckContext& context, std::vector<Finding>& findings) {
  // Key → index of its first paragraph. Hashing keeps a long bid linear where comparing each
  // paragraph with every earlier one would not be.
  std::unordered_map<std::string, std::uint32_t> first_seen;
  for (const Paragraph& paragraph : context.paragraphs) {
    if (paragraph.label != "document" || paragraph.table_depth != 0) continue;
    std::size_t chars = 0;
    std::string key = duplicate_key(paragraph_text(paragraph).text, chars);
    if (chars < kDuplicateMinChars) continue;
    const auto [entry, inserted] = first_seen.try_emplace(std::move(key), paragraph.index);
    if (inserted) continue;
    Finding finding = finding_new(context, "structure.duplicate_paragraph", Severity::Review,
                                  finding_location(paragraph),
                                  "这段与前文完全相同，请确认不是误粘贴（同一段"
                                  "内容重复出现也可能与其他投标文件雷同）。");
    findings.push_back(
        finding_with_values(std::move(finding), "段落不重复",
                            "与第 " + decimal_text(std::uint64_t{entry->second} + 1) + " 段相同"));
  }
}

}  // namespace velqor
