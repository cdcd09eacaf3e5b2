#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <fmt/format.h>

#include "app/settings.h"
#include "bridge_fixture.h"
#include "platform/folders.h"

namespace velqor::desktop {
namespace {

std::vector<std::string> keys_of(const ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

class CheckMany : public Bridge {
 protected:
  // A small document that the baseline finds fault with.
  std::string document(const std::string& name) {
    DocxBuilder doc;
    doc.body(heiti_body());
    return doc.write(dir, name);
  }
  const std::vector<ResultFiles> earlier{{fs::path("/earlier.docx"), fs::path("/earlier.xlsx")}};
};

TEST_F(CheckMany, RequestsWithoutDocuments) {
  ASSERT_TRUE(state.results.replace(earlier).ok());
  for (std::string_view payload : {R"({"paths":[]})", R"({"paths":[1,2,null]})"}) {
    auto outcome = run("check_many", ordered_json::parse(payload));
    ASSERT_TRUE(outcome.ok()) << payload;
    EXPECT_EQ(outcome->dump(), R"({"cancelled":false,"results":[]})") << payload;
  }
  for (std::string_view payload : {R"({})", R"({"paths":"a.docx"})", R"(["a.docx"])", "null"}) {
    auto outcome = run("check_many", ordered_json::parse(payload));
    ASSERT_FALSE(outcome.ok()) << payload;
    EXPECT_EQ(outcome.error(), "缺少参数 paths") << payload;
  }
  EXPECT_EQ(*state.results.snapshot(), earlier);
  EXPECT_TRUE(progress.empty());
}

TEST_F(CheckMany, RefusedDocumentIsAFailedRowAndTheBatchGoesOn) {
  const std::string first = document("甲.docx");
  const std::string old = dir.write("乙.doc", "old");
  const std::string third = document("丙.docx");
  auto outcome = run("check_many", ordered_json{{"paths", {first, old, 7, third}}});
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  const ordered_json& reply = *outcome;
  EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"cancelled", "results"}));
  EXPECT_EQ(reply["cancelled"], false);
  ASSERT_EQ(reply["results"].size(), 3u);

  const ordered_json& refused = reply["results"][1];
  EXPECT_EQ(
      refused.dump(),
      ordered_json({{"path", old},
                    {"name", "乙.doc"},
                    {"ok", false},
                    {"error", "文件「乙.doc」是旧版 .doc 文件，请先用 Word「另存为」.docx。"}})
          .dump());
  const ordered_json& checked = reply["results"][2];
  EXPECT_EQ(keys_of(checked),
            (std::vector<std::string>{"counts", "groups", "docx_name", "xlsx_name",
                                      "comments_written", "issues_anchored", "redirected",
                                      "truncated", "path", "name", "ok"}));
  EXPECT_EQ(checked["name"], "丙.docx");
  EXPECT_EQ(checked["ok"], true);
  EXPECT_EQ(checked["docx_name"], "丙-带批注.docx");

  // One run folder for the whole batch; the refused row has no files.
  auto files = state.results.snapshot();
  ASSERT_TRUE(files.ok());
  ASSERT_EQ(files->size(), 3u);
  EXPECT_EQ((*files)[1], ResultFiles{});
  ASSERT_TRUE((*files)[0].docx && (*files)[2].xlsx);
  EXPECT_EQ((*files)[0].docx->parent_path(), (*files)[2].xlsx->parent_path());
  EXPECT_EQ((*files)[0].docx->parent_path().parent_path(), state.settings.cache_dir);

  // Progress per document: reading, nine groups, writing; the refused one only "跳过" at 2/3.
  ASSERT_EQ(reports.size(), 11u + 1u + 11u);
  EXPECT_EQ(reports[0].text, "第 1/3 份 · 正在读取文档…");
  EXPECT_DOUBLE_EQ(reports[0].fraction, 0.08 / 3);
  EXPECT_EQ(reports[1].text, "第 1/3 份 · 正在检查字体…");
  EXPECT_DOUBLE_EQ(reports[1].fraction, (0.1 + 0.7 / 9) / 3);
  EXPECT_EQ(reports[10].text, "第 1/3 份 · 正在写出批注与清单…");
  EXPECT_EQ(reports[11].text, "第 2/3 份 · 跳过");
  EXPECT_DOUBLE_EQ(reports[11].fraction, 2.0 / 3);
  EXPECT_EQ(reports[11].file_index, 1u);
  EXPECT_EQ(reports[11].file_total, 3u);
  EXPECT_DOUBLE_EQ(reports.back().fraction, (2 + 0.98) / 3);
  for (std::size_t i = 1; i < reports.size(); ++i) {
    EXPECT_GE(reports[i].fraction, reports[i - 1].fraction) << reports[i].text;
    EXPECT_EQ(reports[i].file_total, 3u);
  }
}

TEST_F(CheckMany, FailedRunIsARowWithTheRunsMessage) {
  const std::string broken = dir.write("坏.docx", "not a zip");
  auto outcome = run("check_many", ordered_json{{"paths", {broken}}});
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  const ordered_json& row = (*outcome)["results"][0];
  EXPECT_EQ(keys_of(row), (std::vector<std::string>{"path", "name", "ok", "error"}));
  EXPECT_EQ(
      row["error"],
      "不是有效的 docx（zip）文件：坏.docx。若是旧版 .doc 二进制格式，请先用 Word 另存为 .docx。");
  EXPECT_EQ(*state.results.snapshot(), std::vector<ResultFiles>{ResultFiles{}});
}

TEST_F(CheckMany, SameDocumentTwiceGetsNumberedOutputs) {
  const std::string path = document("戊.docx");
  auto outcome = run("check_many", ordered_json{{"paths", {path, path}}});
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  const ordered_json& rows = (*outcome)["results"];
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["docx_name"], "戊-带批注.docx");
  EXPECT_EQ(rows[1]["docx_name"], "戊-带批注 (2).docx");
  EXPECT_EQ(rows[1]["xlsx_name"], "戊-问题清单 (2).xlsx");
  auto files = state.results.snapshot();
  ASSERT_EQ(files->size(), 2u);
  EXPECT_TRUE(fs::is_regular_file(*(*files)[1].docx));
  EXPECT_EQ((*files)[1].docx->filename(), "戊-带批注 (2).docx");
}

// A cancel stops the document being checked, as a single check's does: nothing of it is written,
// and the documents finished before it keep their files and rows.
TEST_F(CheckMany, CancelStopsTheDocumentBeingChecked) {
  const std::string first = document("己.docx");
  const std::string second = document("庚.docx");
  const std::string third = document("辛.docx");
  ASSERT_TRUE(state.results.replace(earlier).ok());
  auto outcome =
      dispatch_command(state, "check_many", ordered_json{{"paths", {first, second, third}}},
                       [this](double, std::string_view text, std::optional<std::uint32_t>,
                              std::optional<std::uint32_t>) {
                         progress.emplace_back(0.0, std::string(text));
                         if (text == "第 2/3 份 · 正在检查字体…")
                           state.cancel_requested->store(true);
                       });
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ((*outcome)["cancelled"], true);
  ASSERT_EQ((*outcome)["results"].size(), 1u);
  EXPECT_EQ((*outcome)["results"][0]["name"], "己.docx");
  EXPECT_EQ((*outcome)["results"][0]["ok"], true);
  EXPECT_EQ(progress.back().second, "第 2/3 份 · 正在检查字体…");
  auto files = state.results.snapshot();
  ASSERT_EQ(files->size(), 1u);
  ASSERT_TRUE((*files)[0].docx && (*files)[0].xlsx);
  // The run folder holds the first document's two files and nothing else.
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator((*files)[0].docx->parent_path())) {
    written.push_back(entry.path().filename().string());
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"己-带批注.docx", "己-问题清单.xlsx"}));
}

TEST_F(CheckMany, CancelBeforeTheFirstDocumentEmptiesTheResults) {
  const std::string path = document("辛.docx");
  ASSERT_TRUE(state.results.replace(earlier).ok());
  state.cancel_requested->store(true);
  auto outcome = run("check_many", ordered_json{{"paths", {path}}});
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(outcome->dump(), R"({"cancelled":true,"results":[]})");
  EXPECT_TRUE(state.results.snapshot()->empty());
  EXPECT_TRUE(progress.empty());
}

// The names of every file under `folder`, hidden ones included, sorted.
std::vector<std::string> files_under(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A document taken out of a running batch (`cancel` with its path, as the page sends it) leaves
// nothing, whenever it is taken out: before its turn it is skipped, while it is checked (its
// groups or its writing) it is stopped, and after its check its files go. The batch goes on for
// the others, which keep their files and rows, and its progress counts only them. In the cache
// and in a chosen output folder alike.
TEST_F(CheckMany, RemovedDocumentLeavesNothingAndTheBatchGoesOn) {
  const std::string first = document("壬.docx");
  const std::string second = document("癸.docx");
  const std::string third = document("子.docx");
  const struct {
    std::string_view when;
    std::string_view removed_at;  // the report made just before the removal
    std::size_t reports_seen;     // the how-manieth report of that text
    const std::string& removed;
  } cases[] = {
      {"before its turn", "第 1/3 份 · 正在检查字体…", 1, second},
      {"in its first group", "第 2/3 份 · 正在检查字体…", 1, second},
      {"after its groups, while written", "第 2/3 份 · 正在检查", 9, second},
      {"after its check", "第 2/3 份 · 正在检查字体…", 1, first},
  };
  const fs::path chosen = fs::path(dir.path()) / "chosen";
  for (const bool cache : {true, false}) {
    if (!cache) {
      ASSERT_TRUE(save_output_dir(state.settings.settings_file, chosen).ok());
    }
    for (const auto& c : cases) {
      SCOPED_TRACE(fmt::format("removed {} ({})", c.when, cache ? "cache" : "chosen folder"));
      fs::remove_all(state.settings.cache_dir);
      fs::remove_all(chosen);
      progress.clear();
      std::size_t seen = 0;
      auto outcome =
          dispatch_command(state, "check_many", ordered_json{{"paths", {first, second, third}}},
                           [&](double, std::string_view text, std::optional<std::uint32_t>,
                               std::optional<std::uint32_t>) {
                             progress.emplace_back(0.0, std::string(text));
                             if (text.starts_with(c.removed_at) && ++seen == c.reports_seen) {
                               ASSERT_TRUE(run("cancel", ordered_json{{"path", c.removed}}).ok());
                             }
                           });
      state.batch_removals.clear();
      ASSERT_TRUE(outcome.ok()) << outcome.error();
      EXPECT_EQ((*outcome)["cancelled"], false);
      EXPECT_FALSE(state.cancel_requested->load());

      // A row for each document, the removed one's saying so; files for the others only.
      const ordered_json& rows = (*outcome)["results"];
      ASSERT_EQ(rows.size(), 3u);
      const std::size_t gone = &c.removed == &first ? 0 : 1;
      const std::vector<std::string> kept_names =
          gone == 0 ? std::vector<std::string>{"癸.docx", "子.docx"}
                    : std::vector<std::string>{"壬.docx", "子.docx"};
      EXPECT_EQ(rows[gone].dump(), ordered_json({{"path", c.removed},
                                                 {"name", gone == 0 ? "壬.docx" : "癸.docx"},
                                                 {"ok", false},
                                                 {"error", "已从这次检查中移除"}})
                                       .dump());
      std::vector<std::string> shown;
      for (const ordered_json& row : rows) {
        if (row["ok"] == true) shown.push_back(row["name"].get<std::string>());
      }
      EXPECT_EQ(shown, kept_names);
      auto files = state.results.snapshot();
      ASSERT_TRUE(files.ok());
      ASSERT_EQ(files->size(), 3u);
      EXPECT_EQ((*files)[gone], ResultFiles{});

      // The folder written holds the others' two files each, and nothing else: no copy, no
      // workbook, no temporary file, no claim of the removed one.
      std::vector<std::string> expected;
      for (const std::string& name : kept_names) {
        const std::string stem = name.substr(0, name.size() - 5);
        expected.push_back(stem + "-带批注.docx");
        expected.push_back(stem + "-问题清单.xlsx");
      }
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(files_under(cache ? state.settings.cache_dir : chosen), expected);
      if (!cache) {
        EXPECT_EQ(files_under(state.settings.cache_dir), std::vector<std::string>{});
      }
      for (std::size_t i = 0; i < 3; ++i) {
        if (i == gone) continue;
        ASSERT_TRUE((*files)[i].docx && (*files)[i].xlsx);
        EXPECT_TRUE(fs::is_regular_file(*(*files)[i].docx));
      }

      // From the removal on, the progress counts the two documents left; the last one is the
      // second of two.
      EXPECT_EQ(progress.back().second, "第 2/2 份 · 正在写出批注与清单…");
      EXPECT_NE(std::find(progress.begin(), progress.end(),
                          std::pair<double, std::string>(0.0, "第 2/2 份 · 正在读取文档…")),
                progress.end());
      for (const auto& [fraction, text] : progress) {
        EXPECT_FALSE(text.starts_with("第 3/3 份")) << text;
      }
    }
  }
}

// A removal is told at once: the document being checked, when it is not the one removed, tells
// its last report again counted anew, and a batch never removed from counts as it always did.
TEST_F(CheckMany, RemovalRetellsTheReportOfTheDocumentBeingChecked) {
  const std::string first = document("丑.docx");
  const std::string second = document("寅.docx");
  auto outcome =
      dispatch_command(state, "check_many", ordered_json{{"paths", {first, second}}},
                       [&](double fraction, std::string_view text,
                           std::optional<std::uint32_t> index, std::optional<std::uint32_t> total) {
                         reports.push_back({fraction, std::string(text), index, total});
                         if (text == "第 1/2 份 · 正在检查字体…") state.batch_removals.add(second);
                       });
  state.batch_removals.clear();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports[1].text, "第 1/2 份 · 正在检查字体…");
  EXPECT_EQ(reports[2].text, "第 1/1 份 · 正在检查字体…");
  EXPECT_DOUBLE_EQ(reports[2].fraction, 0.1 + 0.7 / 9);
  EXPECT_EQ(reports[2].file_index, 0u);
  EXPECT_EQ(reports[2].file_total, 1u);
  EXPECT_EQ(reports.back().text, "第 1/1 份 · 正在写出批注与清单…");
  EXPECT_EQ((*outcome)["results"].size(), 2u);
  EXPECT_EQ((*outcome)["results"][1]["ok"], false);
}

// `cancel` with a path takes one document out of the batch and leaves the cancel flag alone; a
// path that is no text, or a blank one, is refused and changes nothing.
TEST_F(CheckMany, RemovalPayloads) {
  for (std::string_view payload :
       {R"({"path":5})", R"({"path":null})", R"({"path":" \u3000"})", R"({"path":["a.docx"]})"}) {
    auto outcome = run("cancel", ordered_json::parse(payload));
    ASSERT_FALSE(outcome.ok()) << payload;
    EXPECT_EQ(outcome.error(), "缺少参数 path") << payload;
    EXPECT_EQ(state.batch_removals.version(), 0u) << payload;
    EXPECT_FALSE(state.cancel_requested->load()) << payload;
  }
  ASSERT_TRUE(run("cancel", ordered_json{{"path", " 甲.docx"}}).ok());
  EXPECT_TRUE(state.batch_removals.contains(" 甲.docx"));
  EXPECT_FALSE(state.batch_removals.contains("甲.docx"));
  EXPECT_FALSE(state.cancel_requested->load());
  for (std::string_view payload : {R"({})", R"({"paths":["甲.docx"]})", "null", "[]"}) {
    state.cancel_requested->store(false);
    ASSERT_TRUE(run("cancel", ordered_json::parse(payload)).ok()) << payload;
    EXPECT_TRUE(state.cancel_requested->load()) << payload;
  }
}

TEST_F(CheckMany, BatchProgressFractionsNeverPassTheirDocumentOrTheWhole) {
  // (file index, file total, done, total) → fraction.
  const struct {
    std::uint32_t file_index;
    std::uint32_t file_total;
    std::size_t done;
    std::size_t total;
    double fraction;
  } cases[] = {
      {0, 1, 0, 9, 0.1},  {0, 2, 0, 9, 0.05}, {1, 2, 9, 9, 0.9}, {0, 4, 9, 9, 0.2},
      {1, 2, 12, 9, 0.9}, {0, 2, 1, 0, 0.4},  {0, 0, 1, 0, 0.8}, {0, 0, 0, 9, 0.1},
      {2, 0, 1, 0, 0.8},  {5, 2, 9, 9, 0.9},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(batch_progress_fraction(c.file_index, c.file_total, c.done, c.total),
                     c.fraction)
        << "file " << c.file_index << " of " << c.file_total << ", " << c.done << " of " << c.total;
  }
}

}  // namespace
}  // namespace velqor::desktop
