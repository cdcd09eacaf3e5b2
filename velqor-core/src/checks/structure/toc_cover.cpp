// The table of contents and the cover.
#include <string.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "checks/common/blocks.h"
#include "checks/common/patterns.h"
#include "checks/common/terms.h"
#include "checks/structure/paragraph_format.h"
#include "checks/structure/structure.h"
#include "resolver/cascade.h"
#include "text/join.h"
#include "text/pystr.h"

namespace velqor {

namespace {

// A paragraph that is only the title 目录, white space allowed around and between.
const LinearPattern kTocTitle{R"(^[{0}]*目[{0}]*录[{0}]*$)"};
// A typed table-of-contents line: dots, ellipses or tabs, or one tab (a tab stop with or
// without a leader draws the dots), then a page number at the end.
const LinearPattern kTocLeader{R"((?:[.…\t]{2,}|\t)[{0}]*\d+[{0}]*$)"};
// A contents line, told apart from a heading wherever it stands: its page number after dots or
// ellipses typed out, or after a tab that a leader tab stop draws dots before.
const LinearPattern kDottedContentsLine{R"([.…]{2,}[{0}]*\d+[{0}]*$)"};
const LinearPattern kTabbedContentsLine{R"(\t[{0}]*\d+[{0}]*$)"};

// Byte tests before the patterns, since almost no paragraph of a bid is a title or a leader
// line. The texts are stripped of the very white space the patterns allow around them, so the
// title starts with 目 and ends with 录, and a leader line ends with its page number's digit.
bool may_be_toc_title(std::string_view stripped) {
  return stripped.starts_with("目") && stripped.ends_with("录");
}

// Whether the code point may be a decimal digit: it is not in a block that has none (ASCII
// other than the digits, general punctuation, CJK symbols and ideographs, full-width signs and
// letters), the blocks almost every line of a bid ends in.
bool may_be_digit(char32_t cp) {
  if (cp < 0x80) return cp >= '0' && cp <= '9';
  return !((cp >= 0x2000 && cp <= 0x206F) || (cp >= 0x3000 && cp <= 0x303F) ||
           (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xFF01 && cp <= 0xFF0F) ||
           (cp >= 0xFF1A && cp <= 0xFF65));
}

bool may_be_leader_line(std::string_view stripped) {
  if (stripped.empty()) return false;
  std::size_t last = stripped.size() - 1;
  while (last > 0 && stripped.size() - last < 4 &&
         (static_cast<unsigned char>(stripped[last]) & 0xC0) == 0x80) {
    --last;
  }
  if (!may_be_digit(utf8_next(stripped, last))) return false;
  const void* data = stripped.data();
  return std::memchr(data, '.', stripped.size()) != nullptr ||
         std::memchr(data, '\t', stripped.size()) != nullptr ||
         memmem(data, stripped.size(), "…", std::strlen("…")) != nullptr;
}

// More than two leader lines make a typed table of contents.
constexpr std::size_t kTypedTocMinLines = 3;
// Characters of the first cover text shown in the actual text.
constexpr std::size_t kCoverTextChars = 30;
// The first paragraphs of the body that stand for the cover page in the keyword test.
constexpr std::size_t kCoverKeywordParagraphs = 40;

// The leading paragraphs up to and including the first hard break paragraph (a section end or
// a page break); none when the body has no such paragraph.
std::optional<std::span<const Paragraph>> cover_before_first_break(
    std::span<const Paragraph> paragraphs) {
  const std::optional<std::size_t> last = first_section_or_page_break(paragraphs);
  if (!last) return std::nullopt;
  return paragraphs.first(*last + 1);
}

void check_cover_forbidden(const CheckContext& context, std::span<const Paragraph> paragraphs,
                           std::vector<Finding>& findings) {
  const std::optional<std::span<const Paragraph>> cover = cover_before_first_break(paragraphs);
  if (!cover) return;
  std::size_t filled = 0;
  for (const Paragraph& paragraph : *cover) {
    // A body that opens with a chapter heading has no cover page.
    if (outline_level(context.style_sheet, paragraph) == 1u) return;
    if (!stripped_text(paragraph).empty()) ++filled;
  }
  Finding finding = finding_new(context, "structure.cover.present", Severity::Review,
                                finding_location(paragraphs.front()),
                                "招标文件要求不得有封面页。正文第一个分页之前像是一页封面（没有一级"
                                "标题），请人工确认；若是封面请删除。");
  finding =
      finding_with_values(std::move(finding), "正文直接从第一章开始",
                          filled > 0 ? fmt::format("第一个分页前有 {} 段内容，没有一级标题", filled)
                                     : std::string("第一个分页前是空白页"));
  finding.certain = false;
  findings.push_back(std::move(finding));
}

void check_cover_blank(const CheckContext& context, std::span<const Paragraph> paragraphs,
                       std::vector<Finding>& findings) {
  const std::span<const Paragraph> cover =
      cover_before_first_break(paragraphs).value_or(paragraphs);
  std::optional<std::string_view> first_text;
  std::size_t pictures = 0;
  for (const Paragraph& paragraph : cover) {
    const std::string_view text = stripped_text(paragraph);
    if (!first_text && !text.empty()) first_text = text;
  }
  for (const std::size_t count : picture_counts(cover)) pictures += count;
  if (!first_text && pictures == 0) return;
  Finding finding = finding_new(
      context, "structure.cover.not_blank", Severity::Blocking,
      finding_location(paragraphs.front()),
      "招标文件要求暗标封面必须采用空白白色 A4 纸。请删除首页全部内容。（注：docx "
      "不存分页信息，此处以「首个分页符之前」作为封面的代理判定，请人工确认首页范围。）");
  finding = finding_with_values(
      std::move(finding), "封面为空白页",
      fmt::format("封面有内容：{}",
                  first_text ? py_prefix_chars(*first_text, kCoverTextChars) : "（图片）"));
  finding.certain = false;
  findings.push_back(std::move(finding));
}

void check_cover_keywords(const CheckContext& context, std::span<const Paragraph> paragraphs,
                          std::vector<Finding>& findings) {
  const std::vector<std::string>& keywords = context.rules.cover.required_keywords;
  std::string text;
  for (const Paragraph& paragraph :
       paragraphs.first(std::min(paragraphs.size(), kCoverKeywordParagraphs))) {
    text += paragraph_text(paragraph).text;
  }
  std::vector<std::string> missing;
  for (const std::string& keyword : keywords) {
    if (text.find(keyword) == std::string::npos) missing.push_back(keyword);
  }
  if (missing.empty()) return;
  const std::string names = join_texts(missing, "、");
  Finding finding = finding_new(context, "structure.cover.missing_fields", Severity::Major,
                                finding_location(paragraphs.front()),
                                fmt::format("招标文件要求封面写明{}，请补齐。", names));
  findings.push_back(finding_with_values(std::move(finding),
                                         fmt::format("封面含 {}", join_texts(keywords, "、")),
                                         fmt::format("缺少 {}", names)));
}

}  // namespace

bool is_typed_contents_line(const CheckContext& context, const Paragraph& paragraph) {
  const std::string_view text = stripped_text(paragraph);
  if (!may_be_leader_line(text)) return false;
  if (kDottedContentsLine.get().found_in(text)) return true;
  return kTabbedContentsLine.get().found_in(text) &&
         has_leader_tab_stop(context.style_sheet, paragraph);
}

Result<void, RunError> table_of_contents_patterns_ready() {
  return patterns_ready({&kTocTitle, &kTocLeader, &kDottedContentsLine, &kTabbedContentsLine});
}

void check_table_of_contents(const CheckContext& context, std::vector<Finding>& findings) {
  const HeaderFooterRules& rules = context.rules.headerfooter;
  bool toc_field = false;
  bool title_seen = false;
  std::size_t leader_count = 0;
  for (const Paragraph& paragraph : document_paragraphs(context)) {
    toc_field = toc_field || has_field_of_type(paragraph, "TOC");
    const std::string_view text = stripped_text(paragraph);
    if (!title_seen && may_be_toc_title(text) && kTocTitle.get().found_in(text)) title_seen = true;
    if (may_be_leader_line(text) && kTocLeader.get().found_in(text)) ++leader_count;
  }
  const bool typed = !toc_field;
  const bool present = toc_field || (title_seen && leader_count >= kTypedTocMinLines);

  if (rules.toc == "forbid" && present) {
    Finding finding = finding_new(context, "structure.toc.forbidden", Severity::Blocking,
                                  document_location("目录"),
                                  "招标文件要求技术标不得出现目录。请整段删除目录及其标题。");
    findings.push_back(finding_with_values(
        std::move(finding), "不得出现目录",
        typed ? fmt::format("手工目录（{} 条）", leader_count) : std::string("自动目录域")));
  } else if (rules.toc == "require" && !present) {
    Finding finding = finding_new(context, "structure.toc.missing", Severity::Major,
                                  document_location("目录缺失"),
                                  "招标文件要求编制目录，请在正文前插入目录并编制页码。");
    findings.push_back(finding_with_values(std::move(finding), "必须编制目录", "未发现目录"));
  } else if (rules.toc == "require" && typed && rules.toc_must_be_field) {
    Finding finding = finding_new(
        context, "structure.toc.not_field", Severity::Minor, document_location("目录为手打"),
        "目录是手打的，页码与标题改动后不会同步，是常见扣分点。请改用「引用 → 目录」自动生成。");
    findings.push_back(
        finding_with_values(std::move(finding), "目录应为 TOC 域", "目录是手工录入的"));
  }
}

void check_cover(const CheckContext& context, std::vector<Finding>& findings) {
  const std::span<const Paragraph> paragraphs = document_paragraphs(context);
  if (paragraphs.empty()) return;
  const CoverRules& rules = context.rules.cover;
  if (rules.forbid) check_cover_forbidden(context, paragraphs, findings);
  if (rules.must_be_blank) check_cover_blank(context, paragraphs, findings);
  if (!rules.required_keywords.empty()) check_cover_keywords(context, paragraphs, findings);
}

}  // namespace velqor
