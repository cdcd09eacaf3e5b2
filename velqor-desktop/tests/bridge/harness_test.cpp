// The bridge as the page meets it: messages in, scripts out, through the harness program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "bridge/request.h"
#include "docx_builder.h"
#include "env_guard.h"
#include "file_text.h"
#include "harness_driver.h"
#include "subprocess.h"

namespace velqor::desktop {
namespace {

namespace fs = std::filesystem;
using testdocx::DocxBuilder;
using testdocx::TempDir;
using testing::EnvGuard;
using testing::HarnessDriver;
using testing::read_text;

// Concatenates text times times; zero or a negative count gives an empty string. For example,
// repeat("名", 3) is "名名名".
std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Builds the exact script line the harness prints for an answer. id and value are pasted in
// unescaped, so value must already be JSON text, with string values carrying their own quotes. For
// example, reply("1", true, "null") gives window.__velqorReply(1, true, null);
std::string reply(const std::string& id, bool ok, const std::string& value) {
  return "window.__velqorReply(" + id + ", " + (ok ? "true" : "false") + ", " + value + ");";
}

// A user's home in a temporary folder, a stub xdg-open first on PATH that records its argument,
// and no session bus, so revealing falls back to opening the folder.
class Harness : public ::testing::Test {
 protected:
  // HOME points into the temporary root, so the config, cache and Documents folders the tests read
  // all land under root/home.
  Harness() {
    root = dir.path();
    fs::create_directories(root / "home");
    fs::create_directories(root / "bin");
    env.set("HOME", (root / "home").string());
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR", "VELQOR_HARNESS_DIALOGS"}) {
      // Unset rather than emptied, so values from the shell running the tests cannot steer where
      // the harness looks or what its dialogs answer.
      env.set(name, std::nullopt);
    }
    // Nothing ever creates root/no-bus, so any connection to this address fails.
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root / "no-bus").string());
    const fs::path stub = root / "bin" / "xdg-open";
    // The stub appends its first argument as one line to opened.log, which tests read back to see
    // what was opened and in what order. Its echo gives it stdout output, which the exact line
    // comparisons in the tests would catch if it reached the harness's output.
    std::ofstream(stub) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (root / "opened.log").string()
                        << "'\necho 'stub output stays off the scripts'\n";
    // owner_all includes the execute bit; without it the stub could not be run as a command, so
    // opening would not reach it.
    fs::permissions(stub, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    // The stub's folder comes first so it shadows any real xdg-open. An unset PATH falls back to
    // the two system folders.
    env.set("PATH", (root / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
  }

  // The whole of standard input at once; the output lines once the harness has ended.
  std::vector<std::string> run_all(const std::string& input) {
    // The message goes in as standard input with a 60-second limit. A non-zero exit or timeout
    // fails the test but still returns whatever lines were printed.
    auto outcome = testdocx::run_process({VELQOR_BRIDGE_HARNESS}, std::chrono::seconds(60), input);
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_FALSE(outcome.timed_out);
    return testdocx::text_lines(outcome.out);
  }

  // Writes a one-paragraph document with an eastAsia font and text into the temporary folder and
  // returns the written path.
  std::string document(const std::string& name) {
    DocxBuilder doc;
    doc.body(
        R"(<w:p><w:r><w:rPr><w:rFonts w:eastAsia="黑体"/></w:rPr><w:t>正文</w:t></w:r></w:p>)");
    return doc.write(dir, name);
  }

  // path is pasted into the JSON without escaping, so it must not hold a quote or backslash.
  std::string check_message(int id, const std::string& path) {
    return R"({"id":)" + std::to_string(id) + R"(,"command":"check","payload":{"path":")" + path +
           R"("}})";
  }

  // The folder that output_dir_use_default is expected to choose under the temporary home.
  fs::path default_output() const { return root / "home" / "Documents" / "技术标检查结果"; }
  // Where results are expected to sit after a check, before they are opened.
  fs::path cache() const { return root / "home" / ".cache" / "velqor-check" / "cache"; }

  // Members are destroyed in reverse order, so env restores the environment before dir's folder
  // goes away.
  TempDir dir;
  fs::path root;
  EnvGuard env;
};

// Each message below is fed to its own harness process, so the table records how the bridge
// answers one message from a fresh start. The expected lines show an id that is not an integer
// within the signed 64-bit range (5.5, "7", 1.0, 1e2, 2^63) being answered as 0. Both ends of that
// range come back unchanged. Text that is not JSON, or is cut off before any id, gets no line at
// all. A missing command is named as empty.
TEST_F(Harness, MessagesAndTheirReplies) {
  struct Case {
    std::string message;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {R"({"id":1,"command":"Check","payload":{}})", {reply("1", false, R"("未知命令：Check")")}},
      {R"([1,2])", {reply("0", false, R"("未知命令：")")}},
      {R"(not json)", {}},
      {R"({"id":-3,"command":"cancel"})", {reply("-3", true, "null")}},
      {R"({"id":5.5,"command":"x"})", {reply("0", false, R"("未知命令：x")")}},
      {R"({"id":"7","command":"x"})", {reply("0", false, R"("未知命令：x")")}},
      {R"({"id":1.0,"command":"x"})", {reply("0", false, R"("未知命令：x")")}},
      {R"({"id":1e2,"command":"x"})", {reply("0", false, R"("未知命令：x")")}},
      {R"({"id":9223372036854775808,"command":"x"})", {reply("0", false, R"("未知命令：x")")}},
      {R"({"id":-9223372036854775808,"command":"x"})",
       {reply("-9223372036854775808", false, R"("未知命令：x")")}},
      {R"({"id":9223372036854775807,"command":"anchor_limit_get"})",
       {reply("9223372036854775807", true, R"({"value":15})")}},
      {R"({"id":4,"command":"a\"b\\c\nd"})", {reply("4", false, R"("未知命令：a\"b\\c\nd")")}},
      {R"({"id":5,"payload":{}})", {reply("5", false, R"("未知命令：")")}},
      // Text the host cannot read is answered all the same, under its id when it has one.
      {R"({"id":6,"command":"check","payload":{"path":"/甲.docx")",
       {reply("6", false, R"("请求无法读取：不是有效的 JSON")")}},
      {R"({"id":7,"command":"x"} {})", {reply("7", false, R"("请求无法读取：不是有效的 JSON")")}},
      {R"({"command":"x",)", {}},
      {std::string(100000, '[') + std::string(100000, ']'),
       {reply("0", false, R"("请求无法读取：嵌套超过 256 层")")}},
      {R"({"id":8,"command":"a)"
       "\xFF"
       R"(b\ud83d"})",
       {reply("8", false, "\"未知命令：a\uFFFDb\uFFFD\"")}},
      // At most 64 characters of an unknown name come back.
      {R"({"id":9,"command":")" + repeat("名", 64) + R"("})",
       {reply("9", false, R"("未知命令：)" + repeat("名", 64) + R"(")")}},
      {R"({"id":10,"command":")" + repeat("名", 300) + R"("})",
       {reply("10", false, R"("未知命令：)" + repeat("名", 64) + R"(…")")}},
  };
  // A trailing newline ends each message.
  for (const Case& c : cases) {
    EXPECT_EQ(run_all(c.message + "\n"), c.lines) << c.message;
  }
}

std::string progress_event(const std::string& detail) {
  return "window.__velqorEvent('velqor-progress', " + detail + ");";
}

// Twelve lines: eleven progress events, then the reply.
TEST_F(Harness, CheckReportsProgressThenReplies) {
  const std::string path = document("甲.docx");
  const auto lines = run_all(check_message(1, path) + "\n");
  ASSERT_EQ(lines.size(), 12u);
  // 0.1 + 0.7 × k ÷ 9, worked from left to right, after each of the nine groups.
  const std::vector<std::string> progress(lines.begin(), lines.begin() + 11);
  // Worked example: k = 1 gives 0.7 × 1 = 0.7, then 0.7 ÷ 9 = 0.0777…, then + 0.1 =
  // 0.17777777777777778. For k = 3, rounding in that order gives 0.33333333333333326, not 1/3. The
  // first and last events (0.08 and 0.98) lie outside the formula.
  EXPECT_EQ(progress,
            (std::vector<std::string>{
                progress_event(R"({"fraction":0.08,"text":"正在读取文档…"})"),
                progress_event(R"({"fraction":0.17777777777777778,"text":"正在检查字体…"})"),
                progress_event(R"({"fraction":0.25555555555555554,"text":"正在检查身份痕迹…"})"),
                progress_event(R"({"fraction":0.33333333333333326,"text":"正在检查版面…"})"),
                progress_event(R"({"fraction":0.4111111111111111,"text":"正在检查页面…"})"),
                progress_event(R"({"fraction":0.48888888888888893,"text":"正在检查段落…"})"),
                progress_event(R"({"fraction":0.5666666666666665,"text":"正在检查标点与空白…"})"),
                progress_event(R"({"fraction":0.6444444444444444,"text":"正在检查签章…"})"),
                progress_event(R"({"fraction":0.7222222222222222,"text":"正在检查结构…"})"),
                progress_event(R"({"fraction":0.7999999999999999,"text":"正在检查表格…"})"),
                progress_event(R"({"fraction":0.98,"text":"正在写出批注与清单…"})"),
            }));
  EXPECT_TRUE(lines[11].starts_with(R"(window.__velqorReply(1, true, {"counts":{"blocking":)"))
      << lines[11];
  // The returned name is the input's stem with the 带批注 suffix.
  EXPECT_NE(lines[11].find(R"("docx_name":"甲-带批注.docx")"), std::string::npos);
}

// Under a file-size limit (ulimit -f) a save that grows past it is refused with a message, as on
// a full disk: the earlier preset stays whole and no temporary file is left beside it.
TEST_F(Harness, ASaveUnderAFileSizeLimitIsAnErrorAndKeepsTheEarlierPreset) {
  const std::string save_first = R"({"id":1,"command":"preset_save","payload":{"name":"甲",)"
                                 R"("payload":{"items":1}}})";
  // This first save has to succeed, so there is a preset file whose bytes the later failure must
  // leave alone.
  ASSERT_EQ(run_all(save_first + "\n"), (std::vector<std::string>{reply("1", true, "null")}));
  const fs::path presets = root / "home" / ".config" / "velqor-check" / "presets";
  const std::string before = read_text(presets / "甲.json");

  // 32 << 10 is 32768 bytes of filler, far past the 4096 passed below.
  const std::string save_large = R"({"id":2,"command":"preset_save","payload":{"name":"甲",)"
                                 R"("payload":{"items":2,"note":")" +
                                 std::string(32 << 10, 'x') + R"("}}})";
  // The extra 4096 is the file-size limit that the test comment describes.
  const auto outcome = testdocx::run_process({VELQOR_BRIDGE_HARNESS}, std::chrono::seconds(60),
                                             save_large + "\n", 4096);
  // Under POSIX, writing past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process.
  // This asserts the harness was not ended that way.
  ASSERT_EQ(outcome.signal, 0) << "ended by a signal";
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(testdocx::text_lines(outcome.out),
            (std::vector<std::string>{reply("2", false, R"("保存方案失败：文件太大")")}));
  // The earlier preset must still be byte-for-byte the same.
  EXPECT_EQ(read_text(presets / "甲.json"), before);
  std::vector<std::string> left;
  // Any temporary file left behind by the failed save would show up in this listing beside 甲.json.
  for (const auto& entry : fs::directory_iterator(presets)) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, (std::vector<std::string>{"甲.json"}));
}

// Only the first five lines are compared exactly, since the total count of a two-document batch is
// not fixed here.
TEST_F(Harness, BatchProgressStartsByteForByte) {
  const std::string first = document("甲.docx");
  const std::string second = document("乙.docx");
  const auto lines = run_all(R"({"id":1,"command":"check_many","payload":{"paths":[")" + first +
                             R"(",")" + second + R"("]}})" + "\n");
  ASSERT_GE(lines.size(), 5u);
  // (i + 0.1 + 0.7 × k ÷ 9) ÷ n for document i of n.
  const std::string files = R"(,"file_index":0,"file_total":2})";
  // Worked example for i = 0, n = 2: the reading step gives 0.08 ÷ 2 = 0.04, and k = 1 gives (0.1
  // + 0.0777…) ÷ 2 = 0.08888888888888889.
  EXPECT_EQ(
      std::vector<std::string>(lines.begin(), lines.begin() + 5),
      (std::vector<std::string>{
          progress_event(R"({"fraction":0.04,"text":"第 1/2 份 · 正在读取文档…")" + files),
          progress_event(R"({"fraction":0.08888888888888889,"text":"第 1/2 份 · 正在检查字体…")" +
                         files),
          progress_event(
              R"({"fraction":0.12777777777777777,"text":"第 1/2 份 · 正在检查身份痕迹…")" + files),
          progress_event(R"({"fraction":0.16666666666666663,"text":"第 1/2 份 · 正在检查版面…")" +
                         files),
          progress_event(R"({"fraction":0.20555555555555555,"text":"第 1/2 份 · 正在检查页面…")" +
                         files),
      }));
  EXPECT_TRUE(lines.back().starts_with(R"(window.__velqorReply(1, true, {"cancelled":false,)"));
}

// HarnessDriver keeps one process across requests, so the answer to id 2 proves the same process
// kept serving after each refusal. Both nesting shapes, arrays and objects, are tried.
TEST_F(Harness, AMessageNestedTooDeepIsAnsweredAndTheNextIsServed) {
  HarnessDriver harness(VELQOR_BRIDGE_HARNESS, (root / "harness.log").string());
  for (const std::string& deep : {std::string(100000, '[') + std::string(100000, ']'),
                                  repeat(R"({"a":)", 100000) + "1" + std::string(100000, '}')}) {
    EXPECT_EQ(
        harness.request(R"({"id":1,"command":"check","payload":{"blacklist":)" + deep + "}}", 1),
        std::vector<std::string>{reply("1", false, R"("请求无法读取：嵌套超过 256 层")")});
  }
  EXPECT_EQ(harness.request(R"({"id":2,"command":"anchor_limit_get"})", 2),
            std::vector<std::string>{reply("2", true, R"({"value":15})")});
  // A payload as deep as the limit allows is read.
  const std::string deepest = repeat(R"({"a":)", 255) + "1" + std::string(255, '}');
  EXPECT_EQ(
      harness.request(R"({"id":3,"command":"anchor_limit_get","payload":)" + deepest + "}", 3),
      std::vector<std::string>{reply("3", true, R"({"value":15})")});
}

// One long-lived process again, so the answer to id 2 shows the oversize message was consumed
// without stalling the reader.
TEST_F(Harness, AMessageBeyondTheSizeLimitIsAnsweredAndTheNextIsServed) {
  HarnessDriver harness(VELQOR_BRIDGE_HARNESS, (root / "harness.log").string());
  // A batch of more paths than any user picks, one byte over the limit.
  const std::string head = R"({"id":1,"command":"check_many","payload":{"paths":[")";
  const std::string tail = R"("]}})";
  // The filler length is chosen so that head + filler + tail is exactly one byte past
  // kMaxRequestBytes; the assert below checks that arithmetic.
  const std::string message =
      head + std::string(kMaxRequestBytes + 1 - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(message.size(), kMaxRequestBytes + 1);
  EXPECT_EQ(harness.request(message, 1),
            std::vector<std::string>{reply("1", false, R"("请求无法读取：大小超过上限 16 MB")")});
  EXPECT_EQ(harness.request(R"({"id":2,"command":"anchor_limit_get"})", 2),
            std::vector<std::string>{reply("2", true, R"({"value":15})")});
}

// Three forms of a broken character: an escaped lone high half at the end, an escaped lone low
// half at the start, and raw bytes that stop short of a full UTF-8 character.
TEST_F(Harness, AKeywordWithHalfAnEmojiGetsOneReply) {
  const std::string path = document("甲.docx");
  // JSON.stringify writes the lone half as an escape; a host may also be sent raw bytes that are
  // not UTF-8.
  for (const std::string& keyword :
       {std::string(R"(公司\ud83d)"), std::string(R"(\ude00公司)"), std::string("公司\xF0\x9F")}) {
    const std::string message = R"({"id":1,"command":"check","payload":{"path":")" + path +
                                R"(","blacklist":[")" + keyword + R"("]}})";
    const auto lines = run_all(message + "\n");
    // A broken keyword must neither produce a second reply nor suppress the one successful reply.
    const auto replies = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.starts_with("window.__velqorReply(");
    });
    EXPECT_EQ(replies, 1) << keyword;
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with(R"(window.__velqorReply(1, true, {"counts":)"))
        << lines.back();
  }
}

TEST_F(Harness, ALineSeparatorInAResultIsWrittenEscaped) {
  DocxBuilder doc;
  doc.body(R"(<w:p><w:r><w:rPr><w:rFonts w:eastAsia="黑体"/></w:rPr><w:t>本工程)"
           "\u2028"
           R"(分段施工)"
           "\u2029"
           R"(确保工期。</w:t></w:r></w:p>)");
  const std::string path = doc.write(dir, "甲.docx");
  const auto lines = run_all(check_message(1, path) + "\n");
  // Twelve lines, as in any single check: eleven progress events and the reply.
  ASSERT_EQ(lines.size(), 12u);
  const std::string& result = lines.back();
  EXPECT_NE(result.find(R"(本工程\u2028分段施工\u2029确保工期。)"), std::string::npos) << result;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("\u2028"), std::string::npos);
    EXPECT_EQ(line.find("\u2029"), std::string::npos);
  }
}

// The file's name bytes are not valid UTF-8, so its path reaches the page in a readable form.
// Sending that form back must still find the real file.
TEST_F(Harness, ADocumentNamedInGbkIsPickedCheckedAndWritten) {
  const fs::path folder = root / "标书";
  fs::create_directories(folder);
  // 第一章.docx in GBK, as an archive unpacked on Linux leaves it. One pair of its bytes happens
  // to be valid UTF-8 (U+04BB); the others are not. The page sends back the path it is given,
  // and shows the name as its owner wrote it.
  const fs::path document = folder / "\xB5\xDA\xD2\xBB\xD5\xC2.docx";
  fs::rename(this->document("甲.docx"), document);
  // Each byte that is not valid UTF-8 appears as U+FFFD followed by its two hex digits; the valid
  // pair appears as U+04BB.
  const std::string page_path = folder.string() + "/\uFFFDB5\uFFFDDA\u04BB\uFFFDD5\uFFFDC2.docx";
  const std::string shown_stem = "第一章";
  // The dialog answers are a JSON array; here its single answer is the folder that pick_folder
  // returns.
  env.set("VELQOR_HARNESS_DIALOGS", R"([")" + folder.string() + R"("])");
  HarnessDriver harness(VELQOR_BRIDGE_HARNESS, (root / "harness.log").string());
  EXPECT_EQ(harness.request(R"({"id":1,"command":"pick_folder"})", 1),
            std::vector<std::string>{reply(
                "1", true,
                R"([{"path":")" + page_path + R"(","name":")" + shown_stem + R"(.docx","size":)" +
                    std::to_string(fs::file_size(document)) + R"(,"display_path":")" +
                    folder.string() + "/" + shown_stem + R"(.docx"}])")});

  // With no output folder chosen, results would stay in the cache instead of landing in
  // default_output.
  ASSERT_EQ(harness.request(R"({"id":2,"command":"output_dir_use_default"})", 2).size(), 1u);
  const auto checked = harness.request(check_message(3, page_path), 3);
  ASSERT_EQ(checked.size(), 12u);
  EXPECT_NE(checked.back().find(R"("docx_name":")" + shown_stem + R"(-带批注.docx")"),
            std::string::npos)
      << checked.back();
  EXPECT_TRUE(fs::is_regular_file(default_output() / (shown_stem + "-带批注.docx")));
  EXPECT_TRUE(fs::is_regular_file(default_output() / (shown_stem + "-问题清单.xlsx")));

  // A batch's row names the document by the path the page sent, so the page finds its file.
  const auto batch = harness.request(
      R"({"id":4,"command":"check_many","payload":{"paths":[")" + page_path + R"("]}})", 4);
  ASSERT_FALSE(batch.empty());
  // Cuts off the reply prefix and the closing ");" (two characters), so what is left parses as the
  // reply's JSON value.
  const auto rows = nlohmann::json::parse(batch.back().substr(
      std::string("window.__velqorReply(4, true, ").size(),
      batch.back().size() - std::string("window.__velqorReply(4, true, ").size() - 2))["results"];
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["path"], page_path);
  EXPECT_EQ(rows[0]["name"], shown_stem + ".docx");
  EXPECT_EQ(rows[0]["ok"], true);
}

// send does not wait. request then gathers lines until id 1 is answered, so the refusal of id 2
// shows up while check 1 is still running.
TEST_F(Harness, SecondCheckWhileOneRunsIsRefused) {
  const std::string path = document("乙.docx");
  HarnessDriver harness(VELQOR_BRIDGE_HARNESS, (root / "harness.log").string());
  harness.send(check_message(1, path));
  const auto lines = harness.request(check_message(2, path), 1);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(std::find(lines.begin(), lines.end(), reply("2", false, R"("上一次检查还没结束")")),
            lines.end());
  // reply("1", true, "{") is 31 characters, and its first 30 stop before the brace, so this checks
  // only that id 1 ended with success.
  EXPECT_TRUE(lines.back().starts_with(reply("1", true, "{").substr(0, 30)));
  // Once the first has replied, the next check is admitted.
  const auto next = harness.request(check_message(3, path), 3);
  ASSERT_FALSE(next.empty());
  EXPECT_TRUE(next.back().starts_with(R"(window.__velqorReply(3, true, {"counts":)"))
      << next.back();
}

// The cancel arrives on the same input right behind the check. The final reply reports cancelled,
// so the cancel took effect before the check finished.
TEST_F(Harness, CancelRightAfterCheckStopsIt) {
  const std::string path = document("丙.docx");
  const auto lines =
      run_all(check_message(1, path) + "\n" + R"({"id":2,"command":"cancel"})" + "\n");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), reply("2", true, "null")), lines.end());
  EXPECT_EQ(lines.back(), reply("1", true, R"({"cancelled":true})"));
}

// Before any check there is nothing to open. After a check but before an output folder is set,
// opening asks the page for one.
TEST_F(Harness, ResultFilesMoveOutOfTheCacheWhenOpened) {
  const std::string path = document("丁.docx");
  HarnessDriver harness(VELQOR_BRIDGE_HARNESS, (root / "harness.log").string());
  EXPECT_EQ(harness.request(R"({"id":1,"command":"open_path","payload":{"index":0}})", 1),
            std::vector<std::string>{reply("1", false, R"("还没有生成结果")")});
  ASSERT_EQ(harness.request(check_message(2, path), 2).size(), 12u);
  const std::string open_xlsx = R"(,"command":"open_path","payload":{"index":0,"which":"xlsx"}})";
  EXPECT_EQ(harness.request(R"({"id":3)" + open_xlsx, 3),
            std::vector<std::string>{
                reply("3", false, R"("NEED_OUTPUT_DIR: 请先选择检查结果的存放位置")")});

  ASSERT_EQ(harness.request(R"({"id":4,"command":"output_dir_use_default"})", 4).size(), 1u);
  // A workbook of that name is already in the folder: the moved pair takes the next number.
  std::ofstream(default_output() / "丁-问题清单.xlsx") << "earlier";
  EXPECT_EQ(harness.request(R"({"id":5)" + open_xlsx, 5),
            std::vector<std::string>{reply("5", true, "null")});
  const fs::path workbook = default_output() / "丁-问题清单 (2).xlsx";
  const fs::path copy = default_output() / "丁-带批注 (2).docx";
  EXPECT_TRUE(fs::is_regular_file(workbook));
  EXPECT_TRUE(fs::is_regular_file(copy));
  EXPECT_EQ(read_text(default_output() / "丁-问题清单.xlsx"), "earlier");
  ASSERT_TRUE(fs::is_directory(cache()));
  // Opening moved the results out, so every run folder in the cache is left empty.
  for (const auto& run_folder : fs::directory_iterator(cache())) {
    EXPECT_TRUE(fs::is_empty(run_folder.path())) << run_folder.path();
  }
  EXPECT_EQ(read_text(root / "opened.log"), workbook.string() + "\n");

  // Any other spelling of "xlsx" is the commented copy; reveal opens its folder.
  EXPECT_EQ(harness.request(R"({"id":6,"command":"open_path","payload":{"which":"XLSX"}})", 6),
            std::vector<std::string>{reply("6", true, "null")});
  EXPECT_EQ(harness.request(R"({"id":7,"command":"reveal","payload":{"index":0}})", 7),
            std::vector<std::string>{reply("7", true, "null")});
  EXPECT_EQ(read_text(root / "opened.log"),
            workbook.string() + "\n" + copy.string() + "\n" + default_output().string() + "\n");
}

// The stub is deleted and PATH holds only its now-empty folder, so no xdg-open can be found.
// Opening and revealing each fail with their own message.
TEST_F(Harness, OpeningFailsWithoutXdgOpen) {
  const std::string path = document("戊.docx");
  fs::remove(root / "bin" / "xdg-open");
  env.set("PATH", (root / "bin").string());
  HarnessDriver harness(VELQOR_BRIDGE_HARNESS, (root / "harness.log").string());
  ASSERT_EQ(harness.request(R"({"id":1,"command":"output_dir_use_default"})", 1).size(), 1u);
  ASSERT_EQ(harness.request(check_message(2, path), 2).size(), 12u);
  EXPECT_EQ(harness.request(R"({"id":3,"command":"open_path","payload":{}})", 3),
            std::vector<std::string>{reply("3", false, R"("打开失败：找不到文件或文件夹")")});
  EXPECT_EQ(
      harness.request(R"({"id":4,"command":"reveal","payload":{}})", 4),
      std::vector<std::string>{reply("4", false, R"("打开资源管理器失败：找不到文件或文件夹")")});
}

// The expected pick_folder list takes in the subfolder's file and 甲-带批注版.docx. It leaves out the
// ~$ file and the names ending in -带批注 or -带批注 (2). It also puts 第2章 before 第10章.
TEST_F(Harness, DialogAnswersComeFromTheEnvironment) {
  const fs::path folder = root / "标书";
  fs::create_directories(folder / "sub");
  for (const char* name : {"第10章.docx", "第2章.docx", "~$第2章.docx", "第2章-带批注.docx",
                           "甲-带批注 (2).docx", "甲-带批注版.docx", "sub/b.docx"}) {
    std::ofstream(folder / name) << name;
  }
  // Answers are used in order: the folder, then null (answered as null), then a list holding an
  // output-named file (answered as []), then that same file as a single pick, which is returned.
  env.set("VELQOR_HARNESS_DIALOGS", R"([")" + folder.string() + R"(", null, [")" +
                                        (folder / "第2章-带批注.docx").string() + R"("], ")" +
                                        (folder / "第2章-带批注.docx").string() + R"("])");
  // Builds the entry the harness should return for a file. The names are valid UTF-8, so
  // display_path equals path, and the size is the length of the name written as content.
  const auto entry = [&](const std::string& name) {
    const fs::path file = folder / name;
    return R"({"path":")" + file.string() + R"(","name":")" + file.filename().string() +
           R"(","size":)" + std::to_string(fs::file_size(file)) + R"(,"display_path":")" +
           file.string() + R"("})";
  };
  // The lambda is called at once, so the driver and its process end before the comparison. id
  // advances once per command, matching the order of the dialog answers.
  const auto lines = [&] {
    HarnessDriver harness(VELQOR_BRIDGE_HARNESS, (root / "harness.log").string());
    std::vector<std::string> all;
    int id = 1;
    for (const char* command : {"pick_folder", "pick_docx", "pick_docx_many", "pick_docx"}) {
      for (auto& line : harness.request(
               R"({"id":)" + std::to_string(id) + R"(,"command":")" + command + R"("})", id)) {
        all.push_back(line);
      }
      ++id;
    }
    return all;
  }();
  EXPECT_EQ(lines, (std::vector<std::string>{
                       reply("1", true,
                             "[" + entry("sub/b.docx") + "," + entry("甲-带批注版.docx") + "," +
                                 entry("第2章.docx") + "," + entry("第10章.docx") + "]"),
                       reply("2", true, "null"),
                       reply("3", true, "[]"),
                       reply("4", true, entry("第2章-带批注.docx")),
                   }));
}

}  // namespace
}  // namespace velqor::desktop
