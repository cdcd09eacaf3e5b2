// Unaccepted revisions and leftover comments: both carry their authors' names.
#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "checks/identity/identity.h"
#include "loader/parts.h"

namespace velqor::identity {

namespace {

// Names beyond the fifth are left out of the finding; the count still tells how many places.
constexpr std::size_t kAuthorsShown = 5;

// Distinct non-empty names in code-point order (the byte order of UTF-8).
using AuthorSet = std::set<std::string, std::less<>>;

void add_author(XmlNode element, AuthorSet& authors) {
  const std::optional<std::string_view> author = element.attribute(kWordNamespace, "author");
  if (author && !author->empty()) authors.emplace(*author);
}

std::string author_text(const AuthorSet& authors) {
  if (authors.empty()) return "未署名";
  std::string text;
  std::size_t shown = 0;
  for (const std::string& author : authors) {
    if (shown == kAuthorsShown) break;
    if (shown != 0) text += "、";
    text += author;
    ++shown;
  }
  return text;
}

}  // namespace

StepResult check_revisions(const CheckContext& context, std::vector<Finding>& out) {
  Result<const XmlDocument*> tree = part_xml(context.parts, context.parts.main);
  if (!tree) return unexpected(RunError::message(tree.error()));
  const XmlNode root = (*tree)->root();
  std::size_t count = 0;
  AuthorSet authors;
  // Paragraph-mark revisions sit inside run properties; they count like any other.
  for (std::string_view name : {"ins", "del"}) {
    for (XmlNode element : root.descendants(kWordNamespace, name)) {
      ++count;
      add_author(element, authors);
    }
  }
  if (count == 0) return {};
  Finding finding = finding_new(context, "identity.revisions", Severity::Blocking,
                                location_in_part("document", "修订痕迹", "未接受的修订"),
                                "文档含未接受的修订，会暴露作者名与修改时间。请在「审阅 → 接受 → "
                                "接受所有修订」后重新提交。");
  out.push_back(finding_with_values_actual_string(
      std::move(finding), "无未接受的修订",
      fmt::format("{} 处未接受的修订，作者：{}", count, author_text(authors))));
  return {};
}

StepResult check_comments(const CheckContext& context, std::vector<Finding>& out) {
  if (!context.parts.comments) return {};
  Result<const XmlDocument*> tree = part_xml(context.parts, *context.parts.comments);
  if (!tree) return unexpected(RunError::message(tree.error()));
  std::size_t count = 0;
  AuthorSet authors;
  for (XmlNode comment : (*tree)->root().descendants(kWordNamespace, "comment")) {
    ++count;
    add_author(comment, authors);
  }
  if (count == 0) return {};
  Finding finding = finding_new(context, "identity.comments", Severity::Blocking,
                                location_in_part("comments", "遗留批注", "批注"),
                                "文档含编制过程遗留的批注，批注作者名和内容里经常有公司名与人名。"
                                "请在「审阅 → 删除 → 删除文档中的所有批注」后重新提交。");
  out.push_back(finding_with_values_actual_string(
      std::move(finding), "无遗留批注",
      fmt::format("{} 条批注，作者：{}", count, author_text(authors))));
  return {};
}

}  // namespace velqor::identity
