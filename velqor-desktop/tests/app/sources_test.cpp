/*
 * Tests a natural sort key that reads ASCII digits and well-formed Chinese numerals as numbers, a
 * path order built on that key, the rule for which names count as source documents, collection of
 * those files from given paths, and the JSON entry shown for each file. collect_sources is
 * expected to walk folders to any depth, keep file links, skip folder links and dangling links,
 * drop duplicates and unreadable paths, and return paths in natural order. names_below turns
 * results into paths relative to the temporary root for string comparison.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/sources.h"
#include "docx_builder.h"
#include "platform/folders.h"

namespace velqor::desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testdocx::TempDir;

std::vector<std::string> names_below(const std::vector<fs::path>& paths, const fs::path& root) {
  std::vector<std::string> names;
  // lexically_relative works on the path text alone, without touching the filesystem.
  for (const fs::path& path : paths) names.push_back(path.lexically_relative(root).string());
  return names;
}

TEST(NaturalSort, KeysOfChineseAndAsciiNumbers) {
  using Key = NaturalKey;
  const auto text = [](const char32_t* s) { return NaturalKeyElement(std::u32string(s)); };
  const auto number = [](std::uint64_t n) { return NaturalKeyElement(n); };
  // Chinese numerals become numbers only in standard positional form: a bare 十 is 10, but
  // digit-by-digit runs, a leading or bare 百, misordered units, 零 before a unit and 两 stay text.
  // ASCII digits drop leading zeros, a run too large for 64 bits saturates at the maximum, and
  // empty input gives an empty key.
  const std::pair<std::string, Key> cases[] = {
      {"第二十一章", {text(U"第"), number(21), text(U"章")}},
      {"一百零五", {number(105)}},
      {"三千零二十", {number(3020)}},
      {"一千二百三十四", {number(1234)}},
      {"十五", {number(15)}},
      {"十", {number(10)}},
      {"〇", {number(0)}},
      {"一二", {text(U"一二")}},
      {"二〇二四年", {text(U"二〇二四"), text(U"年")}},
      {"百五", {text(U"百五")}},
      {"百", {text(U"百")}},
      {"一百一千", {text(U"一百一千")}},
      {"零十", {text(U"零十")}},
      {"两万", {text(U"两万")}},
      {"附件12a3", {text(U"附件"), number(12), text(U"a"), number(3)}},
      {"99999999999999999999x", {number(18446744073709551615u), text(U"x")}},
      {"007", {number(7)}},
      {"", {}},
  };
  for (const auto& [input, key] : cases) {
    EXPECT_EQ(natural_sort_key(input), key) << input;
  }
}

TEST(NaturalSort, PathOrder) {
  // Each pair: the first sorts before the second, and not the other way round.
  const std::pair<const char*, const char*> cases[] = {
      {"第2章.docx", "第10章.docx"},
      {"第二章.docx", "第十章.docx"},
      {"附件1.docx", "附件.docx"},      // 附件 is a prefix of 附件.docx
      {"附件/x", "附件1/x"},            // equal elements, fewer of them
      {"附件1.docx", "附件一二.docx"},  // a number before text
      {"第2章.docx", "第二章.docx"},    // equal keys: the raw texts decide
      {"01.docx", "1.docx"},
      {"/x/a.docx", "/x/sub/b.docx"},
      {"/x", "/x/a.docx"},  // a shorter path first
      {"/x/b.docx", "/y/a.docx"},
      {"第9章", "第十章"},
      // Names in GBK sort as they read: 第2章 before 第10章.
      {"/x/\xB5\xDA"
       "2\xD5\xC2.docx",
       "/x/\xB5\xDA"
       "10\xD5\xC2.docx"},
  };
  for (const auto& [a, b] : cases) {
    EXPECT_TRUE(natural_path_less(a, b)) << a << " < " << b;
    EXPECT_FALSE(natural_path_less(b, a)) << b << " < " << a;
  }
  // Paths that differ only by a doubled separator compare equal both ways, unlike two different
  // raw texts whose keys are equal.
  EXPECT_FALSE(natural_path_less("/x/a.docx", "/x//a.docx"));
  EXPECT_FALSE(natural_path_less("/x//a.docx", "/x/a.docx"));
}

TEST(Sources, CandidateNames) {
  // A candidate has a .docx extension in any case and a non-empty stem; names starting with ~$ and
  // names ending in -带批注, with or without a (2)-style suffix, are skipped, while -带批注版 counts. A
  // backslash is an ordinary name character.
  const std::pair<const char*, bool> cases[] = {
      {"/d/报告.docx", true},
      {"/d/报告.DOCX", true},
      {"/d/报告.doc", false},
      {"/d/.docx", false},
      {"/d/报告", false},
      {"/d/~$报告.docx", false},
      {"/d/报告-带批注.docx", false},
      {"/d/报告-带批注 (2).docx", false},
      {"/d/报告-带批注版.docx", true},
      {"/d/报告.docx.bak", false},
      {"/d/a\\b.docx", true},
      // 报告-带批注.docx in GBK: a commented copy made on Chinese Windows.
      {"/d/\xB1\xA8\xB8\xE6-\xB4\xF8\xC5\xFA\xD7\xA2.docx", false},
  };
  for (const auto& [path, candidate] : cases) {
    EXPECT_EQ(is_candidate_docx(path), candidate) << path;
  }
}

TEST(Sources, CollectsAFolderAtEveryDepth) {
  TempDir dir;
  const fs::path root(dir.path());
  for (const char* name :
       {"第10章.docx", "第2章.docx", "~$第2章.docx", "第2章-带批注.docx", "甲-带批注 (2).docx",
        "甲-带批注版.docx", "sub/b.docx", "sub/c.pdf", "sub/deep/er/d.docx"}) {
    dir.write(name, "x");
  }
  fs::create_symlink(root / "第2章.docx", root / "link.docx");
  fs::create_symlink(root / "sub", root / "link-to-folder");
  fs::create_symlink(root / "missing.docx", root / "dangling.docx");
  // link.docx is listed under its own path beside its target, while the folder link, the dangling
  // link and non-docx files are left out; the list is in natural order, with ASCII names before
  // Chinese ones and 第2章 before 第10章.
  EXPECT_EQ(names_below(collect_sources({root}), root),
            (std::vector<std::string>{"link.docx", "sub/b.docx", "sub/deep/er/d.docx",
                                      "甲-带批注版.docx", "第2章.docx", "第10章.docx"}));
}

TEST(Sources, EqualPathsOnceAndUnreadablePathsDropped) {
  TempDir dir;
  const fs::path root(dir.path());
  const fs::path file = dir.write("甲.docx", "x");
  // The path through "." is a different path from file, so the four inputs give two results: the
  // exact repeat collapses and the missing file is dropped.
  EXPECT_EQ(collect_sources({file, root / "." / "甲.docx", file, root / "none.docx"}).size(), 2u);
  EXPECT_EQ(collect_sources({file, file}), std::vector<fs::path>{file});
  EXPECT_TRUE(collect_sources({}).empty());
}

TEST(Sources, FileEntries) {
  TempDir dir;
  const fs::path file = dir.write("甲.docx", "12345");
  // size is the file's byte count, or 0 when it cannot be read; for a UTF-8 name, path and
  // display_path are equal, and an invalid byte in a name is replaced in name so the JSON stays
  // valid.
  EXPECT_EQ(file_entry_json(file).dump(), R"({"path":")" + file.string() +
                                              R"(","name":"甲.docx","size":5,"display_path":")" +
                                              file.string() + R"("})");
  EXPECT_EQ(
      file_entry_json("/no/such.docx").dump(),
      R"({"path":"/no/such.docx","name":"such.docx","size":0,"display_path":"/no/such.docx"})");
  EXPECT_EQ(file_entry_json("/tmp/a\xFF.docx")["name"], "a\xEF\xBF\xBD.docx");
  EXPECT_EQ(file_entries_json({}).dump(), "[]");
  // 投标文件.docx in GBK, in a folder named in UTF-8: shown as its owner wrote it, sent back as
  // the bytes it is.
  const fs::path gbk = fs::path(dir.path()) / "\xCD\xB6\xB1\xEA\xCE\xC4\xBC\xFE.docx";
  // For the GBK name, path keeps the raw bytes through text_path's round trip, while name and
  // display_path show the converted text.
  const ordered_json entry = file_entry_json(gbk);
  EXPECT_EQ(entry["name"], "投标文件.docx");
  EXPECT_EQ(entry["display_path"], std::string(dir.path()) + "/投标文件.docx");
  EXPECT_EQ(text_path(entry["path"].get<std::string>()), gbk);
}

}  // namespace
}  // namespace velqor::desktop
