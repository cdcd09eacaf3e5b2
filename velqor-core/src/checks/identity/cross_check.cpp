// Passages the bid shares word for word with another document, usually the same bidder's named
// bid: prices or a self-written method description standing in both let the two be matched up.
// Texts the tender prescribes are the same in every bid, so a person always judges the result.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

#include <fmt/format.h>

#include "checks/common/patterns.h"
#include "checks/common/terms.h"
#include "checks/identity/identity.h"
#include "loader/package.h"
#include "loader/parts.h"
#include "text/pattern.h"
#include "text/pystr.h"

namespace velqor::identity {

namespace {

// Shorter paragraphs (headings, stock phrases) are the same in every bid.
constexpr std::size_t kMinKeyChars = 30;
// Enough hits to make the point; the scan stops there.
constexpr std::size_t kMaxHits = 20;
constexpr std::size_t kHitChars = 40;
constexpr std::size_t kHitsInMessage = 3;

constexpr std::string_view kExpected = "可比对的对照文件";

Location cross_check_location() { return location_in_part("document", "明暗标互证", "跨文件比对"); }

const LinearPattern WHITESPACE_RUN_RE{"[{0}]+"};

std::optional<std::string> home_folder() {
  for (const char* variable : {"HOME", "USERPROFILE"}) {
    if (const char* value = std::getenv(variable)) return std::string(value);
  }
  return std::nullopt;
}

// "~" and "~/…" or "~\…" from the home folder; anything else as written.
std::string resolve_path(std::string_view text) {
  const bool home_only = text == "~";
  const bool under_home = text.starts_with("~/") || text.starts_with("~\\");
  if (!home_only && !under_home) return std::string(text);
  const std::optional<std::string> home = home_folder();
  if (!home) return std::string(text);
  if (home_only) return *home;
  return (std::filesystem::path(*home) / std::filesystem::path(text.substr(2))).string();
}

// A link is refused like a missing file: the comparison reads only the file that was named.
bool names_regular_file(const std::string& path) {
  struct stat status {};
  if (path.find('\0') != std::string::npos) return false;
  if (::lstat(path.c_str(), &status) != 0) return false;
  return S_ISREG(status.st_mode);
}

Finding review_finding(const CheckContext& context, std::string_view rule_id, std::string message,
                       std::string actual) {
  Finding finding = finding_new(context, std::string(rule_id), Severity::Review,
                                cross_check_location(), std::move(message));
  finding.certain = false;
  return finding_with_values(
      std::move(finding),
      std::string(rule_id == "identity.cross_check" ? "明暗标之间无可互证的独特内容" : kExpected),
      std::move(actual));
}

// The text with every run of white space (Unicode white space and U+001C..U+001F) removed.
std::string remove_whitespace(std::string_view text, const Re2Pattern& whitespace) {
  std::string kept;
  kept.reserve(text.size());
  std::size_t from = 0;
  for (const MatchSpan& run : whitespace.find_all(text)) {
    kept.append(text.substr(from, run.begin - from));
    from = run.end;
  }
  kept.append(text.substr(from));
  return kept;
}

// The other document's body paragraphs as comparison keys, or the error of the failing step.
Result<std::unordered_set<std::string>> other_document_keys(const std::string& path,
                                                            const Re2Pattern& whitespace) {
  Result<DocxPackage> package = open_docx_package(path);
  if (!package) return fail(package.error());
  Result<DocumentParts> parts = collect_standard_parts(*package);
  if (!parts) return fail(parts.error());
  Result<std::vector<Paragraph>> body = walk_story(*parts, "document", parts->main, {});
  if (!body) return fail(body.error());
  std::unordered_set<std::string> keys;
  for (const Paragraph& paragraph : *body) {
    std::string key = remove_whitespace(paragraph_text(paragraph).text, whitespace);
    if (py_char_count(key) >= kMinKeyChars) keys.insert(std::move(key));
  }
  return keys;
}

}  // namespace

StepResult check_cross_document(const CheckContext& context, std::string_view cross_check_with,
                                std::vector<Finding>& out) {
  if (auto ready = WHITESPACE_RUN_RE.ready(); !ready) return unexpected(ready.error());
  const Re2Pattern& whitespace = WHITESPACE_RUN_RE.get();

  const std::string path = resolve_path(cross_check_with);
  if (!names_regular_file(path)) {
    out.push_back(review_finding(context, "identity.cross_check.missing_file",
                                 "配置了明暗标互证，但对照文件不存在，请检查路径。",
                                 fmt::format("找不到 {}", cross_check_with)));
    return {};
  }
  Result<std::unordered_set<std::string>> keys = other_document_keys(path, whitespace);
  if (!keys) {
    out.push_back(review_finding(context, "identity.cross_check.unreadable",
                                 fmt::format("对照文件无法读取：{}", keys.error()),
                                 "PackageError"));
    return {};
  }

  std::vector<std::string> hits;
  if (!keys->empty()) {
    for (const Paragraph& paragraph : document_paragraphs(context)) {
      const std::string_view text = paragraph_text(paragraph).text;
      const std::string key = remove_whitespace(text, whitespace);
      if (py_char_count(key) < kMinKeyChars || !keys->contains(key)) continue;
      hits.emplace_back(py_prefix_chars(py_strip(text), kHitChars));
      if (hits.size() == kMaxHits) break;
    }
  }
  if (hits.empty()) return {};
  std::string shown;
  for (std::size_t i = 0; i < hits.size() && i < kHitsInMessage; ++i) {
    if (i != 0) shown += "；";
    shown += fmt::format("「{}…」", hits[i]);
  }
  out.push_back(review_finding(
      context, "identity.cross_check",
      fmt::format(
          "这些整段文字在对照文件里一字不差地出现过：{}。技术要求本就相同不算违规，违规的是独特"
          "到能把两份文件对上的内容（如报价、自编的方案描述）。请人工判断是否需要改写或删除。",
          shown),
      fmt::format("发现 {} 段完全相同的长文字", hits.size())));
  return {};
}

}  // namespace velqor::identity
