// The XML texts of the comments in the commented copy: comment start tags, one finding's text,
// comment paragraphs, the overview comment, display labels of part labels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "findings/finding.h"
#include "findings/summary.h"

namespace velqor {

// Who the new comments are by, and when.
struct AnnotateSource {
  // Written unchanged as every new comment's date; none: the current UTC time of each comment.
  std::optional<std::string> date;
  std::filesystem::path source_path;  // the checked .docx
  std::string author;                 // the rule set's meta reviewer_name
  std::string initials;               // the rule set's meta reviewer_initials
};

// Most findings outside the body that the overview comment lists one by one; the rest are counted.
inline constexpr std::size_t kOverviewListLimit = 30;

// 正文, 文档属性, 批注, 文档设置, 页眉, 页脚, 脚注, 尾注 for the labels they stand for; any other
// label unchanged.
std::string story_display_label(std::string_view part_label);

// "[严重] 应为 …，实为 …。message", or "[严重] message" when expected or actual is empty.
std::string finding_comment_text(const Finding& finding);

// One comment paragraph with the escaped text; `first` adds the annotation reference.
std::string comment_paragraph_xml(std::string_view prefix, std::string_view text, bool first);

// The start tag of a comment element with id, author, initials and date.
std::string comment_head(std::string_view prefix, std::int64_t id, const AnnotateSource& source);

// The date of a comment made now, "YYYY-MM-DDThh:mm:ssZ" in UTC.
std::string current_comment_date();

// The whole overview comment: totals, the rules that reached the comment limit, and the
// findings that could not be anchored (the first 30 listed, the rest counted).
std::string overview_comment(const AnnotateSource& source, std::string_view prefix, std::int64_t id,
                             const OverviewContext& overview,
                             const std::vector<const Finding*>& unanchorable,
                             std::size_t anchored_in_body);

}  // namespace velqor
