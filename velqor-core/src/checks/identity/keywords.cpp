// The bidder's own keywords and the identifying number patterns, paragraph by paragraph in every
// story: a company name in a footnote or a header gives the bidder away as well as one in the body.
#include <fmt/format.h>

#include "checks/identity/identity.h"
#include "checks/identity/patterns.h"
#include "text/pystr.h"

namespace velqor::identity {

namespace {

// Reports the first occurrence of the keyword in the paragraph's text, if any.
void scan_keyword(const CheckContext& context, const Paragraph& paragraph,
                  ParagraphLocation& location, std::string_view text, const std::string& keyword,
                  std::vector<Finding>& out) {
  const std::size_t byte = text.find(keyword);
  if (byte == std::string_view::npos) return;
  const std::size_t start = char_index_of_byte(text, byte);
  const std::size_t end = start + py_char_count(keyword);
  Finding finding = finding_new_message_string(
      context, "identity.blacklist", Severity::Blocking,
      location.at(hit_run(paragraph, start, end)),
      fmt::format("此处出现身份关键词“{}”，必须删除或替换为中性表述。", keyword));
  finding.char_range = CharRange{start, end};
  out.push_back(finding_with_values_actual_string(std::move(finding), "不出现投标人身份信息",
                                                  fmt::format("出现“{}”", keyword)));
}

}  // namespace

std::vector<std::string> keyword_list(const std::vector<std::string>& blacklist) {
  std::vector<std::string> keywords;
  for (const std::string& entry : blacklist) {
    const std::string_view keyword = py_strip(entry);
    if (!keyword.empty()) keywords.emplace_back(keyword);
  }
  return keywords;
}

std::optional<std::uint32_t> hit_run(const Paragraph& paragraph, std::size_t start,
                                     std::size_t end) {
  const std::vector<std::uint32_t> runs = runs_overlapping_chars(paragraph, start, end);
  if (runs.empty()) return std::nullopt;
  return runs.front();
}

StepResult scan_paragraphs(const CheckContext& context, const std::vector<std::string>& keywords,
                           std::vector<Finding>& out) {
  const IdentityRules& rules = context.rules.identity;
  std::vector<const PatternEntry*> patterns;
  if (rules.check_generic_patterns) {
    for (const PatternEntry& entry : generic_patterns()) patterns.push_back(&entry);
  }
  if (rules.check_proprietary_codes) {
    for (const PatternEntry& entry : proprietary_code_patterns()) patterns.push_back(&entry);
  }
  for (const PatternEntry* entry : patterns) {
    if (auto ready = entry->regex.pattern().ready(); !ready) return unexpected(ready.error());
  }
  if (keywords.empty() && patterns.empty()) return {};

  for (const Paragraph& paragraph : context.paragraphs) {
    const std::string_view text = paragraph_text(paragraph).text;
    if (py_is_blank(text)) continue;
    ParagraphLocation location(paragraph);
    for (const std::string& keyword : keywords) {
      scan_keyword(context, paragraph, location, text, keyword, out);
    }
    for (const PatternEntry* entry : patterns) {
      scan_pattern(context, paragraph, location, *entry, out);
    }
  }
  return {};
}

}  // namespace velqor::identity
