// Local file paths inside field instructions (INCLUDEPICTURE, LINK, HYPERLINK ...): a path
// under C:\Users or /Users usually carries the author's account name.
#include <string>

#include "checks/common/patterns.h"
#include "checks/identity/identity.h"
#include "text/pattern.h"
#include "text/pystr.h"

namespace velqor::identity {

namespace {

// The first characters of a path shown in the finding.
constexpr std::size_t kPathShownChars = 80;

// A drive path, a macOS home folder or a network share (\\server\share: a JSON escape such as
// \\& in a citation field's data is none), up to a double quote or white space.
const LinearPattern LOCAL_PATH_RE{
    R"((?:[A-Za-z]:\\[^"{0}]+|/Users/[^"{0}]+|\\\\[A-Za-z0-9][A-Za-z0-9._$\-]*\\[^"{0}]+))"};

}  // namespace

const LinearPattern& local_path_pattern() { return LOCAL_PATH_RE; }

StepResult check_field_paths(const CheckContext& context, std::vector<Finding>& out) {
  if (auto ready = LOCAL_PATH_RE.ready(); !ready) return unexpected(ready.error());
  const Re2Pattern& pattern = LOCAL_PATH_RE.get();
  for (const Paragraph& paragraph : context.paragraphs) {
    for (const std::string& code : paragraph_field_codes(paragraph)) {
      const std::optional<MatchSpan> match = pattern.search(code);
      if (!match) continue;
      Finding finding = finding_new(
          context, "identity.field_path", Severity::Blocking, finding_location(paragraph),
          "域代码里带着编制人电脑的文件路径，路径中常含用户名或公司名。请将该处改为"
          "普通图片或文本（选中后按 Ctrl+Shift+F9 取消域链接）。");
      out.push_back(
          finding_with_values(std::move(finding), "域代码不含本机路径",
                              std::string(py_prefix_chars(match->in(code), kPathShownChars))));
    }
  }
  return {};
}

}  // namespace velqor::identity
