// The check commands: `check` of one document and `check_many` of a list, with the pieces they
// share (the document path check, the rule set of the payload, the typed keywords) and their
// progress sinks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/command.h"
#include "pipeline/pipeline.h"
#include "result.h"
#include "ruleset/records/types.h"

namespace velqor::desktop {

// Nothing, or why the path is no document to check, naming the file: not found (or no regular
// file), an old .doc file, or no .docx file; a named pipe, socket or device is told as what it is.
Status validate_document_path(const std::filesystem::path& path);

// The rule set of the payload's ticked items, or the embedded baseline when none is ticked.
Result<RuleSet> rules_from_payload(const Catalog& catalog, const nlohmann::ordered_json& payload);

// The payload's keywords: strings of `blacklist`, trimmed, blanks dropped, in order.
std::vector<std::string> read_blacklist(const nlohmann::ordered_json& payload);

// Appends each keyword to the rule set's identity keywords unless the same text is there.
void add_blacklist_keywords(RuleSet& rules, const std::vector<std::string>& keywords);

// The progress sink of one check: reports to the command's callback, answers the cancel flag.
class SingleCheckProgress final : public ProgressSink {
 public:
  SingleCheckProgress(const std::atomic<bool>& cancel_requested, const ProgressCallback& callback)
      : cancel_requested_(cancel_requested), callback_(callback) {}
  void progress(std::string_view display, std::size_t done, std::size_t total) override;
  bool is_cancelled() override;
  void writing(std::size_t done, std::size_t total) override;

 private:
  const std::atomic<bool>& cancel_requested_;
  const ProgressCallback& callback_;
};

// The fraction reported after `done` of `total` check groups: 0.1 + 0.7 × done ÷ total, from 0.1
// to 0.8. A total of 0 counts as 1 and `done` counts at most `total`.
double check_progress_fraction(std::size_t done, std::size_t total);

// The fraction reported after `done` of `total` steps of writing the outputs: from where the
// groups end (0.8) towards the report after the run (0.98), 0.8 + 0.18 × done ÷ total, with
// total and done counted as for the groups. The text is "正在写出批注与清单…".
double writing_progress_fraction(std::size_t done, std::size_t total);

// The documents of a running batch as the page still has them: which of them it removed
// (BatchRemovals) and the place of each among those left, which the progress texts count
// ("第 2/2 份"). Looked up again only after a removal; used on the batch's thread only.
class BatchDocuments {
 public:
  BatchDocuments(std::vector<std::string> paths, const BatchRemovals& removals);
  std::size_t size() const { return paths_.size(); }
  const std::string& path(std::size_t index) const { return paths_[index]; }
  // Looks the documents up again when a removal came since the last look; true when one came.
  bool refresh();
  // Whether the document at `index` was removed (as of the last look).
  bool removed(std::size_t index) const { return removed_[index]; }
  // The documents left before the one at `index`, and in all (as of the last look).
  std::uint32_t left_before(std::size_t index) const { return left_before_[index]; }
  std::uint32_t left() const { return left_; }

 private:
  std::vector<std::string> paths_;
  const BatchRemovals& removals_;
  std::optional<std::uint64_t> seen_;  // the removals' version of the last look
  std::vector<bool> removed_;
  std::vector<std::uint32_t> left_before_;
  std::uint32_t left_ = 0;
};

// The progress sink of one document of a batch: reports to the command's callback with the
// document's place among the documents left in the batch, and answers the cancel flag as a single
// check's sink does, so that a cancel stops the document being checked, not only the documents
// after it. It stops the document as well once the page has removed it from the batch; a removal
// of another document tells its last report again, with the places counted anew.
class BatchCheckProgress final : public ProgressSink {
 public:
  BatchCheckProgress(const std::atomic<bool>& cancel_requested, const ProgressCallback& callback,
                     BatchDocuments& documents, std::size_t index)
      : cancel_requested_(cancel_requested),
        callback_(callback),
        documents_(documents),
        index_(index) {}
  // The document is being read: reported, and told again as the reading.
  void reading();
  void progress(std::string_view display, std::size_t done, std::size_t total) override;
  bool is_cancelled() override;
  void writing(std::size_t done, std::size_t total) override;

 private:
  enum class Stage { kReading, kGroups, kWriting };
  // Tells the stage last reported, with the places as they are now.
  void report();

  const std::atomic<bool>& cancel_requested_;
  const ProgressCallback& callback_;
  BatchDocuments& documents_;
  std::size_t index_;
  Stage stage_ = Stage::kReading;
  std::string display_;  // of the group last reported
  std::size_t done_ = 0;
  std::size_t total_ = 0;
};

// The fraction of document `file_index` of `file_total` after `done` of `total` groups:
// (file_index + 0.1 + 0.7 × done ÷ total) ÷ file_total, never above 1. A file total of 0 counts
// as 1, and an index past the last document as the last.
double batch_progress_fraction(std::uint32_t file_index, std::uint32_t file_total, std::size_t done,
                               std::size_t total);

// The fraction of document `file_index` of `file_total` after `done` of `total` steps of writing
// its outputs: (file_index + 0.8 + 0.18 × done ÷ total) ÷ file_total, counted as above.
double batch_writing_progress_fraction(std::uint32_t file_index, std::uint32_t file_total,
                                       std::size_t done, std::size_t total);

// The reply of a check given up after its result was ready (a cancel while the result was put
// into the reply, or before it was posted): the files of the latest results, which are that
// check's, are removed, the results are again those of the check before, and the reply says the
// check was cancelled.
nlohmann::ordered_json withdraw_check_result(AppState& state);

// Examples a group of a result sent to the window holds at most. The window shows a group's
// first five examples and 100 more a press; the workbook lists every finding, and the label of
// a group whose total passes its examples says so. A thousand keep the reply of a bid with a
// quarter of a million findings of one rule to some megabytes, which the page reads in a blink,
// where every example made it hundreds of megabytes and a minute.
inline constexpr std::size_t kWindowExamplesPerGroup = 1000;

// The error of the row of a document removed from the batch while it ran.
inline constexpr std::string_view kRemovedFromBatch = "已从这次检查中移除";

// The `check` command. The cancel flag is left alone: the transport clears it when it admits the
// command, so a cancel sent right after the request is never lost.
CommandOutcome run_check_command(AppState& state, const nlohmann::ordered_json& payload,
                                 const ProgressCallback& progress);

// The `check_many` command (the cancel flag as for `check`). A cancel stops the document being
// checked, which leaves nothing; the documents finished before it keep their files and rows, and
// the reply says the batch was cancelled. A document the page removed from the batch (the
// state's batch removals) is skipped, or stopped as by a cancel while it is checked, and the
// batch goes on for the others; one removed after its check loses its files. Each leaves the row
// kRemovedFromBatch in its place, and no files.
CommandOutcome run_check_many(AppState& state, const nlohmann::ordered_json& payload,
                              const ProgressCallback& progress);

}  // namespace velqor::desktop
