/*
 * Checks the page script `on_file_drop` builds for each set of dropped paths: one accepted .docx
 * gives a `velqor-drop` event with path, name, byte size and display path; duplicates or a folder
 * give `velqor-drop-many` with an array of such entries; anything else gives a `velqor-error`
 * event with the text shown to the user.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bridge/source_commands.h"
#include "docx_builder.h"

namespace velqor::desktop {
namespace {

namespace fs = std::filesystem;
using testdocx::TempDir;

TEST(FileDrop, EventForWhatWasDropped) {
  TempDir dir;
  const fs::path root(dir.path());
  // The upper-case extension is still taken as .docx.
  const fs::path upper = dir.write("报告.DOCX", "x");
  const fs::path copy = dir.write("甲-带批注.docx", "xy");
  const fs::path old = dir.write("旧.doc", "x");
  const fs::path pdf1 = dir.write("a.pdf", "x");
  const fs::path pdf2 = dir.write("b.pdf", "x");
  fs::create_directories(root / "空");
  dir.write("卷/第10章.docx", "x");
  dir.write("卷/第2章.docx", "x");
  // In the folder, the "~$" file and the "-带批注" copy are left out, and "第2章" comes before "第10章",
  // so names are ordered by their numbers rather than as plain text.
  dir.write("卷/~$第2章.docx", "x");
  dir.write("卷/第2章-带批注.docx", "x");
  // Keys are written in the fixed order the script uses; the size is the byte count written above
  // ("x" is 1, "xy" is 2).
  const auto entry = [](const fs::path& path, int size) {
    return R"({"path":")" + path.string() + R"(","name":")" + path.filename().string() +
           R"(","size":)" + std::to_string(size) + R"(,"display_path":")" + path.string() + R"("})";
  };
  const auto event = [](const std::string& name, const std::string& detail) {
    return "window.__velqorEvent('" + name + "', " + detail + ");";
  };
  // The same file dropped twice still gives `velqor-drop-many`, with one entry; a PDF dropped with
  // an empty folder reports the folder.
  const std::pair<std::vector<fs::path>, std::string> cases[] = {
      {{upper}, event("velqor-drop", entry(upper, 1))},
      // A single file is taken as the user meant it, even one named like an output.
      {{copy}, event("velqor-drop", entry(copy, 2))},
      {{old},
       event("velqor-error", R"("文件「旧.doc」是旧版 .doc 文件，请先用 Word「另存为」.docx。")")},
      {{pdf1},
       event(
           "velqor-error",
           R"("只支持 .docx 文件，「a.pdf」不是 .docx 文件。若它是 Word 或 WPS 文档，请先另存为 .docx 再检查。")")},
      {{root / "none.docx"},
       event(
           "velqor-error",
           R"("找不到文件「none.docx」，它可能已被移动、改名或删除。请确认文件所在的位置后重新选择。")")},
      {{root / "空"}, event("velqor-error", R"("文件夹里没有找到 .docx 文件。")")},
      {{pdf1, pdf2}, event("velqor-error", R"("只支持 .docx 文件。")")},
      {{pdf1, root / "空"}, event("velqor-error", R"("文件夹里没有找到 .docx 文件。")")},
      {{upper, upper}, event("velqor-drop-many", "[" + entry(upper, 1) + "]")},
      {{root / "卷"},
       event("velqor-drop-many", "[" + entry(root / "卷" / "第2章.docx", 1) + "," +
                                     entry(root / "卷" / "第10章.docx", 1) + "]")},
  };
  for (const auto& [dropped, script] : cases) {
    EXPECT_EQ(on_file_drop(dropped), script) << dropped.front();
  }
}

}  // namespace
}  // namespace velqor::desktop
