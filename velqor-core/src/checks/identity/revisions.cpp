// Unaccepted revisions and leftover comments: both carry their authors' names.
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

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

}  // namespace

// Insertions and deletions (of text, of a paragraph mark, of a table row), the two ends of a move,
// the former properties of a run, paragraph, section, table, row or cell and a changed list
// number (every w:*Change element), inserted, deleted and merged cells, and the starts of custom
// XML markup that was inserted, deleted or moved. The range markers of a moved passage
// (moveFromRangeStart ...) are not changes of their own. Tested on every element of every story,
// so the common names are turned away after a character or two.
bool records_revision(std::string_view local_name) {
  switch (local_name.empty() ? '\0' : local_name.front()) {
    case 'i':
      return local_name == "ins";
    case 'd':
      return local_name == "del";
    case 'm':
      return local_name == "moveFrom" || local_name == "moveTo";
    case 'c':
      return local_name == "cellIns" || local_name == "cellDel" || local_name == "cellMerge" ||
             (local_name.starts_with("customXml") && local_name.ends_with("RangeStart"));
    default:
      return local_name.ends_with("Change");
  }
}

namespace {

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

Result<const std::vector<XmlNode>*, RunError> AuthoredElements::get() {
  if (!walked_) {
    walked_ = true;
    const std::vector<StoryRef> stories = list_stories(context_.parts);
    // A part named by several stories (a notes part that is also the main part, say) is read
    // once; a package may hold header parts by the thousand.
    std::unordered_set<std::string_view> walked;
    walked.reserve(stories.size());
    for (const StoryRef& story : stories) {
      if (!walked.insert(story.part).second) continue;
      Result<const XmlDocument*> tree = part_xml(context_.parts, story.part);
      if (!tree) {
        failure_ = RunError::message(tree.error());
        break;
      }
      for (XmlNode element : (*tree)->root().descendant_elements()) {
        const std::string_view local = element.local_name();
        if (local == "comment" || records_revision(local) || local.ends_with("RangeStart")) {
          elements_.push_back(element);
        }
      }
    }
  }
  if (failure_) return unexpected(*failure_);
  return &elements_;
}

StepResult check_revisions(const CheckContext& context, AuthoredElements& authored,
                           std::vector<Finding>& out) {
  std::size_t count = 0;
  AuthorSet authors;
  Result<const std::vector<XmlNode>*, RunError> elements = authored.get();
  if (!elements) return unexpected(elements.error());
  for (XmlNode element : **elements) {
    if (!records_revision(element.local_name()) || element.namespace_uri() != kWordNamespace) {
      continue;
    }
    ++count;
    add_author(element, authors);
  }
  if (count == 0) return {};
  Finding finding = finding_new(context, "identity.revisions", Severity::Blocking,
                                location_in_part("document", "修订痕迹", "未接受的修订"),
                                "文档含未接受的修订，会暴露作者名与修改时间。请在「审阅 → 接受 → "
                                "接受所有修订」后重新提交。");
  out.push_back(
      finding_with_values(std::move(finding), "无未接受的修订",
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
  out.push_back(
      finding_with_values(std::move(finding), "无遗留批注",
                          fmt::format("{} 条批注，作者：{}", count, author_text(authors))));
  return {};
}

}  // namespace velqor::identity
