// Every real-world document either opens and lists its stories, or fails with a known message.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "files.h"
#include "loader/parts.h"

namespace velqor {
namespace {

// Stories larger than this are listed and read but not parsed.
constexpr std::size_t kMaxParsedBytes = 1 << 20;

bool starts_with(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

// What every refusal of a package that Word would repair ends with.
constexpr std::string_view kResave = "请在 Word 中打开它并另存为 .docx，再检查另存的文件。";

// The reasons of the package's own refusals (after "文档「name」无法检查：" when opening fails).
bool is_known_reason(std::string_view m) {
  static const std::string_view prefixes[] = {
      "文档内条目数 ",
      "文档内条目无法读取，拒绝处理：",
      "文档内含符号链接条目，拒绝处理：",
      "文档内含空文件名条目，拒绝处理。",
      "文档内条目名含反斜杠，拒绝处理：",
      "文档内条目名是绝对路径，拒绝处理：",
      "文档内条目名试图逃出根目录，拒绝处理：",
      "文档内条目名含 '..' 路径段，拒绝处理：",
      "文档解压后总大小超过 2147483648 字节上限，拒绝处理。",
      "缺少 Word 文档必需的组成部分（内容类型清单）",
      "读取部件 ",
      "找不到主文档部件。该文件可能不是 Word 文档，或包结构已损坏。",
      "主文档缺少 w:body，包结构已损坏。",
  };
  if (m.starts_with("这是 Strict Open XML 格式的文档，本程序不支持。")) return true;
  if (!m.ends_with(kResave)) return false;
  for (std::string_view p : prefixes) {
    if (m.starts_with(p)) return true;
  }
  if (m.starts_with("文档内条目 ")) {
    return m.find(" 字节，超过单条上限，拒绝处理。") != std::string::npos ||
           m.find(":1 异常，疑似 zip bomb，拒绝处理。") != std::string::npos;
  }
  if (m.starts_with("部件 ")) {
    return m.find(" 不是合法 XML：") != std::string::npos ||
           m.find(" 含 DTD 声明（Word 不会写出），疑似人为构造，拒绝处理。") != std::string::npos ||
           m.find(" 实际解压大小超过上限，疑似 zip bomb，拒绝处理。") != std::string::npos;
  }
  return false;
}

bool is_known_message(const std::string& m) {
  // Refusals of opening that name the file in a sentence of their own.
  static const std::string_view named[] = {
      "找不到文件「",
      "无法打开文档「",
      "不是有效的 docx（zip）文件：",
      "文档设置了打开密码，无法检查：",
  };
  for (std::string_view p : named) {
    if (starts_with(m, p)) return true;
  }
  constexpr std::string_view kFrame = "」无法检查：";
  if (starts_with(m, "文档「")) {
    if (m.find("」已损坏或不完整，无法打开") != std::string::npos ||
        m.find("」是空文件（0 字节）") != std::string::npos) {
      return true;
    }
    const std::size_t frame = m.find(kFrame);
    return frame != std::string::npos &&
           is_known_reason(std::string_view(m).substr(frame + kFrame.size()));
  }
  return is_known_reason(m);
}

TEST(Corpus, EveryDocumentOpensOrFailsWithAKnownMessage) {
  const auto corpus = testdocx::corpus_docx_files();
  if (!corpus) GTEST_SKIP() << "no corpus folder";
  const std::vector<std::filesystem::path>& files = *corpus;
  std::map<std::string, int> outcomes;
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    auto package = open_docx_package(file.string());
    if (!package) {
      EXPECT_TRUE(is_known_message(package.error())) << package.error();
      ++outcomes["open failed"];
      continue;
    }
    auto parts = collect_standard_parts(*package);
    if (!parts) {
      EXPECT_TRUE(is_known_message(parts.error())) << parts.error();
      ++outcomes["no standard parts"];
      continue;
    }
    auto stories = list_stories(*parts);
    ASSERT_FALSE(stories.empty());
    EXPECT_EQ(stories.front().label, "document");
    bool all_parsed = true;
    for (const StoryRef& story : stories) {
      // The reader's own tests cover big trees; here they would only slow the sanitizer run.
      auto text = part_text(*package, story.part);
      if (text && text->size() > kMaxParsedBytes) continue;
      auto tree = part_xml(*parts, story.part);
      if (!tree) {
        EXPECT_TRUE(is_known_message(tree.error())) << tree.error();
        all_parsed = false;
      }
    }
    auto main_text = part_text(*package, parts->main);
    if (main_text && main_text->size() > kMaxParsedBytes) {
      ++outcomes["opened, main part too large to parse here"];
      continue;
    }
    auto body = document_body(*parts);
    if (!body) {
      EXPECT_TRUE(is_known_message(body.error())) << body.error();
    }
    ++outcomes[all_parsed && body ? "opened" : "opened, a story failed"];
  }
  for (const auto& [what, n] : outcomes) std::printf("  corpus: %s: %d\n", what.c_str(), n);
}

}  // namespace
}  // namespace velqor
