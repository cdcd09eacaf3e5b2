/*
 * Tests of the bridge's commands, each driven through the fixture's run or through
 * dispatch_command with a custom progress callback, checking the JSON reply or error text, the
 * files left on disk, the results list and the progress reports. The fixture's state carries what
 * the commands share: the results list of the last run's output files, the cancel flag that a
 * cancel raises and a running check reads, the settings with the chosen output folder and the
 * cache, and the catalog. A single check reports reading at 0.08, the nine groups from 0.1 to 0.8,
 * and the writing from 0.8 to 0.98, and several tests pin those fractions. Helpers such as
 * required_string_param, validate_document_path and the naming and fraction functions are also
 * called directly.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

#include "app/settings.h"
#include "bridge/check.h"
#include "bridge_fixture.h"
#include "files.h"
#include "pipeline/pipeline.h"
#include "platform/folders.h"
#include "ruleset/baseline.h"
#include "text/path_text.h"

namespace velqor::desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testdocx::DocxBuilder;
using testdocx::TempDir;

// Names are matched exactly, so case, a trailing space and the empty name all miss. The error
// quotes the name byte for byte, spaces included.
TEST_F(Bridge, UnknownNamesQuoteTheNameAsSent) {
  for (std::string_view name : {"Check", "check ", "", "CHECK_MANY", "open_path ", "preset"}) {
    auto outcome = run(name);
    ASSERT_FALSE(outcome.ok()) << name;
    EXPECT_EQ(outcome.error(), "未知命令：" + std::string(name));
  }
}

// A cancel with no path ignores its payload (here a bare number), replies null and raises the flag
// shared with any running check.
TEST_F(Bridge, CancelSetsTheSharedFlag) {
  auto outcome = run("cancel", ordered_json(5));
  ASSERT_TRUE(outcome.ok());
  EXPECT_TRUE(outcome->is_null());
  EXPECT_TRUE(state.cancel_requested->load());
}

// withdraw_check_result deletes every file recorded in the results list and then empties the list.
// Its reply is the same object a cancelled check returns.
TEST_F(Bridge, AResultGivenUpForACancelTakesItsFilesAway) {
  const fs::path copy = fs::path(dir.path()) / "甲-带批注.docx";
  const fs::path workbook = fs::path(dir.path()) / "甲-问题清单.xlsx";
  std::ofstream(copy) << "copy";
  std::ofstream(workbook) << "workbook";
  ASSERT_TRUE(state.results.replace({ResultFiles{copy, workbook}}).ok());

  EXPECT_EQ(withdraw_check_result(state).dump(), R"({"cancelled":true})");
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_FALSE(fs::exists(workbook));
  auto left = state.results.snapshot();
  ASSERT_TRUE(left.ok());
  EXPECT_TRUE(left->empty());
}

// The reply is an ordered object whose first key is version.
TEST_F(Bridge, AppInfoAndCatalog) {
  auto info = run("app_info");
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->begin().key(), "version");
  EXPECT_EQ((*info)["version"], "0.3.0");
  EXPECT_TRUE((*info)["os"].get<std::string>().starts_with("Linux"));
  auto catalog = run("catalog");
  ASSERT_TRUE(catalog.ok());
  ASSERT_TRUE((*catalog)["categories"].is_array());
  EXPECT_FALSE((*catalog)["categories"].empty());
}

// The limit starts at 15. Only an integer that is not negative and is within range counts as a
// value. A float (even 15.0), a negative, a string, a missing key, an array payload or 1e30 all
// give the missing-parameter error. A well-formed value outside the supported set, such as 20,
// gets its own error. Neither kind of refusal changes the stored 50.
TEST_F(Bridge, AnchorLimitGetAndSet) {
  auto got = run("anchor_limit_get");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->dump(), R"({"value":15})");
  auto set = run("anchor_limit_set", ordered_json::parse(R"({"value":50})"));
  ASSERT_TRUE(set.ok()) << set.error();
  EXPECT_EQ(set->dump(), R"({"value":50})");
  EXPECT_EQ(run("anchor_limit_get")->dump(), R"({"value":50})");
  for (std::string_view bad : {R"({"value":15.0})", R"({"value":-15})", R"({"value":"15"})",
                               R"({})", R"([15])", R"({"value":1e30})"}) {
    auto refused = run("anchor_limit_set", ordered_json::parse(bad));
    ASSERT_FALSE(refused.ok()) << bad;
    EXPECT_EQ(refused.error(), "缺少参数 value") << bad;
  }
  auto twenty = run("anchor_limit_set", ordered_json::parse(R"({"value":20})"));
  ASSERT_FALSE(twenty.ok());
  EXPECT_EQ(twenty.error(), "不支持的批注上限：20");
  EXPECT_EQ(run("anchor_limit_get")->dump(), R"({"value":50})");
}

// Until a folder is chosen, dir is null and default gives default_output_dir. use_default creates
// that folder, and afterwards status returns exactly the same reply.
TEST_F(Bridge, OutputDirStatusAndUseDefault) {
  auto status = run("output_dir_status");
  ASSERT_TRUE(status.ok());
  EXPECT_TRUE((*status)["dir"].is_null());
  EXPECT_EQ((*status)["default"], path_text(state.settings.default_output_dir));
  auto used = run("output_dir_use_default");
  ASSERT_TRUE(used.ok()) << used.error();
  EXPECT_EQ((*used)["dir"], path_text(state.settings.default_output_dir));
  EXPECT_TRUE(fs::is_directory(state.settings.default_output_dir));
  EXPECT_EQ(run("output_dir_status")->dump(), used->dump());
}

// Blank means nothing is left after trimming spaces, tabs and the ideographic space; a lone
// control character is not blank. Non-string values, a missing key and a payload that is not an
// object all share the one message.
TEST_F(Bridge, RequiredStringParam) {
  const std::pair<std::string, bool> cases[] = {
      {R"({"path":"a.docx"})", true},
      {R"({"path":" a.docx "})", true},
      {R"({"path":" \u3000\t"})", false},
      {R"({"path":""})", false},
      {R"({"path":5})", false},
      {R"({})", false},
      {R"(["path"])", false},
      {R"({"path":"\u001c"})", true},
  };
  for (const auto& [payload, ok] : cases) {
    auto value = required_string_param(ordered_json::parse(payload), "path");
    EXPECT_EQ(value.ok(), ok) << payload;
    if (!ok) {
      EXPECT_EQ(value.error(), "缺少参数 path");
    }
  }
  // Trimming only decides whether the value is blank; the value returned keeps its surrounding
  // spaces.
  EXPECT_EQ(*required_string_param(ordered_json::parse(R"({"path":" a "})"), "path"), " a ");
}

// index_param has no error path. A negative, fractional, string or missing value falls back to 0,
// so 0 cannot tell a bad index from the first one.
TEST_F(Bridge, IndexParam) {
  EXPECT_EQ(index_param(ordered_json::parse(R"({"index":3})"), "index"), 3u);
  for (std::string_view bad :
       {R"({"index":-1})", R"({"index":1.5})", R"({"index":"2"})", R"({})"}) {
    EXPECT_EQ(index_param(ordered_json::parse(bad), "index"), 0u) << bad;
  }
}

// The cases pin down these rules. The extension is matched without regard to case, and a link to a
// document passes. A bare .docx with no stem is not a document, and neither is a name that only
// contains .docx. The old .doc format and folders each get a message of their own.
TEST_F(Bridge, ValidateDocumentPath) {
  const auto kMissing = [](std::string_view name) {
    return "找不到文件「" + std::string(name) +
           "」，它可能已被移动、改名或删除。请确认文件所在的位置后重新选择。";
  };
  const auto kNotDocx = [](std::string_view name) {
    return "只支持 .docx 文件，「" + std::string(name) +
           "」不是 .docx 文件。若它是 Word 或 WPS 文档，请先另存为 .docx 再检查。";
  };
  const fs::path root(dir.path());
  for (const char* name : {"a.docx", "B.DOCX", "c.doc", "d.txt", "noext", ".docx", "e.docx.bak"}) {
    std::ofstream(root / name) << "x";
  }
  fs::create_directories(root / "folder.docx");
  fs::create_symlink(root / "a.docx", root / "link.docx");
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"a.docx", std::nullopt},
      {"B.DOCX", std::nullopt},
      {"link.docx", std::nullopt},
      {"c.doc", "文件「c.doc」是旧版 .doc 文件，请先用 Word「另存为」.docx。"},
      {"d.txt", kNotDocx("d.txt")},
      {"noext", kNotDocx("noext")},
      {".docx", kNotDocx(".docx")},
      {"e.docx.bak", kNotDocx("e.docx.bak")},
      {"folder.docx",
       "「folder.docx」是一个文件夹，不是 Word 文档。请打开这个文件夹，选择其中要检查的 .docx "
       "文件。"},
      {"missing.docx", kMissing("missing.docx")},
      {"\xFE.docx", kMissing("\xEF\xBF\xBD.docx")},
  };
  for (const auto& [name, message] : cases) {
    auto valid = validate_document_path(root / name);
    if (!message) {
      EXPECT_TRUE(valid.ok()) << name << ": " << valid.error();
    } else {
      ASSERT_FALSE(valid.ok()) << name;
      EXPECT_EQ(valid.error(), *message) << name;
    }
  }
}

// read_blacklist trims each entry (the ideographic space included), drops non-strings and blanks,
// but keeps repeats. The repeats go in add_blacklist_keywords, which skips keywords already
// present and keeps the existing ones first. A blacklist that is not an array, or a payload that
// is not an object, reads as empty.
TEST_F(Bridge, BlacklistKeywordsAreTrimmedAndDeduplicated) {
  const auto payload =
      ordered_json::parse(R"({"blacklist":["\u3000甲公司 ", "甲公司", 5, "", "  ", null, "乙"]})");
  EXPECT_EQ(read_blacklist(payload), (std::vector<std::string>{"甲公司", "甲公司", "乙"}));
  EXPECT_TRUE(read_blacklist(ordered_json::parse(R"({"blacklist":"甲"})")).empty());
  EXPECT_TRUE(read_blacklist(ordered_json::parse(R"(["甲"])")).empty());

  RuleSet rules;
  rules.identity.blacklist = {"乙"};
  add_blacklist_keywords(rules, read_blacklist(payload));
  EXPECT_EQ(rules.identity.blacklist, (std::vector<std::string>{"乙", "甲公司"}));
}

// A payload without an object of usable items falls back to the baseline rule set. That covers an
// empty items object, an items array, a rules value that is not an object, and a payload that is
// not an object.
TEST_F(Bridge, RulesFromPayloadBaselineOrGenerated) {
  auto baseline = load_baseline_rule_set();
  ASSERT_TRUE(baseline.ok());
  for (std::string_view payload : {R"({})", R"({"rules":{"mode":"暗标","items":{}}})",
                                   R"({"rules":{"items":[1]}})", R"({"rules":5})", R"(7)"}) {
    auto rules = rules_from_payload(state.catalog, ordered_json::parse(payload));
    ASSERT_TRUE(rules.ok()) << payload << rules.error();
    EXPECT_TRUE(*rules == *baseline) << payload;
  }
  // The first implemented item of the catalog, ticked with its defaults.
  std::string item_id;
  for (const auto& category : state.catalog.categories) {
    for (const auto& item : category.items) {
      // The first match wins: once item_id is filled it stays, and scoped items are passed over.
      if (item_id.empty() && item.implemented && !item.scoped) item_id = item.id;
    }
  }
  ASSERT_FALSE(item_id.empty());
  ordered_json payload = ordered_json::object();
  payload["rules"]["mode"] = "暗标";
  payload["rules"]["items"][item_id]["params"] = ordered_json::object();
  auto generated = rules_from_payload(state.catalog, payload);
  ASSERT_TRUE(generated.ok()) << generated.error();
  EXPECT_FALSE(*generated == *baseline);

  // An unknown item id is an error that names the id, not a quiet fallback to the baseline.
  payload["rules"]["items"] = ordered_json::parse(R"({"no.such.item":{"params":{}}})");
  auto refused = rules_from_payload(state.catalog, payload);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "设定的检查项无法生成规则：目录里没有这一项：no.such.item");
}

// Already taken: the copy's plain name, its number 2, and number 3 through the dangling workbook
// link. The pair then takes the first number free for both names, which is 4, even though the
// workbook's plain name was free.
TEST_F(Bridge, BothOutputsOfACheckTakeOneNumber) {
  const fs::path out = fs::path(dir.path()) / "out";
  ASSERT_TRUE(save_output_dir(state.settings.settings_file, out).ok());
  DocxBuilder doc;
  doc.body(heiti_body());
  const std::string path = doc.write(dir, "甲.docx");
  std::ofstream(out / "甲-带批注.docx") << "earlier";
  std::ofstream(out / "甲-带批注 (2).docx") << "earlier";
  // A dangling link is taken too: writing through it would create its target.
  fs::create_symlink(out / "elsewhere.xlsx", out / "甲-问题清单 (3).xlsx");
  auto outcome = run("check", ordered_json{{"path", path}});
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  // The workbook's own name was free, but a run's two files carry one number.
  EXPECT_EQ((*outcome)["docx_name"], "甲-带批注 (4).docx");
  EXPECT_EQ((*outcome)["xlsx_name"], "甲-问题清单 (4).xlsx");
  EXPECT_FALSE(fs::exists(out / "甲-问题清单.xlsx"));
  EXPECT_TRUE(fs::is_symlink(out / "甲-问题清单 (3).xlsx"));
  const auto files = state.results.snapshot();
  ASSERT_TRUE(files.ok());
  EXPECT_EQ(files->at(0), (ResultFiles{out / "甲-带批注 (4).docx", out / "甲-问题清单 (4).xlsx"}));
}

// With the plain name and numbers 2 to 1000 taken, the numbering goes on to 1001 rather than
// stopping at three digits. The workbook follows the copy's number.
TEST_F(Bridge, OutputsNumberPast999) {
  const fs::path out = fs::path(dir.path()) / "out";
  ASSERT_TRUE(save_output_dir(state.settings.settings_file, out).ok());
  std::ofstream(out / "s-带批注.docx") << "x";
  for (int n = 2; n <= 1000; ++n) {
    std::ofstream(out / ("s-带批注 (" + std::to_string(n) + ").docx")) << "x";
  }
  DocxBuilder doc;
  doc.body(heiti_body());
  auto outcome = run("check", ordered_json{{"path", doc.write(dir, "s.docx")}});
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ((*outcome)["docx_name"], "s-带批注 (1001).docx");
  EXPECT_EQ((*outcome)["xlsx_name"], "s-问题清单 (1001).xlsx");
}

// default_output_paths builds the names from the document's stem. A reserved device name, an
// all-blank stem or a path with no file name becomes 文档. Inner dots stay, and a colon or question
// mark becomes an underscore. Only the copy's name is checked here.
TEST_F(Bridge, OutputNamesOfAwkwardStems) {
  const fs::path root(dir.path());
  const std::pair<fs::path, std::string> cases[] = {
      {"/x/CON.docx", "文档-带批注.docx"},
      {"/x/   .docx", "文档-带批注.docx"},
      {"/x/a.b.docx", "a.b-带批注.docx"},
      {"/x/a:b?.docx", "a_b_-带批注.docx"},
      {"/x/", "文档-带批注.docx"},
      // 投标文件 in GBK: the name as its owner wrote it, in UTF-8.
      {"/x/\xCD\xB6\xB1\xEA\xCE\xC4\xBC\xFE.docx", "投标文件-带批注.docx"},
  };
  for (const auto& [document, name] : cases) {
    EXPECT_EQ(default_output_paths(document, root).first.filename().string(), name) << document;
  }
}

// The single check runs first into the same folder, so the batch's outputs take number 2. The
// batch row echoes the path text it was sent, while its name and output names are given in UTF-8.
TEST_F(Bridge, ADocumentNamedInGbkGetsOutputsNamedAsItsOwnerWroteIt) {
  const fs::path out = fs::path(dir.path()) / "out";
  ASSERT_TRUE(save_output_dir(state.settings.settings_file, out).ok());
  DocxBuilder doc;
  doc.body(heiti_body());
  // 投标文件.docx in GBK, as unpacked from an archive made on Chinese Windows.
  const fs::path document = fs::path(dir.path()) / "\xCD\xB6\xB1\xEA\xCE\xC4\xBC\xFE.docx";
  fs::rename(doc.write(dir, "甲.docx"), document);
  // The page sends back the path text it was given.
  auto single = run("check", ordered_json{{"path", page_path_text(document)}});
  ASSERT_TRUE(single.ok()) << single.error();
  EXPECT_EQ((*single)["docx_name"], "投标文件-带批注.docx");
  EXPECT_EQ((*single)["xlsx_name"], "投标文件-问题清单.xlsx");
  auto batch = run("check_many", ordered_json{{"paths", {page_path_text(document)}}});
  ASSERT_TRUE(batch.ok()) << batch.error();
  const ordered_json& row = (*batch)["results"][0];
  EXPECT_EQ(row["name"], "投标文件.docx");
  EXPECT_EQ(row["path"], page_path_text(document));
  EXPECT_EQ(row["docx_name"], "投标文件-带批注 (2).docx");
  EXPECT_EQ(row["xlsx_name"], "投标文件-问题清单 (2).xlsx");
  // On disk: the document's own bytes untouched, the outputs in UTF-8.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(out)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"投标文件-带批注 (2).docx", "投标文件-带批注.docx",
                                      "投标文件-问题清单 (2).xlsx", "投标文件-问题清单.xlsx"}));
  EXPECT_TRUE(fs::is_regular_file(document));
}

// mkfifo makes a real named pipe. Validation refuses it by its file type without opening it, and
// the check command returns that very message before running. A character device such as /dev/null
// is named as one.
TEST_F(Bridge, ANamedPipeIsRefusedAtOnceAndToldAsWhatItIs) {
  const fs::path pipe = fs::path(dir.path()) / "pipe.docx";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(validate_document_path(pipe).error(),
            "文件「pipe.docx」是命名管道（FIFO），不是普通文件，程序不会打开它。"
            "请选择保存在磁盘上的 .docx 文档。");
  auto single = run("check", ordered_json{{"path", pipe.string()}});
  ASSERT_FALSE(single.ok());
  EXPECT_EQ(single.error(), validate_document_path(pipe).error());
  EXPECT_EQ(validate_document_path("/dev/null").error(),
            "文件「null」是字符设备，不是普通文件，程序不会打开它。请选择保存在磁盘上的 .docx "
            "文档。");
}

// fraction = 0.1 + 0.7 × done ÷ total, held between 0.1 and 0.8. For 3 of 6 that is 0.1 + 0.35 =
// 0.45, and 12 of 9 is held at 0.8. With a total of 0, nothing done gives 0.1 and anything done
// gives 0.8.
TEST_F(Bridge, ProgressFractionsStayWithinTheGroupsStage) {
  // (done, total) → fraction; the groups take 0.1 to 0.8 of a single check.
  const struct {
    std::size_t done;
    std::size_t total;
    double fraction;
  } cases[] = {
      {0, 9, 0.1},  {9, 9, 0.8}, {1, 7, 0.2}, {3, 6, 0.45},
      {12, 9, 0.8}, {0, 0, 0.1}, {1, 0, 0.8}, {3, 0, 0.8},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(check_progress_fraction(c.done, c.total), c.fraction)
        << c.done << " of " << c.total;
  }
}

// writing = 0.8 + 0.18 × done ÷ total, held at 0.98. So 10 of 20 gives 0.89, 1 of 20 gives 0.809,
// 25 of 20 gives 0.98, and 1 of 0 counts as finished.
TEST_F(Bridge, WritingFractionsRunFromTheGroupsEndToTheLastReport) {
  // (done, total) → fraction; the writing of a single check takes 0.8 to 0.98.
  const struct {
    std::size_t done;
    std::size_t total;
    double fraction;
  } cases[] = {
      {0, 20, 0.8}, {20, 20, 0.98}, {10, 20, 0.89}, {1, 20, 0.809}, {25, 20, 0.98}, {1, 0, 0.98},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(writing_progress_fraction(c.done, c.total), c.fraction, 1e-12)
        << c.done << " of " << c.total;
  }
  // The second of three documents: (1 + 0.8 + 0.18 × 10 ÷ 20) ÷ 3.
  EXPECT_NEAR(batch_writing_progress_fraction(1, 3, 10, 20), 0.63, 1e-12);
}

// 10,000 blacklisted keyword hits make the writing long enough to be reported in many steps. The
// anchor limit is set to 0 before either check.
TEST_F(Bridge, TheWritingOfALargeResultIsToldInStepsAndACancelThereLeavesNothing) {
  DocxBuilder doc;
  doc.body(keyword_body(10'000));
  const std::string path = doc.write(dir, "大.docx");
  const fs::path out = fs::path(dir.path()) / "out";
  ASSERT_TRUE(save_output_dir(state.settings.settings_file, out).ok());
  ASSERT_TRUE(run("anchor_limit_set", ordered_json::parse(R"({"value":0})")).ok());
  const ordered_json payload = {{"path", path}, {"blacklist", {"自测关键词"}}};

  // Uncancelled: after the nine groups, the writing moves the line on from 0.8 in steps.
  auto done = run("check", payload);
  ASSERT_TRUE(done.ok()) << done.error();
  std::vector<double> writing;
  for (const auto& [fraction, text] : progress) {
    if (text == "正在写出批注与清单…") writing.push_back(fraction);
  }
  ASSERT_GE(writing.size(), 10u);
  EXPECT_GT(writing.front(), 0.8);
  // Rising in steps; the report after the run may repeat where the last step ended. Then the
  // result is put together for the page, told on from 0.98 to below 0.995.
  EXPECT_TRUE(std::is_sorted(writing.begin(), writing.end()));
  std::size_t repeats = 0;
  for (std::size_t i = 1; i < writing.size(); ++i) repeats += writing[i] == writing[i - 1] ? 1 : 0;
  EXPECT_LE(repeats, 1u);
  EXPECT_NE(std::find(writing.begin(), writing.end(), 0.98), writing.end());
  EXPECT_GT(writing.back(), 0.98);
  EXPECT_LT(writing.back(), 0.995);
  // The report just before the writing ones is the last group's, so every writing report comes
  // after the nine groups.
  EXPECT_EQ(progress[progress.size() - writing.size() - 1].second, "正在检查表格…");

  // Cancelled at the writing's first step: the answer is the cancel, and the folder holds the
  // first check's outputs only.
  const auto before = testdocx::folder_names(out);
  // The first check left exactly its two outputs, and that is the state the cancelled run must
  // leave unchanged.
  ASSERT_EQ(before.size(), 2u);
  auto outcome =
      dispatch_command(state, "check", payload,
                       [this](double fraction, std::string_view text, std::optional<std::uint32_t>,
                              std::optional<std::uint32_t>) {
                         // Only writing reports below 0.98 trigger the cancel, so it lands during
                         // the writing steps and not in the groups.
                         if (text == "正在写出批注与清单…" && fraction < 0.98) (void)run("cancel");
                       });
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(outcome->dump(), R"({"cancelled":true})");
  // The cancelled writing leaves no partial copy, workbook or temporary file in the folder.
  EXPECT_EQ(testdocx::folder_names(out), before);
}

// The window is sent a group's first thousand examples (the workbook lists all); the self-test
// and every other caller that leaves the bound alone get them all. The totals are the same.
TEST_F(Bridge, AResultForTheWindowHoldsTheFirstThousandExamplesOfAGroup) {
  DocxBuilder doc;
  doc.body(keyword_body(1'200));
  const std::string path = doc.write(dir, "长.docx");
  ASSERT_TRUE(run("anchor_limit_set", ordered_json::parse(R"({"value":0})")).ok());
  const ordered_json payload = {{"path", path}, {"blacklist", {"自测关键词"}}};
  const auto keyword_group = [](const ordered_json& result) {
    for (const ordered_json& group : result["groups"]) {
      if (group["rule_id"] == "identity.blacklist") return group;
    }
    return ordered_json();
  };
  auto whole = run("check", payload);
  ASSERT_TRUE(whole.ok()) << whole.error();
  // The bound set on the state applies to the next check. The first check ran with the state's
  // default and got all 1,200 examples.
  state.examples_per_group = kWindowExamplesPerGroup;
  auto bounded = run("check", payload);
  ASSERT_TRUE(bounded.ok()) << bounded.error();

  const ordered_json all = keyword_group(*whole);
  const ordered_json shown = keyword_group(*bounded);
  EXPECT_EQ(all["total"], 1200);
  EXPECT_EQ(all["examples"].size(), 1200u);
  EXPECT_EQ(shown["total"], 1200);
  ASSERT_EQ(shown["examples"].size(), 1000u);
  // The bounded list is the head of the full one: the same first place and an identical thousandth
  // example.
  EXPECT_EQ(shown["examples"][0]["where"], all["examples"][0]["where"]);
  EXPECT_EQ(shown["examples"][999], all["examples"][999]);
  EXPECT_EQ((*bounded)["counts"], (*whole)["counts"]);
  EXPECT_EQ((*bounded)["truncated"], (*whole)["truncated"]);
}

// Both refusals happen before the run (the blank path in parameter reading, the absent file in
// validation), so no progress is reported.
TEST_F(Bridge, CheckRefusesBadRequestsBeforeRunning) {
  auto missing = run("check", ordered_json::parse(R"({"path":"  "})"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "缺少参数 path");
  ordered_json payload = {{"path", path_text(fs::path(dir.path()) / "none.docx")}};
  auto absent = run("check", payload);
  ASSERT_FALSE(absent.ok());
  EXPECT_EQ(
      absent.error(),
      "找不到文件「none.docx」，它可能已被移动、改名或删除。请确认文件所在的位置后重新选择。");
  EXPECT_TRUE(progress.empty());
}

TEST_F(Bridge, CheckOfAHeitiBodyParagraph) {
  DocxBuilder doc;
  doc.body(heiti_body());
  const std::string path = doc.write(dir, "甲.docx");
  // The keyword is sent with spaces around it; the assertions below look at the body-font group.
  ordered_json payload = {{"path", path}, {"blacklist", {" 自测关键词 "}}};
  auto outcome = run("check", payload);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  const ordered_json& result = *outcome;

  std::vector<std::string> keys;
  for (const auto& [key, value] : result.items()) keys.push_back(key);
  // A single check's keys come in this order, which is also how a batch row begins, before its
  // path, name and ok.
  EXPECT_EQ(keys, (std::vector<std::string>{"counts", "groups", "docx_name", "xlsx_name",
                                            "comments_written", "issues_anchored", "redirected",
                                            "truncated"}));
  EXPECT_EQ(result["docx_name"], "甲-带批注.docx");
  EXPECT_EQ(result["xlsx_name"], "甲-问题清单.xlsx");

  const ordered_json* group = nullptr;
  for (const auto& g : result["groups"]) {
    if (g["rule_id"] == "font.eastasia.body") group = &g;
  }
  ASSERT_NE(group, nullptr) << result.dump();
  EXPECT_EQ((*group)["total"], 1);
  ASSERT_EQ((*group)["examples"].size(), 1u);
  const auto& example = (*group)["examples"][0];
  EXPECT_EQ(example["severity"], "major");
  EXPECT_EQ(example["part"], "document");
  EXPECT_EQ(example["para_index"], 1);
  EXPECT_EQ(example["preview"], "本工程采用分段流水施工，确保工期与质量。");
  EXPECT_FALSE(example["where"].get<std::string>().empty());
  EXPECT_GE(result["counts"]["major"].get<int>(), 1);

  // No folder configured: the outputs are in a run folder of the cache, recorded for the
  // result commands.
  auto files = state.results.snapshot();
  ASSERT_TRUE(files.ok());
  ASSERT_EQ(files->size(), 1u);
  ASSERT_TRUE((*files)[0].docx && (*files)[0].xlsx);
  // The outputs sit in a run folder one level inside the cache, so the parent of their parent is
  // cache_dir.
  EXPECT_EQ((*files)[0].docx->parent_path().parent_path(), state.settings.cache_dir);
  EXPECT_TRUE(fs::is_regular_file(*(*files)[0].docx));
  EXPECT_TRUE(fs::is_regular_file(*(*files)[0].xlsx));

  // Progress: reading, one line per group, writing.
  ASSERT_EQ(progress.size(), 11u);
  EXPECT_EQ(progress.front(), (std::pair<double, std::string>{0.08, "正在读取文档…"}));
  EXPECT_EQ(progress[1].second, "正在检查字体…");
  EXPECT_EQ(progress[1].first, 0.17777777777777778);  // 0.1 + 0.7 × 1 ÷ 9, left to right
  EXPECT_EQ(progress.back(), (std::pair<double, std::string>{0.98, "正在写出批注与清单…"}));
}

TEST_F(Bridge, CheckLeavesTheCancelFlagToTheTransport) {
  // The transport clears the flag when it admits a check; a cancel that arrives before the check
  // reaches its first group must stop it.
  DocxBuilder doc;
  doc.body(heiti_body());
  const std::string path = doc.write(dir, "丁.docx");
  state.cancel_requested->store(true);
  auto outcome = run("check", ordered_json{{"path", path}});
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(outcome->dump(), R"({"cancelled":true})");
  // The check reads the flag but leaves it set; only the transport clears it.
  EXPECT_TRUE(state.cancel_requested->load());
}

// The first check's files keep their plain names, and the second check takes number 2 for both.
TEST_F(Bridge, SecondCheckIntoTheSameFolderTakesNewNames) {
  DocxBuilder doc;
  doc.body(heiti_body());
  const std::string path = doc.write(dir, "乙.docx");
  const fs::path out = fs::path(dir.path()) / "out";
  ASSERT_TRUE(save_output_dir(state.settings.settings_file, out).ok());
  ordered_json payload = {{"path", path}};
  auto first = run("check", payload);
  auto second = run("check", payload);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ((*second)["docx_name"], "乙-带批注 (2).docx");
  EXPECT_EQ((*second)["xlsx_name"], "乙-问题清单 (2).xlsx");
  EXPECT_TRUE(fs::is_regular_file(out / "乙-带批注.docx"));
  EXPECT_TRUE(fs::is_regular_file(out / "乙-带批注 (2).docx"));
}

TEST_F(Bridge, NamesTakenDuringTheRunAreKeptAndTheReplyGivesTheNamesWritten) {
  DocxBuilder doc;
  doc.body(heiti_body());
  const std::string path = doc.write(dir, "丁.docx");
  const fs::path out = fs::path(dir.path()) / "out";
  ASSERT_TRUE(save_output_dir(state.settings.settings_file, out).ok());
  // Another run writes both outputs under the names this check asked for while it is checking.
  bool planted = false;
  auto outcome = dispatch_command(
      state, "check", ordered_json{{"path", path}},
      [&](double, std::string_view, std::optional<std::uint32_t>, std::optional<std::uint32_t>) {
        // The callback plants the files once, at the first report after the output folder exists,
        // so the names are taken after the check chose them but before it writes.
        if (planted || !fs::is_directory(out)) return;
        std::ofstream(out / "丁-带批注.docx") << "other run";
        std::ofstream(out / "丁-问题清单.xlsx") << "other run";
        planted = true;
      });
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  ASSERT_TRUE(planted);
  // Files already under the chosen names are left as they were. The check moves on to the next
  // free number, and both its reply and the results list give the names actually written.
  EXPECT_EQ((*outcome)["docx_name"], "丁-带批注 (2).docx");
  EXPECT_EQ((*outcome)["xlsx_name"], "丁-问题清单 (2).xlsx");
  for (const char* name : {"丁-带批注.docx", "丁-问题清单.xlsx"}) {
    std::ifstream kept(out / name);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "other run") << name;
  }
  auto files = state.results.snapshot();
  ASSERT_TRUE(files.ok());
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ((*files)[0].docx, out / "丁-带批注 (2).docx");
  EXPECT_EQ((*files)[0].xlsx, out / "丁-问题清单 (2).xlsx");
  EXPECT_TRUE(fs::is_regular_file(out / "丁-带批注 (2).docx"));
  EXPECT_TRUE(fs::is_regular_file(out / "丁-问题清单 (2).xlsx"));
}

TEST_F(Bridge, CancelledCheckKeepsThePreviousResults) {
  DocxBuilder doc;
  doc.body(heiti_body());
  const std::string path = doc.write(dir, "丙.docx");
  // The earlier result has no workbook, and the cancelled check must leave this list exactly as it
  // is.
  ASSERT_TRUE(state.results.replace({ResultFiles{fs::path("/earlier.docx"), std::nullopt}}).ok());
  // The page's cancel arrives while the check runs: here, with the first progress report.
  auto outcome = dispatch_command(state, "check", ordered_json{{"path", path}},
                                  [this](double, std::string_view, std::optional<std::uint32_t>,
                                         std::optional<std::uint32_t>) { (void)run("cancel"); });
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(outcome->dump(), R"({"cancelled":true})");
  auto files = state.results.snapshot();
  ASSERT_TRUE(files.ok());
  EXPECT_EQ(*files, (std::vector<ResultFiles>{{fs::path("/earlier.docx"), std::nullopt}}));
}

TEST_F(Bridge, CheckOfABrokenPackageIsTheRunsMessage) {
  // A file that is not a zip passes validation by its extension and fails inside the run, and the
  // run's message comes back as the command's error.
  const std::string path = dir.write("bad.docx", "not a zip");
  auto outcome = run("check", ordered_json{{"path", path}});
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(
      outcome.error(),
      "不是有效的 docx（zip）文件：bad.docx。若是旧版 .doc 二进制格式，请先用 Word 另存为 .docx。");
}

TEST_F(Bridge, BrokenResultsListRefusesFurtherUse) {
  ResultsList list;
  // An update whose callback throws breaks the list for good. That call, and every later replace
  // and snapshot, fail with the broken-lock message.
  auto thrown = list.update([](std::vector<ResultFiles>&) { throw std::runtime_error("x"); });
  ASSERT_FALSE(thrown.ok());
  EXPECT_EQ(thrown.error(), "状态锁损坏");
  auto replaced = list.replace({});
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(replaced.error(), "状态锁损坏");
  EXPECT_FALSE(list.snapshot().ok());
}

}  // namespace
}  // namespace velqor::desktop
