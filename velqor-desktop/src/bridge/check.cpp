#include "bridge/check.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "app/settings.h"
#include "bridge/payload.h"
#include "loader/refusal.h"
#include "pipeline/result_json.h"
#include "platform/folders.h"
#include "report/output_file.h"
#include "rulegen/rulegen.h"
#include "ruleset/baseline.h"
#include "system/file_kind.h"
#include "text/path_text.h"
#include "text/pystr.h"
#include "text/text_case.h"

namespace velqor::desktop {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// What to do with a document path that names a named pipe, a socket or a device.
constexpr std::string_view kSpecialDocumentAdvice = "请选择保存在磁盘上的 .docx 文档。";

// Fractions of a document's own progress reports around the nine groups.
constexpr double kReadingFraction = 0.08;
constexpr double kWritingFraction = 0.98;
// The writing of the outputs is told between where the groups end and the report after the run.
constexpr double kGroupsEndFraction = 0.8;
constexpr double kWritingSpan = kWritingFraction - kGroupsEndFraction;
constexpr std::string_view kReadingText = "正在读取文档…";
constexpr std::string_view kWritingText = "正在写出批注与清单…";

// The result put together for the page after the writing is told from the report after the run
// up to this much further.
constexpr double kResultSpan = 0.015;

// Steps the putting together of a result is told in: as for the writing, one per
// kFindingsPerStep examples, at most kWritingSteps.
std::size_t result_steps(const RunSummary& run, std::size_t examples_per_group) {
  return std::min(kWritingSteps, shown_example_count(run, examples_per_group) / kFindingsPerStep);
}

// Takes away the outputs of a run whose result is not to be shown.
void remove_outputs(const RunSummary& run) {
  std::error_code ignored;
  if (run.docx_path) fs::remove(*run.docx_path, ignored);
  if (run.xlsx_path) fs::remove(*run.xlsx_path, ignored);
}

ordered_json cancelled_reply() {
  ordered_json reply = ordered_json::object();
  reply["cancelled"] = true;
  return reply;
}

// The rule set of a check: from the payload, with the typed keywords added.
Result<RuleSet> payload_rule_set(const AppState& state, const ordered_json& payload) {
  auto rules = rules_from_payload(state.catalog, payload);
  if (!rules) return fail(rules.error());
  add_blacklist_keywords(*rules, read_blacklist(payload));
  return std::move(*rules);
}

// Groups done and in all as the fractions count them: a total of 0 counts as 1, and a count past
// the total as the total, so that no report runs past the end of its stage.
struct GroupCount {
  double done;
  double total;
};
GroupCount group_count(std::size_t done, std::size_t total) {
  const std::size_t whole = std::max<std::size_t>(total, 1);
  return {static_cast<double>(std::min(done, whole)), static_cast<double>(whole)};
}

}  // namespace

Status validate_document_path(const fs::path& path) {
  if (const auto kind = special_file_kind_at(path.c_str())) {
    return fail(
        special_file_message("文件", file_name_message_text(path), *kind, kSpecialDocumentAdvice));
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return fail(missing_file_message(path.native()));
  }
  const auto extension = file_extension_text(path);
  const std::string lowered = extension ? ascii_lower(*extension) : std::string();
  if (extension && lowered == "docx") return {};
  const std::string name = document_name_text(path.native());
  if (extension && lowered == "doc") {
    return fail(fmt::format("文件「{}」是旧版 .doc 文件，请先用 Word「另存为」.docx。", name));
  }
  return fail(
      fmt::format("只支持 .docx 文件，「{}」不是 .docx 文件。若它是 Word 或 WPS 文档，请先另存为 "
                  ".docx 再检查。",
                  name));
}

Result<RuleSet> rules_from_payload(const Catalog& catalog, const ordered_json& payload) {
  const ordered_json* rules = payload_member(payload, "rules");
  if (rules != nullptr && rules->is_object()) {
    const auto items = rules->find("items");
    if (items != rules->end() && items->is_object() && !items->empty()) {
      auto generated = generate_rules(catalog, *rules);
      if (!generated) {
        return fail(
            fmt::format("设定的检查项无法生成规则：{}", fmt_rulegen_error(generated.error())));
      }
      return std::move(*generated);
    }
  }
  auto baseline = load_baseline_rule_set();
  if (!baseline) {
    return fail(fmt::format("读取基线规则失败：{}", fmt_rule_file_error(baseline.error())));
  }
  return std::move(*baseline);
}

std::vector<std::string> read_blacklist(const ordered_json& payload) {
  std::vector<std::string> keywords;
  const ordered_json* list = payload_member(payload, "blacklist");
  if (list == nullptr || !list->is_array()) return keywords;
  for (const ordered_json& element : *list) {
    if (!element.is_string()) continue;
    const std::string_view trimmed = trim_white_space(element.get_ref<const std::string&>());
    if (!trimmed.empty()) keywords.emplace_back(trimmed);
  }
  return keywords;
}

void add_blacklist_keywords(RuleSet& rules, const std::vector<std::string>& keywords) {
  auto& list = rules.identity.blacklist;
  for (const std::string& keyword : keywords) {
    if (std::find(list.begin(), list.end(), keyword) == list.end()) list.push_back(keyword);
  }
}

// The fractions are computed as their formulas read, from left to right: the page is shown
// exactly these numbers, and 0.1 + 0.7 × (1 ÷ 9) would differ from 0.1 + 0.7 × 1 ÷ 9 in the last
// digit.
double check_progress_fraction(std::size_t done, std::size_t total) {
  const GroupCount groups = group_count(done, total);
  return 0.1 + 0.7 * groups.done / groups.total;
}

void SingleCheckProgress::progress(std::string_view display, std::size_t done, std::size_t total) {
  if (callback_) {
    callback_(check_progress_fraction(done, total), fmt::format("正在检查{}…", display),
              std::nullopt, std::nullopt);
  }
}

bool SingleCheckProgress::is_cancelled() { return cancel_requested_.load(); }

double writing_progress_fraction(std::size_t done, std::size_t total) {
  const GroupCount steps = group_count(done, total);
  return kGroupsEndFraction + kWritingSpan * steps.done / steps.total;
}

void SingleCheckProgress::writing(std::size_t done, std::size_t total) {
  if (callback_) {
    callback_(writing_progress_fraction(done, total), kWritingText, std::nullopt, std::nullopt);
  }
}

double batch_progress_fraction(std::uint32_t file_index, std::uint32_t file_total, std::size_t done,
                               std::size_t total) {
  const std::uint32_t files = std::max<std::uint32_t>(file_total, 1);
  const std::uint32_t index = std::min(file_index, files - 1);
  const GroupCount groups = group_count(done, total);
  return (static_cast<double>(index) + 0.1 + 0.7 * groups.done / groups.total) /
         static_cast<double>(files);
}

double batch_writing_progress_fraction(std::uint32_t file_index, std::uint32_t file_total,
                                       std::size_t done, std::size_t total) {
  const std::uint32_t files = std::max<std::uint32_t>(file_total, 1);
  const std::uint32_t index = std::min(file_index, files - 1);
  const GroupCount steps = group_count(done, total);
  return (static_cast<double>(index) + kGroupsEndFraction +
          kWritingSpan * steps.done / steps.total) /
         static_cast<double>(files);
}

namespace {

// Reports at `part` of the document at `index` of a batch, counted among the documents left in it:
// "第 {place}/{left} 份 · {text}".
void report_batch_step(const ProgressCallback& progress, const BatchDocuments& documents,
                       std::size_t index, double part, std::string_view text) {
  if (!progress) return;
  const std::uint32_t place = documents.left_before(index);
  const std::uint32_t left = documents.left();
  progress(
      (static_cast<double>(place) + part) / static_cast<double>(std::max<std::uint32_t>(left, 1)),
      fmt::format("第 {}/{} 份 · {}", std::uint64_t{place} + 1, left, text), place, left);
}

}  // namespace

BatchDocuments::BatchDocuments(std::vector<std::string> paths, const BatchRemovals& removals)
    : paths_(std::move(paths)),
      removals_(removals),
      removed_(paths_.size(), false),
      left_before_(paths_.size(), 0) {
  (void)refresh();
}

bool BatchDocuments::refresh() {
  // The version is read before the paths: a removal that comes during the look is looked at again
  // next time.
  const std::uint64_t version = removals_.version();
  if (seen_ == version) return false;
  seen_ = version;
  std::uint32_t left = 0;
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    removed_[i] = removals_.contains(paths_[i]);
    left_before_[i] = left;
    if (!removed_[i] && left < std::numeric_limits<std::uint32_t>::max()) ++left;
  }
  left_ = left;
  return true;
}

void BatchCheckProgress::reading() {
  stage_ = Stage::kReading;
  report();
}

void BatchCheckProgress::progress(std::string_view display, std::size_t done, std::size_t total) {
  stage_ = Stage::kGroups;
  display_ = display;
  done_ = done;
  total_ = total;
  report();
}

void BatchCheckProgress::writing(std::size_t done, std::size_t total) {
  stage_ = Stage::kWriting;
  done_ = done;
  total_ = total;
  report();
}

bool BatchCheckProgress::is_cancelled() {
  if (cancel_requested_.load()) return true;
  if (!documents_.refresh()) return documents_.removed(index_);
  if (documents_.removed(index_)) return true;
  report();
  return false;
}

void BatchCheckProgress::report() {
  if (!callback_) return;
  const std::uint32_t place = documents_.left_before(index_);
  const std::uint32_t left = documents_.left();
  const std::uint64_t shown = std::uint64_t{place} + 1;
  switch (stage_) {
    case Stage::kReading:
      report_batch_step(callback_, documents_, index_, kReadingFraction, kReadingText);
      return;
    case Stage::kGroups:
      callback_(batch_progress_fraction(place, left, done_, total_),
                fmt::format("第 {}/{} 份 · 正在检查{}…", shown, left, display_), place, left);
      return;
    case Stage::kWriting:
      callback_(batch_writing_progress_fraction(place, left, done_, total_),
                fmt::format("第 {}/{} 份 · {}", shown, left, kWritingText), place, left);
      return;
  }
}

CommandOutcome run_check_command(AppState& state, const ordered_json& payload,
                                 const ProgressCallback& progress) {
  auto path_value = required_string_param(payload, "path");
  if (!path_value) return fail(path_value.error());
  const fs::path document = text_path(*path_value);
  if (auto valid = validate_document_path(document); !valid) return fail(valid.error());

  auto rules = payload_rule_set(state, payload);
  if (!rules) return fail(rules.error());

  const auto report = [&](double fraction, std::string_view text) {
    if (progress) progress(fraction, text, std::nullopt, std::nullopt);
  };
  report(kReadingFraction, kReadingText);

  auto run_folder = prepare_run_output(state.settings);
  if (!run_folder) return fail(run_folder.error());
  const std::uint64_t anchor_limit = read_anchor_limit(state.settings.settings_file);

  SingleCheckProgress sink(*state.cancel_requested, progress);
  // The run names its outputs after the document and takes both names under one number; the
  // reply tells the page the names written.
  auto run = run_check_pipeline(document, *rules, *run_folder,
                                static_cast<std::size_t>(anchor_limit), std::nullopt, sink);
  if (!run) {
    if (run.error().kind == RunError::Kind::Cancelled) return cancelled_reply();
    return fail(fmt_run_error(run.error()));
  }
  report(kWritingFraction, kWritingText);

  // A result of a million findings takes seconds to put together for the page: a cancel there is
  // honoured as during the writing, and takes the finished files away with it.
  WriteWatch watch(
      [&] { return state.cancel_requested->load(); },
      [&](std::size_t done, std::size_t total) {
        report(kWritingFraction + kResultSpan * static_cast<double>(done) /
                                      static_cast<double>(std::max<std::size_t>(total, 1)),
               kWritingText);
      },
      result_steps(*run, state.examples_per_group));
  auto result =
      check_result_json(*run, summary_output_names(*run), watch, state.examples_per_group);
  if (!result) {
    remove_outputs(*run);
    return cancelled_reply();
  }
  if (auto recorded = state.results.replace({ResultFiles{run->docx_path, run->xlsx_path}});
      !recorded) {
    return fail(recorded.error());
  }
  return std::move(*result);
}

ordered_json withdraw_check_result(AppState& state) {
  (void)state.results.withdraw_latest([](const std::vector<ResultFiles>& files) {
    for (const ResultFiles& row : files) {
      std::error_code ignored;
      if (row.docx) fs::remove(*row.docx, ignored);
      if (row.xlsx) fs::remove(*row.xlsx, ignored);
    }
  });
  return cancelled_reply();
}

namespace {

// The row of a document whose check gave no result: refused, failed or removed from the batch.
ordered_json failed_row(const fs::path& document, std::string_view message) {
  ordered_json row = ordered_json::object();
  row["path"] = page_path_text(document);
  row["name"] = file_name_display_text(document);
  row["ok"] = false;
  row["error"] = message;
  return row;
}

// The documents of the batch removed after their check: their files go, and their rows say they
// were removed.
void withdraw_removed(BatchDocuments& documents, ordered_json& rows,
                      std::vector<ResultFiles>& files) {
  (void)documents.refresh();
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!documents.removed(i) || files[i] == ResultFiles{}) continue;
    std::error_code ignored;
    if (files[i].docx) fs::remove(*files[i].docx, ignored);
    if (files[i].xlsx) fs::remove(*files[i].xlsx, ignored);
    files[i] = ResultFiles{};
    rows[i] = failed_row(text_path(documents.path(i)), kRemovedFromBatch);
  }
}

}  // namespace

CommandOutcome run_check_many(AppState& state, const ordered_json& payload,
                              const ProgressCallback& progress) {
  const ordered_json* paths = payload_member(payload, "paths");
  if (paths == nullptr || !paths->is_array()) return fail("缺少参数 paths");
  std::vector<std::string> listed;
  for (const ordered_json& element : *paths) {
    if (element.is_string()) listed.push_back(element.get<std::string>());
  }
  ordered_json reply = ordered_json::object();
  reply["cancelled"] = false;
  reply["results"] = ordered_json::array();
  if (listed.empty()) return reply;

  auto rules = payload_rule_set(state, payload);
  if (!rules) return fail(rules.error());
  auto run_folder = prepare_run_output(state.settings);
  if (!run_folder) return fail(run_folder.error());
  const std::uint64_t anchor_limit = read_anchor_limit(state.settings.settings_file);

  BatchDocuments documents(std::move(listed), state.batch_removals);
  ordered_json& rows = reply["results"];
  std::vector<ResultFiles> files;
  // The documents finished so far are the batch's results.
  const auto finished = [&](bool cancelled) -> CommandOutcome {
    withdraw_removed(documents, rows, files);
    if (auto recorded = state.results.replace(std::move(files)); !recorded) {
      return fail(recorded.error());
    }
    reply["cancelled"] = cancelled;
    return std::move(reply);
  };
  // A document refused, failed or removed keeps its place in the rows, with no files.
  const auto no_result = [&](const fs::path& document, std::string_view message) {
    rows.push_back(failed_row(document, message));
    files.emplace_back();
  };
  for (std::size_t i = 0; i < documents.size(); ++i) {
    if (state.cancel_requested->load()) return finished(true);
    const fs::path document = text_path(documents.path(i));
    (void)documents.refresh();
    if (documents.removed(i)) {
      no_result(document, kRemovedFromBatch);
      continue;
    }
    if (auto valid = validate_document_path(document); !valid) {
      no_result(document, valid.error());
      report_batch_step(progress, documents, i, 1.0, "跳过");
      continue;
    }
    BatchCheckProgress sink(*state.cancel_requested, progress, documents, i);
    sink.reading();
    auto run = run_check_pipeline(document, *rules, *run_folder,
                                  static_cast<std::size_t>(anchor_limit), std::nullopt, sink);
    if (!run) {
      if (run.error().kind != RunError::Kind::Cancelled) {
        no_result(document, fmt_run_error(run.error()));
        continue;
      }
      if (state.cancel_requested->load() || !documents.removed(i)) return finished(true);
      no_result(document, kRemovedFromBatch);
      continue;
    }
    report_batch_step(progress, documents, i, kWritingFraction, kWritingText);
    files.push_back(ResultFiles{run->docx_path, run->xlsx_path});
    ordered_json row = check_result_json(*run, state.examples_per_group);
    row["path"] = page_path_text(document);
    row["name"] = file_name_display_text(document);
    row["ok"] = true;
    rows.push_back(std::move(row));
  }
  return finished(false);
}

}  // namespace velqor::desktop
