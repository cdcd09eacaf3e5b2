// Passages shared with another document, and a missing, linked or unreadable other document.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "identity_fixture.h"
#include "text/pystr.h"

namespace velqor::identity_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Sets or unsets environment variables for one test and puts them back afterwards.
class EnvGuard {
 public:
  // Saves any existing value before changing it, so the destructor can restore it.
  EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Restores the saved value, or unsets the variable if it was unset before. Nested guards unwind
  // in reverse order.
  ~EnvGuard() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Kept as a pointer, so the name must outlive the guard. String literals do.
  const char* name_;
  std::optional<std::string> old_;
};

// The path goes inside YAML double quotes, so backslashes in it are read as YAML escapes.
std::string yaml_with(std::string_view path) {
  return only(fmt::format("  cross_check_with: \"{}\"\n", path));
}

constexpr std::string_view kLong1 =
    "本项目采用装配式钢结构体系，主体结构在工厂预制后运至现场拼装完成。";
constexpr std::string_view kLong2 =
    "我方报价为人民币三百二十万元整，工期为一百八十日历天，质保期两年。";
constexpr std::string_view kLong3 =
    "施工现场设置封闭式围挡，高度不低于二点五米，并设置夜间警示灯带。";
constexpr std::string_view kLong4 =
    "混凝土浇筑完成后十二小时内覆盖养护，养护时间不少于十四天以上。";

// The expected missing-file finding. Its last field quotes the path exactly as configured, not as
// resolved.
std::string missing(std::string_view written) {
  return fmt::format(
      "identity.cross_check.missing_file | review | uncertain | document | 明暗标互证 | - | - | "
      "配置了明暗标互证，但对照文件不存在，请检查路径。 | 可比对的对照文件 | 找不到 {}",
      written);
}

// kLong3 is not matched because the other file uses a half-width comma. The 29-character paragraph
// is too short to count, and the identical header paragraph is not counted. Four hits are found:
// kLong1, kLong2, kLong4 and kLong1 again. The message quotes only the first three, while the
// count covers all four.
TEST(IdentityCrossCheck, SharedLongParagraphs) {
  testdocx::TempDir dir;
  DocxBuilder other;
  other.body(para(kLong1) +
             // White space of any kind does not count; a full-width comma does.
             para("我方报价为人民币 三百二十万元整，\t工期为一百八十日历天，质保期两年。") +
             para("施工现场设置封闭式围挡,高度不低于二点五米，并设置夜间警示灯带。") +
             R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>)" + std::string(kLong4) +
             "</w:t></w:r></w:p></w:tc></w:tr></w:tbl>" +
             para("二十九个字二十九个字二十九个字二十九个字二十九个字二十九个"));
  other.header(testdocx::wrap_w(
      "w:hdr", para("页眉里的长句子也一样长，页眉里的长句子也一样长，页眉里的长句子。")));
  const std::string other_path = other.write(dir, "明标.docx");

  DocxBuilder doc;
  doc.body(para(kLong1) + para(kLong2) + para(kLong3) + para(kLong4) + para(kLong1) +
           para("二十九个字二十九个字二十九个字二十九个字二十九个字二十九个"));
  doc.header(testdocx::wrap_w(
      "w:hdr", para("页眉里的长句子也一样长，页眉里的长句子也一样长，页眉里的长句子。")));
  EXPECT_THAT(run_identity(doc, yaml_with(other_path)),
              ElementsAre(fmt::format(
                  "identity.cross_check | review | uncertain | document | 明暗标互证 | - | - | "
                  "这些整段文字在对照文件里一字不差地出现过：「{}…」；「{}…」；「{}"
                  "…」。技术要求本就相同不算违规，"
                  "违规的是独特到能把两份文件对上的内容（如报价、自编的方案描述）。请人工判断是否需"
                  "要改写或删除。 | "
                  "明暗标之间无可互证的独特内容 | 发现 4 段完全相同的长文字",
                  kLong1, kLong2, kLong4)));
}

// The document is compared with itself. Twenty-five identical sixty-character paragraphs give a
// count capped at 20, and each quote is cut to the first forty characters.
TEST(IdentityCrossCheck, AtMostTwentyHitsOfFortyCharacters) {
  const std::string sixty =
      "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六"
      "七八九十甲乙丙丁戊己庚辛壬癸";
  std::string body;
  for (int i = 0; i < 25; ++i) body += para(sixty);
  DocxBuilder doc;
  doc.body(body);
  testdocx::TempDir dir;
  const std::string path = doc.write(dir, "self.docx");
  BuiltContext built = build_context(doc, yaml_with(path));
  ASSERT_TRUE(built.context);
  FindingsResult findings = check_identity(*built.context);
  ASSERT_TRUE(findings.ok());
  ASSERT_EQ(findings->size(), 1u);
  EXPECT_EQ((*findings)[0].actual, "发现 20 段完全相同的长文字");
  const std::string forty(py_prefix_chars(sixty, 40));
  EXPECT_THAT(
      (*findings)[0].message,
      ::testing::StartsWith(fmt::format(
          "这些整段文字在对照文件里一字不差地出现过：「{0}…」；「{0}…」；「{0}…」。", forty)));
}

// A path that does not exist, a symbolic link to a real file and a folder all give the same
// missing-file finding.
TEST(IdentityCrossCheck, MissingLinkedFolderAndUnreadable) {
  testdocx::TempDir dir;
  DocxBuilder other;
  other.body(para(kLong1));
  const std::string real = other.write(dir, "明标.docx");
  const std::string link = dir.path() + "/链接.docx";
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  // A file that starts with eight fixed bytes followed by plain text is not a zip archive. It is
  // expected to be unreadable with PackageError, and the message names only its base name.
  const std::string old_doc =
      dir.write("旧版.doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "not a zip");

  DocxBuilder doc;
  doc.body(para(kLong1));
  EXPECT_THAT(run_identity(doc, yaml_with(dir.path() + "/没有.docx")),
              ElementsAre(missing(dir.path() + "/没有.docx")));
  EXPECT_THAT(run_identity(doc, yaml_with(link)), ElementsAre(missing(link)));
  EXPECT_THAT(run_identity(doc, yaml_with(dir.path())), ElementsAre(missing(dir.path())));
  EXPECT_THAT(
      run_identity(doc, yaml_with(old_doc)),
      ElementsAre(std::string(
          "identity.cross_check.unreadable | review | uncertain | document | 明暗标互证 | - | - | "
          "对照文件无法读取：不是有效的 docx（zip）文件：旧版.doc。若是旧版 .doc "
          "二进制格式，请先用 "
          "Word 另存为 .docx。 | 可比对的对照文件 | PackageError")));
}

TEST(IdentityCrossCheck, HomeFolderExpansion) {
  testdocx::TempDir home;
  DocxBuilder other;
  other.body(para(kLong1));
  other.write(home, "明标.docx");
  DocxBuilder doc;
  doc.body(para(kLong1));
  {
    EnvGuard h("HOME", home.path());
    EXPECT_THAT(actual_texts(doc, yaml_with("~/明标.docx")),
                ElementsAre("发现 1 段完全相同的长文字"));
    // In C++ this is "~\\\\", and YAML then reads "\\" as one backslash. So a backslash after "~"
    // is expanded as a separator too.
    EXPECT_THAT(actual_texts(doc, yaml_with("~\\\\明标.docx")),
                ElementsAre("发现 1 段完全相同的长文字"));
    // Only "~" alone or followed by a separator is expanded.
    EXPECT_THAT(actual_texts(doc, yaml_with("~明标.docx")), ElementsAre("找不到 ~明标.docx"));
  }
  {
    // With HOME unset, USERPROFILE supplies the home folder. "~" alone then names a folder, which
    // is reported as missing with the path as written.
    EnvGuard h("HOME", std::nullopt);
    EnvGuard p("USERPROFILE", home.path());
    EXPECT_THAT(actual_texts(doc, yaml_with("~")), ElementsAre("找不到 ~"));
    EXPECT_THAT(actual_texts(doc, yaml_with("~/明标.docx")),
                ElementsAre("发现 1 段完全相同的长文字"));
  }
  {
    // With neither variable set, "~" is left unexpanded and the file is not found.
    EnvGuard h("HOME", std::nullopt);
    EnvGuard p("USERPROFILE", std::nullopt);
    EXPECT_THAT(actual_texts(doc, yaml_with("~/明标.docx")), ElementsAre("找不到 ~/明标.docx"));
  }
}

}  // namespace
}  // namespace velqor::identity_test
