#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/self_test.h"
#include "build_speed.h"
#include "docx_builder.h"
#include "env_guard.h"
#include "file_text.h"
#include "subprocess.h"

namespace velqor::desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testdocx::DocxBuilder;
using testdocx::ProcessOutcome;
using testdocx::run_process;
using testdocx::TempDir;
using testdocx::text_lines;
using testing::read_text;

const std::string kExe = VELQOR_CHECK_EXE;
const fs::path kSample = fs::path(VELQOR_SOURCE_DIR) / "samples" / "样例技术标.docx";

ProcessOutcome self_test(const std::string& document, const std::string& output) {
  return run_process({kExe, "--self-test", document, output});
}

// The names in a folder, hidden ones too.
std::set<std::string> entries_of(const fs::path& folder) {
  std::set<std::string> entries;
  for (const auto& entry : fs::directory_iterator(folder)) entries.insert(entry.path().filename());
  return entries;
}

TEST(SelfTestProgress, PercentColumn) {
  const std::pair<double, std::string> cases[] = {
      {0.08, "  8% 正在读取文档…\n"},
      {1.0, "100% 正在读取文档…\n"},
      {12.5, "1250% 正在读取文档…\n"},
      {0.98, " 98% 正在读取文档…\n"},
      {0.0, "  0% 正在读取文档…\n"},
      {-0.5, "  0% 正在读取文档…\n"},
      {std::nan(""), "  0% 正在读取文档…\n"},
      {1e12, "4294967295% 正在读取文档…\n"},
      {std::numeric_limits<double>::infinity(), "4294967295% 正在读取文档…\n"},
  };
  for (const auto& [fraction, line] : cases) {
    EXPECT_EQ(self_test_progress_line(fraction, "正在读取文档…"), line) << fraction;
  }
  EXPECT_EQ(progress_percent(0.1 + 0.7 * 1.0 / 9.0), 17u);
  EXPECT_EQ(progress_percent(0.1 + 0.7 * 9.0 / 9.0), 80u);
}

TEST(SelfTestPayload, KeysAndValues) {
  EXPECT_EQ(
      self_test_payload("/o/甲.docx").dump(),
      R"({"path":"/o/甲.docx","rules":{"mode":"暗标","items":{}},"blacklist":["自测关键词"]})");
}

TEST(SelfTestCommandLine, WrongArgumentCounts) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{kExe, "--self-test"},
        std::vector<std::string>{kExe, "--self-test", "a.docx"},
        std::vector<std::string>{kExe, "--self-test", "a.docx", "out", "x"}}) {
    const auto outcome = run_process(args);
    EXPECT_EQ(outcome.exit_code, 2);
    EXPECT_EQ(outcome.err, "用法：velqor-check --self-test <文档.docx> <输出目录>\n");
    EXPECT_EQ(outcome.out, "");
  }
}

TEST(SelfTestCommandLine, OnlyAFirstExactFlagIsASelfTest) {
  // Anything else goes to the window program, which here, for a fresh user without a display,
  // cannot open its window and says so.
  TempDir dir;
  TempDir home;
  testing::EnvGuard env;
  env.set("HOME", home.path());
  env.set("XDG_CONFIG_HOME", home.path() + "/config");
  env.set("XDG_CACHE_HOME", home.path() + "/cache");
  env.set("DISPLAY", std::nullopt);
  env.set("WAYLAND_DISPLAY", std::nullopt);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{kExe},
        std::vector<std::string>{kExe, "--self-test-ui", "--self-test", "a.docx", dir.path()},
        std::vector<std::string>{kExe, "--Self-Test", kSample.string(), dir.path()}}) {
    const auto outcome = run_process(args);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_FALSE(outcome.err.empty());
    EXPECT_EQ(outcome.out, "");
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(SelfTestRun, SampleBid) {
  TempDir dir;
  const fs::path out = fs::path(dir.path()) / "new" / "输出";
  const auto outcome = self_test(kSample.string(), out.string());
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  const auto lines = text_lines(outcome.out);
  ASSERT_EQ(lines.size(), 12u) << outcome.out;
  EXPECT_EQ(lines[0], "  8% 正在读取文档…");
  EXPECT_EQ(lines[1], " 17% 正在检查字体…");
  EXPECT_EQ(lines[9], " 80% 正在检查表格…");
  EXPECT_EQ(lines[10], " 98% 正在写出批注与清单…");
  EXPECT_EQ(outcome.out.back(), '\n');

  const auto result = ordered_json::parse(lines[11]);
  EXPECT_EQ(result.dump(), lines[11]);  // compact, keys in stored order
  EXPECT_EQ(result["docx_name"], "样例技术标-带批注.docx");
  EXPECT_EQ(result["xlsx_name"], "样例技术标-问题清单.xlsx");
  EXPECT_FALSE(result["groups"].empty());

  EXPECT_EQ(entries_of(out),
            (std::set<std::string>{"样例技术标.docx", ".velqor-settings.json",
                                   "样例技术标-带批注.docx", "样例技术标-问题清单.xlsx"}));
  EXPECT_EQ(read_text(out / ".velqor-settings.json"),
            ordered_json({{"output_dir", out.string()}}).dump());
  EXPECT_EQ(read_text(out / "样例技术标.docx"), read_text(kSample));
}

TEST(SelfTestRun, DocumentAlreadyInTheOutputFolderIsCheckedInPlace) {
  // "." names the folder the document lies in: the copy would be the document itself.
  TempDir dir;
  DocxBuilder doc;
  doc.body(R"(<w:p><w:r><w:t>正文</w:t></w:r></w:p>)");
  const std::string path = doc.write(dir, "甲.docx");
  const std::string before = read_text(path);
  for (const std::string& output : {dir.path(), dir.path() + "/.", dir.path() + "/sub/.."}) {
    fs::create_directories(dir.path() + "/sub");
    const auto outcome = self_test(path, output);
    ASSERT_EQ(outcome.exit_code, 0) << output << outcome.err;
    EXPECT_EQ(read_text(path), before) << output;
  }
  // And through a link that names the same file under another folder.
  const fs::path other = fs::path(dir.path()) / "other";
  fs::create_directories(other);
  fs::create_symlink(path, other / "甲.docx");
  const auto outcome = self_test((other / "甲.docx").string(), dir.path());
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(read_text(path), before);
}

TEST(SelfTestRun, ANameThatIsNotUtf8IsCheckedAndTheResultStaysOnOneLine) {
  TempDir dir;
  DocxBuilder doc;
  doc.body(R"(<w:p><w:r><w:rPr><w:rFonts w:eastAsia="黑体"/></w:rPr><w:t>本工程)"
           "\u2028"
           R"(分段施工)"
           "\u2029"
           R"(确保工期。</w:t></w:r></w:p>)");
  // 第一章.docx in GBK.
  const fs::path document = fs::path(dir.path()) / "\xB5\xDA\xD2\xBB\xD5\xC2.docx";
  fs::rename(doc.write(dir, "甲.docx"), document);
  const fs::path out = fs::path(dir.path()) / "out";
  const auto outcome = self_test(document.string(), out.string());
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  const auto lines = text_lines(outcome.out);
  ASSERT_FALSE(lines.empty());
  const std::string& result = lines.back();
  EXPECT_NE(result.find(R"(本工程\u2028分段施工\u2029确保工期。)"), std::string::npos) << result;
  EXPECT_EQ(outcome.out.find("\u2028"), std::string::npos);
  EXPECT_EQ(outcome.out.find("\u2029"), std::string::npos);
  // The outputs are named as the document's owner wrote its name, in UTF-8; the copy keeps the
  // document's own bytes.
  EXPECT_EQ(ordered_json::parse(result)["docx_name"], "第一章-带批注.docx");
  EXPECT_EQ(ordered_json::parse(result)["xlsx_name"], "第一章-问题清单.xlsx");
  EXPECT_TRUE(fs::is_regular_file(out / "第一章-带批注.docx"));
  EXPECT_TRUE(fs::is_regular_file(out / "第一章-问题清单.xlsx"));
  EXPECT_TRUE(fs::is_regular_file(out / document.filename()));
}

TEST(SelfTestRun, ACopyNamedLikeAnOutputNeverReplacesOne) {
  TempDir dir;
  const fs::path out = fs::path(dir.path()) / "out";
  fs::create_directories(out);
  const fs::path document = fs::path(dir.path()) / "rep-带批注.docx";
  fs::copy_file(kSample, document);
  // An earlier run's output under the document's own name.
  std::ofstream(out / "rep-带批注.docx") << "an earlier output";
  const auto outcome = self_test(document.string(), out.string());
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(read_text(out / "rep-带批注.docx"), "an earlier output");
  // The copy took the next free name; the document itself was checked, its outputs named after
  // it.
  EXPECT_EQ(read_text(out / "rep-带批注 (2).docx"), read_text(kSample));
  const ordered_json result = ordered_json::parse(text_lines(outcome.out).back());
  EXPECT_EQ(result["docx_name"], "rep-带批注-带批注.docx");
  EXPECT_EQ(result["xlsx_name"], "rep-带批注-问题清单.xlsx");
}

// Longest a refusal of a special file may take: it must come at once, never after a wait.
constexpr std::chrono::seconds kRefusalLimit{20};

TEST(SelfTestRun, ANamedPipeIsRefusedAtOnce) {
  TempDir dir;
  const fs::path out = fs::path(dir.path()) / "out";
  const fs::path pipe = fs::path(dir.path()) / "pipe.docx";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const auto refused =
      run_process({kExe, "--self-test", pipe.string(), out.string()}, kRefusalLimit);
  ASSERT_FALSE(refused.timed_out);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err,
            "复制待检文档失败：文件「pipe.docx」是命名管道（FIFO），不是普通文件，程序不会打开它。"
            "请指定保存在磁盘上的 .docx 文档。\n");
  EXPECT_EQ(refused.out, "");

  // Already in the output folder: nothing is copied, and the check refuses it.
  const auto in_place =
      run_process({kExe, "--self-test", pipe.string(), dir.path()}, kRefusalLimit);
  ASSERT_FALSE(in_place.timed_out);
  EXPECT_EQ(in_place.exit_code, 1);
  EXPECT_EQ(in_place.err,
            "自测失败：文件「pipe.docx」是命名管道（FIFO），不是普通文件，程序不会打开它。"
            "请选择保存在磁盘上的 .docx 文档。\n");
}

TEST(SelfTestRun, ANamedPipeForTheSettingsFileIsRefusedAtOnce) {
  TempDir dir;
  const fs::path out = fs::path(dir.path()) / "out";
  fs::create_directories(out);
  ASSERT_EQ(::mkfifo((out / ".velqor-settings.json").c_str(), 0600), 0);
  const auto refused =
      run_process({kExe, "--self-test", kSample.string(), out.string()}, kRefusalLimit);
  ASSERT_FALSE(refused.timed_out);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err,
            "设置输出目录失败：写设置失败：设置文件「.velqor-settings.json」是命名管道（FIFO），"
            "不是普通文件，程序不会打开它。请删除或改名这个文件后重试。\n");
  // The pipe is left as it was.
  struct stat info {};
  ASSERT_EQ(::lstat((out / ".velqor-settings.json").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A file the program did not make is never replaced: a different file under the document's name
// keeps it, and the copy takes the next free number; a byte-identical one is the copy already.
TEST(SelfTestRun, AnOlderFileOfTheDocumentsNameIsKeptByteForByte) {
  TempDir dir;
  const fs::path out = fs::path(dir.path()) / "out";
  fs::create_directories(out);
  const std::string older = "the writer's previous version, perhaps the only copy";
  std::ofstream(out / "样例技术标.docx") << older;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const auto outcome = self_test(kSample.string(), out.string());
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(read_text(out / "样例技术标.docx"), older);
    EXPECT_TRUE(read_text(out / "样例技术标 (2).docx") == read_text(kSample));
    // The second run finds its copy there already and makes no other.
    EXPECT_FALSE(fs::exists(out / "样例技术标 (3).docx"));
  }

  // The same bytes under the name: left as they are, not copied again.
  const fs::path same = fs::path(dir.path()) / "same";
  fs::create_directories(same);
  fs::copy_file(kSample, same / "样例技术标.docx");
  struct stat before {};
  ASSERT_EQ(::stat((same / "样例技术标.docx").c_str(), &before), 0);
  const auto outcome = self_test(kSample.string(), same.string());
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  struct stat after {};
  ASSERT_EQ(::stat((same / "样例技术标.docx").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_FALSE(fs::exists(same / "样例技术标 (2).docx"));
}

TEST(SelfTestRun, LinksAtTheCopyOrAnOutputNameAreNeverFollowed) {
  TempDir dir;
  const fs::path out = fs::path(dir.path()) / "out";
  fs::create_directories(out);
  const fs::path victim = fs::path(dir.path()) / "victim.txt";
  std::ofstream(victim) << "must stay";
  fs::create_symlink(victim, out / "样例技术标.docx");
  fs::create_symlink(victim, out / "样例技术标-带批注.docx");
  fs::create_symlink(victim, out / "样例技术标-问题清单.xlsx");
  const auto outcome = self_test(kSample.string(), out.string());
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(read_text(victim), "must stay");
  // All three links stay as they were; the copy and the outputs take the next free number.
  EXPECT_TRUE(fs::is_symlink(out / "样例技术标.docx"));
  EXPECT_TRUE(read_text(out / "样例技术标 (2).docx") == read_text(kSample));
  EXPECT_TRUE(fs::is_symlink(out / "样例技术标-带批注.docx"));
  EXPECT_TRUE(fs::exists(out / "样例技术标-带批注 (2).docx"));
  EXPECT_TRUE(fs::exists(out / "样例技术标-问题清单 (2).xlsx"));
}

TEST(SelfTestRun, ConcurrentRunsIntoOneFolderEachKeepTheirOwnOutputs) {
  constexpr int kRuns = 8;
  constexpr int kRounds = 3;
  TempDir dir;
  const fs::path out = fs::path(dir.path()) / "out";
  fs::create_directories(out);
  const std::string before = "an earlier file";
  std::ofstream(out / "样例技术标-带批注.docx") << before;
  std::set<std::string> names;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<ProcessOutcome> outcomes(kRuns);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRuns; ++i) {
      threads.emplace_back([&, i] { outcomes[i] = self_test(kSample.string(), out.string()); });
    }
    for (std::thread& t : threads) t.join();
    for (const ProcessOutcome& outcome : outcomes) {
      ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
      EXPECT_EQ(outcome.err, "");
      const ordered_json result = ordered_json::parse(text_lines(outcome.out).back());
      for (const char* key : {"docx_name", "xlsx_name"}) {
        const std::string name = result[key].get<std::string>();
        EXPECT_TRUE(names.insert(name).second) << "reported twice: " << name;
        // Whole: a readable package with its central directory.
        const std::string bytes = read_text(out / name);
        ASSERT_GT(bytes.size(), 22u) << name;
        EXPECT_EQ(bytes.substr(0, 2), "PK") << name;
        EXPECT_NE(bytes.rfind("PK\x05\x06"), std::string::npos) << name;
      }
    }
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(2 * kRuns * kRounds));
  EXPECT_EQ(read_text(out / "样例技术标-带批注.docx"), before);
  EXPECT_EQ(read_text(out / "样例技术标.docx"), read_text(kSample));
}

// A file-size limit (ulimit -f) is a failed write like a full disk: a message, and neither an
// output nor a temporary file left behind.
TEST(SelfTestRun, AFileSizeLimitIsAnErrorThatLeavesNoOutputs) {
  TempDir dir;
  const fs::path out = fs::path(dir.path()) / "out";
  fs::create_directories(out);
  // Already in the folder, so nothing is copied: the first file too large is the commented copy.
  const fs::path document = out / kSample.filename();
  fs::copy_file(kSample, document);
  const auto outcome = run_process({kExe, "--self-test", document.string(), out.string()},
                                   std::chrono::seconds(60), {}, 4096);
  ASSERT_EQ(outcome.signal, 0) << "ended by a signal";
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_TRUE(outcome.err.starts_with("自测失败：")) << outcome.err;
  EXPECT_NE(outcome.err.find("文件太大"), std::string::npos) << outcome.err;
  EXPECT_EQ(entries_of(out), (std::set<std::string>{"样例技术标.docx", ".velqor-settings.json"}));
  EXPECT_EQ(read_text(document), read_text(kSample));
}

// A bid whose every paragraph holds the self-test's keyword: one finding each, so that its
// workbook, which lists them all, is far larger than its commented copy, which comments on 15.
std::string keyword_bid(const TempDir& dir, const std::string& name) {
  std::string body;
  for (int i = 1; i <= 3000; ++i) {
    body += "<w:p><w:r><w:t>第 " + std::to_string(i) +
            " 段写明自测关键词与施工安排。</w:t></w:r></w:p>";
  }
  DocxBuilder doc;
  doc.body(body);
  return doc.write(dir, name);
}

// The two outputs are both there or neither: a limit on file size that the commented copy fits
// under and the workbook does not fails the run and leaves no copy without its workbook.
TEST(SelfTestRun, AFileSizeLimitBetweenTheTwoOutputsLeavesNeither) {
  TempDir dir;
  const fs::path sizes = fs::path(dir.path()) / "sizes";
  const fs::path out = fs::path(dir.path()) / "out";
  // In the folder already, so nothing is copied.
  const std::string measured = keyword_bid(dir, "sizes/标书.docx");
  const std::string document = keyword_bid(dir, "out/标书.docx");
  const auto unlimited = self_test(measured, sizes.string());
  ASSERT_EQ(unlimited.exit_code, 0) << unlimited.err;
  const auto copy_size = fs::file_size(sizes / "标书-带批注.docx");
  const auto workbook_size = fs::file_size(sizes / "标书-问题清单.xlsx");
  ASSERT_GT(workbook_size, 2 * copy_size);

  const auto outcome = run_process({kExe, "--self-test", document, out.string()},
                                   std::chrono::seconds(60), {}, (copy_size + workbook_size) / 2);
  ASSERT_EQ(outcome.signal, 0) << "ended by a signal";
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_TRUE(outcome.err.starts_with("自测失败：写出 Excel 失败：")) << outcome.err;
  EXPECT_NE(outcome.err.find("文件太大"), std::string::npos) << outcome.err;
  EXPECT_EQ(entries_of(out), (std::set<std::string>{"标书.docx", ".velqor-settings.json"}));
}

// Part names come from the document: their control characters are printed as escapes, the
// Chinese text as it is.
TEST(SelfTestRun, ControlCharactersOfAPartNameArePrintedAsEscapes) {
  TempDir dir;
  DocxBuilder doc;
  doc.body("<w:p><w:r><w:t>正文。</w:t></w:r></w:p>");
  doc.part("word/header1\xC2\x85\x7F.xml",
           testdocx::wrap_w("w:hdr", "<w:p><w:r><w:t>页眉写明自测关键词。</w:t></w:r></w:p>"),
           "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml");
  doc.relationship("word/document.xml", "rIdH1",
                   "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header",
                   "header1\xC2\x85\x7F.xml");
  const std::string document = doc.write(dir, "页眉.docx");
  const auto outcome = self_test(document, (fs::path(dir.path()) / "out").string());
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  const std::string result = text_lines(outcome.out).back();
  EXPECT_NE(result.find(R"("part":"header1\u0085\u007f")"), std::string::npos) << result;
  EXPECT_NE(result.find("页眉写明自测关键词"), std::string::npos) << result;
  EXPECT_EQ(outcome.out.find("\xC2\x85"), std::string::npos);
  EXPECT_EQ(outcome.out.find('\x7F'), std::string::npos);
}

// A name from a document or the file system reaches the terminal with its control characters as
// escapes, in every message that quotes one; nothing else of the output acts on a terminal.
TEST(SelfTestRun, NamesInFailuresReachTheTerminalEscaped) {
  const std::string controls(testdocx::kTerminalControls);
  const std::string escaped(testdocx::kTerminalControlsEscaped);
  // What one self-test is given: the document, the output folder and the largest file it may
  // write (ulimit -f).
  struct Input {
    std::string document;
    std::string output;
    rlim_t file_size_limit = RLIM_INFINITY;
  };
  const auto package = [](const TempDir& dir, const std::string& name) {
    DocxBuilder doc;
    doc.body("<w:p><w:r><w:t>正文。</w:t></w:r></w:p>");
    return doc.write(dir, name);
  };
  struct Case {
    const char* what;
    std::function<Input(const TempDir&)> input;
    std::string err;  // "{dir}" stands for the case's folder
  };
  const Case cases[] = {
      {"an entry nothing refers to, which the commented copy cannot read",
       [&](const TempDir& dir) {
         std::vector<testdocx::ZipEntrySpec> entries = DocxBuilder().entries();
         entries.push_back(testdocx::damaged_entry("word/media/" + controls + ".bin"));
         return Input{dir.write("标书.docx", testdocx::zip_bytes(entries)), dir.path() + "/out"};
       },
       "自测失败：读取 word/media/" + escaped +
           ".bin 失败：文件已损坏（解压后的数据与校验值不符）\n"},
      {"the name of a document that is no package",
       [&](const TempDir& dir) {
         return Input{dir.write(controls + ".docx", "plain text"), dir.path() + "/out"};
       },
       "自测失败：不是有效的 docx（zip）文件：" + escaped +
           ".docx。若是旧版 .doc 二进制格式，请先用 Word 另存为 .docx。\n"},
      {"the name of a missing document",
       [&](const TempDir& dir) {
         return Input{dir.path() + "/" + controls + ".docx", dir.path() + "/out"};
       },
       "复制待检文档失败：找不到文件「" + escaped +
           ".docx」，它可能已被移动、改名或删除。请确认文件所在的位置后重新选择。\n"},
      {"the name of a named pipe",
       [&](const TempDir& dir) {
         const std::string pipe = dir.path() + "/" + controls + ".docx";
         EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
         return Input{pipe, dir.path() + "/out"};
       },
       "复制待检文档失败：文件「" + escaped +
           ".docx」是命名管道（FIFO），不是普通文件，程序不会打开它。请指定保存在磁盘上的 .docx "
           "文档。\n"},
      {"the name of a package that is no .docx",
       [&](const TempDir& dir) {
         return Input{package(dir, controls + ".doc"), dir.path() + "/out"};
       },
       "自测失败：文件「" + escaped + ".doc」是旧版 .doc 文件，请先用 Word「另存为」.docx。\n"},
      {"an output folder whose workbook is past a file-size limit",
       [&](const TempDir& dir) {
         // The limit lies between the sizes of the copy and of the workbook, as measured.
         const std::string measured = keyword_bid(dir, "sizes/标书.docx");
         const fs::path sizes = fs::path(dir.path()) / "sizes";
         EXPECT_EQ(self_test(measured, sizes.string()).exit_code, 0);
         const auto limit = (fs::file_size(sizes / "标书-带批注.docx") +
                             fs::file_size(sizes / "标书-问题清单.xlsx")) /
                            2;
         // In the folder already, so nothing is copied.
         return Input{keyword_bid(dir, controls + "/标书.docx"), dir.path() + "/" + controls,
                      limit};
       },
       "自测失败：写出 Excel 失败：无法写入文件 {dir}/" + escaped +
           "/标书-问题清单.xlsx：文件太大\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const Input input = c.input(dir);
    const ProcessOutcome outcome = run_process({kExe, "--self-test", input.document, input.output},
                                               std::chrono::seconds(60), {}, input.file_size_limit);
    EXPECT_EQ(outcome.exit_code, 1);
    std::string expected = c.err;
    if (const auto at = expected.find("{dir}"); at != std::string::npos) {
      expected.replace(at, std::string_view("{dir}").size(), dir.path());
    }
    EXPECT_EQ(outcome.err, expected);
    // Told by where they stand: the output itself would act on the terminal the test runs in.
    EXPECT_EQ(testdocx::terminal_control_in(outcome.out), "");
    EXPECT_EQ(testdocx::terminal_control_in(outcome.err), "");
  }
}

// Runs into one folder of two different documents that share a file name: neither copy replaces
// the other, and each run checks the document it was given.
TEST(SelfTestRun, SameNamedDocumentsCheckedAtOnceEachGetTheirOwnFindings) {
  constexpr int kRunsEach = 10;
  TempDir dir;
  // Only the first holds the self-test's keyword, in a sentence of its own.
  const auto document = [&](const std::string& folder, const std::string& text) {
    fs::create_directories(fs::path(dir.path()) / folder);
    DocxBuilder doc;
    doc.body("<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>");
    return doc.write(dir, folder + "/标书.docx");
  };
  const std::string with_keyword = document("a", "甲方承诺自测关键词按期完工。");
  const std::string without = document("b", "乙方承诺按期完工。");
  const fs::path out = fs::path(dir.path()) / "out";
  fs::create_directories(out);
  std::vector<ProcessOutcome> outcomes(2 * kRunsEach);
  std::vector<std::thread> threads;
  for (int i = 0; i < 2 * kRunsEach; ++i) {
    threads.emplace_back(
        [&, i] { outcomes[i] = self_test(i % 2 == 0 ? with_keyword : without, out.string()); });
  }
  for (std::thread& t : threads) t.join();
  std::set<std::string> names;
  for (int i = 0; i < 2 * kRunsEach; ++i) {
    const ProcessOutcome& outcome = outcomes[i];
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    const std::string result = text_lines(outcome.out).back();
    const bool own = i % 2 == 0;
    EXPECT_EQ(result.find("自测关键词") != std::string::npos, own) << i << ": " << result;
    EXPECT_EQ(result.find("甲方承诺") != std::string::npos, own) << i << ": " << result;
    // And its commented copy is made from that document.
    const ordered_json parsed = ordered_json::parse(result);
    EXPECT_TRUE(names.insert(parsed["docx_name"].get<std::string>()).second);
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(2 * kRunsEach));
  // Both documents' copies are there, each whole, under the name or a number after it.
  std::set<std::string> copies;
  for (const auto& entry : fs::directory_iterator(out)) {
    const std::string name = entry.path().filename();
    if (name.starts_with("标书") && !name.starts_with("标书-"))
      copies.insert(read_text(entry.path()));
  }
  EXPECT_EQ(copies, (std::set<std::string>{read_text(with_keyword), read_text(without)}));
}

// A document the check refuses as it opens it (no package, a package past the limits) is refused
// before it is copied, in the words the check uses for it where nothing is copied: no copy, no
// settings file is left in the output folder.
TEST(SelfTestRun, ADocumentRefusedOnOpeningIsNeverCopied) {
  testdocx::ZipEntrySpec types;
  types.name = "[Content_Types].xml";
  types.data =
      R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
  testdocx::ZipEntrySpec big;
  big.name = "word/big.xml";
  big.data = "<a/>";
  big.declared_uncompressed = 536870913u;
  big.declared_compressed = 1000000u;
  const std::pair<const char*, std::string> cases[] = {
      {"no package", std::string(1 << 20, 'x')},
      {"past the limits", testdocx::zip_bytes({types, big})},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    TempDir dir;
    const fs::path out = fs::path(dir.path()) / "out";
    const std::string document = dir.write("标书.docx", bytes);
    const auto refused = self_test(document, out.string());
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(refused.err.starts_with("自测失败：")) << refused.err;
    EXPECT_TRUE(entries_of(out).empty());
    // Checked where it lies, nothing copied: the check's own refusal.
    const auto in_place = self_test(document, dir.path());
    EXPECT_EQ(in_place.exit_code, 1);
    EXPECT_EQ(in_place.err, refused.err);
  }
}

// A document whose list of content types needs more memory than the self-test may take runs out
// while it is opened, before it is copied: that ends in the failure line the check gives running
// out of memory, with nothing copied, never in an abort. Which allocation fails first depends on
// the limit, so two are tried.
TEST(SelfTestRun, RunningOutOfMemoryWhileOpeningEndsInAFailureLine) {
  if (testdocx::kAddressSanitizer) {
    GTEST_SKIP() << "the sanitizer reserves more address space than any limit leaves";
  }
  std::string types =
      R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)";
  for (int i = 0; i < 600'000; ++i) {
    types += "<Override PartName=\"/word/x" + std::to_string(i) +
             ".xml\" ContentType=\"application/x" + std::to_string(i % 97) + "\"/>";
  }
  types += "</Types>";
  TempDir dir;
  const std::string document =
      DocxBuilder().part("[Content_Types].xml", types).write(dir, "大.docx");
  for (const rlim_t mib : {192, 256}) {
    SCOPED_TRACE(mib);
    const fs::path out = fs::path(dir.path()) / ("out" + std::to_string(mib));
    const ProcessOutcome outcome =
        run_process({kExe, "--self-test", document, out.string()}, std::chrono::seconds(120), {},
                    RLIM_INFINITY, mib << 20);
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.signal, 0) << outcome.err;
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.err,
              "自测失败：内部错误：内存不足，无法完成这次检查。"
              "请关闭其他程序后重试；文档很大时，可拆成几份分别检查。\n");
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(!fs::exists(out) || entries_of(out).empty());
  }
}

// A file at the name of a claim of the outputs that the program did not write is someone else's,
// and so is every file it names: the user's contract is kept byte for byte, and so is the file
// at the claim's name, and the outputs take the next number.
TEST(SelfTestRun, AFileAtAClaimsNameIsKeptWithEveryFileItNames) {
  TempDir dir;
  const fs::path out = fs::path(dir.path()) / "out";
  const fs::path contract = dir.write("out/合同.docx", "the contract, the only copy");
  struct stat info {};
  ASSERT_EQ(::stat(contract.c_str(), &info), 0);
  // As the program's earlier version recorded a file of a pair, naming the contract.
  const std::string record = std::to_string(info.st_dev) + " " + std::to_string(info.st_ino) + " " +
                             std::to_string(info.st_size) + " " +
                             std::to_string(info.st_mtim.tv_sec) + " " +
                             std::to_string(info.st_mtim.tv_nsec) + " 11 合同.docx\n";
  dir.write("out/.样例技术标-带批注.docx.claim", record);
  dir.write("out/.样例技术标-问题清单.xlsx.claim.part", "someone's half");
  const auto outcome = self_test(kSample.string(), out.string());
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(read_text(contract), "the contract, the only copy");
  EXPECT_EQ(read_text(out / ".样例技术标-带批注.docx.claim"), record);
  EXPECT_EQ(read_text(out / ".样例技术标-问题清单.xlsx.claim.part"), "someone's half");
  const ordered_json result = ordered_json::parse(text_lines(outcome.out).back());
  EXPECT_EQ(result["docx_name"], "样例技术标-带批注 (2).docx");
  EXPECT_EQ(result["xlsx_name"], "样例技术标-问题清单 (2).xlsx");
  EXPECT_EQ(entries_of(out),
            (std::set<std::string>{"合同.docx", ".样例技术标-带批注.docx.claim",
                                   ".样例技术标-问题清单.xlsx.claim.part", "样例技术标.docx",
                                   ".velqor-settings.json", "样例技术标-带批注 (2).docx",
                                   "样例技术标-问题清单 (2).xlsx"}));
}

TEST(SelfTestRun, Failures) {
  TempDir dir;
  const fs::path out = fs::path(dir.path()) / "out";

  auto missing = self_test((fs::path(dir.path()) / "无.docx").string(), out.string());
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err,
            "复制待检文档失败：找不到文件「无.docx」，它可能已被移动、改名或删除。请确认文件所在的"
            "位置后重新选择。\n");
  EXPECT_EQ(missing.out, "");

  const std::string bad = dir.write("bad.docx", "plain text, not a package");
  auto refused = self_test(bad, out.string());
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err,
            "自测失败：不是有效的 docx（zip）文件：bad.docx。若是旧版 .doc 二进制格式，请先用 Word "
            "另存为 .docx。\n");
  // Refused before it is copied, and before the check starts.
  EXPECT_EQ(refused.out, "");
  EXPECT_TRUE(entries_of(out).empty());

  const std::string blocker = dir.write("plain", "x");
  auto no_folder = self_test(kSample.string(), blocker + "/sub");
  EXPECT_EQ(no_folder.exit_code, 1);
  EXPECT_TRUE(no_folder.err.starts_with("创建输出目录失败：")) << no_folder.err;
}

// Longest one corpus file may take before it counts as a hang. Sanitizer and debug builds run
// the biggest files (tens of thousands of findings) some forty times slower.
constexpr std::chrono::seconds kCorpusFileLimit{testdocx::kNormalBuild ? 60 : 600};

// Every file of the real-world corpus, each in a folder of its own: a result line or the
// self-test's failure line, never a crash, a hang or a change to the file checked.
TEST(SelfTestCorpus, EveryFileEndsInAnOrderlyWay) {
  const fs::path corpus(VELQOR_CORPUS_DIR);
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (entry.is_regular_file() && entry.path().extension() == ".docx")
      files.push_back(entry.path());
  }
  // Biggest first, so that no large file starts last and keeps the others waiting.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    const auto size_a = fs::file_size(a);
    const auto size_b = fs::file_size(b);
    return size_a != size_b ? size_a > size_b : a < b;
  });
  ASSERT_FALSE(files.empty());

  TempDir dir;
  std::atomic<std::size_t> next{0};
  std::mutex report_mutex;
  std::vector<std::string> problems;
  const auto worker = [&] {
    for (std::size_t i = next++; i < files.size(); i = next++) {
      const fs::path work = fs::path(dir.path()) / std::to_string(i);
      const fs::path in = work / "in";
      fs::create_directories(in);
      const fs::path copy = in / files[i].filename();
      fs::copy_file(files[i], copy);
      const std::string before = read_text(copy);
      const auto outcome = run_process(
          {kExe, "--self-test", copy.string(), (work / "out").string()}, kCorpusFileLimit);
      std::string problem;
      const auto lines = text_lines(outcome.out);
      if (outcome.timed_out) {
        problem = "timed out";
      } else if (outcome.exit_code == 0) {
        if (lines.empty() || !ordered_json::accept(lines.back()) || !outcome.err.empty()) {
          problem = "exit 0 without one JSON line";
        }
        for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
          if (lines[k].size() < 5 || lines[k][3] != '%') problem = "stray output: " + lines[k];
        }
      } else if (outcome.exit_code == 1) {
        if (!outcome.err.starts_with("自测失败：") || outcome.err.back() != '\n' ||
            outcome.err.find('\n') != outcome.err.size() - 1 ||
            outcome.err.find(kInternalErrorPrefix) != std::string::npos) {
          problem = "exit 1 with: " + outcome.err;
        }
      } else {
        problem = "exit " + std::to_string(outcome.exit_code) + " signal " +
                  std::to_string(outcome.signal) + ": " + outcome.err.substr(0, 2000);
      }
      if (read_text(copy) != before) problem += " (input changed)";
      if (read_text(files[i]) != before) problem += " (corpus file changed)";
      if (!problem.empty()) {
        std::lock_guard lock(report_mutex);
        problems.push_back(files[i].filename().string() + ": " + problem);
      }
      fs::remove_all(work);
    }
  };
  const unsigned workers = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) threads.emplace_back(worker);
  for (auto& thread : threads) thread.join();
  for (const auto& problem : problems) ADD_FAILURE() << problem;
}

}  // namespace
}  // namespace velqor::desktop
