// check_harness as a person runs it from a terminal: what it prints of a document.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "docx_builder.h"
#include "sanitizer.h"
#include "subprocess.h"

namespace velqor {
namespace {

namespace fs = std::filesystem;
using testdocx::DocxBuilder;
using testdocx::TempDir;

// A custom property whose name and value hold C1 controls (U+009B starts a terminal's control
// sequence) and a header whose part name holds NEL and DEL: the result names them, the controls
// written as escapes that read back as the same text.
TEST(CheckHarness, PrintsDelAndC1ControlsAsEscapes) {
  TempDir dir;
  DocxBuilder doc;
  doc.body("<w:p><w:r><w:t>正文。</w:t></w:r></w:p>");
  doc.part(
      "docProps/custom.xml",
      R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" )"
      R"(xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)"
      R"(<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="2" name="来源)"
      "\xC2\x9B"
      R"(2J"><vt:lpwstr>星河公司)"
      "\xC2\x9D"
      R"(号</vt:lpwstr></property></Properties>)");
  doc.relationship(
      "", "rIdCustom",
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties",
      "docProps/custom.xml");
  doc.part("word/header1\xC2\x85\x7F.xml",
           testdocx::wrap_w("w:hdr", "<w:p><w:r><w:t>页眉写明星河。</w:t></w:r></w:p>"),
           "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml");
  doc.relationship("word/document.xml", "rIdH1",
                   "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header",
                   "header1\xC2\x85\x7F.xml");
  const std::string document = doc.write(dir, "属性.docx");
  const testdocx::ProcessOutcome outcome =
      testdocx::run_process({VELQOR_CHECK_HARNESS, document, "--baseline",
                             (fs::path(dir.path()) / "out").string(), "--keyword", "星河"});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  for (const std::string_view escaped :
       {R"("actual":"自定义文档属性「来源\u009b2J」中出现“星河”")", R"(星河公司\u009d号)",
        R"("part":"header1\u0085\u007f")"}) {
    EXPECT_NE(outcome.out.find(escaped), std::string::npos) << escaped << "\n" << outcome.out;
  }
  for (const std::string_view raw : {"\xC2\x85", "\xC2\x9B", "\xC2\x9D", "\x7F"}) {
    EXPECT_EQ(outcome.out.find(raw), std::string::npos) << outcome.out;
  }
  const nlohmann::json result = nlohmann::json::parse(outcome.out);
  EXPECT_NE(result.dump().find("自定义文档属性「来源\xC2\x9B"
                               "2J」中出现“星河”"),
            std::string::npos);
}

// A name from a document or the file system in a failure is printed with its control characters
// as escapes; nothing of the output acts on a terminal.
TEST(CheckHarness, NamesInFailuresReachTheTerminalEscaped) {
  const std::string controls(testdocx::kTerminalControls);
  const std::string escaped(testdocx::kTerminalControlsEscaped);
  TempDir dir;
  std::vector<testdocx::ZipEntrySpec> entries = DocxBuilder().entries();
  entries.push_back(testdocx::damaged_entry("word/media/" + controls + ".bin"));
  const std::string damaged = dir.write("损坏.docx", testdocx::zip_bytes(entries));
  const std::string plain = DocxBuilder().write(dir, "正文.docx");
  const std::string not_json = dir.write(controls + ".json", "{");
  const std::string out = dir.path() + "/out";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {"an entry nothing refers to, which the commented copy cannot read",
       {damaged, "--baseline", out},
       "检查失败：读取 word/media/" + escaped +
           ".bin 失败：文件已损坏（解压后的数据与校验值不符）\n"},
      {"the name of a missing document",
       {dir.path() + "/" + controls + ".docx", "--baseline", out},
       "检查失败：找不到文件「" + escaped +
           ".docx」，它可能已被移动、改名或删除。请确认文件所在的位置后重新选择。\n"},
      {"a missing rule file",
       {plain, dir.path() + "/" + controls + ".yaml", out},
       "读不到规则文件：" + dir.path() + "/" + escaped + ".yaml\n"},
      {"a payload file that is no JSON",
       {plain, "--payload", not_json, out},
       "规则文件不是 JSON：" + dir.path() + "/" + escaped + ".json\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> argv{VELQOR_CHECK_HARNESS};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const testdocx::ProcessOutcome outcome = testdocx::run_process(argv);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(testdocx::terminal_control_in(outcome.err), "");
  }
}

// A document whose check needs more memory than the harness may take: running out ends in the
// failure line the self-test words for it and exit code 1, never in an abort. Which allocation
// fails first depends on the limit, so several limits are tried; a reader that runs out may name
// a failure of its own, but every ending is one failure line.
TEST(CheckHarness, RunningOutOfMemoryEndsInAFailureLine) {
  if (testdocx::kAddressSanitizer) {
    GTEST_SKIP() << "the sanitizer reserves more address space than any limit leaves";
  }
  TempDir dir;
  std::string body;
  for (int k = 0; k < 100'000; ++k) {
    body += "<w:p><w:pPr><w:ind w:left=\"" + std::to_string(k % 500) + "\"/></w:pPr>";
    body += "<w:r><w:rPr><w:kern w:val=\"" + std::to_string(k % 700) + "\"/></w:rPr>";
    body += "<w:t>这是正文内容第" + std::to_string(k) + "段。</w:t></w:r></w:p>";
  }
  const std::string document = DocxBuilder().body(body).write(dir, "大.docx");
  const std::string out_of_memory =
      "检查失败：内部错误：内存不足，无法完成这次检查。"
      "请关闭其他程序后重试；文档很大时，可拆成几份分别检查。\n";
  bool ran_out = false;
  for (const rlim_t mib : {448, 512}) {
    SCOPED_TRACE(mib);
    const std::string out = (fs::path(dir.path()) / ("out" + std::to_string(mib))).string();
    const testdocx::ProcessOutcome outcome =
        testdocx::run_process({VELQOR_CHECK_HARNESS, document, "--baseline", out, "--limit", "0"},
                              std::chrono::seconds(300), {}, RLIM_INFINITY, mib << 20);
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.signal, 0) << outcome.err;
    if (outcome.exit_code == 0) continue;  // a build that needs less memory
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_TRUE(outcome.err.starts_with("检查失败：")) << outcome.err;
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    ran_out = ran_out || outcome.err == out_of_memory;
  }
  EXPECT_TRUE(ran_out);
}

// The tests run the tools through run_process: a tool that ends before it reads its standard
// input (every tool here ignores it) is an outcome the test looks at, not a signal that ends the
// test program. More than a pipe holds is written, so the write always outlives the child.
TEST(RunProcess, AChildThatEndsWithoutReadingItsInputIsAnOutcome) {
  const testdocx::ProcessOutcome outcome =
      testdocx::run_process({"/bin/true"}, std::chrono::seconds(60), std::string(1 << 20, 'x'));
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_FALSE(outcome.timed_out);
}

}  // namespace
}  // namespace velqor
