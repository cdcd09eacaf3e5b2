// The check commands: `check` of one document and `check_many` of a list, with the pieces they
// share (the document path check, the rule set of the payload, the typed keywords) and their
// progress sinks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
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

// The progress sink of one document of a batch: reports to the command's callback with the
// document's place in the batch, and answers the cancel flag as a single check's sink does, so
// that a cancel stops the document being checked, not only the documents after it.
class BatchCheckProgress final : public ProgressSink {
 public:
  BatchCheckProgress(const std::atomic<bool>& cancel_requested, const ProgressCallback& callback,
                     std::uint32_t file_index, std::uint32_t file_total)
      : cancel_requested_(cancel_requested),
        callback_(callback),
        file_index_(file_index),
        file_total_(file_total) {}
  void progress(std::string_view display, std::size_t done, std::size_t total) override;
  bool is_cancelled() override { return cancel_requested_.load(); }
  void writing(std::size_t done, std::size_t total) override;

 private:
  const std::atomic<bool>& cancel_requested_;
  const ProgressCallback& callback_;
  std::uint32_t file_index_;
  std::uint32_t file_total_;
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

// The `check` command. The cancel flag is left alone: the transport clears it when it admits the
// command, so a cancel sent right after the request is never lost.
CommandOutcome run_check_command(AppState& state, const nlohmann::ordered_json& payload,
                                 const ProgressCallback& progress);

// The `check_many` command (the cancel flag as for `check`). A cancel stops the document being
// checked, which leaves nothing; the documents finished before it keep their files and rows, and
// the reply says the batch was cancelled.
CommandOutcome run_check_many(AppState& state, const nlohmann::ordered_json& payload,
                              const ProgressCallback& progress);

}  // namespace velqor::desktop
